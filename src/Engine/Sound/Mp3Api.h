#pragma once
// MPEG audio Layer III decoder (MPEG-1, MPEG-2 and MPEG 2.5) to interleaved
// 16-bit PCM. The caller owns the context; decoding allocates nothing.
#include <cstddef>
#include <cstdint>

constexpr uint32_t MP3_RESERVOIR_BYTES = 8192;
constexpr uint16_t MP3_FORMAT_PCM = 1;

// The wave format of the decoded PCM.
struct Mp3WaveFormat {
  uint16_t formatTag;  // MP3_FORMAT_PCM
  uint16_t channels;
  uint32_t samplesPerSec;
  uint32_t avgBytesPerSec;
  uint16_t blockAlign;
  uint16_t bitsPerSample;
  uint16_t extraSize;
};

// One frame header as read from the stream.
struct Mp3Header {
  uint8_t lsf;        // 1 for MPEG-2 and MPEG 2.5 (one granule per frame)
  uint8_t mpeg25;
  uint8_t layer;      // 1 for Layer III as coded in the header
  uint8_t protection; // 1 when a CRC follows the header
  uint8_t bitRateIndex;
  uint8_t sampleRateIndex;
  uint8_t padding;
  uint8_t privateBit;
  uint8_t mode;       // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
  uint8_t modeExt;
  uint8_t copyright;
  uint8_t original;
  uint8_t emphasis;
};

struct Mp3GranuleInfo {
  uint16_t part23Length;
  uint16_t bigValues;
  uint16_t globalGain;
  uint16_t scalefacCompress;
  uint8_t windowSwitching;
  uint8_t blockType;
  uint8_t mixedBlock;
  uint8_t tableSelect[3];
  uint8_t subblockGain[3];
  uint8_t region0Count;
  uint8_t region1Count;
  uint8_t preflag;
  uint8_t scalefacScale;
  uint8_t count1Table;
};

struct Mp3SideInfo {
  uint16_t mainDataBegin;
  uint8_t scfsi[2][4];
  Mp3GranuleInfo gr[2][2];
};

// Fixed size, zero-filled by Mp3Open; needs no close.
struct Mp3Decoder {
  // The stream.
  const uint8_t* data;
  size_t size;
  size_t pos;
  // The current frame and the fields fixed by the first one.
  Mp3Header header;
  Mp3Header first;
  Mp3SideInfo side;
  // Derived stream values.
  uint32_t sampleRate;
  uint32_t channels;
  uint32_t granules;
  uint32_t frameSize;
  uint32_t mainDataSize;
  // The bit reservoir (with a zeroed tail so that bit reads may run ahead).
  uint32_t resFill;
  uint32_t resBitPos;
  alignas(16) uint8_t reservoir[MP3_RESERVOIR_BYTES + 64];
  // Per channel: the hybrid filter bank's overlap and the polyphase
  // synthesis buffer (16 blocks of 64 values) with its rotating offset.
  alignas(16) float overlap[2][32 * 18];
  alignas(16) float synth[2][16 * 64];
  uint32_t synthOffset[2];
};

// Builds the decoding tables once; later calls return at once. Must run
// before any other call of this module.
void Mp3InitTables();

// Zero-fills the context and finds the first usable frame within the first
// 4,096 bytes: one followed by a matching header where it ends (or by the end
// of the data), else the first candidate. Returns 1 (and fills the format
// when asked) or 0. Decoding starts at that frame.
int Mp3Open(Mp3Decoder* dec, const void* data, size_t size, Mp3WaveFormat* format);

// Decodes the next frame into *output, advancing it and reducing *room.
// Returns 1 when PCM was delivered, 0 when no decodable frame follows within
// reach, -2 when *room is smaller than a frame's PCM (nothing is consumed: the
// next call with room delivers the same frame).
int Mp3Decode(Mp3Decoder* dec, uint8_t** output, uint32_t* room);

// Bytes of PCM in one frame: (576 below 32,000 samples per second, else
// 1,152) x channels x bytes per sample.
uint32_t Mp3FrameSamples(uint32_t samplesPerSec, uint32_t channels, uint32_t bytesPerSample);
