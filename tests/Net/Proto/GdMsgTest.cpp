// The gadget protocol block: its rows reach the gadget client (the recording
// fake in slot 14), message 269 the character client's (slot 11), and the
// pieces of 270 are joined for 271.
#include "CharProtoFake.h"
#include "support/proto/GameMsgRig.h"
#include "GdProto.h"
#include "GdProtoFake.h"
#include "Net/Proto/GdMsgApi.h"


namespace {

using namespace gamemsg;

const RowTable kGd = {g_GdRows, g_GdRowCount};

class GdMsgTest : public ClientMsgTest<GdClient, GdClientRecorder, GdClientGet, GdClientSet> {
 protected:
  GdMsgTest() : ClientMsgTest(kGd) {}
  void SetUp() override {
    ClientMsgTest::SetUp();
    savedChar_ = CharClientGet();
    CharClientSet(&character);
  }
  void TearDown() override {
    Deliver(Rec(271).W(0).b);  // no pieces left for the next test
    CharClientSet(savedChar_);
    ClientMsgTest::TearDown();
  }
  // The gadget client's calls, then the character client's (message 269).
  std::vector<MsgRecordedCall> TakeCalls() override {
    std::vector<MsgRecordedCall> calls = ClientMsgTest::TakeCalls();
    for (MsgRecordedCall& c : character.calls.list) calls.push_back(std::move(c));
    character.calls.list.clear();
    return calls;
  }
  void Piece(const std::u16string& text) { Deliver(Rec(270).T(text, 122).b); }
  // The one call of a 271 with `value`.
  MsgRecordedCall Hand(uint32_t value) {
    Deliver(Rec(271).W(value).b);
    std::vector<MsgRecordedCall> calls = TakeCalls();
    EXPECT_EQ(calls.size(), 1u);
    return calls.empty() ? MsgRecordedCall{} : calls[0];
  }

  CharClientRecorder character;

 private:
  CharClient* savedChar_ = nullptr;
};

TEST(GdMsgTable, Ids) {
  EXPECT_EQ(kGd.InOrder(true), Range(266, 280));
  EXPECT_TRUE(kGd.InOrder(false).empty());
}

// Every id but 270 makes one call (269 the character client's); 270 only
// keeps its text.
TEST_F(GdMsgTest, EveryIncomingIdReachesItsOperation) {
  EveryIncomingRowReachesItsOperation({{270, ""}, {269, "ChCliRecvMsg126"}, {271, "GdCliRecvMsg271"}}, 146);
}

TEST_F(GdMsgTest, HandlersPassTheirFields) {
  RunInCases({
      {"266 makes its record of two words and a byte",
       Rec(266).W(Wide(1)).W(Wide(2)).W(Wide(3)).W(Wide(4)).T(std::u16string(31, u'l'), 32).b, "GdCliTypeSet",
       {U(Kept(1, 4)), Ws({Kept(2, 4), Kept(3, 4), Kept(4, 1)}), Tx(std::u16string(31, u'l'))}},
      {"267", Rec(267).W(Wide(1)).b, "GdCliTypeMark", {U(Kept(1, 4))}},
      {"268", Rec(268).W(Wide(1)).T(std::u16string(121, u'o'), 122).b, "GdCliRecvMsg268",
       {U(Kept(1, 4)), Tx(std::u16string(121, u'o'))}},
      {"272", Rec(272).W(Wide(1)).b, "GdCliRecvMsg272", {U(Kept(1, 4))}},
      {"273", Rec(273).W(Wide(1)).W(Wide(2)).W(Wide(3)).b, "GdCliPropPlaySequence",
       {U(Kept(1, 2)), U(Kept(2, 1)), U(Kept(3, 4))}},
      {"274", Rec(274).W(Wide(1)).W(Wide(2)).b, "GdCliRecvMsg274", {U(Kept(1, 2)), U(Kept(2, 1))}},
      {"275", Rec(275).W(Wide(1)).W(Wide(2)).b, "GdCliRecvMsg275", {U(Kept(1, 2)), U(Kept(2, 4))}},
      {"276", Rec(276).W(Wide(1)).W(Wide(2)).W(Wide(3)).b, "GdCliPropSetPaths",
       {U(Kept(1, 2)), U(Kept(2, 4)), U(Kept(3, 4))}},
      {"277", Rec(277).W(Wide(1)).W(Wide(2)).b, "GdCliRecvMsg277", {U(Kept(1, 4)), U(Kept(2, 1))}},
      {"278", Rec(278).W(Wide(1)).T(u"Gate", 32).b, "GdCliRecvMsg278", {U(Kept(1, 4)), Tx(u"Gate")}},
      {"279", Rec(279).W(Wide(1)).W(Wide(2)).b, "GdCliRecvMsg279", {U(Kept(1, 4)), U(Kept(2, 4))}},
      {"280", Rec(280).W(Wide(1)).W(Wide(2)).b, "GdCliRecvMsg280", {U(Kept(1, 4)), U(Kept(2, 4))}},
  });
}

// 269 carries character message 126's fields to the same operation.
TEST_F(GdMsgTest, Message269ReachesTheCharacterClient) {
  Deliver(Rec(269).W(Wide(1)).T(u"Welcome", 122).W(Wide(3)).W(Wide(4)).b);
  EXPECT_TRUE(fake.calls.list.empty());
  ASSERT_EQ(character.calls.list.size(), 1u);
  EXPECT_EQ(Check(character.calls.list[0], "ChCliRecvMsg126",
                  {U(Kept(1, 1)), Tx(u"Welcome"), U(Kept(3, 4)), U(Kept(4, 2))}),
            "");
}

TEST_F(GdMsgTest, PiecesJoinIntoOneText) {
  EXPECT_EQ(Check(Hand(7), "GdCliRecvMsg271", {U(7), Null()}), "") << "271 without 270";
  Piece(u"ab");
  Piece(u"cd");
  EXPECT_TRUE(TakeCalls().empty());
  EXPECT_EQ(Check(Hand(7), "GdCliRecvMsg271", {U(7), Tx(u"abcd")}), "");
  EXPECT_EQ(Check(Hand(7), "GdCliRecvMsg271", {U(7), Null()}), "") << "a second 271";
  Piece(u"");
  EXPECT_EQ(Check(Hand(8), "GdCliRecvMsg271", {U(8), Tx(u"")}), "") << "an empty piece is a text";
  const std::u16string longest(121, u'z');
  Piece(longest);
  Piece(u"!");
  EXPECT_EQ(Check(Hand(Wide(1)), "GdCliRecvMsg271", {U(Kept(1, 4)), Tx(longest + u"!")}), "");
}

// Pieces that would take the text past the cap are dropped, and every piece
// after them until the next 271; the text kept is handed over whole.
TEST_F(GdMsgTest, PiecesPastTheCapAreDropped) {
  // Whole pieces of 121 characters while they fit: 98 short of the cap.
  auto fill = [&] {
    std::u16string kept;
    for (uint32_t i = 0; kept.size() + 121 <= GD_TEXT_MAX; ++i) {
      const std::u16string piece = std::u16string(120, u'p') + char16_t(u'A' + i % 26);
      Piece(piece);
      kept += piece;
    }
    EXPECT_EQ(kept.size(), GD_TEXT_MAX - 98);
    return kept;
  };
  std::u16string kept = fill();
  Piece(std::u16string(121, u'x'));  // past the cap
  Piece(u"tail");                    // would fit, but comes after a dropped piece
  EXPECT_EQ(Check(Hand(3), "GdCliRecvMsg271", {U(3), Tx(kept)}), "");

  kept = fill();
  const std::u16string last(98, u'q');  // exactly up to the cap
  Piece(last);
  Piece(u"x");
  EXPECT_EQ(Check(Hand(4), "GdCliRecvMsg271", {U(4), Tx(kept + last)}), "");
  Piece(u"fresh");
  EXPECT_EQ(Check(Hand(5), "GdCliRecvMsg271", {U(5), Tx(u"fresh")}), "") << "271 starts over";
}

// The pieces belong to their connection: the next one hands its own text
// alone, also after the old text overflowed.
TEST_F(GdMsgTest, PiecesEndWithTheirConnection) {
  const std::u16string longest(121, u'p');
  for (uint32_t pieces : {2u, GD_TEXT_MAX / 121 + 2}) {
    SCOPED_TRACE(pieces);
    for (uint32_t i = 0; i < pieces; ++i) Piece(longest);
    ClosePair();
    OpenPair();
    Piece(u"next");
    EXPECT_EQ(Check(Hand(6), "GdCliRecvMsg271", {U(6), Tx(u"next")}), "");
  }
}

// Without a gadget client 271 still empties the text.
TEST_F(GdMsgTest, NoClientStillConsumesTheText) {
  Piece(u"lost");
  GdClientSet(nullptr);
  Deliver(Rec(271).W(1).b);
  GdClientSet(&fake);
  EXPECT_EQ(Check(Hand(2), "GdCliRecvMsg271", {U(2), Null()}), "");
}

}  // namespace
