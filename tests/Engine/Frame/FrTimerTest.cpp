// Frame timers driven by draws on the fake clock: when a timer fires and with
// what elapsed time, duplicates, kill and restart, the order of the walks,
// handlers that destroy frames or set timers while the walk runs, the list of
// frames with timers, destruction and caller errors.
#include "support/TestAssert.h"
#include "support/frame/FrKit.h"

#include <cmath>
#include <limits>

namespace {

// One message 55 as its handler saw it.
struct Fired {
  FrId frame;
  uint32_t id;
  float elapsed;
  bool operator==(const Fired& o) const {
    return frame == o.frame && id == o.id && std::fabs(elapsed - o.elapsed) < 1e-5f;
  }
};
std::ostream& operator<<(std::ostream& os, const Fired& f) {
  return os << "{frame " << f.frame << ", id " << f.id << ", " << f.elapsed << " s}";
}
using Log = std::vector<Fired>;

class FrTimerTest : public FrKit {
 protected:

  void SetUp() override {
    FrKit::SetUp();
    // Procedure 0 keeps every message 55 it receives.
    Script(0, FR_MSG_TIMER, [this](const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
      const auto* rec = reinterpret_cast<const FrTimerRec*>(p1);
      fired.push_back({msg->frameId, rec->id, rec->elapsed});
      return 0u;
    });
  }
  std::vector<Fired> Run(uint32_t ms) {
    fired.clear();
    Frame(ms);
    return fired;
  }
  static bool Armed(FrId frame) { return ListLinkIsLinked(&FrGetRecord(frame)->timer.globalLink); }

  std::vector<Fired> fired;
};

TEST_F(FrTimerTest, FiresAtTheFirstDrawWhoseCountReachesThePeriod) {
  struct Case {
    float period;
    uint32_t ms;          // per frame
    uint32_t firesAt;     // the draw, from 1
    float elapsed;
    bool screen;          // a valid screen size
  } cases[] = {
      {0, 16, 1, 0.016f, true},    // period 0: the next draw, with its raw time
      {1, 400, 3, 1.2f, true},     // 0.4 + 0.4 + 0.4
      {0.5f, 250, 2, 0.5f, true},  // reaching the period exactly is enough
      {1, 400, 3, 1.2f, false},    // timers run while nothing is drawn
      {0, 300, 1, 0.3f, true},     // the raw time, not the smoothed one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "period " << c.period << ", " << c.ms << " ms, screen " << c.screen);
    Restart();
    ScreenSize(c.screen ? 800 : 0, c.screen ? 600 : 0);
    FrId f = Create(0, 0);
    FrSetTimer(f, 7, c.period);
    for (uint32_t draw = 1; draw < c.firesAt; ++draw) EXPECT_EQ(Run(c.ms), Log{}) << "draw " << draw;
    EXPECT_EQ(Run(c.ms), (Log{{f, 7, c.elapsed}}));
    EXPECT_EQ(Run(c.ms), Log{});  // once only
  }
}

TEST_F(FrTimerTest, TimersWithOneIdAllRunUntilKilledAndRestartKeepsOne) {
  FrId f = Create(0, 0);
  FrSetTimer(f, 3, 0);
  FrSetTimer(f, 3, 0);
  EXPECT_EQ(Run(16), (Log{{f, 3, 0.016f}, {f, 3, 0.016f}}));

  FrSetTimer(f, 3, 1);
  FrSetTimer(f, 3, 2);
  FrSetTimer(f, 4, 0.5f);
  FrKillTimer(f, 3);
  FrKillTimer(f, 99);  // not in use: nothing happens
  EXPECT_EQ(Run(600), (Log{{f, 4, 0.6f}}));
  EXPECT_EQ(Run(600), Log{});
  EXPECT_FALSE(Armed(f));

  // A restart counts from itself: the 0.6 s already counted is dropped.
  FrSetTimer(f, 5, 1);
  EXPECT_EQ(Run(600), Log{});
  FrRestartTimer(f, 5, 1);
  EXPECT_EQ(Run(600), Log{});
  EXPECT_EQ(Run(600), (Log{{f, 5, 1.2f}}));
  EXPECT_EQ(Run(600), Log{});
}

TEST_F(FrTimerTest, NewestTimersAndMostRecentlyArmedFramesFireFirst) {
  FrId a = Create(0, 0), b = Create(0, 0);
  FrSetTimer(a, 1, 0);
  FrSetTimer(b, 2, 0);
  FrSetTimer(b, 4, 0.1f);
  FrSetTimer(a, 3, 0);  // a back to the front
  EXPECT_EQ(Run(50), (Log{{a, 3, 0.05f}, {a, 1, 0.05f}, {b, 2, 0.05f}}));
  EXPECT_EQ(Run(50), (Log{{b, 4, 0.1f}}));
}

TEST_F(FrTimerTest, HandlersMayDestroyFramesAndSetTimersDuringTheWalk) {
  FrId c = Create(0, 0), b = Create(0, 1), a = Create(0, 1);
  FrSetTimer(c, 30, 0);
  FrSetTimer(b, 20, 0);
  FrSetTimer(a, 11, 0);
  FrSetTimer(a, 10, 0);
  FrSetTimer(a, 12, 0);  // a: 12, 10, 11; then b, then c
  std::vector<uint32_t> seen;
  Script(1, FR_MSG_TIMER, [&](const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    uint32_t id = reinterpret_cast<const FrTimerRec*>(p1)->id;
    seen.push_back(id);
    if (id == 12) FrSetTimer(msg->frameId, 13, 0);  // counts from the next draw
    if (id == 10) FrDestroy(msg->frameId);          // ends a's walk: 11 never fires
    if (id == 20) FrSetTimer(c, 31, 0);             // c moves in front of the walk
    return 0u;
  });
  EXPECT_EQ(Run(16), Log{});  // c, moved in front of the walk, waits for the next draw
  EXPECT_EQ(seen, (std::vector<uint32_t>{12, 10, 20}));
  EXPECT_FALSE(FrExists(a));
  EXPECT_EQ(Run(16), (Log{{c, 31, 0.016f}, {c, 30, 0.016f}}));

  // A handler that destroys a frame not yet walked: that frame is skipped.
  FrId d = Create(0, 0), e = Create(0, 0);
  FrSetTimer(d, 40, 0);
  FrSetTimer(e, 50, 0);
  Script(0, FR_MSG_TIMER, Destroy(d), e);
  ClearLog();
  Run(16);
  EXPECT_FALSE(FrExists(d));
  EXPECT_EQ(CallsOf({FR_MSG_TIMER}), (std::vector<std::pair<FrId, uint32_t>>{{e, FR_MSG_TIMER}}));
}

TEST_F(FrTimerTest, AFrameLeavesTheArmedListWithItsLastTimer) {
  FrId f = Create(0, 0);
  EXPECT_FALSE(Armed(f));
  FrSetTimer(f, 1, 0);
  FrSetTimer(f, 2, 1);
  Run(16);
  EXPECT_TRUE(Armed(f));  // 2 is still running
  FrKillTimer(f, 2);
  EXPECT_FALSE(Armed(f));
  FrSetTimer(f, 1, 0);
  Run(16);
  EXPECT_FALSE(Armed(f));
}

TEST_F(FrTimerTest, DestructionFreesTheTimersAndRefusesNewOnes) {
  FrId parent = Create(0, 0);
  FrId child = Create(parent, 0);
  FrSetTimer(parent, 1, 0);
  FrSetTimer(child, 2, 0);
  // Arming a frame past its timer part's tear-down (here from a later part's)
  // sets nothing: no timer outlives the record.
  g_frPartHooks[FR_PART_NONCLIENT].destroy = [](FrameRec* frame) { FrSetTimer(frame->handlers.id, 9, 0); };
  FrDestroy(parent);
  g_frPartHooks[FR_PART_NONCLIENT].destroy = nullptr;
  FrId other = Create(0, 0);  // takes a freed record
  FrSetTimer(other, 3, 0);
  EXPECT_EQ(Run(16), (Log{{other, 3, 0.016f}}));
  EXPECT_EQ(Run(16), Log{});
}

TEST_F(FrTimerTest, CallerErrorsSetNothing) {
  FrId f = Create(0, 0);
  const float inf = std::numeric_limits<float>::infinity();
  for (float period : {-0.5f, inf, -inf, std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(period);
    EXPECT_XQ_ASSERT(FrSetTimer(f, 1, period), "FrTimer");
    EXPECT_XQ_ASSERT(FrRestartTimer(f, 1, period), "FrTimer");
  }
  EXPECT_XQ_ASSERT(FrSetTimer(0, 1, 1), "frame id 0");
  EXPECT_XQ_ASSERT(FrKillTimer(0, 1), "frame id 0");
  EXPECT_FALSE(Armed(f));
  EXPECT_EQ(Run(16), Log{});
}

}  // namespace
