#pragma once
// Id set: non-zero 32-bit ids in an open-addressing table (linear probing,
// power-of-two slot count, 0 marks an empty slot), for modules that remember
// which ids they have handled. Beside it, cursors that take zero-terminated
// strings one after another out of a packed block.
#include "Base/rtl/ArrayApi.h"

struct IdCache {
  uint32_t count = 0;  // ids held
  uint32_t mask = 0;   // slot count - 1 (slots empty: no table yet)
  Array<uint32_t> slots;
};

// Only on an empty set: 2n slots rounded up to a power of two.
void IdCacheReserve(IdCache* set, uint32_t n);
// 1 when the id was added, 0 when it was there already (or is 0, which is
// never held); a full table is a programming error.
uint32_t IdCacheAdd(IdCache* set, uint32_t id);
// Adds the ids, rebuilding first when the set would become two-thirds full;
// returns how many were new.
uint32_t IdCacheAddMany(IdCache* set, uint32_t n, const uint32_t* ids);
bool IdCacheHas(const IdCache* set, uint32_t id);
void IdCacheClear(IdCache* set);
// Empties the set, reserves for n ids and adds them; returns how many were new.
uint32_t IdCacheRebuild(IdCache* set, uint32_t n, const uint32_t* ids);

// The string at the cursor when its terminator lies before `end` (the cursor
// then moves past the terminator), else null and the cursor stays.
const wchar* StrListNext(const wchar** cursor, const wchar* end);
const char* BufTakeString(const char** cursor, const char* end);
