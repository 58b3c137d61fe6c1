// The path map builder on walls, links and seeds decoded from arbitrary
// bytes: every plane either builds or fails with a logged line, and what it
// writes imports (or is refused) without a read outside the block.
// Input: a byte of link count (at most 8), then per link other plane, id and
// flags (4 bytes), then a byte of seed count (at most 8) and 4 bytes per seed,
// then 9 bytes per wall (at most 512): four 16-bit coordinates (scaled to at
// most +-131,071) and a link byte (>= 8: a plain wall).
#include "Engine/Path/PathApi.h"
#include "Engine/Path/PathBuildApi.h"
#include "support/fakes/EvtContextScope.h"
#include "support/fixtures/PathBuildSets.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
// At most +-131,071 world units.
double Coord(uint16_t v) { return int16_t(v) == -32768 ? -131071.0 : int16_t(v) * 4.0; }
struct In {
  const uint8_t* p;
  const uint8_t* end;
  bool Has(size_t n) const { return size_t(end - p) >= n; }
  uint8_t U8() { return p < end ? *p++ : 0; }
  uint16_t U16() { return uint16_t(U8() | U8() << 8); }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EvtContextScope context;
  In in{data, data + size};
  std::vector<PathBuildLinkInput> links;
  const uint32_t linkCount = in.U8() % 9;
  for (uint32_t i = 0; i < linkCount && in.Has(4); ++i) {
    const uint16_t other = in.U8() & 1;
    const uint16_t id = in.U16();
    links.push_back({0, other, id, uint8_t(in.U8() & 3), {0, 0}});
  }
  std::vector<PathBuildSeed> seeds;
  const uint32_t seedCount = in.U8() % 9;
  for (uint32_t i = 0; i < seedCount && in.Has(4); ++i) {
    const double x = Coord(in.U16()), y = Coord(in.U16());
    seeds.push_back({x, y, 0});
  }
  std::vector<PathBuildSegment> walls;
  while (walls.size() < 512 && in.Has(9)) {
    const double x0 = Coord(in.U16()), y0 = Coord(in.U16());
    const double x1 = Coord(in.U16()), y1 = Coord(in.U16());
    const uint8_t link = in.U8();
    if (x0 == x1 && y0 == y1) continue;
    walls.push_back(PathBuildSegmentOf(x0, y0, x1, y1, 0, link < links.size() ? link : PATH_BUILD_NO_LINK));
  }
  PathBuildInput input;
  input.segments = std::move(walls);
  input.links = std::move(links);
  input.seeds = std::move(seeds);
  const PathBuiltPlane built = PathBuildOne(input);
  // A failed plane is abandoned by its caller; either way the import reads
  // the bytes without reading outside them.
  PathSetPtr set = PathBuiltImport({built.bytes});
#ifdef XQ_PATH_BUILD_FUZZ_DUMP
  if (built.ok && !set) {
    FILE* f = fopen("/tmp/pb-refused", "wb");
    fwrite(data, 1, size, f);
    fclose(f);
    abort();
  }
#endif
  return 0;
}
