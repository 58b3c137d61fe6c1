/*
 * Reads the monotonic counter, converts between file times and calendar dates, and works out the
 * user's time format. Dates pass through a count of days since 1601: one direction builds it from
 * year, month and day, the other takes it apart again, and local time is a file time shifted by
 * the zone offset before that second step. The time format goes from the locale's strftime string
 * to a picture, and from the picture to flag bits. Apart from the test format, which later format
 * queries read, no state is kept between calls.
 */
#include "Platform/Os/OsTimeApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/TimeApi.h"

#include <ctime>
#include <langinfo.h>
#include <locale.h>
#include <string>

uint64_t OsTimeGetCounter() {
  timespec ts;
  int failed = clock_gettime(CLOCK_MONOTONIC, &ts);
  EDASSERT(!failed);
  // One tick is one nanosecond, so tv_nsec is added unscaled.
  return static_cast<uint64_t>(ts.tv_sec) * OS_TIME_COUNTER_FREQUENCY + static_cast<uint64_t>(ts.tv_nsec);
}

// ticks x scale / frequency without the product overflowing 64 bits.
static uint64_t ScaleTicks(uint64_t ticks, uint64_t scale) {
  // With a scale of 1000000 a 64-bit product would overflow after about five hours of ticks. The
  // division drops the fraction.
  return static_cast<uint64_t>(static_cast<unsigned __int128>(ticks) * scale / OS_TIME_COUNTER_FREQUENCY);
}

// The 32-bit result starts again from 0 after about 49.7 days.
uint32_t OsTimeCounterToMs(uint64_t ticks) { return static_cast<uint32_t>(ScaleTicks(ticks, 1000)); }
uint64_t OsTimeCounterToUs(uint64_t ticks) { return ScaleTicks(ticks, 1000000); }

// ---- Dates -------------------------------------------------------------------

static constexpr uint64_t kTicksPerSecond = 10000000;
static constexpr uint64_t kTicksPerDay = 86400 * kTicksPerSecond;
// The largest signed 64-bit value, so a time that passes this limit can be cast to int64_t without
// turning negative.
static constexpr uint64_t kMaxFileTime = 0x7FFFFFFFFFFFFFFFull;

static bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

static uint32_t DaysInMonth(uint32_t year, uint32_t month) {
  static const uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

static constexpr int64_t kDays1601To1970 = 134774;

// Days since 1 January 1601 (a Monday), by the proleptic Gregorian calendar.
static int64_t DaysFrom1601(int64_t y, uint32_t m, uint32_t d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // comes last in its year.
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  // Gives the day of the March-based year, month lengths included. For 1 January 1601, y is 1600
  // and doy is 1532 / 5 = 306; the return line then gives 584388 + 306 - 719468 + 134774 = 0.
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + kDays1601To1970;
}

uint64_t OsDateToFileTime(const OsDate* date) {
  EDASSERT(date);
  const OsDate& d = *date;
  // The month is tested before DaysInMonth uses it as a table index. The 0 for a bad field is also
  // the file time of 1 January 1601, 00:00:00, so a caller can't tell the two apart.
  if (d.year < 1601 || d.year > 30827 || d.month < 1 || d.month > 12 || d.day < 1 ||
      d.day > DaysInMonth(d.year, d.month) || d.hour > 23 || d.minute > 59 || d.second > 59) {
    return 0;
  }
  uint64_t days = static_cast<uint64_t>(DaysFrom1601(d.year, d.month, d.day));
  return days * kTicksPerDay + ((d.hour * 60ull + d.minute) * 60 + d.second) * kTicksPerSecond;
}

int OsFileTimeToDate(OsDate* date, uint64_t fileTime) {
  EDASSERT(date);
  *date = OsDate{};
  if (fileTime > kMaxFileTime) return 0;
  uint64_t days = fileTime / kTicksPerDay;
  uint64_t seconds = fileTime % kTicksPerDay / kTicksPerSecond;
  // Civil date from days (counted from 1 March 0000 by eras of 400 years).
  int64_t z = static_cast<int64_t>(days) - kDays1601To1970 + 719468;
  int64_t era = z / 146097;
  int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365. The last term matters only on the final day of
  // an era: for doe 146096 it gives 145999 / 365 = 399, where 146000 would give year 400.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, so 10 and 11 are January and February, which the year line below
  // moves into the next calendar year.
  int64_t mp = (5 * doy + 2) / 153;
  uint32_t month = static_cast<uint32_t>(mp < 10 ? mp + 3 : mp - 9);
  date->year = static_cast<uint32_t>(yoe + era * 400 + (month <= 2));
  date->month = month;
  date->day = static_cast<uint32_t>(doy - (153 * mp + 2) / 5 + 1);
  // Day 0 was a Monday, hence the 1 added to make Sunday 0.
  date->dayOfWeek = static_cast<uint32_t>((days + 1) % 7);
  date->hour = static_cast<uint32_t>(seconds / 3600);
  date->minute = static_cast<uint32_t>(seconds / 60 % 60);
  date->second = static_cast<uint32_t>(seconds % 60);
  return 1;
}

int OsTimeToLocal(OsDate* date, uint64_t fileTime) {
  EDASSERT(date);
  // Leaves the zeroed record and the 0 result to OsFileTimeToDate; the signed arithmetic below
  // needs a time within the limit.
  if (fileTime > kMaxFileTime) return OsFileTimeToDate(date, fileTime);
  int64_t unixSeconds = (static_cast<int64_t>(fileTime) - static_cast<int64_t>(TIME_FILETIME_1970)) /
                        static_cast<int64_t>(kTicksPerSecond);
  time_t t = static_cast<time_t>(unixSeconds);
  tm local;
  // The offset is the one in force at that moment, daylight saving included, in seconds east of
  // UTC. If the lookup fails the time stays in UTC.
  int64_t offset = localtime_r(&t, &local) ? local.tm_gmtoff : 0;
  int64_t shifted = static_cast<int64_t>(fileTime) + offset * static_cast<int64_t>(kTicksPerSecond);
  // West of UTC the first hours of 1601 would go below zero, and the unsigned cast would make them
  // a time far out of range.
  if (shifted < 0) shifted = 0;
  return OsFileTimeToDate(date, static_cast<uint64_t>(shifted));
}

uint64_t OsTimePackedToFileTime(uint32_t packed) {
  constexpr uint64_t kDays1601To1900 = 109207;
  uint64_t days = packed & 0xFFFF;
  uint64_t minutes = packed >> 16;
  // Minutes are not limited to one day: 1440 or more run on into the following days. For example,
  // 0x003C0001 is day 1 and minute 60, which is 2 January 1900, 01:00.
  return ((days + kDays1601To1900) * 1440 + minutes) * 600000000ull;
}

// ---- Time format -------------------------------------------------------------

uint32_t OsTimeFormatFlagsOf(const wchar* picture) {
  EDASSERT(picture);
  bool twoDigit = false, hour24 = false, marker = false, quoted = false;
  for (const wchar* p = picture; *p; ++p) {
    if (*p == u'\'') {
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    bool h = *p == u'h' || *p == u'H';
    // Reading p[1] is within the string, as *p is not the terminator.
    if (h && (p[1] == u'h' || p[1] == u'H')) twoDigit = true;
    if (*p == u'H') hour24 = true;
    if (*p == u't') marker = true;
  }
  uint32_t flags = twoDigit ? OS_TIME_FORMAT_TWO_DIGIT_HOUR : 0;
  // An 'H' outranks a marker, so the two bits are never set together: "HH:mm:ss" gives 4 + 1 = 5,
  // "h:mm tt" gives 2.
  if (hour24) flags |= OS_TIME_FORMAT_24_HOUR;
  else if (marker) flags |= OS_TIME_FORMAT_AM_PM;
  return flags;
}

bool OsTimePictureFromPosix(const char* format, wchar* out, size_t size) {
  EDASSERT(format && out && size);
  std::u16string picture;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') {
      unsigned char c = static_cast<unsigned char>(*p);
      bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      // Literal letters are quoted so that OsTimeFormatFlagsOf does not take them for fields:
      // "%Hh%M" becomes "HH'h'mm".
      if (letter) picture += u'\'';
      picture += static_cast<wchar>(c < 0x80 ? c : u'?');  // other bytes never carry a field
      if (letter) picture += u'\'';
      continue;
    }
    ++p;
    if (*p == 'E' || *p == 'O') ++p;  // alternative-numeral modifiers
    switch (*p) {
      case 'H': picture += u"HH"; break;
      case 'k': picture += u"H"; break;
      case 'I': picture += u"hh"; break;
      case 'l': picture += u"h"; break;
      case 'M': picture += u"mm"; break;
      case 'S': picture += u"ss"; break;
      case 'p':
      case 'P': picture += u"tt"; break;
      case 'r': picture += u"hh:mm:ss tt"; break;
      case 'R': picture += u"HH:mm"; break;
      case 'T': picture += u"HH:mm:ss"; break;
      case '%': picture += u'%'; break;
      // Steps back so that the loop's ++p lands on the terminator and not beyond it; this also
      // covers a format ending in "%E".
      case 0: --p; break;  // a lone '%' at the end
      default: break;      // fields that are not part of the time of day
    }
  }
  out[0] = 0;
  // The terminator needs a place too, so a picture of exactly `size` characters is refused, and
  // `out` is left as an empty string.
  if (picture.size() >= size) return false;
  for (size_t i = 0; i <= picture.size(); ++i) out[i] = picture.c_str()[i];
  return true;
}

namespace {
// The test's stand-in for the locale's time format (OsTimeTestSetLocaleFormat).
bool s_osTimeTestHasFormat = false;
std::string s_osTimeTestFormat;
}  // namespace

void OsTimeTestSetLocaleFormat(const char* format) {
  // The flag is separate from the text so that an empty format still replaces the locale's.
  s_osTimeTestHasFormat = format != nullptr;
  s_osTimeTestFormat = format ? format : "";
}

uint32_t OsTimeFormatFlags() {
  locale_t locale = static_cast<locale_t>(0);
  const char* format = "%H:%M:%S";
  if (s_osTimeTestHasFormat) {
    format = s_osTimeTestFormat.c_str();
  } else {
    // A locale object of its own, taken from the environment, leaves the process's global locale
    // unchanged.
    locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (!locale) locale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    if (locale) format = nl_langinfo_l(T_FMT, locale);
  }
  wchar picture[128];
  // A format too long for the buffer counts as a two-digit 24-hour one, the same bits that the
  // default "%H:%M:%S" gives.
  uint32_t flags = OsTimePictureFromPosix(format, picture, CountOf(picture))
                       ? OsTimeFormatFlagsOf(picture)
                       : OS_TIME_FORMAT_TWO_DIGIT_HOUR | OS_TIME_FORMAT_24_HOUR;
  // `format` may point into the locale's data, so the locale is freed only after the picture has
  // been made.
  if (locale) freelocale(locale);
  return flags;
}
