// The terrain block's import on arbitrary bytes: the input is the block,
// over bounds that fit the width and height its header names, with a name
// list of three textures. No assertion, no read outside the input, and
// everything made is released again. Grids are checked against the header's
// size before the maps are allocated, so memory stays within a fixed
// multiple of the input.
// Seeds: forged blocks (tests/support/content/ContentTerrain.h).
#include "Engine/Map/TrnTerrainApi.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  // The header's width and height, when the block is long enough to hold them.
  uint32_t width = 32, height = 32;
  if (size >= 8 + 5 + 8) {
    std::memcpy(&width, data + 13, 4);
    std::memcpy(&height, data + 17, 4);
  }
  const float bounds[4] = {0.0f, 0.0f, 96.0f * float(width), 96.0f * float(height)};
  static const char16_t kNames[] = u"a.dds\0b.dds\0c.dds\0";
  const std::vector<uint8_t> block(data, data + size);  // exact size: the sanitizer sees an overrun
  MsProgress progress;
  TrnTerrain* t = TrnImport(bounds, 0, uint32_t(block.size()), block.data(), kNames, &progress);
  if (t) TrnDestroy(t);
  return 0;
}
