// The party client's context: its life cycle, the party records and their
// agent index, the read functions, the refusal notices and the updates the
// character client makes.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Chat/CommCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Party/PyCliInternal.h"
#include "Engine/Agent/WorldInputApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"

#include <algorithm>

namespace {

PyClient* PyCliContextCreateClient() { return new PyCliContext; }
void PyCliContextDestroyClient(PyClient* client) { delete client; }
// The factory has static storage, so the pointer registered by PyCliInstallFactory stays valid for
// the whole run.
const PyClientFactory kPyCliContextFactory = {PyCliContextCreateClient, PyCliContextDestroyClient};

// Its constructor registers the factory during static initialization, so no start-up code has to
// call PyCliInstallFactory by hand.
struct PyCliInit {
  PyCliInit() { PyCliInstallFactory(); }
} s_pyCliContextInit;

// String ids of the result codes; kNoText stands for string 2599.
constexpr uint32_t kNoText = 100298;
constexpr uint32_t kNoTextId = 2599;
// Indexed directly by result code, so the position of an id is its meaning: code 46 gives 2601 and
// code 70 gives 82876. Inserting an entry in the middle would shift the text of all later codes.
constexpr uint32_t kResultText[PY_RESULT_TEXT_COUNT] = {
    59896, 63117, kNoText, 2582,  2583,  2584,  62668, 55090, 55091, 2585,  2587,  2588,  2589,  62670,
    2590,  2591,  59836,   59837, 61676, 59897, 64065, 64066, 64067, 61677, 59898, 59838, 59899, 61678,
    59900, 64903, 68607,   80958, 2592,  kNoText, 2593, 2594,  2595,  2596,  2597,  2598,  kNoText, kNoText,
    2599,  2600,  75274,   77637, 2601,  2602,  2603,  2604,  2605,  2606,  2607,  2608,  2609,  2610,
    2611,  2612,  2613,    2614,  2615,  57807, 57808, 2616,  51802, 2617,  51803, 2618,  57809, 2619,
    82876, 83575, 83576,   85987, 88098, 88099, 89153, 89154, 89155, 89156};
constexpr uint32_t kStatusText[PY_STATUS_TEXT_COUNT] = {33746, 2620, 2621, 2622, 2623, 2624, 2625, 51804};
constexpr uint32_t kCode70ParamText = 82779;

// A word of the current map's mission record; 0 without a map.
uint32_t MissionWord(uint32_t word) {
  const uint32_t map = MsCliGetMapId();
  // An id at or above MS_CLI_MAP_NONE never reaches the constant table. The word index is not
  // checked, so callers must pass one of the MISSION_W_ constants.
  const ConstMissionRec* rec = map < MS_CLI_MAP_NONE ? ConstGetMission(map) : nullptr;
  return rec ? rec->words[word] : 0;
}

// Returns null both without a context and without a party at the index, so the read functions need
// one check. The result is not const because the entry lookups may rebuild the party's index.
PyCliParty* Party(uint32_t index) {
  const PyCliContext* c = PyCliGetContext();
  return c ? c->Stored(index) : nullptr;
}

template <class T>
const T* PyCliContextAt(const Array<T>& a, uint32_t n) {
  return n < a.Count() ? &a[n] : nullptr;
}

template <class P>
const PyCliAgentEntry* FindPair(PyCliParty* p, const Array<P>& pairs, uint32_t id) {
  // The binary search needs pairs sorted by id, so the caller must run Index() first. A pair's
  // serial is the position of its entry in allAgents. With duplicate ids the entry with the lowest
  // serial is found.
  auto it = std::lower_bound(pairs.begin(), pairs.end(), id, [](const P& e, uint32_t v) { return e.id < v; });
  return it != pairs.end() && it->id == id ? &p->allAgents[it->serial] : nullptr;
}

uint32_t ListIds(const Array<PyCliParty*>* list, uint32_t* out, uint32_t capacity) {
  // Ids past the capacity are dropped, and the result is the number written, not the length of the
  // list.
  uint32_t n = 0;
  if (list)
    for (const PyCliParty* p : *list)
      if (n < capacity) out[n++] = p->id;
  return n;
}

int TestFlag(uint32_t flag) {
  const PyCliContext* c = PyCliGetContext();
  return c && (c->partyFlags & flag) ? 1 : 0;
}

bool ValidBattleEntry(const PyCliBattleEntry* e) {
  // An entry that names a tournament is valid only if that tournament has a mission entry. Type 6
  // also needs a notice of 0, types 7 and 8 a nonzero one, so these three types fail with
  // tournament 0, while other types pass with it.
  const bool found = e->tournament != 0 && MsCliGetMissionEntry(e->tournament);
  const uint32_t notice = found ? MsCliGetTournamentNotice(e->tournament) : 0;
  if (e->tournament != 0 && !found) return false;
  if (e->type == 6) return found && notice == 0;
  if (e->type == 7 || e->type == 8) return found && notice != 0;
  return true;
}

}  // namespace

void PyCliInstallFactory() { PyClientSetFactory(&kPyCliContextFactory); }

// The cast gives null when there is no client or when the current one is of another type, so
// callers must check the result.
PyCliContext* PyCliGetContext() { return dynamic_cast<PyCliContext*>(PyClientGet()); }

// ---- Records ----------------------------------------------------------------------------------

void PyCliParty::Index() {
  if (!dirty) return;
  // Rebuilds all three arrays from nothing. Members 5 and 9 with follower 30 owned by 9 give
  // allAgents {0, member 5}, {1, member 9}, {2, agent 30}, byMember {5, 0}, {9, 1} and byAgent
  // {30, 2}.
  allAgents.SetCount(0);
  byAgent.SetCount(0);
  byMember.SetCount(0);
  auto add = [&](uint32_t kind, uint32_t id) {
    // The serial is taken before the entry is added, so it equals the entry's position in
    // allAgents.
    const uint32_t serial = allAgents.Count();
    allAgents.Add({serial, kind, id});
    (kind == PY_ENTRY_MEMBER ? byMember : byAgent).Add({id, serial});
  };
  for (const PyCliMember& m : members) {
    add(PY_ENTRY_MEMBER, m.player);
    // Followers are listed right after their owner. One whose owner is not among the members gets
    // no entry here.
    for (const PyCliFollower& f : followers)
      if (f.owner == m.player) add(PY_ENTRY_AGENT, f.agent);
  }
  for (const PyCliNamedAgent& a : namedAgents) add(PY_ENTRY_AGENT, a.agent);
  for (uint32_t agent : extraAgents) add(PY_ENTRY_AGENT, agent);
  auto byId = [](const Pair& x, const Pair& y) { return x.id < y.id; };
  // The stable sort keeps equal ids in serial order, which lets FindPair return the earliest
  // entry.
  std::stable_sort(byAgent.begin(), byAgent.end(), byId);
  std::stable_sort(byMember.begin(), byMember.end(), byId);
  dirty = 0;
}

void PyBitSet::Set(uint32_t n) {
  const uint32_t w = n / 32;
  // Bit 70 is bit 6 of word 2. Words added on the way are zeroed, so the bits in between still
  // read 0.
  PyGrowZero(words, w);
  words[w] |= 1u << (n % 32);
}

void PyBitSet::Clear(uint32_t n) {
  const uint32_t w = n / 32;
  if (w >= words.Count()) return;
  words[w] &= ~(1u << (n % 32));
  // Words 1, 0, 0 shrink to a single word. A set with no bits left ends with no words at all.
  uint32_t count = words.Count();
  while (count && words[count - 1] == 0) --count;
  words.SetCount(count);
}

void PyCliSearch::FreeEntries() {
  for (PyCliSearchEntry* e : entries) MemFree(e);
  entries.FreeStorage();
}

PyCliContext::~PyCliContext() {
  // Must run in the destructor body, while the pool that takes the parties back still exists.
  Reset();
  search.FreeEntries();
}

PyCliParty* PyCliContext::Stored(uint32_t index) const {
  // Index 0 always means ownParty, so slot 0 of parties cannot be reached through here. Other
  // slots may be null.
  if (index == 0) return ownParty;
  return index < parties.Count() ? parties[index] : nullptr;
}

void PyCliContext::FreeParty(PyCliParty* party) {
  if (!party) return;
  // The count is lowered while the party's lists still exist. Extra agents are not part of
  // Entries(), so adding or removing them leaves entryCount alone.
  entryCount -= party->Entries();
  Unlink(party);
  if (party == ownParty) ownParty = nullptr;
  if (party == pendingParty) pendingParty = nullptr;
  // All slots are searched, since a pointer left behind would refer to deleted memory and could be
  // freed again by Reset.
  for (PyCliParty*& slot : parties)
    if (slot == party) slot = nullptr;
  pool.Delete(party);
}

// The party must be in neither list when this is called: link names one list only, and Unlink
// removes one element from that list.
void PyCliContext::Link(PyCliParty* party, uint32_t link) {
  (link == PY_LINK_A ? linkedA : linkedB).Add(party);
  party->link = link;
}

void PyCliContext::Unlink(PyCliParty* party) {
  if (party->link == PY_LINK_NONE) return;
  Array<PyCliParty*>& list = party->link == PY_LINK_A ? linkedA : linkedB;
  for (uint32_t i = 0; i < list.Count(); ++i)
    if (list[i] == party) {
      list.DeleteAt(i);
      break;
    }
  party->link = PY_LINK_NONE;
}

void PyCliContext::FreeBattleEntries() {
  for (PyCliBattleEntry* e : battleEntries) MemFree(e);
  battleEntries.FreeStorage();
}

void PyCliContext::StoreBattleEntry(uint32_t index, uint32_t type, const wchar* name, uint32_t value,
                                    uint32_t value2, uint32_t tournament) {
  // Slots skipped by a sparse index become null, and PyCliNextBattleEntry passes over them.
  PyGrowZero(battleEntries, index);
  PyCliBattleEntry*& e = battleEntries[index];
  // An existing entry keeps its allocation and is overwritten in place, so a pointer handed out
  // earlier then shows the new contents.
  if (!e) e = static_cast<PyCliBattleEntry*>(MEMALLOC(sizeof(PyCliBattleEntry), 0));
  *e = PyCliBattleEntry{index, type, {}, value, value2, tournament};
  StrCopyW(e->name, name ? name : u"", PY_BATTLE_NAME_CHARS);
}

bool PyCliContext::Room(const char* op, uint32_t party) {
  // The test is strict, so one more entry brings the total to PY_ENTRY_LIMIT at most. Nothing is
  // reserved here: entryCount does not change.
  if (entryCount < PY_ENTRY_LIMIT) return true;
  LogMsg(2, "%s (%u): the parties hold %u entries already", op, party, entryCount);
  return false;
}

void PyCliContext::OpenBusy() {
  // Busy states nest, and only the step from 0 to 1 is announced. Two opens followed by two closes
  // send one event with 1 and one with 0.
  if (busyCount++ == 0) GameEvtSend<GameEvtPartyBusy>(1);
}

bool PyCliContext::CloseBusy() {
  if (busyCount == 0) return false;
  if (--busyCount == 0) GameEvtSend<GameEvtPartyBusy>(0);
  return true;
}

void PyCliContext::Reset() {
  while (!parties.IsEmpty()) {
    PyCliParty* p = parties.Pop();
    // The own and pending parties are left for the calls below, which free them through their own
    // pointers. A party in several slots is freed once, as FreeParty clears the slots that remain.
    if (p && p != ownParty && p != pendingParty) FreeParty(p);
  }
  parties.FreeStorage();
  // If both pointers name the same party, this call clears both and the next one returns at once
  // on null.
  FreeParty(pendingParty);
  FreeParty(ownParty);
  linkedA.FreeStorage();
  linkedB.FreeStorage();
  partyFlags = busyCount = missionState = 0;
  FreeBattleEntries();
  list476.FreeStorage();
  entries476.FreeStorage();
  memberOrder.FreeStorage();
  search.FreeEntries();
  listFlags = 0;
}

void PyCliReset() {
  if (PyCliContext* c = PyCliGetContext()) c->Reset();
}

// ---- Notices ----------------------------------------------------------------------------------

const wchar* PyCliResultText(uint32_t code) {
  // A code past the table and a kNoText entry both end up with string 2599.
  uint32_t id = code < PY_RESULT_TEXT_COUNT ? kResultText[code] : kNoText;
  if (id == kNoText) id = kNoTextId;
  if (code == 46 || code == 47)
    return TextFormatId(id, 1, MissionWord(MISSION_W_LEVEL_MIN), 2, MissionWord(MISSION_W_LEVEL_MAX), 0);
  // With a maximum of 8 and a subtracted word of 2 the text shows 6. Without a map both words are
  // 0, and so is the result.
  if (code == 68) return TextFormatId(id, 1, MissionWord(MISSION_W_PARTY_MAX) - MissionWord(MISSION_W_PARTY_SUB), 0);
  if (code == 70) return TextFormatId(id, 10, TextFormatId(kCode70ParamText, 0), 0);
  return TextFormatId(id, 0);
}

const wchar* PyCliStatusText(uint32_t code) {
  return code < PY_STATUS_TEXT_COUNT ? TextFormatId(kStatusText[code], 0) : nullptr;
}

void PyCliNotice(uint32_t code, PyNoticeEvent event) {
  // The record lives on the stack, so event handlers must not keep its address after the send
  // returns.
  GameEvtPartyNoticeRec rec{code, PyCliResultText(code)};
  CommCliPostText(COMM_CHANNEL_SYSTEM, rec.text);
  if (event == PY_NOTICE_445) GameEvtSend<GameEvtPartyResult>(&rec);
  if (event == PY_NOTICE_449) GameEvtSend<GameEvtPartyRefused>(&rec);
  if (event == PY_NOTICE_475) GameEvtSend<GameEvtPartyResult170>(&rec);
}

void PyCliNoticeBattle(uint32_t code) {
  GameEvtPartyBattleRefusedRec rec{code, 8, PyCliResultText(code)};
  GameEvtSend<GameEvtPartyBattleRefused>(&rec);
}

// ---- Reads ------------------------------------------------------------------------------------

uint32_t PyCliGetPlayerPartyId() {
  const PyCliParty* p = Party(0);
  return p ? p->id : 0;
}
uint32_t PyCliGetPartyMemberCount(uint32_t party) {
  const PyCliParty* p = Party(party);
  return p ? p->members.Count() : 0;
}
const PyCliMember* PyCliGetPartyMember(uint32_t party, uint32_t n) {
  const PyCliParty* p = Party(party);
  return p ? PyCliContextAt(p->members, n) : nullptr;
}
uint32_t PyCliGetNamedAgentCount(uint32_t party) {
  const PyCliParty* p = Party(party);
  return p ? p->namedAgents.Count() : 0;
}
const PyCliNamedAgent* PyCliGetNamedAgent(uint32_t party, uint32_t n) {
  const PyCliParty* p = Party(party);
  return p ? PyCliContextAt(p->namedAgents, n) : nullptr;
}
uint32_t PyCliGetFollowerCount(uint32_t party) {
  const PyCliParty* p = Party(party);
  return p ? p->followers.Count() : 0;
}
const PyCliFollower* PyCliGetFollower(uint32_t party, uint32_t n) {
  const PyCliParty* p = Party(party);
  return p ? PyCliContextAt(p->followers, n) : nullptr;
}
uint32_t PyCliGetExtraCount(uint32_t party) {
  const PyCliParty* p = Party(party);
  return p ? p->extraAgents.Count() : 0;
}
const uint32_t* PyCliGetExtraAgent(uint32_t party, uint32_t n) {
  const PyCliParty* p = Party(party);
  return p ? PyCliContextAt(p->extraAgents, n) : nullptr;
}
uint32_t PyCliGetPartyValue479(uint32_t party) {
  const PyCliParty* p = Party(party);
  return p ? p->value479 : 0;
}

// Returns 1 and the member's position when found. On 0 the slot is left unwritten, so callers
// should read it only after a 1.
int PyCliFindPartyMember(uint32_t party, uint32_t player, uint32_t* slot) {
  const PyCliParty* p = Party(party);
  for (uint32_t i = 0; p && i < p->members.Count(); ++i)
    if (p->members[i].player == player) {
      if (slot) *slot = i;
      return 1;
    }
  return 0;
}

int PyCliFindNamedAgent(uint32_t party, uint32_t agent, uint32_t* slot) {
  const PyCliParty* p = Party(party);
  for (uint32_t i = 0; p && i < p->namedAgents.Count(); ++i)
    if (p->namedAgents[i].agent == agent) {
      if (slot) *slot = i;
      return 1;
    }
  return 0;
}

int PyCliFindFollower(uint32_t party, uint32_t agent, uint32_t* owner) {
  const PyCliParty* p = Party(party);
  if (p)
    for (const PyCliFollower& f : p->followers)
      if (f.agent == agent) {
        if (owner) *owner = f.owner;
        return 1;
      }
  return 0;
}

const PyCliAgentEntry* PyCliGetAgentEntry(uint32_t party, uint32_t n) {
  PyCliParty* p = Party(party);
  if (!p) return nullptr;
  // Refreshes the index first. The returned pointer refers to allAgents, so it should not be kept
  // across a change to the party.
  p->Index();
  return PyCliContextAt(p->allAgents, n);
}

// Covers followers, named agents and extra agents. Members are looked up by player through
// PyCliFindEntryB.
const PyCliAgentEntry* PyCliFindEntryA(uint32_t party, uint32_t agent) {
  PyCliParty* p = Party(party);
  if (!p) return nullptr;
  p->Index();
  return FindPair(p, p->byAgent, agent);
}

const PyCliAgentEntry* PyCliFindEntryB(uint32_t party, uint32_t player) {
  PyCliParty* p = Party(party);
  if (!p) return nullptr;
  p->Index();
  return FindPair(p, p->byMember, player);
}

int PyCliPartyQuery(uint32_t party, uint32_t player) {
  uint32_t slot = 0;
  const int found = PyCliFindPartyMember(party, player, &slot);
  EDASSERTMSG(found, "PyCliParty.cpp: the queried member is not in the party");
  // Testing found first keeps slot 0 from being read for a player who is not a member.
  return found && (Party(party)->members[slot].flags & PY_MEMBER_FLAG_2) ? 1 : 0;
}

int PyCliIsInPartiesB(uint32_t player) {
  const PyCliContext* c = PyCliGetContext();
  if (c)
    for (const PyCliParty* p : c->linkedB)
      for (const PyCliMember& m : p->members)
        if (m.player == player) return 1;
  return 0;
}

const PyCliMember* PyCliGetPartyRecord(uint32_t n) {
  const PyCliContext* c = PyCliGetContext();
  if (!c || !c->ownParty || n >= c->memberOrder.Count()) return nullptr;
  // Reads memberOrder from the back, so n = 0 is the member whose nonzero value was set last. With
  // slots {2, 0, 3}, n = 0 gives slot 3 and n = 2 gives slot 2.
  return PyCliContextAt(c->ownParty->members, c->memberOrder[c->memberOrder.Count() - 1 - n]);
}

uint32_t PyCliListPartiesA(uint32_t* out, uint32_t capacity) {
  const PyCliContext* c = PyCliGetContext();
  return ListIds(c ? &c->linkedA : nullptr, out, capacity);
}
uint32_t PyCliListPartiesB(uint32_t* out, uint32_t capacity) {
  const PyCliContext* c = PyCliGetContext();
  return ListIds(c ? &c->linkedB : nullptr, out, capacity);
}

void PyCliCollectFirstParties(Array<uint32_t>* out) {
  if (const PyCliContext* c = PyCliGetContext())
    for (const PyCliParty* p : c->linkedA) out->Add(p->id);
}
void PyCliCollectSecondParties(Array<uint32_t>* out) {
  if (const PyCliContext* c = PyCliGetContext())
    for (const PyCliParty* p : c->linkedB) out->Add(p->id);
}

// The caller starts the iterator at 0 and passes it back unchanged. It is moved past each slot
// looked at, so null and invalid entries are skipped and the next call goes on behind the returned
// one.
const PyCliBattleEntry* PyCliNextBattleEntry(uint32_t* iterator) {
  const PyCliContext* c = PyCliGetContext();
  if (!c) return nullptr;
  while (*iterator < c->battleEntries.Count()) {
    const PyCliBattleEntry* e = c->battleEntries[(*iterator)++];
    if (e && ValidBattleEntry(e)) return e;
  }
  return nullptr;
}

// Unlike the iteration, this does not filter: the entry may fail ValidBattleEntry, and an empty
// slot gives null.
const PyCliBattleEntry* PyCliGetBattleEntry(uint32_t n) {
  const PyCliContext* c = PyCliGetContext();
  return c && n < c->battleEntries.Count() ? c->battleEntries[n] : nullptr;
}

int PyCliTestFlag4() { return TestFlag(PY_FLAG_READY); }
int PyCliTestFlag6() { return TestFlag(PY_FLAG_WAITING); }
int PyCliTestFlag7() { return TestFlag(PY_FLAG_LEADER); }
int PyCliTestFlag8() { return TestFlag(PY_FLAG_100); }
int PyCliTestPartyWord() {
  const PyCliContext* c = PyCliGetContext();
  return c && c->busyCount ? 1 : 0;
}
int PyCliInMissionState() {
  const PyCliContext* c = PyCliGetContext();
  return c && c->missionState ? 1 : 0;
}
int PyCliIsLeader() {
  const PyCliContext* c = PyCliGetContext();
  return c && (c->partyFlags & PY_FLAG_LEADER) ? 1 : 0;
}
int PyCliIsStateThree() {
  const PyCliContext* c = PyCliGetContext();
  if (!c) return 0;
  // State 3 answers 1 on its own; in other states the low bit of value450 decides.
  return c->missionState == 3 ? 1 : (c->value450 & 1);
}

// ---- Updates from the character client --------------------------------------------------------

void PyCliSetMemberValue(uint32_t player, uint32_t value) {
  PyCliContext* c = PyCliGetContext();
  uint32_t slot = 0;
  // Finding the player at index 0 also proves that ownParty is not null, which the next line
  // relies on.
  if (!c || !PyCliFindPartyMember(0, player, &slot)) return;
  PyCliMember& m = c->ownParty->members[slot];
  const uint32_t old = m.value;
  m.value = value;
  bool removedLast = false;
  // memberOrder holds positions in members, not player ids. The old position is taken out before
  // the new one is appended, so a member with a nonzero value appears once, with the latest change
  // at the end.
  if (old != 0)
    for (uint32_t i = 0; i < c->memberOrder.Count(); ++i)
      if (c->memberOrder[i] == slot) {
        // Must be worked out before the deletion, which lowers the count.
        removedLast = i + 1 == c->memberOrder.Count();
        c->memberOrder.DeleteAt(i);
        break;
      }
  if (value != 0) c->memberOrder.Add(slot);
  GameEvtPartyMemberValueRec rec{player, value, 0};
  if (value == 0) {
    rec = {0, 0, player};
    // Clearing the latest member brings the previous one forward. With order {1, 4}, clearing slot
    // 4 reports the player and value of slot 1 plus the cleared player; clearing slot 1 instead
    // reports 0, 0 and the cleared player.
    if (removedLast && !c->memberOrder.IsEmpty()) {
      const PyCliMember* last = PyCliContextAt(c->ownParty->members, c->memberOrder.Last());
      if (last) rec = {last->player, last->value, player};
    }
  }
  GameEvtSend<GameEvtPartyMemberValue>(&rec);
}

void PyCliAddExtraAgent(uint32_t party, uint32_t agent) {
  PyCliContext* c = PyCliGetContext();
  if (!c) return;
  PyCliParty* p = c->Stored(party);
  if (!p) {
    // The own party is only chosen by the server; other indexes are the
    // server's 16-bit numbers.
    if (party == 0 || party >= WORLD_INDEX_LIMIT) {
      LogMsg(2, "PyCliAddExtraAgent (%u, %u): no party to add to", party, agent);
      return;
    }
    // Extra agents may arrive before their party is known, so a party is created for the index. It
    // is stored but put in neither linked list.
    p = c->NewParty(party);
    PyGrowZero(c->parties, party);
    c->parties[party] = p;
  }
  uint32_t i = 0;
  while (i < p->extraAgents.Count() && p->extraAgents[i] != agent) ++i;
  // An agent already present is not added twice, yet the event and the flag update below still
  // happen. In both cases i is the agent's position.
  if (i == p->extraAgents.Count()) p->extraAgents.Add(agent);
  p->dirty = 1;
  // The record points into extraAgents, so handlers must copy the value if they need it later or
  // change the list.
  GameEvtPartyExtraAddedRec rec{party, &p->extraAgents[i]};
  GameEvtSend<GameEvtPartyExtraAdded>(&rec);
  AvCharUpdatePartyFlag(agent);
}

void PyCliRemoveExtraAgent(uint32_t party, uint32_t agent) {
  PyCliParty* p = Party(party);
  if (!p) return;
  for (uint32_t i = 0; i < p->extraAgents.Count(); ++i)
    if (p->extraAgents[i] == agent) {
      // The list is changed and marked dirty before the event, so handlers that read the party see
      // it without the agent.
      p->extraAgents.DeleteAt(i);
      p->dirty = 1;
      GameEvtPartyAgentRec rec{party, agent};
      GameEvtSend<GameEvtPartyExtraRemoved>(&rec);
      AvCharUpdatePartyFlag(agent);
      return;
    }
}
