#pragma once
// One fake time for every clock the program reads: the platform's millisecond
// tick, file time and high-resolution counter, the sleep slot of the platform
// procedures, the event scheduler's clock and sleep (through ContextHarness),
// the window host's timers (they read the platform clock) and, on request, a
// context clock. Nothing waits real time: moving the clock wakes the timer
// thread and the windows' threads so that whatever is due fires.
//
// One clock at a time; the destructor puts every real clock back.
#include "Base/rtl/BaseTypesApi.h"

#include <atomic>
#include <mutex>
#include <vector>

struct PropSet;

class FakeClock {
 public:
  // 65.5 seconds before the 32-bit millisecond clock wraps: rules that compare
  // 32-bit times by plain order fail within the first minute of a test.
  static constexpr uint32_t kNearWrapMs = 0xFFFF0000u;
  // 1 January 2020 as a file time.
  static constexpr uint64_t kStartFileTime = 132223104000000000ull;

  explicit FakeClock(uint32_t startMs = kNearWrapMs);
  ~FakeClock();
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  // The platform clock (ExeTimeGetMs, TimeGetRealMs) now.
  uint32_t Ms() const;
  // Microseconds since the clock was made.
  uint64_t ElapsedUs() const;
  uint64_t FileTime() const;

  // Moves every clock, then lets the timer thread run what is due and wakes
  // the threads waiting for window messages. A timer thread that does not
  // settle within 10 s is reported as a failure.
  void Advance(uint32_t ms);
  void AdvanceUs(uint64_t us);
  // Moves the clock without waking anyone: the timer thread sleeps on, not
  // knowing that something is due (for races against its next look).
  void AdvanceUnseen(uint32_t ms);

  // The scheduler's view, in microseconds from kSchedulerBaseUs (a running
  // system's counter is far from 0): each reading moves the clock by the
  // reading cost (so that a loop spinning on the clock ends), and a sleep
  // moves it by the sleep plus an overhead (a 0 ms sleep, a yield, by the
  // yield cost).
  static constexpr uint64_t kSchedulerBaseUs = 1000000000ull;
  uint64_t ReadSchedulerUs();
  void Sleep(uint32_t ms);
  void SetCosts(uint32_t readUs, uint32_t sleepOverheadUs, uint32_t yieldUs);
  // The sleeps asked for, in order, and forgetting them.
  std::vector<uint32_t> Sleeps() const;
  void ClearSleeps();

  // Gives the calling thread a property block of its own whose context clock
  // starts at Ms() and FileTime() and moves with Advance, and puts the clock
  // in context mode: TimeGetMs reads it. Undone by the destructor.
  PropSet* UseContextClock();

  // The clock installed now, or null.
  static FakeClock* Current();

 private:
  void Settle();

  const uint32_t m_startMs;
  std::atomic<uint64_t> m_us{0};
  std::atomic<uint32_t> m_readUs{5}, m_sleepOverheadUs{80}, m_yieldUs{20};
  mutable std::mutex m_sleepLock;
  std::vector<uint32_t> m_sleeps;
  void (*m_savedSleep)(uint32_t) = nullptr;
  PropSet* m_contextBlock = nullptr;
  PropSet* m_savedContext = nullptr;
  uint32_t m_savedMode = 0;
};
