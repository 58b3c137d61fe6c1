#pragma once
// The character client's attribute table (ChCliAttrib.cpp fills it): records
// sorted by agent id, each with the 51 attribute slots, the player's raises
// and lowerings the server has not acknowledged yet, and the attributes the
// windows list for the agent.
#include "Base/rtl/ArrayApi.h"
#include "Client/Event/GameEventApi.h"  // AttribSlot

#include <cstdint>

constexpr uint32_t ATTRIB_SLOT_COUNT = 51;  // attributes 0 to 50

// A raise (+1, minus its cost) or a lowering (-1, plus its refund) applied
// locally and sent with its change id.
struct AttribChange {
  uint32_t changeId;
  uint32_t attribute;
  int32_t rankDelta;
  int32_t pointsDelta;
};

struct AttribRecord {
  uint32_t agentId = 0;
  AttribSlot slots[ATTRIB_SLOT_COUNT] = {};
  Array<AttribChange> changes{16};  // oldest first
  Array<uint32_t> freeIds{64};      // a stack
  uint32_t nextChangeId = 0;
  Array<uint32_t> listed{64};  // ascending
  int32_t points = 0;          // never negative; outstanding changes included
  uint32_t extraPoints = 0;
};
template <>
struct ArrayRelocatable<AttribRecord> : std::true_type {};

struct ChCliAttrib {
  Array<AttribRecord> records;  // sorted by agent id
};

// The record of `agent`; null when it has none.
AttribRecord* AttribFind(ChCliAttrib* table, uint32_t agent);
// Changes applied to and taken back from the record's values (points
// broadcast); the slot's refund and raise cost from its rank and the
// agent's professions; a slot's server values with the outstanding changes
// re-applied.
void AttribApplyChange(AttribRecord* record, AttribChange* change);
void AttribUndoChange(AttribRecord* record, const AttribChange& change);
void AttribSlotRecompute(AttribRecord* record, AttribSlot* slot);
void AttribSetSlot(AttribRecord* record, uint32_t attribute, int32_t base, int32_t effective);
// Drops and adds listed attributes by the agent's professions.
void AttribRefreshList(AttribRecord* record);
// The operations of the messages and the player's requests (ChCliAttrib.cpp
// has their rules). A message about an agent without a record (57 to 60), a
// second record (56), an acknowledgement out of order (55) or an attribute
// past 50 is dropped with a log line.
void AttribRecordCreate(ChCliAttrib* table, uint32_t agent, uint32_t points, uint32_t extra);
void AttribSetPoints(ChCliAttrib* table, uint32_t agent, uint32_t value);
void AttribSetExtraPoints(ChCliAttrib* table, uint32_t agent, uint32_t value);
void AttribLoad(ChCliAttrib* table, uint32_t agent, uint32_t n, const uint32_t* numbers, const uint32_t* bases,
                const uint32_t* effective);
void AttribSet(ChCliAttrib* table, uint32_t agent, uint32_t attribute, uint32_t base, uint32_t effective);
void AttribChangeDone(ChCliAttrib* table, uint32_t agent, uint32_t changeId);
// The agent must have a record and the attribute be at most 50 (fatal
// assertions). A raise answers the raise cost it found; it was refused, and
// changed nothing, when that is 0, -1 or more than the unspent points.
int32_t AttribRaise(ChCliAttrib* table, uint32_t agent, uint32_t attribute);
void AttribLower(ChCliAttrib* table, uint32_t agent, uint32_t attribute);
// At most CHAR_MSG_TEMPLATE_MAX entries (fatal assertion); changes nothing here.
void AttribSendSet(ChCliAttrib* table, uint32_t agent, uint32_t count, const uint32_t* attributes,
                   const uint32_t* ranks);
// Queries; the agent must have a record (fatal assertion).
const AttribSlot* AttribNext(ChCliAttrib* table, uint32_t agent, uint32_t* index);
const AttribSlot* AttribGetSlot(ChCliAttrib* table, uint32_t agent, uint32_t attribute);
int32_t AttribGetPoints(ChCliAttrib* table, uint32_t agent);
uint32_t AttribGetExtraPoints(ChCliAttrib* table, uint32_t agent);
// Message 249.
void AttribRecordRemove(ChCliAttrib* table, uint32_t agent);
// Empties the table at a map change (the reset); its theme frees what it holds.
void ChCliAttribClear(ChCliAttrib* table);
