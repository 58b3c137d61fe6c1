// The rows of the chunk types whose objects this module builds: the header,
// the map parameters, the mission data and the light set, the expansion
// steps of the parameters and the outside path-finding mesh, and the empty
// create of the visibility data. The editor and obsolete types have no
// operations.
#include "Engine/Map/MapFileApi.h"
#include "Engine/Map/MapVisApi.h"

#include "Base/rtl/AssertApi.h"

namespace {
// The parameters are read under this name while a map is expanded: only the
// bounds and flags are used then, not the guid it unscrambles.
constexpr wchar kBloatParamsName[] = u"FILT";

void AppendUnchanged(uint32_t size, const void* data, Array<uint8_t>* output) {
  if (size) output->Append(static_cast<const uint8_t*>(data), size);
}

void ParamsCreate(float width, float height, int32_t, MapDataForm, MsProgress*, MapState* map) {
  MapParamsInit(&map->params, width, height);
}

bool ParamsImport(MapDataForm, const wchar* fileName, int32_t, uint32_t, uint32_t size, const void* data,
                  const wchar*, MsProgress*, MapState* map) {
  return MapParamsImport(&map->params, fileName, size, data);
}

bool ParamsBloat(MapDataForm target, int32_t, uint32_t size, const void* data, const wchar*,
                 MapBloatContext* context, MsProgress*, Array<uint8_t>* output) {
  if (target != MapDataForm::Bloated) return true;
  AppendUnchanged(size, data, output);
  // A payload it cannot read leaves the context's parameters zero; the
  // steps that need the bounds then refuse the map themselves.
  MapParamsImport(&context->params, kBloatParamsName, size, data);
  return true;
}

void MissionCreate(float, float, int32_t, MapDataForm, MsProgress*, MapState* map) { MapMissionInit(&map->mission); }

bool MissionImport(MapDataForm, const wchar*, int32_t, uint32_t, uint32_t size, const void* data, const wchar*,
                   MsProgress*, MapState* map) {
  return MapMissionImport(&map->mission, size, data);
}

void LightCreate(float, float, int32_t, MapDataForm, MsProgress*, MapState* map) {
  EDASSERTMSG(!map->light, "map light set made twice");
  map->light = MapLightCreate();
}

bool LightImport(MapDataForm, const wchar*, int32_t, uint32_t, uint32_t size, const void* data, const wchar*,
                 MsProgress*, MapState* map) {
  EDASSERTMSG(!map->light, "map light set made twice");
  MapLightSet* set = MapLightCreate();
  if (!MapLightImport(set, size, data)) {
    MapLightDestroy(set);
    return false;
  }
  map->light = set;
  return true;
}

void LightDestroy(MapDataForm form, MapState* map) {
  EDASSERT(form == MapDataForm::Bloated);
  EDASSERTMSG(map->light, "map light set destroyed without one");
  MapLightDestroy(map->light);
  map->light = nullptr;
}

// A map without visibility data has none: nothing to make, but the type is
// made "empty" like every other listed type, so its absence fails no load.
void VisDataCreate(float, float, int32_t, MapDataForm, MsProgress*, MapState*) {}

bool PathEngineBloat(MapDataForm target, int32_t, uint32_t size, const void* data, const wchar*, MapBloatContext*,
                     MsProgress*, Array<uint8_t>* output) {
  if (target != MapDataForm::Bloated) return true;
  AppendUnchanged(size, data, output);
  return true;
}

[[maybe_unused]] const bool s_rows = [] {
  MapChunkTypeRegister(MAP_CHUNK_HEADER, nullptr, MapHeaderImport, nullptr, nullptr);
  MapChunkTypeRegister(MAP_CHUNK_PARAMS, ParamsCreate, ParamsImport, nullptr, ParamsBloat);
  MapChunkTypeRegister(MAP_CHUNK_MISSION, MissionCreate, MissionImport, nullptr, nullptr);
  MapChunkTypeRegister(MAP_CHUNK_LIGHT, LightCreate, LightImport, LightDestroy, nullptr);
  MapChunkTypeRegister(MAP_CHUNK_VISDATA, VisDataCreate, MapVisDataChunkImport, MapVisDataChunkDestroy, nullptr);
  MapChunkTypeRegister(MAP_CHUNK_PATHENGINE, nullptr, nullptr, nullptr, PathEngineBloat);
  return true;
}();
}  // namespace
