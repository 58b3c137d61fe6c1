#pragma once
// The calls that the agent world and the world-state clients make into the
// map, renderer and download layer, gathered in one table so that a test can
// stand in for the world around them. World-state code calls these only
// through WorldSvcGet(); the default entries are the real functions.
//
// Entries are added here as their functions are built, under the defining
// module's names.
#include "Archive/DnApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Environment/EnvApi.h"
#include "Engine/Environment/PostProcApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Model/MdlServicesApi.h"
#include "Engine/Map/MapTerrainApi.h"
#include "Engine/Model/MdlServicesApi.h"
#include "Engine/Props/PrApi.h"
#include "Engine/Props/StApi.h"

#include <cstdint>

// What the map props call to tint the textures of a prop that has an owner:
// the texture being loaded, the owner agent and the prop's flag.
using MapPropTintProc = void (*)(HGrTexture texture, uint32_t owner, uint32_t flag);

struct WorldSvc {
  // ---- The current map
  bool (*MapExists)();
  int (*MapGetCurrentId)();
  MapRect (*MapGetRect)();
  // ---- Path data
  bool (*MapPathIsUpToDate)();
  // ---- The map's environment: settings of region `source` into `target`, at once
  void (*MapEnvFade)(uint32_t target, uint32_t source, float seconds);
  // ---- The terrain's tasks run (non-zero) or are suspended (MapTerrainSetUpdating)
  void (*MapTerrainEnableTasks)(int32_t enable);
  // ---- Renderer
  void (*GrTextureAdjustColor)(HGrTexture texture, float brightness, float contrast, float hue,
                               float saturation, float value);
  // ---- Downloads
  void (*DnRequestFiles)(uint32_t count, const uint32_t* ids, uint32_t flags);
  int (*DnWhenReady)(DnWaitProc proc, int list);
  void (*DnCancelWhenReady)(DnWaitProc proc);
  void (*DnFlushRequests)();
  bool (*DnTrackIsMode2)();
  void (*DnSetPaused)(int paused);
  // ---- The current map's terrain
  // The ground's altitude at (x, y); 0 without a terrain or off it.
  float (*MapGetTerrainAltitude)(float x, float y);
  // ---- Post-processing effect (amounts 0 to 1, colours 0xAARRGGBB)
  void (*PostProcStartFade)(float seconds);
  void (*PostProcSetAmountTarget)(float amount);
  // Motion blur amount and magnification factor.
  void (*PostProcSetPairTarget)(float amount, float factor);
  void (*PostProcStopFade)(float seconds);
  // Grade: tint colour, tint amount and saturation.
  void (*PostProcSetColorTarget)(uint32_t colour, float tintAmount, float saturation);
  // ---- The map's music slot: the procedure that plays the server's music
  // entries (null: they are dropped).
  void (*MapSetMusicHook)(void (*play)(uint32_t entry));
  // ---- The current map's path queries. A null entry (a test's table)
  // answers as a map without path data (nothing pathable, no obstacle, no walk).
  // Whether the position lies on the map's path planes.
  bool (*MapIsPointPathable)(const AgPos& position);
  // Seconds until a circle of `radius` moving from `start` with `velocity`
  // meets an obstacle (above 536,870.9375: none), looking only inside `limit`
  // (min x, min y, max x, max y); the obstacle's centre and radius go out.
  float (*MapPathLineWalk)(const AgPos& start, const float velocity[2], float radius, const float limit[4],
                           float centre[2], float* obstacleRadius);
  // Way points (at most `capacity`) of a walk from `start` along `walk`;
  // answers their number, 0 when no walk is possible.
  uint32_t (*MapWalkDirection)(const AgPos& start, const float walk[2], uint32_t capacity, AgPos* points);
  // ---- The current map's props, by key (nothing without a map or prop).
  int (*MapPropPlaySequence)(uint32_t propKey, uint32_t sequenceKey, uint32_t playMode);
  // The tint of a colour record of five colour-matrix values; refreshes the model.
  void (*MapPropSetTint)(uint32_t propKey, const float colour[5]);
  // Reloads one model slot's texture (slots 1 and 2 drop a tint).
  int (*MapPropLoadSlotTexture)(uint32_t propKey, uint32_t slot);
  // Owner 0 with a null procedure removes them.
  void (*MapPropSetTintOwner)(uint32_t propKey, uint32_t owner, MapPropTintProc tint);
  void (*MapPropSetPathEnabled)(uint32_t propKey, int32_t plane, int enabled);
  // State 1 open, 2 blocked.
  void (*MapSetSightObjectState)(uint32_t key, uint32_t state);
  // The walking distance between two positions, at most limit + 1 (no
  // route). Null: the straight distance (open ground).
  float (*MapPathDistance)(const AgPos& from, const AgPos& to, float limit);
  // Way points (at most `capacity`) of a walk from `start` towards `target`
  // searching up to `limit`; answers their number, 0 when no walk is possible.
  uint32_t (*MapWalkToPoint)(const AgPos& start, const AgPos& target, float limit, uint32_t capacity,
                             AgPos* points);
  // The number of path planes of the current map's path data (0: none).
  // Planes sent by the server are checked against it before a path query
  // sees them. Null: no path data.
  uint32_t (*MapPathPlaneCount)();
  // The current map's ground altitude at (x, y), `scale` the query's
  // footprint radius. Null (a test's table): callers take the terrain's
  // altitude (MapGetTerrainAltitude).
  float (*MapGetAltitude)(float x, float y, float scale);
  // ---- The current map in and out of cinematic mode (terrain, props, groundcover)
  void (*MapCinematicBegin)();
  void (*MapCinematicEnd)();
  // ---- Models: starts reading a model file ahead of its first use.
  int (*ModelPreloadFile)(const wchar* name);
};

// The agents' forms of the map's path and altitude queries (MapQueryApi.h):
// agent positions in and out, a walk along a direction sliding along walls,
// at most 64 way points a call.
bool WorldSvcIsPointPathable(const AgPos& position);
float WorldSvcPathLineWalk(const AgPos& start, const float velocity[2], float radius, const float limit[4],
                           float centre[2], float* obstacleRadius);
uint32_t WorldSvcWalkDirection(const AgPos& start, const float walk[2], uint32_t capacity, AgPos* points);
float WorldSvcPathDistance(const AgPos& from, const AgPos& to, float limit);
uint32_t WorldSvcWalkToPoint(const AgPos& start, const AgPos& target, float limit, uint32_t capacity, AgPos* points);
float WorldSvcGetAltitude(float x, float y, float scale);

// The table in use.
const WorldSvc& WorldSvcGet();
// The table of the real functions.
const WorldSvc& WorldSvcDefaults();
// Puts `table` in use (null: the defaults) and answers the table it replaced.
// The caller keeps `table` alive while it is in use. Tests only.
const WorldSvc* WorldSvcInstall(const WorldSvc* table);
