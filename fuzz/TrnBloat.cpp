// The packed terrain block's expansion on arbitrary bytes: the input is the
// packed block over bounds that fit the grid its header names (3072 x 3072
// units when it names none), expanded into an array and, when that
// succeeds, imported. No assertion, no read outside the input, and memory
// within the import's limit; headers of more than 16 x 16 chunks are
// skipped for speed.
// Seeds: packed blocks of the map forge (tests/support/content/ContentTerrain.h).
#include "Engine/Map/TrnLightApi.h"
#include "Engine/Map/TrnTerrainApi.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  uint32_t columns = 1, rows = 1;
  if (size >= 4 + 1 + 1 + 4) {
    uint32_t a;
    std::memcpy(&a, data + 6, 4);
    columns = (a >> 24) + 1;
    rows = (a >> 16 & 0xFF) + 1;
    if (columns > 16 || rows > 16) return 0;
  }
  const float bounds[4] = {0.0f, 0.0f, TRN_CHUNK_SIZE * float(columns), TRN_CHUNK_SIZE * float(rows)};
  const std::vector<uint8_t> block(data, data + size);  // exact size: the sanitizer sees an overrun
  MsProgress progress;
  Array<uint8_t> output;
  const bool ok = TrnBloat(bounds, uint32_t(block.size()), block.data(), &progress, &output);
  if (progress.ranges.Count() != 1 || (!ok && !output.IsEmpty())) abort();
  if (ok) {
    static const char16_t kNames[] = u"a.dds\0";
    MsProgress again;
    if (TrnTerrain* t = TrnImport(bounds, 0, output.Count(), output.Data(), kNames, &again)) TrnDestroy(t);
  }
  return 0;
}
