#pragma once
// A table of shared names: one copy of each name, compared without case,
// with a count of its holders. Holders keep the table's pointer, so equal
// names share one pointer. The counts change atomically; the table itself
// is for one thread.
#include "Base/rtl/BaseTypesApi.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

class SharedNameTable {
 public:
  // `unknown` and `atZero` are the fatal assertions' texts for a release of a
  // name not held and of one whose count is already 0.
  SharedNameTable(const char* unknown, const char* atZero) : unknown_(unknown), atZero_(atZero) {}
  // The table's copy of `name` (null stays null), its count raised by one.
  const wchar* Acquire(const wchar* name);
  // Lowers the count (null does nothing); the entry goes at 0.
  void Release(const wchar* name);
  uint32_t Count(const wchar* name) const;
  uint32_t Size() const { return uint32_t(table_.size()); }

 private:
  struct Entry {
    std::u16string text;
    std::atomic<uint32_t> count{0};
  };
  struct HashIW {
    size_t operator()(const std::u16string& s) const;
  };
  struct EqualIW {
    bool operator()(const std::u16string& a, const std::u16string& b) const;
  };
  std::unordered_map<std::u16string, std::unique_ptr<Entry>, HashIW, EqualIW> table_{8};
  const char* unknown_;
  const char* atZero_;
};
