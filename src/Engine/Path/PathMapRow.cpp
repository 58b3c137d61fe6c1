// The path maps' row of the map's chunk type table and the map's forwarder.
// The expansion step of the row belongs to the path builder.
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Path/PathInternal.h"

#include "Base/rtl/AssertApi.h"

namespace {

void RowCreate(float, float, int32_t, MapDataForm, MsProgress*, MapState* map) {
  EDASSERTMSG(!map->path, "path maps made twice");
  const PathSeedPoint origin{0, 0};
  map->path = PathCreate(map->params.guid.words, 1, &origin);
}

bool RowImport(MapDataForm form, const wchar*, int32_t, uint32_t, uint32_t size, const void* data, const wchar*,
               MsProgress* progress, MapState* map) {
  EDASSERTMSG(!map->path, "path maps made twice");
  // Only the expanded form carries the planes.
  if (form != MapDataForm::Bloated || !data) return false;
  map->path = PathImport(map->params.guid.words, size, data, progress);
  return map->path != nullptr;
}

void RowDestroy(MapDataForm, MapState* map) {
  EDASSERTMSG(map->path, "path maps destroyed without any");
  PathDestroy(map->path);
  map->path = nullptr;
}

[[maybe_unused]] const bool s_row = [] {
  const MapChunkTypeInfo& row = MapChunkTypeGetInfo(MAP_CHUNK_PATH);
  MapChunkTypeRegister(MAP_CHUNK_PATH, RowCreate, RowImport, RowDestroy, row.bloat, row.bloatFree);
  return true;
}();

}  // namespace

bool MapPathIsUpToDate() {
  const MapState* map = MapGetCurrent();
  return !map || !map->path || PathIsUpToDate(map->path);
}
