// The character client: attributes. The server reports each agent's ranks
// and points; the player's raises and lowerings change the local values at
// once and stay recorded until the server acknowledges them, so that reports
// arriving in between are corrected by what is still outstanding.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Net/Proto/CharDataApi.h"

#include <algorithm>

namespace {

// Keeps a table of attribute records sorted by agent id, where each record holds the server's
// values with the outstanding changes added on top. A raise or lowering goes through
// AtrMakeChange, which queues a change, applies it and sends it; AttribChangeDone takes the oldest
// one off again when its id comes back. AttribSetSlot and AttribSetPoints lay the queued changes
// over a reported value, while AttribLoad drops them and starts afresh. AttribRefreshList then
// fits the listed attributes to the agent's professions. AttribRecordCreate must come first, since
// the other reports have no effect on an agent without a record.
constexpr uint32_t kAtrRankWireMax = 255;

// Gives the index of the first record whose id is not below the agent's, which is both where to
// look and where to insert. With ids 3, 7 and 12, agent 7 gives 1, agent 8 gives 2 and agent 13
// gives 3, the count, so callers check the range and the id before using the element.
uint32_t AtrLowerBound(const Array<AttribRecord>& records, uint32_t agent) {
  return uint32_t(std::lower_bound(records.begin(), records.end(), agent,
                                   [](const AttribRecord& r, uint32_t id) { return r.agentId < id; }) -
                  records.begin());
}

uint32_t AtrListedAt(const Array<uint32_t>& listed, uint32_t attribute) {
  return uint32_t(std::lower_bound(listed.begin(), listed.end(), attribute) - listed.begin());
}

// Inserts the attribute at its sorted place; nothing when listed already.
void AtrList(AttribRecord* record, uint32_t attribute) {
  const uint32_t i = AtrListedAt(record->listed, attribute);
  if (i == record->listed.Count() || record->listed[i] != attribute) record->listed.Insert(i, attribute);
}

bool AtrIsListed(const AttribRecord& record, uint32_t attribute) {
  const uint32_t i = AtrListedAt(record.listed, attribute);
  return i < record.listed.Count() && record.listed[i] == attribute;
}

// The event carries the points unsigned, so a negative value would show up as a huge one; callers
// keep them at zero or above.
void AtrSendPoints(uint32_t agent, int32_t points) {
  GameEvtCharAgentValueRec rec{agent, uint32_t(points)};
  GameEvtSend<GameEvtCharAttribPoints>(&rec);
}

// The event points at the slot inside the record rather than at a copy, so refund and raise cost
// must be recomputed before this is called.
void AtrSendSlot(const AttribRecord& record, uint32_t attribute) {
  GameEvtCharAttribSlotRec rec{record.agentId, &record.slots[attribute]};
  GameEvtSend<GameEvtCharAttribChanged>(&rec);
}

// A lowering takes no more ranks than the slot has.
void AtrClampRank(const AttribSlot& slot, AttribChange* change) {
  // The change itself is edited, so a later undo gives back just what was taken. At base 0 a delta
  // of -1 becomes 0; at base 2 it stays -1.
  if (change->rankDelta < 0 && slot.base + change->rankDelta < 0) change->rankDelta = -slot.base;
}

// Professions past the table (the 11 of an agent without an entry among
// them) count as none: no chapter is looked up for them.
uint32_t AtrProfession(uint32_t profession) { return profession < CONST_PROFESSION_COUNT ? profession : 0; }

bool AtrChapterAllowed(uint32_t mask, uint32_t profession) {
  const uint32_t chapter = ConstGetProfessionChapter(profession);
  // The range test comes first because shifting a 32-bit mask by 32 or more is undefined. A
  // chapter past 31 is thus refused even when the mask has all bits set.
  return chapter < 32 && (mask >> chapter) & 1;
}

struct AtrProfessions {
  uint32_t primary, secondary;
};
AtrProfessions AtrProfessionsOf(uint32_t agent) {
  const ChCliContext* c = ChCliGetContext();
  return {AtrProfession(ProfessionGetPrimary(&c->agentTables, agent)),
          AtrProfession(ProfessionGetSecondary(&c->agentTables, agent))};
}

// Whether the agent's professions let it have (and raise) the attribute.
bool AtrOfOwnProfession(const AtrProfessions& p, uint32_t attribute) {
  const uint32_t prof = ConstAttribGetProfession(attribute);
  // Zero must be ruled out before the comparisons: an agent without a secondary profession has 0
  // there, and an attribute of no profession would match it.
  if (prof == 0) return false;
  if (prof == p.primary) return true;
  return prof == p.secondary && !ConstAttribIsPrimaryOnly(attribute);
}

// Hands out the most recently freed id before a new one, so an id is unique only among outstanding
// changes and says nothing about age. With 0 and 1 outstanding and 0 then freed, the next change
// gets 0 again; with none free it gets 2.
uint32_t AtrNewChangeId(AttribRecord* record) {
  if (!record->freeIds.IsEmpty()) return record->freeIds.Pop();
  return record->nextChangeId++;
}

AttribRecord* AtrRequire(ChCliAttrib* table, uint32_t agent, const char* op) {
  AttribRecord* record = AttribFind(table, agent);
  if (!record) LogMsg(2, "%s (agent %u): no attribute record", op, agent);
  return record;
}

bool AtrAttributeInRange(uint32_t agent, uint32_t attribute, const char* op) {
  if (attribute < ATTRIB_SLOT_COUNT) return true;
  LogMsg(2, "%s (agent %u, attribute %u): no such attribute", op, agent, attribute);
  return false;
}

// Makes a raise or a lowering: applied, announced and sent. When it cannot
// be sent the server never hears of it, so it is taken back.
void AtrMakeChange(AttribRecord* record, uint32_t attribute, int32_t rankDelta, int32_t pointsDelta,
                   int (*send)(uint32_t, uint32_t, uint32_t)) {
  AttribChange change{AtrNewChangeId(record), attribute, rankDelta, pointsDelta};
  record->changes.Add(change);
  // The queued element is passed, not the local copy, because applying may reduce its deltas and
  // the queue must hold what was really applied.
  AttribApplyChange(record, &record->changes.Last());
  AttribSlotRecompute(record, &record->slots[attribute]);
  AtrSendSlot(*record, attribute);
  if (send(record->agentId, change.changeId, attribute)) return;
  // The popped element carries the reduced deltas, so undoing it restores the earlier rank and
  // points.
  const AttribChange made = record->changes.Pop();
  AttribUndoChange(record, made);
  record->freeIds.Add(made.changeId);
  AttribSlotRecompute(record, &record->slots[attribute]);
  // Listeners have already been told of the new rank, so the restored slot is announced as well.
  AtrSendSlot(*record, attribute);
}

}  // namespace

// The result points into the records array; inserting or removing a record can move it, so it
// should not be kept across such calls.
AttribRecord* AttribFind(ChCliAttrib* table, uint32_t agent) {
  const uint32_t i = AtrLowerBound(table->records, agent);
  return i < table->records.Count() && table->records[i].agentId == agent ? &table->records[i] : nullptr;
}

void AttribApplyChange(AttribRecord* record, AttribChange* change) {
  AttribSlot& slot = record->slots[change->attribute];
  AtrClampRank(slot, change);
  // No more points are taken than there are, and the change remembers the smaller amount: with 5
  // points a delta of -8 becomes -5 and leaves 0.
  if (change->pointsDelta < -record->points) change->pointsDelta = -record->points;
  slot.base += change->rankDelta;
  slot.effective += change->rankDelta;
  record->points += change->pointsDelta;
  EDASSERT(slot.base >= 0 && record->points >= 0);
  AtrSendPoints(record->agentId, record->points);
}

void AttribUndoChange(AttribRecord* record, const AttribChange& change) {
  AttribSlot& slot = record->slots[change.attribute];
  // Taking back an older change while newer ones still count can pass below zero. From 0 points, a
  // refund of 5 and then a cost of 3 leave 2; undoing the refund gives -3, held at 0 until the
  // next points report.
  const auto floored = [](int32_t v) { return v < 0 ? 0 : v; };
  slot.base = floored(slot.base - change.rankDelta);
  slot.effective = floored(slot.effective - change.rankDelta);
  record->points = floored(record->points - change.pointsDelta);
  AtrSendPoints(record->agentId, record->points);
}

void AttribSlotRecompute(AttribRecord* record, AttribSlot* slot) {
  // Ranks come from the server as bytes; one past the last rank is priced as the last.
  const uint32_t rank = slot->base < 0 ? 0 : slot->base > int32_t(CHAR_RANK_MAX) ? CHAR_RANK_MAX : uint32_t(slot->base);
  slot->refund = int32_t(CharDataRankCost(rank));
  // -1 marks a slot that cannot be raised, and AttribRaise refuses on it. It is set here for a
  // base past the last rank, and below for an attribute outside the agent's professions.
  slot->raiseCost = slot->base > int32_t(CHAR_RANK_MAX) ? -1 : int32_t(CharDataNextRankCost(rank));
  if (!AtrOfOwnProfession(AtrProfessionsOf(record->agentId), slot->attributeId)) slot->raiseCost = -1;
}

// Takes the reported ranks as not yet containing the queued changes and adds those for this
// attribute, oldest first. A report of base 3 and effective 5 with one raise outstanding gives 4
// and 6.
void AttribSetSlot(AttribRecord* record, uint32_t attribute, int32_t base, int32_t effective) {
  EDASSERT(attribute < ATTRIB_SLOT_COUNT);
  AttribSlot& slot = record->slots[attribute];
  slot.attributeId = attribute;
  slot.base = base;
  slot.effective = effective;
  for (AttribChange& change : record->changes) {
    if (change.attribute != attribute) continue;
    // The clamp is repeated against the new base, since the reported rank may be lower than the
    // one the change was made on.
    AtrClampRank(slot, &change);
    slot.base += change.rankDelta;
    slot.effective += change.rankDelta;
  }
  AttribSlotRecompute(record, &slot);
}

void AttribRefreshList(AttribRecord* record) {
  EDASSERT(record);
  const uint32_t agent = record->agentId;
  const AtrProfessions p = AtrProfessionsOf(agent);
  // All chapters pass for other agents; only the player's own agent is limited by the mission
  // client's masks.
  uint32_t mask = 0xFFFFFFFFu;
  if (agent != 0 && agent == ChCliGetPlayerAgentId()) {
    const ChCliContext* c = ChCliGetContext();
    mask = (ProfessionGetFlags(&c->agentTables, agent) & 1) ? MsCliGetDerivedMaskB() : MsCliGetDerivedMaskA();
  }
  // Walks backwards so that deleting an entry does not shift those still to be visited.
  for (uint32_t i = record->listed.Count(); i-- > 0;) {
    const uint32_t attribute = record->listed[i];
    if (AtrOfOwnProfession(p, attribute) && AtrChapterAllowed(mask, ConstAttribGetProfession(attribute))) continue;
    const AttribSlot& slot = record->slots[attribute];
    // An attribute with ranks stays until the server takes them away.
    if (slot.base != 0 || slot.effective != 0) continue;
    record->listed.DeleteAt(i);
    GameEvtCharAttribRec rec{agent, attribute};
    GameEvtSend<GameEvtCharAttribUnlisted>(&rec);
  }
  const auto add = [&](uint32_t profession, bool primary) {
    if (profession == 0 || !AtrChapterAllowed(mask, profession)) return;
    uint32_t cursor = CONST_CURSOR_START;
    for (uint32_t a; (a = ConstAttribNextOfProfession(profession, &cursor)) < ATTRIB_SLOT_COUNT;) {
      if (!primary && ConstAttribIsPrimaryOnly(a)) continue;
      // Skipping listed attributes keeps their ranks, which the zeroing below would wipe, and
      // makes repeated refreshes harmless.
      if (AtrIsListed(*record, a)) continue;
      AtrList(record, a);
      // Going through AttribSetSlot rather than clearing the slot fills in the attribute id and
      // costs, and keeps any change still outstanding for it.
      AttribSetSlot(record, a, 0, 0);
      AtrSendSlot(*record, a);
    }
  };
  add(p.primary, true);
  add(p.secondary, false);
}

// Starts a record with no ranks and nothing listed; AttribLoad or AttribSet fills it. A second
// creation leaves the existing record and its queue untouched.
void AttribRecordCreate(ChCliAttrib* table, uint32_t agent, uint32_t points, uint32_t extra) {
  const uint32_t i = AtrLowerBound(table->records, agent);
  if (i < table->records.Count() && table->records[i].agentId == agent) {
    LogMsg(2, "AttribRecordCreate (agent %u): the agent has a record already", agent);
    return;
  }
  AttribRecord record;
  record.agentId = agent;
  record.points = int32_t(points);
  record.extraPoints = extra;
  table->records.Insert(i, record);
}

// Outstanding changes go with the record, and AttribChangeDone silently ignores acknowledgements
// that arrive for them afterwards.
void AttribRecordRemove(ChCliAttrib* table, uint32_t agent) {
  const uint32_t i = AtrLowerBound(table->records, agent);
  if (i < table->records.Count() && table->records[i].agentId == agent) table->records.DeleteAt(i);
}

void AttribSetPoints(ChCliAttrib* table, uint32_t agent, uint32_t value) {
  AttribRecord* record = AtrRequire(table, agent, "AttribSetPoints");
  if (!record) return;
  record->points = int32_t(value);
  // The reported points are taken as not yet containing the queued changes. A report of 10 with a
  // cost of 4 and a refund of 3 outstanding gives 9.
  for (AttribChange& change : record->changes) {
    if (change.pointsDelta < -record->points) change.pointsDelta = -record->points;
    record->points += change.pointsDelta;
  }
  EDASSERT(record->points >= 0);
  AtrSendPoints(agent, int32_t(value));
}

void AttribSetExtraPoints(ChCliAttrib* table, uint32_t agent, uint32_t value) {
  AttribRecord* record = AtrRequire(table, agent, "AttribSetExtraPoints");
  if (!record) return;
  // Queued changes touch only the ordinary points, so this value is stored as reported.
  record->extraPoints = value;
  GameEvtCharAgentValueRec rec{agent, value};
  GameEvtSend<GameEvtCharAttribExtraPoints>(&rec);
}

void AttribLoad(ChCliAttrib* table, uint32_t agent, uint32_t n, const uint32_t* numbers, const uint32_t* bases,
                const uint32_t* effective) {
  AttribRecord* record = AtrRequire(table, agent, "AttribLoad");
  if (!record) return;
  // The slots are wiped below anyway; the undo matters for the points, which this message does not
  // carry and which must lose the dropped changes.
  for (const AttribChange& change : record->changes) {
    record->freeIds.Add(change.changeId);
    AttribUndoChange(record, change);
  }
  // The queue must be empty before the slots are filled, or AttribSetSlot would add the dropped
  // changes to the loaded ranks.
  record->changes.SetCount(0);
  for (AttribSlot& slot : record->slots) slot = AttribSlot{};
  record->listed.SetCount(0);
  for (uint32_t i = 0; i < n; ++i) {
    if (!AtrAttributeInRange(agent, numbers[i], "AttribLoad")) continue;
    // Ranks travel as whole words here but as bytes everywhere else; a
    // larger one would turn negative in the slot.
    if (bases[i] > kAtrRankWireMax || effective[i] > kAtrRankWireMax) {
      LogMsg(2, "AttribLoad (agent %u, attribute %u): ranks %u and %u out of range", agent, numbers[i], bases[i],
             effective[i]);
      continue;
    }
    AtrList(record, numbers[i]);
    AttribSetSlot(record, numbers[i], int32_t(bases[i]), int32_t(effective[i]));
    AtrSendSlot(*record, numbers[i]);
  }
  // Runs last, when the ranks are known: an attribute of a foreign profession stays listed if it
  // has ranks and is dropped if both are zero.
  AttribRefreshList(record);
}

void AttribSet(ChCliAttrib* table, uint32_t agent, uint32_t attribute, uint32_t base, uint32_t effective) {
  AttribRecord* record = AtrRequire(table, agent, "AttribSet");
  if (!record || !AtrAttributeInRange(agent, attribute, "AttribSet")) return;
  AtrList(record, attribute);
  AttribSetSlot(record, attribute, int32_t(base), int32_t(effective));
  AtrSendSlot(*record, attribute);
  AttribRefreshList(record);
}

void AttribChangeDone(ChCliAttrib* table, uint32_t agent, uint32_t changeId) {
  AttribRecord* record = AttribFind(table, agent);
  if (!record) return;
  // The server acknowledges in order; anything else is dropped, and its
  // following reports carry the real values.
  if (record->changes.IsEmpty() || record->changes[0].changeId != changeId) {
    LogMsg(2, "AttribChangeDone (agent %u, change %u): not the oldest outstanding change", agent, changeId);
    return;
  }
  // Copied because the id is still needed after the element is deleted.
  const AttribChange done = record->changes[0];
  // The change is taken back, not kept, because the server's report is to bring it in. A raise
  // from 3 shows 4, returns to 3 here, and a report of 4 then stands; left in the queue it would
  // make 5.
  AttribUndoChange(record, done);
  record->changes.DeleteAt(0);
  record->freeIds.Add(done.changeId);
}

int32_t AttribRaise(ChCliAttrib* table, uint32_t agent, uint32_t attribute) {
  AttribRecord* record = AttribFind(table, agent);
  EDASSERTMSG(record, "AttribRaise: agent without an attribute record");
  EDASSERT(attribute < ATTRIB_SLOT_COUNT);
  // Read before the change, which recomputes the slot's raise cost for the next rank. The same
  // cost is returned when sending failed and the raise was undone.
  const int32_t cost = record->slots[attribute].raiseCost;
  if (cost == 0 || cost == -1 || cost > record->points) return cost;
  AtrMakeChange(record, attribute, +1, -cost, CharSendAttribRaise);
  return cost;
}

void AttribLower(ChCliAttrib* table, uint32_t agent, uint32_t attribute) {
  AttribRecord* record = AttribFind(table, agent);
  EDASSERTMSG(record, "AttribLower: agent without an attribute record");
  EDASSERT(attribute < ATTRIB_SLOT_COUNT);
  const AttribSlot& slot = record->slots[attribute];
  if (slot.base == 0) return;
  // Unlike a raise, this has no profession test, so ranks left in a foreign attribute can still be
  // lowered. The refund is that of the current rank, passed by value before the recompute replaces
  // it.
  AtrMakeChange(record, attribute, -1, slot.refund, CharSendAttribLower);
}

void AttribSendSet(ChCliAttrib* table, uint32_t agent, uint32_t count, const uint32_t* attributes,
                   const uint32_t* ranks) {
  EDASSERTMSG(AttribFind(table, agent), "AttribSendSet: agent without an attribute record");
  EDASSERT(count <= CHAR_MSG_TEMPLATE_MAX);
  CharSendAttribSet(agent, count, attributes, ranks);
}

// Steps through the listed attributes in ascending order; the caller starts the index at 0 and
// stops at null. The index is a position in the list, so an entry removed before it between calls
// makes the walk skip one.
const AttribSlot* AttribNext(ChCliAttrib* table, uint32_t agent, uint32_t* index) {
  const AttribRecord* record = AttribFind(table, agent);
  EDASSERTMSG(record, "AttribNext: agent without an attribute record");
  if (*index >= record->listed.Count()) return nullptr;
  return &record->slots[record->listed[(*index)++]];
}

// Answers for unlisted attributes too, so a slot that was never filled is returned with its
// default values.
const AttribSlot* AttribGetSlot(ChCliAttrib* table, uint32_t agent, uint32_t attribute) {
  const AttribRecord* record = AttribFind(table, agent);
  EDASSERTMSG(record, "AttribGetSlot: agent without an attribute record");
  EDASSERT(attribute < ATTRIB_SLOT_COUNT);
  return &record->slots[attribute];
}

int32_t AttribGetPoints(ChCliAttrib* table, uint32_t agent) {
  const AttribRecord* record = AttribFind(table, agent);
  EDASSERTMSG(record, "AttribGetPoints: agent without an attribute record");
  return record->points;
}

uint32_t AttribGetExtraPoints(ChCliAttrib* table, uint32_t agent) {
  const AttribRecord* record = AttribFind(table, agent);
  EDASSERTMSG(record, "AttribGetExtraPoints: agent without an attribute record");
  return record->extraPoints;
}

// ---- The messages and the character API's forwarders ---------------------------------------

void ChCliContext::ChCliAttribMsg55(uint32_t agent, uint32_t changeId) { AttribChangeDone(&attrib, agent, changeId); }
void ChCliContext::ChCliAttribCreate(uint32_t agent, uint32_t points, uint32_t extra) {
  AttribRecordCreate(&attrib, agent, points, extra);
}
void ChCliContext::ChCliAttribMsg57(uint32_t agent, uint32_t points) { AttribSetPoints(&attrib, agent, points); }
void ChCliContext::ChCliAttribMsg58(uint32_t agent, uint32_t extra) { AttribSetExtraPoints(&attrib, agent, extra); }
void ChCliContext::ChCliAttribMsg59(uint32_t agent, uint32_t n, const uint32_t* numbers, const uint32_t* bases,
                                    const uint32_t* effective) {
  AttribLoad(&attrib, agent, n, numbers, bases, effective);
}
void ChCliContext::ChCliAttribMsg60(uint32_t agent, uint32_t attribute, uint32_t base, uint32_t effective) {
  AttribSet(&attrib, agent, attribute, base, effective);
}

// This and the queries below give an empty answer without a context, but with one an agent lacking
// a record is a fatal assertion.
const AttribSlot* ChCliGetAttributeList(uint32_t agent, uint32_t* index) {
  ChCliContext* c = ChCliGetContext();
  return c ? AttribNext(&c->attrib, agent, index) : nullptr;
}
// The one query that accepts an agent without a record, so it can be asked before the others.
bool ChCliHasAttributeRecord(uint32_t agent) {
  ChCliContext* c = ChCliGetContext();
  return c && AttribFind(&c->attrib, agent) != nullptr;
}
const AttribSlot* ChCliGetAgentAttribute(uint32_t agent, uint32_t attribute) {
  EDASSERT(attribute < ATTRIB_SLOT_COUNT);
  ChCliContext* c = ChCliGetContext();
  return c ? AttribGetSlot(&c->attrib, agent, attribute) : nullptr;
}
int32_t ChCliGetAttributePoints(uint32_t agent) {
  ChCliContext* c = ChCliGetContext();
  return c ? AttribGetPoints(&c->attrib, agent) : 0;
}
uint32_t ChCliGetAttributePoints2(uint32_t agent) {
  ChCliContext* c = ChCliGetContext();
  return c ? AttribGetExtraPoints(&c->attrib, agent) : 0;
}
void ChCliAttribLower(uint32_t agent, uint32_t attribute) {
  if (ChCliContext* c = ChCliGetContext()) AttribLower(&c->attrib, agent, attribute);
}
int32_t ChCliAttribRaise(uint32_t agent, uint32_t attribute) {
  ChCliContext* c = ChCliGetContext();
  // Without a context the answer is the same -1 as for an attribute that cannot be raised.
  return c ? AttribRaise(&c->attrib, agent, attribute) : -1;
}
void ChCliAttribSendSet(uint32_t agent, uint32_t count, const uint32_t* attributes, const uint32_t* ranks) {
  if (ChCliContext* c = ChCliGetContext()) AttribSendSet(&c->attrib, agent, count, attributes, ranks);
}

// Slot pointers handed out earlier are invalid after this.
void ChCliAttribClear(ChCliAttrib* table) { table->records.FreeStorage(); }
