#pragma once
// The user's clock as a test chooses it while the scope lives: the time zone
// (TZ, as the local-time conversions read it) and the locale's strftime time
// format (the 24-hour or 12-hour form OsTimeFormatFlags reads); both as they
// were at the end.
#include "Platform/Os/OsTimeApi.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

class ClockFormatScope {
 public:
  ClockFormatScope(const char* zone, const char* timeFormat) {
    if (const char* saved = std::getenv("TZ")) savedZone_ = saved;
    setenv("TZ", zone, 1);
    tzset();
    OsTimeTestSetLocaleFormat(timeFormat);
  }
  ~ClockFormatScope() {
    OsTimeTestSetLocaleFormat(nullptr);
    if (savedZone_) setenv("TZ", savedZone_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  ClockFormatScope(const ClockFormatScope&) = delete;
  ClockFormatScope& operator=(const ClockFormatScope&) = delete;

 private:
  std::optional<std::string> savedZone_;
};
