// Locks and events shared by threads (also run under ThreadSanitizer).
#include "Platform/Os/OsApi.h"

#include "Base/rtl/StrApi.h"
#include "Platform/Os/OsPathApi.h"
#include "Platform/Os/OsTextInternal.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

TEST(OsLockConcurrency, EnteredTwiceMustBeLeftTwice) {
  OsCritSec lock;
  OsInitLock(&lock);
  OsLock(&lock);
  OsLock(&lock);
  // The probe needs a thread of its own: the owner could enter again by re-entry, so its own try
  // would prove nothing. It gives back at once what it gets, which leaves the lock as it was.
  auto othersCanEnter = [&] {
    int err = -1;
    std::thread other([&] {
      err = pthread_mutex_trylock(&lock.mutex);
      if (err == 0) pthread_mutex_unlock(&lock.mutex);
    });
    other.join();
    return err == 0;
  };
  OsUnlock(&lock);
  EXPECT_FALSE(othersCanEnter());
  OsUnlock(&lock);
  EXPECT_TRUE(othersCanEnter());
  OsDeleteLock(&lock);
}

TEST(OsLockConcurrency, GuardsSharedState) {
  static OsCritSec lock = OS_CRITSEC_STATIC_INIT;
  // A plain long, so the lock alone keeps increments from being lost: 4 threads times 20000 rounds
  // must give exactly 80000.
  long total = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        OsLockScope hold(&lock);
        OsLockScope again(&lock);  // re-entry inside the scope
        ++total;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(total, 80000);
}

TEST(OsLockConcurrency, AutoResetReleasesOneWaiterPerSet) {
  OsEvent* event = OsEventCreate(false, false);
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      OsEventWait(event, OS_WAIT_INFINITE);
      ++woken;
    });
  }
  // Waits for each woken thread to count before the next set, because two sets in a row could
  // merge into one signal and leave a waiter blocked for good.
  for (int i = 1; i <= 3; ++i) {
    OsEventSet(event);
    while (woken.load() < i) std::this_thread::yield();
    EXPECT_EQ(woken.load(), i);
  }
  for (auto& waiter : waiters) waiter.join();
  // The signal was consumed by the last waiter.
  EXPECT_FALSE(OsEventWait(event, 0));
  OsEventDestroy(event);
}

TEST(OsLockConcurrency, ManualResetReleasesAllAndStaysSet) {
  OsEvent* event = OsEventCreate(true, false);
  EXPECT_FALSE(OsEventWait(event, 5));  // times out
  std::vector<std::thread> waiters;
  std::atomic<int> woken{0};
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      EXPECT_TRUE(OsEventWait(event, OS_WAIT_INFINITE));
      ++woken;
    });
  }
  OsEventSet(event);
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(woken.load(), 3);
  // Waiting does not consume a manual-reset event; after three waiters it is still set, and only
  // the reset makes the next zero-length wait fail.
  EXPECT_TRUE(OsEventWait(event, 0));
  OsEventReset(event);
  EXPECT_FALSE(OsEventWait(event, 0));
  OsEventDestroy(event);

  // An auto-reset event created set satisfies one wait, and that wait clears it.
  OsEvent* initially = OsEventCreate(false, true);
  EXPECT_TRUE(OsEventWait(initially, 0));
  EXPECT_FALSE(OsEventWait(initially, 0));
  OsEventDestroy(initially);
}

}  // namespace
