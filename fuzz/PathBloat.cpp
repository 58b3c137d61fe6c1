// The packed path block's expansion on arbitrary bytes, over a fixed small
// valley terrain without props or zones: the block either expands (and then
// imports) or answers false. No assertion, no read outside the input, and
// time and memory bounded by the terrain, which fixes the flood grid.
// Seeds: packed blocks of the map forge (tests/support/content/ContentPath.h).
#include "Engine/Map/TrnMapApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "Engine/Path/PathDataApi.h"
#include "Engine/Services/MsProgressApi.h"
#include "support/fakes/EvtContextScope.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {
const float kFuzzBounds[4] = {-1536, -1536, 1536, 1536};

// A bowl around the origin inside ridges too steep to walk.
TrnTerrain* FuzzValley() {
  TrnTerrain* t = TrnCreate(kFuzzBounds, 0);
  for (uint32_t y = 0; y <= t->height; ++y) {
    for (uint32_t x = 0; x <= t->width; ++x) {
      const float r = std::hypot(float(x) - 16, float(y) - 16);
      *reinterpret_cast<float*>(TrnTiledAt(&t->map.heights, x, y)) = r < 8 ? 0.0f : -150.0f * (r - 8);
    }
  }
  TrnMapUpdateAllRanges(&t->map);
  return t;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  EvtContextScope context;
  static TrnTerrain* const terrain = FuzzValley();
  MapBloatContext bloat{};
  bloat.params.bounds = {kFuzzBounds[0], kFuzzBounds[1], kFuzzBounds[2], kFuzzBounds[3]};
  bloat.params.flags = 0x02000000;
  bloat.terrain = terrain;
  const std::vector<uint8_t> block(data, data + size);  // exact size: the sanitizer sees an overrun
  MsProgress progress;
  Array<uint8_t> out;
  const bool ok = PathBloat(&bloat, uint32_t(size), size ? block.data() : nullptr, &progress, &out);
  if (progress.ranges.Count() != 1) abort();
  if (ok) {
    const uint32_t guid[4] = {1, 2, 3, 4};
    PathMapSet* set = PathImport(guid, out.Count(), out.Data(), nullptr);
    if (!set) abort();  // what the expansion writes, the importer reads
    PathDestroy(set);
  }
  return 0;
}
