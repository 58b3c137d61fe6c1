// make run's "character" account: its game server's script
// (tests/support/loopback/scripts/game-character.txt) is the plain account's
// arrival, then the player character's counters, faction values,
// professions, context record and titles that the attributes window shows, run
// against the real connection layer and clients.
#include "Client/Character/ChCliApi.h"
#include "Client/Character/ChCliAttribInternal.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "support/worldstate/WsRunAccount.h"

#include <string>
#include <utility>
#include <vector>

namespace {

class WsCharacterAccountTest : public WsRunAccountTest {};

TEST_F(WsCharacterAccountTest, TheScriptIsThePlainArrivalThenTheCharacter) {
  const LoopbackScript character = Script("game-character.txt");
  ExpectPlainArrival(character, "game-character.txt");
}

// The plain arrival makes Hero's attribute record before its profession
// report, as a server does: the report refreshes the record's list.
TEST_F(WsCharacterAccountTest, ThePlainArrivalMakesTheAttributeRecordBeforeTheProfessions) {
  ASSERT_NO_FATAL_FAILURE(Arrive(Script("run.txt")));
  ASSERT_TRUE(StepUntilInContext([] { return ChCliGetPrimaryProfession(10) == 1; }));
  InContext([] { EXPECT_TRUE(ChCliHasAttributeRecord(10)); });
}

TEST_F(WsCharacterAccountTest, TheCharacterClientHoldsWhatTheAttributesWindowShows) {
  ASSERT_NO_FATAL_FAILURE(Arrive(Script("game-character.txt")));
  ASSERT_TRUE(StepUntil([this] {
    bool arrived = false;
    // The displayed tier comes last.
    InContext([&] { arrived = ChCliGetContextRecord() != nullptr && ChCliGetPlayerTitle(3) == 1; });
    return arrived;
  }));
  InContext([] {
    EXPECT_EQ(ChCliGetCharWord(0), 1500u);
    EXPECT_EQ(ChCliGetCharWord(9), 3u);
    // The standings and the points towards them, by faction.
    EXPECT_EQ(ChCliGetCharWord(1), 1200u);
    EXPECT_EQ(ChCliGetCharWord(2), 3400u);
    EXPECT_EQ(ChCliGetCharWord(11), 2500u);
    EXPECT_EQ(ChCliGetFaction1(), 5000u);
    EXPECT_EQ(ChCliGetFaction3(), 10000u);
    const GameEvtCharTitleRec* rec = ChCliGetContextRecord();
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(std::u16string(rec->name), u"Sunspear Rank");
    EXPECT_EQ(rec->value2, 120u);
    EXPECT_EQ(rec->value6, 250u);
    // The titles page's four titles and their tiers.
    uint32_t cursor = 0;
    std::vector<int32_t> titles;
    for (int32_t t = ChCliNextTitle(&cursor); t >= 0; t = ChCliNextTitle(&cursor)) titles.push_back(t);
    EXPECT_EQ(titles, (std::vector<int32_t>{3, 5, 7, 9}));
    EXPECT_EQ(ChCliGetTitleWord(3, 5), 0xFFFFFFFFu) << "title 3 at its top tier";
    EXPECT_EQ(ChCliGetTitleRankCount(), 7u);
  });
  ExpectNoFailures(game1.Log());
}

// The server answers the attribute list's requests: a raise (15) and a
// lower (14) come back as the change done, the new rank and the points left,
// so the ranks stay where the player put them once the client's own pending
// changes are taken back; a raise past the points is acknowledged alone and
// undone.
TEST_F(WsCharacterAccountTest, TheServerAnswersRaisesAndLowerings) {
  ASSERT_NO_FATAL_FAILURE(Arrive(Script("game-character.txt")));
  ASSERT_TRUE(StepUntil([this] {
    bool in = false;
    InContext([&] { in = ChCliHasAttributeRecord(10) && ChCliGetAgentAttribute(10, 4)->base == 4; });
    return in;
  }));
  int32_t expected = 0;
  InContext([&] {
    const int32_t cost = ChCliGetAgentAttribute(10, 2)->raiseCost, refund = ChCliGetAgentAttribute(10, 3)->refund;
    expected = 10 - cost + refund;
    ASSERT_GT(cost, 0);
    ASSERT_LE(cost, 10);
    ChCliAttribRaise(10, 2);
    ChCliAttribLower(10, 3);
  });
  uint32_t steps = 0;
  StepUntil([&] { return ++steps > 40; });  // long enough for the answers and the acknowledgements
  InContext([&] {
    EXPECT_EQ(ChCliGetAgentAttribute(10, 2)->base, 6);
    EXPECT_EQ(ChCliGetAgentAttribute(10, 3)->base, 2);
    EXPECT_EQ(ChCliGetAttributePoints(10), expected);
    EXPECT_EQ(ChCliGetAttributePoints2(10), 41u) << "the points earned stay";
    const AttribRecord* record = AttribFind(&ChCliGetContext()->attrib, 10);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->changes.Count(), 0u) << "both changes acknowledged";
  });
  ExpectNoFailures(game1.Log());
}

// The feats board's lists: set 3's page 0 of five entries and page 1 of
// three, held by the mission client before the notice opens the board.
TEST_F(WsCharacterAccountTest, TheMissionClientHoldsTheFeatsBoardsLists) {
  ASSERT_NO_FATAL_FAILURE(Arrive(Script("game-character.txt")));
  ASSERT_TRUE(StepUntil([this] {
    bool in = false;
    InContext([&] { in = MsCliFeatGetEntry(3, 1, 2) != nullptr; });
    return in;
  }));
  InContext([] {
    for (const auto& [page, count] : {std::pair<uint32_t, uint32_t>{0, 5}, {1, 3}}) {
      SCOPED_TRACE(page);
      uint32_t n = 0;
      while (const MsCliFeatEntry* e = MsCliFeatGetEntry(3, page, n)) {
        EXPECT_EQ(e->index, n) << "places in order";
        ++n;
      }
      EXPECT_EQ(n, count);
    }
    EXPECT_EQ(std::u16string(MsCliFeatGetEntry(3, 0, 0)->text), u"Hero's party");
    EXPECT_EQ(MsCliFeatGetEntry(3, 0, 0)->value2, 1840u);
  });
  ExpectNoFailures(game1.Log());
}

}  // namespace
