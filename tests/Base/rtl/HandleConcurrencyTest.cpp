/*
 * Eight threads duplicate four shared handles, look them up, create handles of their own and close
 * what they hold. They share the anchors, the destruction counter and the handle pool, while the
 * list of open handles stays local to a thread. The main thread checks the totals after the joins,
 * when nothing else changes them.
 */
#include "Base/rtl/HandleApi.h"

#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct Counted : CHandleObject {
  explicit Counted(std::atomic<int>* destroyed) : destroyed(destroyed) {}
  ~Counted() override { ++*destroyed; }
  std::atomic<int>* destroyed;
};

TEST(HandleConcurrency, CreateLookUpDuplicateCloseFromManyThreads) {
  constexpr int kThreads = 8, kRounds = 2000;
  std::atomic<int> destroyed{0};
  std::vector<Counted*> shared;
  std::vector<HandleRec*> anchors;
  for (int i = 0; i < 4; ++i) {
    shared.push_back(new Counted(&destroyed));
    anchors.push_back(HandleCreate(shared.back(), "HModel", HandleKey("mdl ")));
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      std::vector<HandleRec*> mine;
      for (int i = 0; i < kRounds; ++i) {
        HandleRec* anchor = anchors[(t + i) % anchors.size()];
        HandleRec* dup = HandleDuplicate(anchor);
        if (HandleGetObject(dup, HandleKey("mdl ")) != shared[(t + i) % shared.size()]) std::abort();
        mine.push_back(dup);
        auto* own = new Counted(&destroyed);
        mine.push_back(HandleCreate(own, "HModel", HandleKey("mdl ")));
        if (mine.size() > 64 || i % 7 == 0) {
          for (HandleRec* h : mine) HandleClose(h);
          mine.clear();
        }
      }
      for (HandleRec* h : mine) HandleClose(h);
    });
  for (auto& th : threads) th.join();
  // 8 * 2000 = 16000 objects had just their thread's handle. The four shared ones still live,
  // because their anchors stay open until the next loop.
  EXPECT_EQ(destroyed, kThreads * kRounds);
  for (HandleRec* h : anchors) HandleClose(h);
  EXPECT_EQ(destroyed, kThreads * kRounds + 4);
  uint32_t chunks, live;
  HandleTestGetPool(&chunks, &live);
  EXPECT_EQ(live, 0u);
}

}  // namespace
