// Canonical Huffman tables of the height tiles: reading a stored table and
// building its decoding tables.
#include "Engine/Map/TrnCodecApi.h"

#include <cstring>

namespace {

constexpr uint32_t kWidthBits = 8;
constexpr uint32_t kSymbolBits = 10;

// A count field of `bits` bits (1 to 256). Fields wider than the reader's
// 31 bits come in pieces; any bit set above the low 16 makes the count too
// large to be valid, which the caller sees as more than 1024 symbols.
uint32_t ReadCount(TrnBitReader* r, uint32_t bits) {
  uint32_t high = 0;
  while (bits > 16) {
    const uint32_t piece = bits - 16 > 16 ? 16 : bits - 16;
    high |= TrnBitReaderRead(r, piece);
    bits -= piece;
  }
  const uint32_t low = TrnBitReaderRead(r, bits);
  return high ? TRN_HUFF_SYMBOLS + 1 : low;
}

}  // namespace

bool TrnHuffmanRead(TrnBitReader* r, TrnHuffman* t) {
  const uint32_t countBits = TrnBitReaderRead(r, kWidthBits) + 1;
  uint32_t counts[TRN_HUFF_MAX_LENGTH + 1] = {};
  uint32_t total = 0;
  for (uint32_t len = 1; len <= TRN_HUFF_MAX_LENGTH; ++len) {
    counts[len] = ReadCount(r, countBits);
    total += counts[len];  // each count is at most 1025: no overflow
  }
  if (total > TRN_HUFF_SYMBOLS) return false;

  // Canonical codes: within a length one after another; the next length
  // starts at the doubled successor. More codes than a length's space leaves
  // would write past the fast table or decode beyond the symbol list.
  std::memset(t->fastLength, 0, sizeof t->fastLength);
  std::memset(t->fastSymbol, 0, sizeof t->fastSymbol);
  uint32_t code = 0;
  uint32_t index = 0;
  for (uint32_t len = 1; len <= TRN_HUFF_MAX_LENGTH; ++len) {
    if (code + counts[len] > (1u << len)) return false;
    t->firstIndex[len] = int32_t(index);
    t->firstCode[len] = int32_t(code);
    t->lastCode[len] = counts[len] ? int32_t(code + counts[len] - 1) : -1;
    for (uint32_t i = 0; i < counts[len]; ++i) {
      const uint32_t symbol = TrnBitReaderRead(r, kSymbolBits);
      t->symbols[index + i] = uint16_t(symbol);
      if (len <= TRN_HUFF_FAST_BITS) {
        const uint32_t shift = TRN_HUFF_FAST_BITS - len;
        const uint32_t first = (code + i) << shift;
        for (uint32_t e = 0; e < (1u << shift); ++e) {
          t->fastSymbol[first + e] = uint16_t(symbol);
          t->fastLength[first + e] = uint8_t(len);
        }
      }
    }
    index += counts[len];
    code = (code + counts[len]) << 1;
  }
  t->symbolCount = index;
  // A table cut short decodes nothing real.
  return !TrnBitReaderOverran(r);
}
