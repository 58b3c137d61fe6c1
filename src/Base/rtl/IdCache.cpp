/*
 * Looks for an id from slot id & mask onwards, wrapping at the table's end, until it meets the id
 * or an empty slot. Adding a single id never enlarges the table, so room has to come first from
 * IdCacheReserve, or from IdCacheAddMany, which copies the held ids out and has IdCacheRebuild
 * enter them in a larger table. The string cursors share no state with the set.
 */
#include "Base/rtl/IdCacheApi.h"

static uint32_t SlotCount(const IdCache* set) { return set->slots.Count(); }

void IdCacheReserve(IdCache* set, uint32_t n) {
  if (set->count) return;
  EDASSERTMSG(n <= 0x40000000u, "id set too large");
  // At least twice n, so 3 ids get 8 slots; the limit on n keeps the doubling within 32 bits.
  uint32_t slots = 1;
  while (slots < 2 * n) slots *= 2;
  if (n == 0) slots = 0;
  set->slots.SetCapacity(slots, slots);
  set->slots.ZeroRange(0, slots);
  set->mask = slots ? slots - 1 : 0;
}

uint32_t IdCacheAdd(IdCache* set, uint32_t id) {
  if (id == 0) return 0;
  uint32_t n = SlotCount(set);
  EDASSERTMSG(n, "id set is full");
  uint32_t* slots = set->slots.Data();
  uint32_t start = id & set->mask, i = start;
  do {
    if (slots[i] == id) return 0;
    if (slots[i] == 0) {
      slots[i] = id;
      ++set->count;
      return 1;
    }
    i = (i + 1) & set->mask;
  } while (i != start);
  EDASSERTMSG(false, "id set is full");
  return 0;
}

bool IdCacheHas(const IdCache* set, uint32_t id) {
  // The count test also covers a set without slots, where mask 0 would still lead to reading slot
  // 0.
  if (set->count == 0 || id == 0) return false;
  const uint32_t* slots = set->slots.Data();
  uint32_t start = id & set->mask, i = start;
  do {
    if (slots[i] == id) return true;
    if (slots[i] == 0) return false;
    i = (i + 1) & set->mask;
  } while (i != start);
  return false;
}

void IdCacheClear(IdCache* set) {
  set->slots.ZeroRange(0, SlotCount(set));
  set->count = 0;
}

uint32_t IdCacheRebuild(IdCache* set, uint32_t n, const uint32_t* ids) {
  // IdCacheReserve does nothing while the count is non-zero.
  set->count = 0;
  IdCacheReserve(set, n);
  IdCacheClear(set);
  uint32_t added = 0;
  for (uint32_t i = 0; i < n; ++i) added += IdCacheAdd(set, ids[i]);
  return added;
}

uint32_t IdCacheAddMany(IdCache* set, uint32_t n, const uint32_t* ids) {
  if (n == 0) return 0;
  EDASSERT(ids);
  // With 8 slots, a total of 5 is added in place (15 < 16) and 6 rebuilds into 16 slots. Repeated
  // ids count towards the total too.
  if ((uint64_t(n) + set->count) * 3 < uint64_t(SlotCount(set)) * 2) {
    uint32_t added = 0;
    for (uint32_t i = 0; i < n; ++i) added += IdCacheAdd(set, ids[i]);
    return added;
  }
  // Gather what the set holds and the new ids, and rebuild for all of them.
  Array<uint32_t> all(64);
  all.Reserve(set->count + n);
  for (uint32_t id : set->slots) {
    if (id) all.Add(id);
  }
  uint32_t held = all.Count();
  all.Append(ids, n);
  // The held ids are distinct and all count as added again, so subtracting them leaves the new
  // ones.
  return IdCacheRebuild(set, all.Count(), all.Data()) - held;
}

template <typename C>
static const C* TakeString(const C** cursor, const C* end) {
  const C* s = *cursor;
  if (!s || s >= end) return nullptr;
  for (const C* p = s; p < end; ++p) {
    if (*p == 0) {
      *cursor = p + 1;
      return s;
    }
  }
  return nullptr;
}

const wchar* StrListNext(const wchar** cursor, const wchar* end) { return TakeString(cursor, end); }
const char* BufTakeString(const char** cursor, const char* end) { return TakeString(cursor, end); }
