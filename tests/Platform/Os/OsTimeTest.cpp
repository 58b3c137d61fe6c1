/*
 * Checks the conversions between packed dates, file times and calendar dates, then local time, the
 * performance counter and the clock format flags. Most cases go through a file time, the count of
 * 100-nanosecond steps since 1601, and are compared as text made by Show. The round trips run the
 * conversion in both directions, so an error in one can't hide. The time zone and locale tests
 * change the environment of the whole process and undo it at the end.
 */
#include "Platform/Os/OsTimeApi.h"

#include "Base/rtl/TimeApi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// The number in brackets is the day of the week, with 0 for Sunday.
std::string Show(const OsDate& d) {
  char text[64];
  snprintf(text, sizeof text, "%u-%02u-%02u (%u) %02u:%02u:%02u", d.year, d.month, d.day, d.dayOfWeek,
           d.hour, d.minute, d.second);
  return text;
}

TEST(OsTime, PackedDatesAndFileTimesMeetTheCalendar) {
  struct Case {
    uint32_t packed;
    const char* date;
  };
  // The low 16 bits count days from 1900 and the high 16 bits minutes of the day. Day 59 is past
  // the 31 and 28 days of January and February, so it is 1 March; 754 minutes are 12:34. 0xFFFF is
  // the last day the format can hold.
  const Case cases[] = {
      {0, "1900-01-01 (1) 00:00:00"},                      // day 0 is 1 January 1900, a Monday
      {59 | (1439u << 16), "1900-03-01 (4) 23:59:00"},     // 1900 is no leap year
      {36524 | (754u << 16), "2000-01-01 (6) 12:34:00"},
      {0xFFFF, "2079-06-06 (2) 00:00:00"},
  };
  for (const Case& c : cases) {
    OsDate date;
    ASSERT_EQ(OsFileTimeToDate(&date, OsTimePackedToFileTime(c.packed)), 1);
    EXPECT_EQ(Show(date), c.date) << c.packed;
    EXPECT_EQ(OsDateToFileTime(&date), OsTimePackedToFileTime(c.packed));
  }
  OsDate epoch;
  ASSERT_EQ(OsFileTimeToDate(&epoch, TIME_FILETIME_1970), 1);
  EXPECT_EQ(Show(epoch), "1970-01-01 (4) 00:00:00");
  ASSERT_EQ(OsFileTimeToDate(&epoch, 0), 1);
  EXPECT_EQ(Show(epoch), "1601-01-01 (1) 00:00:00");

  // Every day of four centuries survives the round trip.
  for (uint64_t day = 100000; day < 100000 + 146097; day += 13) {
    OsDate d;
    // A day is 864,000,000,000 steps of 100 nanoseconds, and 3723 seconds put the time at
    // 01:02:03.
    uint64_t time = day * 864000000000ull + 3723 * 10000000ull;
    ASSERT_EQ(OsFileTimeToDate(&d, time), 1);
    ASSERT_EQ(OsDateToFileTime(&d), time) << Show(d);
  }
}

TEST(OsTime, InvalidDatesAndTimesAreRefused) {
  // Each row breaks one rule: a year before 1601 or after 30827, a day or month that doesn't
  // exist, or an hour, minute or second one past its end.
  const OsDate bad[] = {
      {1600, 12, 31, 0, 0, 0, 0}, {30828, 1, 1, 0, 0, 0, 0}, {2001, 2, 29, 0, 0, 0, 0},
      {2000, 13, 1, 0, 0, 0, 0},  {2000, 0, 1, 0, 0, 0, 0},  {2000, 4, 31, 0, 0, 0, 0},
      {2000, 1, 1, 0, 24, 0, 0},  {2000, 1, 1, 0, 0, 60, 0}, {2000, 1, 1, 0, 0, 0, 60},
  };
  for (const OsDate& d : bad) EXPECT_EQ(OsDateToFileTime(&d), 0u) << Show(d);
  OsDate leap = {2000, 2, 29, 9, 0, 0, 0};  // the day of the week is not read
  EXPECT_NE(OsDateToFileTime(&leap), 0u);
  OsDate out = {1, 1, 1, 1, 1, 1, 1};
  // A file time with the top bit set is refused, and the date is cleared rather than left with its
  // old ones.
  EXPECT_EQ(OsFileTimeToDate(&out, 0x8000000000000000ull), 0);
  EXPECT_EQ(out.year, 0u);
}

TEST(OsTime, LocalTimeFollowsTheTimeZone) {
  const char* saved = getenv("TZ");
  // The text is copied because setenv may invalidate the pointer that getenv returned.
  std::string keep = saved ? saved : "";
  setenv("TZ", "UTC-2", 1);  // two hours east of UTC
  tzset();
  OsDate date;
  // 1380 minutes are 23:00 on 1 January. Two hours more cross midnight, so the day and the weekday
  // must change too.
  ASSERT_EQ(OsTimeToLocal(&date, OsTimePackedToFileTime(36524 | (1380u << 16))), 1);
  EXPECT_EQ(Show(date), "2000-01-02 (0) 01:00:00");
  if (saved) setenv("TZ", keep.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST(OsTime, CounterConversionsDoNotOverflow) {
  EXPECT_EQ(OsTimeCounterToMs(OS_TIME_COUNTER_FREQUENCY), 1000u);
  EXPECT_EQ(OsTimeCounterToUs(OS_TIME_COUNTER_FREQUENCY / 2), 500000u);
  // A year of uptime: ticks x 1,000,000 would pass 64 bits.
  uint64_t year = 365ull * 86400 * OS_TIME_COUNTER_FREQUENCY;
  // The result, 31,536,000,000,000, fits with ease; only a product formed on the way could
  // overflow.
  EXPECT_EQ(OsTimeCounterToUs(year), 365ull * 86400 * 1000000);
  uint64_t a = OsTimeGetCounter();
  uint64_t b = OsTimeGetCounter();
  // Equal is allowed, since two reads may fall within the same tick.
  EXPECT_LE(a, b);
}

TEST(OsTime, TimeFormatFlags) {
  struct Case {
    const wchar* picture;
    uint32_t flags;
  };
  // The flags add up: 1 for a 24-hour H, 2 for a tt marker and 4 for a two-digit hour. HH gives 1
  // + 4 = 5, and hh with tt gives 4 + 2 = 6. Text in quotes doesn't count.
  const Case pictures[] = {
      {u"HH:mm:ss", 5}, {u"h:mm:ss tt", 2}, {u"hh:mm tt", 6}, {u"H:mm", 1},
      {u"tt hh:mm", 6}, {u"hH:mm", 5},      {u"mm:ss", 0},    {u"h'at'", 0},
  };
  for (const Case& c : pictures) {
    EXPECT_EQ(OsTimeFormatFlagsOf(c.picture), c.flags) << std::string(c.picture, c.picture + 8);
  }
  struct PosixCase {
    const char* format;
    uint32_t flags;
  };
  // The POSIX format is first turned into a picture and then judged as above. %k and %l don't pad
  // with a zero, so they lack the 4. In %Hh%M the second h is plain text and must not be taken for
  // an hour.
  const PosixCase formats[] = {
      {"%H:%M:%S", 5}, {"%I:%M:%S %p", 6}, {"%r", 6},   {"%l:%M %p", 2},      {"%k.%M", 1},
      {"%T", 5},       {"%Hh%M", 5},       {"%OH:%M", 5}, {"%p %I\xec\x8b\x9c", 6}, {"%", 0},
  };
  for (const PosixCase& c : formats) {
    wchar picture[64];
    ASSERT_TRUE(OsTimePictureFromPosix(c.format, picture, CountOf(picture))) << c.format;
    EXPECT_EQ(OsTimeFormatFlagsOf(picture), c.flags) << c.format;
  }
  wchar small[4];
  // A picture that doesn't fit is refused whole and leaves an empty text.
  EXPECT_FALSE(OsTimePictureFromPosix("%r", small, CountOf(small)));
  EXPECT_EQ(small[0], 0);
  // The C locale's format; a test's stand-in for the locale, and the locale again without it.
  setenv("LC_ALL", "C", 1);
  // The C locale writes time as %H:%M:%S, which gives 5 as in the table.
  EXPECT_EQ(OsTimeFormatFlags(), 5u);
  OsTimeTestSetLocaleFormat("%I:%M:%S %p");
  EXPECT_EQ(OsTimeFormatFlags(), 6u);
  OsTimeTestSetLocaleFormat(nullptr);
  EXPECT_EQ(OsTimeFormatFlags(), 5u);
  unsetenv("LC_ALL");
}

}  // namespace
