// The sight block reader on arbitrary bytes. A block that imports is then
// queried along seeded segments, plain and swept, between seeded state
// changes of its keyed objects: no query may read outside the block, a
// contact lies in [0, 1), and what the set holds is bounded by the input.
// Seeds: hand-made blocks of the map forge and blocks built from forged
// props (tests/Engine/Props/StBuildTest.cpp writes them).
#include "Engine/Props/StApi.h"
#include "support/MapFuzzScope.h"

#include <vector>

namespace {

constexpr MapRect kSightFuzzBounds{-3072, -3072, 3072, 3072};

// A small linear congruential sequence: the same input, the same queries.
struct SightFuzzRandom {
  uint32_t state;
  uint32_t Next() { return state = state * 1664525u + 1013904223u; }
  float Coordinate() { return float(int32_t(Next() >> 16) - 32768) * 0.125f; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 16) return 0;
  // An exact-size heap copy, so the sanitizer sees any read past the block.
  const std::vector<uint8_t> block(data, data + size);
  StSightSet* set = StImport(nullptr, kSightFuzzBounds, uint32_t(block.size()), block.empty() ? nullptr : block.data());
  if (!set) return 0;
  const uint32_t objects = set->data.objects.Count();
  MapFuzzCheck(size_t(objects) * ST_OBJECT_SIZE <= size);
  MapFuzzCheck(set->data.tree.Count() + set->data.shapes.Count() <= size);
  MapFuzzCheck(set->stamps.Count() == objects && set->states.Count() == objects);
  SightFuzzRandom random{uint32_t(size) * 2654435761u};
  for (int q = 0; q < 48; ++q) {
    if (objects && q % 4 == 0) {
      const StObject& o = set->data.objects[random.Next() % objects];
      StSetObjectState(set, uint32_t(o.key), random.Next() % 3);
    }
    const Vec3 start{random.Coordinate(), random.Coordinate(), random.Coordinate() * 0.1f};
    const Vec3 end{random.Coordinate(), random.Coordinate(), random.Coordinate() * 0.1f};
    static constexpr float kRadii[] = {0, 20, -5, 0.5f};
    float fraction = 2;
    const bool hit = StIntersectSegment(set, start, end, random.Next() % 32, &fraction, kRadii[q % 4]);
    MapFuzzCheck(!hit || (fraction >= 0 && fraction < 1));
  }
  StDestroy(set);
  return 0;
}
