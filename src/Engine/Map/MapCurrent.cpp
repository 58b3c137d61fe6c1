// The current map of the calling thread's context (property slot 5) and the
// operations that read its parameters and mission data.
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapFileApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/PropApi.h"

MapState* MapGetCurrent() { return static_cast<MapState*>(PropGet(PROP_SLOT_MAP)); }

void MapSetCurrent(MapState* map) {
  MapState* previous = MapGetCurrent();
  // The new record is stored first, so nothing reaches a destroyed one.
  PropSetSlot(PROP_SLOT_MAP, map);
  if (previous && previous != map) MapDataDestroy(previous);
}

bool MapExists() { return MapGetCurrent() != nullptr; }

int MapGetCurrentId() {
  const MapState* map = MapGetCurrent();
  return map ? map->mapId : 0;
}

void MapSetCurrentId(int id) {
  if (MapState* map = MapGetCurrent()) map->mapId = id;
}

MapRect MapGetRect() {
  const MapState* map = MapGetCurrent();
  return map ? map->params.bounds : MapRect{};
}

const MapMissionEntry* MapMissionGetEntry(uint32_t list, uint32_t index) {
  const MapState* map = MapGetCurrent();
  if (!map || list >= MAP_MISSION_LISTS || index >= map->mission.lists[list].Count()) return nullptr;
  return &map->mission.lists[list][index];
}

uint32_t MapMissionGetCount(uint32_t list) {
  const MapState* map = MapGetCurrent();
  if (!map || list >= MAP_MISSION_LISTS) return 0;
  return map->mission.lists[list].Count();
}

void MapGetLoadingCamera(Vec3* eye, Vec3* target) {
  const MapState* map = MapGetCurrent();
  EDASSERTMSG(map, "MapGetLoadingCamera without a map");
  EDASSERT(eye && target);
  *eye = map->mission.eye;
  *target = map->mission.target;
}
