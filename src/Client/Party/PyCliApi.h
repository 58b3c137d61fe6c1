#pragma once
// The party client: the parties the game server reports to the player (the
// own party, parties linked to it, their members, named agents, followers and
// extra agents), the battle listings of the party windows, the party-wide
// flags and the party search, in property slot 19 of each context. Every
// function works on the calling thread's context; without a party client
// there, reads give 0 or null and requests do nothing.
//
// Party index 0 always means the own party. Members and followers' owners
// are player numbers (ChCliGetPlayerAgent turns them into agents).
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"

#include <cstdint>

// partyFlags bits.
constexpr uint32_t PY_FLAG_PENDING_159 = 0x001;  // request 159 or 160 waits for its answer
constexpr uint32_t PY_FLAG_PENDING_170 = 0x002;
constexpr uint32_t PY_FLAG_PENDING_BATTLE = 0x004;  // request 171 to 174
constexpr uint32_t PY_FLAG_MESSAGE = 0x008;
constexpr uint32_t PY_FLAG_READY = 0x010;
constexpr uint32_t PY_FLAG_20 = 0x020;
constexpr uint32_t PY_FLAG_WAITING = 0x040;
constexpr uint32_t PY_FLAG_LEADER = 0x080;
constexpr uint32_t PY_FLAG_100 = 0x100;
constexpr uint32_t PY_FLAG_BUSY = PY_FLAG_PENDING_159 | PY_FLAG_PENDING_170 | PY_FLAG_PENDING_BATTLE;

// Member flags.
constexpr uint32_t PY_MEMBER_FLAG_1 = 0x1;
constexpr uint32_t PY_MEMBER_FLAG_2 = 0x2;
constexpr uint32_t PY_MEMBER_FLAG_4 = 0x4;

// Refusal codes of the requests.
constexpr uint32_t PY_CODE_BUSY = 2;
constexpr uint32_t PY_CODE_WRONG_STATE = 42;
constexpr uint32_t PY_CODE_NOT_LEADER = 55;
// The code of a refusal whose text came with the message.
constexpr uint32_t PY_CODE_TEXT = 80;
constexpr uint32_t PY_RESULT_TEXT_COUNT = 80;
constexpr uint32_t PY_STATUS_TEXT_COUNT = 8;
// The map that request 172 stands for.
constexpr uint32_t PY_MAP_DEFAULT = 877;

// The members, named agents and followers of all parties together; the
// server's further additions are dropped with a log line.
constexpr uint32_t PY_ENTRY_LIMIT = 65536;

constexpr uint32_t PY_NAME_CHARS = 20;
constexpr uint32_t PY_BATTLE_NAME_CHARS = 32;
constexpr uint32_t PY_SEARCH_NAME_CHARS = 32;

struct PyCliMember {
  uint32_t player;
  uint32_t value;
  uint32_t flags;
};

struct PyCliNamedAgent {
  uint32_t agent;
  wchar name[PY_NAME_CHARS];
  uint32_t value;
  uint32_t value2;
};

struct PyCliFollower {
  uint32_t agent;
  uint32_t owner;  // the owning member's player number
  uint32_t value;
  uint32_t reserved1;
  uint32_t reserved2;
  uint32_t value2;
};

// An entry of a party's agent index.
constexpr uint32_t PY_ENTRY_MEMBER = 0;
constexpr uint32_t PY_ENTRY_AGENT = 1;
struct PyCliAgentEntry {
  uint32_t serial;
  uint32_t kind;  // PY_ENTRY_MEMBER: id is a player number; else an agent id
  uint32_t id;
};

struct PyCliBattleEntry {
  uint32_t index;
  uint32_t type;
  wchar name[PY_BATTLE_NAME_CHARS];
  uint32_t value;
  uint32_t value2;
  uint32_t tournament;
};

struct PyCliSearchEntry {
  uint32_t number;
  uint32_t value1, value2, value3, value4, value5, value6;
  wchar name[PY_SEARCH_NAME_CHARS];
  wchar name2[PY_NAME_CHARS];
  uint32_t value7, value8, value9, value10;
};

// Installs the party client's factory, so that every new context gets one in
// slot 19 (the module does it at static initialisation).
void PyCliInstallFactory();
// Empties what belongs to one instance: every party (the one being built
// too), the battle listings, the lists of message 476, the search entries;
// the flags, the busy count and the mission state become 0.
void PyCliReset();

// ---- Reads ------------------------------------------------------------------------------------
uint32_t PyCliGetPlayerPartyId();
uint32_t PyCliGetPartyMemberCount(uint32_t party);
const PyCliMember* PyCliGetPartyMember(uint32_t party, uint32_t n);
uint32_t PyCliGetNamedAgentCount(uint32_t party);
const PyCliNamedAgent* PyCliGetNamedAgent(uint32_t party, uint32_t n);
uint32_t PyCliGetFollowerCount(uint32_t party);
const PyCliFollower* PyCliGetFollower(uint32_t party, uint32_t n);
uint32_t PyCliGetExtraCount(uint32_t party);
const uint32_t* PyCliGetExtraAgent(uint32_t party, uint32_t n);
uint32_t PyCliGetPartyValue479(uint32_t party);
int PyCliFindPartyMember(uint32_t party, uint32_t player, uint32_t* slot);
int PyCliFindNamedAgent(uint32_t party, uint32_t agent, uint32_t* slot);
int PyCliFindFollower(uint32_t party, uint32_t agent, uint32_t* owner);
// The agent index, rebuilt first when the party changed since.
const PyCliAgentEntry* PyCliGetAgentEntry(uint32_t party, uint32_t n);
const PyCliAgentEntry* PyCliFindEntryA(uint32_t party, uint32_t agent);
const PyCliAgentEntry* PyCliFindEntryB(uint32_t party, uint32_t player);
// Bit 1 of the member's flags; the member must exist.
int PyCliPartyQuery(uint32_t party, uint32_t player);
int PyCliIsInPartiesB(uint32_t player);
// The own party's member that is n-th from the end of the value order.
const PyCliMember* PyCliGetPartyRecord(uint32_t n);
// Append the ids of the linked parties; return how many were appended.
uint32_t PyCliListPartiesA(uint32_t* out, uint32_t capacity);
uint32_t PyCliListPartiesB(uint32_t* out, uint32_t capacity);
// Append the ids of every party of the first (second) linked list.
void PyCliCollectFirstParties(Array<uint32_t>* out);
void PyCliCollectSecondParties(Array<uint32_t>* out);
// The next valid battle listing from *iterator on (start at 0), advancing it.
const PyCliBattleEntry* PyCliNextBattleEntry(uint32_t* iterator);
const PyCliBattleEntry* PyCliGetBattleEntry(uint32_t n);
int PyCliTestFlag4();
int PyCliTestFlag6();
int PyCliTestFlag7();
int PyCliTestFlag8();
int PyCliTestPartyWord();
int PyCliInMissionState();
int PyCliIsStateThree();
// 1 when the player leads the own party.
int PyCliIsLeader();

// ---- Requests: 1 when the message went out ---------------------------------------------------
// A refused request posts its notice; "leader" requests need the own party
// (asserted) and do nothing unless the player leads it.
int PyCliRequest159();
int PyCliRequest160();
int PyCliRequestList476();
int PyCliSetReady(uint32_t ready);
int PyCliActOnPartyA(uint32_t party);
int PyCliActOnPartyB(uint32_t party);
int PyCliActOnPartyA2(uint32_t party);
int PyCliMemberAction1(uint32_t agent);
int PyCliMemberAction2(uint32_t agent);
int PyCliRequestByName(const wchar* name);
int PyCliRequest169();
int PyCliRequest170();
int PyCliSendBattleText(uint32_t index, const wchar* text);
int PyCliJoinBattleByTournament(uint32_t tournament);
// PY_MAP_DEFAULT sends 172; any other map sends 173 with `value` and `flag`.
int PyCliSelectMap(uint32_t map, uint32_t value, uint32_t flag);
int PyCliRequest174();
int PyCliLeaderAction175(uint32_t agent);
int PyCliLeaderAction176(uint32_t agent);
int PyCliLeaderText(uint32_t value, const wchar* text, uint32_t searchEntry);
int PyCliRequest178();
int PyCliRequest182(uint32_t value);
int PyCliTravelTo(const uint8_t* target, uint32_t value);
int PyCliTravelMap(uint32_t map, uint32_t territory, uint32_t district, uint32_t language, uint32_t value);
int PyCliTravelDefault(uint32_t value);

// ---- Updates from the character client --------------------------------------------------------
void PyCliSetMemberValue(uint32_t player, uint32_t value);
void PyCliAddExtraAgent(uint32_t party, uint32_t agent);
void PyCliRemoveExtraAgent(uint32_t party, uint32_t agent);

// ---- Party search -----------------------------------------------------------------------------
uint32_t PyCliGetSearchOwnIndex();
const PyCliSearchEntry* PyCliFindSearchEntry(uint32_t n);
const PyCliSearchEntry* PyCliNextSearchEntry(uint32_t* iterator);
int PyCliSearchMarkedOwn(uint32_t n);
int PyCliSearchMarkedByOwn(uint32_t n);
int PyCliSearchRequest179(uint32_t n);
int PyCliSearchRequest180(uint32_t n);
int PyCliSearchRequest181(uint32_t value);

// ---- Names the windows call these operations by -------------------------------------------
// Thin forwards: each is the operation it names, never a second implementation.
inline uint32_t PyCliGetPartyListBCount(uint32_t party) { return PyCliGetNamedAgentCount(party); }
inline int PyCliFindPartyListB(uint32_t party, uint32_t agent, uint32_t* slot) {
  return PyCliFindNamedAgent(party, agent, slot);
}
inline const PyCliFollower* PyCliPartyMemberAt(uint32_t party, uint32_t n) { return PyCliGetFollower(party, n); }
inline int PyCliFindMemberByKey(uint32_t party, uint32_t agent, uint32_t* owner) {
  return PyCliFindFollower(party, agent, owner);
}
inline int PyCliResetSearch() { return PyCliRequest170(); }
inline int PyCliSendMsg159() { return PyCliRequest159(); }
inline int PyCliSendMsg160() { return PyCliRequest160(); }
inline int PyCliSendMsg171(uint32_t battle, const wchar* text) { return PyCliSendBattleText(battle, text); }
inline int PyCliSendMsg171ByKey(uint32_t tournament) { return PyCliJoinBattleByTournament(tournament); }
inline int PyCliSendMsg172(uint32_t value) { return PyCliSelectMap(PY_MAP_DEFAULT, 0, value); }
inline int PyCliSendMsg173(uint32_t map, uint32_t value, uint32_t flag) { return PyCliSelectMap(map, value, flag); }
// Travel requests (messages 183 to 185) as the map client's callers name them.
inline int MsCliGameTravelInstance(const uint8_t* target, uint32_t value) { return PyCliTravelTo(target, value); }
inline int MsCliGameTravelMap(uint32_t map, uint32_t territory, uint32_t district, uint32_t language,
                              uint32_t value) {
  return PyCliTravelMap(map, territory, district, language, value);
}
inline int MsCliGameTravelReturn(uint32_t value) { return PyCliTravelDefault(value); }

// The party search under the search window's names.
inline uint32_t PyCliSearchGetOwnId() { return PyCliGetSearchOwnIndex(); }
inline int PyCliSearchHasRequestFrom(uint32_t entry) { return PyCliSearchMarkedOwn(entry); }
inline int PyCliSearchHasRequestTo(uint32_t entry) { return PyCliSearchMarkedByOwn(entry); }
// The table's first set holds the entries the own entry marked, the second those that marked it.
inline int PyCliSearchSetA(uint32_t entry) { return PyCliSearchMarkedByOwn(entry); }
inline int PyCliSearchSetB(uint32_t entry) { return PyCliSearchMarkedOwn(entry); }
inline int PyCliSearchPost(uint32_t type, const wchar* text, uint32_t target) {
  return PyCliLeaderText(type, text, target);
}
inline int PyCliSearchRemove() { return PyCliRequest178(); }
inline int PyCliSearchRequest(uint32_t entry) { return PyCliSearchRequest179(entry); }
inline int PyCliSearchCancel(uint32_t entry) { return PyCliSearchRequest180(entry); }
inline int PyCliSearchSetType(uint32_t type) { return PyCliSearchRequest181(type); }

// The party windows' and the HUD's names for the reads and requests above.
// Members' values are the targets they called; the newest is n = 0.
inline const PyCliMember* PyCliCalledTargetAt(uint32_t n) { return PyCliGetPartyRecord(n); }
inline int PyCliStartOrSelect() { return PyCliRequestList476(); }
inline int PyCliHasParty() { return PyCliGetPlayerPartyId() != 0; }
inline int PyCliTestPendingWord() { return PyCliTestPartyWord(); }
inline uint32_t PyCliGetOwnSearchId() { return PyCliGetSearchOwnIndex(); }
inline const PyCliBattleEntry* PyCliGetBattle(uint32_t n) { return PyCliGetBattleEntry(n); }
inline const PyCliBattleEntry* PyCliNextBattle(uint32_t* cursor) { return PyCliNextBattleEntry(cursor); }
inline int PyCliInSecondCollection(uint32_t player) { return PyCliIsInPartiesB(player); }
// Heroes are the followers (each with its owner); henchmen the named agents;
// pets and minions the extra agents.
inline uint32_t PyCliGetPartyHeroCount(uint32_t party) { return PyCliGetFollowerCount(party); }
inline uint32_t PyCliGetPartyListCCount(uint32_t party) { return PyCliGetFollowerCount(party); }
inline const PyCliFollower* PyCliHeroEntryAt(uint32_t party, uint32_t n) { return PyCliGetFollower(party, n); }
inline const PyCliNamedAgent* PyCliGetPartyListBEntry(uint32_t party, uint32_t n) {
  return PyCliGetNamedAgent(party, n);
}
inline uint32_t PyCliGetPartyAgentCount(uint32_t party) { return PyCliGetExtraCount(party); }
inline uint32_t PyCliPartyAgentCount(uint32_t party) { return PyCliGetExtraCount(party); }
inline const uint32_t* PyCliGetPartyAgentEntry(uint32_t party, uint32_t n) { return PyCliGetExtraAgent(party, n); }
inline const uint32_t* PyCliPartyAgentAt(uint32_t party, uint32_t n) { return PyCliGetExtraAgent(party, n); }
inline uint32_t PyCliGetPartyExtraCount(uint32_t party) { return PyCliGetPartyValue479(party); }
inline int PyCliSetFlag4(uint32_t on) { return PyCliSetReady(on); }
inline int PyCliAcceptParty(uint32_t party) { return PyCliActOnPartyA(party); }
inline int PyCliCancelParty(uint32_t party) { return PyCliActOnPartyB(party); }
inline int PyCliDeclineParty(uint32_t party) { return PyCliActOnPartyA2(party); }
inline int PyCliSendMsg166(uint32_t agent) { return PyCliMemberAction1(agent); }
inline int PyCliAddHenchman(uint32_t agent) { return PyCliMemberAction1(agent); }
inline int PyCliSendMsg167(uint32_t agent) { return PyCliMemberAction2(agent); }
inline int PyCliSendMsg168(const wchar* name) { return PyCliRequestByName(name); }
inline int PyCliLeaveParty() { return PyCliRequest169(); }
inline int PyCliFollowRedirect() { return PyCliRequest174(); }
inline int PyCliKickHenchman(uint32_t agent) { return PyCliLeaderAction175(agent); }
inline int PyCliKickPlayer(uint32_t agent) { return PyCliLeaderAction176(agent); }
inline int PyCliSetMemberState(uint32_t value) { return PyCliRequest182(value); }
