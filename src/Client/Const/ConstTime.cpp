// Weekday and month names, each with its abbreviation.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Os/OsTimeApi.h"
#include "Base/rtl/TimeApi.h"

#include <cstdio>

// Turns times into text: the formatters work out their numbers and hand them to TextFormatId with
// a text id, followed by pairs of a parameter code and its value and a closing 0. Digits supplies
// numbers as strings where leading zeros may be wanted. DateOf splits a file time into calendar
// fields for the time and date formatters, and the month and weekday lookups supply the name ids.
uint32_t ConstGetWeekdayNameId(uint32_t day, bool abbreviated) {
  EDASSERT(day <= 6);
  return kConstWeekdays[day][abbreviated ? 1 : 0];
}

// Months count from 1 but the table from 0, so month 12 reads row 11.
uint32_t ConstGetMonthNameId(uint32_t month, bool abbreviated) {
  EDASSERT(month >= 1 && month <= 12);
  return kConstMonths[month - 1][abbreviated ? 1 : 0];
}

namespace {

// A number as "%02u" (two) or "%u" digits, for the literal parameters.
struct Digits {
  // Twelve characters are enough for 4294967295, ten digits and the end mark. A temporary's text
  // is valid until the end of the full expression, which covers the TextFormatId call that takes
  // it.
  wchar text[12];
  Digits(uint32_t value, bool two) {
    char narrow[12];
    std::snprintf(narrow, sizeof narrow, two ? "%02u" : "%u", value);
    int i = 0;
    for (; narrow[i]; ++i) text[i] = wchar(narrow[i]);
    text[i] = 0;
  }
};

constexpr uint32_t kTextAm = 1632, kTextPm = 1633;
constexpr uint32_t kUnitNameFirst = 1636;  // one per TimeUnit, seconds first

}  // namespace

// 3599 gives 59 and 59. From 3600 on the hours are split off, so 3661 gives 01, 01 and 01; hours
// do not wrap at 24, and 90000 starts with 25.
const wchar* ConstFormatClock(uint32_t seconds) {
  const Digits sec(seconds % 60, true);
  if (seconds < 3600) return TextFormatId(31896, 8, Digits(seconds / 60, true).text, 9, sec.text, 0);
  return TextFormatId(31895, 7, Digits(seconds / 3600, true).text, 8, Digits(seconds / 60 % 60, true).text, 9,
                      sec.text, 0);
}

// Leftover seconds are dropped, not rounded: 7199 gives 1 hour and 59 minutes.
const wchar* ConstFormatHoursMinutes(uint32_t seconds) {
  return TextFormatId(59835, 1, seconds / 3600, 10, TextFromId(kUnitNameFirst + TIME_UNIT_HOURS), 2,
                      seconds / 60 % 60, 11, TextFromId(kUnitNameFirst + TIME_UNIT_MINUTES), 0);
}

const wchar* ConstFormatDuration(uint32_t seconds) {
  uint32_t unit = 0, count = 0;
  TimeSplitDuration(seconds, &unit, &count);
  EDASSERT(unit <= TIME_UNIT_YEARS);
  return TextFormatId(1635, 1, count, 10, TextFromId(kUnitNameFirst + unit), 0);
}

// Takes the unit first and the count second, the pair that ConstFormatDuration gets from
// TimeSplitDuration.
const wchar* ConstFormatTimeAlias(const uint32_t split[2]) {
  EDASSERT(split[0] <= TIME_UNIT_YEARS);
  return TextFormatId(1635, 1, split[1], 10, TextFromId(kUnitNameFirst + split[0]), 0);
}

namespace {

OsDate DateOf(uint64_t fileTime, bool second) {
  OsDate date{};
  if (second) {
    OsFileTimeToDate(&date, fileTime);
  } else {
    OsTimeToLocal(&date, fileTime);
  }
  return date;
}

}  // namespace

const wchar* ConstFormatTime(uint32_t flags, uint64_t fileTime) {
  EDASSERT((flags & CONST_TIME_24_HOUR) == 0 || (flags & CONST_TIME_SHORT) == 0);
  const OsDate date = DateOf(fileTime, flags & CONST_TIME_SECOND_CONVERSION);
  uint32_t hour = date.hour;
  // Hours 0 and 12 both leave 0 and become 12, while 15 becomes 3.
  if (!(flags & CONST_TIME_24_HOUR)) hour = hour % 12 == 0 ? 12 : hour % 12;
  const Digits h(hour, flags & CONST_TIME_TWO_DIGIT_HOUR);
  const Digits m(date.minute, true);
  // The half of the day comes from date.hour, because hour may already be folded to 1 to 12. It is
  // passed in 24-hour mode too.
  return TextFormatId(flags & CONST_TIME_SHORT ? 1634 : 100275, 7, h.text, 8, m.text, 12,
                      TextFromId(date.hour < 12 ? kTextAm : kTextPm), 0);
}

const wchar* ConstFormatDateLong(uint64_t fileTime) {
  const OsDate date = DateOf(fileTime, false);
  // The name lookups assert their ranges, so the weekday is brought into 0 to 6 and a month of 0
  // is replaced by 1 first.
  return TextFormatId(1631, 10, TextFromId(ConstGetWeekdayNameId(date.dayOfWeek % 7, false)), 2, date.day, 12,
                      TextFromId(ConstGetMonthNameId(date.month ? date.month : 1, false)), 4, date.year, 0);
}

const wchar* ConstFormatDateShort(bool flag, uint64_t fileTime) {
  const OsDate date = DateOf(fileTime, false);
  return TextFormatId(flag ? 1630 : 61774, 2, date.day, 3, date.month, 4, date.year, 0);
}
