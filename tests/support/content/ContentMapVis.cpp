/*
 * Builds the visibility payload in two steps. ContentVisCodes shortens repeated entry bytes into
 * runs, and ContentVisData takes blocks that hold such codes and lays out an offset table with the
 * records behind it. The table size is needed for the 16-byte head, so the table is finished first
 * and copied in after the head. Integers and float bits go out low byte first.
 */
#include "support/content/ContentMapVis.h"

#include <cstring>

namespace {
void PutU32(ContentBytes* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}
void PutF32(ContentBytes* out, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  PutU32(out, v);
}
}  // namespace

std::vector<uint8_t> ContentVisCodes(const std::vector<uint8_t>& entries) {
  std::vector<uint8_t> out;
  size_t i = 0;
  int prev = -1;
  while (i < entries.size()) {
    const uint8_t d = entries[i++];
    out.push_back(d);
    if (d == prev) {
      size_t m = 0;
      while (i < entries.size() && entries[i] == d && m < 255) ++i, ++m;
      out.push_back(uint8_t(m));
      // Forgetting the byte makes an equal one after the count start as a literal again, as
      // happens past the 255 cap. Entries 7 7 7 7 become 7 7 2.
      prev = -1;
    } else {
      prev = d;
    }
  }
  return out;
}

ContentBytes ContentVisData(float margin, uint32_t blocksX, uint32_t blocksY,
                            const std::vector<std::optional<ContentVisBlock>>& blocks, uint32_t version) {
  ContentBytes table(size_t(blocksX) * blocksY * 4, 0);
  for (size_t i = 0; i < size_t(blocksX) * blocksY; ++i) {
    uint32_t off = 0xFFFFFFFF;
    if (i < blocks.size() && blocks[i]) {
      // Offsets count from the start of the table, not of the payload: with two blocks the first
      // record lies at 8.
      off = uint32_t(table.size());
      PutF32(&table, blocks[i]->base);
      PutF32(&table, blocks[i]->scale);
      table.insert(table.end(), blocks[i]->codes.begin(), blocks[i]->codes.end());
    }
    // Written through the index because the inserts above may have moved the table's storage.
    for (int k = 0; k < 4; ++k) table[i * 4 + k] = uint8_t(off >> (8 * k));
  }
  ContentBytes out;
  PutU32(&out, 0x44534956);
  PutU32(&out, version);
  PutF32(&out, margin);
  PutU32(&out, uint32_t(table.size()));
  out.insert(out.end(), table.begin(), table.end());
  return out;
}
