// The path maps' row of the map's chunk type table, with its expansion
// step, and the map's forwarder.
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Path/PathDataApi.h"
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

// Builds the path maps from what the earlier steps left in the context.
bool RowBloat(MapDataForm target, int32_t, uint32_t size, const void* data, const wchar*, MapBloatContext* context,
              MsProgress* progress, Array<uint8_t>* output) {
  if (target != MapDataForm::Bloated) return true;
  if (!data) return false;
  return PathBloat(context, size, data, progress, output);
}

[[maybe_unused]] const bool s_row = [] {
  MapChunkTypeRegister(MAP_CHUNK_PATH, RowCreate, RowImport, RowDestroy, RowBloat);
  return true;
}();

}  // namespace

bool MapPathIsUpToDate() {
  const MapState* map = MapGetCurrent();
  return !map || !map->path || PathIsUpToDate(map->path);
}
