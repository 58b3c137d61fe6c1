// The clock seen by modules: the context's simulated clock or the platform's.
#include "Base/rtl/TimeApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/BaseOsApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/PropApi.h"

#include <atomic>

namespace {
// Slot 1 of a property block. A file time of 0: not set yet.
struct ContextClock {
  uint64_t fileTime;
  uint32_t ms;
};
}  // namespace

static std::atomic<uint32_t> s_mode{TIME_MODE_START};

static void* ClockCreate() { return MEMALLOC(sizeof(ContextClock), MEM_FLAG_ZERO); }
static void ClockDestroy(void* value) { MemFree(value); }

static const bool s_timeRegistered = [] {
  PropRegisterCtor(PROP_SLOT_CLOCK, ClockCreate);
  PropRegisterDtor(PROP_SLOT_CLOCK, ClockDestroy);
  return true;
}();

void TimeSetClockMode(uint32_t mode) { s_mode.store(mode); }
uint32_t TimeGetClockMode() { return s_mode.load(); }

// The clock of the context the thread runs, in clock mode 1; otherwise null.
// A block made without constructors (the file client's) has no clock and
// reads the platform clock.
static ContextClock* RunningClock() {
  if (s_mode.load(std::memory_order_relaxed) != TIME_MODE_CONTEXT) return nullptr;
  PropSet* block = ExeGetContext();
  if (!block || block == PROP_NO_CONTEXT) return nullptr;
  auto* clock = static_cast<ContextClock*>(block->slots[PROP_SLOT_CLOCK]);
  if (clock) EDASSERTMSG(clock->fileTime != 0, "TimeGetMs: the context clock is not set");
  return clock;
}

uint32_t TimeGetMs() {
  ContextClock* clock = RunningClock();
  return clock ? clock->ms : BaseOs().timeGetMs();
}

uint32_t TimeGetRealMs() { return BaseOs().timeGetMs(); }

uint64_t TimeGetFileTime() {
  ContextClock* clock = RunningClock();
  return clock ? clock->fileTime : BaseOs().timeGetFileTime();
}

static ContextClock* CurrentClock() {
  auto* clock = static_cast<ContextClock*>(PropGet(PROP_SLOT_CLOCK));
  EDASSERTMSG(clock, "Time: the context has no clock");
  return clock;
}

void TimeSetFake(uint32_t ms, uint64_t fileTime) {
  ContextClock* clock = CurrentClock();
  EDASSERTMSG(fileTime != 0, "TimeSetFake: file time 0");
  EDASSERTMSG(clock->fileTime == 0, "TimeSetFake: the context clock is already set");
  clock->fileTime = fileTime;
  clock->ms = ms;
}

uint32_t TimeAdvanceFake(uint32_t ms) {
  ContextClock* clock = CurrentClock();
  EDASSERTMSG(clock->fileTime != 0, "TimeAdvanceFake: the context clock is not set");
  clock->fileTime += static_cast<uint64_t>(ms) * 10000u;
  clock->ms += ms;
  return clock->ms;
}

uint32_t TimeGetMinuteStamp() {
  return static_cast<uint32_t>(TimeGetFileTime() / 600000000u - 210379680u);
}

uint32_t TimeGetSecs2001() {
  // Signed, so that a clock set before 2001 does not divide a wrapped value.
  int64_t since = static_cast<int64_t>(TimeGetFileTime() - TIME_FILETIME_2001);
  return static_cast<uint32_t>(since / 10000000);
}

uint32_t TimeGetUnixTime() { return TimeGetSecs2001() + TIME_SECS_1970_TO_2001; }

uint64_t TimeSecs2001ToFileTime(uint32_t secs2001) {
  return (static_cast<uint64_t>(secs2001) + 12622780800u) * 10000000u;
}

void TimeSplitDuration(uint32_t s, uint32_t* unit, uint32_t* count) {
  if (s > 31556925) {
    *unit = TIME_UNIT_YEARS, *count = s / 31556926;
  } else if (s > 2629743) {
    *unit = TIME_UNIT_MONTHS, *count = s / 2629744;
  } else if (s > 604799) {
    *unit = TIME_UNIT_WEEKS, *count = s / 604800;
  } else if (s > 86399) {
    *unit = TIME_UNIT_DAYS, *count = s / 86400;
  } else if (s >= 3600) {
    *unit = TIME_UNIT_HOURS, *count = s / 3600;
  } else if (s < 60) {
    *unit = TIME_UNIT_SECONDS, *count = s;
  } else {
    *unit = TIME_UNIT_MINUTES, *count = s / 60;
  }
}
