#pragma once
// The map forge's terrain writers: height tiles as the terrain stores them
// (integer two-level Haar blocks with a canonical Huffman table), written
// from the stored format with a bit builder of their own, never through the
// decoders they test. No GoogleTest: tests, benchmarks and fuzz seeds use it.
#include "support/content/Content.h"

#include <cstdint>
#include <string>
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
