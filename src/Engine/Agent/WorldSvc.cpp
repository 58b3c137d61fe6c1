// The table of the world's services and its test seam.
#include "Engine/Agent/WorldSvcApi.h"

#include "Engine/Map/MapQueryApi.h"

#include <algorithm>

namespace {

// Adapts the map's path and altitude queries to agent positions and keeps the table of world calls
// that WorldSvcGet hands out. Each adapter converts its positions with WsPath and calls the map;
// the two walk queries collect way points in a local array before copying them out. The table in
// use is one shared pointer, which starts at the defaults and changes only through
// WorldSvcInstall.
constexpr uint32_t kWsWalkPoints = 64;

PathPosition WsPath(const AgPos& p) { return {p.x, p.y, int32_t(p.plane), nullptr}; }

// Copies only the first `count` entries, so the caller's array must hold that many; entries past
// them keep their old contents.
uint32_t WsAgentPoints(uint32_t count, const PathPosition* from, AgPos* points) {
  for (uint32_t i = 0; i < count; ++i) points[i] = {from[i].x, from[i].y, uint32_t(from[i].plane), 0};
  return count;
}

}  // namespace

bool WorldSvcIsPointPathable(const AgPos& position) { return MapIsPointPathable(WsPath(position)); }

float WorldSvcPathLineWalk(const AgPos& start, const float velocity[2], float radius, const float limit[4],
                           float centre[2], float* obstacleRadius) {
  // Starts at zero because `centre` is written whether or not an obstacle was met.
  Vec2 c{0, 0};
  const float t = MapPathLineWalk(WsPath(start), {velocity[0], velocity[1]}, radius, limit, &c, obstacleRadius);
  centre[0] = c.x, centre[1] = c.y;
  return t;
}

uint32_t WorldSvcWalkDirection(const AgPos& start, const float walk[2], uint32_t capacity, AgPos* points) {
  PathPosition out[kWsWalkPoints];
  uint32_t count = 0;
  // `out` holds 64 points, so a capacity of 100 is cut to 64 while 10 stays 10.
  capacity = std::min(capacity, kWsWalkPoints);
  if (capacity == 0) return 0;
  MapWalkDirection(WsPath(start), {walk[0], walk[1]}, false, capacity, &count, out);
  return WsAgentPoints(count, out, points);
}

float WorldSvcPathDistance(const AgPos& from, const AgPos& to, float limit) {
  return MapPathDistance(WsPath(from), WsPath(to), limit, false);
}

uint32_t WorldSvcWalkToPoint(const AgPos& start, const AgPos& target, float limit, uint32_t capacity, AgPos* points) {
  PathPosition out[kWsWalkPoints];
  uint32_t count = 0;
  capacity = std::min(capacity, kWsWalkPoints);
  if (capacity == 0) return 0;
  MapWalkToPoint(WsPath(start), WsPath(target), limit, capacity, &count, out);
  return WsAgentPoints(count, out, points);
}

float WorldSvcGetAltitude(float x, float y, float scale) { return MapGetAltitude({x, y, 0, nullptr}, scale); }

namespace {

// Filled by position, so the order must match WorldSvc's fields. Neighbours of the same type, such
// as MapCinematicBegin and MapCinematicEnd, would swap without a compile error.
const WorldSvc kDefaults = {
    MapExists,
    MapGetCurrentId,
    MapGetRect,
    MapPathIsUpToDate,
    MapEnvFade,
    MapTerrainEnableTasks,
    GrTextureAdjustColor,
    DnRequestFiles,
    DnWhenReady,
    DnCancelWhenReady,
    DnFlushRequests,
    DnTrackIsMode2,
    DnSetPaused,
    MapGetTerrainAltitude,
    PostProcStartFade,
    PostProcSetAmountTarget,
    PostProcSetPairTarget,
    PostProcStopFade,
    PostProcSetColorTarget,
    MapSetMusicHook,
    WorldSvcIsPointPathable,
    WorldSvcPathLineWalk,
    WorldSvcWalkDirection,
    // The map props.
    MapPropPlaySequence,
    MapPropSetTint,
    MapPropLoadSlotTexture,
    MapPropSetTintOwner,
    MapPropSetPathEnabled,
    MapSetSightObjectState,
    // The path queries of the movement tracks.
    WorldSvcPathDistance,
    WorldSvcWalkToPoint,
    MapPathPlaneCount,
    // The map's altitude query.
    WorldSvcGetAltitude,
    MapCinematicBegin,
    MapCinematicEnd,
    ModelPreloadFile,
};
const WorldSvc* s_current = &kDefaults;

}  // namespace

const WorldSvc& WorldSvcGet() { return *s_current; }
const WorldSvc& WorldSvcDefaults() { return kDefaults; }

const WorldSvc* WorldSvcInstall(const WorldSvc* table) {
  const WorldSvc* old = s_current;
  // Null selects the defaults, so the pointer is never null and WorldSvcGet can dereference it
  // unchecked. Passing the returned table back in restores the earlier state.
  s_current = table ? table : &kDefaults;
  return old;
}
