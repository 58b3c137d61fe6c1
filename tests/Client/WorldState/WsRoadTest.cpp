// The road of entering a map, end to end through the real clients: the
// connection layer's events handed to the mission client, the game servers'
// scripts (tests/support/loopback/scripts, the same files the loopback tool
// runs by hand) sent through the real packer and parser, what the clients
// send decoded as the server reads it, and every step checked through the
// clients' accessors and the game events they broadcast. The session's
// first half is here, its second in WsRoadLeaveTest.cpp.
#include "Client/Const/ConstApi.h"
#include "Engine/Text/TextApi.h"
#include "support/worldstate/WsRoadKit.h"

#include <string>
#include <vector>

namespace {

std::string RoadFirstHex(const uint8_t* bytes, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s = "hex:";
  for (size_t i = 0; i < n; ++i) s += kDigits[bytes[i] >> 4], s += kDigits[bytes[i] & 15];
  return s;
}

}  // namespace

// The session's first half, strict or with the duplicates in `extras`.
void WsRoadKit::RoadToTheTrade() {
  const uint8_t identity[16] = {0xB1};
  MsCliSetCharacterName(u"Yara");
  MsCliSetIdentity(identity);
  ChCliContext* characters = ChCliGetContext();
  ASSERT_NE(characters, nullptr);

  // Travel and connect: the connection layer's answers.
  Travelled(WS_ROAD_MAP, 3, 0xC0FFEE01);
  if (strict) EXPECT_EQ(g_msConnCalls, std::vector<std::string>{"connect 1 33 3 3237998081"});
  Connected(3);
  ASSERT_NO_FATAL_FAILURE(Stage(first, &at, "enter"));
  if (strict) {
    EXPECT_EQ(EventNumbers({kConnecting, kResult, kEntered, kClosed}),
              (std::vector<uint32_t>{kConnecting, kResult, kEntered}));
    EXPECT_EQ(MsCliGetMapId(), WS_ROAD_MAP);
    EXPECT_EQ(MsCliIsReconnectableKind(ConstGetMission(WS_ROAD_MAP)->words[MISSION_W_KIND]), 0u)
        << "the session's map is a town, which the travel does not rejoin";
  }

  // The maps' stamps (a group: built here), then the maps the client knows.
  Serve(WsRoadStamps());
  if (strict) {
    uint8_t known[MS_CLI_CACHE_KNOWN_BYTES] = {};
    known[WS_ROAD_MAP / 8] = uint8_t(1u << (WS_ROAD_MAP % 8));
    Expect(153, {{2, RoadFirstHex(known, sizeof known)}});
    rig.ExpectNothingMore();
    EXPECT_EQ(MsCliManCacheMatches(WS_ROAD_MAP, 0), 1);
  }

  // The instance is ready: the reconnect timer runs, but a town travelled
  // to leaves no record to rejoin from (the redirect's, later, does).
  ASSERT_NO_FATAL_FAILURE(Stage(first, &at, "ready"));
  if (strict) {
    EXPECT_FALSE(archive.Has(MS_CLI_RECONNECT_FILE, 0));
    EXPECT_TRUE(ctx->connFlags & MS_CLI_CONN_RECONNECT_TIMER);
  }

  // What outlives the map (checked after the close).
  ASSERT_NO_FATAL_FAILURE(Stage(first, &at, "kept"));
  questBits = ChCliGetQuestDoneBits().count;
  labelCells = ItCliCtx()->labelCells;
  if (strict) {
    EXPECT_GT(questBits, 0u);
    EXPECT_EQ(characters->progressBits[0].Count(), 1u);
    EXPECT_NE(ChCliGetTitleRank(3), nullptr);
    EXPECT_GT(labelCells, 0u);
    EXPECT_EQ(AcctUnlocksComplete(), 1u);
  }
  AcctTemplateScan(ACCT_TEMPLATE_SKILL);
  ASSERT_EQ(AcctTemplateScanned(ACCT_TEMPLATE_SKILL), 1);

  // Players and their agents enter; the own character is player 3's.
  ASSERT_NO_FATAL_FAILURE(Stage(first, &at, "agents"));
  if (strict) {
    for (uint32_t agent : {10u, 11u}) EXPECT_EQ(AgIsAgentPresent(agent), 1) << agent;
    EXPECT_EQ(ChCliFindPlayerByName(u"Ann"), 4u);
    ASSERT_NE(characters->ownObject, nullptr);
    EXPECT_EQ(characters->ownObject->agentId, 10u);
    ExpectAt(11, 6400, 6144);
  }

  // The server world moves Ann in steps of 250 ms; the client world follows
  // in frames of 25 ms: 144 units north, then 144 west.
  ASSERT_NO_FATAL_FAILURE(Stage(first, &at, "moves", [](uint32_t id) {
    if (id == 31)
      for (int f = 0; f < 10; ++f) ClientFrame(25);
  }));
  if (strict) {
    // The client world may trail the server's by up to 50 ms (14.4 units).
    ExpectAt(11, 6256, 6288, 14.5f);
    EXPECT_TRUE(AgIsMoving(AgFind(AgWorldGet(), AG_WORLD_CLIENT, 11)));
  }

  // The player walks: the client tells the server.
  const float north[2] = {0, 1};
  ChCliWalkDirection(north, 1, 100, 0, 1);
  ASSERT_NO_FATAL_FAILURE(Stage(first, &at, "walk"));

  // A chat line goes out, as the chat window sends it, and comes back with
  // its sender's name resolved.
  CtChatEditAddLine(u"hello there");
  CommCliSendChat(u"hello there", 0);
  ASSERT_NO_FATAL_FAILURE(Stage(first, &at, "chat"));
  if (strict) {
    EXPECT_EQ(CommCliGetNextSlot(), 1u);
    const auto lines = events.Of<GameEvtCommText>();
    ASSERT_EQ(lines.size(), 1u);
    const wchar* heard = lines[0]->RecordAs<GameEvtCommText>()->text;
    ASSERT_NE(heard, nullptr);
    const std::u16string sender = TextFormatId(2729, 7, u"Yara", 0);
    EXPECT_EQ(std::u16string(heard),
              std::u16string(TextAppendId(TextFormatId(700, 10, sender.c_str(), 7, u"hello there", 0), 11)));
  }

  // The own agent's inventory: a bag and an item in it.
  ASSERT_NO_FATAL_FAILURE(Stage(first, &at, "inventory"));
  if (strict) {
    EXPECT_NE(ItCliInvFind(10), nullptr);
    ASSERT_NE(ItCliItemFind(20), nullptr);
    EXPECT_EQ(ItCliGetItemQuantity(20), 2u);
    EXPECT_EQ(ItCliGetItemSlot(20), 2u);
    EXPECT_EQ(ItCliItemFind(20)->state & IT_STATE_COMPLETE, IT_STATE_COMPLETE);
  }

  // A party of both players, the own one.
  ASSERT_NO_FATAL_FAILURE(Stage(first, &at, "party"));
  if (strict) {
    EXPECT_EQ(PyCliGetPlayerPartyId(), 5u);
    EXPECT_EQ(PyCliGetPartyMemberCount(5), 2u);
  }

  // A guild in the table.
  ASSERT_NO_FATAL_FAILURE(Stage(first, &at, "guild"));
  if (strict) {
    const std::vector<GuCliGuild*>& guilds = GuCliGetContext()->guilds;
    EXPECT_TRUE(guilds.size() > 2 && guilds[2]) << "guild 2";
  }

  // A trade: opened by the server, an item offered, ended.
  ASSERT_NO_FATAL_FAILURE(Stage(first, &at, "trade-open"));
  ASSERT_NE(TrdCliGetContext(), nullptr);
  if (strict) EXPECT_TRUE(TrdCliGetContext()->flags & TRD_FLAG_OPEN);
  const int offered = TrdCliRequestAddItem(20, 1);
  if (strict) EXPECT_EQ(offered, 1);
  ASSERT_NO_FATAL_FAILURE(Stage(first, &at, "trade-end"));
  if (strict) {
    EXPECT_FALSE(TrdCliGetContext()->flags & TRD_FLAG_OPEN);
    EXPECT_EQ(events.Of<GameEvtTradeEnded>().size(), 1u);
  }
}

namespace {

using WsRoadTest = WsRoadKit;

TEST_F(WsRoadTest, EnteringAMapEndToEnd) { Road(); }

}  // namespace
