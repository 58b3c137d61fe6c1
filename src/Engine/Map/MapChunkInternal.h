#pragma once
// Little-endian fields of the map chunks' fixed byte layouts, read by byte
// copies from bytes whose size was checked before.
#include "Base/rtl/ByteReaderApi.h"

#include <bit>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "map fields are read with byte copies");

inline uint32_t MapGetU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline int32_t MapGetI32(const uint8_t* p) { return std::bit_cast<int32_t>(MapGetU32(p)); }
inline float MapGetF32(const uint8_t* p) { return std::bit_cast<float>(MapGetU32(p)); }
inline uint32_t MapGetU16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
