// Tournaments: two sets, so that an update the server sends in pieces
// (372 ... 373) is built aside while the windows keep reading the previous
// set; notices per tournament; bracket items that arrive before the message
// naming their slot. A change of notices, or a committed update, goes out as
// the battle listings' change: their validity depends on the tournaments.
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Net/Proto/MissionMsgApi.h"

#include <cstring>

namespace {

// Bracket items waiting for their slot; more are dropped (logged).
constexpr uint32_t kPendingItemsMax = 4096;

bool Updating(const MsCliContext* c) { return c->tournCurrent != c->tournBuilding; }
MsCliTournSet& Building(MsCliContext* c) { return c->tournSets[c->tournBuilding]; }

MsCliTournHeld* Find(MsCliTournSet& set, uint32_t id) {
  auto found = set.find(id);
  return found == set.end() ? nullptr : found->second.get();
}

// A change that went straight into the set the windows read.
void ChangeNotice(const MsCliContext* c) {
  if (!Updating(c)) GameEvtSend<GameEvtMissionTournChanged>();
}

void Store(MsCliContext* c, const uint32_t* words) {
  auto held = std::make_unique<MsCliTournHeld>();
  memcpy(held->t.words, words, sizeof held->t.words);
  Building(c)[words[MS_CLI_TOURN_ID]] = std::move(held);
}

// The first notice of the tournament whose key matches (key 0: any).
std::vector<MsCliTournNotice>::iterator FirstNotice(MsCliContext* c, uint32_t id, uint32_t key) {
  for (auto it = c->tournNotices.begin(); it != c->tournNotices.end(); ++it)
    if (it->id == id && (!key || it->key == key)) return it;
  return c->tournNotices.end();
}

bool RemoveFirstNotice(MsCliContext* c, uint32_t id, uint32_t key) {
  auto it = FirstNotice(c, id, key);
  if (it == c->tournNotices.end()) return false;
  c->tournNotices.erase(it);
  GameEvtSend<GameEvtPartyBattleList>();
  return true;
}

void SetNotice(MsCliTournNotice* n, uint32_t id, uint32_t key, uint32_t kind, const wchar* text) {
  n->id = id, n->key = key, n->kind = kind;
  StrCopyW(n->text, text ? text : u"", sizeof n->text / sizeof n->text[0]);
}

const MsCliTournSet* Current() {
  const MsCliContext* c = MsCliGetContext();
  return c ? &c->tournSets[c->tournCurrent] : nullptr;
}

MsCliTournHeld* CurrentTourn(uint32_t id) {
  MsCliContext* c = MsCliGetContext();
  return c ? Find(c->tournSets[c->tournCurrent], id) : nullptr;
}

}  // namespace

void MsCliContext::MsCliTournBegin() {
  if (Updating(this)) {
    LogMsg(2, "MsCliTournBegin: an update is already running; message dropped");
    return;
  }
  tournBuilding = 1 - tournCurrent;
  tournSets[tournBuilding].clear();
  tournNotices.clear();
}

void MsCliContext::MsCliTournCommit() {
  if (!Updating(this)) {
    LogMsg(2, "MsCliTournCommit: no update is running; message dropped");
    return;
  }
  tournSets[tournCurrent].clear();
  tournCurrent = tournBuilding;
  GameEvtSend<GameEvtPartyBattleList>();
  ChangeNotice(this);
}

void MsCliContext::MsCliTournAdd(const uint32_t* words) {
  Store(this, words);
  ChangeNotice(this);
}

void MsCliContext::MsCliTournRemove(uint32_t id) {
  if (!Find(Building(this), id)) {
    LogMsg(2, "MsCliTournRemove: no tournament %u; message dropped", id);
    return;
  }
  RemoveFirstNotice(this, id, 0);
  Building(this).erase(id);
  ChangeNotice(this);
}

void MsCliContext::MsCliTournDrop(uint32_t id) {
  MsCliTournHeld* t = Find(Building(this), id);
  if (!t) {
    LogMsg(2, "MsCliTournDrop: no tournament %u; message dropped", id);
    return;
  }
  t->brackets.clear();
  RemoveFirstNotice(this, id, 0);
  ChangeNotice(this);
}

void MsCliContext::MsCliTournReplace(uint32_t id, const uint32_t* words) {
  if (!Find(Building(this), id) || words[MS_CLI_TOURN_ID] != id) {
    LogMsg(2, "MsCliTournReplace: no tournament %u; message dropped", id);
    return;
  }
  Store(this, words);
}

void MsCliContext::MsCliTournAddName(uint32_t id, uint32_t key, uint32_t kind, const wchar* text) {
  tournNotices.emplace_back();
  SetNotice(&tournNotices.back(), id, key, kind, text);
  GameEvtSend<GameEvtPartyBattleList>();
}

void MsCliContext::MsCliTournRemoveName(uint32_t id, uint32_t key) { RemoveFirstNotice(this, id, key); }

void MsCliContext::MsCliTournUpdateName(uint32_t id, uint32_t key, uint32_t kind, const wchar* text) {
  auto it = FirstNotice(this, id, 0);
  if (it == tournNotices.end()) return;
  SetNotice(&*it, id, key, kind, text);
  GameEvtSend<GameEvtPartyBattleList>();
}

void MsCliContext::MsCliTournAddRecord(uint32_t key, const wchar* name, const wchar* tag, uint32_t value,
                                       const uint32_t* values) {
  if (bracketPending.size() >= kPendingItemsMax) {
    LogMsg(2, "MsCliTournAddRecord: more than %u bracket items wait for their slot; dropped", kPendingItemsMax);
    return;
  }
  auto item = std::make_unique<MsCliBracketItem>();
  *item = MsCliBracketItem{};
  item->key = key;
  item->value = value;
  memcpy(item->values, values, sizeof item->values);
  StrCopyW(item->name, name ? name : u"", MS_CLI_BRACKET_NAME_CHARS);
  StrCopyW(item->tag, tag ? tag : u"", MS_CLI_BRACKET_TAG_CHARS);
  bracketPending.push_back(std::move(item));
}

void MsCliContext::MsCliTournSetValue(uint32_t id, uint32_t slot, uint32_t value) {
  MsCliTournHeld* t = Find(Building(this), id);
  if (!t) {
    bracketPending.clear();
    return;
  }
  MsCliBracketSlot& s = t->brackets[slot];
  s.time = TimeGetMs();
  s.value = value;
  s.items = std::move(bracketPending);
  bracketPending.clear();
  for (uint32_t i = 0; i < s.items.size(); ++i) s.items[i]->serial = i + 1;
  GameEvtMissionBracketRec rec{id, slot};
  GameEvtSend<GameEvtMissionBracket>(&rec);
}

const MsCliTournament* MsCliGetMissionEntry(uint32_t id) {
  const MsCliTournHeld* t = CurrentTourn(id);
  return t ? &t->t : nullptr;
}

const MsCliTournament* MsCliNextTournament(uint32_t* iterator) {
  const MsCliTournSet* set = Current();
  if (!set) return nullptr;
  // The iterator holds the last id returned plus one (0: from the start).
  auto it = set->lower_bound(*iterator);
  if (it == set->end()) return nullptr;
  *iterator = it->first + 1;
  return &it->second->t;
}

uint32_t MsCliGetTournamentCount() {
  const MsCliTournSet* set = Current();
  return set ? uint32_t(set->size()) : 0;
}

const MsCliBracketItem* MsCliGetBracketItem(uint32_t id, uint32_t slot, uint32_t n) {
  const MsCliTournHeld* t = CurrentTourn(id);
  if (!t) return nullptr;
  auto s = t->brackets.find(slot);
  return s != t->brackets.end() && n < s->second.items.size() ? s->second.items[n].get() : nullptr;
}

uint32_t MsCliGetBracketItems(uint32_t id, uint32_t slot) {
  const MsCliTournHeld* t = CurrentTourn(id);
  if (!t) return 0;
  auto s = t->brackets.find(slot);
  return s == t->brackets.end() ? 0 : uint32_t(s->second.items.size());
}

uint32_t MsCliGetTournamentNotice(uint32_t id) {
  MsCliContext* c = MsCliGetContext();
  if (!c) return 0;
  auto it = FirstNotice(c, id, 0);
  return it == c->tournNotices.end() ? 0 : it->key;
}

int MsCliRequestBracket(uint32_t id, uint32_t slot) {
  MsCliTournHeld* t = CurrentTourn(id);
  if (!t) return 0;
  const uint32_t now = TimeGetMs();
  auto found = t->brackets.find(slot);
  if (found != t->brackets.end() && now - found->second.time < MS_CLI_BRACKET_FRESH_MS) return 1;
  MsCliBracketSlot& s = t->brackets[slot];
  const bool fresh = found != t->brackets.end() && now - s.time <= MS_CLI_BRACKET_STALE_MS;
  MsCliMsgSend157(id, slot, fresh ? s.value : 0);
  s.time = now;
  return 1;
}
