// Collision outlines and locations on arbitrary bytes; the first byte picks
// the reader: 0 the collision block parsed and turned into path input, 1 the
// expanded location block, 2 the packed location block expanded and its
// output imported. No assertion, no read outside the input, and memory
// bounded by the input's size.
// Seeds: blocks of the map forge (tests/support/content/ContentPath.h).
#include "Engine/Path/CollApi.h"
#include "Engine/Path/LocApi.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  const std::vector<uint8_t> block(data + 1, data + size);  // exact size: the sanitizer sees an overrun
  const uint32_t n = uint32_t(block.size());
  const uint8_t* p = n ? block.data() : nullptr;
  switch (data[0] % 3) {
    case 0: {
      CollSet* set = CollLoad(n, p, 1);
      if (!set) break;
      Array<PrOutlineVertex> vertices;
      Array<Vec2> points;
      CollToPathSegments(set, &vertices, &points);
      // Nine bytes a point at least, two edge points a vertex at most, all paired.
      if (vertices.Count() > n / 9 + 1 || points.Count() > 2 * vertices.Count() || points.Count() % 2) abort();
      CollDestroy(set);
      break;
    }
    case 1:
      if (LocSet* set = LocImport(n, p)) {
        if ((set->lists[0].Count() + set->lists[1].Count()) * 16 > n) abort();
        LocDestroy(set);
      }
      break;
    default: {
      Array<uint8_t> out;
      if (!LocBloat(n, p, &out)) break;
      LocSet* set = LocImport(out.Count(), out.Data());
      if (!set) abort();  // what the expansion writes, the importer reads
      LocDestroy(set);
      break;
    }
  }
  return 0;
}
