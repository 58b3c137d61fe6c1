/*
 * Tests a heap-based priority queue whose items carry their own PriQLink, found through an offset
 * that must be set once before the first Add. Timers are drained across points where 32-bit times
 * change sign or wrap. Jobs go through random operations beside a multiset that acts as the model,
 * and CheckHeap looks at the inner order from time to time. The queue stores pointers, so a queued
 * item must stay in place, and a changed key needs a call to Update.
 */
#include "Base/rtl/PriQApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <queue>
#include <random>
#include <set>
#include <vector>

namespace {

struct Timer {
  uint32_t due = 0;
  uint32_t id = 0;
  PriQLink link;
};
// A plain < would fail at the wrap: a timer due at 0x10 would come before one due at 0xFFFFFF00,
// though it is later.
bool DueFirst(const Timer& a, const Timer& b) { return PriQTimeBefore(a.due, b.due); }
using TimerQ = PriQ<Timer, DueFirst>;

struct Job {
  uint32_t key = 0;
  uint32_t id = 0;
  PriQLink link;
};
bool SmallerFirst(const Job& a, const Job& b) { return a.key < b.key; }
using JobQ = PriQ<Job, SmallerFirst>;

// Compares each item with its parent: slots 5 and 6 both have parent 2. Equal keys pass, as only a
// smaller child breaks the order. The slot stored in the link must match the real place.
void CheckHeap(JobQ& q) {
  for (uint32_t i = 0; i < q.Count(); ++i) {
    Job* j = q.At(i);
    ASSERT_EQ(j->link.slot, i);
    ASSERT_TRUE(q.Contains(j));
    if (i) {
      ASSERT_FALSE(SmallerFirst(*j, *q.At((i - 1) / 2))) << i;
    }
  }
}

}  // namespace

TEST(PriQ, DueTimesAcrossWrap) {
  // Times straddling 0x7FFFFFFF and the 32-bit wrap, given out of order.
  for (uint32_t base : {0x7FFFFF00u, 0xFFFFFF00u}) {
    TimerQ q(PRIQ_LINK_OFFSET(Timer, link));
    std::vector<Timer> timers(64);
    std::mt19937 rng(base);
    std::vector<uint32_t> offsets(64);
    // Offsets run from 0 to 1008, and both bases reach their boundary at offset 256, so timers
    // fall on either side.
    for (uint32_t i = 0; i < 64; ++i) offsets[i] = i * 16;
    std::shuffle(offsets.begin(), offsets.end(), rng);
    for (uint32_t i = 0; i < 64; ++i) {
      timers[i].due = base + offsets[i];
      q.Add(&timers[i]);
    }
    uint32_t last = 0;
    for (uint32_t i = 0; i < 64; ++i) {
      Timer* t = q.RemoveTop();
      ASSERT_EQ(t->due - base, i * 16u) << std::hex << base;
      if (i) {
        ASSERT_TRUE(PriQTimeBefore(last, t->due));
      }
      last = t->due;
      // Removal clears the link's owner.
      ASSERT_EQ(t->link.owner, nullptr);
    }
    EXPECT_EQ(q.Top(), nullptr);
  }
}

TEST(PriQ, RandomOperationsMatchModels) {
  std::mt19937 rng(3);
  std::vector<Job> jobs(300);
  for (uint32_t i = 0; i < jobs.size(); ++i) jobs[i].id = i;
  JobQ q(PRIQ_LINK_OFFSET(Job, link));
  std::multiset<std::pair<uint32_t, uint32_t>> model;  // key, id
  for (int step = 0; step < 20000; ++step) {
    Job* j = &jobs[rng() % jobs.size()];
    switch (rng() % 5) {
      case 0:
      case 1:
        if (!q.Contains(j)) {
          j->key = rng() % 1000;
          q.Add(j);
          model.insert({j->key, j->id});
        }
        break;
      case 2:
        if (Job* top = q.Top()) {
          ASSERT_EQ(top->key, model.begin()->first);
          // Jobs with equal keys may leave in either order, so the model drops the id that the
          // queue chose.
          model.erase({top->key, top->id});
          ASSERT_EQ(q.RemoveTop(), top);
        }
        break;
      case 3:
        if (q.Contains(j)) {
          model.erase({j->key, j->id});
          q.Remove(j);
          ASSERT_FALSE(q.Contains(j));
        }
        break;
      case 4:
        if (q.Contains(j)) {
          model.erase({j->key, j->id});
          // The heap may be out of order from here until Update; no other queue call may come
          // between.
          j->key = rng() % 1000;
          model.insert({j->key, j->id});
          q.Update(j);
        }
        break;
    }
    ASSERT_EQ(q.Count(), model.size());
    if (step % 100 == 0) CheckHeap(q);
  }
  CheckHeap(q);

  // Draining gives the same order as a standard priority queue.
  std::priority_queue<uint32_t, std::vector<uint32_t>, std::greater<uint32_t>> ref;
  for (auto& [key, id] : model) ref.push(key);
  while (q.Top()) {
    ASSERT_EQ(q.RemoveTop()->key, ref.top());
    ref.pop();
  }
  EXPECT_TRUE(ref.empty());
}

TEST(PriQ, Checks) {
  Job a, b;  // outlive the queue, whose destructor clears what it holds
  JobQ q;
  EXPECT_XQ_ASSERT(q.Add(&a), "offset not set");
  q.SetOffset(PRIQ_LINK_OFFSET(Job, link));
  EXPECT_XQ_ASSERT(q.SetOffset(0), "set twice");
  a.key = 1;
  b.key = 2;
  q.Add(&a);
  q.Add(&b);
  EXPECT_XQ_ASSERT(q.Add(&a), "already in a priority queue");
  // Removing the last slot only shrinks the array.
  EXPECT_EQ(q.RemoveAt(1), &b);
  EXPECT_EQ(q.Count(), 1u);
  EXPECT_EQ(q.Top(), &a);
  EXPECT_XQ_ASSERT(q.RemoveAt(1), "slot < q->items.Count()");
}
