// The sight data's row of the map's chunk table and the map's forwarder.
// The archive keeps the chunk nearly empty; the expansion builds the data
// from the props and the groundcover the earlier steps made.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Props/StApi.h"

namespace {

void StRowCreate(float, float, int32_t, MapDataForm, MsProgress*, MapState* map) {
  EDASSERTMSG(!map->sight, "sight data made twice");
  map->sight = StCreate(map->params.guid.words, map->params.bounds);
}

bool StRowImport(MapDataForm, const wchar*, int32_t, uint32_t, uint32_t size, const void* data, const wchar*,
                 MsProgress*, MapState* map) {
  EDASSERTMSG(!map->sight, "sight data made twice");
  if (!data) return false;
  map->sight = StImport(map->params.guid.words, map->params.bounds, size, data);
  return map->sight != nullptr;
}

void StRowDestroy(MapDataForm, MapState* map) {
  EDASSERTMSG(map->sight, "sight data destroyed without any");
  StDestroy(map->sight);
  map->sight = nullptr;
}

bool StRowBloat(MapDataForm target, int32_t, uint32_t size, const void* data, const wchar*, MapBloatContext* context,
                MsProgress* progress, Array<uint8_t>* output) {
  if (target != MapDataForm::Bloated) return true;
  if (!data || !size) {
    LogMsg(2, "Sight: a sight chunk without data");
    return false;
  }
  return StBloat(context, 0, size, data, context->props, context->zones, progress, output);
}

[[maybe_unused]] const bool s_stRow = [] {
  MapChunkTypeRegister(MAP_CHUNK_SIGHT, StRowCreate, StRowImport, StRowDestroy, StRowBloat);
  return true;
}();

}  // namespace

void MapSetSightObjectState(uint32_t key, uint32_t state) {
  MapState* map = MapGetCurrent();
  if (map && map->sight) StSetObjectState(map->sight, key, state);
}
