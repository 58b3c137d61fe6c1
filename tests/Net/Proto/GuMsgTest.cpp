// The guild protocol block: its rows reach the guild client (the recording
// fake in slot 15) and the guild senders' records reach the server.
#include "GameMsgPair.h"
#include "GuProto.h"
#include "GuProtoFake.h"
#include "Net/Proto/GuMsgApi.h"

#include <functional>
#include <set>

namespace {

using namespace gamemsg;

const Table kGu = {g_GuRows, g_GuRowCount};

class GuMsgTest : public BlockTest<GuClient, GuClientRecorder, GuClientGet, GuClientSet> {
 protected:
  ServerView& View() override {
    static ServerView view(0x77, {kGu});
    return view;
  }
};

TEST(GuMsgTable, IdsAndFormatsWithoutFields) {
  EXPECT_EQ(Ids(kGu, true), Range(281, 311));
  EXPECT_EQ(Ids(kGu, false), Range(186, 198));
  const std::set<uint32_t> bare = {284, 287, 308, 311};
  for (uint32_t i = 0; i < g_GuRowCount; ++i)
    EXPECT_EQ(g_GuRows[i].words == 1, bare.count(g_GuRows[i].id) == 1) << g_GuRows[i].id;
}

TEST_F(GuMsgTest, EveryIncomingIdReachesItsOperation) {
  ExpectEveryRowReaches(kGu, 147, [](uint32_t id) -> std::string { return "GuCliRecvMsg" + std::to_string(id); });
}

std::vector<uint8_t> Key(uint8_t first) {
  std::vector<uint8_t> k;
  for (uint8_t i = 0; i < 16; ++i) k.push_back(uint8_t(first + i));
  return k;
}

// Keys, texts and the runs of numbers after a record's texts.
TEST_F(GuMsgTest, HandlersPassTheirFields) {
  ExpectCalls({
      {"281", Rec(281).W(5).B(Key(0xF0)).W(2).W(0xFFFFFFFF).b, "GuCliRecvMsg281",
       {U(5), By(Key(0xF0)), U(2), U(0xFFFFFFFF)}},
      {"282", Rec(282).B(Key(1)).b, "GuCliRecvMsg282", {By(Key(1))}},
      {"283", Rec(283).W(6).B(Key(2)).W(1).b, "GuCliRecvMsg283", {U(6), By(Key(2)), U(1)}},
      {"284", Rec(284).b, "GuCliRecvMsg284", {}},
      {"285", Rec(285).W(1).W(2).W(3).W(4).T(u"Ada", 32).T(u"ADA", 6).W(7).W(8).W(9).W(10).W(11).W(12).W(13).b,
       "GuCliRecvMsg285", {U(1), U(2), U(3), U(4), Tx(u"Ada"), Tx(u"ADA"), Ws({7, 8, 9, 10, 11, 12, 13})}},
      {"287", Rec(287).b, "GuCliRecvMsg287", {}},
      {"290", Rec(290).W(4).T(std::u16string(63, u'm'), 64).b, "GuCliRecvMsg290",
       {U(4), Tx(std::u16string(63, u'm'))}},
      {"291", Rec(291).W(1).B(Key(3)).T(u"Guild", 32).T(u"GLD", 6).W(5).W(6).W(7).W(8).W(9).W(10).W(0xFFFF).W(12)
                  .W(13).W(0x12345678).W(15).b,
       "GuCliRecvMsg291",
       {U(1), By(Key(3)), Tx(u"Guild"), Tx(u"GLD"), Ws({5, 6, 7, 8, 9, 10, 0xFFFF, 12, 13, 0x12345678, 15})}},
      {"292", Rec(292).W(1).B(Key(4)).T(u"G", 32).T(u"T", 6).W(5).W(6).W(7).W(8).W(9).W(10).W(11).W(12).W(13).W(14)
                  .W(15).W(16).W(17).W(18).W(19).b,
       "GuCliRecvMsg292",
       {U(1), By(Key(4)), Tx(u"G"), Tx(u"T"), Ws({5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19})}},
      {"294", Rec(294).B(Key(5)).T(u"Guild", 32).T(u"GLD", 6).T(u"Inviter", 20).W(5).W(6).W(7).b, "GuCliRecvMsg294",
       {By(Key(5)), Tx(u"Guild"), Tx(u"GLD"), Tx(u"Inviter"), U(5), U(6), U(7)}},
      {"295", Rec(295).B(Key(6)).W(1).b, "GuCliRecvMsg295", {By(Key(6)), U(1)}},
      {"298", Rec(298).T(u"a", 20).T(u"b", 20).T(u"c", 20).T(u"note", 64).W(5).W(6).W(7).W(8).W(9).b,
       "GuCliRecvMsg298", {Tx(u"a"), Tx(u"b"), Tx(u"c"), Tx(u"note"), Ws({5, 6, 7, 8, 9})}},
      {"299", Rec(299).T(u"Member", 20).b, "GuCliRecvMsg299", {Tx(u"Member")}},
      {"303", Rec(303).W(1).W(2).b, "GuCliRecvMsg303", {U(1), U(2)}},
      {"306", Rec(306).T(std::u16string(255, u'n'), 256).T(u"From", 20).b, "GuCliRecvMsg306",
       {Tx(std::u16string(255, u'n')), Tx(u"From")}},
      {"308", Rec(308).b, "GuCliRecvMsg308", {}},
      {"310", Rec(310).W(0).b, "GuCliRecvMsg310", {U(0)}},
      {"311", Rec(311).b, "GuCliRecvMsg311", {}},
  });
}

TEST_F(GuMsgTest, SendersLayOutTheirRecords) {
  static const std::u16string thirty(30, u'g'), forty(40, u'h'), long300(300, u'i');
  static const std::vector<uint8_t> key = Key(0x80);
  const struct {
    const char* name;
    std::function<int()> send;
    std::vector<uint8_t> record;  // as the server parses it
  } cases[] = {
      {"186 keeps 19 characters of 30", [] { return GuCliSendMsg186(thirty.c_str(), 5); },
       Rec(186).W(5).T(std::u16string(19, u'g'), 20).b},
      {"187", [] { return GuCliSendMsg187(u"Name", 6); }, Rec(187).W(6).T(u"Name", 20).b},
      {"188: b, the text, a", [] { return GuCliSendMsg188(forty.c_str(), 0x7F, 9); },
       Rec(188).W(9).T(std::u16string(31, u'h'), 32).W(0x7F).b},
      {"189: b, the key, a", [] { return GuCliSendMsg189(key.data(), 1, 0xFFFFFFFF); },
       Rec(189).W(0xFFFFFFFF).B(key).W(1).b},
      {"190: b, the key, a", [] { return GuCliSendMsg190(key.data(), 2, 3); }, Rec(190).W(3).B(key).W(2).b},
      {"191", [] { return GuCliSendMsg191(u"", 7); }, Rec(191).W(7).T(u"", 20).b},
      {"192(a, b) sends b then a", [] { return GuCliSendMsg192(0x1234, 0xABCDEF); },
       Rec(192).W(0xABCDEF).W(0x1234).b},
      {"193", [] { return GuCliSendMsg193(u"Rival", 8); }, Rec(193).W(8).T(u"Rival", 20).b},
      {"194", [] { return GuCliSendMsg194(11); }, Rec(194).W(11).b},
      {"195", [] { return GuCliSendMsg195(12); }, Rec(195).W(12).b},
      {"196 without a text", [] { return GuCliSendMsg196(nullptr, 13); }, Rec(196).W(13).T(u"", 20).b},
      {"197 cut at 256 with its terminator", [] { return GuCliSendMsg197(long300.c_str(), 14); },
       Rec(197).W(14).T(std::u16string(255, u'i'), 256).b},
      {"198: b, a, the text", [] { return GuCliSendMsg198(forty.c_str(), 0x21, 15); },
       Rec(198).W(15).W(0x21).T(std::u16string(31, u'h'), 32).b},
      {"192 sends the low bytes of its INT2", [] { return GuCliSendMsg192(0x12345, 1); }, Rec(192).W(1).W(0x2345).b},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.send(), 1);
    const std::vector<std::vector<uint8_t>> got = Sent();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], c.record);
  }
}

TEST_F(GuMsgTest, NoConnectionSendsNothing) {
  GcGameTestSetConnection(nullptr);
  static const uint8_t key[16] = {};
  EXPECT_EQ(GuCliSendMsg186(u"x", 1), 0);
  EXPECT_EQ(GuCliSendMsg189(key, 1, 2), 0);
  EXPECT_EQ(GuCliSendMsg192(1, 2), 0);
  GcGameTestSetConnection(client);
  EXPECT_TRUE(Sent().empty());
}

}  // namespace
