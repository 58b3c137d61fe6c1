// make run's "party" account: its game server's script
// (tests/support/loopback/scripts/game-party.txt) is the plain account's
// arrival, then the player's party (the player leading Ash and Bryn) and
// Cole's party beside it, the roster's heroes and call, the invitation and
// the join, run against the real connection layer and clients.
#include "Client/Character/ChCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "support/worldstate/WsRunAccount.h"

#include <map>
#include <string>

namespace {

class WsPartyAccountTest : public WsRunAccountTest {};

TEST_F(WsPartyAccountTest, TheScriptIsThePlainArrivalThenTheParty) {
  const LoopbackScript party = Script("game-party.txt");
  ExpectPlainArrival(party, "game-party.txt");
}

// Every account's arrival gives the player a party of one, led by it, as a
// server does: the start menu's party search needs the player in a party.
TEST_F(WsPartyAccountTest, ThePlainArrivalGivesThePlayerAPartyOfOne) {
  ASSERT_NO_FATAL_FAILURE(Arrive(Script("run.txt")));
  ASSERT_TRUE(StepUntil([this] { return SentCount(35) == 1; }));
  InContext([] {
    EXPECT_EQ(PyCliGetPlayerPartyId(), 5u);
    EXPECT_EQ(PyCliTestFlag7(), 1) << "the player leads";
    ASSERT_EQ(PyCliGetPartyMemberCount(0), 1u);
    EXPECT_EQ(PyCliGetPartyMember(0, 0)->player, 3u);
    EXPECT_EQ(PyCliGetPartyMember(0, 0)->flags & 1, 1u) << "present on the map";
  });
}

TEST_F(WsPartyAccountTest, ThePlayerLeadsAshAndBryn) {
  ASSERT_NO_FATAL_FAILURE(Arrive(Script("game-party.txt")));
  // Cole's party, the last one built: the parties are in.
  ASSERT_TRUE(StepUntil([this] {
    bool in = false;
    InContext([&] { in = PyCliGetPartyMemberCount(6) == 1; });
    return in;
  }));
  InContext([] {
    EXPECT_EQ(PyCliGetPlayerPartyId(), 5u);
    EXPECT_EQ(PyCliTestFlag7(), 1) << "the player leads";
    ASSERT_EQ(PyCliGetPartyMemberCount(0), 3u);
    EXPECT_EQ(PyCliGetPartyMember(0, 0)->player, 3u);
    // They stand on the map: present (flag bit 0), so their rows follow their agents.
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(PyCliGetPartyMember(0, i)->flags & 1, 1u) << i;
    EXPECT_EQ(std::u16string(ChCliGetPlayerEntryName(4)), u"Ash");
    EXPECT_EQ(std::u16string(ChCliGetPlayerEntryName(5)), u"Bryn");
    EXPECT_EQ(ChCliGetPlayerAgent(5), 21u);
  });
  // A player's record carries no level: the party rows read the level the
  // server sets on each agent's view, Hero's that of the counters (20), not 0.
  EXPECT_TRUE(StepUntil([this] {
    std::map<uint32_t, uint32_t> levels;
    for (const MsgRecordedCall& call : av->CallsOf("AvCharSetLevel"))
      if (call.args.size() >= 2) levels[call.args[0].u32] = call.args[1].u32;
    return levels == std::map<uint32_t, uint32_t>{{10, 20}, {20, 18}, {21, 16}, {22, 20}};
  }));
  // The roster's block: Bryn's call, the pool's heroes.
  ASSERT_TRUE(StepUntil([this] {
    uint32_t called = 0;
    InContext([&] {
      uint32_t slot = 0;
      if (PyCliFindPartyMember(0, 5, &slot)) called = PyCliGetPartyMember(0, slot)->value;
    });
    return called == 13;
  }));
  // The party search: a request to Fenn's entry (179), then the own party
  // advertised anew (177).
  ASSERT_TRUE(StepUntil([this] {
    bool listed = false;
    InContext([&] { listed = PyCliFindSearchEntry(2) != nullptr && PyCliGetOwnSearchId() == 1; });
    return listed;
  }));
  InContext([] { EXPECT_EQ(PyCliSearchRequest(2), 1); });
  InContext([] { EXPECT_EQ(PyCliSearchPost(1, u"Come along", 0), 1); });
  // The invitation by name (168) lets Dara join, which fills the party to
  // the map's limit; Cole's party invites, and the accept (163) is answered
  // with the invitation's end: the parties do not fit in one.
  InContext([] { EXPECT_EQ(PyCliSendMsg168(u"Dara"), 1); });
  ASSERT_TRUE(StepUntil([this] {
    bool linked = false;
    InContext([&] {
      Array<uint32_t> first;
      PyCliCollectFirstParties(&first);
      linked = first.Count() == 1 && first[0] == 6;
    });
    return linked;
  }));
  InContext([] { EXPECT_EQ(PyCliAcceptParty(6), 1); });
  ExpectScriptRunsToItsEnd(game1.Log());
  ExpectNoFailures(game1.Log());
  // The script's end is the server's: its last messages may still be on
  // their way to the client.
  EXPECT_TRUE(StepUntil([this] {
    bool ended = false;
    InContext([&] {
      Array<uint32_t> first;
      PyCliCollectFirstParties(&first);
      ended = first.Count() == 0;
    });
    return ended;
  }));
  InContext([] {
    // The party never grows past map 33's limit, heroes and henchmen counted.
    EXPECT_EQ(PyCliGetPartyMemberCount(0), 4u) << "Dara joined, Cole did not";
    EXPECT_EQ(PyCliGetPartyHeroCount(0), 0u);
    EXPECT_EQ(PyCliGetPartyListBCount(0), 0u);
    EXPECT_EQ(PyCliGetPartyMemberCount(6), 1u) << "Cole's party stays his";
    EXPECT_EQ(ChCliGetHeroLimit(), 3u);
  });
}

}  // namespace
