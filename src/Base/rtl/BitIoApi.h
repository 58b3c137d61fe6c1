#pragma once
// Bit streams of fields of 0 to 32 bits, least significant bit first: the
// first field written occupies the lowest bits of the first byte. The reader
// never fails hard at the end of its data: it raises an error flag, which the
// caller checks after decoding, and supplies zero bits instead.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"

// The byte array a writer appends to and a reader may read from.
using BitByteArray = Array<uint8_t>;

struct BitReader {
  bool error;
  uint32_t held;   // bits in `bits`, next bit in bit 0
  uint64_t bits;
  const uint8_t* pos;
  const uint8_t* start;
  const uint8_t* end;
};

struct BitWriter {
  uint32_t held;  // 0 to 7 between calls
  uint64_t bits;
  BitByteArray* out;  // null while detached
};

void BitReaderClear(BitReader* reader);
void BitReaderInit(BitReader* reader, const void* block, size_t length);
void BitReaderInitArray(BitReader* reader, const BitByteArray& array);
// The array form under the name some callers use.
inline void BitReaderInit(BitReader* reader, const BitByteArray& array) { BitReaderInitArray(reader, array); }

// The next n bits (0 to 32) as an unsigned value, the first bit read in bit 0.
// Bits past the end of the data read as zeros and set the error flag.
uint32_t BitReaderRead(BitReader* reader, uint32_t n);
inline uint32_t BitReaderNeed(BitReader* reader, uint32_t n) { return BitReaderRead(reader, n); }
inline bool BitReaderError(const BitReader* reader) { return reader->error; }
// True when no bit is held and the data is used up.
bool BitReaderAtEnd(const BitReader* reader);
size_t BitReaderBytesUsed(const BitReader* reader);

void BitWriterClear(BitWriter* writer);
void BitWriterInit(BitWriter* writer, BitByteArray* array);
// Appends the n low bits of `value`; bits above n set are a fatal assertion.
void BitWriterPut(BitWriter* writer, uint32_t n, uint32_t value);
// Appends the bits still held as one last byte (upper bits zero).
void BitWriterFlush(BitWriter* writer);
