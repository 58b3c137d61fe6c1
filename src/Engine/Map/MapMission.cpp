// The mission data: the loading camera and three point lists.
#include "Engine/Map/MapChunkInternal.h"
#include "Engine/Map/MapParamsApi.h"

#include "Base/rtl/AssertApi.h"

#include <algorithm>
#include <numbers>

namespace {
// The payload's header: magic, version, eye and target (three floats each).
struct MissionLayout {
  static constexpr size_t magic = 0, version = 4, eye = 5, target = 17, size = 29;
};
static_assert(MissionLayout::size == 4 + 1 + 12 + 12);
// Records of lists 0 and 1: x, y (signed), facing code (signed byte), value.
struct PointLayout {
  static constexpr size_t x = 0, y = 4, facing = 8, value = 9, size = 13;
};
static_assert(PointLayout::size == 4 + 4 + 1 + 4);
// Records of list 2: x, y (floats).
constexpr size_t kSpotSize = 8;
static_assert(kSpotSize == 2 * 4);

constexpr float kFacingStep = float(2.0 * std::numbers::pi / 254.0);
constexpr Vec3 kDefaultEye = {0.0f, 0.0f, -7000.0f};
constexpr Vec3 kDefaultTarget = {0.0f, 1.0f, 0.0f};

Vec3 GetVec3(const uint8_t* p) { return {MapGetF32(p), MapGetF32(p + 4), MapGetF32(p + 8)}; }

// One list: a 16-bit count, then as many whole records as the payload holds.
void ReadList(uint32_t list, ByteReader* r, Array<MapMissionEntry>* out) {
  uint32_t count = 0;
  if (!r->U16(&count)) return;
  const size_t recordSize = list < 2 ? PointLayout::size : kSpotSize;
  const uint32_t held = uint32_t(std::min<size_t>(count, r->Left() / recordSize));
  out->Reserve(held);
  for (uint32_t i = 0; i < held; ++i) {
    const uint8_t* p = r->Take(recordSize);
    if (list < 2) {
      out->Add({float(MapGetI32(p + PointLayout::x)), float(MapGetI32(p + PointLayout::y)),
                float(int8_t(p[PointLayout::facing])) * kFacingStep, MapGetU32(p + PointLayout::value)});
    } else {
      out->Add({MapGetF32(p), MapGetF32(p + 4), 0.0f, 0});
    }
  }
}
}  // namespace

void MapMissionInit(MapMission* mission) {
  EDASSERT(mission);
  for (Array<MapMissionEntry>& list : mission->lists) {
    list.SetCount(0);
    list.Add({});
  }
  mission->eye = kDefaultEye;
  mission->target = kDefaultTarget;
}

bool MapMissionImport(MapMission* mission, uint32_t size, const void* data) {
  EDASSERT(mission);
  if (size < MissionLayout::size || !data) return false;
  ByteReader r(data, size);
  const uint8_t* header = r.Take(MissionLayout::size);
  if (MapGetU32(header + MissionLayout::magic) != MAP_MISSION_MAGIC) return false;
  if (header[MissionLayout::version] != MAP_MISSION_VERSION) return false;
  mission->eye = GetVec3(header + MissionLayout::eye);
  mission->target = GetVec3(header + MissionLayout::target);
  // A list cut short keeps what it held; the lists after it stay empty.
  for (uint32_t list = 0; list < MAP_MISSION_LISTS; ++list) {
    mission->lists[list].SetCount(0);
    ReadList(list, &r, &mission->lists[list]);
  }
  return true;
}
