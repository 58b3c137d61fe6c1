#pragma once
// The system's clock for modules: milliseconds and 64-bit file times. While
// the event system runs (clock mode 1), a thread that runs an event context
// sees that context's simulated clock, set and advanced by its time events;
// otherwise it sees the platform clock.
#include "Base/rtl/BaseTypesApi.h"

// Clock modes: 0 at start, 1 context clocks, 2 platform clock again.
constexpr uint32_t TIME_MODE_START = 0;
constexpr uint32_t TIME_MODE_CONTEXT = 1;
constexpr uint32_t TIME_MODE_PLATFORM = 2;
// Written by the event layer while no context runs.
void TimeSetClockMode(uint32_t mode);
uint32_t TimeGetClockMode();

uint32_t TimeGetMs();
uint32_t TimeGetRealMs();
uint64_t TimeGetFileTime();  // 100 ns units since 1 January 1601, UTC

// The current context's simulated clock.
void TimeSetFake(uint32_t ms, uint64_t fileTime);
uint32_t TimeAdvanceFake(uint32_t ms);

// Epochs: 1 January 2001 and 1 January 1970 as file times.
constexpr uint64_t TIME_FILETIME_2001 = 126227808000000000ull;
constexpr uint64_t TIME_FILETIME_1970 = 116444736000000000ull;
constexpr uint32_t TIME_SECS_1970_TO_2001 = 978307200;

uint32_t TimeGetMinuteStamp();  // whole minutes since 2001
uint32_t TimeGetSecs2001();     // whole seconds since 2001: server and game-data times
uint32_t TimeGetUnixTime();     // whole seconds since 1970
uint64_t TimeSecs2001ToFileTime(uint32_t secs2001);

// The largest unit that fits a duration in seconds.
enum TimeUnit : uint32_t {
  TIME_UNIT_SECONDS = 0,
  TIME_UNIT_MINUTES = 1,
  TIME_UNIT_HOURS = 2,
  TIME_UNIT_DAYS = 3,
  TIME_UNIT_WEEKS = 4,
  TIME_UNIT_MONTHS = 5,
  TIME_UNIT_YEARS = 6,
};
void TimeSplitDuration(uint32_t seconds, uint32_t* unit, uint32_t* count);
