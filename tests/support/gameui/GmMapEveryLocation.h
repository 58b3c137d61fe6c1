#pragma once
// A region whose location list holds every map id (0 to 876) while the scope
// lives, in place of the game data's drawn list: the world map's tag refresh
// and the frontier set then walk the whole map table.
#include "Client/Const/ConstApi.h"

#include <algorithm>
#include <cstdint>

class GmMapEveryLocationRegion {
 public:
  // `region` is a continent row; rows past the last list share it, as the
  // world map reads them.
  explicit GmMapEveryLocationRegion(uint32_t region) : group_(std::min(region, CONST_MISSION_GROUP_COUNT - 1)) {
    for (uint32_t i = 0; i < CONST_MAP_COUNT; ++i) ids_[i] = i;
    ConstMissionTestSetRegionList(group_, ids_, CONST_MAP_COUNT);
  }
  ~GmMapEveryLocationRegion() { ConstMissionTestSetRegionList(group_, nullptr, 0); }
  GmMapEveryLocationRegion(const GmMapEveryLocationRegion&) = delete;
  GmMapEveryLocationRegion& operator=(const GmMapEveryLocationRegion&) = delete;

 private:
  uint32_t group_;
  uint32_t ids_[CONST_MAP_COUNT];
};
