// The mission team table, the derived masks and the map rule test.
#include "Net/Proto/MsnTeamApi.h"

#include "Base/rtl/CrcApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"

#include <new>

namespace {

// Keeps the mission's team entries in two indexes at once, a slot array for direct lookup and a
// hash that also finds entries by key and gives the walking order. An entry must be added before
// its data records can be set, since those calls look it up by slot and test its flags. The hash
// drives clearing, so each entry is freed once with its records. The mask, map rule and travel
// type functions work on their arguments alone and share no state with the table.
uint32_t KeyHash(uint32_t key) {
  const uint8_t bytes[4] = {uint8_t(key), uint8_t(key >> 8), uint8_t(key >> 16), uint8_t(key >> 24)};
  return HashCalc(bytes, sizeof bytes, MSN_TEAM_HASH_SEED);
}

// A null source is stored as an empty text.
void CopyName(wchar* dest, const wchar* src, size_t chars) { StrCopyW(dest, src ? src : u"", chars); }

void FreeEntry(MsnTeamEntry* e) {
  MemFree(e->dataA);
  MemFree(e->dataB);
  MemFree(e);
}

}  // namespace

void MsnTeamInit(MsnTeam* team) {
  new (&team->slots) Array<MsnTeamEntry*>();
  // Placement new on raw memory, so MsnTeamDestroy must run the destructor itself before MemFree.
  team->byKey = new (MEMALLOC(sizeof(Hash<MsnTeamEntry>), 0)) Hash<MsnTeamEntry>(HASH_LINK_OFFSET(MsnTeamEntry, link));
  team->count = 0;
}

void MsnTeamDestroy(MsnTeam* team) {
  // Must come first: clearing walks byKey, which is freed below.
  MsnTeamClear(team);
  team->byKey->~Hash<MsnTeamEntry>();
  MemFree(team->byKey);
  team->byKey = nullptr;
  team->slots.~Array<MsnTeamEntry*>();
}

void MsnTeamClear(MsnTeam* team) {
  while (MsnTeamEntry* e = team->byKey->First()) {
    // Unlink before freeing, because the hash link lives inside the entry.
    team->byKey->Remove(e);
    FreeEntry(e);
  }
  team->slots.SetCount(0);
  team->count = 0;
}

int MsnTeamAdd(MsnTeam* team, uint32_t slot, uint32_t key, uint32_t flags, uint32_t b, uint32_t c, const wchar* name) {
  // The slot table grows to the slot: bounded by the server's range.
  if (slot >= MSN_TEAM_SLOTS || MsnTeamAt(team, slot)) return 0;
  // The empty braces zero the entry, so dataA and dataB start null, which the setters test before
  // allocating.
  auto* e = new (MEMALLOC(sizeof(MsnTeamEntry), 0)) MsnTeamEntry{};
  e->key = key;
  e->slot = slot;
  e->flags = flags;
  e->b = b;
  e->c = c;
  CopyName(e->name, name, MSN_TEAM_NAME_CHARS);
  team->byKey->Add(e, KeyHash(key));
  if (slot >= team->slots.Count()) {
    const uint32_t old = team->slots.Count();
    team->slots.GrowToCount(slot + 1);
    // New slots must read as null, or MsnTeamAt would return garbage for the gaps. With 3 slots
    // and slot 6 added, the array grows to 7 and slots 3 to 6 are zeroed.
    team->slots.ZeroRange(old, slot + 1 - old);
  }
  team->slots[slot] = e;
  ++team->count;
  return 1;
}

int MsnTeamSetDataA(MsnTeam* team, uint32_t slot, uint32_t v1, uint32_t v2, const wchar* name) {
  MsnTeamEntry* e = MsnTeamAt(team, slot);
  if (!e || !(e->flags & MSN_TEAM_FLAG_DATA_A)) return 0;
  // Allocated on the first call only; later calls reuse the record, so its address holds until the
  // entry is freed.
  if (!e->dataA) e->dataA = MEMNEW(MsnTeamDataA);
  e->dataA->v1 = v1;
  e->dataA->v2 = v2;
  CopyName(e->dataA->name, name, MSN_TEAM_NAME_CHARS);
  return 1;
}

int MsnTeamSetDataB(MsnTeam* team, uint32_t slot, uint32_t v1, uint32_t v2, const uint32_t values[MSN_TEAM_VALUES_B],
                    const wchar* name, const wchar* text) {
  MsnTeamEntry* e = MsnTeamAt(team, slot);
  if (!e || !(e->flags & MSN_TEAM_FLAG_DATA_B)) return 0;
  if (!e->dataB) e->dataB = MEMNEW(MsnTeamDataB);
  e->dataB->v1 = v1;
  e->dataB->v2 = v2;
  for (uint32_t i = 0; i < MSN_TEAM_VALUES_B; ++i) e->dataB->values[i] = values[i];
  CopyName(e->dataB->name, name, MSN_TEAM_NAME_B_CHARS);
  CopyName(e->dataB->text, text, MSN_TEAM_TEXT_B_CHARS);
  return 1;
}

MsnTeamEntry* MsnTeamFind(const MsnTeam* team, uint32_t key, uint32_t skip) {
  auto same = [key](const MsnTeamEntry& e) { return e.key == key; };
  // Different keys can share a hash, so the predicate compares the key itself.
  MsnTeamEntry* e = team->byKey->Find(KeyHash(key), same);
  for (; e && skip; --skip) e = team->byKey->FindNext(e, same);
  return e;
}

MsnTeamEntry* MsnTeamAt(const MsnTeam* team, uint32_t slot) {
  return slot < team->slots.Count() ? team->slots[slot] : nullptr;
}

MsnTeamEntry* MsnTeamNext(const MsnTeam* team, const MsnTeamEntry* entry) {
  return entry ? team->byKey->Next(entry) : team->byKey->First();
}

void MsnDeriveMasks(uint32_t* m1, uint32_t* m2, uint32_t featureLow, uint32_t featureHigh, uint32_t contentLow,
                    uint32_t contentHigh, uint32_t* m3, uint32_t* m4) {
  const uint32_t c = contentLow & 0x0070003F, d = contentHigh & 0x00000700;
  const uint32_t f = featureLow & 0x00060000, g = featureHigh & 0x00000003;
  // Gives bit k when the test is non-zero, whichever bit matched.
  auto bit = [](uint32_t k, uint32_t test) { return test ? 1u << k : 0u; };
  uint32_t w1 = bit(1, c & 0x1) | bit(2, c & 0x2) | bit(3, c & 0x4) | bit(4, f & 0x20000) | bit(5, g & 0x2);
  // Looser than w1: each content test also accepts the bit three places higher. contentLow 0x8
  // alone leaves m1 at 0 but makes m2 3 (bit 1 plus bit 0).
  uint32_t w2 = bit(1, c & 0x9) | bit(2, c & 0x12) | bit(3, c & 0x24) | bit(4, (f & 0x20000) | (g & 0x1)) | bit(5, g & 0x2);
  uint32_t w3 = bit(1, c & 0x100000) | bit(2, c & 0x200000) | bit(3, c & 0x400000) | bit(4, f & 0x40000);
  uint32_t w4 = bit(1, d & 0x100) | bit(2, d & 0x200) | bit(3, d & 0x400) | bit(4, f & 0x40000);
  *m1 = w1 | (w1 ? 1 : 0);
  *m2 = w2 | (w2 ? 1 : 0);
  *m3 = w3 | (w3 ? 1 : 0);
  *m4 = w4 | (w4 ? 1 : 0);
}

int MsnMapRuleTest(int32_t territory, uint32_t value, uint32_t kind, uint32_t flags) {
  // These two cases pass whatever value and flags hold.
  if (kind == 4 || territory == -2) return 1;
  return value == 1 && ((flags & 0x40000) || kind == 6) ? 1 : 0;
}

namespace {

struct MsnTravelRow {
  uint8_t type, flag, kind;
};
// Order matters: the first match wins (kind 13 without the flag is 0, and
// its second row is never reached).
constexpr MsnTravelRow kMsnTravelRows[] = {
    {5, 0, 1},  {5, 0, 0},  {5, 0, 6},  {5, 0, 7},  {5, 0, 15}, {15, 0, 19}, {0, 0, 13}, {3, 0, 5},
    {3, 0, 8},  {3, 0, 9},  {3, 0, 10}, {3, 0, 11}, {3, 0, 13}, {2, 0, 4},   {7, 0, 12}, {16, 1, 20},
    {6, 1, 16}, {6, 1, 1},  {6, 1, 0},  {6, 1, 6},  {6, 1, 7},  {4, 1, 5},   {4, 1, 8},  {4, 1, 9},
    {4, 1, 11}, {1, 1, 2},  {1, 1, 14}, {1, 1, 18}, {10, 1, 3}, {8, 1, 12},
};
// Change this count along with the table.
static_assert(sizeof kMsnTravelRows / sizeof kMsnTravelRows[0] == 30);

}  // namespace

uint32_t MsnTravelTypeOf(uint32_t kind, uint32_t flag) {
  for (const MsnTravelRow& r : kMsnTravelRows) {
    // The flag must match exactly: kind 1 gives 5 with flag 0 and 6 with flag 1, while kind 2 with
    // flag 0 matches no row.
    if (r.flag == flag && r.kind == kind) return r.type;
  }
  return MSN_TRAVEL_NONE;
}
