// Weekday and month names, each with its abbreviation.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"

uint32_t ConstGetWeekdayNameId(uint32_t day, bool abbreviated) {
  EDASSERT(day <= 6);
  return kConstWeekdays[day][abbreviated ? 1 : 0];
}

uint32_t ConstGetMonthNameId(uint32_t month, bool abbreviated) {
  EDASSERT(month >= 1 && month <= 12);
  return kConstMonths[month - 1][abbreviated ? 1 : 0];
}
