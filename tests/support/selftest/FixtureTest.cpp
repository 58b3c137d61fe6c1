// The shared fixtures' own behaviour: what later suites rely on when they
// use them instead of fakes of their own.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/PropApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/TimeApi.h"
#include "Host/Win/HostWinApi.h"
#include "Platform/Exe/ExeIoApi.h"
#include "Platform/Exe/ExeTimeApi.h"
#include "Platform/Exe/ExeTimerApi.h"
#include "support/fakes/AllocCounter.h"
#include "support/fakes/MemArchive.h"
#include "support/fixtures/ContextTest.h"

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// ---- Fake clock ----------------------------------------------------------------------

std::atomic<int> g_fired{0};
// Returning EXE_TIMER_NONE is what keeps a timer from running again, and the wrap test below
// relies on that for its final count.
int32_t CountOnce(uintptr_t) {
  ++g_fired;
  return EXE_TIMER_NONE;
}

TEST_F(FakeClockTest, StartsBeforeTheWrapAndMovesEveryClock) {
  EXPECT_EQ(ExeTimeGetMs(), FakeClock::kNearWrapMs);
  EXPECT_EQ(TimeGetMs(), FakeClock::kNearWrapMs);
  uint64_t fileTime = ExeTimeGetFileTime();
  ExeSmoothClock smooth;
  ExeSmoothClockInit(&smooth);
  // The platform's sleep moves the clock instead of waiting.
  auto before = std::chrono::steady_clock::now();
  // The fake sleep records its argument and advances the clock by it, so a minute of fake time has
  // to pass in under five real seconds.
  ExeSleep(60000);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
  EXPECT_EQ(clock.Sleeps(), std::vector<uint32_t>{60000});
  clock.Advance(10000);
  // 70 s (and the sleep's overhead) later: past the wrap.
  EXPECT_EQ(ExeTimeGetMs(), FakeClock::kNearWrapMs + 70000);
  // The smooth clock was initialised before the counter wrapped, so this reading shows that it
  // follows the counter through zero without a jump.
  EXPECT_EQ(ExeSmoothClockRead(&smooth), FakeClock::kNearWrapMs + 70000);
  // File times count units of 100 ns, ten to a microsecond. Comparing with ElapsedUs rather than
  // 70 s also takes in the sleep's overhead.
  EXPECT_EQ(ExeTimeGetFileTime() - fileTime, clock.ElapsedUs() * 10);
}

TEST_F(FakeClockTest, PlatformTimerDueAtTheWrapFiresOnce) {
  g_fired = 0;
  // Unsigned subtraction from zero gives the milliseconds left until the 32-bit counter reads 0. A
  // start of 0xFFFFFFF0, for example, would leave 16.
  const int32_t toWrap = static_cast<int32_t>(0u - FakeClock::kNearWrapMs);
  ExeTimerRec* timer = nullptr;
  ExeTimerCreate(&timer, CountOnce, toWrap, 0, nullptr);
  clock.Advance(toWrap - 1);
  EXPECT_EQ(g_fired.load(), 0);
  clock.Advance(1);  // now 0: due
  EXPECT_EQ(g_fired.load(), 1);
  // A second span of the same length would bring a repeating timer round again, so the unchanged
  // count proves it ended after one call.
  clock.Advance(toWrap);
  EXPECT_EQ(g_fired.load(), 1);
  ExeTimerKill(timer, true);
}

intptr_t QuietProc(HWin, uint32_t, uintptr_t, intptr_t) { return 0; }

TEST_F(FakeClockTest, WindowTimerDueAtTheWrapFiresOnceAndRepeatsByItsPeriod) {
  HostWinDesc desc = {"t", 0, 0, 8, 8, 0, QuietProc, 0};
  HWin win = HostWinCreate(&desc);
  ASSERT_NE(win, 0u);
  HostWinSetMinimized(win, true);  // no paints in the way
  HostMsg msg;
  // Empties the queue of whatever creating and minimizing the window posted. Otherwise the peek
  // just before the due time could return one of those messages and fail.
  while (HostPeekMessage(&msg, true)) {
  }
  const uint32_t toWrap = 0u - FakeClock::kNearWrapMs;
  ASSERT_TRUE(HostSetTimer(win, 7, toWrap));
  clock.Advance(toWrap - 1);
  EXPECT_FALSE(HostPeekMessage(&msg, true));
  clock.Advance(1);
  ASSERT_TRUE(HostPeekMessage(&msg, true));
  EXPECT_EQ(msg.message, uint32_t(HOST_MSG_TIMER));
  EXPECT_EQ(msg.wParam, 7u);
  // The message carries the counter's value at the due time, which is exactly 0 at the wrap.
  EXPECT_EQ(msg.timeMs, 0u);
  // One elapsed period must leave one message, not a backlog.
  EXPECT_FALSE(HostPeekMessage(&msg, true));
  // A thread waiting for its messages wakes when the clock moves.
  std::thread mover([&] {
    // This is a real sleep, giving the main thread time to block in HostGetMessage. If the clock
    // moves first, the timer is already due and the call still returns.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    clock.Advance(toWrap);
  });
  auto before = std::chrono::steady_clock::now();
  ASSERT_TRUE(HostGetMessage(&msg));
  mover.join();
  // Measured on the real clock, so it shows that the wait ended because the fake clock moved.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
  EXPECT_EQ(msg.message, uint32_t(HOST_MSG_TIMER));
  HostWinDestroy(win);
}

TEST(FakeClock, ContextClockMovesWithItAndEverythingIsPutBack) {
  PropSet* outer = ExeGetContext();
  uint32_t mode = TimeGetClockMode();
  {
    // The inner block ends the clock's life before the checks that the outer context and clock
    // mode are back.
    FakeClock clock(1000);
    PropSet* block = clock.UseContextClock();
    EXPECT_EQ(ExeGetContext(), block);
    EXPECT_EQ(TimeGetMs(), 1000u);
    clock.Advance(250);
    EXPECT_EQ(TimeGetMs(), 1250u);
    // A millisecond is 10000 file time units, so 250 ms add 2,500,000.
    EXPECT_EQ(TimeGetFileTime(), FakeClock::kStartFileTime + 250 * 10000);
  }
  EXPECT_EQ(ExeGetContext(), outer);
  EXPECT_EQ(TimeGetClockMode(), mode);
  // The real clock again: it moves by itself.
  uint32_t a = ExeTimeGetMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // The unsigned difference stays right even if the real counter wraps during the sleep. Asking
  // for 20 of the 30 ms leaves room for timer granularity.
  EXPECT_GE(ExeTimeGetMs() - a, 20u);
}

// ---- Context harness ------------------------------------------------------------------

void PostsFiveOnStart(const EvtDispatchInfo*, const void*) {
  // Source 3, code 5, and three bytes without the terminating zero. The tests below check these
  // values.
  EvtPost(EvtGetContext(), 3, 5, "abc", 3);
}

TEST_F(ContextTest, KeepsPostedEventsWithTheirRecord) {
  harness.Start(PostsFiveOnStart);
  ASSERT_TRUE(StepUntilPosted(5, 3));
  // Must be an ASSERT, because the next line indexes the first element.
  ASSERT_EQ(harness.Posted().size(), 1u);
  const PostedEvent& posted = harness.Posted()[0];
  EXPECT_EQ(posted.source, 3u);
  EXPECT_EQ(std::string(posted.bytes.begin(), posted.bytes.end()), "abc");
  EXPECT_EQ(harness.Services(), 1);
}

TEST_F(ContextTest, StepLimitEndsAStuckWaitWithAClearMessage) {
  harness.Start(PostsFiveOnStart);
  // Code 9 is never posted, so all four steps are used up. The result is kept instead of asserted
  // because here the failure and its text are what is tested.
  testing::AssertionResult result = StepUntilPosted(9, 4);
  EXPECT_FALSE(result);
  EXPECT_STREQ(result.message(),
               "no posted event with code 9 within 4 steps of 20 ms; posted meanwhile: 5");
  EXPECT_EQ(harness.Steps(), 4u);
}

// A harness left with a running context ends it: the next test starts clean.
TEST(ContextHarness, EndsItsContextsAndPutsTheSchedulerBack) {
  {
    FakeClock clock;
    // Declared after the clock it refers to, so it is destroyed first, while that clock still
    // exists.
    ContextHarness harness(clock);
    harness.Start(PostsFiveOnStart);
    harness.Step();
    EXPECT_EQ(EvtTestContextCount(), 1u);
  }
  EXPECT_EQ(EvtTestContextCount(), 0u);
  EXPECT_EQ(EvtGetFrameRate(), 0u);
}

// ---- In-memory archive ---------------------------------------------------------------------

TEST(MemArchive, LateStreamBlocksTheLockUntilItIsReady) {
  MemArchive archive;
  // The final false adds the stream as not yet ready, so it can be opened but locking its data has
  // to wait.
  archive.Add(40, 2, {1, 2, 3}, false);
  uint32_t error = 0;
  HArchive handle = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ, &error, nullptr);
  ASSERT_TRUE(handle);
  HFile file = FileOpenInArchive(handle, 40, 2, FILE_OPEN_READ, &error);
  ASSERT_TRUE(file);
  EXPECT_FALSE(FileIsReady(file));
  std::atomic<bool> returned{false};
  std::vector<uint8_t> got;
  std::thread reader([&] {
    uint32_t size = 0;
    const void* data = FileLockData(file, &size);
    // Set before the data is looked at, so that a lock which returned early with null would also
    // be noticed.
    returned = true;
    if (data) {
      got.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
      FileUnlockData(file, data);
    }
  });
  while (archive.WaitingReaders(40, 2) == 0) std::this_thread::yield();
  // The reader is known to be waiting by now. The pause gives a lock that wrongly lets go time to
  // show itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(returned.load());
  archive.SetReady(40, 2, true);
  // The join also orders the threads: got is a plain vector and may be read here only once the
  // reader has finished.
  reader.join();
  EXPECT_EQ(got, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(FileIsReady(file));
  HandleClose(file);
  HandleClose(handle);
  EXPECT_EQ(archive.OpenFiles(), 0);
  EXPECT_EQ(archive.LockedData(), 0);
}

TEST(MemArchive, FailuresOnRequestReachTheCaller) {
  MemArchive archive;
  archive.Add(7, 0, {9});
  archive.FailReads(7, 0, true);
  archive.FailWrites(8, 0, true);
  HArchive handle = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
  ASSERT_TRUE(handle);
  // FileOpenId takes no archive handle, so the two opens below find their streams through this
  // default.
  FileSetDefaultArchive(handle);
  HFile bad = FileOpenId(7, FILE_OPEN_READ, nullptr);
  // Starts at a value other than zero so that the check below proves the failed lock itself
  // cleared it.
  uint32_t size = 77;
  EXPECT_EQ(FileLockData(bad, &size), nullptr);
  EXPECT_EQ(size, 0u);
  HandleClose(bad);
  HFile full = FileOpenId(8, FILE_OPEN_WRITE, nullptr);
  EXPECT_FALSE(FileWrite(full, "x", 1));
  HandleClose(full);
  HandleClose(handle);
  // Closing the archive's handle must also withdraw it as the default, or later opens by id would
  // go to a closed archive.
  EXPECT_FALSE(FileHasDefaultArchive());
  archive.FailOpen(FILE_ERROR_NO_ARCHIVE);
  uint32_t error = 0;
  EXPECT_EQ(FileOpenArchive(u"Xq.dat", FILE_OPEN_READ, &error, nullptr), nullptr);
  EXPECT_EQ(error, FILE_ERROR_NO_ARCHIVE);
}

// ---- Allocation counter ---------------------------------------------------------------

TEST(AllocCounter, SeesTheCallUnderTestAndNothingInAWarmLoop) {
  {
    AllocCounter counter;
    wchar* copy = StrDupW(u"text");
    MemFree(copy);
    MemTestCounts counts = counter.Stop();
    EXPECT_EQ(counts.allocs, 1u);
    EXPECT_EQ(counts.frees, 1u);
  }
  Array<uint32_t> values(16);
  // Any growth happens here, before counting starts. The rounds below then show that SetCount(0)
  // keeps the storage.
  for (uint32_t i = 0; i < 64; ++i) values.Add(i);  // warm: the room is there
  AllocCounter counter;
  for (int round = 0; round < 100; ++round) {
    values.SetCount(0);
    for (uint32_t i = 0; i < 64; ++i) values.Add(i);
  }
  MemTestCounts counts = counter.Stop();
  EXPECT_EQ(counts.allocs + counts.reallocs + counts.frees, 0u);
}

TEST(AllocCounter, CountsOtherThreadsOnlyWhenAsked) {
  for (bool all : {false, true}) {
    AllocCounter counter(all);
    // Joined before Stop, so the other thread's allocation is complete when the counts are read.
    std::thread([] { MemFree(MEMALLOC(8, 0)); }).join();
    EXPECT_EQ(counter.Stop().allocs, all ? 1u : 0u);
  }
}

}  // namespace
