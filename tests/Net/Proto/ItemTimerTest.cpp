// Item timers on a fake queue and clock.
#include "Net/Proto/ItemTimerApi.h"
#include "ProtoFakes.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives item timers with a fake queue whose clock moves only when a test advances it, and checks
// the callbacks, the stored order and the queue link. A timer keeps its events sorted by due time
// and is itself queued once, under the due time of the first event. Firing or cancelling that
// event re-arms the link with the next one, or takes the timer out of the queue when none is left.
// Timers are made with new and end in ItemTimerDestroy, which cancels what is pending and deletes
// them.
struct Record {
  std::string what;  // "event" or "cancel"
  uint32_t key, value;
  bool operator==(const Record&) const = default;
};

class RecordingTimer : public ItemTimer {
 public:
  // Both pointers belong to the test and must outlive the timer, since the destructor still writes
  // through deleted. That one may be null when a test does not watch for deletion.
  explicit RecordingTimer(std::vector<Record>* log, bool* deleted = nullptr) : log_(log), deleted_(deleted) {}
  ~RecordingTimer() override {
    if (deleted_) *deleted_ = true;
  }
  void OnEvent(uint32_t key, uint32_t value) override { log_->push_back({"event", key, value}); }
  void OnCancel(uint32_t key, uint32_t value) override { log_->push_back({"cancel", key, value}); }

 private:
  std::vector<Record>* log_;
  bool* deleted_;
};

// Returns the due times in stored order, so a comparison also checks the sorting.
std::vector<uint32_t> Dues(const ItemTimer& t) {
  std::vector<uint32_t> v;
  for (ItemTimerEvent* e : t.events) v.push_back(e->due);
  return v;
}

class ItemTimers : public testing::Test {
 protected:
  // The clock starts at 1000, so a delay of 200 is due at 1200.
  FakeAgTimerQueue queue{1000};
  std::vector<Record> log;
};

}  // namespace

// The callback runs inside ItemTimerAdd, before the clock moves. The timer never enters the queue
// but still has to be destroyed.
TEST_F(ItemTimers, DelayZeroFiresAtOnceAndStoresNothing) {
  RecordingTimer* t = new RecordingTimer(&log);
  ItemTimerAdd(t, 7, 0, 70);
  EXPECT_EQ(log, (std::vector<Record>{{"event", 7, 70}}));
  EXPECT_TRUE(t->events.IsEmpty());
  EXPECT_FALSE(AgTimerIsQueued(t));
  ItemTimerDestroy(t);
}

TEST_F(ItemTimers, FiresInOrderNewestFirstAmongEqualsAndRearms) {
  bool deleted = false;
  RecordingTimer* t = new RecordingTimer(&log, &deleted);
  ItemTimerAdd(t, 1, 500, 10);
  ItemTimerAdd(t, 2, 200, 20);
  ItemTimerAdd(t, 3, 500, 30);  // same due time as key 1: before it
  EXPECT_EQ(Dues(*t), (std::vector<uint32_t>{1200, 1500, 1500}));
  EXPECT_TRUE(queue.Holds(t));
  EXPECT_EQ(t->due, 1200u);

  // The clock lands exactly on 1200, which is enough to fire.
  queue.Advance(200);
  EXPECT_EQ(log, (std::vector<Record>{{"event", 2, 20}}));
  EXPECT_EQ(t->due, 1500u);  // re-armed with the next event
  // One advance fires both events due at 1500, the later added key 3 first.
  queue.Advance(300);
  EXPECT_EQ(log, (std::vector<Record>{{"event", 2, 20}, {"event", 3, 30}, {"event", 1, 10}}));
  EXPECT_FALSE(AgTimerIsQueued(t));
  EXPECT_TRUE(queue.links.empty());
  // Running out of events does not delete the timer; only the explicit destroy does.
  EXPECT_FALSE(deleted);
  ItemTimerDestroy(t);
  EXPECT_TRUE(deleted);
}

TEST_F(ItemTimers, Cancel) {
  RecordingTimer* t = new RecordingTimer(&log);
  ItemTimerAdd(t, 5, 100, 1);
  ItemTimerAdd(t, 9, 300, 2);
  ItemTimerAdd(t, 5, 200, 3);

  // Only the first of two events with the key goes; the first event's
  // removal re-arms the link.
  ItemTimerCancel(t, 5);
  // Key 5 was due at 1100 and 1200; the earlier one, with value 1, is the one that goes.
  EXPECT_EQ(log, (std::vector<Record>{{"cancel", 5, 1}}));
  EXPECT_EQ(Dues(*t), (std::vector<uint32_t>{1200, 1300}));
  EXPECT_EQ(t->due, 1200u);
  // A later event leaves the link's due time alone.
  ItemTimerCancel(t, 9);
  EXPECT_EQ(t->due, 1200u);
  ItemTimerCancel(t, 42);  // no match
  EXPECT_EQ(log.size(), 2u);
  EXPECT_EQ(Dues(*t), (std::vector<uint32_t>{1200}));
  // Cancelling the only event takes the link out of the queue.
  ItemTimerCancel(t, 5);
  EXPECT_TRUE(t->events.IsEmpty());
  EXPECT_FALSE(AgTimerIsQueued(t));
  EXPECT_TRUE(queue.links.empty());
  ItemTimerDestroy(t);
}

TEST_F(ItemTimers, DestroyCancelsEveryEventAndLeavesTheQueue) {
  bool deleted = false;
  RecordingTimer* t = new RecordingTimer(&log, &deleted);
  ItemTimerAdd(t, 1, 300, 10);
  ItemTimerAdd(t, 2, 100, 20);
  ItemTimerAdd(t, 3, 200, 30);
  ItemTimerDestroy(t);
  // The cancels follow due times 1100, 1200 and 1300, not the order of adding.
  EXPECT_EQ(log, (std::vector<Record>{{"cancel", 2, 20}, {"cancel", 3, 30}, {"cancel", 1, 10}}));
  EXPECT_TRUE(deleted);
  EXPECT_TRUE(queue.links.empty());
}

TEST_F(ItemTimers, OwnerMayDestroyTheTimerFromItsEvent) {
  // The item client destroys its timer on the first event.
  struct SelfDestroying : ItemTimer {
    std::vector<Record>* log;
    void OnEvent(uint32_t key, uint32_t value) override {
      log->push_back({"event", key, value});
      // This deletes the object, so it has to be the last statement, and the firing code must not
      // touch the timer after the callback.
      ItemTimerDestroy(this);
    }
    void OnCancel(uint32_t key, uint32_t value) override { log->push_back({"cancel", key, value}); }
  };
  auto* t = new SelfDestroying;
  t->log = &log;
  ItemTimerAdd(t, 1, 100, 10);
  ItemTimerAdd(t, 2, 200, 20);
  queue.Advance(150);
  // Event 1 is reported once and not cancelled as well, so it has left the list before its
  // callback runs. No destroy follows, as the timer is already gone.
  EXPECT_EQ(log, (std::vector<Record>{{"event", 1, 10}, {"cancel", 2, 20}}));
  EXPECT_TRUE(queue.links.empty());
}

// Plain unsigned order would put 0 and 0x100 before 0xFFFFFF80. Measured from the clock at
// 0xFFFFFF00 the distances are 0x80, 0x100 and 0x200, which gives the right order. A due time of 0
// is an ordinary value here, not a sign of being unset.
TEST_F(ItemTimers, DueTimesPastTheClockWrapSortAfterEarlierOnes) {
  queue.clock = 0xFFFFFF00u;
  RecordingTimer* t = new RecordingTimer(&log);
  ItemTimerAdd(t, 1, 0x80, 1);   // due 0xFFFFFF80
  ItemTimerAdd(t, 2, 0x200, 2);  // due 0x100, past the wrap
  ItemTimerAdd(t, 3, 0x100, 3);  // due 0, exactly at the wrap
  EXPECT_EQ(Dues(*t), (std::vector<uint32_t>{0xFFFFFF80u, 0, 0x100}));
  EXPECT_EQ(t->due, 0xFFFFFF80u);
  queue.Advance(0x200);
  EXPECT_EQ(log, (std::vector<Record>{{"event", 1, 1}, {"event", 3, 3}, {"event", 2, 2}}));
  ItemTimerDestroy(t);
}

// Firing needs at least one stored event. After the assert the timer can still be destroyed
// normally.
TEST_F(ItemTimers, Misuse) {
  RecordingTimer* t = new RecordingTimer(&log);
  EXPECT_XQ_ASSERT(ItemTimerFire(t), "without events");
  ItemTimerDestroy(t);
}
