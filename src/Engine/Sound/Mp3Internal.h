#pragma once
// Tables shared by the decoder's files. Built once by Mp3InitTables and only
// read afterwards.
#include "Engine/Sound/Mp3Api.h"

#include <cstdint>

// Portable four-lane floats: the compiler maps them to the processor's vector
// unit where one exists and to plain arithmetic elsewhere.
typedef float Mp3F4 __attribute__((vector_size(16)));

// A Huffman lookup entry. A leaf holds the pair (x << 4 | y) and the code's
// total length in bits 8 to 12; a link (top bit set) holds the width of the
// second-level table in bits 24 to 27 and its offset in bits 0 to 23.
constexpr uint32_t MP3_HUFF_LINK = 0x80000000u;
constexpr uint32_t MP3_HUFF_POOL = 16384;
constexpr int MP3_GAIN_OFFSET = 512;  // index of 2^0 in the quarter-power table

struct Mp3Tables {
  bool ready;
  // Per big-value table: the offset of its first-level table in the pool
  // (0xFFFFFFFF for the tables whose values are all zero) and its escape width.
  uint32_t huffStart[32];
  uint8_t linbits[32];
  uint32_t huffPool[MP3_HUFF_POOL];
  uint32_t huffPoolUsed;
  // Count-1 table A by its first 6 bits: value | length << 4.
  uint8_t count1A[64];
  // |x| to the power 4/3 for x from 0 to 8,207.
  float pow43[8208];
  // 2 to the power q/4 for q from -MP3_GAIN_OFFSET to 63: global gain,
  // subblock gain and scale factors all step in quarter powers, so one
  // lookup gives a band's whole gain.
  float gainPow[MP3_GAIN_OFFSET + 64];
  // Intensity stereo gains (left, right): MPEG-1 positions 0 to 6, and the
  // lower-rate rule by intensity scale and position.
  float isMpeg1[7][2];
  float isLsf[2][32][2];
  // Antialias butterflies.
  float aaCs[8];
  float aaCa[8];
  // Hybrid windows for block types 0 to 3 (type 2 uses the first 12 values).
  float window[4][36];
  // Long inverse transform: 18 inputs to the 18 distinct outputs (padded to 20).
  alignas(16) float imdctLong[18][20];
  // Short inverse transform: 6 inputs to the 6 distinct outputs.
  float imdctShort[6][6];
  // Synthesis matrixing as a fast 32-point cosine transform: the factors
  // 1 / (2 cos((2k + 1) pi / 2N)) of each halving, for N = 32 (16 values),
  // then 16, 8, 4 and 2.
  float synthDct[31];
  // The synthesis window, scaled to 16-bit output.
  alignas(16) float synthWindow[512];
};

extern Mp3Tables g_mp3Tables;

// Scale-factor band edges by rate group (MPEG-1 44.1, 48, 32 kHz; MPEG-2
// 22.05, 24, 16 kHz; MPEG 2.5 11.025, 12, 8 kHz).
extern const uint16_t kMp3SfbLong[9][23];
extern const uint16_t kMp3SfbShort[9][14];

// The standard's code for a big-value pair of table `table` (1 to 31, with
// |x| and |y| at most 15) and for a count-1 quadruple (v << 3 | w << 2 | x << 1 | y)
// of table A (0) or B (1). False for a table without codes. For the frame
// writer of the tests.
bool Mp3HuffCode(uint32_t table, uint32_t x, uint32_t y, uint32_t* code, uint32_t* length);
void Mp3Count1Code(uint32_t table, uint32_t value, uint32_t* code, uint32_t* length);
