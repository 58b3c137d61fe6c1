#pragma once
// The map forge's terrain writers: height tiles as the terrain stores them
// (integer two-level Haar blocks with a canonical Huffman table), written
// from the stored format with a bit builder of their own, never through the
// decoders they test. No GoogleTest: tests, benchmarks and fuzz seeds use it.
#include "support/content/Content.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// ---- Bits, most significant first ------------------------------------------------

class ContentMsbBits {
 public:
  // Appends the n (0 to 32) low bits of `value`, the highest first.
  void Put(uint32_t value, uint32_t n);
  // Zero bits up to the next byte boundary.
  void Align();
  size_t BitCount() const { return bits_; }
  // The bytes so far, a partial last byte zero-padded.
  const ContentBytes& Bytes() const { return bytes_; }

 private:
  ContentBytes bytes_;
  size_t bits_ = 0;
};

// ---- Canonical Huffman tables ----------------------------------------------------

struct ContentHuffCode {
  uint32_t code = 0;
  uint32_t length = 0;  // 0: the symbol has no code
};

// Code lengths (0 for unused symbols) of a Huffman code for the frequencies,
// no code longer than `maxLength`. A single used symbol gets length 1.
std::vector<uint32_t> ContentHuffmanLengths(const std::vector<uint64_t>& freq, uint32_t maxLength);
// One length for every used symbol: the fewest bits that number them all.
std::vector<uint32_t> ContentHuffmanFixedLengths(const std::vector<uint64_t>& freq);
// Writes the table (8-bit width, 18 counts, the symbols of 10 bits by length
// then value) and answers each symbol's canonical code.
std::vector<ContentHuffCode> ContentHuffmanWrite(const std::vector<uint32_t>& lengths, ContentMsbBits* out);

// ---- Height tiles -----------------------------------------------------------------

enum class ContentTrnTable {
  Fixed,    // a fixed-length code over the used symbols
  Huffman,  // a true Huffman code, lengths up to 18
};

// The nearest multiple of 16 units, the step at which every height encodes
// exactly.
int32_t ContentTrnQuantiseHeight(float height);

// The forward transform of one block: heights h[16] (row-major) to the
// coefficients q[16]; false when some coefficient is not a whole number.
bool ContentTrnHeightForward(const int32_t h[16], int32_t q[16]);

// Appends one tile (1024 heights, row-major). False with a message when a
// height is not a multiple of 16 or its coefficients do not fit the fields.
bool ContentTrnHeightTile(const int32_t* heights, ContentTrnTable table, ContentMsbBits* out,
                          std::string* error);

// Encodes a grid of heights in row order (width x height, multiples of 32),
// quantised to 16 units, as its tiles in tile order.
bool ContentTrnHeights(uint32_t width, uint32_t height, const std::vector<float>& rows, ContentTrnTable table,
                       ContentBytes* out, std::string* error);

// A seeded hilly terrain of heights (row order), for tests and benchmarks.
std::vector<float> ContentTrnHillyHeights(uint32_t width, uint32_t height, uint32_t seed);

// ---- The terrain block (expanded form) ----------------------------------------------
//
// Grids are given row-major (width x height, one value a cell's top-left
// vertex) and written tile by tile; the 2-bit map one value (0-3) a cell.

struct ContentTrnShadow {
  ContentBytes rows;                   // coded shadow rows
  std::vector<uint8_t> mask = std::vector<uint8_t>(128, 0);
};

struct ContentTrnBlock {
  uint32_t magic = 0x87821134, version = 17;
  uint32_t width = 32, height = 32;
  float viewDistance = 9216.0f;
  float elevation = 0.7f;
  uint16_t shade = 0x1234;
  float ambient = 0.4f, diffuse = 0.6f;
  std::vector<float> heights;      // empty: all zero
  std::vector<uint8_t> texIndex;   // empty: all zero
  std::vector<uint8_t> byteTable = {0};
  std::vector<uint8_t> flagTable = {0};
  std::vector<uint8_t> bits2;      // empty: all zero
  std::vector<uint8_t> intensity;  // empty: all zero
  std::vector<ContentTrnShadow> shadows;  // one a chunk; empty: all-zero bitmaps
  bool shine = false;
  uint32_t shineValues[4] = {};  // at offsets 1, 5, 9, 13
};

// The sub-chunk ids in block order, the optional shine sub-chunk included
// when asked for.
ContentBytes ContentTrnBlockBytes(const ContentTrnBlock& block);
// One sub-chunk of the block: id byte, 32-bit length, payload.
void ContentTrnSubChunk(uint32_t id, const ContentBytes& payload, ContentBytes* out);
// The sub-chunk payloads of the block in order (header, heights, texture
// indices, byte table, flag table, 2-bit map, intensities, shadows, [shine],
// end) with their ids, for tests that cut or reorder them.
std::vector<std::pair<uint32_t, ContentBytes>> ContentTrnBlockParts(const ContentTrnBlock& block);
// The block header (magic, version) followed by the parts.
ContentBytes ContentTrnJoin(const ContentTrnBlock& block, const std::vector<std::pair<uint32_t, ContentBytes>>& parts);

// Codes 272 rows of 34 bytes (bit 7 first) as shadow runs, without the
// decoder's help.
ContentBytes ContentTrnShadowRows(const std::vector<uint8_t>& bitmap);

// Analytic terrains (row-major w x h heights).
enum class ContentTrnShape { Flat, Plane, Hill, Valley, Terraces, Noise, Basin };
std::vector<float> ContentTrnShapeHeights(ContentTrnShape shape, uint32_t width, uint32_t height);

// ---- The packed terrain block ----------------------------------------------------------
//
// The form the data archive keeps: no sub-chunk lengths, coded heights,
// bit-packed lists, no intensities. Header word A: bits 0-5 view distance in
// chunks, 6-7 `layout`, 8-15 `cellSize`, 16-23 chunk rows - 1, 24-31 chunk
// columns - 1.

struct ContentTrnPacked {
  uint32_t magic = 0x87821134;
  uint8_t version = 17;
  uint32_t viewChunks = 3;
  uint32_t layout = 2, cellSize = 96;
  uint32_t chunksX = 1, chunksY = 1;  // 1 to 256
  uint8_t elevation = 0;              // steps of pi / 508
  uint16_t shade = 0x1234;
  uint8_t ambient = 0, diffuse = 0;   // steps of 2 / 255
  std::vector<float> heights;         // row-major; empty: all zero
  std::vector<uint8_t> texIndex;      // row-major; empty: all zero
  std::vector<uint8_t> byteTable = {0}, flagTable = {0};
  uint32_t listBits = 0;              // value width of both lists; 0: the fewest that hold them (at least 1)
  std::vector<uint8_t> bits2;         // one value (0-3) a cell, row-major
  std::vector<ContentTrnShadow> shadows;  // one a chunk; empty: no shadow sub-chunk
  bool shine = false;
  uint32_t shineValues[4] = {};
};

uint8_t ContentTrnElevationStep(float radians);  // nearest step of pi / 508
uint8_t ContentTrnLevelStep(float level);        // nearest step of 2 / 255
// A bit-packed list: 8 bits n, 3 bits w, n values of w bits, padding.
ContentBytes ContentTrnPackedList(const std::vector<uint8_t>& values, uint32_t bits);
// The packed sub-chunks in order (header, heights, texture indices, byte
// list, flag list, 2-bit map, [shadows], [shine], end), for tests that cut
// or change them. False with a message when the heights do not encode.
bool ContentTrnPackedParts(const ContentTrnPacked& block, std::vector<std::pair<uint32_t, ContentBytes>>* parts,
                           std::string* error);
// The block header (magic, version byte) followed by the parts, each an id
// byte and its payload.
ContentBytes ContentTrnPackedJoin(const ContentTrnPacked& block,
                                  const std::vector<std::pair<uint32_t, ContentBytes>>& parts);
// The whole packed block; empty when the heights do not encode.
ContentBytes ContentTrnPackedBytes(const ContentTrnPacked& block, std::string* error = nullptr);
