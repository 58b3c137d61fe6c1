// The pre-game stage and its camera: the springs of the rig, the targets of
// the camera modes, framing a character, the mouse and wheel rules, and the
// scene's lights, fog, wind, post-processing and draw lists.
#include "Client/Event/GameEventApi.h"
#include "Engine/Environment/PostProcInternal.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrLightInternal.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Ui/UiGameWindowApi.h"
#include "support/TestAssert.h"
#include "support/fakes/AllocCounter.h"
#include "support/ui/UiPregameKit.h"

#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr float kPgsPi = 3.14159265358979f;
uint32_t g_pgsScreen = UI_SCREEN_NONE;

class UiPregameSceneTest : public UiPregameKit {
 protected:
  void SetUp() override {
    UiPregameKit::SetUp();
    XqInstallThrowingAssertHook();
    g_pgsScreen = UI_SCREEN_NONE;
    Script(0, GameEvtUiScreenQuery::kNumber, [](const FrMsgRec*, uintptr_t p1, uintptr_t) {
      *GameEvtRecordOf<GameEvtUiScreenQuery>(p1)->screen = g_pgsScreen;
      return 0u;
    });
    FrListen(Create(0, 0), GameEvtUiScreenQuery::kNumber);
  }
  // A mouse message as the framework sends it to the frame.
  void Mouse(uint32_t message, uint32_t value, float x, float y, uint32_t held) {
    FrMouseMsgRec rec = {};
    rec.value = value, rec.x = x, rec.y = y, rec.held = held;
    FrSendToTop(&FrGetRecord(pregame)->handlers, message, reinterpret_cast<uintptr_t>(&rec), 0);
  }
  void Drag(float x, float y, uint32_t held) { Mouse(FR_MSG_MOUSE_CAPTURED_MOVE, 0, x, y, held); }
  void Wheel(int32_t delta) { Mouse(FR_MSG_MOUSE_WHEEL, uint32_t(delta), 0, 0, 0); }
  // The camera's targets (pitch, distance, field of view, yaw).
  std::array<float, 4> Targets() const { return {P().pitch.target, P().distance.target, P().fov.target, P().yaw.target}; }
  // A character selected on the stage whose model reports (h, s).
  UiChModel* Selected(float h, float s) {
    UiChModel* m = Model();
    GcCharacterEntry entry = {};
    entry.name[0] = u'A';
    AddCard(&entry, m);
    heights[m] = {h, s};
    Note(UI_PREGAME_SELECT, 15, reinterpret_cast<uintptr_t>(u"A"));
    return m;
  }
  static bool Holds(const ModelDrawList& list, HModel model) {
    const HGrModel main = ModelFromHandle(model)->mainModel;
    for (HGrModel h : list)
      if (h == main) return true;
    return false;
  }
};

// ---- Springs ---------------------------------------------------------------------------------

TEST_F(UiPregameSceneTest, ASpringFromRestNeverOvershootsAndSettlesWithinFiveSmoothingTimes) {
  for (const float smooth : {0.25f, 1.0f}) {
    SCOPED_TRACE(smooth);
    UiSpring s;
    s.smoothTime = smooth;
    s.target = 10;
    UiSpring2 s2;
    s2.smoothTime = smooth;
    s2.target = {10, -4};
    float last = 0;
    const int steps = int(std::lround(5 * smooth * 60));
    for (int i = 0; i < steps; ++i) {
      UiSpringUpdate(&s, 1.0f / 60);
      UiSpringUpdate(&s2, 1.0f / 60);
      ASSERT_LE(s.current, 10.0f);
      ASSERT_GE(s.current, last);
      last = s.current;
      // Each component of the 2D spring moves as a spring of its own.
      ASSERT_FLOAT_EQ(s2.current.x, s.current);
      ASSERT_NEAR(s2.current.y, -0.4f * s.current, 1e-4f);
    }
    EXPECT_GT(s.current, 9.9f);
  }
}

// ---- Camera modes and framing -------------------------------------------------------------------

TEST_F(UiPregameSceneTest, EachCameraModeSetsItsTargets) {
  struct Row {
    uint32_t from, to;
    std::array<float, 4> targets;  // pitch, distance, field of view, yaw
  };
  const Row rows[] = {
      {3, 0, {0, 100, 1.3089969f, 0.5f}},
      {3, 1, {0.0190058f, 120.00001f, 1.3089969f, 0.5f}},
      {3, 2, {0.0190058f, 85, 0.87266463f, 0}},
      {0, 3, {0.0190058f, 100, 1.3089969f, 0}},
      {2, 3, {0.3f, 200, 1.3089969f, 0.5f}},  // from another mode: pitch, distance and yaw stay
  };
  Open();
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.from << " -> " << row.to);
    FrSendMsg(pregame, UI_PREGAME_MSG_CAMERA, row.from, 0);
    P().pitch.target = 0.3f, P().distance.target = 200, P().yaw.target = 0.5f;
    FrSendMsg(pregame, UI_PREGAME_MSG_CAMERA, row.to, 0);
    EXPECT_EQ(P().cameraMode, row.to);
    const std::array<float, 4> t = Targets();
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(t[i], row.targets[i]) << i;
  }
  EXPECT_XQ_ASSERT(FrSendMsg(pregame, UI_PREGAME_MSG_CAMERA, 4, 0), "no such mode");
}

TEST_F(UiPregameSceneTest, FramingRaisesTheLookAtByTheCharactersHeight) {
  Open();
  // The stage mode looks at the stage, whatever stands on it.
  Selected(40, 30);
  FrSendMsg(pregame, UI_PREGAME_MSG_CAMERA, 0, 0);
  EXPECT_FLOAT_EQ(P().offset.target.x, -50);
  EXPECT_FLOAT_EQ(P().offset.target.y, 75);
  struct Row {
    uint32_t mode;
    float h, s;
    float lookAt;  // < 0: above h / 2 and below h
  };
  const Row rows[] = {
      {2, 40, 30, 20},      // shorter than the view: half the height
      {3, 40, 30, 20},
      {1, 40, 30, 15},      // the wide view frames the second value
      {2, 0, 0, 35},        // no height: 70 units
      {3, 0, 0, 35},
      {2, 4000, 4000, -1},  // taller than the view: its top stays in sight
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.mode << ": " << row.h);
    Note(UI_PREGAME_SELECT, 9);
    Selected(row.h, row.s);
    FrSendMsg(pregame, UI_PREGAME_MSG_CAMERA, 0, 0);
    FrSendMsg(pregame, UI_PREGAME_MSG_CAMERA, row.mode, 0);
    // The first framing after the stage mode poses the camera from the
    // stage's offset; framed again, it stands in front of the character.
    UiPregameFrameCamera(&P(), false);
    EXPECT_FLOAT_EQ(P().offset.target.x, 0);
    if (row.lookAt >= 0) {
      EXPECT_FLOAT_EQ(P().offset.target.y, row.lookAt);
    } else {
      EXPECT_GT(P().offset.target.y, row.h / 2);
      EXPECT_LT(P().offset.target.y, row.h);
    }
  }
}

// The stage's eye stands half its distance from the focus point: from the
// sign-in's stage into selection the camera takes its framing at once, so no
// frame shows it passing through the figure just placed there. Between the
// other modes, and before a figure is framed, the springs move as before.
TEST_F(UiPregameSceneTest, FromTheStageTheFirstFramedFigureIsFramedAtOnce) {
  Open();
  struct Row {
    const char* name;
    uint32_t from;
    bool figure;  // a character selected at the change
    bool jumps;
  };
  const Row rows[] = {
      {"stage to selection with a figure", 0, true, true},
      {"stage to selection, no figure yet", 0, false, false},
      {"close creation to selection", 2, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Note(UI_PREGAME_SELECT, 9);
    FrSendMsg(pregame, UI_PREGAME_MSG_CAMERA, row.from, 0);
    for (UiSpring* s : {&P().pitch, &P().distance, &P().fov, &P().yaw}) s->current = s->target, s->velocity = 0;
    P().offset.current = P().offset.target;
    const float stageDistance = P().distance.current;
    const Vec2 stageOffset = P().offset.current;
    if (row.figure) Selected(40, 30);
    FrSendMsg(pregame, UI_PREGAME_MSG_CAMERA, 3, 0);
    if (row.jumps) {
      EXPECT_FLOAT_EQ(P().offset.current.x, P().offset.target.x);
      EXPECT_FLOAT_EQ(P().offset.current.y, P().offset.target.y);
      for (UiSpring* s : {&P().pitch, &P().distance, &P().fov, &P().yaw}) {
        EXPECT_FLOAT_EQ(s->current, s->target);
        EXPECT_FLOAT_EQ(s->velocity, 0);
      }
      // Framed, the eye stands the whole distance in front of the figure.
      EXPECT_FLOAT_EQ(P().offset.current.x, 0);
    } else {
      EXPECT_FLOAT_EQ(P().distance.current, stageDistance);
      EXPECT_FLOAT_EQ(P().offset.current.x, stageOffset.x);
      EXPECT_FLOAT_EQ(P().offset.current.y, stageOffset.y);
    }
  }
  // A figure framed later, after selection opened on none, is framed at once.
  Note(UI_PREGAME_SELECT, 9);
  FrSendMsg(pregame, UI_PREGAME_MSG_CAMERA, 0, 0);
  P().offset.current = P().offset.target;
  FrSendMsg(pregame, UI_PREGAME_MSG_CAMERA, 3, 0);
  ASSERT_FLOAT_EQ(P().offset.current.x, -50);
  Selected(40, 30);
  EXPECT_FLOAT_EQ(P().offset.current.x, 0);
  EXPECT_FLOAT_EQ(P().offset.current.y, P().offset.target.y);
  // Once framed, later framings spring again.
  P().offset.current = {5, 5};
  UiPregameFrameCamera(&P(), false);
  EXPECT_FLOAT_EQ(P().offset.current.x, 5);
}

// ---- Mouse and wheel ---------------------------------------------------------------------------------

TEST_F(UiPregameSceneTest, TheMiddleButtonTurnsTheRightButtonZoomsAsFarAsTheModeAllows) {
  struct Row {
    uint32_t mode;
    bool yaw, pitch, zoom, wheel;
  };
  const Row rows[] = {{0, false, false, false, false},
                      {1, true, false, false, false},
                      {2, true, true, true, true},
                      {3, true, true, true, true}};
  Open();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    FrSendMsg(pregame, UI_PREGAME_MSG_CAMERA, row.mode, 0);
    P().yaw = {}, P().pitch = {}, P().distance = {};
    P().distance.current = P().distance.target = 100;
    Drag(100, 0, FrMaskMiddle);
    EXPECT_FLOAT_EQ(P().yaw.target, row.yaw ? 0.13962634f : 0);
    EXPECT_FLOAT_EQ(P().yaw.current, P().yaw.target);
    Drag(0, -100, FrMaskMiddle);
    EXPECT_FLOAT_EQ(P().pitch.target, row.pitch ? 0.13962634f : 0);
    Drag(0, -0.01f, FrMaskRight);
    EXPECT_FLOAT_EQ(P().distance.target, row.zoom ? 107.5f : 100);
    EXPECT_FLOAT_EQ(P().distance.current, P().distance.target);
    P().distance.current = P().distance.target = 100;
    Wheel(-96);
    EXPECT_NEAR(P().distance.target, row.wheel ? 111 : 100, 1e-3f);
  }
}

TEST_F(UiPregameSceneTest, ZoomAndPitchStopAtTheirLimitsAndTheYawWrapsWithoutAJump) {
  Open();
  FrSendMsg(pregame, UI_PREGAME_MSG_CAMERA, 2, 0);
  Drag(0, -1, FrMaskRight);
  EXPECT_FLOAT_EQ(P().distance.target, 250);
  Drag(0, 1, FrMaskRight);
  EXPECT_FLOAT_EQ(P().distance.target, 85);
  Drag(0, -100000, FrMaskMiddle);
  EXPECT_FLOAT_EQ(P().pitch.target, 0.9424779f);
  EXPECT_FLOAT_EQ(P().pitch.current, 0.9424779f);
  Drag(0, 100000, FrMaskMiddle);
  EXPECT_FLOAT_EQ(P().pitch.target, -0.24504423f);

  // Across pi the yaw comes out on the other side, its spring still close behind.
  P().yaw.current = 3.1f, P().yaw.target = 3.13f, P().yaw.velocity = 0;
  Drag(20, 0, FrMaskMiddle);  // + 0.0279 rad
  EXPECT_NEAR(P().yaw.target, 3.13f + 0.027925268f - 2 * kPgsPi, 1e-5f);
  EXPECT_NEAR(P().yaw.target - P().yaw.current, 0.03f, 1e-5f);
  Vec3 before, beforeAt, after, afterAt;
  UiPregameCameraPose(&P(), false, &before, &beforeAt);
  UiPregameUpdateCamera(&P(), 1.0f / 60);
  UiPregameCameraPose(&P(), false, &after, &afterAt);
  EXPECT_LT(std::sqrt(Vec3LengthSq(Vec3Diff(after, before))), 1.0f);

  // The stage mode's slow turn wraps the same way.
  FrSendMsg(pregame, UI_PREGAME_MSG_CAMERA, 0, 0);
  P().yaw.current = P().yaw.target = kPgsPi - 0.001f;
  UiPregameUpdateCamera(&P(), 1);
  EXPECT_NEAR(P().yaw.target, 0.009f - kPgsPi, 1e-4f);
  EXPECT_NEAR(P().yaw.current, P().yaw.target, 1e-3f);
}

TEST_F(UiPregameSceneTest, NothingMovesWhileTheStoreShows) {
  Open();
  FrSendMsg(pregame, UI_PREGAME_MSG_CAMERA, 3, 0);
  g_pgsScreen = UI_SCREEN_STORE;
  const std::array<float, 4> before = Targets();
  Drag(100, -100, FrMaskMiddle | FrMaskRight);
  Wheel(-960);
  EXPECT_EQ(Targets(), before);
  g_pgsScreen = UI_SCREEN_CHAR_SELECT;
  Wheel(-960);
  EXPECT_NE(Targets(), before);
}

TEST_F(UiPregameSceneTest, EachCameraButtonCapturesUnlessTheOtherIsHeld) {
  struct Row {
    uint32_t button, held, captured;
  };
  const Row rows[] = {{FrButtonRight, FrMaskRight, FrButtonRight},
                      {FrButtonRight, FrMaskRight | FrMaskMiddle, FrButtonCount},
                      {FrButtonMiddle, FrMaskMiddle, FrButtonMiddle},
                      {FrButtonMiddle, FrMaskMiddle | FrMaskRight, FrButtonCount},
                      {FrButtonLeft, FrMaskLeft, FrButtonCount}};
  for (const Row& row : rows) EXPECT_EQ(UiPregameCaptureButton(row.button, row.held), row.captured) << row.button;
}

// ---- The scene ------------------------------------------------------------------------------------

TEST_F(UiPregameSceneTest, TheSceneLightsFogAndPostProcessing) {
  Open();
  const auto light = [](HGrLight h) { return static_cast<CIGrLight*>(HandleGetObject(h, HandleKey("grlt"))); };
  struct Row {
    HGrLight light;
    uint32_t diffuse, ambient;  // 0xRRGGBB
    float diffuseLevel, ambientLevel;
    bool inZone;
  };
  const Row rows[] = {{P().sceneLight, 0x464950, 0x634D34, 0.8f, 0.35f, false},
                      {P().zoneLights[0], 0x5792B7, 0x8B552B, 0.553554f, 0.503504f, true},
                      {P().zoneLights[1], 0x464950, 0, 0.618218f, 0, true}};
  for (const Row& row : rows) {
    const CIGrLight* l = light(row.light);
    ASSERT_NE(l, nullptr);
    for (uint32_t c = 0; c < 3; ++c) {  // blue, green, red
      EXPECT_NEAR(l->diffuse[c], float((row.diffuse >> (8 * c)) & 0xFF) * row.diffuseLevel / 255, 1e-5f);
      EXPECT_NEAR(l->ambient[c], float((row.ambient >> (8 * c)) & 0xFF) * row.ambientLevel / 255, 1e-5f);
    }
    EXPECT_EQ(l->zone == HandleGetObject(P().zone, HandleKey("grlz")), row.inZone);
  }
  const Vec3 sun = {std::cos(0.278309f) * std::cos(1.0f), std::cos(0.278309f) * std::sin(1.0f), std::sin(0.278309f)};
  EXPECT_NEAR(light(P().sceneLight)->position.x, sun.x, 5e-3f);
  EXPECT_NEAR(light(P().sceneLight)->position.z, sun.z, 5e-3f);
  EXPECT_NEAR(light(P().zoneLights[0])->position.y, -0.9f, 5e-2f);  // (-0.263263, -0.801802, -0.177177) normalised

  const GrFogEntry& fog = GrDeviceFromHandle(nullptr)->fog.Last();
  EXPECT_EQ(fog.color, 0xFF231511u);
  EXPECT_FLOAT_EQ(fog.fogStart, 1190);
  EXPECT_FLOAT_EQ(fog.fogEnd, 13503);
  EXPECT_FLOAT_EQ(fog.fadeStart, 4999);
  EXPECT_FLOAT_EQ(fog.fadeEnd, 5000);
  EXPECT_EQ(PostProcGetState().baseMode, 1u);
  EXPECT_FLOAT_EQ(PostProcGetState().bloomBase, 0.5f);
  EXPECT_EQ(MdlTexGetShaderMode(), 1u);
}

TEST_F(UiPregameSceneTest, TheWindTurnsWithItsPhase) {
  Open();
  P().windPhase = 0;
  float phase = 0;
  for (const float dt : {0.1f, 0.7f, 2.5f}) {
    phase += dt;
    UiPregameOnDraw(&P(), dt);
    const float x = std::sin(2.223f * phase), y = std::sin(3.223f * phase + 0.1243123f);
    const float len = std::sqrt(x * x + y * y);
    const float* wind = ModelGetWind();
    EXPECT_NEAR(wind[0], 5.6f * x / len, 1e-4f) << phase;
    EXPECT_NEAR(wind[1], 5.6f * y / len, 1e-4f) << phase;
    EXPECT_EQ(wind[2], 0) << phase;
  }
}

TEST_F(UiPregameSceneTest, ThePedestalMarkerAndCharacterAreDrawnOnlyWithASelection) {
  Open();
  ModelSetMaterialsReadyForTest(true);
  for (int i = 0; i < 3; ++i) Frame();
  const ModelDrawList& main = P().lists[UI_PREGAME_LIST_MAIN];
  EXPECT_TRUE(Holds(main, P().stage[UI_PREGAME_BACKDROP]));
  EXPECT_TRUE(Holds(main, P().props[1]));
  EXPECT_FALSE(Holds(main, P().stage[UI_PREGAME_PEDESTAL]));
  EXPECT_FALSE(Holds(main, P().stage[UI_PREGAME_FOCUS_MARKER]));
  Selected(40, 30);
  Frame();
  EXPECT_TRUE(Holds(main, P().stage[UI_PREGAME_PEDESTAL]));
  EXPECT_TRUE(Holds(main, P().stage[UI_PREGAME_FOCUS_MARKER]));
  // The high-detail alternative needs the device's feature and detail option 9 at 2 or more.
  EXPECT_NE(Holds(main, P().stage[UI_PREGAME_DETAIL_HIGH]), Holds(main, P().stage[UI_PREGAME_DETAIL_LOW]));
  ModelSetMaterialsReadyForTest(false);
}

// In make run's art the selected character stands on a plinth wider than its
// feet, and no other stage model draws anything: the sample cube every row
// held stood as a small dark box between the character's feet.
TEST_F(UiPregameSceneTest, ThePlainStageStandsTheCharacterOnAPlinthAndNothingElse) {
  UseUiStageModels(true);
  Open();
  ModelSetMaterialsReadyForTest(true);
  Selected(40, 30);
  for (int i = 0; i < 3; ++i) Frame();
  const float feet[2] = {P().focusPoint.x, P().focusPoint.y};
  const auto reach = [&](HModel model) {
    const HGrModel main = ModelFromHandle(model)->mainModel;
    float r = 0, range[2] = {0, 0};
    GrBoundModelsRange(1, &main, feet, &r, range);
    return r;
  };
  const ModelDrawList& main = P().lists[UI_PREGAME_LIST_MAIN];
  ASSERT_TRUE(Holds(main, P().stage[UI_PREGAME_PEDESTAL]));
  EXPECT_GT(reach(P().stage[UI_PREGAME_PEDESTAL]), 15.0f);
  for (uint32_t i = 0; i < UI_PREGAME_STAGE_MODELS; ++i)
    if (i != UI_PREGAME_PEDESTAL) EXPECT_LT(reach(P().stage[i]), 0.01f) << "stage model " << i;
  for (HModel prop : P().props) EXPECT_LT(reach(prop), 0.01f) << "a prop";
  ModelSetMaterialsReadyForTest(false);
}

TEST_F(UiPregameSceneTest, ASteadyFrameAllocatesNothing) {
  Open();
  Selected(40, 30);
  for (int i = 0; i < 4; ++i) {
    UiPregameOnTick(&P(), 1.0f / 60);
    UiPregameOnDraw(&P(), 1.0f / 60);
  }
  AllocCounter counter;
  UiPregameOnTick(&P(), 1.0f / 60);
  UiPregameOnDraw(&P(), 1.0f / 60);
  EXPECT_EQ(counter.Stop().allocs, 0u);
}

}  // namespace
