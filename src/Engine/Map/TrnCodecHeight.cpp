// Height tiles: 64 blocks of 4 x 4 Huffman-coded coefficients of an integer
// two-level Haar transform.
#include "Engine/Map/TrnCodecApi.h"

#include "Base/rtl/AssertApi.h"

namespace {

struct TileHeader {
  int32_t baseOffset;
  uint32_t baseBits;
  int32_t escapeOffset;
  uint32_t escapeBits;
};

// Flipping the sign bit and subtracting 32768 extends the sign: 0xFFFF gives 32767 - 32768 = -1,
// 0x8000 gives -32768.
int32_t Signed16(uint32_t v) { return int32_t(v ^ 0x8000) - 0x8000; }

// One tile into 1024 floats, row-major, its Huffman table read into `table`.
bool DecodeTile(TrnBitReader* r, TrnHuffman* table, float* out) {
  TileHeader h;
  h.baseOffset = Signed16(TrnBitReaderRead(r, 16));
  h.baseBits = TrnBitReaderRead(r, 4) + 1;
  h.escapeOffset = Signed16(TrnBitReaderRead(r, 16));
  h.escapeBits = TrnBitReaderRead(r, 4) + 1;
  TrnBitReaderAlign(r);
  if (!TrnHuffmanRead(r, table)) return false;

  int32_t q[16];
  int32_t heights[16];
  for (uint32_t block = 0; block < 64; ++block) {
    // Ends a cut-short tile early; a code that starts inside the data but runs past it is caught
    // after the loop.
    if (TrnBitReaderAvailable(r) == 0) return false;
    q[0] = int32_t(TrnBitReaderRead(r, h.baseBits)) + h.baseOffset;
    for (uint32_t i = 1; i < 16; ++i) {
      if (TrnBitReaderAvailable(r) == 0) return false;
      const uint32_t s = TrnHuffmanDecode(table, r);
      // Symbol 515 means 3; the escape symbol is followed by a raw value, for coefficients outside
      // -512 to 510.
      q[i] = s == TRN_HEIGHT_ESCAPE ? int32_t(TrnBitReaderRead(r, h.escapeBits)) + h.escapeOffset
                                    : int32_t(s) - TRN_HEIGHT_SYMBOL_ZERO;
    }
    TrnHeightBlockInverse(q, heights);
    // Block 10 is row 1, column 2 of the 8 x 8 blocks, so it starts at 1 * 4 * 32 + 2 * 4 = 136.
    float* at = out + (block / 8) * 4 * TRN_TILE + (block % 8) * 4;
    for (uint32_t row = 0; row < 4; ++row) {
      for (uint32_t col = 0; col < 4; ++col) at[row * TRN_TILE + col] = float(heights[row * 4 + col]);
    }
  }
  // The last code ran past the end: its bits were invented, not stored.
  if (TrnBitReaderOverran(r)) return false;
  TrnBitReaderAlign(r);
  return true;
}

}  // namespace

// Undoes the columns first, then the rows. In each pass b separates the two halves, c the first
// pair and d the second: 100, 10, 2, 3 gives 88, 92, 107, 113.
void TrnHeightBlockInverse(const int32_t q[16], int32_t h[16]) {
  int32_t t[16];
  for (uint32_t i = 0; i < 4; ++i) {
    const int32_t a = q[i], b = q[4 + i], c = q[8 + i], d = q[12 + i];
    t[i] = a - b - c;
    t[4 + i] = a - b + c;
    t[8 + i] = a + b - d;
    t[12 + i] = a + b + d;
  }
  for (uint32_t row = 0; row < 4; ++row) {
    const int32_t* v = t + 4 * row;
    const int32_t a = v[0], b = v[1], c = v[2], d = v[3];
    h[4 * row + 0] = a - b - c;
    h[4 * row + 1] = a - b + c;
    h[4 * row + 2] = a + b - d;
    h[4 * row + 3] = a + b + d;
  }
}

// Tiles share one reader and one table buffer, which each tile refills. The cursor moves only
// after the last tile, but `out` may already hold earlier tiles when this fails.
bool TrnHeightDecode(uint32_t width, uint32_t height, const uint8_t** cursor, const uint8_t* end, float* out) {
  EDASSERTMSG(width % TRN_TILE == 0 && height % TRN_TILE == 0, "TrnCodecHeight: grid of whole tiles");
  EDASSERT(*cursor <= end);
  const size_t tiles = size_t(width / TRN_TILE) * (height / TRN_TILE);
  TrnBitReader r;
  TrnBitReaderStart(&r, *cursor, end);
  TrnHuffman table;
  for (size_t tile = 0; tile < tiles; ++tile) {
    if (!DecodeTile(&r, &table, out + tile * TRN_TILE_VALUES)) return false;
  }
  *cursor += TrnBitReaderBytesUsed(&r);
  return true;
}
