#pragma once
// The platform's clock: the 32-bit millisecond clock every module uses, the
// system time as a file time and a smoothed high-resolution clock for the
// worker threads. (The calling thread's current property block, ExeGetContext,
// is the base library's: Base/rtl/PropApi.h.)
#include "Base/rtl/BaseTypesApi.h"

// Milliseconds, 32 bits. Each run starts the clock near a wrap (the signed or
// the unsigned one, within its first 65.5 seconds), so two clock values are
// only ever compared by their signed difference: ExeTimeBefore / ExeTimeDiff.
uint32_t ExeTimeGetMs();
inline int32_t ExeTimeDiff(uint32_t later, uint32_t earlier) {
  return static_cast<int32_t>(later - earlier);
}
inline bool ExeTimeBefore(uint32_t a, uint32_t b) { return ExeTimeDiff(a, b) < 0; }

// The current system time: 100 ns units since 1 January 1601, UTC.
uint64_t ExeTimeGetFileTime();

// Smoothed clock, one per worker thread: follows the high-resolution counter
// while it agrees with ExeTimeGetMs within 100 ms, falls back to ExeTimeGetMs
// when the counter jumps, and never runs backwards. Values in ExeTimeGetMs units.
struct ExeSmoothClock {
  uint64_t frequency;    // counter ticks per second
  uint64_t baseCounter;  // counter value at baseMs
  uint32_t baseMs;
  uint32_t lastMs;       // last value returned
  uint32_t sourceEra;    // tests: the clock sources it was made with
};
void ExeSmoothClockInit(ExeSmoothClock* clock);
uint32_t ExeSmoothClockRead(ExeSmoothClock* clock);

// Test seams. The tick source returns raw milliseconds (the clock adds its
// start offset); the counter source returns ticks at the given frequency.
// Null restores the system's own source. ExeTimeTestResetStart forgets the
// start offset, so the next reading of the clock fixes it again from the
// source's reading at that moment. A smoothed clock made before a source
// changed starts afresh at its next reading (a test's clock may lie behind
// the one it replaced, and a smoothed clock never runs backwards).
void ExeTimeTestSetTickSource(uint32_t (*tickMs)());
void ExeTimeTestSetFileTimeSource(uint64_t (*fileTime)());
void ExeTimeTestSetCounterSource(uint64_t (*counter)(), uint64_t frequency);
void ExeTimeTestResetStart();
// The offset that the first reading t gives: the clock starts at t + offset.
uint32_t ExeTimeStartOffset(uint32_t firstReading);
