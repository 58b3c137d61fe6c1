// Hero commander slots: each of the player's heroes in the party holds one
// of seven slots (its commander window and keys) in the game-UI context, so
// that it keeps the slot from one map to the next. The table is sorted by
// hero id and searched by bisection.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Party/PyCliApi.h"
#include "Game/View/GmContextApi.h"
#include "Game/Windows/Common/GmCompanionApi.h"

namespace {

constexpr uint32_t kGmHeroCmdFirstPrefs = 3;  // slots 0-2 use 51 + n, the rest 91 + n
constexpr uint32_t kGmHeroCmdPrefLow = 51, kGmHeroCmdPrefHigh = 91;

// The first entry whose hero id is not below `hero`.
uint32_t GmHeroCmdLowerBound(const Array<GmHeroCmdEntry>& table, uint32_t hero) {
  uint32_t lo = 0, hi = table.Count();
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (table[mid].hero < hero) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// The player's heroes in party list 0, in member order (their positions);
// more than `room` are logged and the rest dropped.
uint32_t GmHeroCmdPartyHeroes(uint32_t* out, uint32_t room) {
  GmCompanionPeers& peers = GmCompanionPeersGet();
  const uint32_t player = peers.PlayerNumber();
  uint32_t count = 0, dropped = 0;
  for (uint32_t n = 0;; ++n) {
    const PyCliFollower* member = peers.PartyMemberAt(n);
    if (!member) break;
    if (member->owner != player) continue;
    // Hero 0 would read as a free slot: no hero holds that id.
    if (member->value == 0) {
      LogMsg(2, "GmHeroCmdSync (): party entry %u names hero 0; left out", n);
      continue;
    }
    if (count < room) out[count++] = member->value;
    else ++dropped;
  }
  if (dropped)
    LogMsg(2, "GmHeroCmdSync (): the party lists %u of the player's heroes; the first %u keep their slots",
           count + dropped, room);
  return count;
}

}  // namespace

uint32_t GmHeroCmdSlotPref(uint32_t slot) {
  EDASSERTMSG(slot < GM_CONTEXT_HEROES, "GmHeroCmdSlotPref: no such slot");
  return slot < kGmHeroCmdFirstPrefs ? kGmHeroCmdPrefLow + slot : kGmHeroCmdPrefHigh + slot;
}

int32_t GmPartyHeroIndexOwn(uint32_t hero) {
  GmCompanionPeers& peers = GmCompanionPeersGet();
  const uint32_t player = peers.PlayerNumber();
  int32_t position = 0;
  for (uint32_t n = 0;; ++n) {
    const PyCliFollower* member = peers.PartyMemberAt(n);
    if (!member) return -1;
    if (member->owner != player) continue;
    if (member->value == hero) return position;
    ++position;
  }
}

GmHeroCmdEntry* GmHeroCmdFindOwn(uint32_t hero) {
  Array<GmHeroCmdEntry>& table = GmContextHeroCmdTable();
  const uint32_t at = GmHeroCmdLowerBound(table, hero);
  return at < table.Count() && table[at].hero == hero ? &table[at] : nullptr;
}

GmHeroCmdEntry* GmHeroCmdAssignOwn(uint32_t hero) {
  EDASSERTMSG(hero != 0, "GmHeroCmdAssign: hero 0 would hold a free slot");
  if (GmHeroCmdEntry* entry = GmHeroCmdFindOwn(hero)) return entry;
  uint32_t slot = 0;
  while (slot < GM_CONTEXT_HEROES && GmContextCommanderSlot(slot) != 0) ++slot;
  EDASSERTMSG(slot < GM_CONTEXT_HEROES, "GmHeroCmdAssign: no free commander slot");
  GmContextCommanderSlot(slot) = hero;
  Array<GmHeroCmdEntry>& table = GmContextHeroCmdTable();
  const uint32_t at = GmHeroCmdLowerBound(table, hero);
  table.Insert(at, GmHeroCmdEntry{-1, slot, hero});
  return &table[at];
}

GmHeroCmdEntry* GmHeroCmdAddOwn(uint32_t hero) {
  // The party's entry may arrive after the event that names the hero.
  const int32_t position = hero ? GmPartyHeroIndexOwn(hero) : -1;
  if (position < 0) {
    LogMsg(2, "GmHeroCmdAdd (%u): the party does not hold that hero of the player", hero);
    return nullptr;
  }
  GmHeroCmdEntry* entry = GmHeroCmdAssignOwn(hero);
  entry->partyPosition = position;
  return entry;
}

GmHeroCmdEntry* GmHeroCmdBySlotOwn(uint32_t slot) {
  if (slot >= GM_CONTEXT_HEROES) return nullptr;
  const uint32_t hero = GmContextCommanderSlot(slot);
  if (hero == 0) return nullptr;
  GmHeroCmdEntry* entry = GmHeroCmdFindOwn(hero);
  EDASSERTMSG(entry, "GmHeroCmdBySlot: a used slot without an entry");
  return entry;
}

GmHeroCmdEntry* GmHeroCmdNextOwn(uint32_t* iterator) {
  EDASSERT(iterator);
  while (*iterator < GM_CONTEXT_HEROES) {
    const uint32_t slot = (*iterator)++;
    if (GmContextCommanderSlot(slot) == 0) continue;
    GmHeroCmdEntry* entry = GmHeroCmdFindOwn(GmContextCommanderSlot(slot));
    EDASSERTMSG(entry, "GmHeroCmdNext: a used slot without an entry");
    return entry;
  }
  return nullptr;
}

void GmHeroCmdSyncOwn() {
  uint32_t heroes[GM_CONTEXT_HEROES];
  const uint32_t count = GmHeroCmdPartyHeroes(heroes, GM_CONTEXT_HEROES);
  Array<GmHeroCmdEntry>& table = GmContextHeroCmdTable();
  for (uint32_t i = table.Count(); i-- > 0;) {
    bool listed = false;
    for (uint32_t k = 0; k < count && !listed; ++k) listed = heroes[k] == table[i].hero;
    if (listed) continue;
    GmContextCommanderSlot(table[i].slot) = 0;
    table.DeleteAt(i);
  }
  GmCompanionPeers& peers = GmCompanionPeersGet();
  for (uint32_t k = 0; k < count; ++k) {
    GmHeroCmdEntry* entry = GmHeroCmdAssignOwn(heroes[k]);
    entry->partyPosition = int32_t(k);
    if (peers.WindowVisible(GmHeroCmdSlotPref(entry->slot))) GameEvtSend<GameEvtGmAgentCommanderShow>(heroes[k]);
  }
}

void GmHeroCmdRemoveOwn(uint32_t hero) {
  Array<GmHeroCmdEntry>& table = GmContextHeroCmdTable();
  const uint32_t at = GmHeroCmdLowerBound(table, hero);
  if (at >= table.Count() || table[at].hero != hero) return;
  const GmHeroCmdEntry removed = table[at];
  EDASSERTMSG(removed.slot < GM_CONTEXT_HEROES, "GmHeroCmdRemove: slot above 6");
  GmContextCommanderSlot(removed.slot) = 0;
  table.DeleteAt(at);
  GmCompanionPeers& peers = GmCompanionPeersGet();
  for (GmHeroCmdEntry& e : table) {
    if (e.partyPosition <= removed.partyPosition) continue;
    --e.partyPosition;
    const uint32_t agent = peers.HeroAgent(e.hero);
    if (agent == 0) {
      LogMsg(2, "GmHeroCmdRemove (%u): hero %u has no record or agent; no one told of its new position", hero,
             e.hero);
      continue;
    }
    GameEvtSend<GameEvtGmHeroLowered>(agent);
  }
}
