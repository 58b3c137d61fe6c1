#pragma once
// The map module's detail settings, shared by every context, put back as
// they were when the scope began: the visibility debug, the water and
// terrain detail and the terrain preferences behind them, with the
// high-detail switch off (it is write-only; off is its start).
#include "Engine/Map/MapApi.h"
#include "Engine/Map/TrnTerrainApi.h"

#include <cstdint>

class MapSettingsScope {
 public:
  MapSettingsScope() = default;
  ~MapSettingsScope() {
    MapSetSetting(3, 0);
    MapSetSetting(0, setting0_);
    MapSetSetting(1, setting1_);
    // After setting 1, which writes preference 1 too.
    TrnPrefsSet(0, prefs1_, 1);
    TrnPrefsSet(0, prefs2_, 2);
  }
  MapSettingsScope(const MapSettingsScope&) = delete;
  MapSettingsScope& operator=(const MapSettingsScope&) = delete;

 private:
  int32_t setting0_ = MapGetSetting(0), setting1_ = MapGetSetting(1);
  int32_t prefs1_ = TrnPrefsGet(1), prefs2_ = TrnPrefsGet(2);
};
