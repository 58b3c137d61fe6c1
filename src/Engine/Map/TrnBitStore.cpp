// The terrain's most-significant-bit-first bit reader and writer.
#include "Engine/Map/TrnBitStoreApi.h"

#include "Base/rtl/AssertApi.h"

void TrnBitStoreMisuse(const char* what) { EdAssertFail(what, __FILE__, __LINE__); }

void TrnBitReaderStart(TrnBitReader* r, const uint8_t* begin, const uint8_t* end) {
  EDASSERT(begin <= end);
  r->begin = begin;
  r->pos = begin;
  r->end = end;
  r->bits = 0;
  r->held = 0;
  r->over = 0;
  TrnBitReaderFill(r);
}

// Bits loaded but not yet handed out are subtracted, and those delivered past the end are added.
// After 5 bits of a long range, pos is 4 bytes on and held is 27, so 32 - 27 = 5.
static uint64_t BitsConsumed(const TrnBitReader* r) {
  return uint64_t(r->pos - r->begin) * 8 - r->held + r->over;
}

void TrnBitReaderAlign(TrnBitReader* r) {
  const uint32_t partial = uint32_t(BitsConsumed(r) & 7);
  if (partial) TrnBitReaderSkip(r, 8 - partial);
}

size_t TrnBitReaderBytesUsed(const TrnBitReader* r) {
  const uint64_t bytes = (BitsConsumed(r) + 7) / 8;
  const size_t range = size_t(r->end - r->begin);
  // Overrun bits count as consumed, so the sum can exceed the range and is capped here.
  return bytes < range ? size_t(bytes) : range;
}

void TrnBitWriterStart(TrnBitWriter* w, uint8_t* begin, uint8_t* end) {
  EDASSERT(begin <= end);
  w->begin = begin;
  w->pos = begin;
  w->end = end;
  w->acc = 0;
  w->free = 32;
  w->lost = 0;
}

// One byte into the range, or counted as lost.
static void PutByte(TrnBitWriter* w, uint32_t byte) {
  if (w->pos < w->end) {
    *w->pos++ = uint8_t(byte);
  } else {
    ++w->lost;
  }
}

// Writes the full accumulator as a big-endian word, as much as fits.
void TrnBitWriterEmit(TrnBitWriter* w) {
  for (int shift = 24; shift >= 0; shift -= 8) PutByte(w, w->acc >> shift);
}

size_t TrnBitWriterFlush(TrnBitWriter* w) {
  const uint32_t used = 32 - w->free;
  // Writes only the bytes that hold used bits: 9 used bits give two bytes, and an empty
  // accumulator gives none. Unused low bits of `acc` are zero, which supplies the padding.
  for (uint32_t done = 0, shift = 24; done < used; done += 8, shift -= 8) PutByte(w, w->acc >> shift);
  w->acc = 0;
  w->free = 32;
  return size_t(w->pos - w->begin);
}
