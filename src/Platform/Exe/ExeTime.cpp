// The platform clock on POSIX: CLOCK_MONOTONIC for the millisecond tick and
// the high-resolution counter, CLOCK_REALTIME for the file time.
#include "Platform/Exe/ExeTimeApi.h"

#include "Base/rtl/AssertApi.h"

#include <atomic>
#include <time.h>

static uint32_t SystemTickMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                               static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

// Seconds from 1 January 1601 to 1 January 1970.
static constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ull;

static uint64_t SystemFileTime() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return kFileTimeUnixEpoch + static_cast<uint64_t>(ts.tv_sec) * 10000000u +
         static_cast<uint64_t>(ts.tv_nsec) / 100u;
}

// The counter runs in 100 ns units: an hour between two reads of a smoothed
// clock stays far from overflowing the multiplication by 1,000.
static constexpr uint64_t kSystemCounterFrequency = 10000000;

static uint64_t SystemCounter() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * kSystemCounterFrequency +
         static_cast<uint64_t>(ts.tv_nsec) / 100u;
}

static std::atomic<uint32_t (*)()> s_tickSource{SystemTickMs};
static std::atomic<uint64_t (*)()> s_fileTimeSource{SystemFileTime};
static std::atomic<uint64_t (*)()> s_counterSource{SystemCounter};
static std::atomic<uint64_t> s_counterFrequency{kSystemCounterFrequency};

// 0 until the first reading; never 0 afterwards (the offset is odd).
static std::atomic<uint32_t> s_offset{0};
// Moves on whenever a test swaps a source or forgets the offset.
static std::atomic<uint32_t> s_sourceEra{0};

uint32_t ExeTimeStartOffset(uint32_t t) {
  uint32_t start = ((t << 24) ^ 0xFFFF0000u) | (t & 0xFFFFu) | 0x7FFF0000u;
  return (start - t) | 1u;
}

uint32_t ExeTimeGetMs() {
  uint32_t t = s_tickSource.load(std::memory_order_relaxed)();
  uint32_t offset = s_offset.load(std::memory_order_relaxed);
  if (offset == 0) {
    uint32_t expected = 0;
    uint32_t mine = ExeTimeStartOffset(t);
    offset = s_offset.compare_exchange_strong(expected, mine) ? mine : expected;
  }
  return t + offset;
}

// Fixed before any module reads the clock.
static const uint32_t s_clockAtStart = ExeTimeGetMs();

uint64_t ExeTimeGetFileTime() { return s_fileTimeSource.load(std::memory_order_relaxed)(); }

void ExeTimeTestSetTickSource(uint32_t (*tickMs)()) {
  s_tickSource.store(tickMs ? tickMs : SystemTickMs);
  s_sourceEra.fetch_add(1);
}

void ExeTimeTestSetFileTimeSource(uint64_t (*fileTime)()) {
  s_fileTimeSource.store(fileTime ? fileTime : SystemFileTime);
}

void ExeTimeTestSetCounterSource(uint64_t (*counter)(), uint64_t frequency) {
  s_counterSource.store(counter ? counter : SystemCounter);
  s_counterFrequency.store(counter ? frequency : kSystemCounterFrequency);
  s_sourceEra.fetch_add(1);
}

void ExeTimeTestResetStart() {
  s_offset.store(0);
  s_sourceEra.fetch_add(1);
}

// ---- Smoothed clock -----------------------------------------------------------

// The counter may only be read from the thread that owns the clock.
void ExeSmoothClockInit(ExeSmoothClock* clock) {
  clock->sourceEra = s_sourceEra.load();
  clock->frequency = s_counterFrequency.load();
  EDASSERTMSG(clock->frequency != 0, "QueryPerformanceFrequency");
  clock->baseCounter = s_counterSource.load()();
  clock->baseMs = ExeTimeGetMs();
  clock->lastMs = clock->baseMs;
}

uint32_t ExeSmoothClockRead(ExeSmoothClock* clock) {
  if (__builtin_expect(clock->sourceEra != s_sourceEra.load(std::memory_order_relaxed), 0)) {
    ExeSmoothClockInit(clock);
    return clock->lastMs;
  }
  uint64_t counter = s_counterSource.load(std::memory_order_relaxed)();
  uint32_t coarse = ExeTimeGetMs();
  uint32_t fine = static_cast<uint32_t>((counter - clock->baseCounter) * 1000u / clock->frequency);
  uint32_t coarseElapsed = coarse - clock->baseMs;
  uint32_t result;
  if (fine - coarseElapsed <= 100u || coarseElapsed - fine <= 100u) {
    result = clock->baseMs + fine;
    if (fine > 1000u && coarseElapsed > 1000u) {
      // Moving the base keeps the multiplication small.
      clock->baseCounter += clock->frequency;
      clock->baseMs += 1000u;
    }
  } else {
    // The counter jumped: follow the coarse clock, but never backwards.
    result = coarse;
    if (clock->lastMs - coarse < 0x7FFFFFFFu) result = clock->lastMs;
    clock->baseCounter = counter;
    clock->baseMs = result;
  }
  clock->lastMs = result;
  return result;
}

