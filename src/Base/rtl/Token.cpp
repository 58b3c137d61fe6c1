// Named entries and token tables.
#include "Base/rtl/TokenApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"

// ---- Named entries ------------------------------------------------------------

TokenKey::TokenKey(const wchar* name) : m_name(StrDupW(name)) {}
TokenKey::~TokenKey() { MemFree(m_name); }

bool TokenKeyEquals(const TokenKey& key, const wchar* name) { return StrCmpIW(key.Name(), name) == 0; }

// ---- Token tables -------------------------------------------------------------

void TokenTableBuild(TokenTable* table, uint32_t count, const TokenPair* pairs) {
  // The upper bound keeps twice the count inside 32 bits: 0x40000000 tokens give 0x80000000 slots,
  // already a power of two.
  EDASSERT(count && count <= 0x40000000u);
  uint32_t shortest = 0xFFFFFFFF;
  for (uint32_t i = 0; i < count; ++i) {
    size_t len = StrLenW(pairs[i].token);
    EDASSERT(len);
    if (len < shortest) shortest = (uint32_t)len;
  }
  // Doubling leaves at least half of the slots empty, which is what ends a failed probe, and a
  // power of two lets a mask do the wrapping. 5 tokens give 10, rounded up to 16; 4 give 8, kept
  // as it is.
  uint32_t size = 2 * count;
  if (size & (size - 1)) {
    uint32_t power = 1;
    while (power < size) power <<= 1;
    size = power;
  }
  table->size = size;
  table->mask = size - 1;
  table->shortest = shortest;
  table->tokens.SetCount(0);
  table->ids.SetCount(0);
  table->tokens.SetCapacity(size, size);
  table->ids.SetCapacity(size, size);
  // A null token marks an empty slot, so both arrays must be cleared before the first insertion
  // probes them.
  table->tokens.ZeroRange(0, size);
  table->ids.ZeroRange(0, size);

  for (uint32_t i = 0; i < count; ++i) {
    // Hashing only the shortest length lets TokenTableFind hash running text without knowing where
    // a token ends.
    uint32_t hash = StrHashIW(pairs[i].token, shortest);
    uint32_t slot = hash & table->mask;
    while (table->tokens[slot].token) slot = (slot + 1) & table->mask;
    table->tokens[slot] = {pairs[i].token, pairs[i].id, hash, (uint32_t)StrLenW(pairs[i].token)};
  }
  // The second index starts from the low bits of the id: with 16 slots, id 18 starts at slot 2.
  // For a repeated id the earlier pair is met first and answers.
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t slot = (uint32_t)pairs[i].id & table->mask;
    while (table->ids[slot].token) slot = (slot + 1) & table->mask;
    table->ids[slot] = {pairs[i].token, pairs[i].id};
  }
}

// Walks the probe sequence of the text's hash (a built table always keeps
// empty slots, so the walk ends) until `match` accepts a slot.
template <typename Match>
static const TokenSlot* Probe(const TokenTable* table, const wchar* text, Match&& match) {
  EDASSERT(table->size);
  uint32_t hash = StrHashIW(text, table->shortest);
  for (uint32_t slot = hash & table->mask;; slot = (slot + 1) & table->mask) {
    const TokenSlot& s = table->tokens.Data()[slot];
    if (!s.token) return nullptr;
    if (s.hash == hash && match(s)) return &s;
  }
}

int TokenTableLookup(const TokenTable* table, const wchar* text, int32_t* id) {
  const TokenSlot* s = Probe(table, text, [text](const TokenSlot& s) { return StrCmpIW(s.token, text) == 0; });
  *id = s ? s->id : -1;
  return s != nullptr;
}

int TokenTableFind(const TokenTable* table, const wchar** cursor, int32_t* id) {
  const wchar* text = *cursor;
  const TokenSlot* s =
      Probe(table, text, [text](const TokenSlot& s) { return StrCmpIW(s.token, text, s.length) == 0; });
  *id = s ? s->id : -1;
  // What follows the token is not checked: with the token "map", the text "maps" matches and
  // leaves the cursor at "s".
  if (s) *cursor = text + s->length;
  return s != nullptr;
}

const wchar* TokenTableGetToken(const TokenTable* table, int32_t id) {
  EDASSERT(table->size);
  for (uint32_t slot = (uint32_t)id & table->mask;; slot = (slot + 1) & table->mask) {
    const TokenIdSlot& s = table->ids.Data()[slot];
    if (!s.token) return nullptr;
    if (s.id == id) return s.token;
  }
}
