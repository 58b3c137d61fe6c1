// The frame queue: which notice shows, the application values, the
// shown/hidden broadcasts and the notices' own messages.
#include "Client/Event/GameEventApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Ui/UiFrameQueueApi.h"
#include "support/LogLines.h"
#include "support/TestAssert.h"
#include "support/ui/UiKit.h"
#include "support/worldstate/WsEventRecorder.h"

#include <set>
#include <string>
#include <vector>

namespace {

// What the notices heard (70 shown, 71 close, 72 another waits), and the
// answer a notice gives to 71 (whether to hide).
struct FqHeard {
  FrId notice;
  uint32_t msg;
  uintptr_t p1;
  bool operator==(const FqHeard&) const = default;
};
std::vector<FqHeard> g_fqHeard;
uint32_t g_fqHideAnswer = 1;

uint32_t FqNoticeProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message >= UI_NOTICE_MSG_SHOWN && msg->message <= UI_NOTICE_MSG_OTHER_WAITS) {
    g_fqHeard.push_back({msg->frameId, msg->message, p1});
    if (msg->message == UI_NOTICE_MSG_CLOSE && p2) *reinterpret_cast<uint32_t*>(p2) = g_fqHideAnswer;
    return 0;
  }
  return FrCallNextProc(msg, p1, p2);
}

class UiFrameQueueTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    UiFrameQueueReset();
    g_fqHeard.clear();
    g_fqHideAnswer = 1;
  }
  void TearDown() override {
    FrDestroyChildren(host);
    UiFrameQueueReset();
    UiKit::TearDown();
  }
  FrId Queue(int32_t priority, int32_t childId, uint32_t style = 0) {
    return FrCreate(host, style, childId, UiFrameQueueProc, reinterpret_cast<uintptr_t>(&priority), u"Queue");
  }
  static FrId Add(FrId queue, int32_t childId) {
    UiPlacementChildRec rec = {0, childId, FqNoticeProc, 0};
    FrId out = 0;
    const FrId answer = FrSendMsg(queue, UI_FRAME_QUEUE_MSG_ADD, reinterpret_cast<uintptr_t>(&rec),
                                  reinterpret_cast<uintptr_t>(&out));
    EXPECT_EQ(answer, out);
    return out;
  }
  static uint32_t Ask(FrId notice, uint32_t code) {
    uint32_t word = 7;
    FrNotifyParent(notice, code, reinterpret_cast<uintptr_t>(&word), 0);
    return word;
  }
  // The shown (1) and hidden (0) broadcasts since the last call.
  std::vector<uint32_t> Broadcasts() {
    std::vector<uint32_t> out;
    for (const GameEvtKept* e : Events().Of<GameEvtUiNoticeShown>())
      out.push_back(e->RecordAs<GameEvtUiNoticeShown>()->shown);
    Events().Take();
    return out;
  }
  static std::vector<uint32_t> Values(const std::vector<FrId>& notices) {
    std::vector<uint32_t> out;
    for (FrId n : notices) out.push_back(FrGetAppValue(n));
    return out;
  }
};

// ---- Frame queue: which notice shows -----------------------------------------------------

TEST_F(UiFrameQueueTest, EqualPrioritiesShowTheNoticeQueuedFirstWhicheverContainerHoldsIt) {
  const FrId a = Queue(5, 1), b = Queue(5, 2);
  const FrId n1 = Add(b, 1), n2 = Add(b, 2), n3 = Add(a, 3);
  EXPECT_EQ(UiFrameQueueShown(), n1);
  EXPECT_EQ(Values({n1, n2, n3}), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_TRUE(FrIsVisible(n1));
  EXPECT_FALSE(FrIsVisible(n2));
  EXPECT_FALSE(FrIsVisible(n3));
  EXPECT_EQ(Broadcasts(), (std::vector<uint32_t>{1}));
  Ask(n1, UI_NOTICE_CLOSE_HIDE);
  EXPECT_EQ(UiFrameQueueShown(), n2);
  EXPECT_EQ(Broadcasts(), (std::vector<uint32_t>{0, 1}));
  Ask(n2, UI_NOTICE_CLOSE_HIDE);
  EXPECT_EQ(UiFrameQueueShown(), n3);
  EXPECT_EQ(Values({n1, n2, n3}), (std::vector<uint32_t>{UI_FRAME_QUEUE_DONE, UI_FRAME_QUEUE_DONE, 3}));
  Ask(n3, UI_NOTICE_CLOSE_HIDE);
  EXPECT_EQ(UiFrameQueueShown(), 0u);
  EXPECT_EQ(Broadcasts(), (std::vector<uint32_t>{0, 1, 0}));
  // n2 joined the shown notice's container; n3 another one.
  EXPECT_EQ(g_fqHeard, (std::vector<FqHeard>{{n1, 70, 0}, {n1, 72, 0}, {n2, 70, 0}, {n3, 70, 0}}));
}

TEST_F(UiFrameQueueTest, AHigherPriorityWaitsForTheShownNoticeAndLowerOnesAreNotExaminedThen) {
  const FrId low = Queue(1, 1), high = Queue(9, 2);
  const FrId l1 = Add(low, 1), l2 = Add(low, 2), h1 = Add(high, 3);
  EXPECT_EQ(UiFrameQueueShown(), l1);
  EXPECT_FALSE(FrIsVisible(h1));
  // l2 is older than h1, but the walk stops at the lower priority once h1 is a candidate.
  Ask(l1, UI_NOTICE_CLOSE_HIDE);
  EXPECT_EQ(UiFrameQueueShown(), h1);
  Ask(h1, UI_NOTICE_CLOSE_HIDE);
  EXPECT_EQ(UiFrameQueueShown(), l2);
}

TEST_F(UiFrameQueueTest, TheShownNoticeHearsWhenItsOwnContainerGetsAnother) {
  const FrId a = Queue(5, 1), b = Queue(5, 2);
  const FrId n1 = Add(a, 1);
  Add(b, 2);
  EXPECT_EQ(g_fqHeard, (std::vector<FqHeard>{{n1, 70, 0}}));
  Add(a, 3);
  EXPECT_EQ(g_fqHeard, (std::vector<FqHeard>{{n1, 70, 0}, {n1, 72, 0}}));
}

// ---- Frame queue: the notices' notifications ---------------------------------------------

TEST_F(UiFrameQueueTest, NotificationsOfTheShownNotice) {
  struct Case {
    const char* name;
    uint32_t code;  // 3: the notice is destroyed
    uint32_t value;  // the first notice's application value afterwards
    bool visible;
    std::vector<uint32_t> broadcasts;
    bool nextShown;  // the second notice shows afterwards
  };
  const Case cases[] = {
      {"destroyed", FR_NOTIFY_DESTROYING, 0, false, {0, 1}, true},
      {"close and hide", UI_NOTICE_CLOSE_HIDE, UI_FRAME_QUEUE_DONE, false, {0, 1}, true},
      {"close, stay visible", UI_NOTICE_CLOSE_KEEP, UI_FRAME_QUEUE_DONE, true, {1}, true},
      {"hide", UI_NOTICE_HIDE, 1, false, {0}, false},
      {"requeue while shown", UI_NOTICE_REQUEUE, 1, true, {}, false},
      {"is shown", UI_NOTICE_IS_SHOWN, 1, true, {}, false},
      {"a later one waits", UI_NOTICE_LATER_WAITS, 1, true, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiFrameQueueReset();
    const FrId q = Queue(5, 1);
    const FrId n1 = Add(q, 1), n2 = Add(q, 2);
    Broadcasts();
    if (c.code == FR_NOTIFY_DESTROYING) {
      FrDestroy(n1);
    } else {
      const uint32_t word = Ask(n1, c.code);
      if (c.code >= UI_NOTICE_IS_SHOWN) EXPECT_EQ(word, 1u);
      EXPECT_EQ(FrGetAppValue(n1), c.value);
      EXPECT_EQ(bool(FrIsVisible(n1)), c.visible);
    }
    EXPECT_EQ(Broadcasts(), c.broadcasts);
    EXPECT_EQ(UiFrameQueueShown(), c.nextShown ? n2 : n1);
    EXPECT_EQ(bool(FrIsVisible(n2)), c.nextShown);
    // The waiting one is not shown, and nothing waits after the last.
    EXPECT_EQ(Ask(n2, UI_NOTICE_IS_SHOWN), uint32_t(c.nextShown));
    EXPECT_EQ(Ask(n2, UI_NOTICE_LATER_WAITS), 0u);
    FrDestroy(q);
  }
}

TEST_F(UiFrameQueueTest, RequeuedNoticeGetsANewNumberAndGoesBehindItsSiblings) {
  const FrId q = Queue(5, 1);
  const FrId n1 = Add(q, 1), n2 = Add(q, 2), n3 = Add(q, 3);
  Ask(n2, UI_NOTICE_CLOSE_KEEP);  // done while n1 shows
  EXPECT_EQ(Ask(n1, UI_NOTICE_LATER_WAITS), 1u);
  Ask(n2, UI_NOTICE_REQUEUE);
  EXPECT_EQ(Values({n1, n2, n3}), (std::vector<uint32_t>{1, 4, 3}));
  Ask(n1, UI_NOTICE_CLOSE_HIDE);
  EXPECT_EQ(UiFrameQueueShown(), n3);
  // With nothing shown, a requeue picks the next notice.
  Ask(n3, UI_NOTICE_CLOSE_HIDE);
  Ask(n2, UI_NOTICE_CLOSE_HIDE);
  EXPECT_EQ(UiFrameQueueShown(), 0u);
  Ask(n1, UI_NOTICE_REQUEUE);
  EXPECT_EQ(UiFrameQueueShown(), n1);
  EXPECT_EQ(FrGetAppValue(n1), 5u);
}

// A server can send notices far faster than they show: a queue keeps at most
// UI_FRAME_QUEUE_MAX_WAITING waiting besides the shown one, the oldest
// waiting making way for each new one, and says so once while it is full.
TEST_F(UiFrameQueueTest, AFullQueueDropsItsOldestWaitingNoticeForEachNewOne) {
  LogLines log;
  const FrId q = Queue(5, 1), other = Queue(9, 2);
  std::vector<FrId> notices;
  for (uint32_t i = 0; i <= UI_FRAME_QUEUE_MAX_WAITING; ++i) notices.push_back(Add(q, int32_t(i) + 1));
  ASSERT_EQ(UiFrameQueueShown(), notices[0]);
  const auto gone = [](FrId n) { return !FrExists(n) || FrIsDestroying(n); };
  // A frame id may be given again once its notice is gone: each counts once.
  const auto waiting = [&] {
    std::set<FrId> live;
    for (FrId notice : notices)
      if (!gone(notice) && FrGetAppValue(notice) != UI_FRAME_QUEUE_DONE) live.insert(notice);
    return live.size();
  };
  for (FrId n : notices) ASSERT_FALSE(gone(n));
  EXPECT_EQ(log.Count("UiFrameQueue"), 0u) << "full, not yet over";
  // Three more: the three oldest waiting go, the shown one stays.
  for (int32_t i = 0; i < 3; ++i) notices.push_back(Add(q, 5000 + i));
  EXPECT_EQ(UiFrameQueueShown(), notices[0]);
  for (size_t i = 1; i <= 3; ++i) EXPECT_TRUE(gone(notices[i])) << i;
  EXPECT_FALSE(gone(notices[4]));
  EXPECT_FALSE(gone(notices.back()));
  EXPECT_EQ(waiting(), UI_FRAME_QUEUE_MAX_WAITING + 1);
  EXPECT_EQ(log.Count("UiFrameQueue (child 1)"), 1u) << "one line while it stays full";
  // Shown elsewhere, the queue keeps its limit all the same: the oldest kept goes next.
  const FrId elsewhere = Add(other, 1);
  Ask(notices[0], UI_NOTICE_CLOSE_HIDE);
  ASSERT_EQ(UiFrameQueueShown(), elsewhere);
  notices.push_back(Add(q, 6000));
  EXPECT_TRUE(gone(notices[4]));
  EXPECT_FALSE(gone(notices[5]));
  EXPECT_EQ(waiting(), UI_FRAME_QUEUE_MAX_WAITING);
  EXPECT_EQ(log.Count("UiFrameQueue (child 1)"), 1u);
  // Once it had room again, a new flood is told again.
  Ask(notices[5], UI_NOTICE_CLOSE_HIDE);
  Ask(notices[6], UI_NOTICE_CLOSE_HIDE);
  for (int32_t i = 0; i < 3; ++i) notices.push_back(Add(q, 7000 + i));
  EXPECT_TRUE(gone(notices[7]));
  EXPECT_EQ(waiting(), UI_FRAME_QUEUE_MAX_WAITING);
  EXPECT_EQ(log.Count("UiFrameQueue (child 1)"), 2u);
  // The other container was not touched.
  EXPECT_FALSE(gone(elsewhere));
}

TEST_F(UiFrameQueueTest, TransientContainerGoesWithItsLastNotice) {
  const FrId q = Queue(5, 1, UI_FRAME_QUEUE_STYLE_TRANSIENT);
  const FrId n1 = Add(q, 1), n2 = Add(q, 2);
  FrDestroy(n1);
  EXPECT_TRUE(FrExists(q));
  EXPECT_EQ(UiFrameQueueShown(), n2);
  FrDestroy(n2);
  EXPECT_FALSE(FrExists(q));
  EXPECT_EQ(UiFrameQueueShown(), 0u);
  // A plain container stays empty.
  const FrId plain = Queue(5, 2);
  FrDestroy(Add(plain, 1));
  EXPECT_TRUE(FrExists(plain));
}

// ---- Frame queue: remove, clear, numbers -----------------------------------------------

TEST_F(UiFrameQueueTest, RemoveDestroysAHiddenNoticeAndAsksAShownOneToClose) {
  for (const uint32_t hide : {1u, 0u}) {
    SCOPED_TRACE(hide);
    UiFrameQueueReset();
    g_fqHeard.clear();
    g_fqHideAnswer = hide;
    const FrId q = Queue(5, 1);
    const FrId n1 = Add(q, 1), n2 = Add(q, 2);
    FrSendMsg(q, UI_FRAME_QUEUE_MSG_REMOVE, 2, 0);
    EXPECT_FALSE(FrExists(n2));
    const FrId n3 = Add(q, 3);
    Broadcasts();
    FrSendMsg(q, UI_FRAME_QUEUE_MSG_REMOVE, 1, 0);
    EXPECT_TRUE(FrExists(n1));
    EXPECT_EQ(FrGetAppValue(n1), UI_FRAME_QUEUE_DONE);
    EXPECT_EQ(bool(FrIsVisible(n1)), hide == 0);
    EXPECT_EQ(UiFrameQueueShown(), n3);
    EXPECT_EQ(Broadcasts(), (hide ? std::vector<uint32_t>{0, 1} : std::vector<uint32_t>{1}));
    EXPECT_EQ(g_fqHeard, (std::vector<FqHeard>{{n1, 70, 0}, {n1, 72, 0}, {n1, 72, 0}, {n1, 71, 1}, {n3, 70, 0}}));
    FrId found = 0;
    FrSendMsg(q, UI_FRAME_QUEUE_MSG_FIND, 3, reinterpret_cast<uintptr_t>(&found));
    EXPECT_EQ(found, n3);
    FrDestroy(q);
  }
}

TEST_F(UiFrameQueueTest, ClearDestroysEveryNoticeAndTheNextContainerShows) {
  const FrId a = Queue(9, 1), b = Queue(1, 2);
  const FrId a1 = Add(a, 1), a2 = Add(a, 2), b1 = Add(b, 3);
  FrSendMsg(a, UI_FRAME_QUEUE_MSG_CLEAR, 0, 0);
  EXPECT_FALSE(FrExists(a1));
  EXPECT_FALSE(FrExists(a2));
  EXPECT_EQ(UiFrameQueueShown(), b1);
  // A destroyed container leaves the set; the one left keeps showing.
  FrDestroy(a);
  EXPECT_EQ(UiFrameQueueShown(), b1);
  FrDestroy(b);
  EXPECT_EQ(UiFrameQueueShown(), 0u);
}

TEST_F(UiFrameQueueTest, SequenceNumbersRestartWithAnEmptySetAndNeverReachTheDoneValue) {
  FrId q = Queue(5, 1);
  Add(q, 1);
  Add(q, 2);
  FrDestroy(q);
  q = Queue(5, 1);
  EXPECT_EQ(FrGetAppValue(Add(q, 1)), 1u);
  UiFrameQueueSetCounter(0xFFFFFFFDu);
  EXPECT_EQ(FrGetAppValue(Add(q, 2)), 0xFFFFFFFEu);
  EXPECT_EQ(FrGetAppValue(Add(q, 3)), 0u);
  EXPECT_EQ(FrGetAppValue(Add(q, 4)), 1u);
}

TEST_F(UiFrameQueueTest, RemovingAContainerNeverInsertedIsABrokenPrecondition) {
  uintptr_t slot = 0;
  FrMsgRec msg{};
  msg.frameId = 4242, msg.message = FR_MSG_DETACH, msg.userData = &slot;
  EXPECT_XQ_ASSERT(UiFrameQueueProc(&msg, 0, 0), "never inserted");
}

}  // namespace

namespace {

// A notice that closes itself while it is made (as a notice with nothing to
// show does) must not hold the queues: the next one shows.
uint32_t FqClosingNoticeProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_ATTACH) FrNotifyParent(msg->frameId, UI_NOTICE_CLOSE_HIDE, 0, 0);
  return FqNoticeProc(msg, p1, p2);
}

TEST_F(UiFrameQueueTest, ANoticeClosedWhileMadeIsNeverTheShownOne) {
  const FrId q = Queue(0, 1);
  UiPlacementChildRec rec = {0, 5, FqClosingNoticeProc, 0};
  FrId closed = 0;
  FrSendMsg(q, UI_FRAME_QUEUE_MSG_ADD, reinterpret_cast<uintptr_t>(&rec), reinterpret_cast<uintptr_t>(&closed));
  ASSERT_TRUE(closed);
  EXPECT_EQ(UiFrameQueueShown(), 0u);
  EXPECT_EQ(FrGetAppValue(closed), UI_FRAME_QUEUE_DONE);
  const FrId next = Add(q, 6);
  EXPECT_EQ(UiFrameQueueShown(), next) << "the next notice shows at once";
}

}  // namespace
