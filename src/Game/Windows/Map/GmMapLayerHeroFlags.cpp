// The area map's flag layer: the party's flag and the first three heroes'
// flags where the player placed them, each in its colour, ringed when a
// visible party entry stands near it.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Game/Compass/CompassApi.h"
#include "Game/Windows/Map/GmMapViewApi.h"
#include "Game/Windows/Map/GmMapWindowApi.h"

#include <cmath>

namespace {

// Keeps one small quad model per flag and rebuilds or moves it when the flag changes, not on every
// frame. Creation and the two events all go through GmMapHeroFlagSet, which stores the world
// point, chooses the plain or ringed picture and places the model. A point that is not finite
// stands for a flag that is not placed. Index 0 is the party's flag and the heroes follow from 1
// in the order of ChCliHeroLookup. The visibility test for party entries is shared with the party
// layer.
constexpr float kGmFlagHalf = 16;  // pixels
// A page of 128 x 64 holds four columns and two rows of 32-pixel cells, which makes the eight
// cells and gives the steps of 0.25 and 0.5 in GmMapHeroFlagTexture.
constexpr uint32_t kGmFlagCell = 32, kGmFlagPageW = 128, kGmFlagPageH = 64, kGmFlagCells = 8;
constexpr uint32_t kGmFlagStageOp = 7, kGmFlagStageFlags = 18;

GmMapLayerHeroFlags* GmFlagsOf(GmMapLayer* l) { return static_cast<GmMapLayerHeroFlags*>(l); }

// Both coordinates must be finite; one infinite or NaN coordinate is enough to make the flag count
// as not placed.
bool GmFlagIsSet(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The member order must match the format given to GrGeosetCreate: position, then colour, then one
// pair of texture coordinates.
struct GmFlagVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

// Builds the flag around the origin in screen pixels and leaves place and scale to GmFlagPlace.
// The material always comes from cell 0, and the texture coordinates select the picture. Without
// an image list there is no model, which the callers accept.
HandleRec* GmFlagModel(HandleRec* images, uint32_t index, uint32_t nearCell) {
  if (!images) return nullptr;
  Vec2 size{0, 0}, origin{0, 0};
  HandleRec* material = FrImgListGetCell(images, 0, &size, &origin);
  const GmMapHeroFlagSpan t = GmMapHeroFlagTexture(index, nearCell);
  GmFlagVertex v[4] = {{-kGmFlagHalf, kGmFlagHalf, 0, 0xFFFFFFFFu, t.u0, t.v0},
                       {kGmFlagHalf, kGmFlagHalf, 0, 0xFFFFFFFFu, t.u1, t.v0},
                       {-kGmFlagHalf, -kGmFlagHalf, 0, 0xFFFFFFFFu, t.u0, t.v1},
                       {kGmFlagHalf, -kGmFlagHalf, 0, 0xFFFFFFFFu, t.u1, t.v1}};
  uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  const HandleRec* geoset = GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_COLOR | GR_FVF_TEX0, v, 6, indices, 0);
  HandleRec* model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
  // The model has been built, so the local references to its geometry and material are given up
  // here.
  HandleCloseSafe(const_cast<HandleRec*>(geoset));
  HandleCloseSafe(material);
  return model;
}

// Whether a visible party entry stands within 384 world units of `point`.
bool GmFlagNearEntry(const GmMapRectI& area, Vec2 point) {
  uint32_t cursor = 0;
  ChCliMarkerInfo e{};
  while (ChCliNextAgentEntry(&cursor, &e)) {
    const float dx = e.point.x - point.x, dy = e.point.y - point.y;
    // The limit itself is outside: 300 by 200 units off gives 130,000, below 147,456, and counts
    // as near, while exactly 384 off does not. The cheap distance test runs first, so visibility
    // is looked up just for entries close enough to matter.
    if (dx * dx + dy * dy < GM_MAP_HERO_FLAG_NEAR_SQ && GmMapEntryVisible(area, e.valueA, Vec2{e.point.x, e.point.y}))
      return true;
  }
  return false;
}

// Does nothing for a flag without a model or a point, so callers may pass any flag. The map
// point's y is negated for drawing, and the scale of 1/zoom holds the size on screen: at zoom 2
// the half side of 16 becomes 8 map pixels.
void GmFlagPlace(GmMapLayerHeroFlags* l, GmMapHeroFlag& f) {
  if (!f.model || !GmFlagIsSet(f.point)) return;
  const Vec2 m = GmMapWorldToMap(l->projection->missionArea, f.point);
  GrTransPush(GR_STACK_OBJECT);
  GrTransIdentity(GR_STACK_OBJECT);
  GrTransTranslate(GR_STACK_OBJECT, Vec3{m.x, -m.y, 0});
  GrTransScaleUniform(GR_STACK_OBJECT, 1.0f / l->projection->ops->zoom(l->projection));
  GrModelSetTransform(f.model, 0);
  GrTransPop(GR_STACK_OBJECT, 1);
}

// Both events carry their point in the record, so an event without one is ignored. Other event
// numbers fall through without effect.
void GmFlagsEvent(GmMapLayer* layer, uint32_t event, const void* record) {
  GmMapLayerHeroFlags* l = GmFlagsOf(layer);
  if (!record) return;
  if (event == GameEvtCharWaypointSet::kNumber) {
    const auto* rec = static_cast<const GameEvtCharMapPoint*>(record);
    return GmMapHeroFlagSet(l, 0, Vec2{rec->x, rec->y});
  }
  if (event != GameEvtCharHeroMove::kNumber) return;
  const auto* rec = static_cast<const GameEvtCharHeroMoveRec*>(record);
  // The hero's place in the table from 1; one past the last when it is not there.
  uint32_t cursor = 0, position = 1;
  while (const ChCliActiveHero* hero = ChCliHeroLookup(&cursor)) {
    if (hero->agentId == rec->agent) break;
    ++position;
  }
  if (position < GM_MAP_HERO_FLAGS) GmMapHeroFlagSet(l, position, Vec2{rec->point.x, rec->point.y});
}

// The zoom is part of each model's transform, so a zoom change needs the flags placed again but no
// new geometry.
void GmFlagsZoomChanged(GmMapLayer* layer) {
  GmMapLayerHeroFlags* l = GmFlagsOf(layer);
  for (GmMapHeroFlag& f : l->flags) GmFlagPlace(l, f);
}

void GmFlagsDraw(GmMapLayer* layer) {
  GmMapLayerHeroFlags* l = GmFlagsOf(layer);
  // Packs the models of the placed flags to the front of the array, since the draw calls take a
  // count and not gaps.
  HandleRec* shown[GM_MAP_HERO_FLAGS];
  uint32_t count = 0;
  for (GmMapHeroFlag& f : l->flags)
    if (f.model && GmFlagIsSet(f.point)) shown[count++] = f.model;
  if (!count) return;
  GrModelSetCameraMany(count, shown);
  GrDeviceRenderModels(nullptr, count, shown, 0);
}

void GmFlagsDestroy(GmMapLayer* layer, uint32_t free) {
  GmMapLayerHeroFlags* l = GmFlagsOf(layer);
  for (GmMapHeroFlag& f : l->flags) HandleReleaseIfSet(&f.model);
  HandleReleaseIfSet(&l->images);
  if (free) delete l;
}

// There is no update slot: a flag's transform and picture stay as they are until an event or a
// zoom change reaches it.
const GmMapLayerOps kGmFlagsOps = {GmFlagsDestroy, nullptr,          nullptr,     nullptr,
                                   GmFlagsEvent,   GmFlagsZoomChanged, GmFlagsDraw, nullptr};

}  // namespace

const GmMapLayerOps& GM_MAP_HERO_FLAGS_OPS = kGmFlagsOps;

// The index picks the column and nearCell the row. Index 2 with a near entry gives u from 0.5 to
// 0.75 and v from 0.5 to 1.
GmMapHeroFlagSpan GmMapHeroFlagTexture(uint32_t index, uint32_t nearCell) {
  const float u0 = 0.25f * float(index), v0 = nearCell ? 0.5f : 0.0f;
  return {u0, v0, u0 + 0.25f, v0 + 0.5f};
}

// Answers true wherever there is no reason to hide the entry: its flag bit 1 is set, the area has
// an image, or no explored grid exists. Only a grid cell that is known and unexplored hides it.
bool GmMapEntryVisible(const GmMapRectI& missionArea, uint32_t entryFlags, Vec2 world) {
  if (entryFlags & 1) return true;
  if (GmMapHasAreaImage()) return true;
  const GmMapExploredGrid g = GmMapExploredOfCharacter();
  if (g.width == 0 || g.height == 0) return true;
  const Vec2 m = GmMapWorldToMap(missionArea, world);
  // Rounding down keeps points just left of or above the map outside the grid: -0.3 becomes -1,
  // where a plain cast would give cell 0. The range check is made on floats, before the casts, so
  // a huge or NaN value never reaches them.
  const float cx = std::floor(m.x / float(GM_MAP_EXPLORED_CELL)), cy = std::floor(m.y / float(GM_MAP_EXPLORED_CELL));
  // Ground the grid does not cover counts as explored.
  if (!(cx >= 0 && cy >= 0 && cx < float(g.width) && cy < float(g.height))) return true;
  return GmMapExploredAt(g, int32_t(cx), int32_t(cy));
}

// Decides whether there is anything for the layer to show: never for instance type 0, otherwise
// when second parties are found under the party flag or at least one active hero exists.
bool GmMapShowHeroFlags() {
  if (MsCliGetInstanceType() == 0) return false;
  if (PyCliTestFlag7()) {
    Array<uint32_t> parties;
    PyCliCollectSecondParties(&parties);
    if (parties.Count() != 0) return true;
  }
  uint32_t cursor = 0;
  return ChCliHeroLookup(&cursor) != nullptr;
}

// The single way to set, move or clear a flag. An index past the table is ignored, and a point
// that is not finite releases the model and marks the flag as not placed.
void GmMapHeroFlagSet(GmMapLayerHeroFlags* l, uint32_t index, Vec2 world) {
  if (index >= GM_MAP_HERO_FLAGS) return;
  GmMapHeroFlag& f = l->flags[index];
  if (!GmFlagIsSet(world)) {
    f.point = GmMapNoPoint();
    HandleReleaseIfSet(&f.model);
    return;
  }
  f.point = world;
  const uint32_t nearCell = GmFlagNearEntry(l->projection->missionArea, world) ? 1 : 0;
  // The picture's texture coordinates are fixed in the geometry, so a change between plain and
  // ringed needs a new model, while a mere move keeps the old one.
  if (!f.model || f.nearCell != nearCell) {
    HandleReleaseIfSet(&f.model);
    f.model = GmFlagModel(l->images, index, nearCell);
    f.nearCell = nearCell;
  }
  GmFlagPlace(l, f);
}

// The projection and the image list must be in place before the first GmMapHeroFlagSet, which uses
// the one for placing and the other for the model.
GmMapLayerHeroFlags* GmMapLayerHeroFlagsCreate(GmMapProjection* projection) {
  auto* l = new GmMapLayerHeroFlags;
  l->ops = &kGmFlagsOps;
  l->projection = projection;
  wchar name[FILE_NAME_CHARS];
  FileIdToName(GM_MAP_HERO_FLAG_FILE, name);
  l->images = FrImgListLoad(PIXEL_DXT3, kGmFlagStageOp, kGmFlagStageFlags, kGmFlagCell, kGmFlagCell, kGmFlagPageW,
                            kGmFlagPageH, name, kGmFlagCells);
  AgPos party{};
  ChCliGetPartyFlag(&party);
  GmMapHeroFlagSet(l, 0, Vec2{party.x, party.y});
  uint32_t cursor = 0, index = 1;
  while (const ChCliActiveHero* hero = ChCliHeroLookup(&cursor)) {
    // Heroes beyond the table's last flag are left out.
    if (index >= GM_MAP_HERO_FLAGS) break;
    GmMapHeroFlagSet(l, index++, Vec2{hero->moveX, hero->moveY});
  }
  return l;
}
