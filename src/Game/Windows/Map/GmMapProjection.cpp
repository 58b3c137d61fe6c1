// The area map's projection: its two kinds, the clamps, and the conversions
// between frame points, map pixels and the map's world.
#include "Base/rtl/AssertApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Map/MapApi.h"
#include "Game/Compass/CompassApi.h"
#include "Game/View/GmContextApi.h"
#include "Game/Windows/Map/GmMapProjectionApi.h"

#include <algorithm>
#include <cmath>

namespace {

// Decides which part of the map a window shows and converts points between the window and the map.
// A projection keeps a bounds rect, a view size and a spring whose current value is the shown
// centre. Two operation tables set its behaviour: one follows a given point at the shared zoom,
// the other stays on the mission area at zoom 1. Creation picks the table from the style, and the
// public functions reach zoom, centring and view clamping through it. The view size must be set
// before centring, as the clamp depends on it.
float GmMapProjZoomOf(const GmMapProjection* p) { return p->ops->zoom(p); }

Vec2 GmMapProjAreaCentre(const GmMapRectI& r) {
  // The division is done in float, so an odd sum keeps its half: 0 and 301 give 150.5.
  return {float(r.left + r.right) / 2, float(r.top + r.bottom) / 2};
}

void GmMapProjDestroy(GmMapProjection* p) { delete p; }

// ---- Follow kind
void GmMapProjFollowClampView(GmMapProjection*, Vec2*, Vec2*) {}
float GmMapProjFollowZoom(const GmMapProjection*) {
  // The zoom lives in the context, not in the projection, so all following projections share it.
  // It is clamped on reading as well as on setting.
  return std::clamp(GmContextMapZoom(), GM_MAP_ZOOM_MIN, GM_MAP_ZOOM_MAX);
}
uint32_t GmMapProjFollowFollows(const GmMapProjection*) { return 1; }
void GmMapProjFollowSetCentre(GmMapProjection* p, Vec2 point, bool jump) {
  // The target itself is clamped, so the spring does not settle beyond the bounds.
  const Vec2 c = GmMapProjectionClamp(p->bounds, p->viewSize, GmMapProjZoomOf(p), point);
  p->spring.target = c;
  if (jump) {
    p->spring.current = c;
    // Leftover velocity would carry the view away from the point it just jumped to.
    p->spring.velocity = {0, 0};
  }
}

// ---- Fixed kind
void GmMapProjFixedClampView(GmMapProjection* p, Vec2* size, Vec2* centre) {
  // With no frame there is no clip to apply, so size and centre stay as given.
  if (!p->frame) return;
  // The part of the frame its parents leave, from the frame's top-left corner, y down.
  const FrRect clip = FrGetClipRect(p->frame);
  Vec2 pos{}, own{};
  FrGetGeometry(p->frame, &pos, &own, nullptr, nullptr);
  // Frame coordinates have y up, so the top offset is the frame's upper edge minus the clip's:
  // position 100, height 400 and clip edge 450 give 50.
  const float left = clip.x0 - pos.x, top = (pos.y + own.y) - clip.y1;
  GmMapProjectionFixedClamp({left, top, left + (clip.x1 - clip.x0), top + (clip.y1 - clip.y0)}, size, centre);
}
float GmMapProjFixedZoom(const GmMapProjection*) { return 1.0f; }
uint32_t GmMapProjFixedFollows(const GmMapProjection*) { return 0; }
void GmMapProjFixedSetCentre(GmMapProjection* p, Vec2, bool) {
  // The asked point and the jump flag are ignored; the centre comes from the mission area each
  // time.
  const Vec2 c = GmMapProjectionClamp(p->bounds, p->viewSize, 1.0f, GmMapProjAreaCentre(p->missionArea));
  p->spring.current = p->spring.target = c;
  p->spring.velocity = {0, 0};
}

}  // namespace

const GmMapProjectionOps GmMapProjectionFollow = {GmMapProjDestroy, GmMapProjFollowClampView, GmMapProjFollowZoom,
                                                  GmMapProjFollowFollows, GmMapProjFollowSetCentre};
const GmMapProjectionOps GmMapProjectionFixed = {GmMapProjDestroy, GmMapProjFixedClampView, GmMapProjFixedZoom,
                                                 GmMapProjFixedFollows, GmMapProjFixedSetCentre};

void GmMapProjectionAreas(GmMapRectI* missionArea, GmMapRectI* bounds) {
  if (GmMapHasAreaImage()) {
    const MapRect r = MapGetRect();
    // World size becomes whole map pixels, rounded down; a negative size ends as 0 in the rect
    // below.
    const int32_t w = int32_t(std::floor((r.x1 - r.x0) / GM_MAP_WORLD_PER_PIXEL));
    const int32_t h = int32_t(std::floor((r.y1 - r.y0) / GM_MAP_WORLD_PER_PIXEL));
    *missionArea = *bounds = {0, 0, std::max(w, 0), std::max(h, 0)};
    return;
  }
  const uint32_t map = MsCliGetMapId();
  GmMapRectI area = GmMapMissionArea(map);
  // An all-zero area counts as none: the map's position stands in as a rect of no size, whose
  // centre is that point.
  if (GmMapRectAllZero(area)) {
    const ViewPoint pos = GmMapMissionOf(map).mapPos();
    area = {pos.x, pos.y, pos.x, pos.y};
  }
  *missionArea = area;
  const GmMapRectI content = GmMapWorldOf(GmMapMissionOf(map).region()).contentRect();
  // Strict comparisons mean that rects sharing just an edge do not meet, while a zero-size area
  // inside the content does. On a meeting the bounds become the whole content, not the overlap.
  const bool meet = area.left < content.right && content.left < area.right && area.top < content.bottom &&
                    content.top < area.bottom;
  *bounds = meet ? content : area;
}

GmMapProjection* GmMapProjectionCreate(uint32_t frame, uint32_t style) {
  auto* p = new GmMapProjection;
  p->ops = (style & GM_MAP_STYLE_FIXED) ? &GmMapProjectionFixed : &GmMapProjectionFollow;
  p->frame = frame;
  p->region = GmMapMissionOf(MsCliGetMapId()).region();
  GmMapProjectionAreas(&p->missionArea, &p->bounds);
  // Needs the areas filled in above; until a real point arrives, the mission area's centre stands
  // for the last one.
  p->lastPoint = GmMapProjAreaCentre(p->missionArea);
  return p;
}

void GmMapProjectionDestroy(GmMapProjection* p) {
  if (p) p->ops->destroy(p);
}

Vec2 GmMapProjectionClamp(const GmMapRectI& bounds, Vec2 viewSize, float zoom, Vec2 centre) {
  // The zoom divides the view size below.
  EDASSERT(zoom > 0);
  const auto axis = [](float lo, float hi, float size, float v) {
    // Keeps the view's edges within the bounds. For bounds 0..1000 and a view of 400 at zoom 2,
    // 200 pixels show, so the centre stays in 100..900 and 50 becomes 100.
    if (hi - lo > size) return std::clamp(v, lo + size / 2, hi - size / 2);
    // Bounds no larger than the view are centred: 0..150 under 200 pixels gives 75.
    return (lo + hi) / 2;
  };
  return {axis(float(bounds.left), float(bounds.right), viewSize.x / zoom, centre.x),
          axis(float(bounds.top), float(bounds.bottom), viewSize.y / zoom, centre.y)};
}

void GmMapProjectionFixedClamp(const GmMapRectF& visible, Vec2* size, Vec2* centre) {
  // The full size is saved first, because *size is overwritten with the visible part.
  const float W = size->x, H = size->y;
  const float w = visible.right - visible.left, h = visible.bottom - visible.top;
  const float askedX = centre->x;
  *size = {w, h};
  if (visible.left < 1) centre->x += W - w;
  if (visible.top < 1) centre->y -= H - h;
  if (w < W) centre->x += (w - W) * (centre->x >= askedX ? 0.5f : -1.5f);
  // With a height of 400, 300 visible and top 0, the step above moved the centre up by 100 and
  // this one brings it back 50. The net 50 up matches a frame cut at the bottom.
  if (h < H) centre->y += (h - H) * -0.5f;
}

Vec2 GmMapProjectionScreenToMap(const GmMapProjection* p, Vec2 point) {
  const float z = GmMapProjZoomOf(p);
  const Vec2 c = p->spring.current;
  // The point runs from -1 to 1 across the view with y up, hence the minus. At a width of 800 and
  // zoom 2, x = 1 lands 200 map pixels right of the current centre.
  return {c.x + point.x * (p->viewSize.x / z) / 2, c.y - point.y * (p->viewSize.y / z) / 2};
}

Vec2 GmMapProjectionMapToWorld(const GmMapProjection* p, Vec2 map) { return GmMapMapToWorld(p->missionArea, map); }

void GmMapProjectionSetZoom(GmMapProjection* p, float zoom) {
  GmContextMapZoom() = std::clamp(zoom, GM_MAP_ZOOM_MIN, GM_MAP_ZOOM_MAX);
  // Comes after the zoom is stored, because the centre's allowed range depends on it; the jump
  // applies the new clamp at once instead of easing to it.
  p->ops->setCentre(p, p->spring.target, true);
}

GmMapRectF GmMapProjectionVisibleRect(GmMapProjection* p) {
  // Copies, so the clamp for a clipped frame does not alter the projection itself.
  Vec2 size = p->viewSize, centre = p->spring.current;
  p->ops->clampView(p, &size, &centre);
  const float z = GmMapProjZoomOf(p);
  // Half extents in map pixels: an 800 x 600 view at zoom 2 gives 200 and 150.
  const float hw = size.x / z / 2, hh = size.y / z / 2;
  return {centre.x - hw, centre.y - hh, centre.x + hw, centre.y + hh};
}

bool GmMapProjectionInside(GmMapProjection* p, Vec2 point, float margin) {
  const GmMapRectF r = GmMapProjectionVisibleRect(p);
  // A positive margin shrinks the rect on each side, and points exactly on the shrunken edge count
  // as inside.
  return point.x >= r.left + margin && point.x <= r.right - margin && point.y >= r.top + margin &&
         point.y <= r.bottom - margin;
}
