#pragma once
// A bounds-checked read cursor over a block of outside bytes.
#include "Base/rtl/BaseTypesApi.h"

// The cursor's position before the call, with the cursor moved on by n; null,
// and the cursor unchanged, when fewer than n bytes remain before `end`.
inline const uint8_t* PrDataTake(const uint8_t** cursor, const uint8_t* end, size_t n) {
  const uint8_t* at = *cursor;
  if (size_t(end - at) < n) return nullptr;
  *cursor = at + n;
  return at;
}
