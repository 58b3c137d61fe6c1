// The path block importer on arbitrary bytes: a block either imports or
// answers null with everything freed. A set that imported answers a few
// locates (exact and buffered) at points taken from its own planes, and
// holds no more memory than a small multiple of its input, beside the locate
// scratch that the loop guard bounds.
// Seeds: blocks written by the map forge (tests/support/content/ContentPath.h).
#include "Base/rtl/MemApi.h"
#include "Engine/Path/PathApi.h"
#include "support/fakes/EvtContextScope.h"

#include <cstdlib>
#include <vector>

#include <cstdio>
static void CheckAt(bool ok, int line) {
  if (ok) return;
  fprintf(stderr, "PathImport check failed at line %d\n", line);
  abort();
}
#define Check(ok) CheckAt((ok), __LINE__)

static void SumFreed(const void*, size_t size, void* user) { *static_cast<size_t*>(user) += size; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  // The module runs on the game's thread: its loop guards log through its context.
  EvtContextScope context;
  // An exact-size heap copy, so the sanitizer sees any read past the block.
  const std::vector<uint8_t> block(data, data + size);
  const uint32_t guid[4] = {1, 2, 3, 4};
  PathMapSet* set = PathImport(guid, uint32_t(size), size ? block.data() : nullptr, nullptr);
  if (!set) return 0;
  const PathMapData* d = set->data;
  Check(d->planes.Count() > 0);
  Check(set->nodeTable.Count() == d->trapezoidCount && set->planeStates.Count() == d->planes.Count());
  for (uint32_t plane = 0; plane < d->planes.Count(); ++plane) {
    const PathPlane& p = d->planes[plane];
    Check(p.vertices.Capacity() == 0);
    const uint32_t n = p.trapezoidCount < 4 ? p.trapezoidCount : 4;
    for (uint32_t i = 0; i <= n; ++i) {
      PathPosition at;
      at.plane = int32_t(plane);
      if (i < n) {
        const PathTrapezoid& t = p.trapezoids[i];
        at.x = (t.highLeftX + t.lowRightX) * 0.5f;
        at.y = (t.highY + t.lowY) * 0.5f;
      } else if (p.seedCount) {
        at.x = p.seeds[0].x;
        at.y = p.seeds[0].y;
      }
      PathPosition out;
      PathTrapezoid* found = PathLocate(set, at, &out);
      Check(out.trapezoid == found);
      Check(set->visited.count == 0);
      at.x += 30;
      FindBufferTrapezoid(set, at);
      Check(set->visited.count == 0);
    }
  }
  const float rect[4] = {-4096, -4096, 4096, 4096};
  PathPosition origin;
  PathPointOnMap(set, rect, origin);
  // What the set holds is bounded by what the input can carry.
  const uint32_t stackCapacity = set->locateStack.Capacity();
  const uint32_t visitedSlots = set->visited.slots.Capacity();
  size_t held = 0;
  MemTestWatchFrees(SumFreed, &held);
  PathDestroy(set);
  MemTestWatchFrees(nullptr, nullptr);
  // The locate scratch is bounded by the walks' loop guard, whatever the input.
  Check(stackCapacity <= 2 * PATH_LOCATE_LOOP_LIMIT);
  const size_t scratch = size_t(stackCapacity) * sizeof(void*) + size_t(visitedSlots) * 4;
  Check(held - scratch <= 16 * size + 65536);
  return 0;
}
