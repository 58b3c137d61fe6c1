// The texture set's colour list, read by the map's visibility debug display.
#include "Engine/Map/MapTerrainApi.h"
#include "Engine/Map/TrnTerrainApi.h"

#include "Base/rtl/AssertApi.h"

const uint16_t* TrnTexGetColours(const TrnTerrain* terrain, uint32_t* count) {
  EDASSERTMSG(terrain && terrain->busy == 0, "TrnTexGetColours: null or busy terrain");
  *count = terrain->tex.colours.Count();
  return terrain->tex.colours.Data();
}

const uint16_t* MapTerrainGetTexInfo(uint32_t* count) {
  MapState* map = MapGetCurrent();
  *count = 0;
  if (!map || !map->terrain) return nullptr;
  return TrnTexGetColours(map->terrain, count);
}
