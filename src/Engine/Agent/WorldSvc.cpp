// The table of the world's services and its test seam.
#include "Engine/Agent/WorldSvcApi.h"

#include "Engine/Map/TrnQueryApi.h"

namespace {

float TerrainAltitude(float x, float y) {
  const MapState* map = MapGetCurrent();
  float altitude = 0;
  if (map && map->terrain && TrnQueryAltitude(map->terrain, x, y, 0, &altitude, nullptr)) return altitude;
  return 0;
}

const WorldSvc kDefaults = {
    MapExists,
    MapGetCurrentId,
    MapGetRect,
    MapPathIsUpToDate,
    MapEnvFade,
    GrTextureAdjustColor,
    DnRequestFiles,
    DnWhenReady,
    DnCancelWhenReady,
    DnFlushRequests,
    DnTrackIsMode2,
    DnSetPaused,
    TerrainAltitude,
    MapTerrainSetUpdating,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};
const WorldSvc* s_current = &kDefaults;

}  // namespace

const WorldSvc& WorldSvcGet() { return *s_current; }
const WorldSvc& WorldSvcDefaults() { return kDefaults; }

const WorldSvc* WorldSvcInstall(const WorldSvc* table) {
  const WorldSvc* old = s_current;
  s_current = table ? table : &kDefaults;
  return old;
}
