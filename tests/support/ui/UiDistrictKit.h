#pragma once
// What the district tests set up beside the UI kit:
//   UiDistrictSetTerritories  the account's home and current territories, as
//                             a sign-in leaves them;
//   UiDistrictCountsScope     the district counts context, created for the
//                             scope, whose queries to the authentication
//                             server are kept in `queries` (none is sent);
//   UiDistrictCountsReply     the server's answer to one, for the kit's
//                             PostConn(GC_EVENT_DISTRICT_COUNTS, ...).
#include "Net/Connection/GcAccountApi.h"
#include "Net/Connection/GcAccountInternal.h"
#include "Ui/UiDistrictCountsApi.h"

#include <vector>

inline void UiDistrictSetTerritories(int32_t home, int32_t current) {
  GcLoginRecord rec{};
  rec.territory = home;
  GcAccountLoginSucceeded(rec, 0, nullptr);
  GcSetCurrentTerritory(current);
}

struct UiDistrictQuery {
  uint32_t kind, map;
  int32_t territory;
  bool operator==(const UiDistrictQuery&) const = default;
};

class UiDistrictCountsScope {
 public:
  UiDistrictCountsScope() {
    s_current = this;
    const UiDistrictCountsServer server = {
        [] { return s_current->usable; },
        [] { ++s_current->portalLogins; },
        [](uint32_t kind, uint32_t map, int32_t territory) { s_current->queries.push_back({kind, map, territory}); }};
    UiDistrictCountsTestSetServer(&server);
    UiDistrictCountsCreate();
  }
  ~UiDistrictCountsScope() {
    UiDistrictCountsDestroy();
    UiDistrictCountsTestSetServer(nullptr);
    s_current = nullptr;
  }
  UiDistrictCountsScope(const UiDistrictCountsScope&) = delete;
  UiDistrictCountsScope& operator=(const UiDistrictCountsScope&) = delete;

  uint32_t usable = 1;  // what the context hears of the authentication connection
  uint32_t portalLogins = 0;
  std::vector<UiDistrictQuery> queries;

 private:
  static inline UiDistrictCountsScope* s_current = nullptr;
};

// Result 0 answers counts firstCount + step * language; another result is
// the server's error.
inline GcDistrictCountsRecord UiDistrictCountsReply(uint32_t map, int32_t territory, uint32_t result,
                                                    uint32_t firstCount, uint32_t step = 1) {
  GcDistrictCountsRecord rec = {};
  rec.result = result;
  rec.selectors[1] = map;
  rec.selectors[2] = uint32_t(territory);
  for (uint32_t i = 0; i < UI_DISTRICT_LANGUAGES; ++i) rec.counts[i] = firstCount + step * i;
  return rec;
}
