// Named threads as other threads see them, and the watchdog and shut-down of threads that hang.
#include "Platform/Exe/ExeThreadApi.h"

#include "Base/rtl/PathApi.h"
#include "Host/Crash/HostCrashApi.h"
#include "Base/rtl/StrApi.h"
#include "Platform/Exe/ExeIoApi.h"
#include "Platform/Exe/ExeTimeApi.h"
#include "Platform/Os/OsApi.h"
#include "Platform/Os/OsPathApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <mutex>
#include <pthread.h>
#include <csignal>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Seen {
  std::string systemName;
  void* data = nullptr;
};

uint32_t QuickProc(ExeThreadRec* self) {
  auto* seen = static_cast<Seen*>(self->data);
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  seen->systemName = name;
  seen->data = self->data;
  return 42;
}

// Runs until its event is set.
uint32_t BlockedProc(ExeThreadRec* self) {
  OsEventWait(static_cast<OsEvent*>(self->data), OS_WAIT_INFINITE);
  return 0;
}

std::vector<std::u16string> ListedNames() {
  std::vector<std::u16string> names;
  ExeThreadEnum([](const ExeThreadRec* rec, void* ctx) {
    static_cast<std::vector<std::u16string>*>(ctx)->push_back(rec->name);
  }, &names);
  return names;
}

// The list of named threads holds the platform's own too, once started by
// earlier tests: they are stopped first.
class ExeThreadConcurrency : public testing::Test {
 protected:
  void SetUp() override { ExeIoShutdown(); }
};

TEST_F(ExeThreadConcurrency, QuickThreadIsCountedAndUnlisted) {
  uint32_t running = ExeGetCounter(EXE_COUNTER_THREADS_RUNNING);
  uint32_t started = ExeGetCounter(EXE_COUNTER_THREADS_STARTED);
  Seen seen;
  HExeThread thread = ExeThreadCreate(QuickProc, &seen, u"AVeryLongThreadNameIndeed");
  EXPECT_EQ(ExeThreadWait(thread), 42u);
  EXPECT_EQ(seen.data, &seen);
  EXPECT_EQ(seen.systemName, "AVeryLongThread");  // the kernel keeps 15 bytes
  EXPECT_EQ(ExeGetCounter(EXE_COUNTER_THREADS_RUNNING), running);
  EXPECT_EQ(ExeGetCounter(EXE_COUNTER_THREADS_STARTED), started + 1);
  EXPECT_TRUE(ListedNames().empty());
}

TEST_F(ExeThreadConcurrency, RunningThreadIsListedUnderItsCutName) {
  OsEvent* release = OsEventCreate(true, false);
  HExeThread thread = ExeThreadCreate(BlockedProc, release, u"ABCDEFGHIJKLMNOPQRS");
  std::vector<std::u16string> names = ListedNames();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], u"ABCDEFGHIJKLMNO");  // 15 characters and the terminator
  EXPECT_FALSE(ExeThreadWaitTimeout(thread, 1));
  OsEventSet(release);
  EXPECT_TRUE(ExeThreadWaitTimeout(thread, 10000));
  OsEventDestroy(release);
}

uint32_t AltStackProc(ExeThreadRec* self) {
  stack_t current{};
  sigaltstack(nullptr, &current);
  *static_cast<size_t*>(self->data) = (current.ss_flags & SS_DISABLE) ? 0 : current.ss_size;
  return 0;
}

// A named thread can report its own stack overflow only from an alternate stack.
TEST_F(ExeThreadConcurrency, NamedThreadRunsWithAnAlternateSignalStack) {
  size_t size = 0;
  HExeThread thread = ExeThreadCreate(AltStackProc, &size, u"AltStack");
  ExeThreadWait(thread);
  EXPECT_GE(size, HOST_CRASH_ALT_STACK_BYTES);
}

// ---- Watchdog and shut-down ----

struct Reports {
  std::mutex mutex;
  int count = 0;
  std::vector<std::u16string> names;
  bool hungGiven = false;
};
Reports* g_reports;

void RecordReport(const ExeThreadRec* const* threads, size_t count, const ExeThreadRec* hung) {
  std::lock_guard<std::mutex> hold(g_reports->mutex);
  ++g_reports->count;
  g_reports->names.clear();
  for (size_t i = 0; i < count; ++i) g_reports->names.push_back(threads[i]->name);
  g_reports->hungGiven = hung != nullptr;
}

int KeysHeld() { return 1; }

class ExeWatchdogConcurrency : public ::testing::Test {
 protected:
  void SetUp() override {
    // The platform's own threads, started by earlier tests, would be reported too.
    ExeIoShutdown();
    g_reports = &reports;
    ExeSetDeadlockReport(RecordReport);
    ExeThreadTestSetWaits(5, 50);
  }
  void TearDown() override {
    ExeThreadShutdown(10000);  // also stops the watchdog
    ExeWatchdogStart(0, EXE_WATCHDOG_DUMP_KEYS);
    ExeWatchdogSetKeyProbe(nullptr);
    ExeSetDeadlockReport(nullptr);
    ExeThreadTestSetWaits(0, 0);
    g_reports = nullptr;
  }
  int Count() {
    std::lock_guard<std::mutex> hold(reports.mutex);
    return reports.count;
  }
  Reports reports;
};

TEST_F(ExeWatchdogConcurrency, DumpsThreadsWhileTheKeysAreHeld) {
  OsEvent* release = OsEventCreate(true, false);
  HExeThread thread = ExeThreadCreate(BlockedProc, release, u"W9xSock");
  ExeWatchdogSetKeyProbe(KeysHeld);
  ExeWatchdogStart(EXE_WATCHDOG_DUMP_KEYS, 0);
  while (Count() < 2) OsSleepMs(1);  // once per interval
  {
    std::lock_guard<std::mutex> hold(reports.mutex);
    EXPECT_EQ(reports.names, std::vector<std::u16string>{u"W9xSock"});
    EXPECT_FALSE(reports.hungGiven);
  }
  // With the flag cleared the keys do nothing.
  ExeWatchdogStart(0, EXE_WATCHDOG_DUMP_KEYS);
  OsSleepMs(50);  // lets a round that read the flag before it was cleared finish
  int settled = Count();
  OsSleepMs(30);
  EXPECT_EQ(Count(), settled);
  OsEventSet(release);
  ExeThreadWait(thread);
  OsEventDestroy(release);
}

TEST_F(ExeWatchdogConcurrency, ShutdownWithoutStragglersWritesNoReport) {
  Seen seen;
  HExeThread thread = ExeThreadCreate(QuickProc, &seen, u"Quick");
  ExeThreadShutdown(10000);
  EXPECT_EQ(Count(), 0);
  ExeThreadWait(thread);
}

TEST_F(ExeWatchdogConcurrency, ShutdownReportsAThreadThatNeverEnds) {
  OsEvent* release = OsEventCreate(true, false);
  HExeThread thread = ExeThreadCreate(BlockedProc, release, u"Stuck");
  ExeThreadShutdown(10000);
  EXPECT_EQ(Count(), 1);
  {
    std::lock_guard<std::mutex> hold(reports.mutex);
    EXPECT_EQ(reports.names, std::vector<std::u16string>{u"Stuck"});
  }
  OsEventSet(release);
  ExeThreadWait(thread);
  OsEventDestroy(release);
}

}  // namespace
