#pragma once
// The terrain's bit store: a reader and a writer of bit fields most
// significant bit first, byte by byte (the base library's bit streams run
// the other way). Bits move into and out of the store 32 at a time as
// big-endian words.
//
// The reader never leaves its range: past the end it delivers zero bits and
// its available count stays at 0, so a decoder checks the count to see that
// its stream was cut. The writer never writes past its range either; what
// does not fit is counted as lost and the caller sees it after the flush.
//
// Fields are 1 to 31 bits; other widths, and values too wide for their
// field, are programming errors (fatal assertions).
#include "Base/rtl/BaseTypesApi.h"

#include <cstddef>
#include <cstdint>

[[noreturn]] void TrnBitStoreMisuse(const char* what);

struct TrnBitReader {
  const uint8_t* begin;
  const uint8_t* pos;  // next byte not yet in `bits`
  const uint8_t* end;
  uint64_t bits;       // the next bits from the top down; zeros below `held`
  uint32_t held;       // real bits in `bits` (0 to 64)
  uint64_t over;       // bits handed out past the end of the range
};

void TrnBitReaderStart(TrnBitReader* r, const uint8_t* begin, const uint8_t* end);

// Tops up `bits` to at least 33 real bits while bytes remain.
inline void TrnBitReaderFill(TrnBitReader* r) {
  if (r->held > 32) return;
  const size_t left = size_t(r->end - r->pos);
  uint32_t word;
  if (left >= 4) {
    word = uint32_t(r->pos[0]) << 24 | uint32_t(r->pos[1]) << 16 | uint32_t(r->pos[2]) << 8 | r->pos[3];
    r->pos += 4;
    r->bits |= uint64_t(word) << (32 - r->held);
    r->held += 32;
    return;
  }
  // The last bytes of the range, zero-padded.
  word = 0;
  for (size_t i = 0; i < left; ++i) word |= uint32_t(r->pos[i]) << (24 - 8 * i);
  r->pos += left;
  r->bits |= uint64_t(word) << (32 - r->held);
  r->held += uint32_t(8 * left);
}

// The next n bits (1 to 31) without consuming them.
inline uint32_t TrnBitReaderPeek(TrnBitReader* r, uint32_t n) {
  if (n - 1 >= 31) TrnBitStoreMisuse("TrnBitStore: peek of 1 to 31 bits");
  if (r->held < n) TrnBitReaderFill(r);
  return uint32_t(r->bits >> (64 - n));
}

// Consumes n bits (1 to 31) already peeked or not.
inline void TrnBitReaderSkip(TrnBitReader* r, uint32_t n) {
  if (n - 1 >= 31) TrnBitStoreMisuse("TrnBitStore: skip of 1 to 31 bits");
  if (r->held < n) TrnBitReaderFill(r);
  if (r->held >= n) {
    r->held -= n;
  } else {
    r->over += n - r->held;
    r->held = 0;
  }
  r->bits <<= n;
}

inline uint32_t TrnBitReaderRead(TrnBitReader* r, uint32_t n) {
  const uint32_t v = TrnBitReaderPeek(r, n);
  TrnBitReaderSkip(r, n);
  return v;
}

// Real bits still to be read (0 once the range is used up).
inline uint64_t TrnBitReaderAvailable(const TrnBitReader* r) {
  return uint64_t(r->end - r->pos) * 8 + r->held;
}

// True when some bits handed out lay past the end of the range.
inline bool TrnBitReaderOverran(const TrnBitReader* r) { return r->over != 0; }

// Skips to the next byte boundary of the stream.
void TrnBitReaderAlign(TrnBitReader* r);

// Bytes of the range consumed so far, a partial byte counted whole, never
// more than the range holds.
size_t TrnBitReaderBytesUsed(const TrnBitReader* r);

struct TrnBitWriter {
  uint8_t* begin;
  uint8_t* pos;
  uint8_t* end;
  uint32_t acc;      // fields gathered from the top down
  uint32_t free;     // bits still free in `acc` (32 when empty)
  uint64_t lost;     // bytes that did not fit in the range
};

void TrnBitWriterStart(TrnBitWriter* w, uint8_t* begin, uint8_t* end);

void TrnBitWriterEmit(TrnBitWriter* w);

// Appends the n low bits of `value` (n 1 to 31, value below 2^n).
inline void TrnBitWriterWrite(TrnBitWriter* w, uint32_t value, uint32_t n) {
  if (n - 1 >= 31) TrnBitStoreMisuse("TrnBitStore: write of 1 to 31 bits");
  if (value >> n) TrnBitStoreMisuse("TrnBitStore: value wider than its field");
  if (n < w->free) {
    w->free -= n;
    w->acc |= value << w->free;
    return;
  }
  // Fill the accumulator, emit it, keep the rest.
  const uint32_t rest = n - w->free;
  w->acc |= value >> rest;
  TrnBitWriterEmit(w);
  w->free = 32 - rest;
  w->acc = rest ? value << w->free : 0;
}

// Writes the bits still held, the last byte zero-padded. Answers the bytes
// written into the range; w->lost says how many did not fit.
size_t TrnBitWriterFlush(TrnBitWriter* w);
