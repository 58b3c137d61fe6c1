#include "support/fakes/FakeClock.h"

#include "Base/rtl/PropApi.h"
#include "Base/rtl/TimeApi.h"
#include "Host/Win/HostWinApi.h"
#include "Platform/Exe/ExeIoApi.h"
#include "Platform/Exe/ExeTimeApi.h"
#include "Platform/Exe/ExeTimerApi.h"
#include "Platform/Os/OsApi.h"
#include "support/fakes/SupportFail.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {
std::atomic<FakeClock*> s_current{nullptr};
// Threads inside a read of the clock. A thread the last test left running (a
// platform worker) can read the clock while a test installs or removes one:
// removal waits for the readers, so none reads a clock that is gone or a new
// one built at the same address.
std::atomic<int> s_readers{0};
// What the raw tick reads while the clock is being installed: the platform
// clock then answers its start offset.
uint32_t ZeroTick() { return 0; }
std::atomic<uint32_t> s_rawOffset{0};
template <typename Read, typename Absent>
auto FakeRead(Read read, Absent absent) {
  s_readers.fetch_add(1);
  FakeClock* c = s_current.load();
  auto value = c ? read(c) : absent();
  s_readers.fetch_sub(1);
  return value;
}
// A thread that read a slot just before the clock went (a worker between
// taking the sleep procedure and calling it) still calls these: they sleep
// for real and read 0 rather than call through the gone clock.
uint32_t FakeTick() {
  return FakeRead([](FakeClock* c) { return c->Ms() - s_rawOffset.load(); }, [] { return 0u; });
}
uint64_t FakeFileTime() {
  return FakeRead([](FakeClock* c) { return c->FileTime(); }, [] { return uint64_t(0); });
}
uint64_t FakeCounter() {
  return FakeRead([](FakeClock* c) { return c->ElapsedUs(); }, [] { return uint64_t(0); });
}
void FakeSleep(uint32_t ms) {
  const bool slept = FakeRead(
      [ms](FakeClock* c) {
        c->Sleep(ms);
        return true;
      },
      [] { return false; });
  if (!slept) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
}  // namespace

FakeClock* FakeClock::Current() { return s_current.load(); }

FakeClock::FakeClock(uint32_t startMs) : m_startMs(startMs) {
  FakeClock* none = nullptr;
  if (!s_current.compare_exchange_strong(none, this)) {
    SupportFail(__FILE__, __LINE__, "FakeClock: another fake clock is installed");
    return;
  }
  ExeTimeTestSetTickSource(ZeroTick);
  s_rawOffset = ExeTimeGetMs();
  ExeTimeTestSetTickSource(FakeTick);
  ExeTimeTestSetFileTimeSource(FakeFileTime);
  ExeTimeTestSetCounterSource(FakeCounter, 1000000);
  m_savedSleep = ExeIoGetProcs()->sleep;
  ExeIoGetProcs()->sleep = FakeSleep;
}

FakeClock::~FakeClock() {
  if (s_current.load() != this) return;
  if (m_contextBlock) {
    ExeSetContext(m_savedContext);
    TimeSetClockMode(m_savedMode);
    PropDestroy(m_contextBlock);
  }
  ExeIoGetProcs()->sleep = m_savedSleep;
  ExeTimeTestSetCounterSource(nullptr, 0);
  ExeTimeTestSetFileTimeSource(nullptr);
  ExeTimeTestSetTickSource(nullptr);
  s_current.store(nullptr);
  while (s_readers.load()) std::this_thread::yield();
  // Timers and windows go back to the real clock's time.
  ExeTimerTestWake();
  HostWinTestWake();
}

uint32_t FakeClock::Ms() const { return m_startMs + static_cast<uint32_t>(m_us.load() / 1000); }
uint64_t FakeClock::ElapsedUs() const { return m_us.load(); }
uint64_t FakeClock::FileTime() const { return kStartFileTime + m_us.load() * 10; }

void FakeClock::Advance(uint32_t ms) { AdvanceUs(uint64_t(ms) * 1000); }

void FakeClock::AdvanceUnseen(uint32_t ms) { m_us.fetch_add(uint64_t(ms) * 1000); }

void FakeClock::AdvanceUs(uint64_t us) {
  uint32_t before = Ms();
  m_us.fetch_add(us);
  if (m_contextBlock) {
    PropSet* current = ExeGetContext();
    ExeSetContext(m_contextBlock);
    TimeAdvanceFake(Ms() - before);
    ExeSetContext(current);
  }
  Settle();
  HostWinTestWake();
}

// Waits until the timer thread has looked at the queue at the new time. Only
// when there are timers: without any, no thread needs to see the time.
void FakeClock::Settle() {
  if (ExeTimerTestLiveCount() == 0) return;
  ExeTimerTestWake();
  uint32_t now = Ms();
  for (int i = 0; i < 10000; ++i) {
    uint32_t seen;
    if (ExeTimerTestIsIdle(&seen) && seen == now) return;
    OsSleepMs(1);
  }
  char text[96];
  std::snprintf(text, sizeof text, "FakeClock: the timer thread did not settle at %#x", now);
  SupportFail(__FILE__, __LINE__, text);
}

uint64_t FakeClock::ReadSchedulerUs() {
  return kSchedulerBaseUs + m_us.fetch_add(m_readUs.load()) + m_readUs.load();
}

void FakeClock::Sleep(uint32_t ms) {
  {
    std::lock_guard<std::mutex> hold(m_sleepLock);
    m_sleeps.push_back(ms);
  }
  m_us.fetch_add(ms ? uint64_t(ms) * 1000 + m_sleepOverheadUs.load() : m_yieldUs.load());
}

void FakeClock::SetCosts(uint32_t readUs, uint32_t sleepOverheadUs, uint32_t yieldUs) {
  m_readUs = readUs;
  m_sleepOverheadUs = sleepOverheadUs;
  m_yieldUs = yieldUs;
}

std::vector<uint32_t> FakeClock::Sleeps() const {
  std::lock_guard<std::mutex> hold(m_sleepLock);
  return m_sleeps;
}

void FakeClock::ClearSleeps() {
  std::lock_guard<std::mutex> hold(m_sleepLock);
  m_sleeps.clear();
}

PropSet* FakeClock::UseContextClock() {
  if (m_contextBlock) return m_contextBlock;
  m_savedContext = ExeGetContext();
  m_savedMode = TimeGetClockMode();
  m_contextBlock = PropCreate(0);
  ExeSetContext(m_contextBlock);
  TimeSetFake(Ms(), FileTime());
  TimeSetClockMode(TIME_MODE_CONTEXT);
  return m_contextBlock;
}
