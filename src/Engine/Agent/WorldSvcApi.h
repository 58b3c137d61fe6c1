#pragma once
// The calls that the agent world and the world-state clients make into the
// map, renderer and download layer, gathered in one table so that a test can
// stand in for the world around them. World-state code calls these only
// through WorldSvcGet(); the default entries are the real functions.
//
// Entries are added here as their functions are built, under the defining
// module's names.
#include "Archive/DnApi.h"
#include "Engine/Environment/EnvApi.h"
#include "Engine/Environment/PostProcApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapTerrainApi.h"

#include <cstdint>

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
  // entries (null: they are dropped). The map does not have it yet: the
  // entry is null until it does, and callers skip a null entry.
  void (*MapSetMusicHook)(void (*play)(uint32_t entry));
};

// The table in use.
const WorldSvc& WorldSvcGet();
// The table of the real functions.
const WorldSvc& WorldSvcDefaults();
// Puts `table` in use (null: the defaults) and answers the table it replaced.
// The caller keeps `table` alive while it is in use. Tests only.
const WorldSvc* WorldSvcInstall(const WorldSvc* table);
