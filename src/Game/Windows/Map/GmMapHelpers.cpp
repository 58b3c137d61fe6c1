// The rules every map window shares: coordinates between a map and its
// continent, where a location's marker sits, whether it is shown or a travel
// target, its level status and the player's home maps.
#include "Base/rtl/AssertApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Map/MapApi.h"
#include "Game/Windows/Map/GmMapApi.h"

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

bool GmMapHelpersBit(const ChCliBits& bits, uint32_t bit) {
  return bits.words && bit / 32 < bits.count && (bits.words[bit / 32] >> (bit % 32) & 1);
}
bool GmMapHelpersUnlocked(uint32_t map) { return GmMapHelpersBit(ChCliGetUnlockedMaps(), map); }
}  // namespace

Vec2 GmMapWorldToMap(const GmMapRectI& area, Vec2 world) {
  if (GmMapRectEmpty(area)) return {static_cast<float>(area.left), static_cast<float>(area.top)};
  const MapRect r = MapGetRect();
  return {(world.x - r.x0) / GM_MAP_WORLD_PER_PIXEL + static_cast<float>(area.left),
          (r.y1 - world.y) / GM_MAP_WORLD_PER_PIXEL + static_cast<float>(area.top)};
}

Vec2 GmMapMapToWorld(const GmMapRectI& area, Vec2 map) {
  const MapRect r = MapGetRect();
  return {(map.x - static_cast<float>(area.left)) * GM_MAP_WORLD_PER_PIXEL + r.x0,
          r.y1 - (map.y - static_cast<float>(area.top)) * GM_MAP_WORLD_PER_PIXEL};
}

GmMapRectI GmMapMissionArea(uint32_t map) {
  const GmMapMission m = GmMapMissionOf(map);
  const GmMapRectI area = m.area(), instance = m.instanceArea();
  if (MsCliGetInstanceType() != 0) return GmMapRectAllZero(instance) ? area : instance;
  return GmMapRectAllZero(area) ? instance : area;
}

Vec2 GmMapLocationPoint(const GmMapRectI& shownArea, uint32_t map) {
  if (map == CONST_MAP_NONE || GmMapRectEmpty(shownArea)) return GmMapNoPoint();
  const GmMapMission m = GmMapMissionOf(map);
  if (m.region() != MsCliGetMapWord1()) return GmMapNoPoint();
  const ViewPoint pos = m.mapPos();
  if (pos.x != 0 || pos.y != 0) {
    return {static_cast<float>(pos.x), static_cast<float>(pos.y - static_cast<int32_t>(kGmMapMarkerLift))};
  }
  const GmMapRectI a = GmMapMissionArea(map);
  if (GmMapRectAllZero(a)) return GmMapNoPoint();
  return {static_cast<float>((a.left + a.right) / 2), static_cast<float>((a.top + a.bottom) / 2)};
}

uint32_t GmMapLocationStatus(uint32_t map) {
  GmMapMission m = GmMapMissionOf(map);
  if (m.flags() & GM_MAP_FLAG_REDIRECT) {
    map = m.redirectMap();
    EDASSERTMSG(map != CONST_MAP_NONE, "a redirected location names its target");
    m = GmMapMissionOf(map);
  }
  bool travel = true, tag = true, near = true, needsPoint = false;
  switch (m.type()) {
    case kGmMapTypeNearOnly: travel = tag = false; break;
    case kGmMapTypeHidden: travel = tag = near = false; break;
    case kGmMapTypeTagA:
    case kGmMapTypeTagB: travel = near = false; needsPoint = true; break;
    default: break;
  }
  const bool locked = !(m.flags() & GM_MAP_FLAG_PORT) && !GmMapHelpersUnlocked(map);
  const ViewPoint pos = m.mapPos();
  const bool unavailable =
      (m.flags() & GM_MAP_FLAG_UNAVAILABLE) || locked || (needsPoint && pos.x == 0 && pos.y == 0);
  const bool current = map == GmMapPlayerMissionId();
  return (travel && !unavailable ? GM_MAP_STATUS_TRAVEL : 0u) | (tag && !unavailable ? GM_MAP_STATUS_TAG : 0u) |
         (near && (current || !unavailable) ? GM_MAP_STATUS_NEAR : 0u);
}

uint32_t GmMapLevelStatus(uint32_t map) {
  const GmMapMission m = GmMapMissionOf(map);
  if (m.region() != kGmMapLevelRegion) return 4;
  if (m.word11() == kGmMapLevelByGuild && m.word10() != 0) return GuCliGetContextWord() < m.word10() ? 1u : 0u;
  return m.word11();
}

uint32_t GmMapPlayerMissionId() {
  uint32_t quest = 0, mapId = CONST_MAP_NONE;
  AgPos point{};
  ChCliGetTrackedPosition(&quest, &point, &mapId);
  return mapId;
}

void GmMapHomeMaps(uint32_t region, GmMapHomeList* out) {
  EDASSERT(out != nullptr);
  EDASSERT(region <= kGmMapRegionRows);
  *out = {};
  if (MsCliTestMissionFlag4()) return;
  const auto add = [out](uint32_t map) {
    if (out->count < GM_MAP_HOME_MAX) out->ids[out->count++] = map;
  };
  const uint32_t first = ConstMissionHomeMaps(0)->maps[0];
  if (!ChCliPlayerHasFlag11()) {
    for (uint32_t set = CONST_MISSION_GROUP_COUNT - 1; set >= 1; --set) {
      const uint32_t home = ConstMissionHomeMaps(set)->maps[0];
      if (home != CONST_MAP_NONE && GmMapHelpersUnlocked(home)) add(home);
    }
    if (out->count > 0 && first != CONST_MAP_NONE) add(first);
  } else if (region != kGmMapHomeRegionNone && first != CONST_MAP_NONE) {
    add(first);
  }
  const uint32_t extraRegion = GmMapMissionOf(kGmMapExtraHome).region();
  bool onExtraRegion = false;
  for (uint32_t i = 0; i < out->count; ++i) onExtraRegion |= GmMapMissionOf(out->ids[i]).region() == extraRegion;
  // 857's bit is bit 25 of word 26: a shorter array has never unlocked it.
  if (onExtraRegion && GmMapHelpersUnlocked(kGmMapExtraHome)) add(kGmMapExtraHome);
}
