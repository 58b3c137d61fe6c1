// The HUD's connection status indicator and clock: the quality cell and tool
// tip, the download marker and its tracking, and the clock's three modes.
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/View/LdApi.h"
#include "Platform/Os/OsTimeApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiNeighbourApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmUiKit.h"
#include "support/gameui/LdOutsideRecorder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class LdStatusTest : public GmUiKit {
 protected:
  void SetUp() override {
    GmUiKit::SetUp();
    LdStatusTestReset();
    outside_ = std::make_unique<LdOutsideRecorder>();
  }
  void TearDown() override {
    FrDestroyChildren(view().frame());
    LdStatusTestReset();
    outside_.reset();
    GmUiKit::TearDown();
  }
  FrId OpenIndicator() {
    const FrId f = view().Open(77, LdStatusIndicatorProc, 0, 0, u"DnStat");
    FrSetRect(f, {10, 10}, {16, 16});
    return f;
  }
  // Runs frames for `ms` in 100-ms steps.
  void Run(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 100) {
      AdvanceMs(100);
      Frame(100);
    }
  }
  LdOutsideRecorder& outside() { return *outside_; }

 private:
  std::unique_ptr<LdOutsideRecorder> outside_;
};

// The quality cell comes from the latest latency sample, read each second.
TEST_F(LdStatusTest, TheQualityCellFollowsTheLatestLatency) {
  const FrId f = OpenIndicator();
  EXPECT_EQ(LdStatusTestGetState(f).cell, 3u) << "nothing measured yet";
  const struct {
    uint32_t latest, mean, cell;
  } cases[] = {{249, 100, 0}, {250, 100, 1}, {749, 100, 1}, {750, 100, 2}, {0, 0, 3}, {0, 40, 0}};
  for (const auto& c : cases) {
    outside().latest = c.latest, outside().mean = c.mean;
    Run(1100);
    EXPECT_EQ(LdStatusTestGetState(f).cell, c.cell) << c.latest << " ms";
  }
}

// The tip's lines in order with two line breaks between them; the size in
// KB below 1,024,000 bytes, in MB with a tenth from there.
TEST_F(LdStatusTest, TheToolTipListsFrameRateLatencyServerAndSize) {
  outside().frameRate = 58;
  const FrId f = OpenIndicator();
  EXPECT_EQ(GmTextSpy(LdStatusTestGetState(f).tip.c_str()), "47357{1:58}");

  outside().latest = 120, outside().mean = 90;
  outside().serverIp = 0x0A000001;
  outside().downloading = true;
  outside().downloadFigure = 1023999;
  Run(1100);
  EXPECT_EQ(GmTextSpy(LdStatusTestGetState(f).tip.c_str()),
            "47357{1:58}+2{}+2{}+47339{1:120,2:90}+2{}+2{}+47338{7:\"10.0.0.1\"}+2{}+2{}+47336{1:999}");
  outside().downloadFigure = 1024000 * 2 + 102400 * 3;
  Run(200);
  const std::string tip = GmTextSpy(LdStatusTestGetState(f).tip.c_str());
  EXPECT_EQ(tip.substr(tip.rfind('+') + 1), "47337{1:2,2:3}");
}

// The marker shows while the download figure changes or files are pending,
// and stays 3 s after the last change; hiding it stops the tracking.
TEST_F(LdStatusTest, TheMarkerStaysThreeSecondsAfterTheLastChange) {
  const FrId f = OpenIndicator();
  Run(500);
  EXPECT_EQ(LdStatusTestGetState(f).markerShown, 0u);
  EXPECT_TRUE(outside().calls.empty());

  outside().downloading = true;
  Run(100);
  EXPECT_EQ(outside().calls, std::vector<std::string>{"start(0, 0)"});
  EXPECT_EQ(LdStatusTestGetState(f).markerShown, 1u);
  EXPECT_TRUE(FrIsVisible(FrGetChild(f, 0)));
  outside().downloadFigure = 5000;
  Run(100);
  outside().downloading = false;
  Run(2800);
  EXPECT_EQ(LdStatusTestGetState(f).markerShown, 1u) << "within 3 s of the last change";
  EXPECT_EQ(LdStatusTestGetState(f).tracking, 1);
  Run(400);
  EXPECT_EQ(LdStatusTestGetState(f).markerShown, 0u);
  EXPECT_FALSE(FrIsVisible(FrGetChild(f, 0)));
  EXPECT_EQ(LdStatusTestGetState(f).tracking, 0);
  EXPECT_EQ(outside().calls, (std::vector<std::string>{"start(0, 0)", "stop"}));
}

TEST_F(LdStatusTest, DisabledTheMarkerNeverShowsAndTrackingStops) {
  const FrId f = OpenIndicator();
  outside().downloading = true;
  Run(100);
  ASSERT_EQ(LdStatusTestGetState(f).tracking, 1);
  LdStatusIndicatorEnable(0);
  EXPECT_EQ(LdStatusTestGetState(f).tracking, 0);
  EXPECT_EQ(outside().calls, (std::vector<std::string>{"start(0, 0)", "stop"}));

  const FrId other = OpenIndicator();
  outside().downloadFigure = 900;
  Run(1000);
  EXPECT_EQ(LdStatusTestGetState(other).markerShown, 0u);
  EXPECT_EQ(outside().calls.size(), 2u) << "no tracking while disabled";
  LdStatusIndicatorEnable(1);
  Run(100);
  EXPECT_EQ(LdStatusTestGetState(other).markerShown, 1u);
}

class LdClockTest : public LdStatusTest {
 protected:
  void SetUp() override {
    LdStatusTest::SetUp();
    prefs_ = std::make_unique<PrDefaultsScope>();
  }
  void TearDown() override {
    FrDestroyChildren(view().frame());
    prefs_.reset();
    LdStatusTest::TearDown();
  }
  static std::string ClockText(FrId clock) {
    Array<wchar> source;
    FrSendMsg(FrGetChild(clock, 0), 70, 0, reinterpret_cast<uintptr_t>(&source));
    return source.Count() ? GmTextSpy(source.Data()) : "";
  }
  std::unique_ptr<PrDefaultsScope> prefs_;
};

// Mode 1 the local time, 2 the server's time in its own zone, 0 nothing.
TEST_F(LdClockTest, ThePreferenceChoosesLocalServerOrNoTime) {
  outside().localTime = 133000000000000000ull;
  outside().serverTime = 133000000000000000ull + 36000000000ull;
  outside().timeFormat = OS_TIME_FORMAT_24_HOUR;
  PrSetValue(40, 1);
  const FrId clock = view().Open(15, LdClockProc, 0, 0x800, u"StClock");
  FrSetRect(clock, {0, 0}, {100, 20});
  Run(1100);
  EXPECT_TRUE(FrIsVisible(FrGetChild(clock, 0)));
  EXPECT_EQ(ClockText(clock), GmTextSpy(ConstFormatTime(OS_TIME_FORMAT_24_HOUR, outside().localTime)));
  PrSetValue(40, 2);
  Run(1100);
  EXPECT_EQ(ClockText(clock), GmTextSpy(ConstFormatTime(OS_TIME_FORMAT_24_HOUR | 8, outside().serverTime)));
  PrSetValue(40, 0);
  Run(1100);
  EXPECT_FALSE(FrIsVisible(FrGetChild(clock, 0)));
  PrSetValue(40, 1);
  Run(1100);
  EXPECT_TRUE(FrIsVisible(FrGetChild(clock, 0))) << "the timer kept running while hidden";
}

// A change of preference 40 shows at the next frame; another numeric
// preference waits for the second to run out.
TEST_F(LdClockTest, AChangeOfTheClockPreferenceUpdatesAtOnce) {
  PrSetValue(40, 1);
  const FrId clock = view().Open(15, LdClockProc, 0, 0x800, u"StClock");
  Run(1100);
  ASSERT_TRUE(FrIsVisible(FrGetChild(clock, 0)));
  const auto broadcast = PrGetHost().broadcastMsg;
  PrSetHostBroadcastMsg([](uint32_t, uintptr_t, uintptr_t) {});
  PrSetValue(40, 0);  // unheard
  PrSetHostBroadcastMsg(broadcast);
  FrBroadcastMsg(PR_MSG_VALUE_CHANGED, 41, 0);
  Run(100);
  EXPECT_TRUE(FrIsVisible(FrGetChild(clock, 0))) << "another preference restarts nothing";
  FrBroadcastMsg(PR_MSG_VALUE_CHANGED, 40, 0);
  Run(100);
  EXPECT_FALSE(FrIsVisible(FrGetChild(clock, 0)));
}

}  // namespace
