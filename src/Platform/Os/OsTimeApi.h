#pragma once
// The high-resolution counter, conversions between file times (100 ns units
// since 1 January 1601), date records and the packed date of server messages,
// and the user's time format.
#include "Base/rtl/BaseTypesApi.h"

// A calendar date and time. Day of the week: 0 Sunday to 6 Saturday.
struct OsDate {
  uint32_t year;
  uint32_t month;  // 1 to 12
  uint32_t day;    // 1 to 31
  uint32_t dayOfWeek;
  uint32_t hour;
  uint32_t minute;
  uint32_t second;
};
static_assert(sizeof(OsDate) == 28, "seven 32-bit fields");

// Counter ticks per second.
constexpr uint64_t OS_TIME_COUNTER_FREQUENCY = 1000000000;
uint64_t OsTimeGetCounter();
uint32_t OsTimeCounterToMs(uint64_t ticks);  // wraps at 32 bits
uint64_t OsTimeCounterToUs(uint64_t ticks);

// 0 when a field is out of range (years 1601 to 30827); the day of the week
// is not read.
uint64_t OsDateToFileTime(const OsDate* date);
// 1 and the record of the file time as it is (UTC), or 0 and a zeroed record
// for a time beyond the range of dates.
int OsFileTimeToDate(OsDate* date, uint64_t fileTime);
// As OsFileTimeToDate after converting the time to the user's local time.
int OsTimeToLocal(OsDate* date, uint64_t fileTime);

// Packed date: low 16 bits days since 1 January 1900, high 16 bits minutes of the day.
uint64_t OsTimePackedToFileTime(uint32_t packed);

// Bits of the user's time format.
constexpr uint32_t OS_TIME_FORMAT_24_HOUR = 1;
constexpr uint32_t OS_TIME_FORMAT_AM_PM = 2;
constexpr uint32_t OS_TIME_FORMAT_TWO_DIGIT_HOUR = 4;
uint32_t OsTimeFormatFlags();
// Tests: a strftime time format that OsTimeFormatFlags reads in place of the
// user's locale (as the locale's T_FMT), so that a 24-hour and a 12-hour
// locale can both be tried whatever locales the machine has; null reads the
// locale again.
void OsTimeTestSetLocaleFormat(const char* format);
// The bits of a time picture in the system's notation ("HH:mm:ss", "h:mm tt";
// text in single quotes is literal): 4 when it has "hh" in any case; then 1
// when it has 'H', else 2 when it has 't'.
uint32_t OsTimeFormatFlagsOf(const wchar* picture);
// A strftime time format (the locale's T_FMT) in that notation; false when
// it does not fit in size - 1 characters.
bool OsTimePictureFromPosix(const char* format, wchar* out, size_t size);
