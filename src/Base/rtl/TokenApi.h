#pragma once
// Named entries and token tables (case-insensitive names to ids and back).
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"

#include <new>

// ---- Named entries ------------------------------------------------------------

// Base of named entries (profile sections and keys): an own copy of the name,
// compared without regard to A-Z case.
class TokenKey {
 public:
  explicit TokenKey(const wchar* name);
  // No name yet: the key reads as the empty name.
  TokenKey() : m_name(nullptr) {}
  ~TokenKey();
  TokenKey(const TokenKey&) = delete;
  TokenKey& operator=(const TokenKey&) = delete;

  const wchar* Name() const { return m_name ? m_name : u""; }

 private:
  wchar* m_name;
};
// Starts a key without a name in storage that holds no key yet.
inline TokenKey* TokenKeyInit(void* storage) { return ::new (storage) TokenKey(); }
bool TokenKeyEquals(const TokenKey& key, const wchar* name);

// ---- Token tables -------------------------------------------------------------

struct TokenPair {
  const wchar* token;  // not copied: must outlive the table
  int32_t id;
};

struct TokenSlot {
  const wchar* token;  // null: empty slot
  int32_t id;
  uint32_t hash;
  uint32_t length;
};

struct TokenIdSlot {
  const wchar* token;  // null: empty slot
  int32_t id;
};

struct TokenTable {
  uint32_t size = 0;  // 2 x token count, rounded up to a power of two
  uint32_t mask = 0;
  uint32_t shortest = 0;  // length of the shortest token: the hashed prefix
  Array<TokenSlot> tokens;
  Array<TokenIdSlot> ids;
};

// Fills the table from `count` pairs (a count of 0 or an empty token is a
// programming error). Building again replaces the previous contents.
void TokenTableBuild(TokenTable* table, uint32_t count, const TokenPair* pairs);
// 1 and the id when the whole string equals a token (A-Z case ignored);
// else 0 and id -1.
int TokenTableLookup(const TokenTable* table, const wchar* text, int32_t* id);
// 1 and the id when the text at *cursor starts with a token, moving the
// cursor past it; else 0 and id -1. The first token in probe order that
// starts the text answers, so a table should hold no token that begins another.
int TokenTableFind(const TokenTable* table, const wchar** cursor, int32_t* id);
// The token of an id, or null.
const wchar* TokenTableGetToken(const TokenTable* table, int32_t id);
