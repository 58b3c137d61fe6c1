#pragma once
// The mission team table: one entry per participant of the current map
// instance, found by slot or by key, each with two optional data records
// that later messages fill. Every value comes from the server, so a taken
// slot, a missing entry or an entry without the data's flag bit is refused
// (the call returns 0 and changes nothing); the mission client logs it.
//
// Also the mission context's derived mask words and the map rule test.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/HashApi.h"

constexpr uint32_t MSN_TEAM_NAME_CHARS = 20;     // entry and data A names, terminator included
constexpr uint32_t MSN_TEAM_NAME_B_CHARS = 32;   // data B name
constexpr uint32_t MSN_TEAM_TEXT_B_CHARS = 6;    // data B text (5 characters)
constexpr uint32_t MSN_TEAM_VALUES_B = 7;
constexpr uint32_t MSN_TEAM_FLAG_DATA_A = 1;
constexpr uint32_t MSN_TEAM_FLAG_DATA_B = 2;
constexpr uint32_t MSN_TEAM_HASH_SEED = 0x325D1EAE;
constexpr uint32_t MSN_TEAM_SLOTS = 65536;

struct MsnTeamDataA {
  uint32_t v1, v2;
  wchar name[MSN_TEAM_NAME_CHARS];
};

struct MsnTeamDataB {
  uint32_t v1, v2;
  uint32_t values[MSN_TEAM_VALUES_B];
  wchar name[MSN_TEAM_NAME_B_CHARS];
  wchar text[MSN_TEAM_TEXT_B_CHARS];
};

struct MsnTeamEntry {
  uint32_t key;
  uint32_t slot;
  uint32_t flags;  // MSN_TEAM_FLAG_*: which data records the entry may carry
  uint32_t b, c;
  wchar name[MSN_TEAM_NAME_CHARS];
  MsnTeamDataA* dataA;  // null until message 433
  MsnTeamDataB* dataB;  // null until message 435
  HashLink link;
};

struct MsnTeam {
  Array<MsnTeamEntry*> slots;  // by slot; null where no entry
  Hash<MsnTeamEntry>* byKey;   // keys may repeat
  uint32_t count;
};

void MsnTeamInit(MsnTeam* team);
void MsnTeamDestroy(MsnTeam* team);
// Frees every entry with its data records; the table stays usable.
void MsnTeamClear(MsnTeam* team);
// Message 434. 0 when the slot holds an entry already or is MSN_TEAM_SLOTS or
// more (the server's slots are 16-bit). Names are cut to 19 characters.
int MsnTeamAdd(MsnTeam* team, uint32_t slot, uint32_t key, uint32_t flags, uint32_t b, uint32_t c, const wchar* name);
// Message 433: 0 without an entry at the slot or without flag bit 0. Data A
// is made once and overwritten by later calls.
int MsnTeamSetDataA(MsnTeam* team, uint32_t slot, uint32_t v1, uint32_t v2, const wchar* name);
// Message 435: 0 without an entry at the slot or without flag bit 1.
int MsnTeamSetDataB(MsnTeam* team, uint32_t slot, uint32_t v1, uint32_t v2, const uint32_t values[MSN_TEAM_VALUES_B],
                    const wchar* name, const wchar* text);
// The mission client's names: data A is the player record, data B the guild's.
inline int MsnTeamSetPlayer(MsnTeam* team, uint32_t slot, uint32_t v1, uint32_t v2, const wchar* name) {
  return MsnTeamSetDataA(team, slot, v1, v2, name);
}
inline int MsnTeamSetGuild(MsnTeam* team, uint32_t slot, uint32_t v1, uint32_t v2,
                           const uint32_t values[MSN_TEAM_VALUES_B], const wchar* name, const wchar* tag) {
  return MsnTeamSetDataB(team, slot, v1, v2, values, name, tag);
}
// The entry with the key after `skip` earlier matches (in the order added); null when none.
MsnTeamEntry* MsnTeamFind(const MsnTeam* team, uint32_t key, uint32_t skip);
// Null beyond the array.
MsnTeamEntry* MsnTeamAt(const MsnTeam* team, uint32_t slot);
// The entry after `entry` in the order added (the first for null); null at the end.
MsnTeamEntry* MsnTeamNext(const MsnTeam* team, const MsnTeamEntry* entry);

// The four derived mask words from the adjusted feature and content masks:
// each word gets bits 1 to 5 from its tests, and bit 0 when any is set.
void MsnDeriveMasks(uint32_t* m1, uint32_t* m2, uint32_t featureLow, uint32_t featureHigh, uint32_t contentLow,
                    uint32_t contentHigh, uint32_t* m3, uint32_t* m4);

// 1 when kind is 4, or the territory is -2, or value is 1 and either bit 18
// of flags is set or kind is 6.
int MsnMapRuleTest(int32_t territory, uint32_t value, uint32_t kind, uint32_t flags);
// `instanceType` is the rule's value: 1 is instance type 1.
inline int MsnIsRestricted(int32_t territory, uint32_t instanceType, uint32_t kind, uint32_t flags) {
  return MsnMapRuleTest(territory, instanceType, kind, flags);
}

// The travel type of a map of `kind`, with `flag` 1 for the kinds a lost
// connection can rejoin (2, 14, 18) and 0 for the others: the first row
// that matches both wins; 17 when none does.
constexpr uint32_t MSN_TRAVEL_NONE = 17;
uint32_t MsnTravelTypeOf(uint32_t kind, uint32_t flag);
