// The session of entering a map, its second half (the first is in
// WsRoadTest.cpp): the cinematic, the redirect, the close that empties
// every per-instance state and the rejoin; then the whole session again
// with every server message sent twice.
#include "Base/rtl/TimeApi.h"
#include "support/worldstate/WsRoadKit.h"

#include <random>
#include <string>
#include <utility>
#include <vector>

// The session's second half: from the cinematic to the close and the rejoin.
void WsRoadKit::RoadToTheClose() {
  ChCliContext* characters = ChCliGetContext();
  ASSERT_NE(characters, nullptr);
  // A cinematic, until the camera query that reaches its last event ends it.
  ASSERT_NO_FATAL_FAILURE(Stage(first, &at, "cinematic"));
  if (strict) {
    EXPECT_TRUE(CiCliIsActive());
    EXPECT_EQ(events.Of<GameEvtCinematicBegun>().size(), 1u);
  }
  // The game view asks for the camera while a cinematic runs.
  const uint32_t halfway = CiCliIsActive() ? Camera(0.5f) : 0;
  const uint32_t end = CiCliIsActive() ? Camera(1.0f) : 0;
  if (strict) {
    EXPECT_EQ(halfway & CI_CAMERA_ENDED, 0u);
    EXPECT_EQ(end & CI_CAMERA_ENDED, CI_CAMERA_ENDED);
    EXPECT_FALSE(CiCliIsActive());
    EXPECT_EQ(events.Of<GameEvtCinematicEnded>().size(), 1u);
  }

  // A redirect to the second server: it connects there; the old connection
  // says goodbye (the connection layer's, not on the rig) and is lost.
  g_msConnCalls.clear();
  ASSERT_NO_FATAL_FAILURE(Stage(first, &at, "redirect"));
  if (strict) EXPECT_EQ(g_msConnCalls, std::vector<std::string>{"connect 1 33 4 3237998082"});
  ASSERT_EQ(first[at++].name, "goodbye");
  EXPECT_EQ(at, first.size()) << "stages of the first server left";
  Closed(1);
  Connected(4);
  ASSERT_NO_FATAL_FAILURE(Stage(second, &at2, "enter"));
  ASSERT_EQ(second[at2++].name, "farewell");
  EXPECT_EQ(at2, second.size());
  if (strict) {
    EXPECT_TRUE(ctx->instanceFlags & MS_CLI_FLAG_IN_GAME);
    EXPECT_EQ(ctx->nextServer.serverValue, 0xC0FFEE02u);
    EXPECT_EQ(EventNumbers({kConnecting, kResult, kEntered, kClosed}),
              (std::vector<uint32_t>{kConnecting, kResult, kEntered, kConnecting, kClosed,
                                     kResult, kEntered}));
  }
  EXPECT_EQ(served, WsRoadServerMessages().size()) << "the session's messages as WsRoadServerMessages lists them";
  if (served < extras.size())
    for (const WsRoadMsg& m : extras[served]) Deliver(m);

  // The server closes the connection with code 7 (its farewell ends a real
  // connection; here the connection layer's loss is posted). The agent view, which
  // would clear the agent world as the map goes, is not built: its clear is
  // called here in its place.
  const uint32_t friends = FriendGetTotal();
  ASSERT_GT(friends, 0u);
  Closed(7);
  AgWorldClear(1);
  EXPECT_FALSE(ctx->instanceFlags & MS_CLI_FLAG_IN_GAME);
  // Every per-instance state is empty.
  for (uint32_t agent : {10u, 11u}) EXPECT_EQ(AgIsAgentPresent(agent), 0) << agent;
  EXPECT_EQ(ItCliInvFind(10), nullptr);
  EXPECT_EQ(ItCliItemFind(20), nullptr);
  EXPECT_EQ(PyCliGetPlayerPartyId(), 0u);
  EXPECT_EQ(PyCliGetContext()->parties.Count(), 0u);
  EXPECT_FALSE(TrdCliGetContext()->flags & TRD_FLAG_OPEN);
  EXPECT_FALSE(CiCliIsActive());
  EXPECT_EQ(CiCliGetContext()->cinematic, nullptr);
  EXPECT_EQ(CommCliGetNextSlot(), 0u) << "the communication ring starts again at slot 0";
  EXPECT_EQ(CommCliGetLine(0), nullptr);
  EXPECT_EQ(characters->ownObject, nullptr);
  EXPECT_EQ(characters->players.Count(), 0u);
  EXPECT_TRUE(GuCliGetContext()->guilds.empty());
  // What the process keeps.
  EXPECT_EQ(FriendGetTotal(), friends);
  EXPECT_EQ(std::u16string(CtChatEditOlder()), u"hello there");
  CtChatEditEndBrowse();
  // What the clients keep.
  EXPECT_EQ(AcctTemplateScanned(ACCT_TEMPLATE_SKILL), 1);
  AcctTemplateForget(ACCT_TEMPLATE_SKILL);
  if (strict) {
    EXPECT_EQ(ChCliGetQuestDoneBits().count, questBits);
    EXPECT_EQ(characters->progressBits[0].Count(), 1u);
    ASSERT_NE(ChCliGetTitleRank(3), nullptr);
    EXPECT_EQ(ChCliGetTitleRank(3)->value, 57u);
    EXPECT_EQ(ItCliCtx()->labelCells, labelCells);
    EXPECT_EQ(AcctUnlocksComplete(), 1u);
    // The reconnect record is written at the close: within 10 minutes the
    // client rejoins from it.
    ASSERT_TRUE(archive.Has(MS_CLI_RECONNECT_FILE, 0));
    g_msConnCalls.clear();
    TimeAdvanceFake(9 * 60000);
    ASSERT_EQ(MsCliReconnect(), 1);
    EXPECT_EQ(g_msConnCalls, std::vector<std::string>{"connect 1 33 4 3237998082"});
    // The connection events of the whole session, in the order of the scripts.
    EXPECT_EQ(EventNumbers({kConnecting, kResult, kEntered, kClosed}),
              (std::vector<uint32_t>{kConnecting, kResult, kEntered, kConnecting, kClosed, kResult, kEntered, kClosed,
                                     kConnecting}));
    EXPECT_EQ(log.Lines(), std::vector<std::string>{}) << "a well-formed session refuses nothing";
  }
}

namespace {

// The same session with every server message sent once more at a random
// position: nothing asserts, and the state the close empties is empty.
class WsRoadTwiceTest : public WsRoadKit, public testing::WithParamInterface<uint32_t> {};

TEST_P(WsRoadTwiceTest, EveryMessageTwice) {
  size_t firstServer = 0;
  const std::vector<WsRoadMsg> all = WsRoadServerMessages(&firstServer);
  std::mt19937 random(GetParam());
  extras.assign(all.size() + 1, {});
  std::vector<std::pair<size_t, size_t>> placed;  // {position, message}
  for (size_t i = 0; i < all.size(); ++i) {
    const size_t p = std::uniform_int_distribution<size_t>(0, all.size())(random);
    extras[p].push_back(all[i]);
    placed.push_back({p, i});
  }
  strict = false;
  Road();
  // Refusals that a duplicate always meets: an agent that entered twice
  // (the agent world outlives the redirect), an inventory created twice
  // while the first server's instance lasts.
  const struct {
    uint32_t id;
    const char* line;
    bool sameInstance;
  } kRefusals[] = {{33, "agent id taken", false}, {327, "the inventory exists", true}};
  for (const auto& r : kRefusals) {
    size_t expected = 0;
    for (auto [p, i] : placed)
      if (all[i].id == r.id) expected += !r.sameInstance || (p < firstServer) == (i < firstServer);
    EXPECT_EQ(log.Count(r.line), expected) << r.line;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, WsRoadTwiceTest, testing::Range(1u, 21u));

}  // namespace
