// make run's "character" account: its game server's script
// (tests/support/loopback/scripts/game-character.txt) is the plain account's
// arrival, then the player character's counters, faction values,
// professions and context record that the attributes window shows, run
// against the real connection layer and clients.
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "support/worldstate/WsRunAccount.h"

#include <string>

namespace {

class WsCharacterAccountTest : public WsRunAccountTest {};

TEST_F(WsCharacterAccountTest, TheScriptIsThePlainArrivalThenTheCharacter) {
  const LoopbackScript character = Script("game-character.txt");
  ExpectPlainArrival(character, "game-character.txt");
}

TEST_F(WsCharacterAccountTest, TheCharacterClientHoldsWhatTheAttributesWindowShows) {
  ASSERT_NO_FATAL_FAILURE(Arrive(Script("game-character.txt")));
  ASSERT_TRUE(StepUntil([this] {
    bool arrived = false;
    InContext([&] { arrived = ChCliGetContextRecord() != nullptr; });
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
  });
  ExpectNoFailures(game1.Log());
}

}  // namespace
