// The groundcover zone set's entry points: creation and destruction, the
// objects it asks, the per-frame camera update that moves the level windows,
// the collection of every placement for path and sight building, and the
// zones' row of the map's chunk table.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Map/ZnDataApi.h"
#include "Engine/Map/ZnDrawApi.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Level windows grow with the square of the multiplier; the settings use 1
// and 2, and this keeps a stray value from asking for gigabytes of rings.
constexpr uint32_t kDistanceScaleMax = 8;
constexpr float kCell0 = 96;
// Camera cells beyond any map; keeps the conversion defined.
constexpr float kCameraCellLimit = 1 << 24;

uint32_t g_distanceScale = 1;
constexpr ZnMapHooks kDefaultHooks{ZnClusterAtlasBuild, ZnClustersBuildRect, ZnClustersReleaseRect,
                                   ZnMapGatherVisible,  ZnHookInitAlpha,     ZnMapReleaseDrawing};
ZnMapHooks g_hooks = kDefaultHooks;

void CheckSet(const ZnZoneSet* set) { EDASSERTMSG(set, "ZnApi: no zone set"); }

int32_t CameraCell(float v) {
  return static_cast<int32_t>(std::clamp(std::floor(v / kCell0), -kCameraCellLimit, kCameraCellLimit));
}

// The windows after the camera went from cell `from` to cell `to`.
void FollowCamera(ZnZoneSet* set, const int32_t from[2], const int32_t to[2]) {
  const bool jump = std::abs(int64_t(to[0]) - from[0]) > 32 || std::abs(int64_t(to[1]) - from[1]) > 32;
  for (uint32_t level = ZN_LEVEL_COUNT - 1; level >= 1; --level) {
    const int32_t x = to[0] >> level, y = to[1] >> level;
    if (jump || (from[0] >> level) != x || (from[1] >> level) != y) ZnLevelMoveWindow(set, level, x, y);
  }
  if (jump) {
    ZnLevelMoveWindow(set, 0, to[0] & ~3, to[1] & ~3);
    return;
  }
  // Level 0 moves by whole cluster blocks; the quotient truncates toward
  // zero, as the block grid of the windows does.
  const int32_t qx = to[0] / 4, qy = to[1] / 4;
  if (from[0] / 4 != qx || from[1] / 4 != qy) ZnLevelMoveWindow(set, 0, 4 * qx, 4 * qy);
}

}  // namespace

void ZnMapSetHooks(const ZnMapHooks& hooks) { g_hooks = hooks; }
const ZnMapHooks& ZnMapGetHooks() { return g_hooks; }
const ZnMapHooks& ZnMapDefaultHooks() { return kDefaultHooks; }

void ZnSetDistanceScale(uint32_t scale) { g_distanceScale = std::clamp(scale, 1u, kDistanceScaleMax); }
uint32_t ZnGetDistanceScale() { return g_distanceScale; }

ZnZoneSet* ZnCreate(const float bounds[4], uint32_t mapFlags) {
  ZnZoneSet* set = new ZnZoneSet;
  std::memcpy(set->bounds, bounds, sizeof(set->bounds));
  set->mapFlags = mapFlags;
  set->defs.distanceScale = g_distanceScale;
  ZnMapInit(&set->map, bounds, mapFlags, g_distanceScale, true);
  // A set without zones places nothing, so a map too large for the
  // partition still gets its (empty) zones.
  if (!ZnPopInit(&set->pop, bounds, true)) ZnPopInit(&set->pop, bounds, false);
  return set;
}

void ZnDestroy(ZnZoneSet* set) {
  CheckSet(set);
  if (g_hooks.releaseMap) g_hooks.releaseMap(set);
  delete set;
}

void ZnSetTerrain(ZnZoneSet* set, TrnTerrain* terrain) {
  CheckSet(set);
  set->pop.terrain = terrain;
}

void ZnSetEnvironment(ZnZoneSet* set, EnvState* environment) {
  CheckSet(set);
  set->pop.environment = environment;
}

bool ZnMapFinishImport(ZnZoneSet* set) {
  if (g_hooks.buildAtlas && !g_hooks.buildAtlas(set)) return false;
  ZnReserveInstanceSlots(set);
  ZnMapPopulateAll(set);
  return true;
}

void ZnUpdate(ZnZoneSet* set, const Vec3& eye, const Vec3& target) {
  CheckSet(set);
  ZnMap* map = &set->map;
  if (!std::isfinite(eye.x) || !std::isfinite(eye.y)) return;  // no cell to follow
  if (eye.x != map->eye.x || eye.y != map->eye.y) {
    const int32_t from[2] = {CameraCell(map->eye.x), CameraCell(map->eye.y)};
    const int32_t to[2] = {CameraCell(eye.x), CameraCell(eye.y)};
    map->eye = eye;
    map->target = target;
    map->stale = 1;
    if (map->withLevels && (from[0] != to[0] || from[1] != to[1])) FollowCamera(set, from, to);
  } else if (target.x != map->target.x || target.y != map->target.y || target.z != map->target.z) {
    map->target = target;
    map->stale = 1;
  }
  if (!map->stale) return;
  const Vec3 d = Vec3Diff(map->target, map->eye);
  const float length = std::sqrt(Vec3LengthSq(d));
  // A camera on its target has no direction: the last one stays.
  if (length > 0 && std::isfinite(length)) {
    map->direction = Vec3Scaled(d, 1 / length);
    map->distance = length;
  } else {
    map->distance = 0;
  }
  if (g_hooks.gatherVisible) g_hooks.gatherVisible(set);
  map->stale = 0;
}

void ZnCollectPlacements(ZnZoneSet* set, uint32_t firstLevel, bool onlySolid, Array<ZnPlacement>* out) {
  CheckSet(set);
  EDASSERTMSG(firstLevel < ZN_LEVEL_COUNT, "ZnApi: collecting from a level above 4");
  EDASSERTMSG(out, "ZnApi: collecting without a list");
  ZnMap* map = &set->map;
  if (!map->withLevels) return;
  ZnSetCollectList(set, out, onlySolid);
  int32_t saved[ZN_LEVEL_COUNT][4];
  for (uint32_t l = ZN_LEVEL_COUNT; l-- > firstLevel;) {
    std::memcpy(saved[l], map->levels[l].window, sizeof(saved[l]));
    ZnReleaseRect(set, l, saved[l]);
  }

  const ZnLevel& base = map->levels[firstLevel];
  const int32_t* b = base.bounds;
  for (int64_t y0 = b[1]; y0 < b[3]; y0 += base.ringHeight)
    for (int64_t x0 = b[0]; x0 < b[2]; x0 += base.ringWidth) {
      int32_t win[ZN_LEVEL_COUNT][4];
      win[firstLevel][0] = int32_t(x0);
      win[firstLevel][1] = int32_t(y0);
      win[firstLevel][2] = int32_t(std::min<int64_t>(x0 + base.ringWidth, b[2]));
      win[firstLevel][3] = int32_t(std::min<int64_t>(y0 + base.ringHeight, b[3]));
      for (uint32_t k = firstLevel + 1; k < ZN_LEVEL_COUNT; ++k) {
        const ZnLevel& lk = map->levels[k];
        const int32_t* below = win[k - 1];
        int32_t* w = win[k];
        w[0] = std::max((below[0] >> 1) - 1, lk.bounds[0]);
        w[1] = std::max((below[1] >> 1) - 1, lk.bounds[1]);
        w[2] = std::min({(below[2] + 1) >> 1, lk.bounds[2], w[0] + lk.ringWidth});
        w[3] = std::min({(below[3] + 1) >> 1, lk.bounds[3], w[1] + lk.ringHeight});
      }
      for (uint32_t l = ZN_LEVEL_COUNT; l-- > firstLevel;) {
        ZnLevel* level = &map->levels[l];
        std::memcpy(level->window, win[l], sizeof(win[l]));
        ZnLevelResetRing(level, win[l][0], win[l][1]);
        ZnPopulateRect(set, l, win[l]);
      }
      for (uint32_t l = ZN_LEVEL_COUNT; l-- > firstLevel;) ZnReleaseRect(set, l, win[l]);
    }

  ZnSetCollectList(set, nullptr, false);
  for (uint32_t l = ZN_LEVEL_COUNT; l-- > firstLevel;) {
    ZnLevel* level = &map->levels[l];
    std::memcpy(level->window, saved[l], sizeof(saved[l]));
    ZnLevelResetRing(level, saved[l][0], saved[l][1]);
    ZnPopulateRect(set, l, saved[l]);
  }
  map->stale = 1;
}

// ---- The zones' row of the map's chunk table -------------------------------------------

namespace {

void ZnApiBounds(const MapParams& params, float out[4]) {
  out[0] = params.bounds.x0;
  out[1] = params.bounds.y0;
  out[2] = params.bounds.x1;
  out[3] = params.bounds.y1;
}

// The characters of the names of a double-zero-terminated list, without the
// empty name that ends it (it is no model name).
uint32_t PoolChars(const wchar* names) {
  if (!names) return 0;
  const wchar* p = names;
  while (*p) {
    while (*p) ++p;
    ++p;
  }
  return static_cast<uint32_t>(p - names);
}

void ZonesCreate(float, float, int32_t, MapDataForm, MsProgress*, MapState* map) {
  EDASSERTMSG(!map->zones, "zones made twice");
  float bounds[4];
  ZnApiBounds(map->params, bounds);
  map->zones = ZnCreate(bounds, map->params.flags);
}

bool ZonesImport(MapDataForm, const wchar*, int32_t, uint32_t, uint32_t size, const void* data, const wchar* names,
                 MsProgress*, MapState* map) {
  EDASSERTMSG(!map->zones, "zones made twice");
  float bounds[4];
  ZnApiBounds(map->params, bounds);
  map->zones = ZnImport(bounds, map->params.flags, data ? size : 0, static_cast<const uint8_t*>(data), names,
                        PoolChars(names));
  return map->zones != nullptr;
}

void ZonesDestroy(MapDataForm form, MapState* map) {
  EDASSERTMSG(form == MapDataForm::Bloated, "zones destroyed in a form other than Bloated");
  ZnDestroy(map->zones);
  map->zones = nullptr;
}

bool ZonesBloat(MapDataForm target, int32_t, uint32_t size, const void* data, const wchar* names,
                MapBloatContext* context, MsProgress*, Array<uint8_t>* output) {
  if (target != MapDataForm::Bloated) return true;
  EDASSERTMSG(!context->zones, "zones made twice");
  float bounds[4];
  ZnApiBounds(context->params, bounds);
  const uint32_t before = output->Count();
  if (!ZnBloat(bounds, context->params.flags, data ? size : 0, static_cast<const uint8_t*>(data), output))
    return false;
  // The expanded block can still be refused (a name list shorter than the
  // definitions' models, say): that is the map's data, so the step fails.
  context->zones = ZnImport(bounds, context->params.flags, output->Count() - before, output->Data() + before, names,
                            PoolChars(names));
  return context->zones != nullptr;
}

void ZonesBloatFree(MapBloatContext* context) {
  if (!context->zones) return;
  ZnDestroy(context->zones);
  context->zones = nullptr;
}

[[maybe_unused]] const bool s_znApiRow = [] {
  MapChunkTypeRegister(MAP_CHUNK_ZONES, ZonesCreate, ZonesImport, ZonesDestroy, ZonesBloat, ZonesBloatFree);
  return true;
}();

}  // namespace
