// The skill progress control: the bar it drives, the flashes and their fade,
// where the bar goes by shape and screen half, and what reaches the parent.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Game/Controls/GmCtlSkProgressApi.h"
#include "support/gameui/GmSkIconKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Checks the progress control from the outside: its pure layout function first, then live frames
// driven by messages and simulated time. Durations go in as seconds, and the bar's value and
// maximum are read back in milliseconds. The icon is child 0, the flashes are 1 to 3 and the bar
// is 4, so a string of the existing child ids shows what the control has created. The fixture's
// parent frame collects the press and end notices. Coordinates grow upwards, so a bar above the
// icon has the larger y.
TEST(GmCtlSkProgressLayoutTest, BarBesideAboveOrBelowTheIcon) {
  struct Case {
    const char* what;
    float w, h;
    bool icon, upper;
    FrRect iconRect, bar;
  };
  // The bar's thickness in each row. In a control 40 high it is centred from (40 - 10) / 2 = 15 to
  // 25.
  const float b = 10;
  const Case cases[] = {
      {"square: above the icon", 64, 64, true, false, {0, 0, 64, 64}, {0, 64, 64, 74}},
      {"square, upper half: below the control", 64, 64, true, true, {0, 0, 64, 64}, {0, -10, 64, 0}},
      {"tall: above the square icon", 40, 100, true, false, {0, 0, 40, 40}, {0, 40, 40, 50}},
      {"just under 1.2 is not wide", 47, 40, true, false, {0, 0, 40, 40}, {0, 40, 40, 50}},
      {"1.2 is wide", 48, 40, true, false, {0, 0, 40, 40}, {40, 15, 48, 25}},
      {"wide: right of the icon, centred", 200, 40, true, false, {0, 0, 40, 40}, {40, 15, 200, 25}},
      {"wide, upper half: the same", 200, 40, true, true, {0, 0, 40, 40}, {40, 15, 200, 25}},
      {"wide without the icon: the whole width", 200, 40, false, false, {0, 0, 0, 0}, {0, 15, 200, 25}},
      {"square without the icon: the whole width", 64, 64, false, false, {0, 0, 0, 0}, {0, 0, 64, 10}},
  };
  for (const Case& c : cases) {
    const GmSkProgressLayout l = GmSkProgressLayoutOf(c.w, c.h, c.icon, b, c.upper);
    // Turns a rectangle into text, so a failed check prints all four edges at once.
    const auto text = [](const FrRect& r) {
      return std::to_string(int(r.x0)) + "," + std::to_string(int(r.y0)) + "," + std::to_string(int(r.x1)) + "," +
             std::to_string(int(r.y1));
    };
    EXPECT_EQ(text(l.icon), text(c.iconRect)) << c.what;
    EXPECT_EQ(text(l.bar), text(c.bar)) << c.what;
  }
  // A bar higher than a wide control is cut to its height.
  const GmSkProgressLayout l = GmSkProgressLayoutOf(200, 40, true, 60, false);
  // Centring alone would put it from (40 - 60) / 2 = -10 to 50, outside the control.
  EXPECT_EQ(l.bar.y0, 0);
  EXPECT_EQ(l.bar.y1, 40);
}

class GmCtlSkProgressTest : public GmSkIconKit {
 protected:
  void SetUp() override {
    GmSkIconKit::SetUp();
    parent_ = Create(view().frame(), 0);
    FrSetRect(parent_, {0, 0}, {1024, 768});
    // Keeps only the press and end codes. Other notices are ignored, so the tests can compare the
    // whole vector.
    Script(0, FR_MSG_CHILD_NOTIFY, [this](const FrMsgRec*, uintptr_t p1, uintptr_t) -> uint32_t {
      const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
      if (rec->code == GM_SKPROGRESS_NOTIFY_PRESS || rec->code == GM_SKPROGRESS_NOTIFY_END)
        notices_.push_back(rec->code);
      return 0;
    });
  }
  FrId Make(uint32_t style, Vec2 at, Vec2 size) {
    const FrId f = FrCreate(parent_, style, 2, GmCtlSkProgressProc, 0, nullptr);
    FrSetRect(f, at, size);
    // Runs a frame so that the layout is done before a test reads positions.
    Frame();
    return f;
  }
  static FrId Bar(FrId f) { return FrGetChild(f, GM_SKPROGRESS_CHILD_BAR); }
  static uint32_t Value(FrId f) { return CtlGetMsg70(Bar(f)); }
  static uint32_t Maximum(FrId f) { return CtlGetMsg71Preset(Bar(f), 0); }
  static std::string Kids(FrId f) {
    // Asks for each id from 0 up to the bar's and lists those that exist: "0 4" is an icon and a
    // bar without flashes.
    std::string s;
    for (int32_t c = 0; c <= GM_SKPROGRESS_CHILD_BAR; ++c)
      if (const FrId k = FrGetChild(f, c)) s += (s.empty() ? "" : " ") + std::to_string(c);
    return s;
  }
  static FrRect RootRect(FrId frame) {
    Vec2 pos, size;
    FrGetGeometry(frame, &pos, &size, nullptr, nullptr);
    // A frame's position is given in its parent's coordinates, so the parent is the frame to map
    // from.
    const Vec2 at = FrMapPoint(FrGetParent(frame), pos, 0);
    return {at.x, at.y, at.x + size.x, at.y + size.y};
  }
  // Frames of 16 ms (the smoothed frame time's own) for about that long.
  void Run(float seconds) {
    // Rounds to whole frames: 0.55 seconds become 34 frames, or 0.544 seconds.
    for (int i = 0; i < int(std::lround(seconds / 0.016f)); ++i) Frame(16);
  }
  static void Duration(FrId f, float seconds) {
    // Passes the address of the parameter, which is valid only while the message is being handled.
    FrSendMsg(f, GM_SKPROGRESS_DURATION, reinterpret_cast<uintptr_t>(&seconds), 0);
  }

  FrId parent_ = 0;
  std::vector<uint32_t> notices_;
};

TEST_F(GmCtlSkProgressTest, BarOnlyControlStillRunsFillsAndStops) {
  const FrId f = Make(GM_SKPROGRESS_BAR_ONLY, {100, 100}, {200, 20});
  EXPECT_EQ(Kids(f), "4");
  Duration(f, 0.5f);
  EXPECT_EQ(Maximum(f), 500u);
  EXPECT_EQ(Value(f), 0u);
  Run(0.256f);
  // After 16 frames of 16 ms the value should be near 256. The range leaves room for differences
  // in frame timing.
  EXPECT_GE(Value(f), 200u) << "1,000 a second";
  EXPECT_LE(Value(f), 300u);

  FrSendMsg(f, GM_SKPROGRESS_STOPPED, 0, 0);
  const uint32_t stopped = Value(f);
  // The time goes on while the bar is stopped, so an equal value proves that it no longer runs.
  Run(0.1f);
  EXPECT_EQ(Value(f), stopped);
  FrSendMsg(f, GM_SKPROGRESS_FILLED, 0, 0);
  // Full is shown as 1 of 1, whatever duration was set before.
  EXPECT_EQ(Maximum(f), 1u);
  EXPECT_EQ(Value(f), 1u);
  FrSendMsg(f, GM_SKPROGRESS_ENDED, 0, 0);
  Frame();
  EXPECT_EQ(Kids(f), "4") << "no icon, no flashes";
  FrDestroy(f);
}

TEST_F(GmCtlSkProgressTest, DurationBecomesTheBarsMaximumInMilliseconds) {
  const FrId f = Make(GM_SKPROGRESS_BAR_ONLY, {100, 100}, {200, 20});
  // A positive time below one millisecond still gives 1, while zero, negative and NaN give 0. 1e10
  // seconds would be 1e13 ms, more than 32 bits hold, so the maximum stays at UINT32_MAX.
  const std::pair<float, uint32_t> cases[] = {{0.5f, 500},
                                              {2.0f, 2000},
                                              {0.0004f, 1},
                                              {0, 0},
                                              {-1, 0},
                                              {std::numeric_limits<float>::quiet_NaN(), 0},
                                              {1e10f, UINT32_MAX}};
  for (const auto& [seconds, maximum] : cases) {
    Duration(f, seconds);
    EXPECT_EQ(Maximum(f), maximum) << seconds;
    // Each new duration also starts the bar again from 0.
    EXPECT_EQ(Value(f), 0u);
  }
  FrDestroy(f);
}

TEST_F(GmCtlSkProgressTest, FlashesRiseFadeAndGo) {
  const FrId f = Make(0, {100, 100}, {64, 64});
  EXPECT_EQ(Kids(f), "0 4");
  FrSendMsg(f, GM_SKPROGRESS_STOPPED, 0, 0);
  // Stopping creates flashes 2 and 3, and ending adds flash 1 without removing them.
  EXPECT_EQ(Kids(f), "0 2 3 4");
  FrSendMsg(f, GM_SKPROGRESS_ENDED, 0, 0);
  EXPECT_EQ(Kids(f), "0 1 2 3 4");
  spy().NameProc(GmCtlSkFlashProc, "Flash");
  spy().NameProc(GmCtlSkImageProc, "SkImage");
  for (int32_t c = GM_SKPROGRESS_CHILD_FLASH1; c <= GM_SKPROGRESS_CHILD_FLASH3; ++c) {
    const std::string line = spy().Line(FrGetChild(f, c));
    // The layer falls as the id rises: flash 1 is on layer 4, flash 2 on 3 and flash 3 on 2.
    EXPECT_NE(line.find("layer " + std::to_string(5 - c)), std::string::npos) << line;
  }

  // Flash 1: from 0 to 0.8 over 0.2 s, then down over 1.1 s and gone.
  const FrId flash = FrGetChild(f, GM_SKPROGRESS_CHILD_FLASH1);
  // No frame has run since the flash was created, so it is still at its starting value.
  EXPECT_EQ(FrGetOpacity(flash), 0);
  Run(0.096f);
  // 0.096 of 0.2 seconds gives 0.8 * 0.48, about 0.38, which is within the tolerance.
  EXPECT_NEAR(FrGetOpacity(flash), 0.4f, 0.1f);
  Run(0.112f);
  EXPECT_NEAR(FrGetOpacity(flash), 0.8f, 0.1f);
  EXPECT_FALSE(GmSkIconModels(flash, 5).empty()) << "its nine-grid";
  Run(0.55f);
  EXPECT_TRUE(FrExists(flash));
  // About 0.75 seconds have passed, 0.55 of them in the fall of 1.1, so half of 0.8 is left.
  EXPECT_NEAR(FrGetOpacity(flash), 0.4f, 0.1f) << "half way down";
  Run(0.65f);
  // By now 88 frames have run, 1.408 seconds in all, past the 1.3 that rise and fall take
  // together.
  EXPECT_FALSE(FrExists(flash));
  FrDestroy(f);
}

TEST_F(GmCtlSkProgressTest, SquareBarAboveTheIconBelowInTheUpperHalfWideBeside) {
  const FrId f = Make(0, {100, 100}, {64, 64});
  // Measures the thickness from the bar itself, so the test does not depend on a fixed number.
  const float b = RootRect(Bar(f)).y1 - RootRect(Bar(f)).y0;
  ASSERT_GT(b, 0);
  EXPECT_EQ(RootRect(Bar(f)).y0, 164) << "above the icon";
  EXPECT_EQ(RootRect(FrGetChild(f, GM_SKPROGRESS_CHILD_ICON)).y0, 100);
  // The parent is 768 high, so its middle is at 384 and a control at 600 lies in the upper half.
  FrSetRect(f, {100, 600}, {64, 64});
  Frame();
  Frame();
  EXPECT_EQ(RootRect(Bar(f)).y1, 600) << "below the control in the upper half";
  EXPECT_EQ(RootRect(Bar(f)).y0, 600 - b);
  FrSetRect(f, {100, 100}, {64, 64});
  Frame();
  Frame();
  EXPECT_EQ(RootRect(Bar(f)).y0, 164) << "back in the lower half";

  FrSetRect(f, {100, 100}, {200, 40});
  Frame();
  const FrRect bar = RootRect(Bar(f));
  // The icon is a square of 40, from 100 to 140, and the bar takes the rest up to 300.
  EXPECT_EQ(bar.x0, 140);
  EXPECT_EQ(bar.x1, 300);
  EXPECT_EQ(bar.y0 + bar.y1, 240) << "centred on the height";
  FrDestroy(f);
}

TEST_F(GmCtlSkProgressTest, SkillGoesToTheIconAndAnswersBack) {
  const FrId f = Make(0, {100, 100}, {64, 64});
  const FrId icon = FrGetChild(f, GM_SKPROGRESS_CHILD_ICON);
  EXPECT_FALSE(FrHasTooltip(icon));
  FrSendMsg(f, GM_SKPROGRESS_SKILL, 5, 0);
  uint32_t skill = 0;
  FrSendMsg(f, GM_SKPROGRESS_GET_SKILL, reinterpret_cast<uintptr_t>(&skill), 0);
  EXPECT_EQ(skill, 5u);
  EXPECT_TRUE(FrHasTooltip(icon));
  FrSendMsg(f, GM_SKPROGRESS_SKILL, GM_SKIMG_SKILL_MAX + 1, 0);
  // The variable still holds 5 from the check above, so reading 0 proves that the control wrote an
  // answer.
  FrSendMsg(f, GM_SKPROGRESS_GET_SKILL, reinterpret_cast<uintptr_t>(&skill), 0);
  EXPECT_EQ(skill, 0u) << "an id beyond the table is none";
  FrDestroy(f);
}

TEST_F(GmCtlSkProgressTest, APressOnTheIconAndTheBarsEndReachTheParent) {
  const FrId f = Make(0, {100, 100}, {64, 64});
  // The point lies inside the icon, which covers 100 to 164 both ways.
  input().Click(FrButtonLeft, {130, 130});
  EXPECT_EQ(notices_, std::vector<uint32_t>{GM_SKPROGRESS_NOTIFY_PRESS});
  notices_.clear();
  Duration(f, 0.05f);
  // Six frames of 20 ms make 120 ms, well past the 50 of the bar. Only one end notice may arrive,
  // even though frames go on after the bar is full.
  for (int i = 0; i < 6; ++i) Frame(20);
  EXPECT_EQ(notices_, std::vector<uint32_t>{GM_SKPROGRESS_NOTIFY_END});
  FrDestroy(f);
}

}  // namespace
