#pragma once
// The area map's projection: which map pixels the window shows and how its
// frame points turn into map points. Two kinds share one slot table: the
// following kind (the game window) keeps its centre inside the bounds at the
// game context's map zoom (1 to 3.5) and follows the player; the fixed kind
// (embedded in the world map, frame style bit 4096) always shows its map's
// area at zoom 1 and gives up the part of its frame the parent clips away.
#include "Base/rtl/RtlMathApi.h"
#include "Game/Windows/Map/GmMapApi.h"

#include <cstdint>

struct GmMapProjection;
// The slots in their order: destroy, clampView (size and centre in and
// out), zoom, follows, setCentre.
struct GmMapProjectionOps {
  void (*destroy)(GmMapProjection* p);
  void (*clampView)(GmMapProjection* p, Vec2* size, Vec2* centre);
  float (*zoom)(const GmMapProjection* p);
  uint32_t (*follows)(const GmMapProjection* p);
  void (*setCentre)(GmMapProjection* p, Vec2 point, bool jump);
};

struct GmMapProjection {
  const GmMapProjectionOps* ops = nullptr;
  Vec2 lastPoint{0, 0};
  uint32_t frame = 0;
  Vec2 viewSize{1, 1};
  Vec2SmoothDampState spring{1.0f, {0, 0}, {0, 0}, {0, 0}};
  GmMapRectI bounds;
  uint32_t region = 0;
  GmMapRectI missionArea;
};

constexpr uint32_t GM_MAP_STYLE_FIXED = 4096;
constexpr float GM_MAP_ZOOM_MIN = 1.0f, GM_MAP_ZOOM_MAX = 3.5f;

extern const GmMapProjectionOps GmMapProjectionFollow;
extern const GmMapProjectionOps GmMapProjectionFixed;

// The kind by the frame's style, its map-pixel rect and bounds from the current map.
GmMapProjection* GmMapProjectionCreate(uint32_t frame, uint32_t style);
void GmMapProjectionDestroy(GmMapProjection* p);
// The current map's area and bounds in map pixels: with its own picture one
// map pixel a terrain cell from (0, 0); otherwise its place on the continent,
// bounded by the continent's content (or by the area when the two do not meet).
void GmMapProjectionAreas(GmMapRectI* missionArea, GmMapRectI* bounds);

// The follow kind's clamp: per axis inside the bounds shrunk by half the
// visible size, or the bounds' middle when they are narrower.
Vec2 GmMapProjectionClamp(const GmMapRectI& bounds, Vec2 viewSize, float zoom, Vec2 centre);
// The fixed kind's clampView over the frame's visible rect after the
// parent's clipping (left, top, right, bottom).
void GmMapProjectionFixedClamp(const GmMapRectF& visible, Vec2* size, Vec2* centre);
// A point of -1..1 frame space (y up) as a map point.
Vec2 GmMapProjectionScreenToMap(const GmMapProjection* p, Vec2 point);
Vec2 GmMapProjectionMapToWorld(const GmMapProjection* p, Vec2 map);
// Stores the zoom (kept in 1 to 3.5) in the game context and re-centres on the target at once.
void GmMapProjectionSetZoom(GmMapProjection* p, float zoom);
// The map pixels the window shows now (after clampView).
GmMapRectF GmMapProjectionVisibleRect(GmMapProjection* p);
// Whether a map point lies inside the visible rect shrunk by `margin` on every side.
bool GmMapProjectionInside(GmMapProjection* p, Vec2 point, float margin);
