// The character client: the quest log (the quests by id, the completed-quest
// bits, the active quest) and the mission list, as the server reports them,
// and the player's quest requests.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Event/GameEventApi.h"

namespace {

// Stands in for a text that is not set, so that the query functions hand out an empty string and
// not null.
const wchar kQuestNoText[] = {0};
// Quest ids that index the completed-quest bits.
constexpr uint32_t kQuestIdLimit = 65536;

// The first position whose id is not below `id` (a lower bound).
template <class Entry>
uint32_t QuestLowerBound(const Array<Entry>& table, uint32_t id) {
  // With ids 10, 20, 30 a search for 20 ends at 1, and one for 35 ends at 3, the count. Callers
  // therefore test the position before reading it, and an insert there keeps the table sorted.
  uint32_t lo = 0, hi = table.Count();
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (table[mid].id < id)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// Serves the quests and the missions alike, as both are sorted by id. The pointer holds until an
// entry is inserted or removed.
template <class Entry>
Entry* QuestFindIn(Array<Entry>& table, uint32_t id) {
  const uint32_t at = QuestLowerBound(table, id);
  return at < table.Count() && table[at].id == id ? &table[at] : nullptr;
}

ChCliQuestEntry* QuestFind(uint32_t id) {
  ChCliContext* c = ChCliGetContext();
  return c ? QuestFindIn(c->quests, id) : nullptr;
}

// The quest the windows name: it must be in the log.
ChCliQuestEntry* QuestNamed(uint32_t id) {
  ChCliQuestEntry* q = QuestFind(id);
  EDASSERTMSG(q != nullptr, "ChCliApi.cpp: the quest is not in the quest log");
  return q;
}

// The quest a server message names; a quest not in the log drops the message.
ChCliQuestEntry* QuestOfMessage(const char* op, uint32_t id) {
  ChCliQuestEntry* q = QuestFind(id);
  // Logged only when a client exists; without one there is no log to miss the quest in, and the
  // message is dropped quietly.
  if (!q && ChCliGetContext()) LogMsg(2, "%s (quest %u): not in the quest log", op, id);
  return q;
}

// A new entry carries nothing but its id, so the caller fills in the rest. An existing one comes
// back with its old contents, and whatever the caller does not overwrite survives.
ChCliQuestEntry* QuestFindOrInsert(ChCliContext* c, uint32_t id) {
  const uint32_t at = QuestLowerBound(c->quests, id);
  if (at < c->quests.Count() && c->quests[at].id == id) return &c->quests[at];
  ChCliQuestEntry fresh;
  fresh.id = id;
  c->quests.Insert(at, fresh);
  return &c->quests[at];
}

AgPos QuestPoint(const MsgPoint* p) { return {p->x, p->y, p->layer, 0}; }

// Copies the fields, so the event record holds no pointer into the quest table.
GameEvtCharQuestRec QuestRecord(const ChCliQuestEntry& q) {
  return {q.id, {q.marker.x, q.marker.y, q.marker.plane, q.marker.extra}, q.mapId, q.flags};
}

template <class E>
void QuestBroadcast(const ChCliQuestEntry& q) {
  // The record lives on this stack frame; a listener that needs it later has to copy it.
  GameEvtCharQuestRec rec = QuestRecord(q);
  GameEvtSend<E>(&rec);
}

const wchar* QuestText(const ChCliText& t) { return t.Get() ? t.Get() : kQuestNoText; }

// Leaves the detail texts and the marker alone. Replacing the flags also decides whether old
// details still show: without CH_CLI_QUEST_HAS_DETAILS in the new flags, ChCliGetQuestDetails
// answers 0 until they are sent again.
void QuestWrite(ChCliQuestEntry* q, uint32_t flags, const wchar* name, const wchar* description, const wchar* third,
                uint32_t value) {
  q->flags = flags;
  q->name.Set(name);
  q->description.Set(description);
  q->third.Set(third);
  q->value = value;
}

// The entry and the active quest are settled before the event, so a listener that queries the log
// finds the quest gone. The event is sent even when the id was not in the log.
void QuestRemoveFrom(ChCliContext* c, uint32_t id) {
  const uint32_t at = QuestLowerBound(c->quests, id);
  if (at < c->quests.Count() && c->quests[at].id == id) c->quests.DeleteAt(at);
  if (c->activeQuest == id) c->activeQuest = 0;
  GameEvtCharQuestIdRec rec{id};
  GameEvtSend<GameEvtCharQuestRemoved>(&rec);
}

}  // namespace

// ---- The server's quest messages -------------------------------------------------------

void ChCliQuestAdd(uint32_t id, const MsgPoint* point, uint32_t mapId, uint32_t flags, const wchar* name,
                   const wchar* description, const wchar* third, uint32_t value) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  ChCliQuestEntry* q = QuestFindOrInsert(c, id);
  QuestWrite(q, flags, name, description, third, value);
  q->marker = QuestPoint(point);
  q->mapId = mapId;
  // An added quest becomes the active one at once, before listeners hear of it.
  // ChCliQuestAddNoMarker leaves the active quest unchanged.
  c->activeQuest = id;
  QuestBroadcast<GameEvtCharQuestAdded>(*q);
}

void ChCliQuestComplete(uint32_t id) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  // The bit set grows to the id: ids index it below the server's bound.
  if (id >= kQuestIdLimit) {
    LogMsg(2, "ChCliQuestComplete (quest %u): id out of range", id);
    return;
  }
  // Quest 70 is bit 6 of word 2, since 70 = 2 * 32 + 6.
  const uint32_t word = id / 32;
  if (c->questDoneBits.Count() <= word) {
    const uint32_t old = c->questDoneBits.Count();
    c->questDoneBits.GrowToCount(word + 1);
    // The words gained by growing are cleared explicitly, or stray bits would read as completed
    // quests. Going from one word to hold word 2, old is 1 and two words are cleared.
    c->questDoneBits.ZeroRange(old, word + 1 - old);
  }
  c->questDoneBits[word] |= 1u << (id % 32);
  // Completing also takes the quest out of the log. The bit is already set by then, so a listener
  // to the removal can tell a completed quest from an abandoned one.
  QuestRemoveFrom(c, id);
}

// `bytes` is the list's length in bytes: four per word.
void ChCliQuestSetDoneBits(uint32_t bytes, const uint32_t* words) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  // The list replaces the bits held so far and is not merged with them. Bytes beyond the last
  // whole word are ignored: 10 bytes give two words.
  c->questDoneBits.SetCount(0);
  c->questDoneBits.Append(words, bytes / 4);
}

void ChCliQuestSetDetails(uint32_t id, const wchar* detail1, const wchar* detail2) {
  ChCliQuestEntry* q = QuestOfMessage("ChCliQuestSetDetails", id);
  if (!q) return;
  // This flag is what lets ChCliGetQuestDetails answer and ChCliQuestSetDetail2 take effect.
  q->flags |= CH_CLI_QUEST_HAS_DETAILS;
  q->detail1.Set(detail1);
  q->detail2.Set(detail2);
  QuestBroadcast<GameEvtCharQuestDetails>(*q);
}

void ChCliQuestSetMarker(uint32_t id, const MsgPoint* point, uint32_t mapId) {
  ChCliQuestEntry* q = QuestOfMessage("ChCliQuestSetMarker", id);
  if (!q) return;
  q->flags |= CH_CLI_QUEST_MARKER_SET;
  q->marker = QuestPoint(point);
  q->mapId = mapId;
  QuestBroadcast<GameEvtCharQuestMarkerSet>(*q);
}

void ChCliQuestRewardNotice(uint32_t a, uint32_t b, uint32_t c) {
  // The last two values trade places: c goes in ahead of b.
  GameEvtCharValueItem item{4, a, c, b};
  const bool any = a != 0 || b != 0 || c != 0;
  // With all three values zero the event is still sent, as an empty list with a null pointer, so
  // listeners must read the count first.
  GameEvtCharValueListRec rec{0, any ? 1u : 0u, any ? &item : nullptr};
  GameEvtSend<GameEvtCharQuestReward>(&rec);
}

void ChCliQuestAddNoMarker(uint32_t id, uint32_t flags, const wchar* name, const wchar* description,
                           const wchar* third, uint32_t value) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  // Bit 0 says the details are known, which only message 76 may claim.
  if (flags & CH_CLI_QUEST_HAS_DETAILS) {
    LogMsg(2, "ChCliQuestAddNoMarker (quest %u, flags 0x%08x): flag bit 0 set", id, flags);
    return;
  }
  ChCliQuestEntry* q = QuestFindOrInsert(c, id);
  QuestWrite(q, flags, name, description, third, value);
  // A quest already in the log loses its earlier marker and map here. The unset marker is what
  // ChCliSetActiveQuest later tests.
  q->marker = AgPosUnset();
  q->mapId = CH_CLI_MAP_NONE;
  QuestBroadcast<GameEvtCharQuestAdded>(*q);
}

void ChCliQuestMoveMarker(uint32_t id, const MsgPoint* point, uint32_t mapId) {
  ChCliQuestEntry* q = QuestOfMessage("ChCliQuestMoveMarker", id);
  if (!q) return;
  q->marker = QuestPoint(point);
  q->mapId = mapId;
  // The new marker is stored for any quest in the log, but only a move of the active quest's
  // marker is announced. The context needs no test, as the quest was found through it.
  if (ChCliGetContext()->activeQuest == id) QuestBroadcast<GameEvtCharActiveQuestMarker>(*q);
}

void ChCliQuestRemove(uint32_t id) {
  if (ChCliContext* c = ChCliGetContext()) QuestRemoveFrom(c, id);
}

void ChCliQuestActivate(uint32_t id, const MsgPoint* point, uint32_t mapId) {
  ChCliQuestEntry* q = QuestOfMessage("ChCliQuestActivate", id);
  if (!q) return;
  ChCliGetContext()->activeQuest = id;
  q->marker = QuestPoint(point);
  q->mapId = mapId;
  QuestBroadcast<GameEvtCharQuestActivated>(*q);
}

void ChCliQuestSetDetail2(uint32_t id, const wchar* detail2) {
  ChCliQuestEntry* q = QuestOfMessage("ChCliQuestSetDetail2", id);
  // A second detail text on its own is dropped without a log entry while the details are unknown;
  // accepting it would announce details whose first text never came.
  if (!q || !(q->flags & CH_CLI_QUEST_HAS_DETAILS)) return;
  q->detail2.Set(detail2);
  QuestBroadcast<GameEvtCharQuestDetails>(*q);
}

void ChCliMissionAdd(uint32_t id, uint32_t flags, const wchar* text) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  const uint32_t at = QuestLowerBound(c->missions, id);
  // A mission already listed keeps its flags and text, and no event is sent. ChCliQuestAdd
  // differs: it overwrites the existing quest.
  if (at < c->missions.Count() && c->missions[at].id == id) return;
  ChCliMissionEntry fresh;
  fresh.id = id;
  fresh.flags = flags;
  fresh.text.Set(text);
  c->missions.Insert(at, fresh);
  // The event carries the caller's text pointer, not the stored copy, so it is good only as long
  // as the caller's text.
  GameEvtCharMissionAddedRec rec{id, text, flags};
  GameEvtSend<GameEvtCharMissionAdded>(&rec);
}

void ChCliMissionMark(uint32_t id) {
  ChCliContext* c = ChCliGetContext();
  ChCliMissionEntry* m = c ? QuestFindIn(c->missions, id) : nullptr;
  if (!m) return;
  // Sets bit 1 and keeps the others: flags of 1 become 3. Marking again changes nothing but sends
  // the event once more.
  m->flags |= 1u << 1;
  GameEvtCharMissionIdRec rec{id};
  GameEvtSend<GameEvtCharMissionMarked>(&rec);
}

void ChCliMissionSetText(uint32_t id, const wchar* text) {
  ChCliContext* c = ChCliGetContext();
  ChCliMissionEntry* m = c ? QuestFindIn(c->missions, id) : nullptr;
  if (!m) return;
  m->text.Set(text);
  GameEvtCharMissionIdRec rec{id};
  GameEvtSend<GameEvtCharMissionText>(&rec);
}

void ChCliQuestClear(Array<ChCliQuestEntry>* quests) { quests->FreeStorage(); }

// ---- The player's requests ------------------------------------------------------------

void ChCliSendMsg18(uint32_t questId) {
  // Called for its assertion alone: a request may only name a quest in the log.
  QuestNamed(questId);
  CharSendMsg18(questId);
}

void ChCliSendMsg19(uint32_t questId) {
  QuestNamed(questId);
  CharSendMsg19(questId);
}

void ChCliSetActiveQuest(uint32_t questId) {
  const ChCliQuestEntry* q = QuestNamed(questId);
  ChCliGetContext()->activeQuest = questId;
  // The second word of the request tells whether the marker is missing: 1 without one, 0 with one.
  // Without a marker no event is sent here, as there is no position to show yet.
  if (!AgPosIsSet(q->marker)) {
    CharSendMsg22(questId, 1);
    return;
  }
  QuestBroadcast<GameEvtCharActiveQuestMarker>(*q);
  CharSendMsg22(questId, 0);
}

// ---- Queries ------------------------------------------------------------------------------

void ChCliGetQuestInfo(uint32_t questId, ChCliQuestInfo* out) {
  // The texts handed out belong to the quest entry, so they must be used before the quest is
  // rewritten or removed.
  const ChCliQuestEntry* q = QuestNamed(questId);
  *out = {QuestText(q->name), QuestText(q->description), q->flags};
}

int ChCliGetQuestDetails(uint32_t questId, ChCliQuestDetails* out) {
  const ChCliQuestEntry* q = QuestNamed(questId);
  // When the details are not known, the caller's structure is left untouched; test the result
  // before reading it.
  if (!(q->flags & CH_CLI_QUEST_HAS_DETAILS)) return 0;
  *out = {QuestText(q->detail1), QuestText(q->detail2), QuestText(q->third), q->value};
  return 1;
}

int ChCliGetActiveQuest(ChCliQuestPosition* out) {
  const ChCliContext* c = ChCliGetContext();
  // None (0) and abandoned (-1) answer as none even when the server named a quest so.
  const bool some = c && c->activeQuest != 0 && c->activeQuest != CH_CLI_END;
  // An active id whose quest is not in the log also counts as none.
  const ChCliQuestEntry* q = some ? QuestFind(c->activeQuest) : nullptr;
  // The caller may pass null to learn only whether a quest is active. Otherwise the structure is
  // always filled, with id 0 and an unset marker for none.
  if (out) *out = q ? ChCliQuestPosition{q->id, q->marker, q->mapId} : ChCliQuestPosition{0, AgPosUnset(), CH_CLI_MAP_NONE};
  return q ? 1 : 0;
}

// The cursor is a position in the table, starting at 0, and ids come in ascending order. Adding or
// removing a quest during the walk shifts the positions, so an id may be skipped or repeated.
uint32_t ChCliNextQuestId(uint32_t* cursor) {
  const ChCliContext* c = ChCliGetContext();
  if (!c || *cursor >= c->quests.Count()) return CH_CLI_END;
  return c->quests[(*cursor)++].id;
}

ChCliBits ChCliGetQuestDoneBits() {
  const ChCliContext* c = ChCliGetContext();
  // A view into the client's own words, counted in words and not in bits. It must not be kept
  // across a message that changes the set.
  return c ? ChCliBits{c->questDoneBits.Data(), c->questDoneBits.Count()} : ChCliBits{};
}

uint32_t ChCliNextMissionId(uint32_t* cursor) {
  const ChCliContext* c = ChCliGetContext();
  if (!c || *cursor >= c->missions.Count()) return CH_CLI_END;
  return c->missions[(*cursor)++].id;
}

void ChCliGetMissionEntry(uint32_t id, ChCliMissionInfo* out) {
  ChCliContext* c = ChCliGetContext();
  const ChCliMissionEntry* m = c ? QuestFindIn(c->missions, id) : nullptr;
  // The caller must name a listed mission, such as one from ChCliNextMissionId.
  EDASSERTMSG(m != nullptr, "ChCliApi.cpp: the mission entry does not exist");
  *out = {QuestText(m->text), m->flags};
}
