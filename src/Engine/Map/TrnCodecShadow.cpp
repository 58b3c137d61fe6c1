// Shadow rows as run bytes: runs of equal bits, the first of 0 bits; 1 to
// 254 toggles the value after the run, 255 is a run of 254 that does not, 0
// an empty run.
#include "Engine/Map/TrnCodecApi.h"

#include "Base/rtl/AssertApi.h"

namespace {

constexpr uint32_t kLongRun = 254;

inline uint32_t BitAt(const uint8_t* row, uint32_t i) { return row[i >> 3] >> (7 - (i & 7)) & 1; }

// Sets bits [from, from + n) of a row to `value`; the row's bits beyond are
// written later or zeroed at the row's end.
void FillBits(uint8_t* row, uint32_t from, uint32_t n, uint32_t value) {
  const uint8_t all = value ? 0xFF : 0x00;
  uint32_t i = from;
  const uint32_t stop = from + n;
  for (; i < stop && (i & 7); ++i) {
    const uint8_t mask = uint8_t(0x80 >> (i & 7));
    row[i >> 3] = uint8_t(value ? row[i >> 3] | mask : row[i >> 3] & ~mask);
  }
  for (; i + 8 <= stop; i += 8) row[i >> 3] = all;
  for (; i < stop; ++i) {
    const uint8_t mask = uint8_t(0x80 >> (i & 7));
    row[i >> 3] = uint8_t(value ? row[i >> 3] | mask : row[i >> 3] & ~mask);
  }
}

}  // namespace

size_t TrnShadowEncodeBound(uint32_t bits, uint32_t rows) { return (size_t(bits) + 1) * rows; }

size_t TrnShadowEncode(const uint8_t* src, uint32_t bits, size_t stride, uint32_t rows, uint8_t* out,
                       const uint8_t* outEnd) {
  EDASSERTMSG(bits >= 1, "TrnCodecShadow: a row of no bits has only empty runs");
  EDASSERTMSG(stride >= (size_t(bits) + 7) / 8, "TrnCodecShadow: row stride shorter than a row");
  uint8_t* at = out;
  for (uint32_t row = 0; row < rows; ++row) {
    const uint8_t* bitsOf = src + row * stride;
    uint32_t value = 0;
    uint32_t i = 0;
    if (BitAt(bitsOf, 0)) {
      if (at == outEnd) return 0;
      *at++ = 0;
      value = 1;
    }
    while (i < bits) {
      uint32_t k = 0;
      while (i < bits && BitAt(bitsOf, i) == value) ++i, ++k;
      EDASSERTMSG(k != 0, "TrnCodecShadow: empty run inside a row");
      for (; k > kLongRun; k -= kLongRun) {
        if (at == outEnd) return 0;
        *at++ = 255;
      }
      if (at == outEnd) return 0;
      *at++ = uint8_t(k);
      value ^= 1;
    }
  }
  return size_t(at - out);
}

bool TrnShadowDecode(const uint8_t* in, const uint8_t* inEnd, uint8_t* dst, uint32_t bits, size_t stride,
                     uint32_t rows) {
  EDASSERTMSG(bits >= 1, "TrnCodecShadow: a row of no bits");
  EDASSERTMSG(stride >= (size_t(bits) + 7) / 8, "TrnCodecShadow: row stride shorter than a row");
  for (uint32_t row = 0; row < rows; ++row) {
    uint8_t* line = dst + row * stride;
    uint32_t value = 0;
    uint32_t done = 0;
    while (done < bits) {
      if (in == inEnd) return false;
      const uint32_t b = *in++;
      const uint32_t k = b == 255 ? kLongRun : b;
      if (k > bits - done) return false;
      FillBits(line, done, k, value);
      done += k;
      if (b != 255) value ^= 1;
    }
    // The bits of the last byte past the row.
    if (bits & 7) line[bits >> 3] = uint8_t(line[bits >> 3] & (0xFF00 >> (bits & 7)));
  }
  return true;
}
