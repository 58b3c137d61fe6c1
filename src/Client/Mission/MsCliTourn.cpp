// Tournaments: two sets, so that an update the server sends in pieces
// (372 ... 373) is built aside while the windows keep reading the previous
// set; notices per tournament; bracket items that arrive before the message
// naming their slot. A change of notices, or a committed update, goes out as
// the battle listings' change: their validity depends on the tournaments.
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Proto/MissionMsgApi.h"

#include <cstring>

namespace {

// Bracket items waiting for their slot; more are dropped (logged).
constexpr uint32_t kPendingItemsMax = 4096;

// The two indices differing is the sole sign of a running update; no separate flag exists.
bool Updating(const MsCliContext* c) { return c->tournCurrent != c->tournBuilding; }
// Outside an update this is the very set the windows read, so single changes show at once. During
// one it is the set built aside.
MsCliTournSet& Building(MsCliContext* c) { return c->tournSets[c->tournBuilding]; }

// The set owns the result; it is gone once the tournament is stored again or erased, or the set is
// cleared.
MsCliTournHeld* MsCliTournFind(MsCliTournSet& set, uint32_t id) {
  auto found = set.find(id);
  return found == set.end() ? nullptr : found->second.get();
}

// A change that went straight into the set the windows read.
void ChangeNotice(const MsCliContext* c) {
  // During an update the windows' set has not changed, so nothing is sent; MsCliTournCommit
  // reports the whole update at its end.
  if (!Updating(c)) GameEvtSend<GameEvtMissionTournChanged>();
}

void MsCliTournStore(MsCliContext* c, const uint32_t* words) {
  auto held = std::make_unique<MsCliTournHeld>();
  memcpy(held->t.words, words, sizeof held->t.words);
  // A tournament already held under this id is replaced as a whole, its bracket slots included,
  // and pointers to the old one become invalid.
  Building(c)[words[MS_CLI_TOURN_ID]] = std::move(held);
}

// Whether the slot of `t` may take `items` items in place of its own: the
// totals of every set stay within their caps.
bool BracketRoom(const MsCliContext* c, const MsCliTournHeld* t, uint32_t slot, size_t items) {
  // Both sets count, because during an update the old brackets are still held beside the new ones.
  size_t slots = 0, held = 0;
  for (uint32_t i = 0; i < 2; ++i) {
    // Outside an update the other set is empty.
    for (const auto& [id, other] : c->tournSets[i]) {
      slots += other->brackets.size();
      held += other->bracketItems;
    }
  }
  auto s = t->brackets.find(slot);
  const bool fresh = s == t->brackets.end();
  // The slot's present items will be replaced, so they do not count. With 900 items held, 100 of
  // them in this slot, and 150 arriving, 950 is compared with the cap.
  if (!fresh) held -= s->second.items.size();
  // The slot cap stops new slots only; an existing slot can be refilled when the cap is reached.
  return (!fresh || slots < MS_CLI_BRACKET_SLOTS_MAX) && held + items <= MS_CLI_BRACKET_ITEMS_MAX;
}

// The first notice of the tournament whose key matches (key 0: any).
std::vector<MsCliTournNotice>::iterator FirstNotice(MsCliContext* c, uint32_t id, uint32_t key) {
  // Notices stand in order of arrival, so the oldest match wins. The iterator is good until the
  // list next grows or shrinks.
  for (auto it = c->tournNotices.begin(); it != c->tournNotices.end(); ++it)
    if (it->id == id && (!key || it->key == key)) return it;
  return c->tournNotices.end();
}

// Sends the listings' event itself but leaves the HUD to the caller; true tells that something was
// removed.
bool RemoveFirstNotice(MsCliContext* c, uint32_t id, uint32_t key) {
  auto it = FirstNotice(c, id, key);
  if (it == c->tournNotices.end()) return false;
  c->tournNotices.erase(it);
  GameEvtSend<GameEvtPartyBattleList>();
  return true;
}

void SetNotice(MsCliTournNotice* n, uint32_t id, uint32_t key, uint32_t kind, const wchar* text) {
  n->id = id, n->key = key, n->kind = kind;
  // The bound is in characters, not bytes, hence the division.
  StrCopyW(n->text, text ? text : u"", sizeof n->text / sizeof n->text[0]);
}

// The windows' reads go through here and CurrentTourn, the server's messages through Building;
// mixing them up would show half an update.
const MsCliTournSet* Current() {
  const MsCliContext* c = MsCliGetContext();
  return c ? &c->tournSets[c->tournCurrent] : nullptr;
}

MsCliTournHeld* CurrentTourn(uint32_t id) {
  MsCliContext* c = MsCliGetContext();
  return c ? MsCliTournFind(c->tournSets[c->tournCurrent], id) : nullptr;
}

}  // namespace

void MsCliContext::MsCliTournBegin() {
  if (Updating(this)) {
    LogMsg(2, "MsCliTournBegin: an update is already running; message dropped");
    return;
  }
  // The sets are numbered 0 and 1, so this picks the other one. From here on Updating is true.
  tournBuilding = 1 - tournCurrent;
  tournSets[tournBuilding].clear();
  // Notices exist once, not per set, so the old ones go at the start of an update and those that
  // should remain have to be sent again.
  tournNotices.clear();
}

void MsCliContext::MsCliTournCommit() {
  if (!Updating(this)) {
    LogMsg(2, "MsCliTournCommit: no update is running; message dropped");
    return;
  }
  tournSets[tournCurrent].clear();
  // Makes the indices equal, which ends the update. It must come before ChangeNotice and
  // MsCliTournUpdateNotice, since both do nothing while an update runs.
  tournCurrent = tournBuilding;
  GameEvtSend<GameEvtPartyBattleList>();
  ChangeNotice(this);
  MsCliTournUpdateNotice();
}

void MsCliContext::MsCliTournAdd(const uint32_t* words) {
  // The cap concerns new ids; a tournament that is already held can be replaced even when the set
  // is full.
  if (Building(this).size() >= MS_CLI_TOURN_MAX && !MsCliTournFind(Building(this), words[MS_CLI_TOURN_ID])) {
    LogMsg(2, "MsCliTournAdd (%u): more than %u tournaments; dropped", words[MS_CLI_TOURN_ID], MS_CLI_TOURN_MAX);
    return;
  }
  MsCliTournStore(this, words);
  ChangeNotice(this);
  MsCliTournUpdateNotice();
}

void MsCliContext::MsCliTournRemove(uint32_t id) {
  if (!MsCliTournFind(Building(this), id)) {
    LogMsg(2, "MsCliTournRemove: no tournament %u; message dropped", id);
    return;
  }
  // Key 0 matches whichever notice of the tournament comes first.
  if (RemoveFirstNotice(this, id, 0)) MsCliTournUpdateNotice();
  Building(this).erase(id);
  ChangeNotice(this);
}

void MsCliContext::MsCliTournDrop(uint32_t id) {
  MsCliTournHeld* t = MsCliTournFind(Building(this), id);
  if (!t) {
    LogMsg(2, "MsCliTournDrop: no tournament %u; message dropped", id);
    return;
  }
  t->brackets.clear();
  // Has to follow the emptied map: BracketRoom adds up these counts and would otherwise reserve
  // room for items that are gone.
  t->bracketItems = 0;
  RemoveFirstNotice(this, id, 0);
  ChangeNotice(this);
  MsCliTournUpdateNotice();
}

void MsCliContext::MsCliTournReplace(uint32_t id, const uint32_t* words) {
  // The id inside the words must agree too. Otherwise the store would go under another id and
  // could add a tournament past the cap that MsCliTournAdd keeps.
  if (!MsCliTournFind(Building(this), id) || words[MS_CLI_TOURN_ID] != id) {
    LogMsg(2, "MsCliTournReplace: no tournament %u; message dropped", id);
    return;
  }
  MsCliTournStore(this, words);
}

void MsCliContext::MsCliTournAddName(uint32_t id, uint32_t key, uint32_t kind, const wchar* text) {
  // The cap covers the notices of all tournaments together. The id is not checked against the
  // sets, so a notice may come before its tournament; the HUD passes over it until then.
  if (tournNotices.size() >= MS_CLI_TOURN_NOTICES_MAX) {
    LogMsg(2, "MsCliTournAddName (%u): more than %u notices; dropped", id, MS_CLI_TOURN_NOTICES_MAX);
    return;
  }
  tournNotices.emplace_back();
  SetNotice(&tournNotices.back(), id, key, kind, text);
  GameEvtSend<GameEvtPartyBattleList>();
  MsCliTournUpdateNotice();
}

void MsCliContext::MsCliTournRemoveName(uint32_t id, uint32_t key) {
  if (RemoveFirstNotice(this, id, key)) MsCliTournUpdateNotice();
}

void MsCliContext::MsCliTournUpdateName(uint32_t id, uint32_t key, uint32_t kind, const wchar* text) {
  // Looked up by id alone: `key` is the new key that the first notice takes, not one to search
  // for.
  auto it = FirstNotice(this, id, 0);
  if (it == tournNotices.end()) return;
  SetNotice(&*it, id, key, kind, text);
  GameEvtSend<GameEvtPartyBattleList>();
  MsCliTournUpdateNotice();
}

void MsCliContext::MsCliTournAddRecord(uint32_t key, const wchar* name, const wchar* tag, uint32_t value,
                                       const uint32_t* values) {
  // Items name neither tournament nor slot; they wait in order of arrival until MsCliTournSetValue
  // claims them. The limit bounds the wait if that message does not come.
  if (bracketPending.size() >= kPendingItemsMax) {
    if (!bracketPendingLogged)
      LogMsg(2, "MsCliTournAddRecord: more than %u bracket items wait for their slot; dropped", kPendingItemsMax);
    bracketPendingLogged = true;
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
  // This message ends a batch, so the next batch may log its own overflow.
  bracketPendingLogged = false;
  MsCliTournHeld* t = MsCliTournFind(Building(this), id);
  if (!t) {
    // Each way out of this method empties the waiting list; items left behind would end up in the
    // next slot named.
    bracketPending.clear();
    return;
  }
  // Checked before the slot is looked up below, because that lookup creates a missing slot. A
  // refused batch leaves the old slot as it was.
  if (!BracketRoom(this, t, slot, bracketPending.size())) {
    if (!bracketsFullLogged)
      LogMsg(2, "MsCliTournSetValue (%u, slot %u): more than %u bracket slots or %u items held; dropped", id, slot,
             MS_CLI_BRACKET_SLOTS_MAX, MS_CLI_BRACKET_ITEMS_MAX);
    bracketsFullLogged = true;
    bracketPending.clear();
    return;
  }
  // A success arms the log line again, so a run of refusals is logged once.
  bracketsFullLogged = false;
  MsCliBracketSlot& s = t->brackets[slot];
  s.time = TimeGetMs();
  s.value = value;
  // Worked out before the move, while both sizes can still be read: 12 items held, 4 in this slot
  // and 6 arriving make 14.
  t->bracketItems = t->bracketItems - uint32_t(s.items.size()) + uint32_t(bracketPending.size());
  s.items = std::move(bracketPending);
  // A moved-from vector has no promised contents, so it is cleared explicitly before new items
  // gather.
  bracketPending.clear();
  // Serials count from 1 in order of arrival, so item n of MsCliGetBracketItem has serial n + 1.
  for (uint32_t i = 0; i < s.items.size(); ++i) s.items[i]->serial = i + 1;
  GameEvtMissionBracketRec rec{id, slot};
  GameEvtSend<GameEvtMissionBracket>(&rec);
}

const MsCliTournament* MsCliGetMissionEntry(uint32_t id) {
  const MsCliTournHeld* t = CurrentTourn(id);
  return t ? &t->t : nullptr;
}

const MsCliTournament* MsCliNextTournament(uint32_t* iterator) {
  // The position is an id, not a place in the set, so a walk survives removals between calls. With
  // ids 3 and 7, a start of 0 gives 3 and leaves 4, then gives 7 and leaves 8, then null.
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
  // An unknown slot and an empty one both give 0.
  return s == t->brackets.end() ? 0 : uint32_t(s->second.items.size());
}

uint32_t MsCliGetTournamentNotice(uint32_t id) {
  MsCliContext* c = MsCliGetContext();
  if (!c) return 0;
  auto it = FirstNotice(c, id, 0);
  // Returns the key of the oldest notice; 0 means that there is none.
  return it == c->tournNotices.end() ? 0 : it->key;
}

int MsCliRequestBracket(uint32_t id, uint32_t slot) {
  MsCliTournHeld* t = CurrentTourn(id);
  if (!t) return 0;
  const uint32_t now = TimeGetMs();
  auto found = t->brackets.find(slot);
  // Counts as done without a message when the slot was filled or asked for less than
  // MS_CLI_BRACKET_FRESH_MS ago. The unsigned difference holds across a tick wrap.
  if (found != t->brackets.end() && now - found->second.time < MS_CLI_BRACKET_FRESH_MS) return 1;
  // Creates a missing slot, so that the time of the request has a place even before an answer
  // comes.
  MsCliBracketSlot& s = t->brackets[slot];
  const bool fresh = found != t->brackets.end() && now - s.time <= MS_CLI_BRACKET_STALE_MS;
  // The value from the slot's last MsCliTournSetValue goes back to the server while the slot is
  // recent enough; 0 is sent for a new or stale slot.
  MsCliMsgSend157(id, slot, fresh ? s.value : 0);
  // The same field records requests and answers, which holds back repeated requests.
  s.time = now;
  return 1;
}

// ---- The HUD's notice of the next tournament ----

namespace {

// Notice kinds that may show on the HUD.
constexpr uint32_t kNoticeKindMask = 0x1FD2;

const wchar* TypeText(const MsCliTournament& t) {
  // Takes VALUE36, the word right after it and VALUE44.
  const ConstAccountType type{t.words[MS_CLI_TOURN_VALUE36], t.words[MS_CLI_TOURN_VALUE36 + 1],
                              t.words[MS_CLI_TOURN_VALUE44]};
  return ConstGetAccountTypeTextId(&type);
}

}  // namespace

void MsCliTournUpdateNotice() {
  MsCliContext* c = MsCliGetContext();
  // A half-built update is not judged; MsCliTournCommit calls this again once the set is complete.
  if (!c || Updating(c)) return;
  const MsCliTournSet& set = c->tournSets[c->tournCurrent];
  const uint32_t mapKind = MsCliGetMapKind();
  // On other map kinds, or with no tournaments, this returns before the HUD part, so no event goes
  // out.
  if (set.empty() || (mapKind != 4 && mapKind != 15)) return;
  const uint32_t now = TimeGetUnixTime();
  const MsCliTournament* best = nullptr;
  const MsCliTournNotice* bestNotice = nullptr;
  uint32_t bestLeft = 0;
  for (const auto& [id, held] : set) {
    const MsCliTournament& t = held->t;
    auto n = FirstNotice(c, id, 0);
    if (n == c->tournNotices.end()) continue;
    const uint32_t kind = t.words[MS_CLI_TOURN_KIND];
    // Kind 1 shows on map kind 4 alone and kind 0 on 15 alone; other kinds show on both.
    if ((kind == 1 && mapKind != 4) || (kind == 0 && mapKind != 15)) continue;
    // The bound comes first because shifting a 32-bit value by 32 or more is undefined. Kinds 1, 4
    // and 6 to 12 have their bit set.
    if (n->kind >= 32 || !((kNoticeKindMask >> n->kind) & 1)) continue;
    const uint32_t ends = t.words[MS_CLI_TOURN_TIME_OFFSET] + t.words[MS_CLI_TOURN_BASE_TIME];
    // Seconds left, with past times held at 0: an end of 1000 at 400 leaves 600, at 1200 it leaves
    // 0. Such a tournament therefore ranks before those still to come.
    const uint32_t left = int32_t(ends - now) > 0 ? ends - now : 0;
    // Equal times: the first in id order stays, so every run shows the same.
    if (best && left >= bestLeft) continue;
    best = &t, bestNotice = &*n, bestLeft = left;
  }
  const wchar* text = nullptr;
  uint32_t icon = 0;
  if (best) {
    const MsCliTournament& t = *best;
    const wchar* name = TextFromId(t.words[MS_CLI_TOURN_NAME_ID]);
    const uint32_t v36 = t.words[MS_CLI_TOURN_VALUE36], v44 = t.words[MS_CLI_TOURN_VALUE44];
    switch (t.words[MS_CLI_TOURN_STATE]) {
      case 1:
        text = TextFormatId(59884, 10, name, 0), icon = 4;
        break;
      case 2: {
        uint32_t id = 61782;
        icon = 5;
        // A notice of kind 1 decides the text before the player's own state is asked.
        if (bestNotice->kind == 1) {
          id = 63053, icon = 4;
        } else if (PyCliIsStateThree()) {
          // Icon 6 needs both the mission state and the party's lead; otherwise it is 4.
          id = 59885, icon = PyCliInMissionState() && PyCliIsLeader() ? 6 : 4;
        }
        text = TextFormatId(id, 1, v36, 2, v44, 10, name, 7, bestNotice->text, 11, TypeText(t), 0);
        break;
      }
      case 3:
        text = TextFormatId(59901, 10, name, 11, TypeText(t), 1, v36, 2, v44, 0), icon = 4;
        break;
      // Other states leave `text` null, which takes down a notice shown earlier.
      default:
        break;
    }
  }
  if (text) {
    GameEvtMissionTournNoticeRec rec{text, icon, best->words[MS_CLI_TOURN_ID], bestLeft};
    GameEvtSend<GameEvtMissionTournNotice>(&rec);
    c->tournNoticeShown = true;
  } else if (c->tournNoticeShown) {
    GameEvtMissionTournNoticeRec rec{nullptr, 0, 0, 0};
    GameEvtSend<GameEvtMissionTournNotice>(&rec);
    c->tournNoticeShown = false;
  }
}
