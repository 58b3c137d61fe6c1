// The communication client through the world-state kit: chat lines reach the
// server half as message 106 through the real packer, relay requests (265)
// come back through the real parser, posted texts reach the game-event
// listeners. Without an authentication connection a relay sends nothing.
#include "Client/Chat/CommCliApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcInternal.h"
#include "Net/Proto/CommMsgApi.h"
#include "support/FuzzSeeds.h"
#include "support/TestAssert.h"
#include "support/worldstate/WsKit.h"
#include "support/worldstate/WsSeeds.h"

#include <string>
#include <vector>

namespace comm_test {

std::string Quoted(const std::u16string& s) { return "\"" + std::string(s.begin(), s.end()) + "\""; }
std::u16string Words(const wchar* s) { return s ? std::u16string(s) : std::u16string(u"<null>"); }

// A line of `n` letters that says where each character sits.
std::u16string LineOf(size_t n, char16_t first = u'a') {
  std::u16string s;
  for (size_t i = 0; i < n; ++i) s += char16_t(first + i % 26);
  return s;
}

class CommCliTest : public WsKit {
 protected:
  void SetUp() override {
    MsCliStartup();
    WsKit::SetUp();
    CommCliReset();
  }
  void TearDown() override {
    CommCliReset();
    WsKit::TearDown();
  }
  void SendLine(const std::u16string& line, uint32_t target = 0) {
    CommCliSendChat(line.c_str(), target);
    Expect(106, {{1, std::to_string(target)}, {2, Quoted(line.substr(0, COMM_MSG_TEXT_CHARS - 1))}});
  }
};

TEST_F(CommCliTest, ALongLineGoesCutAndStaysWholeInTheRing) {
  const std::u16string line = LineOf(200);
  SendLine(line, 5);
  EXPECT_EQ(Words(CommCliGetLine(0)), line);
  EXPECT_EQ(CommCliGetNextSlot(), 1u);
  // The server asks for it back: without an authentication connection the
  // relay sends nothing and nothing breaks.
  Send(265, {{1, "0"}});
  EXPECT_EQ(Words(CommCliGetLine(0)), line);
}

TEST_F(CommCliTest, TheRingWrapsAfterSixteenLinesAndResetStartsAtSlotZero) {
  for (int i = 0; i < 17; ++i) SendLine(u"line " + std::u16string(1, char16_t(u'A' + i)));
  EXPECT_EQ(Words(CommCliGetLine(0)), u"line Q") << "the 17th line took slot 0";
  EXPECT_EQ(Words(CommCliGetLine(1)), u"line B");
  EXPECT_EQ(Words(CommCliGetLine(15)), u"line P");
  EXPECT_EQ(CommCliGetNextSlot(), 1u);
  EXPECT_EQ(CommCliGetLine(COMM_CLI_RING_SLOTS), nullptr);

  // Freeing empties every slot and keeps the count.
  CommCliFreeLines();
  for (uint32_t s = 0; s < COMM_CLI_RING_SLOTS; ++s) EXPECT_EQ(CommCliGetLine(s), nullptr) << s;
  EXPECT_EQ(CommCliGetNextSlot(), 1u);
  SendLine(u"after free");
  EXPECT_EQ(Words(CommCliGetLine(1)), u"after free");

  CommCliReset();
  EXPECT_EQ(CommCliGetNextSlot(), 0u);
  EXPECT_EQ(CommCliGetLine(1), nullptr);
  SendLine(u"after reset");
  EXPECT_EQ(Words(CommCliGetLine(0)), u"after reset");
}

// Between maps there is no game connection: the line is logged, not sent,
// and the ring still counts it.
TEST_F(CommCliTest, WithoutAGameConnectionTheRingStillKeepsTheLine) {
  MsgConn* const conn = GcGameConnection();
  GcGameTestSetConnection(nullptr);
  CommCliSendChat(u"unsent", 0);
  GcGameTestSetConnection(conn);
  EXPECT_TRUE(log.Has("Game message 106 not sent"));
  EXPECT_EQ(Words(CommCliGetLine(0)), u"unsent");
  SendLine(u"sent");
  EXPECT_EQ(Words(CommCliGetLine(1)), u"sent");
}

TEST_F(CommCliTest, RelayRequestsForSlotsPastTheRingOrEmptyOnesChangeNothing) {
  ASSERT_EQ(CommRelayGet(), &CommCliOnRelayRequest) << "the chat module installs its relay procedure";
  SendLine(u"kept");
  for (const char* slot : {"16", "4294967295", "3", "0"}) Send(265, {{1, slot}});
  EXPECT_EQ(Words(CommCliGetLine(0)), u"kept");
  EXPECT_EQ(CommCliGetNextSlot(), 1u);
}

TEST_F(CommCliTest, ResultCodesMapToTheirStringIds) {
  const struct {
    uint32_t code, id;
  } kCases[] = {
      {2, 1646},  {23, 501},  {28, 715},  {31, 1275}, {36, 499},   {37, 500},   {44, 1268},  {52, 1922},   {53, 1920},
      {54, 1921}, {55, 1918}, {65, 1924}, {91, 502},  {117, 1919}, {118, 1646}, {123, 1294}, {231, 83574},
      // Codes without a text.
      {0, 0},     {1, 0},     {3, 0},     {119, 0},   {232, 0},    {0xFFFFFFFF, 0},
  };
  for (const auto& c : kCases) EXPECT_EQ(CommCliGetTextId(c.code), c.id) << c.code;
}

TEST_F(CommCliTest, PostedTextsNamePlayersAndCarryTheirChannel) {
  Send(88, {{1, "3"}, {2, "\"Ann\""}});
  const std::u16string ann = Words(ChCliGetCharNameText(3));
  ASSERT_NE(ann, u"<null>");
  const struct {
    const char* what;
    uint32_t channel;
    std::u16string posted, expected;
  } kCases[] = {
      {"a player number of kind 14 becomes the name as kind 11", 14, TextFormatId(501, 14, 3, 0),
       TextFormatId(501, 11, ann.c_str(), 0)},
      {"kinds 13 and 15 likewise, other parameters stay", 7, TextFormatId(502, 13, 3, 1, 9, 15, 3, 0),
       TextFormatId(502, 10, ann.c_str(), 1, 9, 12, ann.c_str(), 0)},
      {"a player without a name gives an empty text", 10, TextFormatId(503, 14, 9, 0),
       TextFormatId(503, 8, u"", 0)},
      {"a number no player table holds gives an empty text", 2, TextFormatId(504, 14, 0x7FFFFFFF, 0),
       TextFormatId(504, 8, u"", 0)},
  };
  for (const auto& c : kCases) {
    events.Take();
    CommCliPostText(c.channel, c.posted.c_str());
    const auto got = events.Of<GameEvtCommText>();
    ASSERT_EQ(got.size(), 1u) << c.what;
    const GameEvtCommTextRec* rec = got[0]->RecordAs<GameEvtCommText>();
    EXPECT_EQ(rec->channel, c.channel) << c.what;
    EXPECT_EQ(Words(rec->text), c.expected) << c.what;
  }
  EXPECT_XQ_ASSERT(CommCliPostText(10, u"plain words"), "encoded string");
}

// Relay requests for slots in, at the end of and past the ring, after a line.
TEST_F(CommCliTest, GameSessionSeeds) {
  const std::vector<std::vector<LoopbackFieldValue>> slots = {{{1, "0"}}, {{1, "15"}}, {{1, "16"}}, {{1, "4294967295"}}};
  SendLine(u"seeded");
  std::vector<std::vector<uint8_t>> records;
  for (const auto& fields : slots) {
    Send(265, fields);
    records.push_back(wsseeds::Record(rig.table, 265, fields));
  }
  EXPECT_EQ(Words(CommCliGetLine(0)), u"seeded");
  const std::vector<uint8_t> stream = wsseeds::Stream(rig.table, records);
  ASSERT_FALSE(stream.empty());
  ExpectFuzzSeedsCurrent("GameSession", {{"comm-client", wsseeds::Whole(stream)},
                                         {"comm-client-cut", wsseeds::Cut(stream)}});
}

}  // namespace comm_test
