// The pre-game stage drawn into pixels through the whole chain: the stage's
// models under the scene's lights and fog with one character selected,
// looked at once from where the character-selection camera comes to rest.
#include "Engine/Environment/PostProcInternal.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "support/chain/GrChain.h"
#include "support/ui/UiGoldenKit.h"
#include "support/ui/UiPregameKit.h"

namespace {

class UiPregameGoldenTest : public UiPregameKit {
 protected:
  bool OnScreen() const override { return true; }
  void TearDown() override {
    UiPregameKit::TearDown();
    UiGoldenKitDrainQuit();
  }
};

TEST_F(UiPregameGoldenTest, TheStageWithOneSelectedCharacter) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  Open();
  FrSetRect(pregame, {0, 0}, {128, 128});
  GcCharacterEntry entry = {};
  entry.name[0] = u'A';
  AddCard(&entry, Model());
  Note(UI_PREGAME_SELECT, 15, reinterpret_cast<uintptr_t>(u"A"));
  // The set's models are unit cubes of one texture: each gets a size, a place
  // and a solid colour of its own, so the picture shows what is drawn where.
  UiPregame& p = P();
  const struct {
    HModel model;
    float scale;
    Vec3 at;
    uint32_t colour;
  } looks[] = {{p.stage[UI_PREGAME_BACKDROP], 40, {0, -90, 0}, 0xFF808080u},
               {p.stage[UI_PREGAME_PEDESTAL], 12, {0, 0, 12}, 0xFFC08040u},
               {p.stage[UI_PREGAME_FOCUS_MARKER], 4, {0, 0, -60}, 0xFFFFFF00u},
               {p.stage[UI_PREGAME_DETAIL_LOW], 6, {-40, -20, -6}, 0xFF40C040u},
               {p.stage[UI_PREGAME_DETAIL_HIGH], 6, {-40, -20, -6}, 0xFF40C040u},
               {p.props[0], 8, {40, -20, -30}, 0xFF4060FFu},
               {p.props[1], 8, {40, -20, -60}, 0xFFFF4040u}};
  std::vector<HGrMaterial> materials;
  for (const auto& l : looks) {
    ModelSetScale(l.model, l.scale);
    const float at[3] = {l.at.x, l.at.y, l.at.z};
    ModelSetPosition(l.model, at, MODEL_DEFAULT_FORWARD);
    const HGrTexture texture = GrBuildSolidTexture(l.colour);
    const uint32_t code = 0;
    materials.push_back(GrMaterialCreate(1, &texture, &code, nullptr, nullptr, nullptr, 0, 0));
    HandleClose(texture);
    GrModelSetPartMaterial(ModelFromHandle(l.model)->mainModel, 0, materials.back());
  }
  // The camera where its springs come to rest.
  for (UiSpring* s : {&p.pitch, &p.distance, &p.fov, &p.yaw}) s->current = s->target;
  p.offset.current = p.offset.target;
  ModelSetMaterialsReadyForTest(true);
  for (int i = 0; i < 20; ++i) Frame(50);
  ModelSetMaterialsReadyForTest(false);
  // The stage is lit by the default light zone too, where lights other tests
  // of the process leave change the shades a little: the picture checks what
  // is drawn where, in which colour, not the exact shade.
  UiGoldenKitExpectCorner(device, "tests/Ui/data/UiPregameStage.png", 128, 128, 32);
  for (HGrMaterial m : materials) HandleClose(m);
}

// With its sky's file missing the stage still covers the whole screen, with
// the fog's colour: what an earlier screen drew there must not stay (the
// back buffer is otherwise left as the last frame left it).
TEST_F(UiPregameGoldenTest, WithoutASkyTheScreenIsClearedToTheFog) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  Open();
  FrSetRect(pregame, {0, 0}, {128, 128});
  UiPregame& p = P();
  // A sky whose file is not in the archive.
  HModel sky = p.sky;
  const float origin[3] = {0, 0, 0};
  p.sky = ModelCreateFromFile(u"0x7ffff0", origin, 0, nullptr);
  ASSERT_NE(p.sky, nullptr);
  for (HModel m : p.stage) if (m) ModelSetScale(m, 0.001f);  // nothing drawn near the corner
  for (HModel m : p.props) if (m) ModelSetScale(m, 0.001f);
  for (int i = 0; i < 3; ++i) Frame(50);
  const PngImage screen = GrChain::Screen(device);
  ASSERT_GT(screen.width * screen.height, 0u);
  const uint8_t* corner = &screen.rgb[(size_t(screen.height) - 1) * screen.width * 3];
  // The fog's colour (35, 21, 17) under the plain path's bloom glow: the
  // stage's base level 0.5 in mode 1 makes the glow grey 143, which
  // multiplies the frame by 2 * 143 / 255.
  const uint32_t fog[3] = {35, 21, 17};
  const float glow = 2.0f * float(PostProcGlowByte(0.5f, 1)) / 255.0f;
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(corner[k], float(fog[k]) * glow, 1.0f) << "channel " << k;
  HandleClose(p.sky);
  p.sky = sky;
}

}  // namespace
