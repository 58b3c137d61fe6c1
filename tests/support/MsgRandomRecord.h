#pragma once
// Random messages inside a format's bounds, laid out as the parser writes a
// received record: counts up to their maximum, texts shorter than theirs,
// integers within their width, group repeats up to their maximum (only the
// repeats drawn are written). For tests, benchmarks and fuzz targets alike:
// no test framework here.
#include "Net/Msg/MsgApi.h"

#include <cstring>
#include <vector>

// `next` returns 32 random bits.
template <typename Next>
std::vector<uint8_t> MsgRandomRecord(const uint32_t* format, uint32_t words, Next&& next) {
  std::vector<uint8_t> rec;
  auto put = [&rec](const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    rec.insert(rec.end(), b, b + n);
  };
  auto below = [&next](uint32_t limit) { return limit ? next() % limit : 0u; };  // 0 .. limit-1
  put(&format[0], 4);
  uint32_t countShift = 0, count = 0, countMax = 0;
  uint32_t groupStart = 0, repeats = 0;
  for (uint32_t i = 1; i < words; ++i) {
    const uint32_t code = format[i];
    const uint32_t param = MsgFieldParam(code);
    switch (MsgFieldType(code)) {
      case MSG_FIELD_DWORD:
      case MSG_FIELD_FLOAT:
      case MSG_FIELD_VEC2:
      case MSG_FIELD_VEC3: {
        const uint32_t n = MsgFieldType(code) == MSG_FIELD_VEC3 ? 3 : MsgFieldType(code) == MSG_FIELD_VEC2 ? 2 : 1;
        for (uint32_t k = 0; k < n; ++k) {
          uint32_t v = next();
          if (MsgFieldType(code) != MSG_FIELD_DWORD) {
            const float f = static_cast<float>(static_cast<int32_t>(v) >> 8) / 64.0f;  // finite
            std::memcpy(&v, &f, 4);
          }
          put(&v, 4);
        }
        break;
      }
      case MSG_FIELD_INT:
      case MSG_FIELD_INT_ALT: {
        const uint32_t v = param >= 4 ? next() : next() & ((1u << (8 * param)) - 1);
        put(&v, 4);
        break;
      }
      case MSG_FIELD_BYTES:
      case MSG_FIELD_BYTES_ALT:
        for (uint32_t k = 0; k < param; ++k) rec.push_back(static_cast<uint8_t>(next()));
        break;
      case MSG_FIELD_STRING: {
        const uint32_t len = below(param);  // at most m - 1 characters
        for (uint32_t k = 0; k < param; ++k) {
          const char16_t c = k < len ? static_cast<char16_t>(0x20 + below(0x7E0)) : 0;
          put(&c, 2);
        }
        break;
      }
      case MSG_FIELD_COUNT:
        countShift = MsgFieldNibble(code);
        countMax = param;
        count = below(param + 1);
        put(&count, 4);
        break;
      case MSG_FIELD_ARRAY:
      case MSG_FIELD_ARRAY_ALT: {
        const size_t used = size_t{count} << countShift, slot = size_t{countMax} << countShift;
        for (size_t k = 0; k < slot; ++k) rec.push_back(k < used ? static_cast<uint8_t>(next()) : 0);
        break;
      }
      case MSG_FIELD_GROUP:
        repeats = below(param + 1);
        put(&repeats, 4);
        if (repeats == 0) return rec;
        groupStart = i + 1;
        break;
      default:
        return rec;  // the registration refuses other types
    }
    if (i + 1 == words && groupStart && --repeats) i = groupStart - 1;
  }
  return rec;
}
