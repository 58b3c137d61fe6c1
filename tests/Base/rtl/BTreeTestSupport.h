#pragma once
// The items the tree suites store: a key to order by and the order they were
// put in, with the comparison by key.
#include <cstdint>

namespace {

struct Item {
  uint32_t key;
  uint32_t serial;  // insertion order, to see where equal items go
};

inline int CompareKey(const void* key, const void* item, uintptr_t) {
  uint32_t a = static_cast<const Item*>(key)->key, b = static_cast<const Item*>(item)->key;
  return a < b ? -1 : a > b;
}

}  // namespace
