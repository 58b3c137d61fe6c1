#pragma once
// Small helpers that many modules share: owned string fields, two-word keys,
// out-parameter getters, bit tests, empty procedures, a point slot, and the
// cache entry of a file id with its open handle.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/HashApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"

#include <type_traits>

// ---- Owned strings -------------------------------------------------------------

// Replaces the string a field owns with a heap copy of `text` (null clears the
// field) and frees the old one. The copy is made first, so `text` may be the
// field's own string.
inline void StrFieldSet(wchar** field, const wchar* text) {
  wchar* copy = text ? StrDupW(text) : nullptr;
  MemFree(*field);
  *field = copy;
}

// ---- Keys of two 32-bit words ------------------------------------------------------

struct KeyPair {
  uint32_t first;
  uint32_t second;
};
inline bool KeyPairEqual(const KeyPair& a, const KeyPair& b) {
  return a.first == b.first && a.second == b.second;
}
inline bool PairKeyEqual(const KeyPair& a, const KeyPair& b) { return KeyPairEqual(a, b); }

// ---- Getters that also write an out-parameter ---------------------------------------

// The record's pointer field, also written to `out` when it is given.
template <typename R, typename P>
P* PtrFieldGetOut(const R* record, P* R::*field, P** out) {
  P* value = record->*field;
  if (out) *out = value;
  return value;
}
// The same for the first field of a record that starts with a pointer of type P.
template <typename P, typename R>
P* PtrFirstGetOut(const R* record, P** out) {
  static_assert(std::is_standard_layout_v<R> && sizeof(R) >= sizeof(P*),
                "the record must start with the pointer");
  P* value = *reinterpret_cast<P* const*>(record);
  if (out) *out = value;
  return value;
}

inline uint32_t FlagTestBit0(uint32_t value) { return value & 1u; }

// ---- Empty procedures for callback slots ----------------------------------------------

// Takes any arguments; its address converts to any procedure type returning
// nothing (diagnostics handed to it print nothing).
template <typename... Args>
inline void NoOp(Args...) {}
inline void NoOpB() {}

// ---- A record's point slot ---------------------------------------------------------------

struct ViewPoint {
  int32_t x;
  int32_t y;
};
inline void ViewSetPoint(ViewPoint* slot, int32_t x, int32_t y) { *slot = {x, y}; }

// ---- Cache entry: a file id, its open file and a loaded flag -----------------------------

// Kept in a Hash table keyed by HashDword(key) (the link's hash is the table's).
struct HandleListEntry {
  uint32_t key;
  HandleRec* handle;  // null until opened
  uint8_t loaded;
  HashLink link;      // the table's bucket and all-entries links
};
constexpr uint32_t HANDLE_LIST_ENTRY_LINK = HASH_LINK_OFFSET(HandleListEntry, link);

// A new entry for `key`: no handle, not loaded, both links unlinked.
inline void HandleListEntryInit(HandleListEntry* entry, uint32_t key) {
  entry->key = key;
  entry->handle = nullptr;
  entry->loaded = 0;
  entry->link.hash = 0;
  ListLinkInit(&entry->link.all);
  ListLinkInit(&entry->link.bucket);
}
// Closes the entry's handle when it has one and takes it out of `table` when
// it is in it (the entry's memory stays the caller's). Unlinking through the
// table keeps the table's count right.
inline void HandleListEntryDestroy(HandleListEntry* entry, Hash<HandleListEntry>* table) {
  HandleReleaseIfSet(&entry->handle);
  if (ListLinkIsLinked(&entry->link.all)) {
    EDASSERTMSG(table, "entry is in a table that was not given");
    table->Remove(entry);
  }
}
