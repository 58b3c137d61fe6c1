#pragma once
// A server's record laid out by hand as MsgConnSendPacked takes it: the id,
// then a 4-byte slot per number (INT fields carry all 32 bits), 8 bytes per
// vector, 2 bytes a character of a text's slot, and a counted list's count
// before its full array. No test framework here: benchmarks use it too.
#include "Base/rtl/BaseTypesApi.h"

#include <cstdint>
#include <cstring>
#include <vector>

struct MsgPackedRecord {
  std::vector<uint8_t> bytes;

  explicit MsgPackedRecord(uint32_t id) { U(id); }
  MsgPackedRecord& U(uint32_t v) {
    const size_t at = bytes.size();
    bytes.resize(at + 4);
    memcpy(bytes.data() + at, &v, 4);
    return *this;
  }
  MsgPackedRecord& F(float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    return U(v);
  }
  // A vector and the 16-bit plane after it.
  MsgPackedRecord& P(float x, float y, uint32_t plane = 0) { return F(x).F(y).U(plane); }
  // A text in a slot of `chars` characters, always terminated.
  MsgPackedRecord& S(const wchar* text, uint32_t chars) {
    const size_t at = bytes.size();
    bytes.resize(at + 2 * size_t(chars), 0);
    for (uint32_t i = 0; i + 1 < chars && text[i]; ++i) memcpy(bytes.data() + at + 2 * i, &text[i], 2);
    return *this;
  }
  // The words' count, then the words in an array slot of `capacity` words.
  MsgPackedRecord& List(const std::vector<uint32_t>& words, uint32_t capacity) {
    U(uint32_t(words.size()));
    for (uint32_t i = 0; i < capacity; ++i) U(i < words.size() ? words[i] : 0);
    return *this;
  }
};
