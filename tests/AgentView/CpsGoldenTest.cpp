// Composite models on screen, through the renderer, the back end and the GL
// executor: a player composite wearing two items, one of them dyed, and a
// colour-shifted monster beside an unshifted one of its class. XQ_UPDATE_GOLDEN=1
// rewrites the pictures.
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "AgentView/CpsPlayerInternal.h"
#include "support/agentview/CpsPlayerKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kCpsGoldenSize = 128;
constexpr uint32_t kCpsGoldenClear = 0xFF203040;
constexpr uint32_t kCpsGoldenShift = 0x000A1450;  // hue 0x50, then 20 and 10
const char* const kCpsGoldenFolder = "tests/AgentView/data/";

class CpsGoldenTest : public CpsPlayerKit {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    CpsPlayerKit::SetUp();
    ScreenSize(kCpsGoldenSize, kCpsGoldenSize);
  }
  // The camera at `eye` looking at `target`, z growing downward. The
  // transform calls compose with what a stack holds, and the kit's set-up
  // has put a projection there already: both stacks start again from the
  // identity, or the two projections together cull every part.
  static void Look(const Vec3& eye, const Vec3& target) {
    GrTransIdentity(GR_STACK_PROJECTION);
    GrTransIdentity(GR_STACK_VIEW);
    GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, 1, 1000, 1.0f);
    GrTransLookAt(GR_STACK_VIEW, eye, target, {0, 0, -1});
  }
  // One frame of the models, compared with the golden picture `name`.
  void Expect(const std::vector<HModel>& models, const std::string& name) {
    ModelDrawList list(8);
    for (HModel m : models) ModelUpdateForDraw(m, &list, 0.0f, 0);
    ASSERT_EQ(list.Count(), models.size());
    for (HGrModel g : list) GrModelSetCamera(g);
    DrawFramesTwice(FrKit::device, list.Count(), list.Data(), kCpsGoldenClear);
    GrChain::ExpectGolden(FrKit::device, kCpsGoldenFolder + name + ".png");
  }
};

TEST_F(CpsGoldenTest, APlayerWearingTwoItemsOneDyed) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  // The skin texture above the armour texture.
  PutPanels();
  for (uint32_t id : {ids.faces[0][0][0], ids.faces[0][0][1], ids.hair[0][0][0], ids.hair[0][0][1], ids.body[0],
                      ids.body[1], ids.body[2], ids.body[3], ids.dyed, ids.item[5]})
    PutPictures(id);
  CICompositePlayer* p = Player();
  // The dyed item covers the legs (component 6), the other takes component 1.
  p->SetItem(ids.dyed, 3, CPS_ITEM_CUSTOM_DYE, 7);
  p->SetItem(ids.item[5], 0, 0, 0);
  for (int i = 0; i < 8 && CpsIsPending(p); ++i) CpsPollComposites();
  ASSERT_FALSE(CpsIsPending(p));
  // Painting the full-size pictures waits for the frame's pixel budget,
  // and the model is drawn once its textures are painted.
  Present();
  // The idle pose: the skeleton's sequence at its start.
  ModelPlaySequenceById(ModelFromHandle(p->model), 0, 0);
  Look({0, -64, 0}, {0, 0, 0});
  Expect({p->model}, "CpsPlayerDressed");
}

TEST_F(CpsGoldenTest, AShiftedMonsterBesideAnUnshiftedOneOfItsClass) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  const float left[3] = {-2, 0, 0}, right[3] = {2, 0, 0};
  CpsMonster* plain = Monster(MonsterAgent(1, CPS_KIT_SKINNED_FILE, CPS_KIT_SKIN_FILE, 0), 1, left);
  CpsMonster* shifted = Monster(MonsterAgent(1, CPS_KIT_SKINNED_FILE, CPS_KIT_SKIN_FILE, kCpsGoldenShift), 1, right);
  Look({2, -7, -5}, {0, 0, 0});
  Expect({plain->model, shifted->model}, "CpsMonsterShifted");
}

}  // namespace
