// The select screen as make run shows it, for a character of each race
// block (one per campaign): the program started in-process against the
// loopback servers on the whole drawing chain with the world's content,
// signed in, and the pre-game scene's camera come to rest on the selected
// character. The character stands whole in the picture, facing the camera.
#include "Client/Character/ChCliApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Ui/UiChSelectApi.h"
#include "Ui/UiGameWindowApi.h"
#include "Ui/UiPregameInternal.h"
#include "support/chain/GrChain.h"
#include "support/ui/UiKit.h"
#include "support/ui/UiLoopbackKit.h"
#include "support/ui/UiRoadKit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr uint32_t kPgRoadWidth = 512, kPgRoadHeight = 384;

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
  // The process's first start of the program lays its screens out in other
  // sizes than every later one (the window's size reaches the interface
  // later): one start to the login screen first, so that each row is drawn
  // as the later ones are, whatever ran before in the process.
  DrawOnGlChain(kPgRoadWidth, kPgRoadHeight);
  PlainArt();
  Begin({});
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  ASSERT_TRUE(StepUntilScreen(UI_SCREEN_LOGIN));
  End();
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.golden);
    HeroAppearance(ChCliPackField(3, 1) | ChCliPackField(4, row.race));
    DrawOnGlChain(kPgRoadWidth, kPgRoadHeight);
    PlainArt();
    Begin({});
    if (!Drawing()) GTEST_SKIP() << "no GL context";
    ASSERT_TRUE(StepUntilScreen(UI_SCREEN_LOGIN));
    ASSERT_EQ(SignIn(kUiLoopbackKitAddress), 1u);
    ASSERT_TRUE(StepUntilScreen(UI_SCREEN_CHAR_SELECT));
    ASSERT_TRUE(StepUntil([] { return Shown() != nullptr; })) << "the selected character is not drawn";
    // The screen's later answers in (the info panel's lines, the purchase
    // offer, whose panel lays the form out again) and their fades done.
    ASSERT_TRUE(StepUntil([] { return FrGetChild(UiKitFind("Root/Game/5/1"), UI_CH_SELECT_PURCHASE) != 0; }));
    Steps(40);
    InContext([] { SettleCamera(Pregame()); });
    Steps(3);
    InContext([&] {
      UiPregame* p = Pregame();
      UiChModel* m = Shown();
      ASSERT_NE(m, nullptr);
      // The figure's extent over its parts' bounds, as heights over the
      // focus point, and where they land on the screen (-1 bottom, 1 top).
      const float point[2] = {p->focusPoint.x, p->focusPoint.y};
      float reach = 0, range[2] = {0, 0};
      GrBoundModelsRange(m->drawList.Count(), m->drawList.Data(), point, &reach, range);
      const float heights[2] = {p->focusPoint.z - range[1], p->focusPoint.z - range[0]};
      EXPECT_GT(heights[1] - heights[0], 40.0f) << "a figure of a person's height";
      float screen[2] = {0, 0};
      UiPregameScreenExtent(p, heights, screen);
      EXPECT_GT(screen[0], -1.0f) << "the feet below the picture";
      EXPECT_LT(screen[1], 1.0f) << "the head above the picture";
      // Facing the eye: its forward points from the figure towards the camera.
      Vec3 eye, at;
      UiPregameCameraPose(p, false, &eye, &at);
      const float* forward = m->forward;
      EXPECT_GT(forward[0] * (eye.x - m->position[0]) + forward[1] * (eye.y - m->position[1]), 0.0f);
      GrChain::ExpectCornerReduced(FrGetDevice(), std::string("tests/Game/Ui/data/") + row.golden + ".png",
                                   kPgRoadWidth, kPgRoadHeight, 2, 2);
    });
    End();
  }
}

}  // namespace
