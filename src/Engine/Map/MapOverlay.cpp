// Map overlays: creation and settings, the geometry gathered from the ground
// or a prop, the layers' animation, and the map's list that draws them.
#include "Engine/Map/MapOverlayInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapQueryApi.h"
#include "Engine/Map/TrnQueryApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Props/PrApi.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr uint32_t kMovlKey = HandleKey("ovrl");
// Indexed as MapOverlayUpdateLayer reads them: 0 to 2 are the alpha pulse's depth, phase and rate,
// 3 to 5 the same for the scale pulse, and 6 the turn in radians per second. The defaults give an
// alpha cycle of two seconds, two scale cycles a second and a full turn in eight seconds.
constexpr float kMovlDefaults[MAP_OVERLAY_VALUES] = {0.5f, 0, 0.5f, 0.1f, 0, 2.0f, 0.7853982f};
// Material codes handed to the renderer as they are.
constexpr uint32_t kMovlCode = 7, kMovlCodeExtra = 8;
constexpr uint32_t kMovlBlend = 2432, kMovlBlendAlt = 2458;
constexpr uint32_t kMovlMaterialFlags = 64, kMovlSortOrder = 4;
constexpr float kMovlLift = -0.5f;  // half a unit above the surface (z points down)
constexpr double kMovlTwoPi = 2 * std::numbers::pi;

// Alpha comes separately so that a pulse can replace it; c[3] is not read. Bytes 0x11, 0x22, 0x33
// with alpha 0x80 give 0x80112233.
uint32_t MovlArgb(const uint8_t c[4], uint8_t alpha) {
  return uint32_t(alpha) << 24 | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
}

// The rectangle becomes the circle's bounding square. The scale takes -r..r to -0.5..0.5, which
// MapOverlayUpdateLayer then shifts to 0..1; a radius of 50 gives 0.01.
void MovlCircle(MapOverlay* o, float radius) {
  // Also keeps the texture scale finite.
  const float r = radius > 1.0f ? radius : 1.0f;
  o->flags |= MAP_OVERLAY_CIRCLE;
  o->radius = r;
  o->rect[0] = o->rect[1] = -r;
  o->rect[2] = o->rect[3] = r;
  o->texScale = {0.5f / r, 0.5f / r};
}

void MovlCheckRectangle(const float rect[4]) {
  EDASSERTMSG(rect, "MapOverlay: no rectangle");
  EDASSERTMSG(rect[2] > rect[0] && rect[3] > rect[1],
              "MapOverlay: a rectangle whose right or top is not beyond its left or bottom");
}

// Each side is widened to at least 1, which bounds the divisions below. The radius is half the
// diagonal: a 30 by 40 rectangle gets 25.
void MovlRectangle(MapOverlay* o, const float rect[4]) {
  MovlCheckRectangle(rect);
  o->flags &= ~MAP_OVERLAY_CIRCLE;
  o->rect[0] = rect[0];
  o->rect[1] = rect[1];
  o->rect[2] = rect[2] < rect[0] + 1 ? rect[0] + 1 : rect[2];
  o->rect[3] = rect[3] < rect[1] + 1 ? rect[1] + 1 : rect[3];
  const float w = o->rect[2] - o->rect[0], h = o->rect[3] - o->rect[1];
  o->radius = 0.5f * std::sqrt(w * w + h * h);
  // The negative y scale flips the texture, so the rect[3] edge lands on coordinate 0 and the
  // rect[1] edge on 1. Circles are not flipped.
  o->texScale = {1 / w, -1 / h};
}

// Adding at the tail makes the draw order the order of creation.
void MovlAppend(MapOverlayList* list, MapOverlay* o) {
  o->list = list;
  o->prev = list->last;
  o->next = nullptr;
  if (list->last)
    list->last->next = o;
  else
    list->first = o;
  list->last = o;
}

// A null list marks an overlay that is on no list, so the destructor may call this again after
// MapOverlayListDestroy has detached it.
void MovlUnlink(MapOverlay* o) {
  MapOverlayList* list = o->list;
  if (!list) return;
  (o->prev ? o->prev->next : list->first) = o->next;
  (o->next ? o->next->prev : list->last) = o->prev;
  o->list = nullptr;
  o->prev = o->next = nullptr;
}

void MovlCheckLayers(uint32_t layerCount, const HandleRec* const* textures) {
  EDASSERTMSG(layerCount > 0 && textures, "MapOverlay: no layers");
  for (uint32_t i = 0; i < layerCount; ++i) EDASSERTMSG(textures[i], "MapOverlay: a layer without a texture");
}

HMapOverlay MovlCreate(uint32_t layerCount, const HandleRec* const* textures, const uint32_t* layerFlags,
                       MapOverlay* o) {
  // Both create functions end here, with the shape already set in o. The handle returned at the
  // end stands for o from then on.
  o->layers.resize(layerCount);
  for (uint32_t i = 0; i < layerCount; ++i) {
    MapOverlayLayer& layer = o->layers[i];
    // Each layer holds its own reference, released by the destructor or by MapOverlaySetTexture,
    // so the caller's handles stay the caller's.
    layer.texture = HandleDuplicate(const_cast<HandleRec*>(textures[i]));
    layer.flags = layerFlags ? layerFlags[i] : 0;
    for (uint32_t v = 0; v < MAP_OVERLAY_VALUES; ++v) layer.values[v] = kMovlDefaults[v];
  }
  // Must follow the loop, as the material is built from the layers' textures and flags.
  o->material = MapOverlayBuildMaterial(o);
  // Nothing is gathered until the first draw.
  o->flags |= MAP_OVERLAY_REBUILD;
  // An overlay made while no map is current joins no list, then or later, and so is never drawn by
  // MapOverlayListDraw.
  if (MapState* map = MapGetCurrent()) {
    if (!map->overlays) map->overlays = new MapOverlayList();
    MovlAppend(map->overlays, o);
  }
  return HandleCreate(o, "HMapOverlay", kMovlKey);
}

MapOverlayLayer& MovlLayer(MapOverlay* o, uint32_t layer) {
  EDASSERTMSG(layer < o->layers.size(), "MapOverlay: layer index out of range");
  return o->layers[layer];
}

// Without a model there is nothing to colour yet; MapOverlayRebuild passes the stored colour when
// it makes one.
void MovlSetPartColour(MapOverlay* o, uint8_t alpha) {
  if (o->model) GrModelSetPartColor(o->model, 0, MovlArgb(o->colour, alpha));
}

// The geometry under the overlay into its geoset; true when it changed.
bool MovlGather(MapOverlay* o, MapState* map) {
  const PathPosition& p = o->position;
  uint32_t changed = 0;
  // Plane 0 is the terrain; any other plane is looked up as a surface of a prop.
  if (p.plane != 0) {
    int32_t prop = -1, subPlane = -1;
    // Path data comes from the map file: a plane or prop it does not hold is no surface.
    if (!map->path || !map->props || !PathGetProp(map->path, uint32_t(p.plane), &prop, &subPlane)) return false;
    // The signs are tested before the casts, which would turn -1 into a huge index.
    if (prop < 0 || subPlane < 0 || uint32_t(prop) >= PrGetCount(map->props)) return false;
    HModel model = PrGetPropModel(map->props, uint32_t(prop));
    if (!model) return false;
    float height = 0;
    MapQueryAltitude(p, &height, o->radius);
    // On a prop the gathering goes by radius even for a rectangle, whose radius is its half
    // diagonal. The geoset and key carry over from call to call, and changed tells whether a new
    // model is needed.
    ModelIntersectRay(model, {p.x, p.y, height}, uint32_t(subPlane) + 1, o->radius, &o->geoset, &o->key, &changed);
    HandleClose(model);
    return changed != 0;
  }
  if (!map->terrain) return false;
  if (o->flags & MAP_OVERLAY_CIRCLE) {
    TrnQueryGeoCircle(map->terrain, {p.x, p.y, o->radius}, &o->geoset, &o->key, &changed);
    return changed != 0;
  }
  // Turns the rectangle's corners into the world. Direction (0, 1) leaves them unturned and (1, 0)
  // is a quarter turn: with the position at (100, 200), the local corner (10, 0) goes to (100,
  // 210). MapOverlayUpdateLayer applies the inverse, so the two must change together, and both
  // expect a direction of length 1.
  const float c = o->direction.x, s = o->direction.y;
  const float* r = o->rect;
  const Vec2 local[4] = {{r[0], r[1]}, {r[0], r[3]}, {r[2], r[3]}, {r[2], r[1]}};
  Vec2 corners[4];
  for (int i = 0; i < 4; ++i) {
    const Vec2 q = local[i];
    corners[i] = {p.x + s * q.x - c * q.y, p.y + c * q.x + s * q.y};
  }
  TrnQueryGeoQuad(map->terrain, corners, &o->geoset, &o->key, &changed);
  return changed != 0;
}

}  // namespace

MapOverlay::~MapOverlay() {
  // Comes first so that the list never points at an overlay whose handles are being released.
  MovlUnlink(this);
  HandleReleaseIfSet(&model);
  HandleReleaseIfSet(&geoset);
  HandleReleaseIfSet(&material);
  for (MapOverlayLayer& layer : layers) HandleReleaseIfSet(&layer.texture);
}

MapOverlay* MapOverlayFromHandle(HMapOverlay overlay) {
  EDASSERTMSG(overlay, "MapOverlay: no overlay");
  return static_cast<MapOverlay*>(HandleGetObject(overlay, kMovlKey));
}

// ---- Creation and settings --------------------------------------------------------------

HMapOverlay MapOverlayCreate(uint32_t layerCount, const HandleRec* const* textures, float radius,
                             const uint32_t* layerFlags) {
  MovlCheckLayers(layerCount, textures);
  auto* o = new MapOverlay();
  MovlCircle(o, radius);
  return MovlCreate(layerCount, textures, layerFlags, o);
}

HMapOverlay MapOverlayCreateAt(const float rect[4], uint32_t layerCount, const HandleRec* const* textures,
                               const uint32_t* layerFlags) {
  // The checks come before the allocation and before MovlRectangle widens thin sides.
  MovlCheckRectangle(rect);
  MovlCheckLayers(layerCount, textures);
  auto* o = new MapOverlay();
  MovlRectangle(o, rect);
  return MovlCreate(layerCount, textures, layerFlags, o);
}

void MapOverlaySet(HMapOverlay overlay, const PathPosition& position, const Vec2& direction) {
  MapOverlay* o = MapOverlayFromHandle(overlay);
  const PathPosition& p = o->position;
  // Setting the same placement again, as a caller may do every frame, costs no new gathering.
  if (p.x == position.x && p.y == position.y && p.plane == position.plane && o->direction.x == direction.x &&
      o->direction.y == direction.y)
    return;
  o->position = position;
  o->direction = direction;
  o->flags |= MAP_OVERLAY_REBUILD;
}

void MapOverlaySetColor(HMapOverlay overlay, const uint8_t colour[4]) {
  MapOverlay* o = MapOverlayFromHandle(overlay);
  EDASSERTMSG(colour, "MapOverlaySetColor: no colour");
  if (o->colour[0] == colour[0] && o->colour[1] == colour[1] && o->colour[2] == colour[2] &&
      o->colour[3] == colour[3])
    return;
  // A colour change needs no rebuild, since the part colour can be set on the existing model.
  for (int i = 0; i < 4; ++i) o->colour[i] = colour[i];
  MovlSetPartColour(o, o->colour[3]);
}

void MapOverlaySetAlpha(HMapOverlay overlay, uint8_t alpha) {
  MapOverlay* o = MapOverlayFromHandle(overlay);
  if (o->colour[3] == alpha) return;
  o->colour[3] = alpha;
  MovlSetPartColour(o, alpha);
}

void MapOverlaySetFactor(HMapOverlay overlay, float factor) {
  MapOverlay* o = MapOverlayFromHandle(overlay);
  EDASSERTMSG(factor <= 1.0f, "MapOverlaySetFactor: a factor above 1");
  // The inverse multiplies the texture scale, so a factor of 0.5 doubles the coordinates and the
  // image fills the middle half of the shape in each direction.
  o->inverseFactor = 1 / factor;
  o->flags |= MAP_OVERLAY_REBUILD;
}

void MapOverlaySetRadius(HMapOverlay overlay, float radius) {
  MapOverlay* o = MapOverlayFromHandle(overlay);
  // This also turns a rectangle overlay into a circle; MapOverlaySetBounds does the reverse.
  MovlCircle(o, radius);
  o->flags |= MAP_OVERLAY_REBUILD;
}

void MapOverlaySetBounds(HMapOverlay overlay, const float rect[4]) {
  MapOverlay* o = MapOverlayFromHandle(overlay);
  MovlRectangle(o, rect);
  o->flags |= MAP_OVERLAY_REBUILD;
}

void MapOverlaySetTexture(HMapOverlay overlay, uint32_t layer, HandleRec* texture) {
  MapOverlay* o = MapOverlayFromHandle(overlay);
  MapOverlayLayer& l = MovlLayer(o, layer);
  EDASSERTMSG(texture, "MapOverlaySetTexture: no texture");
  // The new reference is taken before the old one is released, so passing the layer's present
  // texture is fine.
  HandleRec* held = HandleDuplicate(texture);
  HandleReleaseIfSet(&l.texture);
  l.texture = held;
  // The material is made from the textures, so a new texture needs a new material. The old one is
  // released only after the new one exists.
  HandleRec* material = MapOverlayBuildMaterial(o);
  HandleReleaseIfSet(&o->material);
  o->material = material;
  if (o->model) GrModelSetMaterial(o->model, o->material);
  o->flags |= MAP_OVERLAY_REBUILD;
}

HandleRec* MapOverlayGetLayerTexture(HMapOverlay overlay, uint32_t layer) {
  MapOverlay* o = MapOverlayFromHandle(overlay);
  // The caller gets a reference of its own and has to close it.
  return HandleDuplicate(MovlLayer(o, layer).texture);
}

void MapOverlaySetValues(HMapOverlay overlay, uint32_t count, const MapOverlayValue* values) {
  MapOverlay* o = MapOverlayFromHandle(overlay);
  EDASSERTMSG(count == 0 || values, "MapOverlaySetValues: no values");
  for (uint32_t i = 0; i < count; ++i) {
    const MapOverlayValue& v = values[i];
    MapOverlayLayer& layer = MovlLayer(o, v.layer);
    EDASSERTMSG(v.index < MAP_OVERLAY_VALUES, "MapOverlaySetValues: value index out of range");
    layer.values[v.index] = v.value;
  }
  // The check runs once, after every value is written. Pulsing layers that must agree therefore
  // have to be changed together in one call. No rebuild is flagged, because the values are read
  // afresh at each draw.
  EDASSERTMSG(MapOverlayCheckValues(o), "MapOverlaySetValues: the layers' values fail the check");
}

// Hiding leaves the overlay on the list with its model, and a set MAP_OVERLAY_REBUILD flag stays
// set until it is drawn again.
void MapOverlayHide(HMapOverlay overlay) { MapOverlayFromHandle(overlay)->flags |= MAP_OVERLAY_HIDDEN; }
void MapOverlayShow(HMapOverlay overlay) { MapOverlayFromHandle(overlay)->flags &= ~MAP_OVERLAY_HIDDEN; }

// ---- Material, values, geometry and animation --------------------------------------------

HandleRec* MapOverlayBuildMaterial(const MapOverlay* o) {
  const uint32_t n = uint32_t(o->layers.size());
  std::vector<HandleRec*> textures(n);
  std::vector<uint32_t> codes(n), blends(n);
  std::vector<int32_t> sets(n, -1), transforms(n);
  for (uint32_t i = 0; i < n; ++i) {
    const MapOverlayLayer& l = o->layers[i];
    textures[i] = l.texture;
    // Gives 7 for a plain layer and 15 with the extra stage.
    codes[i] = kMovlCode + (l.flags & MAP_OVERLAY_EXTRA_STAGE ? kMovlCodeExtra : 0);
    blends[i] = l.flags & MAP_OVERLAY_ALT_BLEND ? kMovlBlendAlt : kMovlBlend;
    // Layer i uses texture transform i, the slot MapOverlayUpdateLayer fills through
    // GrModelSetTexTransform.
    transforms[i] = int32_t(i);
  }
  return GrMaterialCreate(n, textures.data(), codes.data(), blends.data(), sets.data(), transforms.data(),
                          kMovlMaterialFlags, kMovlSortOrder);
}

bool MapOverlayCheckValues(const MapOverlay* o) {
  const MapOverlayLayer* pulse = nullptr;
  for (const MapOverlayLayer& l : o->layers) {
    const float* v = l.values;
    if (l.flags & MAP_OVERLAY_ALPHA_PULSE) {
      // The comparisons are negated as a whole so that a value that is not a number fails too.
      if (!(v[0] > 0 && v[0] <= 1) || !(v[2] >= 0)) return false;
      // One alpha for the whole model: every pulsing layer must agree.
      if (pulse && (pulse->values[0] != v[0] || pulse->values[1] != v[1] || pulse->values[2] != v[2])) return false;
      // Comparing with the latest pulsing layer is enough, since it already matched the ones
      // before it.
      pulse = &l;
    }
    if ((l.flags & MAP_OVERLAY_SCALE_PULSE) && (!(v[3] > 0 && v[3] <= 1) || !(v[5] >= 0))) return false;
  }
  return true;
}

void MapOverlayRebuild(MapOverlay* o, MapState* map) {
  // An unchanged or failed gathering keeps the present model.
  if (!MovlGather(o, map)) return;
  HandleReleaseIfSet(&o->model);
  // Here the surface changed to nothing, so the overlay is left without a model and
  // MapOverlayListDraw skips it.
  if (!o->geoset) return;
  const HandleRec* geometry = o->geoset;
  const uint32_t colour = MovlArgb(o->colour, o->colour[3]);
  o->model = GrModelCreate(1, &geometry, &o->material, nullptr, &colour);
  EDASSERTMSG(o->model, "MapOverlay: no model");
  // The lift is set on a pushed identity, so whatever the object stack held does not reach the
  // model, and the pop restores it. Without the lift the overlay would lie in the same plane as
  // the surface it was gathered from.
  GrTransPush(GR_STACK_OBJECT);
  GrTransIdentity(GR_STACK_OBJECT);
  GrTransTranslate(GR_STACK_OBJECT, {0, 0, kMovlLift});
  GrModelSetTransform(o->model, 0);
  GrTransPop(GR_STACK_OBJECT, 1);
}

void MapOverlayUpdateLayer(MapOverlay* o, uint32_t layer, double t) {
  const MapOverlayLayer& l = MovlLayer(o, layer);
  if (!o->model) return;
  const float* v = l.values;
  if (l.flags & MAP_OVERLAY_ALPHA_PULSE) {
    // Swings between the set alpha and that alpha times 1 - v[0]. With alpha 200, depth 0.5, phase
    // 0 and rate 0.5 it is 100 at t = 0 and 200 one second later. The result goes to the model
    // only; o->colour keeps the set value, so the pulse does not build on itself.
    const double a = o->colour[3] * (1 - (std::cos(kMovlTwoPi * v[2] * (v[1] + t)) + 1) * v[0] * 0.5);
    // Values that are no number leave the colour as set.
    const uint8_t alpha = std::isfinite(a) ? uint8_t(std::lround(std::clamp(a, 0.0, 255.0))) : o->colour[3];
    MovlSetPartColour(o, alpha);
  }
  float c = o->direction.x, s = o->direction.y;
  // The angle replaces the placement's direction instead of adding to it. Only the texture turns;
  // the gathered outline stays.
  if (l.flags & MAP_OVERLAY_ROTATION) {
    const double angle = v[6] * t;
    c = float(std::cos(angle));
    s = float(std::sin(angle));
  }
  float sx = o->texScale.x * o->inverseFactor, sy = o->texScale.y * o->inverseFactor;
  if (l.flags & MAP_OVERLAY_SCALE_PULSE) {
    // Dividing makes the image's size, the inverse of k, follow the cosine evenly. With v[3] =
    // 0.1, k runs from 1 to 2 / 1.8, about 1.11, so the image shrinks to 0.9 of its size and
    // returns.
    const float k = float(2 / (2 - (std::cos(kMovlTwoPi * v[5] * (v[4] + t)) + 1) * v[3]));
    sx *= k;
    sy *= k;
  }
  const float* r = o->rect;
  // World x, y into the rectangle's frame (the placement's turn undone),
  // about its centre, onto 0..1. The texture coordinates are generated from
  // view-space positions, so the camera is undone first.
  const float row0[4] = {s, c, 0, 0}, row1[4] = {-c, s, 0, 0}, row2[4] = {0, 0, 1, 0};
  GrTransPush(GR_STACK_TEXCOORD);
  GrTransIdentity(GR_STACK_TEXCOORD);
  // The steps apply to a point in the reverse of the order written, so reordering them breaks the
  // mapping. For a circle of radius 50 at (100, 200) with direction (0, 1) and factor 1, world
  // (150, 200) becomes (50, 0) after the move, stays so through the turn and the centring, and
  // ends at (1, 0.5).
  GrTransScaleTranslate(GR_STACK_TEXCOORD, {sx, sy, 1}, {0.5f, 0.5f, 0});
  GrTransTranslate(GR_STACK_TEXCOORD, {-(r[0] + r[2]) / 2, -(r[1] + r[3]) / 2, 0});
  GrTransMultiply(GR_STACK_TEXCOORD, row0, row1, row2);
  GrTransTranslate(GR_STACK_TEXCOORD, {-o->position.x, -o->position.y, 0});
  GrTransMultiplyInverseView(GR_STACK_TEXCOORD);
  GrModelSetTexTransform(o->model, layer);
  GrTransPop(GR_STACK_TEXCOORD, 1);
}

// ---- The list ----------------------------------------------------------------------------

void MapOverlayListInvalidate(MapOverlayList* list) {
  // One flag stands for the whole list; the gathering itself is left to MapOverlayListDraw.
  if (list) list->rebuildAll = true;
}

void MapOverlayListDraw(MapOverlayList* list, MapState* map, float seconds, Array<HandleRec*>* drawList) {
  if (!list) return;
  EDASSERTMSG(map && drawList, "MapOverlayListDraw: no map or draw list");
  // All overlays share this clock, so equal values animate in step whenever the overlays were
  // made. It returns to 0 when a draw finds the list empty.
  list->time = list->first ? list->time + seconds : 0;
  for (MapOverlay* o = list->first; o; o = o->next) {
    // A hidden or clear overlay is left alone; a rebuild it owes waits.
    if ((o->flags & MAP_OVERLAY_HIDDEN) || o->colour[3] == 0) continue;
    if ((o->flags & MAP_OVERLAY_REBUILD) || list->rebuildAll) {
      // Cleared before the attempt, so an overlay that finds no surface is not gathered again
      // every frame, only after a setter or an invalidation asks for it.
      o->flags &= ~MAP_OVERLAY_REBUILD;
      MapOverlayRebuild(o, map);
    }
    if (!o->model) continue;
    // Runs at every draw, because the animation depends on time and the texture transform on the
    // camera.
    for (uint32_t i = 0; i < o->layers.size(); ++i) MapOverlayUpdateLayer(o, i, list->time);
    drawList->Add(o->model);
  }
  list->rebuildAll = false;
}

void MapOverlayListDestroy(MapState* map) {
  MapOverlayList* list = map->overlays;
  if (!list) return;
  // An overlay still on the list is still held by a handle (the last close
  // takes it off): it stays alive, detached, and draws nothing from now on.
  uint32_t detached = 0;
  // MovlUnlink moves the head on, which ends the loop. The overlay itself is not deleted, as its
  // handle still owns it.
  while (MapOverlay* o = list->first) {
    MovlUnlink(o);
    HandleReleaseIfSet(&o->model);
    HandleReleaseIfSet(&o->geoset);
    // The key goes with the geoset just released and must not outlive it.
    o->key = 0;
    ++detached;
  }
  if (detached) LogMsg(2, "MapOverlay: %u overlays still held when their map ended; detached", detached);
  delete list;
  // With the pointer cleared, MovlCreate would make a new list if this map were still current.
  map->overlays = nullptr;
}
