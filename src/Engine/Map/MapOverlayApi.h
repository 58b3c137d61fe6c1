#pragma once
// Map overlays: textured patches laid on the current map's surface
// (selection rings, area markers, blob shadows, decals). Each is a circle or
// a rectangle around a placed position, its geometry gathered from the ground
// or from the prop under it and rebuilt only when it moves, changes shape or
// the camera moves; its texture layers pulse and turn by time. Game thread
// only.
//
// Overlays are held by HMapOverlay handles; closing the last one destroys the
// overlay and takes it off its map's list. An overlay outlives its map
// safely: the map's end detaches it, and it then draws nothing.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Path/PathApi.h"

#include <cstdint>

struct MapState;
struct MapOverlayList;

using HMapOverlay = HandleRec*;  // access key 'ovrl'; close with HandleClose

// Layer flags.
enum : uint32_t {
  MAP_OVERLAY_ALPHA_PULSE = 0x1,
  MAP_OVERLAY_ALT_BLEND = 0x2,
  MAP_OVERLAY_SCALE_PULSE = 0x4,
  MAP_OVERLAY_EXTRA_STAGE = 0x8,
  MAP_OVERLAY_ROTATION = 0x10,
};

// A layer's values: 0-2 the alpha pulse's amount, phase and frequency, 3-5
// the scale pulse's, 6 the rotation speed in radians per second.
constexpr uint32_t MAP_OVERLAY_VALUES = 7;

struct MapOverlayValue {
  uint32_t layer;
  uint32_t index;  // 0-6
  float value;
};

// A circle of `radius` (1 or less counts as 1) with one layer per texture;
// `layerFlags` (may be null: none) gives each layer's flags. Without a
// current map the overlay starts detached.
HMapOverlay MapOverlayCreate(uint32_t layerCount, const HandleRec* const* textures, float radius,
                             const uint32_t* layerFlags);
// A rectangle (left, bottom, right, top) relative to the position; right must
// exceed left and top bottom (fatal otherwise), and each side is widened to
// at least 1.
HMapOverlay MapOverlayCreateAt(const float rect[4], uint32_t layerCount, const HandleRec* const* textures,
                               const uint32_t* layerFlags);
// Places the overlay at `position`, turned by `direction` (cosine, sine); the
// same placement as before changes nothing.
void MapOverlaySet(HMapOverlay overlay, const PathPosition& position, const Vec2& direction);
// Colour bytes red, green, blue, alpha.
void MapOverlaySetColor(HMapOverlay overlay, const uint8_t colour[4]);
void MapOverlaySetAlpha(HMapOverlay overlay, uint8_t alpha);
// The texture shrinks by `factor` (at most 1, fatal otherwise).
void MapOverlaySetFactor(HMapOverlay overlay, float factor);
// A circle of that radius (1 or less counts as 1).
void MapOverlaySetRadius(HMapOverlay overlay, float radius);
// A rectangle, checked and widened as by MapOverlayCreateAt.
void MapOverlaySetBounds(HMapOverlay overlay, const float rect[4]);
// Layer `layer` (below the layer count, fatal otherwise) takes `texture`.
void MapOverlaySetTexture(HMapOverlay overlay, uint32_t layer, HandleRec* texture);
// A new handle on the layer's texture (the index checked as above).
HandleRec* MapOverlayGetLayerTexture(HMapOverlay overlay, uint32_t layer);
// Sets layer values; indices out of range, and values that fail
// MapOverlayCheckValues afterwards, are fatal.
void MapOverlaySetValues(HMapOverlay overlay, uint32_t count, const MapOverlayValue* values);
void MapOverlayHide(HMapOverlay overlay);
void MapOverlayShow(HMapOverlay overlay);

// ---- The map's side ---------------------------------------------------------------------

// Every overlay of the list rebuilds its geometry at the next draw (the camera moved).
void MapOverlayListInvalidate(MapOverlayList* list);
// Advances the list's time, rebuilds what needs it and appends the model of
// every shown overlay to `drawList`. A null list has nothing to draw.
void MapOverlayListDraw(MapOverlayList* list, MapState* map, float seconds, Array<HandleRec*>* drawList);
// The map's end: every overlay still held by a handle is detached (one
// line names how many) and the list is freed.
void MapOverlayListDestroy(MapState* map);
