// The select screen as make run shows it, for a character of each race
// block (one per campaign): the program started in-process against the
// loopback servers on the whole drawing chain with the world's content,
// signed in, and the pre-game scene's camera come to rest on the selected
// character. The character stands whole in the picture, facing the camera.
#include "Client/Character/ChCliApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Game/Windows/CharCreate/CrApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Ui/UiChSelectApi.h"
#include "Ui/UiGameApi.h"
#include "Ui/UiGameWindowApi.h"
#include "Ui/UiPregameInternal.h"
#include "support/chain/GrChain.h"
#include "support/ui/UiKit.h"
#include "support/ui/UiLoopbackKit.h"
#include "support/ui/UiRoadKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>

namespace {

constexpr uint32_t kPgRoadWidth = 1024, kPgRoadHeight = 768;

class UiPregameRoadGoldenTest : public UiRoadKit {
 protected:
  static UiPregame* Pregame() { return UiPregameOf(UiKitFind("Root/Game/5")); }
  // The selected character once its model is drawn.
  static UiChModel* Shown() {
    const UiPregame* p = Pregame();
    if (!p || p->selected < 0 || uint32_t(p->selected) >= p->list.Count()) return nullptr;
    UiChModel* m = p->list[uint32_t(p->selected)].model;
    return m && m->drawList.Count() ? m : nullptr;
  }
  // The figure's extent over its parts' bounds, as heights over the focus
  // point, lands inside the picture (-1 bottom, 1 top; the feet may leave it
  // only when `feet` is false, the close camera's framing of the head and
  // chest), and its forward points from it towards the eye; then the golden.
  static void ExpectWholeAndFacing(UiPregame* p, UiChModel* m, bool feet, const std::string& golden,
                                   std::initializer_list<FrId> clearOf = {}) {
    ASSERT_NE(m, nullptr);
    const float point[2] = {p->focusPoint.x, p->focusPoint.y};
    float reach = 0, range[2] = {0, 0};
    GrBoundModelsRange(m->drawList.Count(), m->drawList.Data(), point, &reach, range);
    const float heights[2] = {p->focusPoint.z - range[1], p->focusPoint.z - range[0]};
    EXPECT_GT(heights[1] - heights[0], 40.0f) << "a figure of a person's height";
    float screen[2] = {0, 0};
    UiPregameScreenExtent(p, heights, screen);
    if (feet) EXPECT_GT(screen[0], -1.0f) << "the feet below the picture";
    EXPECT_LT(screen[1], 1.0f) << "the head above the picture";
    EXPECT_GT(screen[1], 0.0f) << "the head below the middle";
    // Its box on the screen in the root's units (y up): the reach each side
    // of the focus point across the view, from the feet to the top of the
    // head. It stays on the screen, and clear of the frames the screen's
    // form places around it.
    const Vec2 screenSize = FrGetScreenSize();
    const Vec3 f = p->focusPoint;
    FrRect box = {screenSize.x, screenSize.y, 0, 0};
    for (float side : {-reach, reach})
      for (float h : heights) {
        const Vec2 q = UiPregameScreenPoint(p, {f.x + side, f.y, f.z - h});
        const float x = (q.x + 1) * 0.5f * screenSize.x, y = (q.y + 1) * 0.5f * screenSize.y;
        box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x), std::max(box.y1, y)};
      }
    EXPECT_GE(box.x0, 0.0f) << "the figure past the screen's left";
    EXPECT_LE(box.x1, screenSize.x) << "the figure past the screen's right";
    for (FrId frame : clearOf) {
      Vec2 size = {0, 0};
      FrGetGeometry(frame, nullptr, &size, nullptr, nullptr);
      const Vec2 a = FrMapPoint(frame, {0, 0}, 0), b = FrMapPoint(frame, size, 0);
      const bool apart = b.x <= box.x0 || a.x >= box.x1 || b.y <= box.y0 || a.y >= box.y1;
      EXPECT_TRUE(apart) << "frame " << frame << " (" << a.x << ", " << a.y << ")-(" << b.x << ", " << b.y
                         << ") over the figure's (" << box.x0 << ", " << box.y0 << ")-(" << box.x1 << ", " << box.y1
                         << ")";
    }
    Vec3 eye, at;
    UiPregameCameraPose(p, false, &eye, &at);
    const float* forward = m->forward;
    EXPECT_GT(forward[0] * (eye.x - m->position[0]) + forward[1] * (eye.y - m->position[1]), 0.0f);
    GrChain::ExpectCornerReduced(FrGetDevice(), "tests/Game/Ui/data/" + golden + ".png", kPgRoadWidth, kPgRoadHeight, 2,
                                 4);
  }
  // One start to the login screen first: each picture is then drawn by a
  // later start in the process, which must lay the screens out as the first
  // does (it once missed the window's size and kept the interface's scale).
  // Whether the program drew on the chain.
  bool WarmUp() {
    DrawOnGlChain(kPgRoadWidth, kPgRoadHeight);
    PlainArt();
    Begin({});
    const bool drawing = Drawing();
    if (drawing) EXPECT_TRUE(StepUntilScreen(UI_SCREEN_LOGIN));
    End();
    return drawing;
  }
  // Signed in on make run's road, the select screen up and its later
  // answers in (the purchase offer's panel lays the form out again).
  void ToTheSelectScreen() {
    DrawOnGlChain(kPgRoadWidth, kPgRoadHeight);
    PlainArt();
    Begin({});
    ASSERT_TRUE(StepUntilScreen(UI_SCREEN_LOGIN));
    ASSERT_EQ(SignIn(kUiLoopbackKitAddress), 1u);
    ASSERT_TRUE(StepUntilScreen(UI_SCREEN_CHAR_SELECT));
    ASSERT_TRUE(StepUntil([] { return Shown() != nullptr; })) << "the selected character is not drawn";
    ASSERT_TRUE(StepUntil([] { return FrGetChild(UiKitFind("Root/Game/5/1"), UI_CH_SELECT_PURCHASE) != 0; }));
    Steps(40);
  }
  // Signed in with Hero of race block 0, a free slot chosen and the play-type
  // choice passed: the scene opens creation on the slot.
  void ToCreation() {
    HeroAppearance(ChCliPackField(3, 1));
    ToTheSelectScreen();
    if (HasFatalFailure()) return;
    InContext([] {
      const FrId pregame = UiKitFind("Root/Game/5");
      const FrId select = FrGetChild(pregame, UI_PREGAME_SELECT);
      UiChSelectCardRec empty = {nullptr, nullptr};
      FrNotifyParent(select, 7, reinterpret_cast<uintptr_t>(&empty), 0);
      FrNotifyParent(select, 8, Pregame()->list.Count() - 1, 0);
      FrSendMsg(pregame, UI_PREGAME_MSG_OPEN_CREATION, 0, 0);
    });
  }
  // The camera where its springs come to rest.
  static void SettleCamera(UiPregame* p) {
    for (UiSpring* s : {&p->pitch, &p->distance, &p->fov, &p->yaw}) s->current = s->target, s->velocity = 0;
    p->offset.current = p->offset.target, p->offset.velocity = {0, 0};
  }
};

TEST_F(UiPregameRoadGoldenTest, TheSelectedCharacterOfEachRaceStandsWholeFacingTheCamera) {
  const struct {
    uint32_t race;
    const char* golden;
  } kRows[] = {{0, "UiPregameSelectRace0"}, {1, "UiPregameSelectRace1"}, {2, "UiPregameSelectRace2"}};
  if (!WarmUp()) GTEST_SKIP() << "no GL context";
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.golden);
    HeroAppearance(ChCliPackField(3, 1) | ChCliPackField(4, row.race));
    ToTheSelectScreen();
    if (HasFatalFailure()) return;
    InContext([] { SettleCamera(Pregame()); });
    Steps(3);
    InContext([&] {
      const FrId select = UiKitFind("Root/Game/5/1");
      ExpectWholeAndFacing(Pregame(), Shown(), true, row.golden,
                           {FrGetChild(select, UI_CH_SELECT_SELECTOR), FrGetChild(select, UI_CH_SELECT_TITLE),
                            FrGetChild(select, UI_CH_SELECT_PURCHASE)});
    });
    End();
  }
}

// Character creation's scene, as the creation window's steps frame it: a
// new character of each race block on the stage, seen by the close camera of
// the appearance step (its head and chest), the wide one of the body step and
// the select camera of the name step (the whole figure).
TEST_F(UiPregameRoadGoldenTest, CreationsCamerasFrameTheCharacterOfEachRace) {
  if (!WarmUp()) GTEST_SKIP() << "no GL context";
  ToCreation();
  if (HasFatalFailure()) return;
  const struct {
    uint32_t mode;
    bool feet;
    const char* step;
  } kSteps[] = {{UI_PREGAME_CAMERA_CREATE_CLOSE, false, "Appearance"},
                {UI_PREGAME_CAMERA_CREATE_WIDE, true, "Body"},
                {UI_PREGAME_CAMERA_SELECT, true, "Name"}};
  for (uint32_t race = 0; race < 3; ++race) {
    InContext([&] {
      const FrId pregame = UiKitFind("Root/Game/5");
      FrSendMsg(pregame, UI_PREGAME_MSG_APPEARANCE, ChCliPackField(3, 1) | ChCliPackField(4, race), 0);
      FrSendMsg(pregame, UI_PREGAME_MSG_FOCUS_CREATION, 1, 0);
    });
    ASSERT_TRUE(StepUntil([] { return Shown() != nullptr; })) << "race " << race << ": the new character is not drawn";
    for (const auto& step : kSteps) {
      const std::string golden = "UiPregameCreate" + std::string(step.step) + "Race" + std::to_string(race);
      SCOPED_TRACE(golden);
      InContext([&] { FrSendMsg(UiKitFind("Root/Game/5"), UI_PREGAME_MSG_CAMERA, step.mode, 0); });
      Steps(5);
      InContext([] { SettleCamera(Pregame()); });
      Steps(3);
      InContext([&] { ExpectWholeAndFacing(Pregame(), Shown(), step.feet, golden); });
    }
  }
}

// The creation window over the scene, on a step reached from the body step:
// the window turns the scene's camera to the step's framing, and the step's
// frames stand clear of the figure. On the name step the whole figure, its
// name field and rule lines beside it, not over its legs; on the appearance
// step the close camera's head and chest with the whole head in the picture
// (the step bar's strip is drawn over the picture's top, where that framing
// puts the figure's loose bounds, so only the picture shows the bar clear).
TEST_F(UiPregameRoadGoldenTest, TheCreationWindowsStepsStandClearOfTheCharacter) {
  const struct {
    uint32_t step, mode, clearOf;  // clearOf 0: no frame checked
    bool feet;
    const char* golden;
  } kRows[] = {{CR_STEP_NAME, UI_PREGAME_CAMERA_SELECT, CR_CHILD_NAME, true, "UiPregameCreateNameWindow"},
               {CR_STEP_APPEARANCE, UI_PREGAME_CAMERA_CREATE_CLOSE, 0, false,
                "UiPregameCreateAppearanceWindow"}};
  if (!WarmUp()) GTEST_SKIP() << "no GL context";
  static UiCharCreateData create{};
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.golden);
    ToCreation();
    if (HasFatalFailure()) return;
    InContext([] {
      const FrId game = UiKitFind("Root/Game"), pregame = UiKitFind("Root/Game/5");
      FrSendMsg(pregame, UI_PREGAME_MSG_APPEARANCE, ChCliPackField(3, 1), 0);
      FrSendMsg(pregame, UI_PREGAME_MSG_FOCUS_CREATION, 1, 0);
      create = {0, pregame};
      const FrId window = FrCreate(game, FR_STYLE_FILL, UI_GAME_CHAR_CREATE, CharCreateProcOwn,
                                   reinterpret_cast<uintptr_t>(&create), u"CharCreate");
      FrSetLayer(window, 1);
      CrContext* ctx = nullptr;
      FrSendMsg(window, CR_MSG_GET_CONTEXT, 0, reinterpret_cast<uintptr_t>(&ctx));
      ASSERT_NE(ctx, nullptr);
      CrContextSetStep(ctx, CR_STEP_BODY);
    });
    ASSERT_TRUE(StepUntil([] { return Shown() != nullptr; })) << "the new character is not drawn";
    Steps(5);
    // On from the body step, as the Next and Back buttons go.
    InContext([&] {
      CrContext* ctx = nullptr;
      FrSendMsg(FrGetChild(UiKitFind("Root/Game"), UI_GAME_CHAR_CREATE), CR_MSG_GET_CONTEXT, 0,
                reinterpret_cast<uintptr_t>(&ctx));
      ASSERT_NE(ctx, nullptr);
      CrContextSetStep(ctx, row.step);
    });
    Steps(5);
    InContext([] { SettleCamera(Pregame()); });
    Steps(3);
    InContext([&] {
      EXPECT_EQ(Pregame()->cameraMode, row.mode);
      const FrId window = FrGetChild(UiKitFind("Root/Game"), UI_GAME_CHAR_CREATE);
      if (!row.clearOf) return ExpectWholeAndFacing(Pregame(), Shown(), row.feet, row.golden);
      const FrId clear = FrGetChild(window, int32_t(row.clearOf));
      ASSERT_NE(clear, 0u);
      ExpectWholeAndFacing(Pregame(), Shown(), row.feet, row.golden, {clear});
    });
    InContext([] { FrDestroy(FrGetChild(UiKitFind("Root/Game"), UI_GAME_CHAR_CREATE)); });
    End();
  }
}

}  // namespace
