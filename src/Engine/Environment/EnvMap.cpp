// The environment's row of the map's chunk table and the map's forwarding
// operations to it.
#include "Engine/Environment/EnvApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Map/ZnMapApi.h"

namespace {
// Hooks the environment into the map's load and unload, and lets code that knows only the current
// map reach it. At start-up a static initialiser registers the create, import and destroy
// callbacks for the environment chunk; the first two fill map->environment, the last clears it.
// The public functions then look up the current map and forward to its environment, doing nothing
// or giving zeros when either is absent.
void EnvMapCreate(float, float, int32_t, MapDataForm, MsProgress*, MapState* map) {
  EDASSERTMSG(!map->environment, "environment made twice");
  map->environment = EnvCreateDefault(map->params.bounds);
}

// The block is always packed, whatever form the map declares.
bool EnvMapImport(MapDataForm, const wchar*, int32_t, uint32_t, uint32_t size, const void* data, const wchar* names,
            MsProgress*, MapState* map) {
  EDASSERTMSG(!map->environment, "environment made twice");
  map->environment = EnvImport(map->params.bounds, size, data, names, map->terrain, map->water);
  // A failed import leaves the pointer null and returns before the zones are told of it.
  if (!map->environment) return false;
  // The zones come earlier in every load list that has an environment.
  EDASSERTMSG(map->zones, "environment made before the zones");
  ZnSetEnvironment(map->zones, map->environment);
  return true;
}

void EnvMapDestroy(MapDataForm, MapState* map) {
  // The zones were given this pointer at import, so it is taken from them before the environment
  // is destroyed.
  if (map->zones) ZnSetEnvironment(map->zones, nullptr);
  EnvDestroy(map->environment);
  // Null lets a later create or import pass its assertion, and turns the forwarding functions into
  // no-ops.
  map->environment = nullptr;
}

[[maybe_unused]] const bool s_envMapRow = [] {
  MapChunkTypeRegister(MAP_CHUNK_ENVIRONMENT, EnvMapCreate, EnvMapImport, EnvMapDestroy, nullptr);
  return true;
}();
}  // namespace

// The seconds are ignored: EnvFade copies the settings in one go.
void MapEnvFade(uint32_t target, uint32_t source, float /*seconds*/) {
  MapState* map = MapGetCurrent();
  if (map && map->environment) EnvFade(map->environment, target, source);
}

void MapGetEnvShadowInfo(uint32_t kind, uint32_t out[5]) {
  EDASSERTMSG(kind <= 1, "MapGetEnvShadowInfo: kind above 1");
  MapState* map = MapGetCurrent();
  if (!map || !map->environment) {
    // All five values are written, so the caller gets defined zeros without an environment.
    for (int i = 0; i < 5; ++i) out[i] = 0;
    return;
  }
  if (kind == 0)
    EnvGetShadowInfo(map->environment, out);
  else
    EnvGetShadowInfoAlt(map->environment, out);
}

void MapEnvSelectLight(uint32_t kind) {
  MapState* map = MapGetCurrent();
  if (map && map->environment) EnvSelectLight(map->environment, kind);
}

uint32_t MapEnvGetWaterKind() {
  MapState* map = MapGetCurrent();
  return map && map->environment ? EnvGetWaterKind(map->environment) : 0;
}

void MapStartFireworks(const wchar* const textures[4], const wchar* skyTexture, const wchar* sound,
                       uint32_t variant) {
  MapState* map = MapGetCurrent();
  if (map && map->environment) EnvStartFireworks(map->environment, textures, skyTexture, sound, variant);
}

void MapStopFireworks() {
  MapState* map = MapGetCurrent();
  if (map && map->environment) EnvStopFireworks(map->environment);
}
