// The character client's requests: each checks its guards on the own
// character object and the instance type, then hands its fields to the
// character block's sender.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Item/ItCliApi.h"
#include "Net/Proto/CharDataApi.h"

#include <bit>

namespace {

// Guard bits for Allowed. kAlive and kStop each imply kOwn, because either one makes Allowed fetch
// the own object and refuse without it. kType1 and kType0 need instance type 1 and 0 and don't
// touch the own object, so a request must not carry both, or it could never go.
enum : uint32_t { kOwn = 1, kAlive = 2, kStop = 4, kType1 = 8, kType0 = 16 };

// Null both when the character client has no context and when the context has no own object, so
// callers need just one test.
ChCliBase* OwnObject() {
  const ChCliContext* c = ChCliGetContext();
  return c ? c->ownObject : nullptr;
}

// Whether a request with these guards may go; a stop guard stops the own
// character here, before the request leaves.
bool Allowed(uint32_t guards) {
  // The tests that can refuse come before the stop at the end, so a refused request never halts
  // the character.
  if ((guards & kType1) && MsCliGetInstanceType() != 1) return false;
  if ((guards & kType0) && MsCliGetInstanceType() != 0) return false;
  // With type guards alone the answer is ready here. Such requests may go while there is no own
  // object.
  if (!(guards & (kOwn | kAlive | kStop))) return true;
  ChCliBase* own = OwnObject();
  if (!own) return false;
  // Refuses when at least one bit of the mask is set. A request with kOwn but without kAlive still
  // goes in that state.
  if ((guards & kAlive) && (own->stateFlags & CH_CLI_STATE_CANNOT_ACT)) return false;
  if (guards & kStop) ChCliBaseStop(own);
  return true;
}

// A map point and the word after it, as the senders take them.
struct ChCliRequestPointWords {
  // Point returns this by value and callers pass its w straight to a sender. The array lives only
  // until that call statement ends, so a sender must not keep the pointer.
  uint32_t w[3];
};
// The coordinates travel as float bit patterns and are not converted: an x of 1.0f becomes
// 0x3F800000, not 1. The point is read without a null test, but in the guarded senders below only
// once Allowed has passed.
ChCliRequestPointWords Point(const AgPos* p, uint32_t value) {
  return {{std::bit_cast<uint32_t>(p->x), std::bit_cast<uint32_t>(p->y), value}};
}

// The quantities as asked for, or null when they are the items' current ones.
const uint8_t* ChangedQuantities(uint32_t count, const uint32_t* items, const uint8_t* quantities) {
  // A caller that names no quantities gets null, the same answer as for unchanged ones.
  if (!quantities) return nullptr;
  // One difference is enough to return the whole array, since the quantities are matched to the
  // items by index. With stacks of 5 and 3, a request for 5 and 2 returns the array, and a request
  // for 5 and 3 returns null. A count of 0 also gives null.
  for (uint32_t i = 0; i < count; ++i)
    if (quantities[i] != ItCliGetItemQuantity(items[i])) return quantities;
  return nullptr;
}

}  // namespace

// The quest is set to ~0u before the event goes out, so a listener that reads activeQuest finds it
// cleared already. The event and the message are sent even when there is no context to clear.
void ChCliClearActiveQuest() {
  if (ChCliContext* c = ChCliGetContext()) c->activeQuest = ~0u;
  GameEvtSend<GameEvtCharActiveQuestCleared>();
  CharSendMsg20();
}

// No guard applies here: the only condition on the fields is the asserted range, 0 to 2.
void ChCliSendMsg23(uint32_t agent, uint32_t value) {
  EDASSERTMSG(value <= 2, "ChCliApi.cpp: request 23 with a value above 2");
  CharSendMsg23(agent, value);
}
void ChCliSendMsg24(uint32_t agent, uint32_t other) { CharSendMsg24(agent, other); }
void ChCliSendMsg25(uint32_t agent) { CharSendMsg25(agent); }
void ChCliSendSlotMsg28(uint32_t agent, uint32_t slot) {
  EDASSERTMSG(slot <= 7, "ChCliApi.cpp: request 28 with a slot above 7");
  CharSendMsg28(agent, slot);
}
// Needs instance type 1 but no own object. The point and value go out as the three words built by
// Point.
void ChCliSendMsg30(uint32_t agent, const AgPos* point, uint32_t value) {
  if (Allowed(kType1)) CharSendMsg30(agent, Point(point, value).w);
}
void ChCliSendMsg31(const AgPos* point, uint32_t value) {
  if (Allowed(kType1)) CharSendMsg31(Point(point, value).w);
}
// Goes only in instance type 0. The range is asserted before the guard, so a bad value is reported
// even where the request would not be sent.
void ChCliSendMsg35(uint32_t value) {
  EDASSERTMSG(value >= 1 && value <= 37, "ChCliApi.cpp: request 35 with a value outside 1 to 37");
  if (Allowed(kType0)) CharSendMsg35(value);
}
void ChCliSendMsg36(uint32_t value) {
  EDASSERTMSG(value >= 1 && value <= 38, "ChCliApi.cpp: request 36 with a value outside 1 to 38");
  if (Allowed(kType0)) CharSendMsg36(value);
}
void ChCliSendMsg37(uint32_t value) { CharSendMsg37(value); }
void ChCliSendMsg38(uint32_t agent, uint32_t value) { CharSendMsg38(agent, value); }
void ChCliSendMsg39(uint32_t agent, uint32_t value) { CharSendMsg39(agent, value); }
void ChCliSendHudPing(uint32_t kind, uint32_t agent) { CharSendMsg40(kind, agent); }
void ChCliSendMsg42(uint32_t agent, uint32_t value) { CharSendMsg42(agent, value); }
void ChCliSendMsg43(uint32_t agent, uint32_t first, uint32_t second) { CharSendMsg43(agent, first, second); }
// There is no kAlive here, so a character that cannot act still passes. It is stopped before the
// message leaves.
void ChCliSendMsg44(uint32_t agent, uint32_t value) {
  if (Allowed(kType1 | kOwn | kStop)) CharSendMsg44(agent, value);
}
void ChCliSendMsg46() {
  if (Allowed(kOwn | kAlive)) CharSendMsg46();
}
void ChCliSendMsg47(uint32_t value) {
  if (Allowed(kOwn)) CharSendMsg47(value);
}
void ChCliSendMsg49(uint32_t value, uint32_t count, const uint32_t* pairs) { CharSendMsg49(value, count, pairs); }
void ChCliSendMsg50(uint32_t value, uint32_t flag) {
  if (Allowed(kType1)) CharSendMsg50(value, flag);
}
// Takes the same path as ChCliSendMsg50, including its instance type guard.
void ChCliSendMsg50B(uint32_t value, uint32_t flag) { ChCliSendMsg50(value, flag); }
// The order of the two tests matters: Allowed(kOwn) has shown that the own object exists before
// OwnObject() is dereferenced for its agent id. A bundle of 0 sends nothing.
void ChCliSendMsg52() {
  if (Allowed(kOwn) && ChCliGetAgentBundle(OwnObject()->agentId) != 0) CharSendMsg52();
}
void ChCliSendMsg53(uint32_t value) { CharSendMsg53(value); }
void ChCliSendMsg56(uint32_t value) { CharSendMsg56(value); }
void ChCliSendMsg57(uint32_t agent) {
  if (Allowed(kOwn | kAlive | kStop)) CharSendMsg57(agent);
}
// The sender takes the byte before the value.
void ChCliSendMsg58(uint32_t value, uint32_t kind, uint32_t count, const uint32_t* list) {
  if (Allowed(kOwn | kAlive)) CharSendMsg58(kind, value, count, list);
}
void ChCliSendMsg59(uint32_t first, uint32_t kind, uint32_t second) {
  if (Allowed(kOwn | kAlive)) CharSendMsg59(first, kind, second);
}
void ChCliSendMsg60(uint32_t value, const wchar* text, const wchar* shortText) {
  if (Allowed(kOwn | kAlive)) CharSendMsg60(value, text, shortText);
}
void ChCliSendMsg62(uint32_t value, const uint32_t* fields) {
  if (Allowed(kOwn | kAlive)) CharSendMsg62(value, fields);
}
void ChCliSendMsg63(uint32_t agent, uint32_t value) {
  if (Allowed(kOwn | kAlive | kStop)) CharSendMsg63(agent, value);
}
// False covers both a refused guard and a sender result other than 1, so the caller cannot tell
// the two apart.
bool ChCliSendDialogChoice(uint32_t choice) { return Allowed(kOwn | kAlive) && CharSendMsg65(choice) == 1; }
void ChCliSendMsg66(uint32_t value) {
  if (Allowed(kOwn | kAlive)) CharSendMsg66(value);
}
void ChCliSendMsg69(uint32_t agent, uint32_t value) {
  if (Allowed(kOwn | kAlive | kStop)) CharSendMsg69(agent, value);
}
void ChCliSendMsg71(uint32_t agent, uint32_t value) { CharSendMsg71(agent, value); }
void ChCliSendMsg72(uint32_t agent) { CharSendMsg72(agent); }
void ChCliSendMsg73(uint32_t value) { CharSendMsg73(value); }
void ChCliSendMsg74(uint32_t player) { CharSendMsg74(player); }
void ChCliSendMsg75(uint32_t count, const uint8_t* bytes) {
  if (Allowed(kOwn)) CharSendMsg75(count, bytes);
}
void ChCliSendMsg79(uint32_t agent) {
  if (Allowed(kOwn | kAlive | kStop)) CharSendMsg79(agent);
}
void ChCliSendMsg81(uint32_t value) {
  if (Allowed(kOwn | kAlive)) CharSendMsg81(value);
}
void ChCliSendMsg82(uint32_t kind, uint32_t flag, uint32_t first, uint32_t countA, const uint32_t* listA,
                    uint32_t second, uint32_t countB, const uint32_t* listB) {
  if (Allowed(kOwn | kAlive)) CharSendMsg82(kind, flag, first, countA, listA, second, countB, listB);
}
// Uses sender 80, as ChCliSendTransact does, but drops the result. The guard is tested first, so
// item quantities are not looked up for a request that won't go.
void ChCliSendMsg83(uint32_t kind, uint32_t first, uint32_t countA, const uint32_t* itemsA, const uint8_t* quantitiesA,
                    uint32_t second, uint32_t countB, const uint32_t* itemsB, const uint8_t* quantitiesB) {
  if (!Allowed(kOwn | kAlive)) return;
  CharSendMsg80(kind, first, countA, itemsA, ChangedQuantities(countA, itemsA, quantitiesA), second, countB, itemsB,
                ChangedQuantities(countB, itemsB, quantitiesB));
}
void ChCliSendMsg84(uint32_t kind, const wchar* text) {
  if (Allowed(kOwn | kAlive)) CharSendMsg84(kind, text);
}
void ChCliSendMsg85(uint32_t first, uint32_t second, uint32_t third) { CharSendMsg85(first, second, third); }
void ChCliSendMsg86(uint32_t agent, uint32_t first, uint32_t second, uint32_t third) {
  CharSendMsg86(agent, first, second, third);
}
void ChCliSendMsg87(uint32_t agent, uint32_t value) {
  if (Allowed(kOwn | kAlive | kStop)) CharSendMsg87(agent, value);
}
void ChCliSendMsg88(uint32_t agent, uint32_t value) {
  if (Allowed(kOwn | kAlive | kStop)) CharSendMsg88(agent, value);
}
void ChCliSendMsg89(uint32_t value) {
  if (Allowed(kOwn | kAlive)) CharSendMsg89(value);
}
void ChCliSendMsg91(uint32_t value) { CharSendMsg91(value); }
// Dismiss and summon hand the same two fields to the same sender. Only the value the caller picks
// can tell them apart in the message.
void ChCliHeroDismiss(uint32_t hero, uint32_t value) { CharSendMsg92(hero, value); }
void ChCliHeroSummon(uint32_t hero, uint32_t value) { CharSendMsg92(hero, value); }
void ChCliSendMsg93(uint32_t first, uint32_t second) {
  if (Allowed(kOwn)) CharSendMsg93(first, second);
}
void ChCliSendMsg94(uint32_t value) { CharSendMsg94(value); }
void ChCliSendMsg95() { CharSendMsg95(); }
void ChCliSendMsg96() { CharSendMsg96(); }
void ChCliSendMsg97(uint32_t value) { CharSendMsg97(value); }
void ChCliSendMsg102(uint32_t first, uint32_t second) { CharSendMsg102(first, second); }
void ChCliSendMsg199(const wchar* text, uint32_t value) {
  EDASSERTMSG(value <= 5, "ChCliApi.cpp: request 199 with a value above 5");
  CharSendMsg199(text, value);
}

// Tries to use the skill in a slot for an agent. A nonzero result is a refusal for the caller to
// interpret. Zero does not prove that a message went out: it is also returned for a missing
// context or own object, the wrong instance type, an unusable skill id, a campaign that is not
// open and the skill types filtered out below.
uint32_t ChCliUseSkill(uint32_t agent, uint32_t slot, uint32_t target, uint32_t flag) {
  EDASSERTMSG(slot <= 7, "ChCliApi.cpp: skill bar slot above 7");
  ChCliContext* c = ChCliGetContext();
  if (!c || MsCliGetInstanceType() != 1 || !c->ownObject) return 0;
  ChCliBase* own = c->ownObject;
  // The refusal value is the complement of the whole state word, so it is nonzero unless all 32
  // bits are set.
  if (own->stateFlags & CH_CLI_STATE_CANNOT_ACT) return ~own->stateFlags;
  uint32_t copy = 0;
  // Also fills copy, which has to travel with the skill id into the pending list and the message.
  const uint32_t skill = SkillSlotGetSkill(&c->skills, agent, slot, &copy);
  // A skill id past the constant table is no skill this client can use.
  if (skill == 0 || skill >= CONST_SKILL_COUNT) return 0;
  // The slot's own reason for refusing is passed to the caller unchanged.
  if (const uint32_t refused = SkillSlotTestUse(&c->skills, agent, slot)) return refused;
  // The lookup relies on the id having been checked against the table size above. The record is
  // used without a null test.
  const ConstSkillRec* rec = ConstGetSkill(skill);
  const uint32_t map = MsCliGetMapId();
  // Open skill maps and sealed deck maps skip the campaign test. Elsewhere the skill's campaign
  // must have its bit in one of two masks, chosen by the player's flag 11.
  if (!ConstIsOpenSkillMap(map) && !ConstIsSealedDeckMap(map)) {
    const uint32_t campaigns = ChCliPlayerHasFlag11() ? MsCliGetDerivedMaskB() : MsCliGetDerivedMaskA();
    // The shift binds tighter than the mask. With campaigns 0b101, campaign 2 gives 1 and passes,
    // and campaign 1 gives 2 & 1 = 0 and is refused. The test for 32 or more must come first,
    // because shifting a 32-bit value that far is undefined.
    if (rec->campaign >= 32 || !(campaigns >> rec->campaign & 1)) return 0;
  }
  if (rec->type == 0 || rec->type == 17) return 0;
  // The stop waits until every refusal above has been passed, so a skill that is turned down
  // leaves the character moving. Skill types that keep moving, and skills with SKILL_F_BIT23, skip
  // it.
  if (!ConstSkillTypeKeepsMoving(rec->type) && !(rec->flags & SKILL_F_BIT23)) ChCliBaseStop(own);
  // The use is noted as pending before it is sent, whichever of the two messages carries it.
  PendingSkillAdd(&c->skills, agent, skill, copy);
  // Type 14 has a message of its own. Both senders take the same four fields.
  if (rec->type == 14)
    CharSendMsg45(skill, copy, target, flag);
  else
    CharSendMsg76(skill, copy, target, flag);
  return 0;
}

// Returns the masked bits themselves, not 0 or 1. A missing own object looks the same as no bits
// set.
uint32_t ChCliOwnObjectQuery(uint32_t mask) {
  const ChCliBase* own = OwnObject();
  return own ? own->stateFlags & mask : 0;
}

// True only when the guard passed and the sender returned 1. Each side's quantities are reduced
// separately, so one side can go out as null while the other carries its array.
bool ChCliSendTransact(uint32_t type, uint32_t goldGiven, uint32_t countGiven, const uint32_t* itemsGiven,
                       const uint8_t* quantitiesGiven, uint32_t goldReceived, uint32_t countReceived,
                       const uint32_t* itemsReceived, const uint8_t* quantitiesReceived) {
  if (!Allowed(kOwn | kAlive)) return false;
  return CharSendMsg80(type, goldGiven, countGiven, itemsGiven, ChangedQuantities(countGiven, itemsGiven, quantitiesGiven),
                       goldReceived, countReceived, itemsReceived,
                       ChangedQuantities(countReceived, itemsReceived, quantitiesReceived)) == 1;
}
// Goes through the same sender as ChCliSendMsg82, with the inquiry in the place of its flag.
// Unlike ChCliSendTransact it has no quantities to pass.
bool ChCliSendQuoteRequest(uint32_t type, uint32_t inquiry, uint32_t goldGiven, uint32_t countGiven,
                           const uint32_t* itemsGiven, uint32_t goldReceived, uint32_t countReceived,
                           const uint32_t* itemsReceived) {
  return Allowed(kOwn | kAlive) && CharSendMsg82(type, inquiry, goldGiven, countGiven, itemsGiven, goldReceived,
                                                 countReceived, itemsReceived) == 1;
}
bool ChCliCancelTransact(uint32_t type) { return Allowed(kOwn | kAlive) && CharSendMsg81(type) == 1; }
// The 7 in the parameter is not enforced by the language, which sees a plain pointer. The caller
// has to supply that many words.
bool ChCliRequestGuildTabard(uint32_t price, const uint32_t design[7]) {
  return Allowed(kOwn | kAlive) && CharSendMsg62(price, design) == 1;
}
bool ChCliRequestGuildRegister(uint32_t price, const wchar* name, const wchar* tag) {
  return Allowed(kOwn | kAlive) && CharSendMsg60(price, name, tag) == 1;
}
// The service and cost are already in the sender's order here, whereas ChCliSendMsg58 takes its
// first two the other way round and swaps them.
bool ChCliRequestGuildService(uint32_t service, uint32_t cost, uint32_t count, const uint32_t* values) {
  return Allowed(kOwn | kAlive) && CharSendMsg58(service, cost, count, values) == 1;
}
bool ChCliRequestFactionDonation(uint32_t value, uint32_t faction, uint32_t amount) {
  return Allowed(kOwn | kAlive) && CharSendMsg59(value, faction, amount) == 1;
}
bool ChCliRequestAccountName(uint32_t value, const wchar* name) {
  return Allowed(kOwn | kAlive) && CharSendMsg84(value, name) == 1;
}

// Negative input counts as 0. Without the clamp, -1 would be cast to 4294967295 and priced as
// that.
uint32_t ChCliSkillPrice(int32_t n) { return CharDataPrice(n < 0 ? 0 : static_cast<uint32_t>(n)); }

// Each output may be null. Those given are written even when no quest is found, from a record that
// starts zeroed, so callers must go by the result. The agent output receives the quest id.
int ChCliGetTrackedPosition(uint32_t* agent, AgPos* point, uint32_t* mapId) {
  ChCliQuestPosition q{};
  const int found = ChCliGetActiveQuest(&q);
  if (agent) *agent = q.questId;
  if (point) *point = q.marker;
  if (mapId) *mapId = q.mapId;
  return found;
}

// Reads viewFlags, not the stateFlags that the request guards test. Without an own object the
// answer is 0.
uint32_t ChCliIsPlayerMoveLocked() {
  const ChCliBase* own = OwnObject();
  return own && (own->viewFlags & CH_CLI_VIEW_HALTED) ? 1 : 0;
}

// Tests the instance type directly and needs no own object, since the agent is named by the
// caller.
void ChCliSendMsg32(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t target) {
  if (MsCliGetInstanceType() == 1) CharSendSkillUse(agent, skill, copy, target);
}
void ChCliSendMsg33(uint32_t agent, uint32_t skill, uint32_t copy) {
  if (MsCliGetInstanceType() == 1) CharSendSkillStop(agent, skill, copy);
}
void ChCliSetPlayerCameraClose(uint32_t flag) {
  if (ChCliBase* own = OwnObject()) CharSetCameraFacing(own, flag);
}

void ChCliRequestTrade(uint32_t agent) {
  static bool s_logged = false;
  if (!s_logged) LogMsg(1, "ChCliRequestTrade(%u): the trade request has no message yet", agent);
  s_logged = true;
}
