#pragma once
// An owned 16-bit text of the character client. Null (unset) and empty stay
// apart: a name the server set to "" is set.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/StrApi.h"

#include <type_traits>

class ChCliText {
 public:
  ChCliText() = default;
  ~ChCliText() { MemFree(text_); }
  ChCliText(const ChCliText& o) : text_(o.text_ ? StrDupW(o.text_) : nullptr) {}
  ChCliText& operator=(const ChCliText& o) {
    if (this != &o) Set(o.text_);
    return *this;
  }

  // A copy of `text`; null makes it unset.
  void Set(const wchar* text) {
    wchar* copy = text ? StrDupW(text) : nullptr;
    MemFree(text_);
    text_ = copy;
  }
  void Clear() { Set(nullptr); }
  const wchar* Get() const { return text_; }
  bool IsSet() const { return text_ != nullptr; }

 private:
  wchar* text_ = nullptr;
};
template <>
struct ArrayRelocatable<ChCliText> : std::true_type {};
