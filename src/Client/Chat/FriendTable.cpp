// The friends table: entries by place (place 0 never used, freed places
// reused most recent first), counts per kind, and three hashes (name,
// character name, key). One per process, built on first use, freed at exit.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Chat/FriendInternal.h"

#include <cstddef>
#include <cstring>

namespace {

// Owns the entries through an array of pointers in which an entry's index is its position, while
// the hashes link the same objects through fields inside them. The operations take an index,
// resolve it with At and keep array, counts and hashes in step. A field that a hash is built on
// changes between a Remove and an Add on that hash. An all-zero key stands for no key, so such an
// entry is left out of the key hash.
constexpr uint32_t kGrowthStep = 64;

struct FriendTable {
  Array<FriendEntry*> entries{kGrowthStep};
  Array<uint32_t> freePlaces{kGrowthStep};
  uint32_t counts[FRIEND_KIND_COUNT] = {};
  Hash<FriendEntry> byName{HASH_LINK_OFFSET(FriendEntry, byName)};
  Hash<FriendEntry> byCharacterName{HASH_LINK_OFFSET(FriendEntry, byCharacterName)};
  Hash<FriendEntry> byKey{HASH_LINK_OFFSET(FriendEntry, byKey)};
  uint32_t playerStatus = FRIEND_STATUS_UNKNOWN;

  // Fills place 0 with null, so the first real entry gets index 1 and At(0) asserts.
  FriendTable() { entries.Add(nullptr); }
  ~FriendTable() {
    for (uint32_t i = 1; i < entries.Count(); ++i) {
      // The hash links lie inside the entry, so it must leave the hashes before its memory goes.
      if (entries[i]) Unfile(entries[i]);
      delete entries[i];
    }
  }
  // Reads the entry's current key to decide whether it is in byKey, so it must run before that key
  // is overwritten or the entry deleted.
  void Unfile(FriendEntry* e) {
    byName.Remove(e);
    byCharacterName.Remove(e);
    if (!FriendKeyIsZero(e->key)) byKey.Remove(e);
  }
};

FriendTable& Table() {
  static FriendTable table;
  return table;
}

uint32_t NameHash(const wchar* s) { return StrHashW(s); }
uint32_t KeyHash(const uint8_t* key) { return HashCalc(key, FRIEND_KEY_BYTES, HASH_CALC_SEED); }

// The destination must hold FRIEND_NAME_CHARS characters; a longer source is cut to fit.
void CopyName(wchar* dst, const wchar* src) { StrCopyW(dst, src, FRIEND_NAME_CHARS); }

FriendEntry* At(uint32_t index) {
  FriendTable& t = Table();
  EDASSERTMSG(index < t.entries.Count() && t.entries[index], "FriendTable: no entry at the index");
  return t.entries[index];
}

// The offset picks the text field to compare and must belong to the field the given hash is built
// on. One helper thus serves both names.
FriendEntry* FindName(const Hash<FriendEntry>& hash, const wchar* text, size_t offset) {
  // A name longer than the entries' field names no entry.
  if (StrLenW(text) >= FRIEND_NAME_CHARS) return nullptr;
  return hash.Find(NameHash(text), [&](const FriendEntry& e) {
    return StrCmpW(reinterpret_cast<const wchar*>(reinterpret_cast<const uint8_t*>(&e) + offset), text) == 0;
  });
}

}  // namespace

bool FriendKeyIsZero(const uint8_t key[FRIEND_KEY_BYTES]) {
  for (uint32_t i = 0; i < FRIEND_KEY_BYTES; ++i)
    if (key[i]) return false;
  return true;
}

FriendEntry* FriendTableAdd(uint32_t kind, uint32_t status, const uint8_t key[FRIEND_KEY_BYTES], const wchar* name,
                            const wchar* characterName) {
  EDASSERTMSG(kind < FRIEND_KIND_COUNT && name && characterName, "FriendTableAdd: kind or names");
  wchar cut[FRIEND_NAME_CHARS];
  CopyName(cut, name);
  // The lookup uses the cut name because FindName refuses longer texts, and a duplicate would then
  // slip in. Removing the old entry frees its place first, so a replacement for the entry at index
  // 5 gets index 5 again.
  if (FriendEntry* old = FriendFindByName(cut)) FriendTableRemove(old->index);
  FriendTable& t = Table();
  auto* e = new FriendEntry{};
  e->kind = kind;
  e->status = status;
  memcpy(e->key, key, FRIEND_KEY_BYTES);
  CopyName(e->name, name);
  CopyName(e->characterName, characterName[0] ? characterName : name);
  if (t.freePlaces.Count()) {
    e->index = t.freePlaces.Pop();
  } else {
    // Add's result less one is the new slot: with just place 0 filled, the entry gets index 1.
    e->index = t.entries.Add(nullptr) - 1;
  }
  t.entries[e->index] = e;
  ++t.counts[kind];
  // Hashes are taken from the stored, cut copies, the same text that later lookups compare.
  t.byName.Add(e, NameHash(e->name));
  t.byCharacterName.Add(e, NameHash(e->characterName));
  if (!FriendKeyIsZero(e->key)) t.byKey.Add(e, KeyHash(e->key));
  return e;
}

void FriendTableRemove(uint32_t index) {
  FriendEntry* e = At(index);
  FriendTable& t = Table();
  t.entries[index] = nullptr;
  t.freePlaces.Add(index);
  // The count and Unfile both read the entry, so its deletion comes last.
  --t.counts[e->kind];
  t.Unfile(e);
  delete e;
}

void FriendTableSetKind(uint32_t index, uint32_t kind) {
  EDASSERTMSG(kind < FRIEND_KIND_COUNT, "FriendTableSetKind: kind");
  FriendEntry* e = At(index);
  FriendTable& t = Table();
  // With an unchanged kind the two steps cancel out.
  --t.counts[e->kind];
  ++t.counts[kind];
  e->kind = kind;
}

void FriendTableSetStatus(uint32_t index, uint32_t status) { At(index)->status = status; }

void FriendTableSetName(uint32_t index, const wchar* name) {
  EDASSERTMSG(name, "FriendTableSetName: null name");
  FriendEntry* e = At(index);
  wchar cut[FRIEND_NAME_CHARS];
  CopyName(cut, name);
  // Compares the cut form, so an overlong name that cuts to the stored one counts as unchanged.
  if (StrCmpW(cut, e->name) == 0) return;
  FriendTable& t = Table();
  // Unlinked while the entry still holds the name it was filed under, then filed again under the
  // new hash.
  t.byName.Remove(e);
  CopyName(e->name, cut);
  t.byName.Add(e, NameHash(e->name));
}

void FriendTableSetCharacterName(uint32_t index, const wchar* characterName) {
  EDASSERTMSG(characterName, "FriendTableSetCharacterName: null name");
  FriendEntry* e = At(index);
  wchar cut[FRIEND_NAME_CHARS];
  CopyName(cut, characterName);
  if (!cut[0] || StrCmpW(cut, e->characterName) == 0) return;
  FriendTable& t = Table();
  t.byCharacterName.Remove(e);
  CopyName(e->characterName, cut);
  t.byCharacterName.Add(e, NameHash(e->characterName));
}

void FriendTableSetKey(uint32_t index, const uint8_t key[FRIEND_KEY_BYTES]) {
  EDASSERTMSG(!FriendKeyIsZero(key), "FriendTableSetKey: all-zero key");
  FriendEntry* e = At(index);
  if (memcmp(e->key, key, FRIEND_KEY_BYTES) == 0) return;
  FriendTable& t = Table();
  // An entry that had no key was not filed in byKey, so there is nothing to unlink.
  if (!FriendKeyIsZero(e->key)) t.byKey.Remove(e);
  memcpy(e->key, key, FRIEND_KEY_BYTES);
  t.byKey.Add(e, KeyHash(e->key));
}

void FriendTableSetAuxValue(uint32_t index, uint32_t value) { At(index)->auxValue = value; }

void FriendTableSetPlayerStatus(uint32_t status) { Table().playerStatus = status; }
uint32_t FriendTableGetPlayerStatus() { return Table().playerStatus; }

void FriendTableClear() {
  FriendTable& t = Table();
  // Removal empties a place but does not shorten the array, so the loop's indexes stay valid.
  for (uint32_t i = 1; i < t.entries.Count(); ++i)
    if (t.entries[i]) FriendTableRemove(i);
  // An empty table numbers its entries from 1 again.
  t.entries.SetCount(1);
  // The removals above have just listed their places as free; kept, they would point past the
  // shortened array.
  t.freePlaces.SetCount(0);
  t.playerStatus = FRIEND_STATUS_UNKNOWN;
}

// The cursor is the next place to look at, starting from 0. Since it is an index, the returned
// entry may be removed before the next call. At the end it rests on the count, so further calls
// give null until the array grows.
FriendEntry* FriendNext(uint32_t* cursor) {
  const FriendTable& t = Table();
  for (uint32_t i = *cursor; i < t.entries.Count(); ++i) {
    if (t.entries[i]) {
      *cursor = i + 1;
      return t.entries[i];
    }
  }
  *cursor = t.entries.Count();
  return nullptr;
}

FriendEntry* FriendGetByIndex(uint32_t index) { return At(index); }

FriendEntry* FriendFindByName(const wchar* name) {
  return name ? FindName(Table().byName, name, offsetof(FriendEntry, name)) : nullptr;
}
FriendEntry* FriendFindByCharacterName(const wchar* characterName) {
  return characterName ? FindName(Table().byCharacterName, characterName, offsetof(FriendEntry, characterName))
                       : nullptr;
}
FriendEntry* FriendFindByKey(const uint8_t key[FRIEND_KEY_BYTES]) {
  // Entries without a key are not in the hash, so a zero key can match none.
  if (!key || FriendKeyIsZero(key)) return nullptr;
  return Table().byKey.Find(KeyHash(key),
                            [&](const FriendEntry& e) { return memcmp(e.key, key, FRIEND_KEY_BYTES) == 0; });
}

uint32_t FriendGetCount(uint32_t kind) {
  EDASSERTMSG(kind < FRIEND_KIND_COUNT, "FriendGetCount: kind");
  return Table().counts[kind];
}

uint32_t FriendGetTotal() {
  uint32_t total = 0;
  for (uint32_t n : Table().counts) total += n;
  return total;
}

// A null or unknown name counts as not ignored.
bool FriendIsIgnored(const wchar* characterName) {
  const FriendEntry* e = FriendFindByCharacterName(characterName);
  return e && e->kind == FRIEND_KIND_IGNORE;
}
