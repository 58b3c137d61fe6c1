#pragma once
// The current map: one map record per event context, kept in the context's
// property block, owning every object made from the map file. The objects
// are made and destroyed only through the chunk type table (MapFileApi.h),
// in the load-list order of the map's kind and its reverse. Every operation
// here runs on the thread that steps the context and finds the record
// through that context.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Map/MapParamsApi.h"

#include <cstdint>

// The map objects, each defined by the module that builds it.
struct LocSet;          // locations
struct PathMapSet;      // path maps
struct PeAdapter;       // outside path-finding adapter
struct PrPropSet;       // props
struct StSightSet;      // sight data
struct TrnTerrain;      // terrain
struct CollSet;         // collision outlines
struct CubeMapSet;      // cube maps
struct EnvState;        // environment
struct MapOverlayList;  // overlays
struct OccluderSet;     // occluders
struct ShrSet;          // shores
struct SoundMapSet;     // map sound sources
struct MapVisData;      // visibility data
struct MapWater;        // water
struct ZnZoneSet;       // groundcover zones

// Bits of MapState::passFlags.
constexpr uint32_t MAP_PASS_UPDATED = 1;       // an update ran since the record was made or the last render
constexpr uint32_t MAP_PASS_RESET_ASKED = 2;   // the first update's device reset request was made
// Bits of MapState::drawFlags (it starts with every bit set).
constexpr uint32_t MAP_DRAW_OVERLAYS = 1;      // the draw may rebuild the overlays
constexpr uint32_t MAP_DRAW_REFLECTION = 2;    // the update saw water that needs the reflection pass
constexpr uint32_t MAP_DRAW_LIST_STEP = 64;

struct MapState {
  int32_t kind = 0;  // MapKind
  MapParams params{};
  LocSet* locations = nullptr;
  MapMission mission;
  PathMapSet* path = nullptr;
  PeAdapter* pathEngine = nullptr;
  PrPropSet* props = nullptr;
  StSightSet* sight = nullptr;
  TrnTerrain* terrain = nullptr;
  CollSet* collision = nullptr;
  int32_t mapId = 0;
  uint32_t frame = 0;  // update counter
  Vec3 eye{}, target{}, up{};  // the camera of the last update
  uint32_t cinematic = 0;
  uint32_t passFlags = 0;
  CubeMapSet* cubeMaps = nullptr;
  uint32_t pathOverlay = 0;
  EnvState* environment = nullptr;
  MapLightSet* light = nullptr;
  MapOverlayList* overlays = nullptr;
  uint32_t drawFlags = ~0u;
  Array<HandleRec*> drawList{MAP_DRAW_LIST_STEP};  // model handles; empty between frames
  OccluderSet* occluders = nullptr;
  ShrSet* shores = nullptr;
  SoundMapSet* sounds = nullptr;
  MapVisData* visData = nullptr;
  MapWater* water = nullptr;
  ZnZoneSet* zones = nullptr;
};

// ---- The current map -------------------------------------------------------------------

// Stores `map` (null: no map) as the context's map, then destroys the map it
// replaced, when there was one and it is not `map`.
void MapSetCurrent(MapState* map);
// The context's map; null when there is none.
MapState* MapGetCurrent();
bool MapExists();
// The game's id of the current map; 0 without a map (setting it then does nothing).
int MapGetCurrentId();
void MapSetCurrentId(int id);

// ---- Operations on the current map's records ---------------------------------------------
// Without a map they answer their empty value.

// The parameters' bounds; all zero without a map.
MapRect MapGetRect();
// The entry `index` of mission list `list` (0-2); null when out of range.
const MapMissionEntry* MapMissionGetEntry(uint32_t list, uint32_t index);
// The number of entries of mission list `list`; 0 when out of range.
uint32_t MapMissionGetCount(uint32_t list);
// The mission data's loading camera. Without a map: a fatal assertion.
void MapGetLoadingCamera(Vec3* eye, Vec3* target);

// The names other modules call the same operations by.
inline void MapGetBounds(Vec2* minCorner, Vec2* maxCorner) {
  const MapRect r = MapGetRect();
  *minCorner = {r.x0, r.y0};
  *maxCorner = {r.x1, r.y1};
}
inline uint32_t MapMissionGetValue(uint32_t list) { return MapMissionGetCount(list); }

// ---- Forwarders to the current map's objects (defined by each object's module) ---------

// False when the current map's path data was marked out of date when it was
// expanded; true without a map or path maps (nothing to warn about).
bool MapPathIsUpToDate();
inline bool MapPathDataValid() { return MapPathIsUpToDate(); }
inline bool MapPathDataCurrent() { return MapPathIsUpToDate(); }
// The current map's water level; 0 without a map or water.
float MapGetWaterLevel();
