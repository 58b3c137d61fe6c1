// The party client's server messages and the player's party requests.
// A message that names a party, member or entry the client lacks, or that
// contradicts its state, is dropped with one log line and changes nothing.
// Changes to the party being built (between messages 471 and 472) are silent.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Party/PyCliInternal.h"
#include "AgentView/AvApi.h"

#include <utility>

namespace {

// The party a message names: the one being built when its id matches, else
// the stored one; null (logged) when there is none.
PyCliParty* Target(const PyCliContext* c, uint32_t index, const char* op, bool* building) {
  *building = c->pendingParty && c->pendingParty->id == index;
  // The party being built wins over a stored one with the same id. If stored party 3 is being
  // rebuilt, messages for party 3 go into the new copy and the stored one stays as it is until
  // PyCliPartyCommit.
  PyCliParty* p = *building ? c->pendingParty : c->Stored(index);
  if (!p) LogMsg(2, "%s (%u): no such party", op, index);
  return p;
}

// The member of a message's party; null (logged) when either is missing.
PyCliMember* PyCliPartyMember(const PyCliContext* c, uint32_t index, uint32_t player, const char* op, bool* building) {
  PyCliParty* p = Target(c, index, op, building);
  // Target has logged the missing party already, so this return adds no second line for the same
  // message.
  if (!p) return nullptr;
  // The result points into the member array itself. PyCliMemberRemove relies on this to work out
  // the member's slot, and the pointer must not be kept across changes to the list.
  for (PyCliMember& m : p->members)
    if (m.player == player) return &m;
  LogMsg(2, "%s (%u, %u): no such member", op, index, player);
  return nullptr;
}

// The event carries the address of a local record, which is gone once this function returns, so a
// listener must copy what it wants to keep.
void MemberEvent(uint32_t number, uint32_t party, const PyCliMember* m) {
  GameEvtPartyMemberRec rec{party, m};
  FrBroadcastMsg(number, reinterpret_cast<uintptr_t>(&rec), 0);
}

// Sets or clears member flags and announces the change unless the party is being built.
template <class E>
void ChangeMember(PyCliContext* c, uint32_t party, uint32_t player, uint32_t set, uint32_t clear, const char* op) {
  // E supplies nothing but the event number, so the member messages share one lookup and one
  // update and differ only in their bits and in the event they raise.
  bool building = false;
  PyCliMember* m = PyCliPartyMember(c, party, player, op, &building);
  if (!m) return;
  // The clear mask is applied before the set mask, so a bit named in both would end up set. Bits
  // in neither mask keep their value.
  m->flags = (m->flags & ~clear) | set;
  if (!building) MemberEvent(E::kNumber, party, m);
}

// A party holds one link at a time, so moving it from one list to the other takes an unlink first.
// Only stored parties are looked up, so one that is still being built cannot be linked.
void LinkParty(PyCliContext* c, uint32_t index, uint32_t link, const char* op) {
  PyCliParty* p = c->Stored(index);
  if (!p || p->link != PY_LINK_NONE) {
    LogMsg(2, "%s (%u): %s", op, index, p ? "the party is linked already" : "no such party");
    return;
  }
  c->Link(p, link);
  // The event goes out after Link, so a listener that reads the lists finds the party in its new
  // place.
  if (link == PY_LINK_A) GameEvtSend<GameEvtPartyLinkedA>(index);
  if (link == PY_LINK_B) GameEvtSend<GameEvtPartyLinkedB>(index);
}

// The `link` argument is the list the message expects the party to be in; a party in the other
// list, or in none, is left alone. The `how` argument is not examined here and only travels on to
// the listeners.
void UnlinkParty(PyCliContext* c, uint32_t index, uint32_t link, uint32_t how, const char* op) {
  PyCliParty* p = c->Stored(index);
  if (!p || p->link != link) {
    LogMsg(2, "%s (%u): %s", op, index, p ? "the party is not in that list" : "no such party");
    return;
  }
  c->Unlink(p);
  GameEvtPartyUnlinkedRec rec{index, how};
  GameEvtSend<GameEvtPartyUnlinked>(&rec);
}

bool InList(const Array<PyCliParty*>& list, uint32_t id) {
  for (const PyCliParty* p : list)
    if (p->id == id) return true;
  return false;
}

// The context of a request that needs the own party (the party windows only
// offer these with one).
PyCliContext* WithParty() {
  PyCliContext* c = PyCliGetContext();
  // A missing context is an ordinary refusal, but a missing own party is a caller's mistake and
  // asserts. The return tests it again, so callers get null wherever the assertion does not stop
  // the program.
  if (c) EDASSERTMSG(c->ownParty, "PyCliParty.cpp: the request needs the own party");
  return c && c->ownParty ? c : nullptr;
}

// The context of a request only the own party's leader makes; null when
// the player does not lead it.
PyCliContext* AsLeader() {
  // This goes through WithParty, so a missing own party asserts here too, while a player who
  // merely does not lead is turned away silently.
  PyCliContext* c = WithParty();
  return c && (c->partyFlags & PY_FLAG_LEADER) ? c : nullptr;
}

// A request's result: the pending bit is set only once the message went out.
int Sent(PyCliContext* c, int sent, uint32_t pendingBit) {
  // When the send fails the flags stay untouched, so no request is marked as waiting for an answer
  // that cannot come.
  if (sent) c->partyFlags |= pendingBit;
  return sent;
}

// The refusal code of the leader's requests 159, 160 and 171 to 173, or 0.
uint32_t Refusal(const PyCliContext* c, bool wrongState) {
  // The first reason that applies wins, so the order matters: a player who is busy and also not
  // the leader is told PY_CODE_BUSY. What counts as a wrong state is up to each caller.
  if (c->partyFlags & PY_FLAG_BUSY) return PY_CODE_BUSY;
  if (wrongState) return PY_CODE_WRONG_STATE;
  if (!(c->partyFlags & PY_FLAG_LEADER)) return PY_CODE_NOT_LEADER;
  return 0;
}

// The `inB` argument picks the list to check and `send` the message to use. Lacking the leader
// flag stops the request, whereas an unlinked party only adds a log line.
int ActOnParty(uint32_t party, bool inB, int (*send)(uint32_t), const char* op) {
  PyCliContext* c = AsLeader();
  if (!c) return 0;
  // The windows offer only linked parties; a stale one still goes to the
  // server, which answers for it.
  if (!InList(inB ? c->linkedB : c->linkedA, party)) LogMsg(2, "%s (%u): the party is not linked", op, party);
  return send(party);
}

const wchar* Text(const wchar* text) { return text ? text : u""; }

}  // namespace

// ---- Selection, battle listings and modes ------------------------------------------------------

void PyCliContext::PyCliSelectParty(uint32_t index, uint32_t leader) {
  // Index 0 keeps the current own party and updates only the role. A nonzero index must name a
  // stored party, or nothing changes at all.
  PyCliParty* p = index ? Stored(index) : ownParty;
  if (index && !p) {
    LogMsg(2, "PyCliSelectParty (%u, %u): no such party", index, leader);
    return;
  }
  partyFlags &= ~PY_FLAG_BUSY;
  ownParty = p;
  // The role is stored before any event goes out, so listeners that read the flags see the new
  // state.
  partyFlags = leader ? partyFlags | PY_FLAG_LEADER : partyFlags & ~PY_FLAG_LEADER;
  GameEvtPartySelectedRec rec{index, leader};
  GameEvtSend<GameEvtPartySelected>(&rec);
  // This event is sent here only when the player leads. A selection with leader 0 is told through
  // the record above alone.
  if (leader) GameEvtSend<GameEvtPartyLeader>();
  // A new own party can change how any agent relates to the player, so all flags are refreshed
  // rather than those of single agents.
  AvUpdateAllPartyFlags();
}

void PyCliContext::PyCliListAdd(uint32_t index, uint32_t type, const wchar* name, uint32_t value, uint32_t value2,
                                uint32_t tournament) {
  StoreBattleEntry(index, type, name, value, value2, tournament);
  // An entry of type 6 is stored like the others but does not raise the list event.
  if (type != 6) GameEvtSend<GameEvtPartyBattleList>();
}

void PyCliContext::PyCliListClear() {
  FreeBattleEntries();
  GameEvtSend<GameEvtPartyBattleList>();
}

void PyCliContext::PyCliListAddQuiet(uint32_t index, uint32_t type, const wchar* name, uint32_t value,
                                     uint32_t value2, uint32_t tournament) {
  // Nothing is announced here, so a run of entries can be stored first and then reported by a
  // single PyCliListNotify.
  StoreBattleEntry(index, type, name, value, value2, tournament);
}

void PyCliContext::PyCliListNotify() { GameEvtSend<GameEvtPartyBattleList>(); }

void PyCliContext::PyCliListRemove(uint32_t index) {
  // Removed listings leave empty slots behind, so an index inside the array can still name
  // nothing.
  if (index >= battleEntries.Count() || !battleEntries[index]) {
    LogMsg(2, "PyCliListRemove (%u): no such listing", index);
    return;
  }
  MemFree(battleEntries[index]);
  // The slot is emptied, not deleted, because entries are found by index: removing listing 2 of 0
  // to 4 leaves 3 and 4 where they were.
  battleEntries[index] = nullptr;
  GameEvtSend<GameEvtPartyBattleList>();
}

void PyCliContext::PyCliDoMsg445(uint32_t code) {
  // PyCliRequest159 and PyCliRequest160 share this pending bit, so one answer settles whichever of
  // the two was sent.
  partyFlags &= ~PY_FLAG_PENDING_159;
  PyCliNotice(code, PY_NOTICE_445);
}

void PyCliContext::PyCliOpenMode() {
  // The busy count is shared with PyCliSetMode, and each opening needs its own CloseBusy. The
  // state is opened before the event, so listeners already see it.
  OpenBusy();
  partyFlags = (partyFlags | PY_FLAG_WAITING) & ~PY_FLAG_PENDING_159;
  GameEvtSend<GameEvtPartyWaiting>(1);
}

void PyCliContext::PyCliCloseMode() {
  // Without this test a stray close message would reach CloseBusy with no opening to match it.
  if (busyCount == 0) {
    LogMsg(2, "PyCliCloseMode (): no busy state is open");
    return;
  }
  // The entries go before the list event, so a window that rereads the list on that event finds it
  // empty. The busy state is closed last, after both events.
  FreeBattleEntries();
  GameEvtSend<GameEvtPartyBattleList>();
  partyFlags &= ~(PY_FLAG_WAITING | PY_FLAG_PENDING_159);
  GameEvtSend<GameEvtPartyWaiting>(0);
  CloseBusy();
}

void PyCliContext::PyCliPostText(uint32_t value, uint32_t flag, const wchar* text) {
  // The flag outlives the event in partyFlags, but the text does not: this method keeps no copy,
  // so listeners must take the text during the event.
  partyFlags = flag ? partyFlags | PY_FLAG_MESSAGE : partyFlags & ~PY_FLAG_MESSAGE;
  GameEvtPartyMessageRec rec{text, flag, value};
  GameEvtSend<GameEvtPartyMessage>(&rec);
}

void PyCliContext::PyCliDoMsg449(uint32_t code) { PyCliNotice(code, PY_NOTICE_449); }

void PyCliContext::PyCliDoMsg450(uint32_t value) {
  value450 = value;
  MsCliTournUpdateNotice();  // the notice's text depends on the mission state
}

void PyCliContext::PyCliDoMsg451(uint32_t ready) {
  // The server's word replaces whatever PyCliSetReady put into the flag ahead of the answer, and
  // this is where the change is announced.
  partyFlags = ready ? partyFlags | PY_FLAG_READY : partyFlags & ~PY_FLAG_READY;
  GameEvtSend<GameEvtPartyReady>(ready);
}

// ---- Named agents and followers ----------------------------------------------------------------

void PyCliContext::PyCliListBAdd(uint32_t party, uint32_t agent, const wchar* name, uint32_t value,
                                 uint32_t value2) {
  bool building = false;
  PyCliParty* p = Target(this, party, "PyCliListBAdd", &building);
  if (!p) return;
  for (const PyCliNamedAgent& a : p->namedAgents)
    if (a.agent == agent) return;
  // Room is asked after the search for a repeat and before the entry is added, so a repeat uses up
  // nothing and a refusal leaves the list unchanged.
  if (!Room("PyCliListBAdd", party)) return;
  // One count covers the members, named agents and followers of the parties, including the one
  // being built. Each add and remove must keep it in step, since it is not recounted here.
  ++entryCount;
  PyCliNamedAgent* a = p->namedAgents.AddNew();
  *a = PyCliNamedAgent{agent, {}, value, value2};
  // The copy is bounded by PY_NAME_CHARS, and a null name is stored as an empty one.
  StrCopyW(a->name, Text(name), PY_NAME_CHARS);
  p->dirty = 1;
  // The entry and the dirty mark are already in place at this point; only the event and the
  // agent's flag are held back while the party is being built.
  if (building) return;
  GameEvtPartyNamedAddedRec rec{party, a};
  GameEvtSend<GameEvtPartyNamedAdded>(&rec);
  AvCharUpdatePartyFlag(agent);
}

void PyCliContext::PyCliListBRemove(uint32_t party, uint32_t agent) {
  bool building = false;
  PyCliParty* p = Target(this, party, "PyCliListBRemove", &building);
  // A missing party was logged by Target and simply skips the loop. The search can stop at the
  // first match because PyCliListBAdd admits an agent once per party.
  for (uint32_t i = 0; p && i < p->namedAgents.Count(); ++i) {
    if (p->namedAgents[i].agent != agent) continue;
    p->namedAgents.DeleteAt(i);
    --entryCount;
    p->dirty = 1;
    if (building) return;
    GameEvtPartyAgentRec rec{party, agent};
    GameEvtSend<GameEvtPartyNamedRemoved>(&rec);
    AvCharUpdatePartyFlag(agent);
    return;
  }
}

void PyCliContext::PyCliDoMsg454(uint32_t party) {
  bool building = false;
  PyCliParty* p = Target(this, party, "PyCliDoMsg454", &building);
  if (!p) return;
  // The count must be read before the storage is freed, since afterwards the list no longer tells
  // how many entries it held.
  entryCount -= p->namedAgents.Count();
  p->namedAgents.FreeStorage();
  p->dirty = 1;
  if (building) return;
  GameEvtSend<GameEvtPartyNamedCleared>(party);
  // The list that named the affected agents is gone by now, so all agents are refreshed.
  AvUpdateAllPartyFlags();
}

void PyCliContext::PyCliListCSet(uint32_t party, uint32_t owner, uint32_t agent, uint32_t value, uint32_t r1,
                                 uint32_t r2, uint32_t value2) {
  bool building = false;
  PyCliParty* p = Target(this, party, "PyCliListCSet", &building);
  if (!p) return;
  // One entry per agent, so that repeats cannot grow the list without end.
  for (const PyCliFollower& f : p->followers)
    if (f.agent == agent) {
      LogMsg(2, "PyCliListCSet (%u, %u, %u): the agent follows already", party, owner, agent);
      return;
    }
  // The repeat test above ignores the owner: if agent 7 follows owner 1, adding it for owner 2 is
  // refused as well. The old entry has to be removed first.
  if (!Room("PyCliListCSet", party)) return;
  ++entryCount;
  PyCliFollower* f = p->followers.AddNew();
  *f = PyCliFollower{agent, owner, value, r1, r2, value2};
  p->dirty = 1;
  if (building) return;
  GameEvtPartyFollowerAddedRec rec{party, f};
  GameEvtSend<GameEvtPartyFollowerAdded>(&rec);
  AvCharUpdatePartyFlag(agent);
}

void PyCliContext::PyCliListCRemove(uint32_t party, uint32_t owner, uint32_t agent) {
  bool building = false;
  PyCliParty* p = Target(this, party, "PyCliListCRemove", &building);
  for (uint32_t i = 0; p && i < p->followers.Count(); ++i) {
    // This is a copy, not a reference, because the removal event below still needs the entry's
    // value after DeleteAt has taken the entry out of the array.
    const PyCliFollower f = p->followers[i];
    // Both agent and owner must match, so a removal that names a different owner leaves the
    // follower in place.
    if (f.agent != agent || f.owner != owner) continue;
    p->followers.DeleteAt(i);
    --entryCount;
    p->dirty = 1;
    if (building) return;
    GameEvtPartyFollowerRemovedRec rec{party, agent, f.value, owner};
    GameEvtSend<GameEvtPartyFollowerRemoved>(&rec);
    AvCharUpdatePartyFlag(agent);
    return;
  }
}

// ---- Linked parties ----------------------------------------------------------------------------

void PyCliContext::PyCliDoMsg457(uint32_t party) { LinkParty(this, party, PY_LINK_B, "PyCliDoMsg457"); }
void PyCliContext::PyCliDoMsg458(uint32_t party) { LinkParty(this, party, PY_LINK_A, "PyCliDoMsg458"); }
// Messages 459 to 462 all take a party out of its list. They differ in the list they expect and in
// the last number, 0 to 3, by which listeners of the unlink event can tell them apart.
void PyCliContext::PyCliDoMsg459(uint32_t party) { UnlinkParty(this, party, PY_LINK_B, 1, "PyCliDoMsg459"); }
void PyCliContext::PyCliDoMsg460(uint32_t party) { UnlinkParty(this, party, PY_LINK_A, 0, "PyCliDoMsg460"); }
void PyCliContext::PyCliDoMsg461(uint32_t party) { UnlinkParty(this, party, PY_LINK_A, 2, "PyCliDoMsg461"); }
void PyCliContext::PyCliDoMsg462(uint32_t party) { UnlinkParty(this, party, PY_LINK_B, 3, "PyCliDoMsg462"); }

void PyCliContext::PyCliSetFlag80(uint32_t leader) {
  partyFlags = leader ? partyFlags | PY_FLAG_LEADER : partyFlags & ~PY_FLAG_LEADER;
  // The event carries no value and is sent for gaining as well as losing the role, so a listener
  // has to read the flag, which is set by then.
  GameEvtSend<GameEvtPartyLeader>();
}

// ---- Members -----------------------------------------------------------------------------------

void PyCliContext::PyCliMemberAdd(uint32_t party, uint32_t player, uint32_t flags) {
  bool building = false;
  PyCliParty* p = Target(this, party, "PyCliMemberAdd", &building);
  if (!p) return;
  for (const PyCliMember& m : p->members)
    if (m.player == player) {
      LogMsg(2, "PyCliMemberAdd (%u, %u, %u): the player is a member already", party, player, flags);
      return;
    }
  if (!Room("PyCliMemberAdd", party)) return;
  ++entryCount;
  // Only two flag bits are taken from the message. PY_MEMBER_FLAG_4 starts clear whatever the
  // message holds, and PyCliDoMsg467 sets it later.
  PyCliMember* m = p->members.AddNew();
  *m = PyCliMember{player, 0, flags & (PY_MEMBER_FLAG_1 | PY_MEMBER_FLAG_2)};
  p->dirty = 1;
  if (!building) MemberEvent(GameEvtPartyMemberAdded::kNumber, party, m);
}

void PyCliContext::PyCliMemberClearBit2(uint32_t party, uint32_t player) {
  ChangeMember<GameEvtPartyMemberFlag4Cleared>(this, party, player, 0, PY_MEMBER_FLAG_4, "PyCliMemberClearBit2");
}
void PyCliContext::PyCliDoMsg466(uint32_t party, uint32_t player) {
  ChangeMember<GameEvtPartyMemberFlag1Cleared>(this, party, player, 0, PY_MEMBER_FLAG_1, "PyCliDoMsg466");
}
void PyCliContext::PyCliDoMsg467(uint32_t party, uint32_t player) {
  ChangeMember<GameEvtPartyMemberFlag4Set>(this, party, player, PY_MEMBER_FLAG_4, 0, "PyCliDoMsg467");
}
void PyCliContext::PyCliMemberClearBit0(uint32_t party, uint32_t player) {
  // This sets PY_MEMBER_FLAG_1; PyCliDoMsg466 is the message that clears it.
  ChangeMember<GameEvtPartyMemberFlag1Set>(this, party, player, PY_MEMBER_FLAG_1, 0, "PyCliMemberClearBit0");
}
void PyCliContext::PyCliMemberSetFlag(uint32_t party, uint32_t player, uint32_t flag) {
  // Both directions raise the same event, so a listener reads the new state from the member's
  // flags.
  ChangeMember<GameEvtPartyMemberFlag2>(this, party, player, flag ? PY_MEMBER_FLAG_2 : 0,
                                        flag ? 0 : PY_MEMBER_FLAG_2, "PyCliMemberSetFlag");
}

void PyCliContext::PyCliMemberRemove(uint32_t party, uint32_t player) {
  bool building = false;
  PyCliMember* m = PyCliPartyMember(this, party, player, "PyCliMemberRemove", &building);
  if (!m) return;
  // The lookup returned only the member, so its party is fetched again by the same choice Target
  // made.
  PyCliParty* p = building ? pendingParty : Stored(party);
  // The slot must be worked out before DeleteAt, while the pointer still refers to the member.
  const uint32_t slot = uint32_t(m - p->members.Data());
  p->members.DeleteAt(slot);
  --entryCount;
  p->dirty = 1;
  if (p == ownParty) {
    // The order names member slots: the removed one goes, later ones move down.
    for (uint32_t i = memberOrder.Count(); i-- > 0;) {
      // Walking from the end means a deletion moves only elements already handled. Removing slot 0
      // from the order 2, 0, 1 turns the 1 into 0, drops the 0 and turns the 2 into 1, which
      // leaves 1, 0.
      if (memberOrder[i] == slot)
        memberOrder.DeleteAt(i);
      else if (memberOrder[i] > slot)
        --memberOrder[i];
    }
  }
  if (building) return;
  GameEvtPartyMemberRemovedRec rec{party, player};
  GameEvtSend<GameEvtPartyMemberRemoved>(&rec);
  // The player's agent is looked up through the character client, and 0 means there is none to
  // refresh.
  if (const uint32_t agent = ChCliGetPlayerAgent(player)) AvCharUpdatePartyFlag(agent);
}

// ---- Building a party ----------------------------------------------------------------------------

void PyCliContext::PyCliPartyBegin(uint32_t party) {
  if (pendingParty) {
    LogMsg(2, "PyCliPartyBegin (%u): party %u is being built already", party, pendingParty->id);
    return;
  }
  // The new party stays outside the stored ones until the commit, so a half-filled party cannot be
  // found through Stored.
  pendingParty = NewParty(party);
}

void PyCliContext::PyCliPartyCommit(uint32_t index) {
  PyCliParty* built = pendingParty;
  PyCliParty* existing = Stored(index);
  // Index 0 can only replace a party that exists already; a built party is never stored there as a
  // new one.
  if (!built || (index == 0 && !existing)) {
    LogMsg(2, "PyCliPartyCommit (%u): %s", index, built ? "no own party to replace" : "no party is being built");
    return;
  }
  if (existing) {
    // Only the old entries leave the count. Those of the built party were counted as they were
    // added, so handing them over needs no further change.
    entryCount -= existing->Entries();
    // The lists move into the existing object instead of the object being exchanged, so ownParty
    // and the linked lists, which hold pointers to it, stay valid and its link is kept.
    existing->members = std::move(built->members);
    existing->namedAgents = std::move(built->namedAgents);
    existing->followers = std::move(built->followers);
    existing->dirty = 1;
    FreeParty(built);
  } else {
    // The built party itself becomes the stored one, so it must stop being the pending one before
    // later messages or another PyCliPartyBegin arrive.
    pendingParty = nullptr;
    PyGrowZero(parties, index);
    parties[index] = built;
  }
  // Flag updates were held back while the party was being built, so they are made up for here in
  // one pass.
  AvUpdateAllPartyFlags();
}

// ---- Texts, lists and states -----------------------------------------------------------------------

void PyCliContext::PyCliRecvMsg473(const wchar* text) {
  GameEvtPartyTextRec rec{text};
  GameEvtSend<GameEvtPartyText>(&rec);
}

void PyCliContext::PyCliDoMsg474() {
  partyFlags |= PY_FLAG_100;
  GameEvtSend<GameEvtPartyFlag100>();
}

void PyCliContext::PyCliDoMsg475(uint32_t code) {
  // PyCliRequest170 refuses to send while this bit is set, so the answer has to clear it.
  partyFlags &= ~PY_FLAG_PENDING_170;
  PyCliNotice(code, PY_NOTICE_475);
}

void PyCliContext::PyCliRecvMsg476(uint32_t count, const uint32_t* values, uint32_t records, const uint32_t* words) {
  // This bit records that a list has arrived, even an empty one. From then on PyCliRequestList476
  // answers from the stored copy.
  listFlags |= 1;
  list476.SetCount(0);
  list476.Append(values, count);
  entries476.SetCount(0);
  // Each record is three words, so 4 records append 12. Both arrays are emptied first, so a new
  // message replaces the old content instead of extending it.
  entries476.Append(words, 3 * records);
  GameEvtPartyList476Rec rec{list476.Count(), list476.Data()};
  GameEvtSend<GameEvtPartyList476>(&rec);
}

void PyCliContext::PyCliDoMsg477() {
  // PyCliRequest174 is refused until this bit is set.
  partyFlags |= PY_FLAG_20;
  GameEvtSend<GameEvtPartyFlag20>();
}

void PyCliContext::PyCliSetMode(uint32_t state, uint32_t flag, const wchar* text) {
  // A state message settles both kinds of outstanding request, whichever state it brings.
  partyFlags &= ~(PY_FLAG_PENDING_170 | PY_FLAG_PENDING_BATTLE);
  // The message flag needs both a nonzero state and a nonzero flag, so going to state 0 clears it
  // even if the message carries a flag.
  partyFlags = state && flag ? partyFlags | PY_FLAG_MESSAGE : partyFlags & ~PY_FLAG_MESSAGE;
  // Only crossing between zero and nonzero opens or closes the busy state. A change from state 2
  // to 3 takes neither branch, which keeps the OpenBusy and CloseBusy calls made here paired.
  if (missionState == 0 && state != 0) {
    OpenBusy();
    GameEvtSend<GameEvtPartyMissionState>(1);
    if (text) {
      GameEvtPartyMessageRec rec{text, flag, 0};
      GameEvtSend<GameEvtPartyMessage>(&rec);
    }
  } else if (missionState != 0 && state == 0) {
    GameEvtSend<GameEvtPartyMissionState>(0);
    CloseBusy();
  }
  // The new state is stored after the events, so a listener that reads missionState during them
  // still sees the old one. The notice is updated afterwards, with the new state in place.
  missionState = state;
  MsCliTournUpdateNotice();
}

void PyCliContext::PyCliRecvMsg479(uint32_t party, uint32_t value) {
  PyCliParty* p = Stored(party);
  if (!p) return;
  p->value479 = value;
  GameEvtPartyValueRec rec{party, value};
  GameEvtSend<GameEvtPartyValue479>(&rec);
}

void PyCliContext::PyCliNoticeCode(uint32_t code) {
  partyFlags &= ~PY_FLAG_PENDING_BATTLE;
  PyCliNoticeBattle(code);
}

void PyCliContext::PyCliNoticeText(const wchar* text) {
  partyFlags &= ~PY_FLAG_PENDING_BATTLE;
  // The server supplies the wording itself here, so the record carries PY_CODE_TEXT instead of a
  // specific code.
  GameEvtPartyBattleRefusedRec rec{PY_CODE_TEXT, 8, text};
  GameEvtSend<GameEvtPartyBattleRefused>(&rec);
}

void PyCliContext::PyCliDoMsg490(uint32_t code) {
  // The text is looked up before anything changes, so an unknown code leaves the flags alone and
  // raises no event.
  const wchar* text = PyCliStatusText(code);
  if (!text) {
    LogMsg(2, "PyCliDoMsg490 (%u): no status text", code);
    return;
  }
  partyFlags &= ~PY_FLAG_PENDING_BATTLE;
  GameEvtPartyBattleRefusedRec rec{PY_CODE_TEXT, 8, text};
  GameEvtSend<GameEvtPartyBattleRefused>(&rec);
}

void PyCliContext::PyCliDoMsg491(uint32_t code) {
  const wchar* text = PyCliStatusText(code);
  if (!text) {
    LogMsg(2, "PyCliDoMsg491 (%u): no status text", code);
    return;
  }
  // Unlike PyCliDoMsg490, this only reports a status: it passes the code along with the text and
  // leaves the pending bits as they are.
  GameEvtPartyNoticeRec rec{code, text};
  GameEvtSend<GameEvtPartyStatus>(&rec);
}

// ---- Requests ------------------------------------------------------------------------------------

int PyCliRequest159() {
  PyCliContext* c = WithParty();
  if (!c) return 0;
  // Being in the waiting mode already is the wrong state for this request; PyCliRequest160 is the
  // reverse and needs that mode.
  if (const uint32_t code = Refusal(c, c->partyFlags & PY_FLAG_WAITING)) {
    PyCliNotice(code, PY_NOTICE_449);
    return 0;
  }
  return Sent(c, PyCliMsgSend159(), PY_FLAG_PENDING_159);
}

int PyCliRequest160() {
  PyCliContext* c = WithParty();
  if (!c) return 0;
  if (const uint32_t code = Refusal(c, !(c->partyFlags & PY_FLAG_WAITING))) {
    PyCliNotice(code, PY_NOTICE_449);
    return 0;
  }
  return Sent(c, PyCliMsgSend160(), PY_FLAG_PENDING_159);
}

int PyCliRequestList476() {
  PyCliContext* c = PyCliGetContext();
  if (!c) return 0;
  // Only the first call has to ask the server. Once a list has arrived, the event is raised again
  // from the stored copy and the call counts as a success.
  if (!(c->listFlags & 1)) return PyCliMsgSend161();
  GameEvtPartyList476Rec rec{c->list476.Count(), c->list476.Data()};
  GameEvtSend<GameEvtPartyList476>(&rec);
  return 1;
}

int PyCliSetReady(uint32_t ready) {
  PyCliContext* c = WithParty();
  if (!c) return 0;
  // The flag changes at once, before the server has answered and without an event; PyCliDoMsg451
  // later brings the server's value.
  c->partyFlags = ready ? c->partyFlags | PY_FLAG_READY : c->partyFlags & ~PY_FLAG_READY;
  return PyCliMsgSend162(ready ? 1 : 0);
}

int PyCliActOnPartyA(uint32_t party) { return ActOnParty(party, false, PyCliMsgSend163, "PyCliActOnPartyA"); }
int PyCliActOnPartyB(uint32_t party) { return ActOnParty(party, true, PyCliMsgSend164, "PyCliActOnPartyB"); }
int PyCliActOnPartyA2(uint32_t party) { return ActOnParty(party, false, PyCliMsgSend165, "PyCliActOnPartyA2"); }
int PyCliMemberAction1(uint32_t agent) { return AsLeader() ? PyCliMsgSend166(agent) : 0; }
int PyCliMemberAction2(uint32_t agent) { return AsLeader() ? PyCliMsgSend167(agent) : 0; }
int PyCliRequestByName(const wchar* name) { return AsLeader() ? PyCliMsgSend168(Text(name)) : 0; }

int PyCliRequest169() {
  const PyCliContext* c = PyCliGetContext();
  const PyCliParty* p = c ? c->ownParty : nullptr;
  // The request needs company. One member alone gives 1 and is refused, while one member with one
  // follower gives 2 and goes out.
  if (!p || p->members.Count() + p->namedAgents.Count() + p->followers.Count() <= 1) return 0;
  return PyCliMsgSend169();
}

int PyCliRequest170() {
  PyCliContext* c = PyCliGetContext();
  if (!c) return 0;
  // An outstanding request is reported with a notice before the own party is looked at, so this
  // refusal does not trip the assertion in WithParty.
  if (c->partyFlags & (PY_FLAG_PENDING_170 | PY_FLAG_PENDING_BATTLE)) {
    PyCliNotice(PY_CODE_WRONG_STATE, PY_NOTICE_449);
    return 0;
  }
  if (!WithParty()) return 0;
  return Sent(c, PyCliMsgSend170(), PY_FLAG_PENDING_170);
}

int PyCliSendBattleText(uint32_t index, const wchar* text) {
  PyCliContext* c = WithParty();
  if (!c) return 0;
  // A battle request fits only while the party is in the waiting mode and no mission state is set;
  // either condition failing counts as the wrong state.
  const bool open = (c->partyFlags & PY_FLAG_WAITING) && c->missionState == 0;
  if (const uint32_t code = Refusal(c, !open)) {
    PyCliNoticeBattle(code);
    return 0;
  }
  // The bit stays set until an answer clears it: PyCliSetMode, PyCliNoticeCode, PyCliNoticeText or
  // PyCliDoMsg490.
  return Sent(c, PyCliMsgSend171(index, Text(text)), PY_FLAG_PENDING_BATTLE);
}

int PyCliJoinBattleByTournament(uint32_t tournament) {
  uint32_t it = 0, index = 0;
  // The first listing with this tournament wins, and the battle request is then made with its
  // index and an empty text.
  while (const PyCliBattleEntry* e = PyCliNextBattleEntry(&it))
    if (e->tournament == tournament) {
      index = e->index;
      break;
    }
  return PyCliSendBattleText(index, u"");
}

int PyCliSelectMap(uint32_t map, uint32_t value, uint32_t flag) {
  PyCliContext* c = WithParty();
  if (!c) return 0;
  if (const uint32_t code = Refusal(c, c->missionState != 0)) {
    PyCliNoticeBattle(code);
    return 0;
  }
  // The default map has a message of its own that carries only the flag; `value` is used only when
  // a particular map is named.
  const int sent = map == PY_MAP_DEFAULT ? PyCliMsgSend172(flag) : PyCliMsgSend173(map, value, flag);
  return Sent(c, sent, PY_FLAG_PENDING_BATTLE);
}

int PyCliRequest174() {
  PyCliContext* c = PyCliGetContext();
  const uint32_t need = PY_FLAG_LEADER | PY_FLAG_20;
  // Both needed bits must be present, which is why the masked flags are compared with the whole
  // mask; a plain nonzero test would pass with one of them. A refusal here gives no notice.
  if (!c || (c->partyFlags & need) != need || (c->partyFlags & PY_FLAG_BUSY) || c->missionState) return 0;
  return Sent(c, PyCliMsgSend174(), PY_FLAG_PENDING_BATTLE);
}

int PyCliLeaderAction175(uint32_t agent) { return AsLeader() ? PyCliMsgSend175(agent) : 0; }
int PyCliLeaderAction176(uint32_t agent) { return AsLeader() ? PyCliMsgSend176(agent) : 0; }

int PyCliLeaderText(uint32_t value, const wchar* text, uint32_t searchEntry) {
  const PyCliContext* c = AsLeader();
  if (!c) return 0;
  // The search entry may have disappeared since the caller picked it, so one that is no longer
  // found is sent as 0.
  return PyCliMsgSend177(value, Text(text), c->search.Find(searchEntry) ? searchEntry : 0);
}

int PyCliRequest178() { return AsLeader() ? PyCliMsgSend178() : 0; }
// Any player with an own party may send this one; the leader flag is not asked for.
int PyCliRequest182(uint32_t value) { return WithParty() ? PyCliMsgSend182(value) : 0; }
// The travel requests look at neither party nor role and pass their arguments straight on,
// returning what the send returns.
int PyCliTravelTo(const uint8_t* target, uint32_t value) { return PyCliMsgSend183(target, value); }
int PyCliTravelMap(uint32_t map, uint32_t territory, uint32_t district, uint32_t language, uint32_t value) {
  return PyCliMsgSend184(map, territory, district, language, value);
}
int PyCliTravelDefault(uint32_t value) { return PyCliMsgSend185(value); }
