// The rules every map window shares: coordinates between a map and its
// continent, where a location's marker sits, whether it is shown or a travel
// target, its level status, the player's home maps; and the map windows'
// model builders (a textured grid of tiles, the fade along a frame's edges,
// a picture's icon quad).
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Map/MapApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Map/GmMapApi.h"

#include <vector>

namespace {
constexpr uint32_t kGmMapTypeNearOnly = 2;   // a near bit, no tag nor travel
constexpr uint32_t kGmMapTypeHidden = 14;    // never shown
constexpr uint32_t kGmMapTypeTagA = 17, kGmMapTypeTagB = 18;  // a tag at their point, no travel
constexpr uint32_t kGmMapLevelRegion = 2;
constexpr uint32_t kGmMapLevelByGuild = 4;
constexpr uint32_t kGmMapMarkerLift = 35;  // the marker stands above its point
constexpr uint32_t kGmMapHomeRegionNone = 3;  // no home map with character flag 11
constexpr uint32_t kGmMapExtraHome = 857;
constexpr uint32_t kGmMapRegionRows = 8;

// Bit n lives in word n / 32 at position n % 32: map 70 is bit 6 of word 2. Null words or a bit
// past the end of the array read as not set, so a map id beyond what the client holds counts as
// locked.
bool GmMapHelpersBit(const ChCliBits& bits, uint32_t bit) {
  return bits.words && bit / 32 < bits.count && (bits.words[bit / 32] >> (bit % 32) & 1);
}
bool GmMapHelpersUnlocked(uint32_t map) { return GmMapHelpersBit(ChCliGetUnlockedMaps(), map); }
}  // namespace

// World y grows upwards and map y downwards, so the vertical distance is measured from r.y1, which
// lands on area.top, while r.x0 lands on area.left. An empty area has nothing to scale into and
// gives back its own left, top corner.
Vec2 GmMapWorldToMap(const GmMapRectI& area, Vec2 world) {
  if (GmMapRectEmpty(area)) return {static_cast<float>(area.left), static_cast<float>(area.top)};
  const MapRect r = MapGetRect();
  return {(world.x - r.x0) / GM_MAP_WORLD_PER_PIXEL + static_cast<float>(area.left),
          (r.y1 - world.y) / GM_MAP_WORLD_PER_PIXEL + static_cast<float>(area.top)};
}

// The exact inverse of GmMapWorldToMap for an area that is not empty: the point (area.left,
// area.top) gives (r.x0, r.y1). Empty areas get no special case here.
Vec2 GmMapMapToWorld(const GmMapRectI& area, Vec2 map) {
  const MapRect r = MapGetRect();
  return {(map.x - static_cast<float>(area.left)) * GM_MAP_WORLD_PER_PIXEL + r.x0,
          r.y1 - (map.y - static_cast<float>(area.top)) * GM_MAP_WORLD_PER_PIXEL};
}

// Each location carries two rectangles. With a nonzero instance type the instance rectangle is
// preferred, otherwise the plain one, and an all-zero preference falls back to the other. When
// both are zero the result is zero too, which callers must test for.
GmMapRectI GmMapMissionArea(uint32_t map) {
  const GmMapMission m = GmMapMissionOf(map);
  const GmMapRectI area = m.area(), instance = m.instanceArea();
  if (MsCliGetInstanceType() != 0) return GmMapRectAllZero(instance) ? area : instance;
  return GmMapRectAllZero(area) ? instance : area;
}

Vec2 GmMapLocationPoint(const GmMapRectI& shownArea, uint32_t map) {
  if (map == CONST_MAP_NONE || GmMapRectEmpty(shownArea)) return GmMapNoPoint();
  const GmMapMission m = GmMapMissionOf(map);
  // Only locations of the region the client currently reports have a point; the rest get the
  // no-point value even if they carry a position.
  if (m.region() != MsCliGetMapWord1()) return GmMapNoPoint();
  const ViewPoint pos = m.mapPos();
  // One nonzero coordinate is enough to count as a position. The lift is subtracted because map y
  // grows downwards: (400, 300) puts the marker at (400, 265).
  if (pos.x != 0 || pos.y != 0) {
    return {static_cast<float>(pos.x), static_cast<float>(pos.y - static_cast<int32_t>(kGmMapMarkerLift))};
  }
  // Without a position the marker sits at the centre of the location's area, and here no lift is
  // applied. The halves are integer divisions, so edges 10 and 21 give 15.
  const GmMapRectI a = GmMapMissionArea(map);
  if (GmMapRectAllZero(a)) return GmMapNoPoint();
  return {static_cast<float>((a.left + a.right) / 2), static_cast<float>((a.top + a.bottom) / 2)};
}

uint32_t GmMapLocationStatus(uint32_t map) {
  GmMapMission m = GmMapMissionOf(map);
  // From here on both the id and the record are the target's, so type, flags, unlock bit and the
  // test for the player's own map all speak of the target. The redirect is followed once; a
  // redirect on the target itself is not looked at.
  if (m.flags() & GM_MAP_FLAG_REDIRECT) {
    map = m.redirectMap();
    EDASSERTMSG(map != CONST_MAP_NONE, "a redirected location names its target");
    m = GmMapMissionOf(map);
  }
  // An ordinary type may have all three bits; the switch only takes bits away, and availability is
  // applied afterwards.
  bool travel = true, tag = true, near = true, needsPoint = false;
  switch (m.type()) {
    case kGmMapTypeNearOnly: travel = tag = false; break;
    case kGmMapTypeHidden: travel = tag = near = false; break;
    case kGmMapTypeTagA:
    case kGmMapTypeTagB: travel = near = false; needsPoint = true; break;
    default: break;
  }
  // A port location needs no unlock bit; any other one is locked until its bit is set in the
  // player's unlocked maps.
  const bool locked = !(m.flags() & GM_MAP_FLAG_PORT) && !GmMapHelpersUnlocked(map);
  const ViewPoint pos = m.mapPos();
  const bool unavailable =
      (m.flags() & GM_MAP_FLAG_UNAVAILABLE) || locked || (needsPoint && pos.x == 0 && pos.y == 0);
  // The player's own map keeps its near bit even when it is unavailable, but not its travel or tag
  // bit: an ordinary location that is locked and current yields GM_MAP_STATUS_NEAR alone. The
  // hidden and the tag types have no near bit to keep.
  const bool current = map == GmMapPlayerMissionId();
  return (travel && !unavailable ? GM_MAP_STATUS_TRAVEL : 0u) | (tag && !unavailable ? GM_MAP_STATUS_TAG : 0u) |
         (near && (current || !unavailable) ? GM_MAP_STATUS_NEAR : 0u);
}

// The result doubles as the frontier group of the location in GmMapFrontierSetUpdate, where 4
// means that its source is removed. A location outside region 2 therefore never feeds a frontier.
uint32_t GmMapLevelStatus(uint32_t map) {
  const GmMapMission m = GmMapMissionOf(map);
  if (m.region() != kGmMapLevelRegion) return 4;
  // For these the guild's context word is compared with the location's word10: with word10 at 5, a
  // context word of 3 gives 1 and one of 5 gives 0. If word10 is zero the function returns word11,
  // that is 4.
  if (m.word11() == kGmMapLevelByGuild && m.word10() != 0) return GuCliGetContextWord() < m.word10() ? 1u : 0u;
  return m.word11();
}

uint32_t GmMapPlayerMissionId() {
  uint32_t quest = 0, mapId = CONST_MAP_NONE;
  // mapId starts as CONST_MAP_NONE, so that is the answer if the call leaves it unwritten. The
  // quest and the position are asked for only because the call takes them.
  AgPos point{};
  ChCliGetTrackedPosition(&quest, &point, &mapId);
  return mapId;
}

// The order of the list is part of the result: homes of the higher sets first, then set 0's, then
// the extra map. The list is cleared before any early return, so the caller can read it in each
// case.
void GmMapHomeMaps(uint32_t region, GmMapHomeList* out) {
  EDASSERT(out != nullptr);
  EDASSERT(region <= kGmMapRegionRows);
  *out = {};
  if (MsCliTestMissionFlag4()) return;
  const auto add = [out](uint32_t map) {
    // Once the list is full, further maps are dropped silently, so the ones added last are the
    // ones lost.
    if (out->count < GM_MAP_HOME_MAX) out->ids[out->count++] = map;
  };
  const uint32_t first = ConstMissionHomeMaps(0)->maps[0];
  if (!ChCliPlayerHasFlag11()) {
    // The count runs down to 1 and leaves out set 0, whose home has its own rule below. Stopping
    // at 1 also keeps the unsigned counter from wrapping.
    for (uint32_t set = CONST_MISSION_GROUP_COUNT - 1; set >= 1; --set) {
      const uint32_t home = ConstMissionHomeMaps(set)->maps[0];
      if (home != CONST_MAP_NONE && GmMapHelpersUnlocked(home)) add(home);
    }
    // Set 0's home joins without an unlock test, but only behind at least one unlocked home; a
    // player with none gets an empty list.
    if (out->count > 0 && first != CONST_MAP_NONE) add(first);
  } else if (region != kGmMapHomeRegionNone && first != CONST_MAP_NONE) {
    // With character flag 11 the list holds just set 0's home, again without an unlock test, and
    // in region 3 it stays empty.
    add(first);
  }
  const uint32_t extraRegion = GmMapMissionOf(kGmMapExtraHome).region();
  bool onExtraRegion = false;
  // The extra map is offered only beside a home of its own region, so an empty list never gains
  // it.
  for (uint32_t i = 0; i < out->count; ++i) onExtraRegion |= GmMapMissionOf(out->ids[i]).region() == extraRegion;
  // 857's bit is bit 25 of word 26: a shorter array has never unlocked it.
  if (onExtraRegion && GmMapHelpersUnlocked(kGmMapExtraHome)) add(kGmMapExtraHome);
}

// ---- Models ----------------------------------------------------------------------------------

namespace {
constexpr uint32_t kGmMapModelFormat = GR_FVF_POSITION | GR_FVF_TEX0;  // x, y, z, u, v
constexpr uint32_t kGmMapMaterialFlags = 992;
constexpr uint32_t kGmMapPictureTextureFlags = GR_TEX_ONE_LEVEL;
constexpr uint32_t kGmMapEdgeCode = 15, kGmMapEdgeStage = 154, kGmMapEdgeSort = 15;
constexpr uint32_t kGmMapIconCode = 4, kGmMapIconStage = 2458, kGmMapIconSort = 11, kGmMapIconLayer = 6;

// The field order and packing must match kGmMapModelFormat: GrGeosetCreate gets the format but no
// vertex size, so change the two together.
struct GmMapModelVertex {
  float x, y, z, u, v;
};

// A quad from map-pixel corners (left, top) to (right, bottom), texture
// coordinates u0..u1 left to right and v0..v1 top to bottom.
HGrGeoset GmMapModelQuad(float left, float top, float right, float bottom, float u0, float v0, float u1, float v1) {
  // y is negated because render space points up while map pixels count down.
  GmMapModelVertex v[4] = {{left, -top, 0, u0, v0},
                           {right, -top, 0, u1, v0},
                           {right, -bottom, 0, u1, v1},
                           {left, -bottom, 0, u0, v1}};
  // Two triangles that share the diagonal from the top left (0) to the bottom right (2).
  uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  return GrGeosetCreate(4, kGmMapModelFormat, v, 6, indices, 0);
}

// The edge's 16 vertices: the inner and outer corners on the full row, and
// each inner corner moved `width` inwards along x and along y on the empty row.
HGrGeoset GmMapEdgeGeoset(const GmMapRectF& in, const GmMapRectF& out, float width) {
  // These are the centres of the texture's first and last rows, so filtering mixes in no
  // neighbouring row. With a side of 16 they would be 0.03125 and 0.96875.
  constexpr float full = 0.5f / GM_MAP_EDGE_SIDE, none = (GM_MAP_EDGE_SIDE - 0.5f) / GM_MAP_EDGE_SIDE;
  // u can stay at 0.5 because every texel of a row has the same value; the fade runs along v
  // alone.
  const auto at = [](float x, float y, float v) { return GmMapModelVertex{x, -y, 0, 0.5f, v}; };
  // The indices below rely on this order: 0 to 3 are the inner corners and 4 to 7 the outer ones,
  // both clockwise from the top left; from 8 on each corner has a pair, first the point moved
  // along x, then the one moved along y.
  GmMapModelVertex v[16] = {
      at(in.left, in.top, full),             at(in.right, in.top, full),
      at(in.right, in.bottom, full),         at(in.left, in.bottom, full),
      at(out.left, out.top, full),           at(out.right, out.top, full),
      at(out.right, out.bottom, full),       at(out.left, out.bottom, full),
      at(in.left + width, in.top, none),     at(in.left, in.top + width, none),
      at(in.right - width, in.top, none),    at(in.right, in.top + width, none),
      at(in.right - width, in.bottom, none), at(in.right, in.bottom - width, none),
      at(in.left + width, in.bottom, none),  at(in.left, in.bottom - width, none),
  };
  // Eight quads of six indices. The top band, for example, is 0, 1, 11, 9: full along the inner
  // edge and empty `width` below it. Neighbouring bands overlap in the corner squares.
  uint16_t indices[48] = {
      // The band inside each inner edge: top, right, bottom, left.
      0, 1, 11, 0, 11, 9, 1, 2, 12, 1, 12, 10, 2, 3, 15, 2, 15, 13, 3, 0, 8, 3, 8, 14,
      // The frame between the outer and the inner rect.
      4, 5, 1, 4, 1, 0, 5, 6, 2, 5, 2, 1, 6, 7, 3, 6, 3, 2, 7, 4, 0, 7, 0, 3,
  };
  return GrGeosetCreate(16, kGmMapModelFormat, v, 48, indices, 0);
}
}  // namespace

GmMapModel GmMapGridModel(const GmMapRectF& rect, uint32_t cols, uint32_t rows, uint32_t texW, uint32_t texH,
                          uint32_t drop, const GmMapMaterial* materials) {
  // A drop as large as the tile would wrap the unsigned subtraction below, and zero columns would
  // divide by zero. Callers must expect null.
  if (cols == 0 || rows == 0 || texW <= drop || texH <= drop) return nullptr;
  // The scale comes from the width alone and serves both axes; rect.bottom is not read. Each tile
  // is drawn `drop` texels smaller than its texture, so two 256-texel columns over a width of 512
  // with a drop of 1 have a unit of 1, cells of 255 and a grid 510 wide.
  const float unit = (rect.right - rect.left) / float(cols * texW);
  const float cellW = float(texW - drop) * unit, cellH = float(texH - drop) * unit;
  // Half a texel of inset puts the quad's edges on the centres of the border texels. With a drop
  // of 1 that spans texW - 1 texels over as many units, so the picture keeps its scale.
  const float u0 = 0.5f / float(texW), v0 = 0.5f / float(texH);
  std::vector<const HandleRec*> geosets(size_t(cols) * rows);
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t x = 0; x < cols; ++x) {
      const float left = rect.left + float(x) * cellW, top = rect.top + float(y) * cellH;
      // Parts are stored row by row, and `materials` is passed on beside them unchanged, so it has
      // to follow the same order.
      geosets[x + cols * y] = GmMapModelQuad(left, top, left + cellW, top + cellH, u0, v0, 1 - u0, 1 - v0);
    }
  HGrModel model = GrModelCreate(cols * rows, geosets.data(), materials, nullptr, nullptr);
  // Only the geosets made here are released; the materials remain the caller's.
  for (const HandleRec* g : geosets) HandleCloseSafe(const_cast<HandleRec*>(g));
  return model;
}

GmMapModel GmMapEdgeModel(const GmMapRectF& inner, const GmMapRectF& outer, float width) {
  uint8_t texels[GM_MAP_EDGE_SIDE * GM_MAP_EDGE_SIDE];
  // A whole row gets one value of the ramp, which is what lets the geoset use a fixed u.
  for (uint32_t row = 0; row < GM_MAP_EDGE_SIDE; ++row)
    for (uint32_t col = 0; col < GM_MAP_EDGE_SIDE; ++col) texels[row * GM_MAP_EDGE_SIDE + col] = GmMapEdgeRamp(row);
  void* levels[1] = {texels};
  // The texels live on this stack: the texture copies them.
  HGrTexture texture =
      GrTextureCreate(levels, PIXEL_L8, ImgSize{GM_MAP_EDGE_SIDE, GM_MAP_EDGE_SIDE}, 1, kGmMapPictureTextureFlags);
  const uint32_t code = kGmMapEdgeCode, stage = kGmMapEdgeStage;
  HGrMaterial material =
      GrMaterialCreate(1, &texture, &code, &stage, nullptr, nullptr, kGmMapMaterialFlags, kGmMapEdgeSort);
  HandleCloseSafe(texture);
  const HandleRec* geoset = GmMapEdgeGeoset(inner, outer, width);
  HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
  HandleCloseSafe(const_cast<HandleRec*>(geoset));
  HandleCloseSafe(material);
  return model;
}

// Swaps the geoset of part 0, the only part GmMapEdgeModel makes. The ramp texture and the
// material stay, so a resized frame costs just new vertices.
void GmMapEdgeModelRebuild(GmMapModel model, const GmMapRectF& inner, const GmMapRectF& outer, float width) {
  HGrGeoset geoset = GmMapEdgeGeoset(inner, outer, width);
  GrModelSetPartGeoset(model, 0, geoset);
  HandleCloseSafe(geoset);
}

GmMapModel GmMapBuildIconModelOwn(const wchar* image) {
  HGrTexture texture = GrTextureLoad(image, kGmMapPictureTextureFlags);
  const uint32_t code = kGmMapIconCode, stage = kGmMapIconStage;
  HGrMaterial material =
      GrMaterialCreate(1, &texture, &code, &stage, nullptr, nullptr, kGmMapMaterialFlags, kGmMapIconSort);
  HandleCloseSafe(texture);
  // The quad is one unit wide and centred on the origin, so the size and place of the icon are
  // left to whoever positions the model.
  const HandleRec* geoset = GrBuildQuadGeoset(-0.5f, -0.5f, 0.5f, 0.5f, 1, 0);
  HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
  HandleCloseSafe(const_cast<HandleRec*>(geoset));
  HandleCloseSafe(material);
  GrModelSetLayer(model, kGmMapIconLayer);
  return model;
}

namespace {
// The comma expression runs GmWindowsFill while the statics are initialised; the bool exists only
// to give that call a place.
const bool s_gmMapModelsFilled = (GmWindowsFill({.GmMapBuildIconModel = GmMapBuildIconModelOwn}), true);
}  // namespace
