#pragma once
// Bit stream of the compressed format: 32-bit words stored least significant
// byte first, each filled from its most significant bit down; an n-bit value
// goes most significant bit first. Private to the compressor: both sides sit
// in the hot loops, so they are inline and keep their state in registers.
#include "Base/rtl/BaseTypesApi.h"

#include <cstring>

inline uint32_t CmpIoLoad32(const uint8_t* p) {
  uint32_t w;
  memcpy(&w, p, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  w = __builtin_bswap32(w);
#endif
  return w;
}

// The next two words as one 64-bit value, the first in the high half: one
// load and a rotate.
inline uint64_t CmpIoLoadPair(const uint8_t* p) {
  uint64_t w;
  memcpy(&w, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  w = __builtin_bswap64(w);
#endif
  return w << 32 | w >> 32;
}

inline void CmpIoStore32(uint8_t* p, uint32_t w) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  w = __builtin_bswap32(w);
#endif
  memcpy(p, &w, 4);
}

// Writer. The caller makes sure the output has room (the encoder sizes every
// block before writing it), so putting bits never checks a limit.
struct CmpIoWriter {
  uint8_t* p;
  uint64_t acc;   // pending bits in the low `fill` bits (higher bits are stale)
  unsigned fill;  // 0..31

  void Init(uint8_t* out) {
    p = out;
    acc = 0;
    fill = 0;
  }
  // n in 0..32, value below 2^n.
  void Put(uint32_t value, unsigned n) {
    acc = (acc << n) | value;
    fill += n;
    if (fill >= 32) {
      fill -= 32;
      CmpIoStore32(p, (uint32_t)(acc >> fill));
      p += 4;
    }
  }
  // Pads the last word with zero bits; returns the end of the written words.
  uint8_t* Flush() {
    if (fill) {
      CmpIoStore32(p, (uint32_t)(acc << (32 - fill)));
      p += 4;
      fill = 0;
    }
    return p;
  }
  // Bits written so far relative to `begin`.
  uint64_t BitsFrom(const uint8_t* begin) const { return (uint64_t)(p - begin) * 8 + fill; }
};

// Reader. Past the last whole word it supplies zero bits and counts them, so
// the caller can tell a stream that ended early from one that fits.
struct CmpIoReader {
  uint64_t bits;      // next bits, left-aligned; below the valid ones 0 or the stream's next bits
  unsigned count;     // valid bits in `bits`
  const uint8_t* p;   // next word
  const uint8_t* end; // end of the last whole word
  uint64_t padWords;  // zero words supplied past `end`

  void Init(const uint8_t* in, size_t size) {
    bits = 0;
    count = 0;
    p = in;
    end = in + (size & ~(size_t)3);
    padWords = 0;
  }
  // At least 32 valid bits afterwards.
  void Refill() {
    if (count < 32) {
      uint32_t w = 0;
      if (p != end) {
        w = CmpIoLoad32(p);
        p += 4;
      } else {
        ++padWords;
      }
      bits |= (uint64_t)w << (32 - count);
      count += 32;
    }
  }
  // The same without a branch, for a reader 8 bytes or more from `end`: the
  // next two words are merged in at the fill line (bits below the valid ones
  // are zero or the stream's own, so merging them again changes nothing).
  void RefillFast() {
    bits |= CmpIoLoadPair(p) >> count;
    p += (~count & 32) >> 3;  // a word is taken below 32 bits
    count |= 32;
  }
  // n in 0..32 and at most `count`.
  uint32_t Peek(unsigned n) const { return (uint32_t)((bits >> 32) >> (32 - n)); }
  void Skip(unsigned n) {
    bits <<= n;
    count -= n;
  }
  uint32_t Get(unsigned n) {
    Refill();
    uint32_t v = Peek(n);
    Skip(n);
    return v;
  }
  // True once bits beyond the input's last whole word have been consumed.
  bool Overrun() const { return padWords * 32 > count; }
  // True when nothing of the input is left but the zero bits that fill its
  // last word (the 1 to 3 bytes after the last whole word are never read).
  bool AtEnd() const {
    if (p != end || count - padWords * 32 >= 32) return false;
    return count == 0 || bits >> (64 - count) == 0;
  }
};
