#pragma once
// The overlay records behind HMapOverlay and the map's list of them.
#include "Engine/Map/MapOverlayApi.h"

#include "Base/rtl/HandleApi.h"

#include <vector>

// Bits of MapOverlay::flags.
enum : uint32_t {
  MAP_OVERLAY_CIRCLE = 0x1,   // else a rectangle
  MAP_OVERLAY_REBUILD = 0x2,  // its geometry is due at the next draw
  MAP_OVERLAY_HIDDEN = 0x4,
};

struct MapOverlayLayer {
  HandleRec* texture = nullptr;  // held
  uint32_t flags = 0;
  float values[MAP_OVERLAY_VALUES] = {};
};

struct MapOverlay : CHandleObject {
  ~MapOverlay() override;

  uint8_t colour[4] = {255, 255, 255, 255};  // red, green, blue, alpha
  Vec2 direction{1, 0};                       // cosine, sine
  uint32_t flags = 0;
  HandleRec* geoset = nullptr;  // the surface under it, or none
  uint32_t key = 0;             // the geometry queries' key of that surface
  std::vector<MapOverlayLayer> layers;
  HandleRec* material = nullptr;
  HandleRec* model = nullptr;  // none while there is no surface
  PathPosition position;
  float radius = 1;      // a rectangle's half diagonal
  float rect[4] = {};    // left, bottom, right, top, relative to the position
  Vec2 texScale{};
  float inverseFactor = 1;
  MapOverlayList* list = nullptr;  // none once detached
  MapOverlay* prev = nullptr;
  MapOverlay* next = nullptr;
};

struct MapOverlayList {
  double time = 0;  // seconds
  MapOverlay* first = nullptr;
  MapOverlay* last = nullptr;
  bool rebuildAll = false;
};

MapOverlay* MapOverlayFromHandle(HMapOverlay overlay);
// One stage per layer, in layer order.
HandleRec* MapOverlayBuildMaterial(const MapOverlay* overlay);
bool MapOverlayCheckValues(const MapOverlay* overlay);
// New geometry from the ground or the prop under the overlay; a new model
// when it changed.
void MapOverlayRebuild(MapOverlay* overlay, MapState* map);
// The layer's animation at time `t`: part colour and texture transform.
void MapOverlayUpdateLayer(MapOverlay* overlay, uint32_t layer, double t);
