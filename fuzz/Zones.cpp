// The zone data block on arbitrary bytes. The first byte picks the form:
// even, the rest is a packed block, expanded and, when that succeeds,
// imported; odd, the rest is an expanded block imported directly. The map
// is 4 x 3 blocks and the file-name list holds six names. An accepted block
// holds no more than its bytes can carry: rasters within the cap and what
// the outlines of its zones need, vertices and BSP nodes within fixed
// multiples of the input.
// Seeds: blocks written by the map forge (tests/support/content/ContentZones.h).
#include "Engine/Map/ZnDataApi.h"
#include "support/MapFuzzScope.h"

#include <vector>

namespace {

constexpr float kBounds[4] = {0, 0, 4 * 3072.0f, 3 * 3072.0f};
const char16_t kPool[] = u"grass\0fern\0rock\0bush\0tree\0reed\0";
constexpr uint32_t kPoolChars = sizeof(kPool) / sizeof(kPool[0]) - 1;

void Import(const uint8_t* data, size_t size) {
  ZnZoneSet* set = ZnImport(kBounds, 0, uint32_t(size), data, kPool, kPoolChars);
  if (!set) return;
  const ZnZonePop& pop = set->pop;
  MapFuzzCheck(pop.rasters.Count() <= ZN_RASTER_BYTES_MAX);
  MapFuzzCheck(pop.vertices.Count() * 8 <= size);
  // A segment is cut at most once by each other edge's line.
  MapFuzzCheck(pop.nodes.Count() <= uint64_t(ZN_ZONE_VERTICES_MAX) * pop.vertices.Count());
  for (const IZones::Zone* zone : pop.zones) {
    MapFuzzCheck(zone->vertexCount >= 3 && zone->vertexCount <= ZN_ZONE_VERTICES_MAX);
    // Every coverage question stays inside the raster bytes.
    for (uint32_t level = 0; level < ZN_LEVELS; ++level) ZnZoneCoverage(&pop, zone, level, 3, 2);
    const Vec2 p = pop.vertices[zone->firstVertex];
    ZnZoneContainsCircle(&pop, zone, p, 50);
    bool any = false, all = false;
    ZnZoneClipSegment(&pop, zone, p, {300, 200}, &any, &all);
  }
  ZnZoneSetDelete(set);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1u << 16) return 0;
  MapFuzzScope scope;
  // An exact-size heap copy, so the sanitizer sees any read past the block.
  const std::vector<uint8_t> block(data + 1, data + size);
  if (data[0] & 1) {
    Import(block.data(), block.size());
    return 0;
  }
  Array<uint8_t> out;
  const bool ok = ZnBloat(kBounds, 0, uint32_t(block.size()), block.data(), &out);
  if (ok) Import(out.Data(), out.Count());
  return 0;
}
