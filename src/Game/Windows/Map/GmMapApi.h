#pragma once
// What every map window shares: the viewport that turns a zoom fraction and a
// scroll centre into the map pixels a frame shows, the conversion between a
// map's world units and its continent's map pixels, the location rules (where
// a location's marker sits, whether it is shown or a travel target), the
// player's home maps, and a typed view over the mission and world rows.
//
// Map pixels grow downward (y down), as the continent pictures are drawn;
// frame pixels grow upward. Rects in map pixels are (left, top, right,
// bottom) with top < bottom. One map pixel is 96 world units.
#include "Base/rtl/RtlHelpersApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Client/Const/ConstApi.h"

#include <cstdint>
#include <limits>

// ---- Rects -----------------------------------------------------------------------------------
struct GmMapRectF {
  float left = 0, top = 0, right = 0, bottom = 0;
};
struct GmMapRectI {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
inline bool GmMapRectEmpty(const GmMapRectI& r) { return !(r.left < r.right && r.top < r.bottom); }
inline bool GmMapRectAllZero(const GmMapRectI& r) {
  return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

// "No point": both coordinates +infinity.
constexpr float GM_MAP_NO_COORD = std::numeric_limits<float>::infinity();
inline Vec2 GmMapNoPoint() { return {GM_MAP_NO_COORD, GM_MAP_NO_COORD}; }
inline bool GmMapIsNoPoint(const Vec2& p) { return p.x == GM_MAP_NO_COORD && p.y == GM_MAP_NO_COORD; }

// World units per map pixel.
constexpr float GM_MAP_WORLD_PER_PIXEL = 96.0f;

// ---- Viewport ----------------------------------------------------------------------------------
// The spring record comes first: Vec2SmoothDamp steps the centre toward the
// target in place.
struct GmMapViewport {
  Vec2SmoothDampState spring{0.25f, {0, 0}, {0, 0}, {0, 0}};  // smooth time, centre, target, velocity
  Vec2 viewSize{1, 1};      // the frame's size in frame pixels
  float zoom = 0;           // 0 the whole content, 1 one map pixel per frame pixel
  GmMapRectF visibleRect;   // map pixels; a cache rebuilt when not valid
  uint32_t valid = 0;
  ViewPoint worldSize{0, 0};  // the continent's size in map pixels (ViewSetPoint)
  GmMapRectI content;         // the part of the continent that has a picture
};

void GmMapViewportSetContent(GmMapViewport* v, const GmMapRectI& content);
// Each stores and invalidates only when the value changes; a new view size
// clamps the target and moves the centre onto it.
void GmMapViewportSetViewSize(GmMapViewport* v, float w, float h);
void GmMapViewportSetZoom(GmMapViewport* v, float t);
// Nothing when `point` is the current centre; else the target (and with
// `jump` the centre too) becomes the point, clamped into the content.
void GmMapViewportSetTarget(GmMapViewport* v, Vec2 point, bool jump);
// Clamps the target into the content (the middle of an axis the view is
// longer than); with `jump` the centre takes the target.
void GmMapViewportClamp(GmMapViewport* v, bool jump);
// One spring step of `dt` seconds; answers the valid flag (0: the rect moved,
// refresh what depends on it).
uint32_t GmMapViewportUpdate(GmMapViewport* v, float dt);
GmMapRectF GmMapViewportVisibleRect(GmMapViewport* v);
// Map pixels per frame pixel across the visible rect, at most 1.
float GmMapViewportScale(GmMapViewport* v);
// The zoom transitions' ease: 3x² - 2x³.
inline float GmMapSmoothstep(float x) { return x * x * (3.0f - 2.0f * x); }

// ---- Mission and world rows ---------------------------------------------------------------------
// The map windows' names for the mission record's words.
struct GmMapMission {
  const ConstMissionRec* rec;
  uint32_t W(uint32_t i) const { return rec->words[i]; }
  int32_t I(uint32_t i) const { return static_cast<int32_t>(rec->words[i]); }
  // The continent row (word 1, MISSION_W_ZONE_CLASS).
  uint32_t region() const { return W(MISSION_W_ZONE_CLASS); }
  uint32_t type() const { return W(MISSION_W_KIND); }
  uint32_t flags() const { return W(MISSION_W_FLAGS); }
  uint32_t word10() const { return W(MISSION_W_WORLD_A); }
  uint32_t word11() const { return W(MISSION_W_WORLD_B); }
  uint32_t word14() const { return W(MISSION_W_WORLD_C); }
  // The map this location stands for when flag 0x8000000 is set (word 15,
  // MISSION_W_RELATED_MAP).
  uint32_t redirectMap() const { return W(MISSION_W_RELATED_MAP); }
  // The marker point in map pixels (words 16-17); 0, 0 none.
  ViewPoint mapPos() const { return {I(MISSION_W_POS_X), I(MISSION_W_POS_Y)}; }
  // Where the map sits on its continent (words 18-21), and where its
  // instances sit (words 22-25).
  GmMapRectI area() const {
    return {I(MISSION_W_RECT1), I(MISSION_W_RECT1 + 1), I(MISSION_W_RECT1 + 2), I(MISSION_W_RECT1 + 3)};
  }
  GmMapRectI instanceArea() const {
    return {I(MISSION_W_RECT2), I(MISSION_W_RECT2 + 1), I(MISSION_W_RECT2 + 2), I(MISSION_W_RECT2 + 3)};
  }
  // The data-file id of its world-map image (word 26, MISSION_W_WORLD_IMAGE).
  uint32_t mapImage() const { return W(MISSION_W_WORLD_IMAGE); }
  // The title's text id (word 29, MISSION_W_NAME).
  uint32_t titleText() const { return W(MISSION_W_NAME); }
};
// No map (the mission client's 877, while observing or between maps) is no
// mission: a record of zero words (no area, picture nor title).
inline GmMapMission GmMapMissionOf(uint32_t map) {
  static const ConstMissionRec kGmMapNoMission{};
  return {map < CONST_MAP_COUNT ? ConstGetMission(map) : &kGmMapNoMission};
}

enum : uint32_t {
  GM_MAP_FLAG_UNAVAILABLE = 0x20,
  GM_MAP_FLAG_PORT = 0x10000,  // never locked
  GM_MAP_FLAG_NO_PATH_DOTS = 0x40000,
  GM_MAP_FLAG_REDIRECT = 0x8000000,
};

// A continent row's tiles and picture.
struct GmMapWorld {
  const ConstWorldRec* rec;
  uint32_t artSet() const { return rec->words[0]; }
  ViewPoint detailTiles() const { return P(1); }
  ViewPoint baseTiles() const { return P(3); }
  uint32_t baseTextureSize() const { return rec->words[5]; }
  ViewPoint exploredTiles() const { return P(6); }
  // The part of the continent that has a picture, in map pixels.
  GmMapRectI contentRect() const {
    return {static_cast<int32_t>(rec->words[8]), static_cast<int32_t>(rec->words[9]),
            static_cast<int32_t>(rec->words[10]), static_cast<int32_t>(rec->words[11])};
  }

 private:
  ViewPoint P(uint32_t i) const {
    return {static_cast<int32_t>(rec->words[i]), static_cast<int32_t>(rec->words[i + 1])};
  }
};
inline GmMapWorld GmMapWorldOf(uint32_t row) { return {ConstGetWorld(row)}; }

// ---- Coordinates and location rules -------------------------------------------------------------
// A point of the current map (world units) on its continent through `area`;
// an empty area sends every point to its corner.
Vec2 GmMapWorldToMap(const GmMapRectI& area, Vec2 world);
Vec2 GmMapMapToWorld(const GmMapRectI& area, Vec2 map);
// The rect a map takes on its continent, by the current instance type.
GmMapRectI GmMapMissionArea(uint32_t map);
// A location's marker point in map pixels, or no point.
Vec2 GmMapLocationPoint(const GmMapRectI& shownArea, uint32_t map);

enum : uint32_t {
  GM_MAP_STATUS_TRAVEL = 1,  // info panel and travel
  GM_MAP_STATUS_TAG = 2,
  GM_MAP_STATUS_NEAR = 4,
};
uint32_t GmMapLocationStatus(uint32_t map);
// 0..4; 4 off region 2.
uint32_t GmMapLevelStatus(uint32_t map);
inline uint32_t GmMapStatusFromFlag(uint32_t flag) { return flag == 0 ? 1 : flag == 1 ? 2 : 5; }
// The active quest's map, CONST_MAP_NONE without one.
uint32_t GmMapPlayerMissionId();

// The player's home maps for region row `region` (0-8): at most 7 ids.
constexpr uint32_t GM_MAP_HOME_MAX = 8;
struct GmMapHomeList {
  uint32_t ids[GM_MAP_HOME_MAX] = {};
  uint32_t count = 0;
};
void GmMapHomeMaps(uint32_t region, GmMapHomeList* out);
inline uint32_t GmMapShowPathDots(uint32_t instanceType, uint32_t mapFlags) {
  return instanceType != 0 && !(mapFlags & GM_MAP_FLAG_NO_PATH_DOTS) ? 1u : 0u;
}

// ---- Models -------------------------------------------------------------------------------------
// Render space is (x, -y) of map pixels: the rects below are map-pixel rects.
struct HandleRec;
using GmMapModel = HandleRec*;       // a renderer model; close with HandleClose
using GmMapMaterial = HandleRec*;    // a renderer material, the caller's
// cols x rows cells of textures w x h texels over `rect`, one part per cell
// with material x + cols * y; `drop` 1 makes neighbours share their border
// texel (each cell one texel unit shorter on each axis).
GmMapModel GmMapGridModel(const GmMapRectF& rect, uint32_t cols, uint32_t rows, uint32_t texW, uint32_t texH,
                          uint32_t drop, const GmMapMaterial* materials);
// A fade that is full outside `inner` and falls to nothing `width` inside
// its edges; the outer rect bounds the full part. The second form gives an
// existing edge model new geometry of the same layout.
GmMapModel GmMapEdgeModel(const GmMapRectF& inner, const GmMapRectF& outer, float width);
void GmMapEdgeModelRebuild(GmMapModel model, const GmMapRectF& inner, const GmMapRectF& outer, float width);
// A unit quad centred on the origin showing the picture file `image`, on
// model layer 6 (the compass calls it through the windows seam).
GmMapModel GmMapBuildIconModelOwn(const wchar* image);
// The edge model's texture rows: 255 in row 0 down to 0 in row 31.
constexpr uint32_t GM_MAP_EDGE_SIDE = 32;
inline uint8_t GmMapEdgeRamp(uint32_t row) { return uint8_t(255 - row * 255 / (GM_MAP_EDGE_SIDE - 1)); }
