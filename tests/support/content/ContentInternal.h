#pragma once
// Helpers shared by the content builder's own files.
#include "support/content/Content.h"

#include <array>
#include <cstring>
#include <string>

// Sets *error (when given) and answers false.
inline bool ContentFail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// Appends little-endian fields to a byte vector.
class ContentOut {
 public:
  explicit ContentOut(ContentBytes* bytes) : b_(bytes) {}
  void U8(uint32_t v) { b_->push_back(uint8_t(v)); }
  void U16(uint32_t v) {
    U8(v);
    U8(v >> 8);
  }
  void U32(uint32_t v) {
    U16(v);
    U16(v >> 16);
  }
  void F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    U32(v);
  }
  void Vec(const float* v, int n) {
    for (int i = 0; i < n; ++i) F32(v[i]);
  }
  template <size_t N>
  void Raw(const std::array<uint8_t, N>& raw) {
    b_->insert(b_->end(), raw.begin(), raw.end());
  }
  void Raw(const ContentBytes& raw) { b_->insert(b_->end(), raw.begin(), raw.end()); }
  size_t Size() const { return b_->size(); }

 private:
  ContentBytes* b_;
};
