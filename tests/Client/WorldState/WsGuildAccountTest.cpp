// make run's "guild" account: its game server's script
// (tests/support/loopback/scripts/game-guild.txt) is the plain account's
// arrival, then the own guild with the player as its leader, the message of
// the day, the history, twelve members and an alliance; the guild responder
// grants the player's guild requests. Run against the real connection layer and clients.
#include "Client/Guild/GuCliApi.h"
#include "support/worldstate/WsRunAccount.h"

#include <string>

namespace {

class WsGuildAccountTest : public WsRunAccountTest {};

TEST_F(WsGuildAccountTest, TheScriptIsThePlainArrivalThenTheGuild) {
  const LoopbackScript guild = Script("game-guild.txt");
  ExpectPlainArrival(guild, "game-guild.txt");
}

TEST_F(WsGuildAccountTest, ThePlayerLeadsTheGuildAndItsRequestsAreGranted) {
  ASSERT_NO_FATAL_FAILURE(Arrive(Script("game-guild.txt"), false, true));
  ASSERT_TRUE(StepUntil([this] {
    uint32_t ready = 0;
    InContext([&] { ready = GuCliIsDataReady(); });
    return ready != 0;
  }));
  // The members and the alliance (the script then waits ninety seconds
  // before it takes the player out of the guild, which this test leaves).
  ASSERT_TRUE(StepUntil([this] {
    uint32_t members = 0, invitations = 0;
    InContext([&] { members = GuCliCountMembers(), invitations = GuCliGetInvitationCount(0); });
    return members == 12 && invitations == 1;
  }));
  InContext([] {
    EXPECT_EQ(GuCliGetPlayerGuildIndex(), 1u);
    EXPECT_EQ(GuCliGetPlayerRank(), 5u);
    EXPECT_EQ(std::u16string(GuCliGetGuildString(0)), u"Quill [b] Keepers");
    EXPECT_EQ(GuCliGetGuildState(0), 40u);
    EXPECT_EQ(std::u16string(GuCliGetMotdAuthor()), u"Ash");
    EXPECT_NE(GuCliGetHistoryEvent(4), nullptr);
    EXPECT_EQ(GuCliGetHistoryEvent(5), nullptr);
  });
  // A new message of the day comes back from the server as set; an
  // invitation is granted (309, with the request's number).
  InContext([] {
    EXPECT_EQ(GuCliSendMotd(0, u"Raid at nine"), 1);
    EXPECT_EQ(GuCliSendMemberInvite(7, u"Rowan"), 1);
  });
  ASSERT_TRUE(StepUntil([this] {
    bool set = false;
    InContext([&] { set = std::u16string(GuCliGetMotd()) == u"Raid at nine"; });
    return set;
  }));
  InContext([] { EXPECT_EQ(std::u16string(GuCliGetMotdAuthor()), u"Hero"); });
  ASSERT_TRUE(StepUntil([this] { return SentCount(309) == 1; })) << "the invitation granted";
  ASSERT_TRUE(StepUntilInContext([] {
    const GuCliMember* gil = GuCliFindMember(u"Gil");
    return gil && gil->rank == 2;
  }));
  // A promotion makes the guest Gil a member; a removal takes Kai out.
  InContext([] {
    EXPECT_EQ(GuCliSendRequest191(8, u"Gil"), 1);
    EXPECT_EQ(GuCliSendRequest186(9, u"Kai"), 1);
  });
  ASSERT_TRUE(StepUntil([this] {
    bool done = false;
    InContext([&] {
      const GuCliMember* gil = GuCliFindMember(u"Gil");
      done = gil && gil->rank == 3 && !GuCliFindMember(u"Kai");
    });
    return done;
  }));
  ExpectNoFailures(game1.Log());
}

}  // namespace
