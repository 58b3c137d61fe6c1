// The compass frame: its square and preferred size, the smoothed centre and
// the heading, the flag keys with their double press, placed flags and the
// hero lookup; and the quest marker's flash.
#include "Client/Mission/MsCliInternal.h"
#include "support/gameui/CompassKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class CompassTest : public CompassKit {};

// The square takes min(w, h / 1.1) at the frame's lower edge, never wider
// than itself; the preferred size keeps 1 : 1.1 for wide and tall offers.
TEST_F(CompassTest, TheSquareSitsAtTheBottomAndThePreferredSizeKeepsTheRatio) {
  const struct {
    Vec2 frame;
    float side;
    Vec2 preferred;
  } cases[] = {
      {{200, 220}, 200, {200, 220}},
      {{100, 200}, 100, {100, 110}},  // twice as tall as wide: the square's right edge is its own
      {{300, 220}, 200, {200, 220}},
  };
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frame.x << " x " << c.frame.y);
    const CompassRect r = CompassRectFor(c.frame.x, c.frame.y);
    EXPECT_FLOAT_EQ(r.width, c.side);
    EXPECT_FLOAT_EQ(r.left, 0);
    EXPECT_FLOAT_EQ(r.base, 0);
    EXPECT_FLOAT_EQ(r.right, c.side);
    EXPECT_FLOAT_EQ(r.top, c.side);
    const Vec2 p = FrGetPreferredSize(compass(), c.frame);
    EXPECT_NEAR(p.x, c.preferred.x, 0.01f);
    EXPECT_NEAR(p.y, c.preferred.y, 0.01f);
  }
  // The paint gave the layers the frame's square.
  FrSetRect(compass(), Vec2{10, 10}, Vec2{100, 200});
  Frame();
  EXPECT_FLOAT_EQ(State().rect.right, 100);
  EXPECT_FLOAT_EQ(State().rect.top, 100);
}

// The spring's closed form for a jump of 1,000 from rest: 1000 (1 + 4t) e^-4t behind.
TEST_F(CompassTest, AnObservedTeleportGlidesAndOtherwiseTheCentreJumps) {
  for (bool observed : {true, false}) {
    SCOPED_TRACE(observed ? "observed" : "not observed");
    Observed(observed);
    Follow(7, Vec2{0, 0});
    Open();
    Follow(7, Vec2{1000, 0});
    if (!observed) {
      CompassTestStep(0.016f);
      EXPECT_FLOAT_EQ(State().centre.x, 1000);
      continue;
    }
    float t = 0;
    for (float checkpoint : {0.1f, 0.25f, 0.5f}) {
      while (t < checkpoint - 1e-4f) CompassTestStep(0.05f), t += 0.05f;
      const float behind = 1000 * (1 + 4 * t) * std::exp(-4 * t);
      EXPECT_NEAR(State().centre.x, 1000 - behind, 1.0f) << "at " << t;
    }
    FrDestroy(compass());
  }
}

TEST_F(CompassTest, TheHeadingFollowsTheCameraUnlessItLooksStraightDown) {
  Follow(7, Vec2{0, 0});
  Open();
  const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
  Look(Vec2{3 * s, 3 * c});
  CompassTestStep(0.016f);
  EXPECT_NEAR(State().heading.x, s, 1e-5f);
  EXPECT_NEAR(State().heading.y, c, 1e-5f);
  EXPECT_NEAR(State().dir.x, s, 1e-5f);
  // Nearly vertical: the ground part's square is below 0.001, the heading stays.
  Look(Vec2{0.02f, -0.02f}, 5);
  CompassTestStep(0.016f);
  EXPECT_NEAR(State().heading.x, s, 1e-5f);
  // North-up: the direction is (0, 1) while the heading still follows.
  PrSetBool(92, 1);
  Look(Vec2{-1, 0});
  CompassTestStep(0.016f);
  EXPECT_FLOAT_EQ(State().dir.x, 0);
  EXPECT_FLOAT_EQ(State().dir.y, 1);
  EXPECT_FLOAT_EQ(State().heading.x, -1);
}

// One press selects after 0.2 s and drags the flag; two within 0.2 s clear a
// placed flag; key 8 cancels; a slot the buttons do not offer does nothing.
TEST_F(CompassTest, FlagKeysSelectOnTheTimerAndClearOnADoublePress) {
  WithFakes();
  Hero(2, 502, Vec2{50, 60});  // slot 2's flag is placed
  Open();
  ASSERT_NE(State().buttons, nullptr);
  Send(COMPASS_MSG_FLAG_KEY, 1);
  EXPECT_EQ(State().pending, 1u);
  EXPECT_EQ(Send(COMPASS_MSG_SELECTED), COMPASS_FLAG_NONE);
  for (int i = 0; i < 3; ++i) Frame(100);
  EXPECT_EQ(Send(COMPASS_MSG_SELECTED), 1u);
  EXPECT_EQ(Send(COMPASS_MSG_HAS_SELECTION), 1u);
  EXPECT_EQ(State().pending, COMPASS_FLAG_NONE);
  // The drag that carries it: ending it without a drop deselects.
  FrCancelDrag();
  EXPECT_EQ(Send(COMPASS_MSG_SELECTED), COMPASS_FLAG_NONE);

  Send(COMPASS_MSG_FLAG_KEY, 2);
  Send(COMPASS_MSG_FLAG_KEY, 2);
  EXPECT_EQ(CompassFakeCanvas::lines, std::vector<std::string>{"clear 2"});
  EXPECT_EQ(State().pending, COMPASS_FLAG_NONE);
  for (int i = 0; i < 3; ++i) Frame(100);
  EXPECT_EQ(Send(COMPASS_MSG_SELECTED), COMPASS_FLAG_NONE);
  // A double press of a flag not placed clears nothing.
  Send(COMPASS_MSG_FLAG_KEY, 1);
  Send(COMPASS_MSG_FLAG_KEY, 1);
  EXPECT_EQ(CompassFakeCanvas::lines.size(), 1u);

  Send(COMPASS_MSG_FLAG_KEY, 0);
  for (int i = 0; i < 3; ++i) Frame(100);
  EXPECT_EQ(Send(COMPASS_MSG_SELECTED), 0u);
  Send(COMPASS_MSG_FLAG_KEY, COMPASS_FLAG_NONE);
  EXPECT_EQ(Send(COMPASS_MSG_SELECTED), COMPASS_FLAG_NONE);

  CompassFakeButtons::available = 2;
  Send(COMPASS_MSG_FLAG_KEY, 3);
  EXPECT_EQ(State().pending, COMPASS_FLAG_NONE);
}

TEST_F(CompassTest, WithoutFlagButtonsTheKeysDoNothing) {
  OnMap(kGmViewKitMap, 0);  // a town: no buttons
  Open();
  EXPECT_EQ(State().buttons, nullptr);
  Send(COMPASS_MSG_FLAG_KEY, 2);
  for (int i = 0; i < 3; ++i) Frame(100);
  EXPECT_EQ(State().pending, COMPASS_FLAG_NONE);
  EXPECT_EQ(Send(COMPASS_MSG_SELECTED), COMPASS_FLAG_NONE);
}

// Inside the disc a press is the canvas's; without a canvas it reaches the
// world under the compass; outside the disc it always does.
TEST_F(CompassTest, APressInsideTheDiscIsTheCanvasesAndOtherwiseTheWorlds) {
  for (bool canvas : {true, false}) {
    SCOPED_TRACE(canvas ? "canvas" : "no canvas");
    if (canvas) WithFakes();
    else CompassTestSetMakers(nullptr, [](FrId, const CompassRect&, HFrameImageList) -> CompassCanvas* { return nullptr; });
    Open();
    view().calls.clear();
    CompassFakeCanvas::lines.clear();
    input().Click(FrButtonLeft, Vec2{110, 110});  // the disc's middle
    EXPECT_EQ(CompassFakeCanvas::lines, canvas ? std::vector<std::string>{"stroke"} : std::vector<std::string>{});
    EXPECT_EQ(view().CallsOf(FR_MSG_MOUSE_DOWN).size(), canvas ? 0u : 1u);
    input().Click(FrButtonLeft, Vec2{12, 12});  // a corner of the square, outside the disc
    EXPECT_EQ(view().CallsOf(FR_MSG_MOUSE_DOWN).size(), canvas ? 1u : 2u);
    FrDestroy(compass());
    CompassTestSetMakers(nullptr, nullptr);
  }
}

// Slot 0 is the party flag; slot n the n-th hero's, none beyond the heroes present.
TEST_F(CompassTest, PlacedFlagsAndHeroLookupFollowTheHeroTable) {
  Hero(11, 501, Vec2{INFINITY, 20});
  Hero(12, 502, Vec2{INFINITY, INFINITY});
  Open();
  const struct {
    uint32_t slot, placed, agent;
  } cases[] = {{1, 1, 501}, {2, 0, 502}, {3, 0, 0}, {7, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    EXPECT_EQ(Send(COMPASS_MSG_FLAG_PLACED, c.slot), c.placed);
    EXPECT_EQ(CompassGetHeroAgent(c.slot), c.agent);
  }
  EXPECT_EQ(Send(COMPASS_MSG_FLAG_PLACED, 0), 0u);
  ChCliGetContext()->waypoint = AgPos{5, INFINITY, 0, 0};
  EXPECT_EQ(Send(COMPASS_MSG_FLAG_PLACED, 0), 1u);
  ChCliGetContext()->waypoint = AgPos{INFINITY, INFINITY, 0, 0};
}

// Grows for half a second, fades out by 1 s and goes at the first frame past it.
TEST_F(CompassTest, TheQuestFlashPeaksAtHalfASecondAndEndsAfterOne) {
  float size = 65;
  const FrId fx = FrCreate(view().frame(), 0, 0, CompassQuestEffectProc, reinterpret_cast<uintptr_t>(&size), nullptr);
  FrSetRect(fx, Vec2{0, 0}, Vec2{65, 65});
  CompassEffectState s{};
  float before = 0;
  for (int frame = 1; frame <= 11 && FrExists(fx); ++frame) {
    CompassQuestEffectTestStep(0.1f);
    if (!CompassQuestEffectTestRead(&s)) {
      // Ten steps of 0.1f sum to just above 1.
      EXPECT_EQ(frame, 10);
      break;
    }
    // Rising from rest towards 1 until then: the spring's closed form.
    if (frame == 4) {
      const float t = s.age, rise = 1 - (1 - 0.0001f) * (1 + 4 * t) * std::exp(-4 * t);
      EXPECT_NEAR(s.scale, rise, 0.003f);
    }
    // From 0.5 s on it aims at nothing: the peak, then the fall.
    if (frame == 5) EXPECT_GT(s.scale, before);
    if (frame == 6) EXPECT_LT(s.scale, before);
    if (frame == 9) EXPECT_GT(s.alpha, 0u);
    before = s.scale;
  }
  EXPECT_FALSE(FrExists(fx));
  // At exactly 1 s the stars are transparent but still there.
  const FrId again = FrCreate(view().frame(), 0, 0, CompassQuestEffectProc, reinterpret_cast<uintptr_t>(&size), nullptr);
  CompassQuestEffectTestStep(0.5f);
  CompassQuestEffectTestStep(0.5f);
  ASSERT_TRUE(CompassQuestEffectTestRead(&s));
  EXPECT_EQ(s.alpha, 0u);
  CompassQuestEffectTestStep(0.001f);
  EXPECT_FALSE(FrExists(again));
}

}  // namespace
