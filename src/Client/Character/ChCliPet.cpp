// The character client: pets and heroes. Pets follow a character; the hero
// pool holds the player's heroes and the activated table those in the world.
// Every change is announced to the commanders and the party windows.
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Text/TextApi.h"
#include "Client/Item/ItCliApi.h"

#include <limits>

namespace {

// Gives a position, not a match: with records for agents 5 and 9, agent 7 yields 1, the place
// where PetAdd would insert it. A caller has to check the bound and the id before reading there.
uint32_t PetAt(const ChCliPet* t, uint32_t agent) {
  return ChCliLowerBound(t->records, agent, [](const ChCliPetEntry& e) { return e.agentId; });
}
// The pointer goes into the array itself, so it must not be kept across an insert or delete on the
// records.
ChCliPetEntry* PetOf(ChCliPet* t, uint32_t agent) {
  const uint32_t i = PetAt(t, agent);
  return i < t->records.Count() && t->records[i].agentId == agent ? &t->records[i] : nullptr;
}
// The pool is ordered by hero id and the active table by agent id. Code that starts from an agent
// therefore goes through the active entry's heroId to reach the pool.
uint32_t HeroPoolAt(const ChCliHero* t, uint32_t hero) {
  return ChCliLowerBound(t->pool, hero, [](const ChCliHeroEntry& e) { return e.heroId; });
}
uint32_t HeroActiveAt(const ChCliHero* t, uint32_t agent) {
  return ChCliLowerBound(t->active, agent, [](const ChCliActiveHero& e) { return e.agentId; });
}

// Both events carry the same agent and value record, so the flag decides how a listener reads the
// value.
void PetSendPair(uint32_t agent, uint32_t value, bool target) {
  GameEvtCharAgentValueRec rec{agent, value};
  if (target)
    GameEvtSend<GameEvtCharPetTarget>(&rec);
  else
    GameEvtSend<GameEvtCharPetAiMode>(&rec);
}

// The braces fill the record by position, so this order must follow the field order of
// GameEvtCharActiveHeroRec.
GameEvtCharActiveHeroRec HeroActiveRecord(const ChCliActiveHero& h) {
  return {h.heroId, h.agentId, h.inventoryId, h.aiMode, {h.moveX, h.moveY, h.movePlane, h.moveWord}, h.target};
}
template <class E>
void HeroSendActive(const ChCliActiveHero& h) {
  GameEvtCharActiveHeroRec rec = HeroActiveRecord(h);
  GameEvtSend<E>(&rec);
}
// The event type is the template argument, and the record is the hero's whole pool state. Its name
// points into the entry, and an empty name goes out as null.
template <class E>
void HeroSendPool(const ChCliHeroEntry& h) {
  GameEvtCharHeroRec rec{h.heroId,    h.agentId,       h.level,          h.values[0],
                         h.values[1], h.values[2],     h.values[3],      h.values[4],
                         h.flags,     h.lookComposite, CH_CLI_HERO_LOOK_WORDS, h.lookItems,
                         h.lookColors, h.name[0] ? h.name : nullptr};
  GameEvtSend<E>(&rec);
}

// The result is terminated whatever the input: a name of exactly CH_CLI_HERO_NAME_CHARS characters
// loses its last one, and null gives an empty name. Zeroing the rest also wipes the tail of a
// longer name that stood there before.
void HeroCopyName(wchar (&out)[CH_CLI_HERO_NAME_CHARS], const wchar* name) {
  uint32_t n = 0;
  for (; name && name[n] && n + 1 < CH_CLI_HERO_NAME_CHARS; ++n) out[n] = name[n];
  for (; n < CH_CLI_HERO_NAME_CHARS; ++n) out[n] = 0;
}

// Deactivation with or without its log line; a hero missing from the pool
// is a server fault that drops the message.
void HeroUnlink(ChCliHero* t, uint32_t agent, bool logMissing) {
  const uint32_t i = HeroActiveAt(t, agent);
  if (i >= t->active.Count() || t->active[i].agentId != agent) {
    if (logMissing) LogMsg(2, "HeroDeactivate (agent %d): Hero not activated", int(agent));
    return;
  }
  // The pool is looked up before anything changes, so a miss leaves the active entry in place and
  // sends no event.
  ChCliHeroEntry* hero = HeroFindById(t, t->active[i].heroId);
  if (!hero) {
    LogMsg(2, "HeroDeactivate (agent %d): hero %d not in hero pool", int(agent), int(t->active[i].heroId));
    return;
  }
  // Agent 0 in the pool entry means the hero is not in the world; HeroActivate sets it again.
  hero->agentId = 0;
  // Listeners read the copy while the entry is already gone.
  const ChCliActiveHero copy = t->active[i];
  // The delete moves later entries down, so index i may now hold a different hero. That is why the
  // event is built from the copy.
  t->active.DeleteAt(i);
  HeroSendActive<GameEvtCharHeroDeactivated>(copy);
}

// The item's auxByte goes above the low 16 bits: model 0x1234 with auxByte 5 gives 0x00051234.
// Nothing is masked, so the model has to fit in 16 bits for the two to stay apart.
uint32_t HeroPiece(const ItCliItemData& d, uint32_t model) { return model | uint32_t(d.auxByte) << 16; }
// Item 0 and an item that does not exist both give null, tested before the data is asked for.
const ItCliItemData* HeroItem(uint32_t item) {
  return item && ItCliItemExists(item) ? ItCliGetItemData(item) : nullptr;
}

}  // namespace

// ---- Pets --------------------------------------------------------------------------------

void PetAdd(ChCliPet* t, uint32_t agent, uint32_t owner, const wchar* name, uint32_t value1, uint32_t value2,
            uint32_t aiMode) {
  // One search serves both the duplicate test and the insert, which keeps the records ordered by
  // agent. A duplicate leaves the first record as it was and sends no event.
  const uint32_t i = PetAt(t, agent);
  if (i < t->records.Count() && t->records[i].agentId == agent) {
    LogMsg(2, "PetAdd (agent %d, aiMode %d): Pet already added", int(agent), int(aiMode));
    return;
  }
  ChCliPetEntry e;
  e.agentId = agent;
  e.ownerAgent = owner;
  e.name.Set(name);
  e.petValue1 = value1;
  e.petValue2 = value2;
  e.aiMode = aiMode;
  // Inserted before the event goes out, so a listener that looks the pet up by agent finds it.
  t->records.Insert(i, e);
  GameEvtCharAgentValueRec rec{agent, aiMode};
  GameEvtSend<GameEvtCharPetAdded>(&rec);
}

void PetRemove(ChCliPet* t, uint32_t agent) {
  const uint32_t i = PetAt(t, agent);
  if (i >= t->records.Count() || t->records[i].agentId != agent) {
    LogMsg(2, "PetRemove (agent %d): Pet not added", int(agent));
    return;
  }
  // The event follows the delete and carries just the agent; a listener can no longer look up the
  // pet's other data.
  t->records.DeleteAt(i);
  GameEvtSend<GameEvtCharPetRemoved>(agent);
}

void PetRename(ChCliPet* t, uint32_t agent, const wchar* name) {
  ChCliPetEntry* e = PetOf(t, agent);
  if (!e) {
    LogMsg(2, "PetRename (agent %d): Pet data not reported", int(agent));
    return;
  }
  // The event does not carry the new name, so it must be stored first for listeners to fetch.
  e->name.Set(name);
  GameEvtSend<GameEvtCharPetRenamed>(agent);
}

// An unknown agent is passed over without a log line, because ChCliHeroPetNotice98 offers the same
// agent to heroes and pets alike.
void PetSetAiMode(ChCliPet* t, uint32_t agent, uint32_t aiMode) {
  if (ChCliPetEntry* e = PetOf(t, agent)) {
    e->aiMode = aiMode;
    PetSendPair(agent, aiMode, false);
  }
}

void PetSetTarget(ChCliPet* t, uint32_t agent, uint32_t target) {
  if (ChCliPetEntry* e = PetOf(t, agent)) {
    e->target = target;
    PetSendPair(agent, target, true);
  }
}

// Tests first so that an agent without a pet record does not cause the log line of PetRemove.
void PetRemoveAgent(ChCliPet* t, uint32_t agent) {
  if (PetOf(t, agent)) PetRemove(t, agent);
}

// The cast just reuses PetOf, which changes nothing, and the result is const again.
const ChCliPetEntry* PetFind(const ChCliPet* t, uint32_t agent) {
  return PetOf(const_cast<ChCliPet*>(t), agent);
}

// Sends no removal events; pointers from PetFind are invalid afterwards.
void ChCliPetClear(ChCliPet* table) { table->records.FreeStorage(); }

// ---- Heroes ------------------------------------------------------------------------------

ChCliHeroEntry* HeroFindById(ChCliHero* t, uint32_t hero, uint32_t* position) {
  const uint32_t i = HeroPoolAt(t, hero);
  // Written on a miss too, where it is the place to insert the hero; HeroDataAdd relies on this.
  if (position) *position = i;
  return i < t->pool.Count() && t->pool[i].heroId == hero ? &t->pool[i] : nullptr;
}
ChCliHeroEntry* HeroFindById(ChCliHero* t, uint32_t hero) { return HeroFindById(t, hero, nullptr); }

ChCliActiveHero* HeroFindByAgent(ChCliHero* t, uint32_t agent) {
  const uint32_t i = HeroActiveAt(t, agent);
  return i < t->active.Count() && t->active[i].agentId == agent ? &t->active[i] : nullptr;
}

void HeroDataAdd(ChCliHero* t, uint32_t hero, uint32_t level, const uint32_t values[5], uint32_t disabled,
                 const ChCliHeroLook* look) {
  uint32_t at = 0;
  if (HeroFindById(t, hero, &at)) {
    LogMsg(2, "HeroDataAdd (hero %d, level %d): Hero already added", int(hero), int(level));
    return;
  }
  ChCliHeroEntry e;
  e.heroId = hero;
  e.level = level;
  for (uint32_t k = 0; k < 5; ++k) e.values[k] = values[k];
  e.flags = disabled ? CH_CLI_HERO_DISABLED : 0;
  // Without a look the entry keeps its default look fields. With one, a null items or colors array
  // counts as zeros.
  if (look) {
    e.lookComposite = look->composite;
    for (uint32_t k = 0; k < CH_CLI_HERO_LOOK_WORDS; ++k) {
      e.lookItems[k] = look->items ? look->items[k] : 0;
      e.lookColors[k] = look->colors ? look->colors[k] : 0;
    }
    // A name that comes with composite 0 is not stored.
    if (look->composite) HeroCopyName(e.name, look->name);
  }
  t->pool.Insert(at, e);
  // Sent from the stored entry, not from the local e, so the name pointer in the record refers to
  // the pool.
  HeroSendPool<GameEvtCharHeroAdded>(t->pool[at]);
}

void HeroActivate(ChCliHero* t, uint32_t hero, uint32_t agent, uint32_t inventoryId, uint32_t aiMode) {
  // The duplicate test goes by agent, not by hero id.
  if (HeroFindByAgent(t, agent)) {
    LogMsg(2, "HeroActivate (hero %d, agent %d, inventoryId %d, aiMode %d): Hero already activated", int(hero),
           int(agent), int(inventoryId), int(aiMode));
    return;
  }
  // The hero's data must have arrived through HeroDataAdd before it can be activated; otherwise
  // nothing is changed or sent.
  ChCliHeroEntry* entry = HeroFindById(t, hero);
  if (!entry) {
    LogMsg(2, "HeroActivate (hero %d, agent %d): Hero not in hero pool", int(hero), int(agent));
    return;
  }
  entry->agentId = agent;
  // The move point starts with infinite x and y and keeps them until CommandMoveToPoint stores a
  // real one.
  const float inf = std::numeric_limits<float>::infinity();
  const uint32_t at = HeroActiveAt(t, agent);
  t->active.Insert(at, {hero, agent, inventoryId, aiMode, inf, inf, 0, 0, 0});
  HeroSendActive<GameEvtCharHeroActivated>(t->active[at]);
}

// The two differ in one log line: HeroRemoveAgent stays silent for an agent that is no active
// hero, while a hero missing from the pool is logged by both.
void HeroDeactivate(ChCliHero* t, uint32_t agent) { HeroUnlink(t, agent, true); }
void HeroRemoveAgent(ChCliHero* t, uint32_t agent) { HeroUnlink(t, agent, false); }

void HeroDisable(ChCliHero* t, uint32_t hero) {
  ChCliHeroEntry* e = HeroFindById(t, hero);
  if (!e) {
    LogMsg(2, "HeroDisable (hero %d): Hero not in hero pool", int(hero));
    return;
  }
  // Sets one bit and leaves the other flags alone. The event is sent even if the hero was disabled
  // already.
  e->flags |= CH_CLI_HERO_DISABLED;
  HeroSendPool<GameEvtCharHeroDisabled>(*e);
}

void HeroEnable(ChCliHero* t, uint32_t hero) {
  ChCliHeroEntry* e = HeroFindById(t, hero);
  if (!e) {
    LogMsg(2, "HeroEnable (hero %d): Hero not in hero pool", int(hero));
    return;
  }
  e->flags &= ~CH_CLI_HERO_DISABLED;
  HeroSendPool<GameEvtCharHeroEnabled>(*e);
}

void HeroSetValue4(ChCliHero* t, uint32_t hero, uint32_t value) {
  if (ChCliHeroEntry* e = HeroFindById(t, hero)) {
    // The function name counts from one, so value 4 is index 3, the v4 of ChCliHeroDataAdd.
    e->values[3] = value;
    HeroSendPool<GameEvtCharHeroValue4>(*e);
  }
}

// Changes the active entry alone; a hero that is in the pool but not in the world is ignored
// without a log line.
void HeroSetAiMode(ChCliHero* t, uint32_t agent, uint32_t aiMode) {
  if (ChCliActiveHero* h = HeroFindByAgent(t, agent)) {
    h->aiMode = aiMode;
    HeroSendActive<GameEvtCharHeroAiMode>(*h);
  }
}

void HeroSetTarget(ChCliHero* t, uint32_t agent, uint32_t target) {
  if (ChCliActiveHero* h = HeroFindByAgent(t, agent)) {
    h->target = target;
    HeroSendActive<GameEvtCharHeroTarget>(*h);
  }
}

void CommandMoveToPoint(ChCliHero* t, uint32_t agent, float x, float y, uint32_t plane) {
  ChCliActiveHero* h = HeroFindByAgent(t, agent);
  if (!h) {
    LogMsg(2, "CommandMoveToPoint (agent %d, point %f, %f): Hero not activated", int(agent), double(x), double(y));
    return;
  }
  // The point is stored as well as sent, so later events built by HeroActiveRecord carry it too.
  h->moveX = x;
  h->moveY = y;
  h->movePlane = plane;
  h->moveWord = 0;
  // Unlike the other hero events this one holds just the agent and the point, not the whole active
  // entry.
  GameEvtCharHeroMoveRec rec{agent, {x, y, plane, 0}};
  GameEvtSend<GameEvtCharHeroMove>(&rec);
}

// Goes from the agent to the active entry, then by its heroId to the pool, where the level is
// kept. No event is sent.
void HeroSetLevelByAgent(ChCliHero* t, uint32_t agent, uint32_t level) {
  const ChCliActiveHero* h = HeroFindByAgent(t, agent);
  if (!h) return;
  if (ChCliHeroEntry* e = HeroFindById(t, h->heroId)) e->level = level;
}

// Both tables go together, since active entries refer to pool heroes by id. No deactivation events
// are sent.
void ChCliHeroClear(ChCliHero* table) {
  table->pool.FreeStorage();
  table->active.FreeStorage();
}

// ---- The messages ------------------------------------------------------------------------

void ChCliHeroPetNotice98(uint32_t agent, uint32_t aiMode) {
  // The message does not say whether the agent is a hero or a pet, so both tables are tried and
  // the one without it does nothing. Without a context the message is dropped.
  if (ChCliContext* c = ChCliGetContext()) {
    HeroSetAiMode(&c->heroes, agent, aiMode);
    PetSetAiMode(&c->pets, agent, aiMode);
  }
}
void ChCliHeroPetNotice99(uint32_t agent, uint32_t target) {
  if (ChCliContext* c = ChCliGetContext()) {
    HeroSetTarget(&c->heroes, agent, target);
    PetSetTarget(&c->pets, agent, target);
  }
}
void ChCliContext::ChCliHeroMoveToPoint(uint32_t agent, const MsgPoint* point) {
  // The message's layer becomes the plane. The point is read unchecked, so it must not be null.
  CommandMoveToPoint(&heroes, agent, point->x, point->y, point->layer);
}
void ChCliContext::ChCliHeroActivate(uint32_t hero, uint32_t agent, uint32_t inventoryId, uint32_t aiMode) {
  HeroActivate(&heroes, hero, agent, inventoryId, aiMode);
}
void ChCliContext::ChCliHeroDataAdd(uint32_t hero, uint32_t level, uint32_t v1, uint32_t v2, uint32_t v3,
                                    uint32_t v4, uint32_t v5, uint32_t disabled, uint32_t composite,
                                    const uint32_t* items, const uint32_t* colors, const wchar* name) {
  const uint32_t values[5] = {v1, v2, v3, v4, v5};
  // Message 115 gives neither a name nor look words.
  const ChCliHeroLook look{composite, items, colors, name};
  // A look is passed if either a name or a composite is present; with neither, HeroDataAdd gets
  // null and leaves the look at its defaults.
  HeroDataAdd(&heroes, hero, level, values, disabled, name || composite ? &look : nullptr);
}
void ChCliContext::ChCliHeroDeactivate(uint32_t agent) { HeroDeactivate(&heroes, agent); }
void ChCliContext::ChCliHeroDisable(uint32_t hero) { HeroDisable(&heroes, hero); }
void ChCliContext::ChCliHeroEnable(uint32_t hero) { HeroEnable(&heroes, hero); }
// Despite its name this leaves the disabled flag alone and sets the hero's fourth value.
void ChCliContext::ChCliHeroEnable2(uint32_t hero, uint32_t value) { HeroSetValue4(&heroes, hero, value); }
void ChCliContext::ChCliPetAdd(uint32_t agent, uint32_t owner, const wchar* name, uint32_t value1, uint32_t value2,
                               uint32_t aiMode) {
  PetAdd(&pets, agent, owner, name, value1, value2, aiMode);
}
void ChCliContext::ChCliPetRemove(uint32_t agent) { PetRemove(&pets, agent); }
void ChCliContext::ChCliPetRename(uint32_t agent, const wchar* name) { PetRename(&pets, agent, name); }

// ---- The character API ---------------------------------------------------------------------

const wchar* ChCliHeroNameOfAgent(uint32_t agent) {
  ChCliContext* c = ChCliGetContext();
  const ChCliActiveHero* h = c ? HeroFindByAgent(&c->heroes, agent) : nullptr;
  // The name comes from the constant hero data by id, not from the name stored in the pool entry.
  return h ? TextFromId(ConstGetHero(h->heroId)->nameId) : nullptr;
}

// Start with the cursor at 0 and call until null. With two heroes it returns entries 0 and 1, then
// null with the cursor left at 2. Adding a hero during the walk can shift entries past the cursor.
const ChCliHeroEntry* ChCliNextHeroEntry(uint32_t* cursor) {
  ChCliContext* c = ChCliGetContext();
  if (!c || *cursor >= c->heroes.pool.Count()) return nullptr;
  return &c->heroes.pool[(*cursor)++];
}
// Returns one active hero per call, in agent order, not a table; the cursor works as in
// ChCliNextHeroEntry.
const ChCliActiveHero* ChCliGetHeroTable(uint32_t* cursor) {
  ChCliContext* c = ChCliGetContext();
  if (!c || *cursor >= c->heroes.active.Count()) return nullptr;
  return &c->heroes.active[(*cursor)++];
}
uint32_t ChCliGetHeroCount() {
  const ChCliContext* c = ChCliGetContext();
  return c ? c->heroes.active.Count() : 0;
}
// The number of heroes in the pool, whether active or not, while ChCliGetHeroCount counts the
// active ones.
uint32_t ChCliGetHeroLimit() {
  const ChCliContext* c = ChCliGetContext();
  return c ? c->heroes.pool.Count() : 0;
}
const ChCliHeroEntry* ChCliFindHeroById(uint32_t hero) { return ChCliHeroLookup(hero, nullptr); }
const ChCliHeroEntry* ChCliHeroLookup(uint32_t hero, uint32_t* position) {
  ChCliContext* c = ChCliGetContext();
  if (!c) {
    // Gives the caller a defined position even without a context. With a context, a miss reports
    // the insert position instead.
    if (position) *position = 0;
    return nullptr;
  }
  return HeroFindById(&c->heroes, hero, position);
}
const ChCliActiveHero* ChCliFindHeroByAgent(uint32_t agent) {
  ChCliContext* c = ChCliGetContext();
  return c ? HeroFindByAgent(&c->heroes, agent) : nullptr;
}
// Returns the flag bit itself, not 1, so test it against zero. An unknown hero gives 0, just like
// an enabled one.
uint32_t ChCliHeroTest(uint32_t hero) {
  const ChCliHeroEntry* e = ChCliFindHeroById(hero);
  return e ? e->flags & CH_CLI_HERO_DISABLED : 0;
}

void ChCliHeroSetPlayerLook(uint32_t hero, uint32_t lookComposite) {
  ChCliContext* c = ChCliGetContext();
  ChCliHeroEntry* e = c ? HeroFindById(&c->heroes, hero) : nullptr;
  if (!e) return;
  e->lookComposite = lookComposite;
  // Cleared first, so an empty slot further down leaves zeros and not the previous look. With
  // composite 0 the function ends after this and the stored name stays.
  for (uint32_t k = 0; k < CH_CLI_HERO_LOOK_WORDS; ++k) e->lookItems[k] = e->lookColors[k] = 0;
  if (!lookComposite) return;
  // The player's equipped items.
  const bool inventory = ItCliHasPlayerInventory();
  // Gives null for a missing inventory, an empty slot or an item that does not exist, so callers
  // need a single test.
  auto slot = [inventory](uint32_t s) {
    uint32_t visible = 0;
    return HeroItem(inventory ? ItCliGetEquippedItem(ItCliGetPlayerOwnerKey(), s, &visible) : 0);
  };
  // Look word k comes from equipment slot 2 + k, so word 0 is slot 2 and word 4 is slot 6.
  for (uint32_t k = 0; k < CH_CLI_HERO_LOOK_WORDS; ++k)
    if (const ItCliItemData* d = slot(2 + k)) {
      e->lookItems[k] = HeroPiece(*d, d->fileId);
      e->lookColors[k] = d->auxShort;
    }
  // Profession 0 or 11 gives a group past the table: no costume then, and
  // the plain pieces stay.
  const uint32_t group = ChCliGetPrimaryProfession(ChCliGetPlayerAgentId()) - 1;
  // The subtraction is unsigned: profession 1 gives group 0, while 0 wraps to 4294967295, so this
  // one comparison rejects both ends of the range.
  const bool costumes = group < CONST_COSTUME_GROUPS;
  const ItCliItemData* body = costumes && (c->visibilityFlags & 0x10) ? slot(7) : nullptr;
  // Row 0 counts as no costume found, which leaves the plain pieces from the loop above.
  if (const uint32_t row = body ? ConstCostumeFind(body->fileId, 0) : 0) {
    // The two tables are read in pairs: at k = 2, look word 3 takes costume part 0. Word 2 is left
    // out because the head item below fills it.
    static constexpr uint32_t kWords[4] = {0, 1, 3, 4};
    static constexpr uint32_t kParts[4] = {3, 1, 0, 2};
    for (uint32_t k = 0; k < 4; ++k) {
      e->lookItems[kWords[k]] = HeroPiece(*body, ConstCostumeGet(row, kParts[k], group));
      // All four words take the colour of the single body item.
      e->lookColors[kWords[k]] = body->auxShort;
    }
  }
  // Has its own visibility bit and slot, so it can replace word 2 with or without a body costume.
  // It must run after the plain loop, which would overwrite it.
  const ItCliItemData* head = costumes && (c->visibilityFlags & 0x40) ? slot(8) : nullptr;
  if (const uint32_t row = head ? ConstCostumeFindIndex(head->fileId, 0) : 0) {
    e->lookItems[2] = HeroPiece(*head, ConstHeadgearGet(row, group));
    e->lookColors[2] = head->auxShort;
  }
  // The entry now bears the player's character name. No event is sent from here, so listeners are
  // not told of the new look.
  HeroCopyName(e->name, ChCliGetCharName(MsCliGetPlayerNumber()));
}

int ChCliNextPet(uint32_t* cursor, ChCliPetInfo* out) {
  const ChCliContext* c = ChCliGetContext();
  // At the end of the walk the output is cleared, so the caller never reads the previous pet
  // again.
  if (!c || *cursor >= c->pets.records.Count()) {
    *out = {};
    return 0;
  }
  const ChCliPetEntry& e = c->pets.records[(*cursor)++];
  *out = {e.agentId, e.ownerAgent, e.name.Get(), e.petValue1, e.petValue2, e.aiMode, e.target};
  return 1;
}
int ChCliFindPet(uint32_t agent, ChCliPetInfo* out) {
  const ChCliContext* c = ChCliGetContext();
  // A missing context and an unknown agent end the same way, with a cleared output and 0.
  const ChCliPetEntry* e = c ? PetFind(&c->pets, agent) : nullptr;
  if (!e) {
    *out = {};
    return 0;
  }
  *out = {e->agentId, e->ownerAgent, e->name.Get(), e->petValue1, e->petValue2, e->aiMode, e->target};
  return 1;
}
