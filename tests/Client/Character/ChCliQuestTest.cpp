// The quest log and the mission list through the world-state kit: the
// server's quest messages go through the real packer and parser into the
// character client, the player's requests reach the server half of the rig,
// and the windows' events and queries are checked.
#include "Client/Character/ChCliInternal.h"
#include "Client/Event/GameEventApi.h"
#include "support/TestAssert.h"
#include "support/worldstate/ChCliKit.h"

#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using QuestFields = std::vector<LoopbackFieldValue>;

// Message fields travel as text, so a float goes as the decimal form of its raw bits: 2.5f is
// 0x40200000 and becomes "1075838976". No decimal rounding takes place, which is why the cases may
// compare marker coordinates with EXPECT_EQ.
std::string QuestBits(float f) { return std::to_string(std::bit_cast<uint32_t>(f)); }
// A null pointer turns into the visible text <null>, so a query that returns null where an empty
// string is due fails the comparison with u"" instead of crashing the test.
std::u16string QuestStr(const wchar* s) { return s ? std::u16string(s) : std::u16string(u"<null>"); }

// The table's cases are lambdas outside the class that get the fixture by pointer, so what they
// use has to be public here. Kept events pile up until events.Take() empties them; a case that
// counts events or expects none must take the earlier ones first.
class ChCliQuestTest : public ChCliKit {
 public:
  // For the table's cases.
  using WsKit::events;
  using WsKit::Expect;
  using WsKit::Send;
  // Message 73: a quest at x on map `map` (the script sets a point's x only).
  void Add(uint32_t id, float x = 2.5f, uint32_t map = 12, uint32_t flags = 0) {
    // Field 3 comes back as the marker's plane, 4 as the map, 5 as the flags, 6 as the name and 7
    // as the description. This message also makes the quest the active one, so the last Add of a
    // case decides which quest is active.
    Send(73, {{1, std::to_string(id)}, {2, QuestBits(x)}, {3, "1"}, {4, std::to_string(map)},
              {5, std::to_string(flags)}, {6, "\"Name\""}, {7, "\"Desc\""}, {8, "\"Third\""}, {9, "77"}});
  }
  // Message 80: a quest without a marker; the active quest stays.
  void AddNoMarker(uint32_t id, QuestFields texts = {{3, "\"Name\""}}) {
    // The list is taken by value so that the id can be added to it. Fields are matched by their
    // number, so field 1 may stand last; passing {} sends the id alone.
    texts.push_back({1, std::to_string(id)});
    Send(80, texts);
  }
  std::vector<const GameEvtCharQuestRec*> QuestRecs(uint32_t number) {
    std::vector<const GameEvtCharQuestRec*> out;
    // The cast is unchecked: pass only the number of an event whose record is a
    // GameEvtCharQuestRec.
    for (const GameEvtKept* e : events.Of(number)) out.push_back(static_cast<const GameEvtCharQuestRec*>(e->Record()));
    return out;
  }
  // Ids come in the order of the broadcasts and may include quests the log never held, since
  // message 82 announces those as well.
  std::vector<uint32_t> Removed() {
    std::vector<uint32_t> ids;
    for (const GameEvtKept* e : events.Of<GameEvtCharQuestRemoved>())
      ids.push_back(e->RecordAs<GameEvtCharQuestRemoved>()->questId);
    return ids;
  }
  std::vector<uint32_t> QuestIds() {
    std::vector<uint32_t> ids;
    uint32_t cursor = 0;
    // The cursor starts at 0 and each call moves it on; CH_CLI_END marks the end and is not itself
    // an id. The order is the log's own, so comparing the result also checks the sorting.
    for (uint32_t id; (id = ChCliNextQuestId(&cursor)) != CH_CLI_END;) ids.push_back(id);
    return ids;
  }
};

struct QuestCase {
  const char* name;
  std::function<void(ChCliQuestTest*)> run;
};

TEST_F(ChCliQuestTest, QuestLogFollowsTheServerAndThePlayer) {
  const std::vector<QuestCase> cases = {
      {"73 makes its quest active, 80 leaves the active quest",
       [](ChCliQuestTest* t) {
         t->Add(5);
         t->AddNoMarker(6);
         ChCliQuestPosition p;
         ASSERT_EQ(ChCliGetActiveQuest(&p), 1);
         EXPECT_EQ(p.questId, 5u);
         EXPECT_EQ(p.marker.x, 2.5f);
         EXPECT_EQ(p.marker.plane, 1u);
         EXPECT_EQ(p.mapId, 12u);
         auto added = t->QuestRecs(GameEvtCharQuestAdded::kNumber);
         ASSERT_EQ(added.size(), 2u);
         EXPECT_EQ(added[0]->marker.x, 2.5f);
         EXPECT_EQ(added[1]->questId, 6u);
         // A missing marker is stored as infinite x and y together with CH_CLI_MAP_NONE, not as a
         // point at zero.
         EXPECT_TRUE(std::isinf(added[1]->marker.x) && std::isinf(added[1]->marker.y));
         EXPECT_EQ(added[1]->mapId, CH_CLI_MAP_NONE);
       }},
      {"the table stays sorted and 73 rewrites an entry in place",
       [](ChCliQuestTest* t) {
         // The ids arrive as 30, 10, 20 to force insertion ahead of and between existing entries.
         // The second 10 must overwrite the first: a duplicate would show as a fourth id.
         t->Add(30);
         t->Add(10);
         t->AddNoMarker(20);
         t->Add(10, 4.0f, 3, 0x40);
         EXPECT_EQ(t->QuestIds(), (std::vector<uint32_t>{10, 20, 30}));
         ChCliQuestInfo info;
         ChCliGetQuestInfo(10, &info);
         EXPECT_EQ(info.flags, 0x40u);
         EXPECT_EQ(QuestStr(info.name), u"Name");
         EXPECT_EQ(QuestStr(info.description), u"Desc");
       }},
      {"made active without a marker: 22 with flag 1, nothing broadcast",
       [](ChCliQuestTest* t) {
         t->AddNoMarker(7);
         // Drops the event from adding the quest, so the check for no events covers the call below
         // alone.
         t->events.Take();
         ChCliSetActiveQuest(7);
         t->Expect(22, {{1, "7"}, {2, "1"}});
         EXPECT_TRUE(t->events.Events().empty());
         ChCliQuestPosition p;
         // The active quest changes at once on the client, without waiting for an answer from the
         // server.
         EXPECT_EQ(ChCliGetActiveQuest(&p), 1);
         EXPECT_EQ(p.questId, 7u);
         EXPECT_EQ(p.mapId, CH_CLI_MAP_NONE);
       }},
      {"made active with a marker: 0x1000014C, then 22 with flag 0",
       [](ChCliQuestTest* t) {
         // Message 73 has already made quest 8 active and 80 leaves it so. Choosing it again must
         // still broadcast the marker and send the request.
         t->Add(8, 6.0f, 40);
         t->AddNoMarker(9);
         t->events.Take();
         ChCliSetActiveQuest(8);
         t->Expect(22, {{1, "8"}, {2, "0"}});
         auto moved = t->QuestRecs(GameEvtCharActiveQuestMarker::kNumber);
         ASSERT_EQ(moved.size(), 1u);
         EXPECT_EQ(moved[0]->questId, 8u);
         EXPECT_EQ(moved[0]->marker.x, 6.0f);
         EXPECT_EQ(moved[0]->mapId, 40u);
       }},
      {"84 before the details changes nothing; after 76 it replaces detail 2",
       [](ChCliQuestTest* t) {
         t->AddNoMarker(9);
         t->events.Take();
         t->Send(84, {{1, "9"}, {2, "\"early\""}});
         EXPECT_TRUE(t->events.Events().empty());
         ChCliQuestDetails d{};
         // For a quest in the log that has no details yet the answer is 0; a quest not in the log
         // is an assertion instead.
         EXPECT_EQ(ChCliGetQuestDetails(9, &d), 0);
         t->Send(76, {{1, "9"}, {2, "\"one\""}, {3, "\"two\""}});
         t->Send(84, {{1, "9"}, {2, "\"late\""}});
         ASSERT_EQ(ChCliGetQuestDetails(9, &d), 1);
         EXPECT_EQ(QuestStr(d.detail1), u"one");
         EXPECT_EQ(QuestStr(d.detail2), u"late");
         EXPECT_EQ(QuestStr(d.third), u"") << "80 sent no third text";
         auto details = t->QuestRecs(GameEvtCharQuestDetails::kNumber);
         // One event comes from 76 and one from the later 84. The early 84 was dropped, not kept
         // for later, so it adds none.
         ASSERT_EQ(details.size(), 2u);
         EXPECT_EQ(details[1]->flags & CH_CLI_QUEST_HAS_DETAILS, CH_CLI_QUEST_HAS_DETAILS);
       }},
      {"74 for quest 100 on empty bits: 4 words, bit 4 of word 3, and the quest leaves",
       [](ChCliQuestTest* t) {
         t->Add(100);
         // Quest 100 lies in word 100 / 32 = 3 at bit 100 % 32 = 4, so the empty array has to grow
         // to four words with the first three zero.
         t->Send(74, {{1, "100"}});
         const ChCliBits bits = ChCliGetQuestDoneBits();
         ASSERT_EQ(bits.count, 4u);
         EXPECT_EQ(std::vector<uint32_t>(bits.words, bits.words + 4), (std::vector<uint32_t>{0, 0, 0, 1u << 4}));
         EXPECT_EQ(t->Removed(), std::vector<uint32_t>{100});
         EXPECT_TRUE(t->QuestIds().empty());
         EXPECT_EQ(ChCliGetActiveQuest(nullptr), 0) << "the completed quest was the active one";
       }},
      {"75 replaces the completed bits whole",
       [](ChCliQuestTest* t) {
         t->Send(74, {{1, "100"}});
         // The eight bytes are two little-endian words: 03000000 is 3 and 00000080 is 0x80000000.
         // The count falls from the four words left by quest 100 to two, so the new bits are not
         // merged into the old.
         t->Send(75, {{2, "hex:0300000000000080"}});
         const ChCliBits bits = ChCliGetQuestDoneBits();
         EXPECT_EQ(std::vector<uint32_t>(bits.words, bits.words + bits.count),
                   (std::vector<uint32_t>{3, 0x80000000u}));
       }},
      {"82 removes a present quest and announces an absent one too",
       [](ChCliQuestTest* t) {
         t->Add(3);
         // Adding 4 last makes it the active quest, so removing 3 must not clear it.
         t->Add(4);
         t->Send(82, {{1, "3"}});
         t->Send(82, {{1, "55"}});
         EXPECT_EQ(t->Removed(), (std::vector<uint32_t>{3, 55}));
         EXPECT_EQ(t->QuestIds(), std::vector<uint32_t>{4});
         EXPECT_EQ(ChCliGetActiveQuest(nullptr), 1) << "quest 4 stays active";
       }},
      {"after ClearActiveQuest: none, map 877, 0x1000014B and request 20",
       [](ChCliQuestTest* t) {
         t->Add(5);
         ChCliClearActiveQuest();
         t->Expect(20);
         EXPECT_EQ(t->events.Of<GameEvtCharActiveQuestCleared>().size(), 1u);
         // Filled with nonsense on purpose: the checks below then prove that the query writes the
         // whole position even when it answers 0.
         ChCliQuestPosition p{9, {1, 1, 1, 1}, 9};
         EXPECT_EQ(ChCliGetActiveQuest(&p), 0);
         EXPECT_EQ(p.questId, 0u);
         EXPECT_TRUE(std::isinf(p.marker.x) && std::isinf(p.marker.y));
         EXPECT_EQ(p.mapId, CH_CLI_MAP_NONE);
       }},
      {"81 moves every marker and broadcasts only for the active quest",
       [](ChCliQuestTest* t) {
         t->Add(1);
         t->AddNoMarker(2);
         t->events.Take();
         // Quest 1 is the active one, so this move is stored silently. That it was stored shows
         // only at the end, where choosing quest 2 sends flag 0 rather than 1.
         t->Send(81, {{1, "2"}, {2, QuestBits(9.0f)}, {4, "5"}});
         EXPECT_TRUE(t->events.Events().empty());
         t->Send(81, {{1, "1"}, {2, QuestBits(8.0f)}, {4, "6"}});
         auto moved = t->QuestRecs(GameEvtCharActiveQuestMarker::kNumber);
         ASSERT_EQ(moved.size(), 1u);
         EXPECT_EQ(moved[0]->questId, 1u);
         EXPECT_EQ(moved[0]->marker.x, 8.0f);
         ChCliSetActiveQuest(2);
         t->Expect(22, {{1, "2"}, {2, "0"}});  // quest 2 has a marker since 81
       }},
      {"77 sets flag bit 1 and the marker; 83 makes the quest active",
       [](ChCliQuestTest* t) {
         t->AddNoMarker(4);
         t->AddNoMarker(5);
         t->Send(77, {{1, "4"}, {2, QuestBits(3.0f)}, {3, "2"}, {4, "7"}});
         auto set = t->QuestRecs(GameEvtCharQuestMarkerSet::kNumber);
         ASSERT_EQ(set.size(), 1u);
         // An exact comparison: 80 set no flags, so the marker bit must be the only one.
         EXPECT_EQ(set[0]->flags, CH_CLI_QUEST_MARKER_SET);
         EXPECT_EQ(set[0]->marker.plane, 2u);
         EXPECT_EQ(set[0]->mapId, 7u);
         t->Send(83, {{1, "5"}, {2, QuestBits(1.0f)}, {4, "8"}});
         auto act = t->QuestRecs(GameEvtCharQuestActivated::kNumber);
         ASSERT_EQ(act.size(), 1u);
         EXPECT_EQ(act[0]->mapId, 8u);
         ChCliQuestPosition p;
         ASSERT_EQ(ChCliGetActiveQuest(&p), 1);
         EXPECT_EQ(p.questId, 5u);
       }},
      {"the texts of ChCliGetQuestInfo are empty strings, never null",
       [](ChCliQuestTest* t) {
         t->AddNoMarker(11, {});
         // Starts with null texts and a flag set, so that the expected values can come only from
         // the query.
         ChCliQuestInfo info{nullptr, nullptr, 1};
         ChCliGetQuestInfo(11, &info);
         EXPECT_EQ(QuestStr(info.name), u"");
         EXPECT_EQ(QuestStr(info.description), u"");
         EXPECT_EQ(info.flags, 0u);
       }},
      {"78: the reward's value list",
       [](ChCliQuestTest* t) {
         // The fields do not land in order: field 1 goes to a, field 2 to c and field 3 to b. A
         // message without fields still broadcasts, with a null item.
         t->Send(78, {{1, "1"}, {2, "2"}, {3, "3"}});
         t->Send(78, {});
         auto r = t->events.Of<GameEvtCharQuestReward>();
         ASSERT_EQ(r.size(), 2u);
         const auto* one = r[0]->RecordAs<GameEvtCharQuestReward>();
         ASSERT_EQ(one->n, 1u);
         EXPECT_EQ(one->item->a, 1u);
         EXPECT_EQ(one->item->b, 3u);
         EXPECT_EQ(one->item->c, 2u);
         EXPECT_EQ(r[1]->RecordAs<GameEvtCharQuestReward>()->item, nullptr);
       }},
      {"18 and 19 carry the quest id",
       [](ChCliQuestTest* t) {
         // The quest has to be in the log first, since ChCliSendMsg18 asserts on an id it does not
         // find.
         t->Add(12);
         ChCliSendMsg18(12);
         ChCliSendMsg19(12);
         t->Expect(18, {{1, "12"}});
         t->Expect(19, {{1, "12"}});
       }},
      {"188 twice keeps the first entry",
       [](ChCliQuestTest* t) {
         t->Send(188, {{1, "3"}, {2, "1"}, {3, "\"first\""}});
         t->Send(188, {{1, "3"}, {2, "2"}, {3, "\"second\""}});
         t->Send(188, {{1, "1"}, {2, "0"}});
         auto added = t->events.Of<GameEvtCharMissionAdded>();
         // Three messages but two events: the repeated id 3 is ignored without a broadcast.
         ASSERT_EQ(added.size(), 2u);
         const auto* rec = added[0]->RecordAs<GameEvtCharMissionAdded>();
         EXPECT_EQ(rec->id, 3u);
         EXPECT_EQ(QuestStr(rec->text), u"first");
         EXPECT_EQ(rec->flags, 1u);
         ChCliMissionInfo m;
         ChCliGetMissionEntry(3, &m);
         EXPECT_EQ(QuestStr(m.text), u"first");
         EXPECT_EQ(m.flags, 1u);
         ChCliGetMissionEntry(1, &m);
         EXPECT_EQ(QuestStr(m.text), u"");
         uint32_t cursor = 0;
         // Entries are walked by ascending id, although 3 arrived before 1.
         EXPECT_EQ(ChCliNextMissionId(&cursor), 1u);
         EXPECT_EQ(ChCliNextMissionId(&cursor), 3u);
         EXPECT_EQ(ChCliNextMissionId(&cursor), CH_CLI_END);
       }},
      {"189 marks and 190 rewrites a present entry only",
       [](ChCliQuestTest* t) {
         t->Send(188, {{1, "3"}, {2, "1"}, {3, "\"a\""}});
         t->Send(189, {{1, "4"}});
         t->Send(190, {{1, "4"}, {2, "\"x\""}});
         EXPECT_TRUE(t->events.Of<GameEvtCharMissionMarked>().empty());
         EXPECT_TRUE(t->events.Of<GameEvtCharMissionText>().empty());
         t->Send(189, {{1, "3"}});
         t->Send(190, {{1, "3"}, {2, "\"b\""}});
         ChCliMissionInfo m;
         ChCliGetMissionEntry(3, &m);
         // Message 188 set flag 1 and 189 adds bit 1, giving 3. The new text from 190 leaves the
         // flags alone.
         EXPECT_EQ(m.flags, 3u);
         EXPECT_EQ(QuestStr(m.text), u"b");
         ASSERT_EQ(t->events.Of<GameEvtCharMissionMarked>().size(), 1u);
         EXPECT_EQ(t->events.Of<GameEvtCharMissionMarked>()[0]->RecordAs<GameEvtCharMissionMarked>()->id, 3u);
         ASSERT_EQ(t->events.Of<GameEvtCharMissionText>().size(), 1u);
       }},
  };
  for (const QuestCase& c : cases) {
    SCOPED_TRACE(c.name);
    ChCliReset();
    // ChCliReset keeps the completed bits, so they are freed by hand; otherwise the words left by
    // one case would reach the next.
    ctx->questDoneBits.FreeStorage();
    // Comes after the reset so that a case starts with no kept events, whether from the case
    // before or from the reset.
    events.Take();
    c.run(this);
    // A request that the case did not match with Expect fails here, which also checks the cases
    // that should send nothing.
    rig.ExpectNothingMore();
    // A failed ASSERT leaves only the lambda it stands in, so the loop has to look for it and
    // stop.
    if (HasFatalFailure()) return;
  }
}

// Server messages that name a quest the log does not hold, 80 claiming the
// details and 74 past the ids the completed bits take are dropped with one
// log line and change nothing.
TEST_F(ChCliQuestTest, MessagesForQuestsNotInTheLogAreDropped) {
  const std::vector<Refusal> rows = {
      {"ChCliQuestSetDetails", 76, {{1, "9"}, {2, "\"a\""}, {3, "\"b\""}}},
      {"ChCliQuestSetMarker", 77, {{1, "9"}, {2, QuestBits(1.0f)}, {4, "3"}}},
      {"ChCliQuestMoveMarker", 81, {{1, "9"}, {2, QuestBits(1.0f)}, {4, "3"}}},
      {"ChCliQuestActivate", 83, {{1, "9"}, {2, QuestBits(1.0f)}, {4, "3"}}},
      {"ChCliQuestSetDetail2", 84, {{1, "9"}, {2, "\"a\""}}},
      {"ChCliQuestAddNoMarker", 80, {{1, "4"}, {2, "1"}, {3, "\"n\""}}},
      {"ChCliQuestComplete", 74, {{1, "65536"}}},
  };
  // The one quest held, also active and on map 12, is there to reveal damage: a refused message
  // that touched the log, the active quest or its map would show in the checks below.
  Add(8);
  ExpectRefused(rows);
  EXPECT_EQ(QuestIds(), std::vector<uint32_t>{8});
  // Id 65536 is refused before the array grows, so not even empty words are left behind.
  EXPECT_EQ(ChCliGetQuestDoneBits().count, 0u);
  ChCliQuestPosition p;
  ASSERT_EQ(ChCliGetActiveQuest(&p), 1);
  EXPECT_EQ(p.questId, 8u);
  EXPECT_EQ(p.mapId, 12u);
}

// The windows' calls that name a quest or mission not held are their fault.
TEST_F(ChCliQuestTest, CallsNamingAQuestNotInTheLogStop) {
  ChCliQuestInfo info;
  ChCliQuestDetails details;
  ChCliMissionInfo mission;
  EXPECT_XQ_ASSERT(ChCliGetQuestInfo(4, &info), "not in the quest log");
  EXPECT_XQ_ASSERT(ChCliGetQuestDetails(4, &details), "not in the quest log");
  EXPECT_XQ_ASSERT(ChCliSetActiveQuest(4), "not in the quest log");
  EXPECT_XQ_ASSERT(ChCliSendMsg18(4), "not in the quest log");
  EXPECT_XQ_ASSERT(ChCliGetMissionEntry(4, &mission), "does not exist");
  // The assertions fire before anything is sent, so neither 22 nor 18 reaches the server for an
  // unknown quest.
  rig.ExpectNothingMore();
}

// The reset empties the log, the active quest and the missions; the
// completed bits stay.
TEST_F(ChCliQuestTest, ResetKeepsOnlyTheCompletedBits) {
  Add(3);
  // Completes a quest that was never in the log, so quest 3 is still held and active when the
  // reset comes. Its bit lies in word 40 / 32 = 1, hence the two words expected at the end.
  Send(74, {{1, "40"}});
  Send(188, {{1, "3"}, {2, "1"}, {3, "\"a\""}});
  ChCliReset();
  EXPECT_TRUE(QuestIds().empty());
  EXPECT_EQ(ChCliGetActiveQuest(nullptr), 0);
  uint32_t cursor = 0;
  EXPECT_EQ(ChCliNextMissionId(&cursor), CH_CLI_END);
  EXPECT_EQ(ChCliGetQuestDoneBits().count, 2u);
}

}  // namespace
