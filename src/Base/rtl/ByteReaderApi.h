#pragma once
// A bounds-checked read cursor over a block of outside bytes. Every read
// checks that its bytes are there before it touches them ("check, then use",
// in this one place); a read that does not fit fails and leaves the cursor
// where it was, so a parser can stop or step back cleanly. Numbers are
// little-endian. The cursor never reads outside [begin, end).
#include "Base/rtl/BaseTypesApi.h"

// Little-endian numbers from bytes that have already been taken.
inline uint32_t ByteGetU16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t ByteGetU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct ByteReader {
  const uint8_t* pos;
  const uint8_t* end;

  ByteReader(const uint8_t* begin, const uint8_t* stop) : pos(begin), end(stop) {}
  ByteReader(const void* data, size_t size)
      : pos(static_cast<const uint8_t*>(data)), end(static_cast<const uint8_t*>(data) + size) {}

  size_t Left() const { return size_t(end - pos); }
  bool AtEnd() const { return pos == end; }

  // The next n bytes, the cursor moved past them; null, and the cursor
  // unchanged, when fewer than n remain.
  const uint8_t* Take(size_t n) {
    const uint8_t* at = pos;
    if (Left() < n) return nullptr;
    pos = at + n;
    return at;
  }
  // The next n bytes without moving; null when fewer remain.
  const uint8_t* Peek(size_t n) const { return Left() < n ? nullptr : pos; }

  // Numbers: true and *v set, or false with *v and the cursor unchanged.
  bool U8(uint32_t* v) {
    const uint8_t* p = Take(1);
    if (p) *v = p[0];
    return p != nullptr;
  }
  bool U16(uint32_t* v) {
    const uint8_t* p = Take(2);
    if (p) *v = ByteGetU16(p);
    return p != nullptr;
  }
  bool U32(uint32_t* v) {
    const uint8_t* p = Take(4);
    if (p) *v = ByteGetU32(p);
    return p != nullptr;
  }
};
