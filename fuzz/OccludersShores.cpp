// The occluder and shore block readers on arbitrary bytes, in an interactive
// property block with the renderer on its stub back end. The first byte
// picks the reader: even bytes the occluders (then one collection around the
// map's middle), odd bytes the shores (three texture names, a map of 4 x 4
// blocks, then one update that builds the whole window); the rest is the
// block. An accepted block holds no more occluders, chains or points than
// its bytes can carry, and everything made is freed again.
// Seeds: blocks written by the map forge (tests/support/content/ContentShore.h).
#include "Engine/Environment/ShrApi.h"
#include "Engine/Props/OccludersApi.h"
#include "support/MapFuzzScope.h"

#include <vector>

namespace {

constexpr float kBlock = 3072;
constexpr MapRect kBounds{0, 0, 4 * kBlock, 4 * kBlock};
constexpr wchar kNames[] = u"a\0b\0c\0";

void Occluders(const std::vector<uint8_t>& block) {
  OccluderSet* set = OccludersImport(uint32_t(block.size()), block.data(), nullptr);
  if (!set) return;
  // Each kept occluder took a record of five bytes and four points.
  MapFuzzCheck(set->occluders.Count() * (5 + 4 * 12) <= block.size());
  Array<Vec3> points;
  uint32_t count = 0;
  OccludersApply(set, {2 * kBlock, 2 * kBlock, 0}, &points, &count);
  MapFuzzCheck(count <= set->occluders.Count() && points.Count() == count * OCCLUDER_POINTS);
  OccludersDestroy(set);
}

void Shores(const std::vector<uint8_t>& block) {
  ShrSet* set = ShrImport(kBounds, uint32_t(block.size()), block.data(), kNames);
  if (!set) return;
  size_t points = 0;
  for (const ShrChainRec* chain : set->chains) points += chain->points.Count();
  MapFuzzCheck(set->chains.Count() * 24 + points * 8 <= block.size());
  ShrUpdate(set, {2 * kBlock, 2 * kBlock, 0}, 0.25f, -10);
  Array<HandleRec*> models;
  ShrDraw(set, &models);
  ShrDestroy(set);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1u << 16) return 0;
  MapFuzzScope scope;
  // An exact-size heap copy, so the sanitizer sees any read past the block.
  const std::vector<uint8_t> block(data + 1, data + size);
  if (data[0] & 1)
    Shores(block);
  else
    Occluders(block);
  return 0;
}
