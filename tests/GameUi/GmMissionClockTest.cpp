// The mission status panels' clocks: count-down, count-up and the mission
// clock on a quarter-second timer, the text set only when the shown second
// changes, and the count-down's last 30 seconds on button 0.
#include "support/gameui/GmMissionKit.h"

#include <gtest/gtest.h>

namespace {

class GmMissionClockTest : public GmMissionKit {
 protected:
  FrId Panel1(uint32_t clock, uint32_t seconds, uint32_t flags = GM_MISSION_FLAG_TIP) {
    Status();
    const FrId panel = FrCreate(Content(), GM_MISSION_CHILD_STYLE, 1, GmMissionStatusPanelProc, 0, nullptr);
    GmMissionPanelRec rec{seconds, 0, flags, nullptr, clock, 0};
    FrSendMsg(panel, GM_MISSION_PANEL_MSG_DATA, reinterpret_cast<uintptr_t>(&rec), 0);
    return panel;
  }
  void Run(float seconds, uint32_t ms = 250) {
    for (float t = 0; t < seconds - 0.0005f; t += float(ms) / 1000) Frame(ms);
  }
  std::string ClockOf(FrId panel) const {
    const FrId clock = FrGetChild(panel, GM_MISSION_PANEL_CLOCK);
    return clock ? Clock(Text(clock)) : "-";
  }
  // A blinking button runs its blink timer: it fires within a second.
  bool Blinks(FrId button) {
    TimerRuns() = 0;
    FrAddHandler(button, TimerSpy, 0);
    Run(1.0f);
    return TimerRuns() > 0;
  }
  static uint32_t& TimerRuns() {
    static uint32_t runs = 0;
    return runs;
  }
  static uint32_t TimerSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_TIMER) ++TimerRuns();
    return FrCallNextProc(msg, p1, p2);
  }
  // The texts the spied clock was given, as "mm:ss".
  std::vector<std::string> Shown() {
    std::vector<std::string> out;
    for (const std::string& line : TakeSpied())
      if (line.rfind("76:", 0) == 0) out.push_back(Clock(line));
    return out;
  }
};

TEST_F(GmMissionClockTest, EachKindCountsItsWay) {
  struct Case {
    const char* what;
    uint32_t clock, seconds;
    std::vector<std::string> seen;  // at the start, after 1, 2, 3 and 4 more seconds
  } cases[] = {
      {"kind 1 counts down, not below 0", GM_MISSION_CLOCK_DOWN, 3, {"00:03", "00:02", "00:01", "00:00", "00:00"}},
      {"kind 2 counts up from 0", GM_MISSION_CLOCK_UP, 99, {"00:00", "00:01", "00:02", "00:03", "00:04"}},
  };
  for (const Case& c : cases) {
    const FrId panel = Panel1(c.clock, c.seconds);
    std::vector<std::string> seen{ClockOf(panel)};
    for (int i = 0; i < 4; ++i) {
      Run(1.0f);
      seen.push_back(ClockOf(panel));
    }
    EXPECT_EQ(seen, c.seen) << c.what;
    FrDestroy(FrGetParent(Content()));
  }
}

TEST_F(GmMissionClockTest, KindThreeFollowsTheMissionClock) {
  peers.clockMs = 61400;
  const FrId panel = Panel1(GM_MISSION_CLOCK_MISSION, 0);
  EXPECT_EQ(ClockOf(panel), "01:01");
  peers.clockMs = 3599600;
  Run(0.25f);
  EXPECT_EQ(ClockOf(panel), "01:00:00") << "rounded to the second; hours from one hour";
}

TEST_F(GmMissionClockTest, TheTextChangesOnlyWhenTheShownSecondDoes) {
  const FrId panel = Panel1(GM_MISSION_CLOCK_DOWN, 10);
  Spy(FrGetChild(panel, GM_MISSION_PANEL_CLOCK));
  Run(2.0f, 50);
  // Eight timer runs: 9.75 s shows 10, 9.5 shows 10, 9.25 shows 9, ...
  EXPECT_EQ(Shown(), (std::vector<std::string>{"00:09", "00:08"}));
}

TEST_F(GmMissionClockTest, TheLastThirtySecondsMakeButtonZeroBlink) {
  Status();
  Tourn(T(200).c_str(), 1, 7, 45);
  const FrId panel = FrGetChild(Content(), 2);
  const FrId first = FrGetChild(panel, 0);
  ASSERT_TRUE(first);
  EXPECT_FALSE(Blinks(first)) << "45 s left";
  Run(13.5f);
  EXPECT_EQ(FrGetChild(panel, 0), first) << "30.5 s left: the same button";
  Run(0.5f);
  const FrId blinking = FrGetChild(panel, 0);
  EXPECT_NE(blinking, first) << "re-created at 30 s";
  EXPECT_EQ(ClockOf(panel), "00:30");
  EXPECT_TRUE(Blinks(blinking));
  Run(1.0f);
  EXPECT_EQ(FrGetChild(panel, 0), blinking) << "made once for the last 30 seconds";
  // A later message with more time makes the panel afresh, its button still.
  Tourn(T(200).c_str(), 1, 7, 40);
  const FrId again = FrGetChild(FrGetChild(Content(), 2), 0);
  EXPECT_FALSE(Blinks(again));
  Run(4.0f);
  EXPECT_EQ(FrGetChild(FrGetChild(Content(), 2), 0), again) << "35 s left";
  Run(5.0f);
  EXPECT_NE(FrGetChild(FrGetChild(Content(), 2), 0), again) << "30 s left again";
  EXPECT_TRUE(Blinks(FrGetChild(FrGetChild(Content(), 2), 0)));
}

}  // namespace
