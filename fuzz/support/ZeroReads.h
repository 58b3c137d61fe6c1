#pragma once
// Reads for fuzz targets whose layouts say that whatever is missing reads as
// zero: each takes what it can from the cursor and answers 0 past the end.
#include "Base/rtl/ByteReaderApi.h"

#include <cstring>

inline uint32_t ZeroReadU8(ByteReader& r) {
  uint32_t v = 0;
  r.U8(&v);
  return v;
}

inline uint32_t ZeroReadU16(ByteReader& r) {
  uint32_t v = 0;
  r.U16(&v);
  return v;
}

inline float ZeroReadF32(ByteReader& r) {
  uint32_t bits = 0;
  r.U32(&bits);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
