#pragma once
// Writes valid Layer III frames with chosen side information and quantised
// values, through the decoder's Huffman code tables: for what an encoder
// does not make (intensity stereo, mixed blocks, every block type,
// pre-emphasis, both count-1 tables). Each frame carries its own main data.
#include <cstdint>
#include <random>
#include <vector>

struct Mp3ChannelSpec {
  uint8_t blockType = 0;  // 0 normal (no window switching), 1 start, 2 short, 3 stop
  uint8_t mixed = 0;
  uint16_t globalGain = 150;
  uint16_t scalefacCompress = 0;  // 4 bits (MPEG-1) or 9 bits (lower rates)
  uint8_t subblockGain[3] = {};
  uint8_t preflag = 0;            // MPEG-1 only
  uint8_t scalefacScale = 0;
  uint8_t count1Table = 0;
  uint8_t region0Count = 7;       // without window switching
  uint8_t region1Count = 7;
  uint8_t sfLong[22] = {};        // cut to the widths the syntax gives
  uint8_t sfShort[13][3] = {};
  int32_t values[576] = {};       // in bit-stream order
};

struct Mp3FrameSpec {
  uint8_t lsf = 0;
  uint8_t mpeg25 = 0;
  uint8_t sampleRateIndex = 0;
  uint8_t mode = 0;  // 0 stereo, 1 joint, 2 dual, 3 mono
  uint8_t modeExt = 0;
  uint8_t crc = 0;
  uint8_t emphasis = 0;
  uint8_t scfsi[2][4] = {};
  Mp3ChannelSpec gr[2][2];
};

// The frame's bytes; empty when its main data fits no bit rate.
std::vector<uint8_t> WriteMp3Frame(const Mp3FrameSpec& spec);

// Fills a channel with random values: big values below `bigEnd` (magnitudes
// up to `maxValue`), then ones and zeros up to `end`.
void FillRandomValues(Mp3ChannelSpec* ch, std::mt19937& rng, uint32_t bigEnd, uint32_t end, uint32_t maxValue);
