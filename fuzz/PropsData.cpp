// The prop block readers on arbitrary bytes. The first byte picks the path:
// odd bytes expand the rest as a packed block and import what the
// expansion wrote (keeping the outline data), even bytes import the rest as
// an expanded block. The file-name list names three model files. An
// accepted block holds no more props than its bytes can carry, the
// expansion writes a bounded multiple of what it read, and everything made
// is freed again.
// Seeds: blocks written by the map forge (tests/support/content/ContentProps.h).
#include "Engine/Props/PrApi.h"
#include "support/MapFuzzScope.h"

#include <vector>

namespace {

constexpr MapRect kBounds{-12288, -12288, 12288, 12288};
constexpr wchar kNames[] = u"props\\tree.mdl\0props\\gate.mdl\0props\\statue.mdl\0";

void Import(const uint8_t* data, size_t size, bool keep) {
  if (!size) return;
  PrPropSet* set = PrImport(kBounds, uint32_t(size), data, kNames, keep);
  if (!set) return;
  MapFuzzCheck(size_t(PrGetCount(set)) * 48 <= size);
  MapFuzzCheck(keep || (set->outlineVertices.IsEmpty() && set->planeOwners.IsEmpty() && set->linkEdges.IsEmpty()));
  for (uint32_t i = 0; i < PrGetCount(set); ++i) MapFuzzCheck(PrGetFileName(set, i) == nullptr);
  PrDestroy(set);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1u << 16) return 0;
  MapFuzzScope scope;
  // An exact-size heap copy, so the sanitizer sees any read past the block.
  const std::vector<uint8_t> block(data + 1, data + size);
  if (!(data[0] & 1)) {
    Import(block.data(), block.size(), false);
    return 0;
  }
  Array<uint8_t> expanded;
  if (!PrBloat(uint32_t(block.size()), block.data(), kNames, nullptr, &expanded)) {
    MapFuzzCheck(expanded.IsEmpty());
    return 0;
  }
  // A packed record of 20 bytes and 4 a point becomes 48 and 8, and each
  // point adds a 24-byte ground vertex (the model files do not exist, so
  // nothing more); the chunks around them grow by a fixed amount.
  MapFuzzCheck(expanded.Count() <= 8 * block.size() + 64);
  const std::vector<uint8_t> exact(expanded.begin(), expanded.end());
  Import(exact.data(), exact.size(), true);
  return 0;
}
