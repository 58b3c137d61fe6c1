// The character client's players, NPC records and agent slots: the messages
// that fill them and the accessors that read them.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Agent/WorldInputApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"

#include <cstring>

namespace {

// The display name of a player: the plain name as a literal of string 2729.
constexpr uint32_t kTextPlayerName = 2729;

// A 32-bit player number a server sent (the mission's own number, a party
// member's) reaches the accessors unchecked: one above the largest number is
// logged and answered as past the end of the table.
bool NumberFits(uint32_t n) {
  // The largest number itself passes. This caps the number alone; whether the table holds it is
  // the caller's own test.
  if (n <= CH_CLI_NUMBER_MAX) return true;
  LogMsg(2, "ChCliGetPlayerEntry (player 0x%08x): number out of range", n);
  return false;
}

// Entry n of a table that grows to hold it.
template <typename T>
T& Grow(Array<T>& table, uint32_t n) {
  // Growing may move the entries, so a reference from an earlier call is stale after a later one.
  // Callers bound n first, since the table becomes n + 1 entries long.
  if (table.Count() <= n) table.GrowToCount(n + 1);
  return table[n];
}

// Player n for a growing accessor: null without a client, or for a number
// the server cannot send (answered as one past the end, nothing grows).
ChCliPlayerEntry* GrowingEntry(uint32_t n) {
  ChCliContext* c = ChCliGetContext();
  // A number above CH_CLI_NUMBER_MAX is logged by NumberFits, while one that merely reaches
  // WORLD_INDEX_LIMIT is turned away silently. Any other number enlarges the table, even though
  // the caller only reads.
  if (!c || !NumberFits(n) || n >= WORLD_INDEX_LIMIT) return nullptr;
  return &Grow(c->players, n);
}

// Player n, or null past the end of the table.
const ChCliPlayerEntry* Entry(uint32_t n) {
  const ChCliContext* c = ChCliGetContext();
  // The order matters: the context is tested before its table is touched, and NumberFits logs a
  // wild number before the count quietly rejects it. Unlike GrowingEntry, this leaves the table as
  // it is.
  return c && NumberFits(n) && n < c->players.Count() ? &c->players[n] : nullptr;
}

// Drops a message naming a number at or above the server's bound.
bool Refused(const char* op, const char* what, uint32_t n, uint32_t limit) {
  // The limit itself is refused. Message handlers call this before Grow, so a refused number
  // neither enlarges the table nor changes an entry.
  if (n < limit) return false;
  LogMsg(2, "%s (%s %u): %s number out of range", op, what, n, what);
  return true;
}

// Keeps the name in two forms: the plain one, which ChCliFindPlayerByName compares, and the
// formatted text for display. They are set together so that they cannot disagree. A null name is
// formatted as an empty literal.
void SetNames(ChCliPlayerEntry& e, const wchar* name) {
  e.plainName.Set(name);
  e.character.name.Set(TextFormatId(kTextPlayerName, 7, name ? name : u"", 0));
}

// Detaches player n from its leader on both sides: its own leader field and the old leader's
// member list. It indexes n without growing, so callers must have grown the table to hold n.
// Leader 0 means none and leaves no list to search.
void LeaveLeader(ChCliContext* c, uint32_t n) {
  const uint32_t old = c->players[n].leader;
  c->players[n].leader = 0;
  if (!old || old >= c->players.Count()) return;
  Array<uint32_t>& members = c->players[old].block.members;
  for (uint32_t i = 0; i < members.Count(); ++i) {
    // The search ends at the first match, which relies on a player being listed once;
    // ChCliSetLeader keeps that rule. The removal does not preserve order, so a member's position
    // in the list means nothing.
    if (members[i] == n) return members.DeleteAtUnordered(i);
  }
}

// The record that a character id of kind 2 or 3 names. With `strict` (a
// caller's id) another kind or an index past its table is the caller's fault;
// otherwise (an agent's id, which the server chose) either reads as an empty
// record: an agent may name a record the server has not sent yet.
const ChCliCharRecord* RecordOfId(const ChCliContext& c, uint32_t id, bool strict) {
  // One shared record, allocated once and never freed, so a pointer to it stays valid however the
  // tables move. Because of it the function does not return null, and lenient callers read through
  // the result directly.
  static const ChCliCharRecord* const kEmpty = new ChCliCharRecord;
  const uint32_t kind = ChCliIdKind(id);
  const bool character = kind == CH_CLI_KIND_NPC || kind == CH_CLI_KIND_PLAYER;
  EDASSERTMSG(!strict || character, "ChCliApi.cpp: not a character id");
  if (!character) return kEmpty;
  if (kind == CH_CLI_KIND_NPC) {
    // The index is the distance from the first id of the kind: CH_CLI_ID_NPC + 7 is npcRecords[7].
    // Player ids are resolved the same way against their own base.
    const uint32_t index = id - CH_CLI_ID_NPC;
    EDASSERTMSG(!strict || index < c.npcRecords.Count(), "ChCliApi.cpp: NPC record past the table");
    return index < c.npcRecords.Count() ? &c.npcRecords[index] : kEmpty;
  }
  const uint32_t n = id - CH_CLI_ID_PLAYER;
  EDASSERTMSG(!strict || n < c.players.Count(), "ChCliApi.cpp: player past the table");
  return n < c.players.Count() ? &c.players[n].character : kEmpty;
}

// The per-agent object of a character agent; any other agent is a caller's fault.
const ChCliBase& CharacterOf(uint32_t agent) {
  // Kind 1 is the character kind, and only then may the record be cast to ChCliBase. An agent
  // unknown to the agent world fails the same assertion, so callers unsure of the agent must ask
  // first, as ChCliGetAgentName does.
  uint32_t kind = 0;
  void* record = nullptr;
  const int known = AgGetAgentKindData(agent, &kind, &record);
  EDASSERTMSG(known && kind == 1 && record, "ChCliApi.cpp: the agent is not a character");
  return *static_cast<const ChCliBase*>(record);
}

// The identity an agent currently shows: the override while one is set, with 0 meaning none, else
// its base id. Code that needs the underlying identity reads baseId directly.
uint32_t ShownId(const ChCliBase& obj) { return obj.overrideId ? obj.overrideId : obj.baseId; }

// Null means that the slot table does not reach this agent. Callers then fall back to the
// character record or answer 0.
const ChCliAgentSlot* SlotOf(const ChCliContext& c, uint32_t agent) {
  return agent < c.slots.Count() ? &c.slots[agent] : nullptr;
}

}  // namespace

// ---- Messages ----------------------------------------------------------------------------------

void ChCliSetNpcRecord(uint32_t record, const uint32_t* data, const wchar* name) {
  ChCliContext* c = ChCliGetContext();
  if (!c || Refused("ChCliSetNpcRecord", "record", record, WORLD_INDEX_LIMIT)) return;
  ChCliCharRecord& rec = Grow(c->npcRecords, record);
  memcpy(rec.data, data, sizeof rec.data);
  rec.name.Set(name);
  // A new record starts without composites, so a composites message has to come after the record
  // message it belongs to; sent earlier, its list is emptied here.
  rec.composites.SetCount(0);
}

void ChCliSetNpcComposites(uint32_t record, uint32_t count, const uint32_t* composites) {
  ChCliContext* c = ChCliGetContext();
  if (!c || Refused("ChCliSetNpcComposites", "record", record, WORLD_INDEX_LIMIT)) return;
  // Tested before Grow and before the list is emptied, so an oversized message leaves the record's
  // present composites in place. A count equal to the maximum is accepted.
  if (count > CH_CLI_COMPOSITES_MAX) {
    LogMsg(2, "ChCliSetNpcComposites (record %u, count %u): more than %u composites", record, count,
           CH_CLI_COMPOSITES_MAX);
    return;
  }
  // The message replaces the list and does not extend it. The record may not have been sent yet;
  // Grow then makes room for it.
  Array<uint32_t>& list = Grow(c->npcRecords, record).composites;
  list.SetCount(0);
  list.Append(composites, count);
}

// Names a player who has no agent yet: the agent and the data words are zeroed, while the leader,
// the value and the member block stay as they were.
void ChCliSetPlayerName(uint32_t n, const wchar* name) {
  ChCliContext* c = ChCliGetContext();
  if (!c || Refused("ChCliSetPlayerName", "player", n, WORLD_INDEX_LIMIT)) return;
  ChCliPlayerEntry& e = Grow(c->players, n);
  e.agentId = 0;
  memset(e.character.data, 0, sizeof e.character.data);
  SetNames(e, name);
}

void ChCliSetPlayer(uint32_t n, uint32_t agent, const uint32_t* data, const wchar* name) {
  ChCliContext* c = ChCliGetContext();
  // Both numbers are checked before anything is written, so a bad agent number cannot leave a
  // half-filled entry.
  if (!c || Refused("ChCliSetPlayer", "player", n, WORLD_INDEX_LIMIT) ||
      Refused("ChCliSetPlayer", "agent", agent, AG_AGENT_ID_LIMIT))
    return;
  ChCliPlayerEntry& e = Grow(c->players, n);
  e.agentId = agent;
  memcpy(e.character.data, data, sizeof e.character.data);
  // Set after the copy, which overwrites every data word and would otherwise lose the flag.
  e.character.data[CH_CLI_DATA_FLAGS] |= CH_CLI_FLAG_HAS_AGENT;
  SetNames(e, name);
  // The view is told the professions from the words just stored. Agent 0 means that there is no
  // agent to tell it about.
  if (agent)
    AvSetAgentProfessions(agent, e.character.data[CH_CLI_DATA_PRIMARY], e.character.data[CH_CLI_DATA_SECONDARY]);
}

void ChCliClearPlayer(uint32_t n) {
  ChCliContext* c = ChCliGetContext();
  if (!c || Refused("ChCliClearPlayer", "player", n, WORLD_INDEX_LIMIT)) return;
  // The agent id is read from the entry, so the agent has to be dropped before the entry is zeroed
  // below.
  if (const uint32_t agent = Grow(c->players, n).agentId) ChCliAgentDropped(agent);
  // A player who leaves is taken out of its leader's block too, so that the
  // block names no departed player and a later leader change lists it once.
  LeaveLeader(c, n);
  // Taken after the calls above, so that no reference is held across them. The names are not
  // cleared: ChCliGetPlayerEntryName and ChCliFindPlayerByName still answer for a player who has
  // left.
  ChCliPlayerEntry& e = c->players[n];
  e.agentId = 0;
  memset(e.character.data, 0, sizeof e.character.data);
  e.value = 0;
  e.block.playerNumber = e.block.value = 0;
  // Players who followed n keep their leader field; until it changes, their block lookups reach
  // this emptied block.
  e.block.members.FreeStorage();
}

// Here n is the leader whose block is written. The members hold no copy and read it through their
// leader field, so the event goes out once for each listed member.
void ChCliSetMemberValues(uint32_t n, uint32_t value) {
  ChCliContext* c = ChCliGetContext();
  if (!c || Refused("ChCliSetMemberValues", "player", n, WORLD_INDEX_LIMIT)) return;
  ChCliMemberBlock& block = Grow(c->players, n).block;
  block.playerNumber = n;
  block.value = value;
  // A listener may grow the table and move the entries: read by index each time.
  for (uint32_t i = 0; i < c->players[n].block.members.Count(); ++i)
    GameEvtSend<GameEvtCharMemberChanged>(c->players[n].block.members[i]);
}

void ChCliSetLeader(uint32_t n, uint32_t leader) {
  ChCliContext* c = ChCliGetContext();
  if (!c || Refused("ChCliSetLeader", "player", n, WORLD_INDEX_LIMIT) ||
      Refused("ChCliSetLeader", "leader", leader, WORLD_INDEX_LIMIT))
    return;
  // Grows once, to the larger number, so that both entries exist before either is indexed: player
  // 3 with leader 8 needs nine entries.
  Grow(c->players, n > leader ? n : leader);
  // A repeated message stops here. Going on would send an event although nothing had changed.
  if (c->players[n].leader == leader) return;
  // Must come before the new leader is stored, because LeaveLeader finds the old list through the
  // leader field and then zeroes it. Leader 0 joins no list, which is how a player leaves without
  // following another.
  LeaveLeader(c, n);
  if (leader) c->players[leader].block.members.Add(n);
  c->players[n].leader = leader;
  GameEvtSend<GameEvtCharMemberChanged>(n);
}

// ---- Players -----------------------------------------------------------------------------------

uint32_t ChCliGetPlayerAgent(uint32_t n) {
  const ChCliPlayerEntry* e = GrowingEntry(n);
  return e ? e->agentId : 0;
}

// Answers for a player without an agent too, unlike ChCliGetPlayerCharRecord. The pointer leads
// into the player table, so it must not be kept across anything that may grow it.
const ChCliCharRecord* ChCliGetAgentChar2(uint32_t n) {
  const ChCliPlayerEntry* e = GrowingEntry(n);
  return e ? &e->character : nullptr;
}

uint32_t ChCliGetPlayerAgentId() {
  const uint32_t own = MsCliGetPlayerNumber();
  return own ? ChCliGetPlayerAgent(own) : 0;
}

const ChCliCharRecord* ChCliGetPlayerCharRecord() {
  const uint32_t own = MsCliGetPlayerNumber();
  const ChCliPlayerEntry* e = own ? Entry(own) : nullptr;
  // The record counts only while the player has an agent; before that the caller gets null and not
  // a record of zeroed words.
  return e && e->agentId ? &e->character : nullptr;
}

uint32_t ChCliGetPlayerNumberOfAgent(uint32_t agent) {
  const ChCliContext* c = ChCliGetContext();
  // Agent 0 has to be refused here: entries without an agent hold 0, and the search would answer
  // with the first of them.
  if (!c || !agent) return 0;
  for (uint32_t n = 1; n < c->players.Count(); ++n)
    if (c->players[n].agentId == agent) return n;
  return 0;
}

const wchar* ChCliGetPlayerEntryName(uint32_t n) {
  const ChCliPlayerEntry* e = Entry(n);
  return e ? e->plainName.Get() : nullptr;
}

const wchar* ChCliGetCharName(uint32_t n) { return ChCliGetPlayerEntryName(n); }

const wchar* ChCliGetCharNameText(uint32_t n) {
  const ChCliContext* c = ChCliGetContext();
  // The own name, when set, wins over the text stored in the player's entry, so both can differ
  // for the same number.
  if (c && n == MsCliGetPlayerNumber() && c->ownName.IsSet()) return c->ownName.Get();
  const ChCliPlayerEntry* e = Entry(n);
  return e ? e->character.name.Get() : nullptr;
}

const wchar* ChCliGetOwnName() {
  const ChCliContext* c = ChCliGetContext();
  return c ? c->ownName.Get() : nullptr;
}

uint32_t ChCliFindPlayerByName(const wchar* name) {
  const ChCliContext* c = ChCliGetContext();
  if (!c || !name) return 0;
  // Starts at 1 because 0 is the answer for not found. The comparison is for an exact match, and
  // of two players with the same name the lower number is returned.
  for (uint32_t n = 1; n < c->players.Count(); ++n) {
    const wchar* plain = c->players[n].plainName.Get();
    if (plain && StrCmpW(plain, name) == 0) return n;
  }
  return 0;
}

// Returns the block of n's leader, not n's own: player 5 with leader 2 gets players[2].block.
// Without a leader this is entry 0's block. A number past the table is the caller's fault here,
// whereas ChCliGetPlayerBlockValue answers it with 0.
const ChCliMemberBlock* ChCliGetPlayerEntryBlock(uint32_t n) {
  const ChCliContext* c = ChCliGetContext();
  if (!c) return nullptr;
  EDASSERTMSG(n < c->players.Count(), "ChCliApi.cpp: player past the table");
  const uint32_t leader = c->players[n].leader;
  EDASSERTMSG(leader < c->players.Count(), "ChCliApi.cpp: leader past the table");
  return &c->players[leader].block;
}

uint32_t ChCliGetPlayerBlockValue(uint32_t n) {
  const ChCliContext* c = ChCliGetContext();
  if (!c || n >= c->players.Count()) return 0;
  const uint32_t leader = c->players[n].leader;
  return leader < c->players.Count() ? c->players[leader].block.value : 0;
}

// The value of the player's own entry, which is separate from the block value shared through the
// leader.
uint32_t ChCliGetPlayerValue(uint32_t n) {
  const ChCliPlayerEntry* e = Entry(n);
  return e ? e->value : 0;
}

int ChCliPlayerHasFlag11() {
  const ChCliContext* c = ChCliGetContext();
  if (!c || !c->ownPlayerNumber) return 0;
  const ChCliPlayerEntry* e = Entry(c->ownPlayerNumber);
  return e && (e->character.data[CH_CLI_DATA_FLAGS] & CH_CLI_FLAG_11) ? 1 : 0;
}

// ---- Character records and agents --------------------------------------------------------------

const ChCliCharRecord* ChCliGetCharEntryById(uint32_t characterId) {
  const ChCliContext* c = ChCliGetContext();
  return c ? RecordOfId(*c, characterId, true) : nullptr;
}

// Lenient on both arguments: a word past the record, an id of another kind or a record not yet
// received reads as 0.
uint32_t ChCliGetCharEntryWord(uint32_t characterId, uint32_t word) {
  const ChCliContext* c = ChCliGetContext();
  return c && word < CH_CLI_DATA_WORDS ? RecordOfId(*c, characterId, false)->data[word] : 0;
}

// Follows the override, so a disguised agent yields the record of what it shows;
// ChCliGetAgentBaseRecord ignores the override. Null is returned only without a client.
const ChCliCharRecord* ChCliGetAgentCharRecord(uint32_t agent) {
  const ChCliContext* c = ChCliGetContext();
  return c ? RecordOfId(*c, ShownId(CharacterOf(agent)), false) : nullptr;
}

uint32_t ChCliGetAgentCharFlags(uint32_t agent) {
  const ChCliCharRecord* r = ChCliGetAgentCharRecord(agent);
  return r ? r->data[CH_CLI_DATA_FLAGS] : 0;
}

const ChCliCharRecord* ChCliGetAgentBaseRecord(uint32_t agent) {
  const ChCliContext* c = ChCliGetContext();
  return c ? RecordOfId(*c, CharacterOf(agent).baseId, false) : nullptr;
}

uint32_t ChCliGetAgentScaleTint(uint32_t agent) {
  const ChCliContext* c = ChCliGetContext();
  if (!c) return 0;
  const uint32_t id = ShownId(CharacterOf(agent));
  const ChCliAgentSlot* slot = SlotOf(*c, agent);
  // The slot's value counts only when its top byte is not zero: 0x64000000 is used, while
  // 0x00FFFFFF falls through to the record. Agents shown as players take the record's value in any
  // case.
  if (ChCliIdKind(id) == CH_CLI_KIND_NPC && slot && (slot->scaleTint >> 24)) return slot->scaleTint;
  return RecordOfId(*c, id, false)->data[CH_CLI_DATA_SCALE_TINT];
}

uint32_t ChCliGetAgentLevel(uint32_t agent) {
  const ChCliContext* c = ChCliGetContext();
  if (!c) return 0;
  const ChCliAgentSlot* slot = SlotOf(*c, agent);
  // Level 0 in the slot means that none was reported for this agent, so the record's level stands
  // in. The record below cannot be null, as the context was tested above.
  if (slot && slot->level) return slot->level;
  return ChCliGetAgentCharRecord(agent)->data[CH_CLI_DATA_LEVEL];
}

// Steps through the composites of an agent shown as an NPC. Start with a cursor of 0 and call
// until it returns 0. With three composites and mask 2 the calls yield entry 0 (cursor 1), then
// entry 2 (cursor 3), then 0.
int CharCliCharacterEnumCompositeData(uint32_t agent, uint32_t* cursor, uint32_t* value) {
  const ChCliContext* c = ChCliGetContext();
  if (!c) return 0;
  const ChCliBase& obj = CharacterOf(agent);
  const uint32_t id = ShownId(obj);
  if (ChCliIdKind(id) != CH_CLI_KIND_NPC) return 0;
  const Array<uint32_t>& list = RecordOfId(*c, id, false)->composites;
  for (uint32_t i = *cursor; i < list.Count(); ++i) {
    // Bit i of the agent's mask hides position i of the record's list, so the list's order matters
    // and one record can look different on each agent.
    if (obj.compositeMask & (1u << i)) continue;
    *value = list[i];
    *cursor = i + 1;
    return 1;
  }
  return 0;
}

uint32_t ChCliGetAgentSlot(uint32_t agent) {
  const ChCliContext* c = ChCliGetContext();
  const ChCliAgentSlot* slot = c ? SlotOf(*c, agent) : nullptr;
  return slot ? slot->word0 : 0;
}

uint32_t ChCliGetAgentSlotWord(uint32_t agent, uint32_t i) {
  EDASSERTMSG(i < CH_CLI_SLOT_WORDS, "ChCliApi.cpp: slot word past 4");
  const ChCliContext* c = ChCliGetContext();
  const ChCliAgentSlot* slot = c ? SlotOf(*c, agent) : nullptr;
  // A missing slot and a stored 0 give the same answer.
  return slot ? slot->words[i] : 0;
}

uint32_t ChCliGetAgentSlotObject(uint32_t agent, uint32_t i) {
  EDASSERTMSG(i < CH_CLI_SLOT_WORDS, "ChCliApi.cpp: slot word past 4");
  const ChCliContext* c = ChCliGetContext();
  const ChCliAgentSlot* slot = c ? SlotOf(*c, agent) : nullptr;
  return slot ? slot->objects[i] : 0;
}

const wchar* ChCliGetAgentName(uint32_t agent) {
  const ChCliContext* c = ChCliGetContext();
  if (!c) return nullptr;
  // The test for agent 0 is needed because ChCliGetPlayerAgentId returns 0 while the player has no
  // agent; without it agent 0 would get the player's name. The first source that has a name wins:
  // own name, slot, hero, then character record.
  if (agent && agent == ChCliGetPlayerAgentId() && c->ownName.IsSet()) return c->ownName.Get();
  const ChCliAgentSlot* slot = SlotOf(*c, agent);
  if (slot && slot->name.IsSet()) return slot->name.Get();
  if (const wchar* hero = ChCliHeroNameOfAgent(agent)) return hero;
  uint32_t kind = 0;
  void* record = nullptr;
  // Asked before CharacterOf, which asserts on an unknown agent; such an agent gets the
  // placeholder text. The record's name below is taken from the base id, so an override does not
  // change it.
  if (!AgGetAgentKindData(agent, &kind, &record)) return TextFromId(TextIdPlaceholder);
  return RecordOfId(*c, CharacterOf(agent).baseId, false)->name.Get();
}

uint32_t ChCliGetAgentOfCharRecord(const ChCliCharRecord* record) {
  const ChCliContext* c = ChCliGetContext();
  if (!c || !record) return 0;
  for (uint32_t n = 1; n < c->players.Count(); ++n)
    if (&c->players[n].character == record) return c->players[n].agentId;
  return 0;
}
