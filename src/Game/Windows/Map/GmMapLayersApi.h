#pragma once
// The area map's layers: each draws one part of the window in its
// projection's camera, map pixels rendered at (x, -y). The window calls the
// operations below through the slot table; a null slot is the default
// (nothing, or 0 for click).
#include "Game/Windows/Map/GmMapProjectionApi.h"

#include <cstdint>
#include <vector>

struct GmMapLayer;
struct GmMapLayerOps {
  void (*destroy)(GmMapLayer* layer, uint32_t free);
  void (*update)(GmMapLayer* layer, float dt);
  uint32_t (*click)(GmMapLayer* layer, const void* mouse);
  void (*hover)(GmMapLayer* layer, const void* mouse);
  void (*event)(GmMapLayer* layer, uint32_t event, const void* record);
  void (*zoomChanged)(GmMapLayer* layer);
  void (*draw)(GmMapLayer* layer);
  void (*drawTop)(GmMapLayer* layer);
};

struct GmMapLayer {
  const GmMapLayerOps* ops = nullptr;
  GmMapProjection* projection = nullptr;
};

// The calls with their defaults.
void GmMapLayerDestroy(GmMapLayer* layer);
void GmMapLayerUpdate(GmMapLayer* layer, float dt);
uint32_t GmMapLayerClick(GmMapLayer* layer, const void* mouse);
void GmMapLayerHover(GmMapLayer* layer, const void* mouse);
void GmMapLayerEvent(GmMapLayer* layer, uint32_t event, const void* record);
void GmMapLayerZoomChanged(GmMapLayer* layer);
void GmMapLayerDraw(GmMapLayer* layer);
void GmMapLayerDrawTop(GmMapLayer* layer);

// ---- The map's own picture ---------------------------------------------------------------------
constexpr uint32_t GM_MAP_TERRAIN_TILE = 256;  // pixels a side of a picture tile
constexpr float GM_MAP_TERRAIN_BAND = 32;

struct GmMapLayerTerrain : GmMapLayer {
  HandleRec* border = nullptr;
  GmMapRectF borderBuiltFor;  // render space
  uint32_t hasBorder = 0;
  HandleRec* picture = nullptr;
};

// A DXT1 picture of width x height pixels (its blocks row by row) cut into
// 256 x 256 tiles, row by row: each tile's 64 x 64 blocks, zero beyond the
// picture. Blocks missing at the end of `blocks` count as zero too.
void GmMapTerrainCut(const uint8_t* blocks, size_t bytes, uint32_t width, uint32_t height, uint32_t* cols,
                     uint32_t* rows, std::vector<std::vector<uint8_t>>* tiles);
// Whether the border built for `built` must be built anew for `visible`
// (render-space rects): only when the visible rect leaves it.
bool GmMapTerrainBorderStale(uint32_t hasBorder, const GmMapRectF& built, const GmMapRectF& visible);
// The layer over the current map's picture (none when it is not DXT1).
GmMapLayerTerrain* GmMapLayerTerrainCreate(GmMapProjection* projection);
