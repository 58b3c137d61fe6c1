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
#include "Engine/Services/MsProgressApi.h"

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
  Vec3 direction{0, 1, 0};     // its view direction, kept when the eye sits on the target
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

// ---- Loading and leaving ------------------------------------------------------------------

// The size of the default map, made when a map cannot be loaded.
constexpr float MAP_DEFAULT_SIZE = 6144.0f;

// Loads the named map as kind 0 and makes it current, falling back to the
// default map; true once a map is current. `flags` go to the importers;
// `callback` (may be null) hears (0, user, fraction) as the load advances.
// A null name is fatal.
bool MapLoad(const wchar* fileName, uint32_t flags, MsProgressProc callback, uint32_t user);
// MapLoadFile, installing what it made. When it made nothing: false with the
// current map left alone unless `allowDefault`, else the default map.
bool MapLoadOrDefault(const wchar* fileName, int32_t kind, uint32_t flags, Array<uint8_t>* bytes,
                      bool allowDefault, MsProgress* progress);
// A map record from `bytes` when they hold data, the default map for the name
// "(null)", else from the file: an archive id's stream 1, re-expanded once
// from its stream 0 when that fails, or a disk path. The file's bytes are
// copied into `bytes` when given. Null, logged, on failure.
MapState* MapLoadFile(const wchar* fileName, int32_t kind, uint32_t flags, Array<uint8_t>* bytes,
                      MsProgress* progress);
// Clears the visibility state, stops every sound with a 500 ms fade and
// removes the current map.
void MapLeave();

// ---- Settings (shared by every context) ----------------------------------------------------
// 0 visibility debug (0), 1 water and terrain detail (2), 2 the terrain's
// texture detail (kept by the terrain), 3 high detail (0 or 1).

// Settings 0 to 2; any other is fatal.
int32_t MapGetSetting(uint32_t setting);
// A setting above 3 is ignored.
void MapSetSetting(uint32_t setting, int32_t value);
// The terrain preferences on the current map's terrain; nothing without one.
void MapApplyTerrainPrefs();

// ---- The frame ------------------------------------------------------------------------------
// Per frame: MapUpdate, MapDrawReflection, MapDraw, then the caller draws its
// list. Each needs a current map (fatal without one).

// View stack 1 to a look-at from copies of eye and target moved by `mode`:
// 1 to the horizontal origin, 2 to height 0, 4 mirrored about `waterLevel`.
// Mode 0 is fatal.
void MapSetView(uint32_t mode, const Vec3& eye, const Vec3& target, const Vec3& up, float waterLevel);
// Moves every map object to the camera and writes the unit view direction
// (the last one when the eye sits on the target). Answers 1, or with the
// visibility debug setting on, whether its display was built.
int MapUpdate(const Vec3& eye, const Vec3& target, float seconds, const Vec3& up, Vec3* direction);
// The water reflection pass, when the last update saw water and the
// environment reflects; `models` (count of them) are the caller's.
void MapDrawReflection(uint32_t count, HandleRec* const* models, float seconds);
// The main pass into `list` (required); `extra` (may be null) takes the
// props' effects. `fogFlag` (may be null; then `fogColour` is required)
// answers 1 and the fog colour when the last update saw water.
void MapDraw(Array<HandleRec*>* list, Array<HandleRec*>* extra, float seconds, uint32_t* fogFlag,
             uint32_t* fogColour);
// A whole frame from another camera into `renderTarget` (a texture handle),
// or through post-processing when null; the game's camera is restored.
void MapRender(const Vec3& eye, const Vec3& target, const Vec3& up, HandleRec* renderTarget);

// ---- Developer toggles -----------------------------------------------------------------------

// Only logs that the view is not available.
void MapToggleOcclusionPlanes();
// The path maps' wall model in `colour` (bytes b, g, r, a), built or dropped.
void MapTogglePathDebug(uint32_t colour);
// The walkable ground shown on the terrain, or hidden again.
void MapTogglePathOverlay();
void MapToggleTerrainDebug();
// Does nothing: the hook left where a diagnostic had nothing to say.
void NoOpC(uint32_t value);
// Expands a path image (0 walkable, non-zero blocked; `sw` x `sh` bytes, top
// row first) into RGB 565 texels of at least its size, both sides powers of
// two: blocked area shades red from 0 to 15 by integer area resampling.
void MapPathImageExpand(const uint8_t* source, uint32_t sw, uint32_t sh, uint16_t* target, uint32_t tw, uint32_t th);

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
