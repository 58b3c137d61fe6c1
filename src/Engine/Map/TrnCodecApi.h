#pragma once
// The terrain's own coders: canonical Huffman tables, height tiles, shadow
// rows, the block texture encoders that make DXT blocks from DXT blocks,
// and the tile-order conversion of value grids.
//
// Decoders take outside bytes: they never read or write outside the ranges
// they are given and answer false on anything malformed. Misuse by code
// (field widths, grid sizes, row shapes) is a fatal assertion.
#include "Engine/Map/TrnBitStoreApi.h"

#include <cstddef>
#include <cstdint>

// ---- Huffman tables -------------------------------------------------------------
//
// Stored as: an 8-bit width w, 18 code-length counts of w + 1 bits each
// (lengths 1 to 18), then the symbols of 10 bits each in order of code length.

constexpr uint32_t TRN_HUFF_MAX_LENGTH = 18;
constexpr uint32_t TRN_HUFF_SYMBOLS = 1024;
constexpr uint32_t TRN_HUFF_FAST_BITS = 8;

struct TrnHuffman {
  // By the next 8 bits: the symbol and the length of a code of 8 bits or
  // less (length 0: none starts there).
  uint16_t fastSymbol[1 << TRN_HUFF_FAST_BITS];
  uint8_t fastLength[1 << TRN_HUFF_FAST_BITS];
  // For lengths 9 to 18: index of the first symbol, first and last code
  // (last -1: no codes of that length).
  int32_t firstIndex[TRN_HUFF_MAX_LENGTH + 1];
  int32_t firstCode[TRN_HUFF_MAX_LENGTH + 1];
  int32_t lastCode[TRN_HUFF_MAX_LENGTH + 1];
  uint32_t symbolCount;
  uint16_t symbols[TRN_HUFF_SYMBOLS];
};

// Reads a table. False when the stream ends inside it, when its counts add
// up to more than 1024 symbols, or when a length holds more codes than the
// code space leaves (such a table would index beyond its arrays).
bool TrnHuffmanRead(TrnBitReader* reader, TrnHuffman* table);

// The next symbol; 0 when no code matches (after consuming 18 bits).
inline uint32_t TrnHuffmanDecode(const TrnHuffman* t, TrnBitReader* r) {
  const uint32_t head = TrnBitReaderPeek(r, TRN_HUFF_FAST_BITS);
  if (t->fastLength[head]) {
    TrnBitReaderSkip(r, t->fastLength[head]);
    return t->fastSymbol[head];
  }
  TrnBitReaderSkip(r, TRN_HUFF_FAST_BITS);
  int32_t code = int32_t(head);
  for (uint32_t len = TRN_HUFF_FAST_BITS + 1; len <= TRN_HUFF_MAX_LENGTH; ++len) {
    code = code << 1 | int32_t(TrnBitReaderRead(r, 1));
    if (t->lastCode[len] >= code && code >= t->firstCode[len]) {
      return t->symbols[t->firstIndex[len] + (code - t->firstCode[len])];
    }
  }
  return 0;
}

// ---- Heights ----------------------------------------------------------------------
//
// A tile holds 32 x 32 heights as 64 blocks of 4 x 4 integer coefficients of
// a two-level Haar transform: a header (base offset s16, base width - 1 in
// 4 bits, escape offset s16, escape width - 1 in 4 bits), byte alignment, a
// Huffman table, the blocks row by row, byte alignment.

constexpr uint32_t TRN_TILE = 32;
constexpr uint32_t TRN_TILE_VALUES = TRN_TILE * TRN_TILE;
constexpr uint32_t TRN_HEIGHT_ESCAPE = 1023;
constexpr int32_t TRN_HEIGHT_SYMBOL_ZERO = 512;

// The inverse transform of one block: coefficients q[16] to heights h[16]
// (row-major).
void TrnHeightBlockInverse(const int32_t q[16], int32_t h[16]);

// Decodes the (width / 32) x (height / 32) tiles of a grid into `out`
// (width x height floats, each tile's 1024 heights row-major, tiles in tile
// order) and moves *cursor past the bytes used. False, with *cursor
// unchanged, when a tile is malformed or cut short. Width and height must
// be multiples of 32.
bool TrnHeightDecode(uint32_t width, uint32_t height, const uint8_t** cursor, const uint8_t* end, float* out);

// ---- Shadow rows ------------------------------------------------------------------
//
// A row of n bits (bit 7 of a byte first) is coded as run bytes: a run of 0
// bits comes first; 1 to 254 is a run after which the value toggles; 255 a
// run of 254 that does not toggle; 0 an empty run.

// The most bytes `rows` rows of `bits` bits can take.
size_t TrnShadowEncodeBound(uint32_t bits, uint32_t rows);

// Codes `rows` rows of `bits` bits (1 or more) held `stride` bytes apart.
// Answers the bytes written, or 0 when they do not fit in [out, outEnd).
size_t TrnShadowEncode(const uint8_t* src, uint32_t bits, size_t stride, uint32_t rows, uint8_t* out,
                       const uint8_t* outEnd);

// Decodes rows into `dst` (the bits of a row past `bits` in its last byte are
// zeroed; the rest of the stride is left alone). False when a row's runs run
// past its length or the run bytes end before the last row is complete.
bool TrnShadowDecode(const uint8_t* in, const uint8_t* inEnd, uint8_t* dst, uint32_t bits, size_t stride,
                     uint32_t rows);

// ---- Block texture encoders -------------------------------------------------------

// One DXT5 block of a 4 x 4 alpha square at `src` (rows `stride` apart): the
// alpha half stores 255 - alpha in eight-value mode, the colour half holds
// `colour` as its two endpoints and indices 0. Writes the square's 2 x 2
// averages at `half` (rows `stride` apart).
void TrnDxt5AlphaBlock(const uint8_t* src, size_t stride, uint32_t colour, uint8_t out[16], uint8_t* half);

// The DXT1 block of the next smaller mipmap level from a 2 x 2 square of
// DXT1 blocks: `src`, src + 8, src + stride, src + stride + 8.
void TrnDxt1ReduceQuad(const uint8_t* src, size_t stride, uint8_t out[8]);

// One DXT1 block showing two layers blended over a base. Each record is a
// 64-bit alpha mask (4 bits per texel, texel 4 * row + column in bits 4t to
// 4t + 3) followed by a DXT1 colour block; the base's mask is not read.
void TrnDxt1CombineLayers(const uint8_t base[16], const uint8_t layer1[16], const uint8_t layer2[16],
                          uint8_t out[8]);

// ---- Grids ------------------------------------------------------------------------
//
// A grid of 32-bit values in tile order (tiles of 32 x 32, row-major inside,
// tiles row by row) or plain row order. Sizes are multiples of 32.

void TrnGridToRows(uint32_t width, uint32_t height, const uint32_t* tiles, uint32_t* rows);
void TrnRowsToGrid(uint32_t width, uint32_t height, const uint32_t* rows, uint32_t* tiles);
