// The map's light set: one renderer point light per record of the chunk.
#include "Engine/Map/MapChunkInternal.h"
#include "Engine/Map/MapParamsApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"

namespace {
// The payload's header: magic, version, record count.
struct LightHeaderLayout {
  static constexpr size_t magic = 0, version = 4, count = 5, size = 7;
};
static_assert(LightHeaderLayout::size == 4 + 1 + 2);
// A record: x, y, z (signed), range 1, range 2 (unsigned), colour (three
// bytes in stored order), intensity code.
struct LightLayout {
  static constexpr size_t x = 0, y = 4, z = 8, range1 = 12, range2 = 16, color = 20, intensity = 23, size = 24;
};
static_assert(LightLayout::size == 3 * 4 + 2 * 4 + 3 + 1);

constexpr float kIntensityStep = 0.234375f;
constexpr float kIntensityBase = -30.0f;

MapLightRecord ReadRecord(const uint8_t* p) {
  MapLightRecord rec;
  rec.position = {float(MapGetI32(p + LightLayout::x)), float(MapGetI32(p + LightLayout::y)),
                  float(MapGetI32(p + LightLayout::z))};
  rec.color = uint32_t(p[LightLayout::color]) | uint32_t(p[LightLayout::color + 1]) << 8 |
              uint32_t(p[LightLayout::color + 2]) << 16;
  rec.intensity = float(p[LightLayout::intensity]) * kIntensityStep + kIntensityBase;
  rec.range1 = float(MapGetU32(p + LightLayout::range1));
  rec.range2 = float(MapGetU32(p + LightLayout::range2));
  return rec;
}
}  // namespace

MapLightSet* MapLightCreate() { return new MapLightSet(); }

bool MapLightImport(MapLightSet* set, uint32_t size, const void* data) {
  EDASSERT(set && set->records.IsEmpty());
  if (size < LightHeaderLayout::size || !data) return false;
  ByteReader r(data, size);
  const uint8_t* header = r.Take(LightHeaderLayout::size);
  if (MapGetU32(header + LightHeaderLayout::magic) != MAP_LIGHT_MAGIC) return false;
  if (header[LightHeaderLayout::version] != MAP_LIGHT_VERSION) return false;
  const uint32_t count = MapGetU16(header + LightHeaderLayout::count);
  // Checked whole before any light is made, so a refused chunk leaves nothing behind.
  if (r.Left() / LightLayout::size < count) return false;

  set->records.Reserve(count);
  set->lights.Reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const MapLightRecord rec = ReadRecord(r.Take(LightLayout::size));
    set->records.Add(rec);
    HGrLight light = GrLightCreate(GR_LIGHT_POINT, &rec.color, rec.intensity);
    set->lights.Add(light);
    GrLightSetDiffuse(light, &rec.color, rec.intensity);
    GrLightSetPosition(light, rec.position, 0);
    GrLightSetRange(light, rec.range1, rec.range2);
  }
  return true;
}

void MapLightDestroy(MapLightSet* set) {
  if (!set) return;
  for (HGrLight light : set->lights) HandleClose(light);
  delete set;
}
