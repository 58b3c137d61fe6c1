// Dialog and service window notices through the world-state kit: list pieces
// and the notices that deliver them go through the real parser, and the
// windows' records are read field by field as the listeners kept them.
#include "Client/Character/ChCliInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Agent/AgentInternal.h"
#include "support/worldstate/ChCliKit.h"

#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace {

using DialogFields = std::vector<LoopbackFieldValue>;
using DialogWords = std::vector<uint32_t>;

// Pairs a message id with the fields to send, so that a table row or SendAll can name several
// messages in a line. Each field is its number and its value as text.
struct DialogMsg {
  uint32_t id;
  DialogFields fields{};  // a message without fields: {id}
};

// The values travel as one word list in field 2. 132 appends them to list A and 217 to list B, so
// repeated calls build up one list until a notice takes it.
DialogMsg DialogCollectA(const DialogWords& values) { return {132, {{2, LoopbackHexWords(values)}}}; }
DialogMsg DialogCollectB(const DialogWords& values) { return {217, {{2, LoopbackHexWords(values)}}}; }

// Copies a counted array into a vector, so that length and values compare together. With a count
// of 0 the pointer is not used, and a null list equals an empty one.
DialogWords DialogList(uint32_t count, const uint32_t* values) {
  return count ? DialogWords(values, values + count) : DialogWords{};
}

class ChCliDialogTest : public ChCliKit {
 protected:
  void SetUp() override {
    ChCliKit::SetUp();
    // The dialog state survives ChCliReset, so the fixture copies it here and puts it back in
    // TearDown. Otherwise a partner or a raised fresh flag could reach the next test.
    saved_ = *ChCliDialogStateGet();
  }
  void TearDown() override {
    *ChCliDialogStateGet() = saved_;
    ChCliKit::TearDown();
  }
  void SendAll(const std::vector<DialogMsg>& msgs) {
    for (const DialogMsg& m : msgs) Send(m.id, m.fields);
  }
  DialogWords A() const { return DialogList(ctx->collectedA.Count(), ctx->collectedA.Data()); }
  DialogWords B() const { return DialogList(ctx->collectedB.Count(), ctx->collectedB.Data()); }

 private:
  ChCliDialogState saved_;
};

// Each row sends its messages on one client in order; the partner is agent
// 80 from the first row's message 197 on.
TEST_F(ChCliDialogTest, DialogNoticesCarryThePartnerTheFreshFlagAndTheirLists) {
  // 203 carries a float as the text of its bits. 0.75f is 0x3F400000, and the row expects that
  // same integer in first, not a converted number.
  const uint32_t factor = std::bit_cast<uint32_t>(0.75f);
  // The rows fill this by position: kind, value, fresh, scale, first, second, third, then text,
  // values and pairs. Reordering the members would change what the rows mean.
  struct Want {
    uint32_t kind, value, fresh;
    float scale;
    uint32_t first, second, third;
    // A row names what its kind has; the rest is empty.
    const char16_t* text = nullptr;
    DialogWords values{};
    std::vector<std::pair<uint32_t, uint32_t>> pairs{};
  };
  struct Row {
    const char* name;
    std::vector<DialogMsg> msgs;
    // False means that no dialog event may come; want is then left empty and not read.
    bool sent;
    Want want;
    uint32_t freshAfter;
  };
  // The rows build on one another and must keep their order. 197 raises the fresh flag, and the
  // next notice sent reports and lowers it: the kind 12 row gets fresh 1 from the 197 in the kind
  // 9 row before it. In the pairs row 0x80000005 splits into value 5 and flag 1, while 6 gives 6
  // and 0.
  const std::vector<Row> rows = {
      {"197 then 196: fresh", {{197, {{1, "80"}}}, {196, {{1, "3"}, {2, "77"}}}}, true, {3, 77, 1, 0, 0, 0, 0}, 0},
      {"a second 196: no longer fresh", {{196, {{1, "3"}, {2, "78"}}}}, true, {3, 78, 0, 0, 0, 0, 0}, 0},
      {"198: A's first value apart, the rest as a list, A emptied",
       {DialogCollectA({11, 12}), {216, {{2, LoopbackHexWords({13})}}}, {198, {{1, "5"}, {2, "\"Pick one\""}}}},
       true,
       {5, 0, 0, 1.0f, 11, 0, 0, u"Pick one", {12, 13}},
       0},
      {"200: the message's list", {{200, {{1, "6"}, {2, "9"}, {4, LoopbackHexWords({1, 2, 3})}}}}, true,
       {6, 9, 0, 0, 0, 0, 0, nullptr, {1, 2, 3}}, 0},
      {"201: two values", {{201, {{1, "7"}, {2, "100"}, {3, "200"}}}}, true, {7, 0, 0, 0, 100, 200, 0}, 0},
      {"202: a byte", {{202, {{1, "8"}, {2, "250"}}}}, true, {8, 0, 0, 0, 250, 0, 0}, 0},
      {"203: the value's bits unchanged and A",
       {DialogCollectA({5}), {203, {{1, "1"}, {2, std::to_string(factor)}}}}, true,
       {1, 0, 0, 0, factor, 0, 0, nullptr, {5}}, 0},
      {"204 kind 10: pairs from bit 31", {{197, {{1, "80"}}}, DialogCollectA({0x80000005, 6}), {204, {{1, "10"}}}},
       true, {10, 0, 1, 0, 0, 0, 0, nullptr, {}, {{5, 1}, {6, 0}}}, 0},
      {"204 kind 9: nothing, A emptied, the flag kept",
       {{197, {{1, "80"}}}, DialogCollectA({1}), {204, {{1, "9"}}}}, false, {}, 1},
      {"206 kind 12: the value and both bytes", {{206, {{1, "12"}, {2, "40"}, {3, "1"}, {4, "2"}}}}, true,
       {12, 0, 1, 0, 40, 1, 2}, 0},
      {"206 kind 13: the value and the first byte", {{206, {{1, "13"}, {2, "41"}, {3, "3"}, {4, "4"}}}}, true,
       {13, 0, 0, 0, 41, 3, 0}, 0},
      {"206 of another kind: nothing", {{206, {{1, "14"}, {2, "42"}, {3, "5"}, {4, "6"}}}}, false, {}, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Drops what earlier rows broadcast, so that the count below is this row's alone.
    events.Take();
    SendAll(r.msgs);
    EXPECT_EQ(A(), DialogWords{});
    EXPECT_EQ(ChCliDialogStateGet()->fresh, r.freshAfter);
    const auto got = events.Of<GameEvtCharDialog>();
    // Guards got[0]. A wrong count ends the whole test, since later rows depend on the state this
    // row leaves.
    ASSERT_EQ(got.size(), r.sent ? 1u : 0u);
    if (!r.sent) continue;
    const GameEvtCharDialogRec* rec = got[0]->RecordAs<GameEvtCharDialog>();
    const Want& w = r.want;
    EXPECT_EQ(rec->kind, w.kind);
    EXPECT_EQ(rec->partner, 80u);
    EXPECT_EQ(rec->value, w.value);
    EXPECT_EQ(rec->fresh, w.fresh);
    EXPECT_EQ(rec->scale, w.scale);
    EXPECT_EQ(rec->first, w.first);
    EXPECT_EQ(rec->second, w.second);
    EXPECT_EQ(rec->third, w.third);
    // A null text is replaced by the same marker on both sides: no string is built from a null
    // pointer, and a missing text still differs from an empty one.
    EXPECT_EQ(rec->text ? std::u16string(rec->text) : u"<null>", w.text ? w.text : u"<null>");
    EXPECT_EQ(DialogList(rec->count, rec->values), w.values);
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (uint32_t i = 0; i < rec->pairCount; ++i) pairs.emplace_back(rec->pairs[i].value, rec->pairs[i].flag);
    EXPECT_EQ(pairs, w.pairs);
  }
}

// 225 sends its list to B with 2 and to A otherwise; each service notice
// delivers and empties the lists it names, 214 keeps them for 213, and a
// list stops at its bound.
TEST_F(ChCliDialogTest, ServiceNoticesDeliverAndEmptyTheirLists) {
  Send(225, {{1, "2"}, {3, LoopbackHexWords({7, 8})}});
  Send(225, {{1, "3"}, {3, LoopbackHexWords({1})}});
  // 250 appends to B as well, so 9 lands behind the 7 and 8 that 225 put there.
  Send(250, {{2, LoopbackHexWords({9})}});
  EXPECT_EQ(A(), (DialogWords{1}));
  EXPECT_EQ(B(), (DialogWords{7, 8, 9}));

  Send(226, {{1, "4"}});
  const auto lists = events.Of<GameEvtCharService226>();
  ASSERT_EQ(lists.size(), 1u);
  const auto* l = lists[0]->RecordAs<GameEvtCharService226>();
  EXPECT_EQ(l->value, 4u);
  EXPECT_EQ(DialogList(l->countA, l->a), (DialogWords{1}));
  EXPECT_EQ(DialogList(l->countB, l->b), (DialogWords{7, 8, 9}));
  // Sizes are unsigned, so a sum of 0 means that both lists are empty.
  EXPECT_EQ(A().size() + B().size(), 0u);

  // The record of 134 has one count for both lists, which is why they are given the same length
  // here.
  SendAll({DialogCollectA({1, 2}), DialogCollectB({3, 4}), {134, {{1, "5"}}}});
  const auto trades = events.Of<GameEvtCharService134>();
  ASSERT_EQ(trades.size(), 1u);
  const auto* t = trades[0]->RecordAs<GameEvtCharService134>();
  EXPECT_EQ(t->value, 5u);
  EXPECT_EQ(DialogList(t->count, t->a), (DialogWords{1, 2}));
  EXPECT_EQ(DialogList(t->count, t->b), (DialogWords{3, 4}));
  EXPECT_EQ(A().size() + B().size(), 0u);

  SendAll({DialogCollectA({6}), DialogCollectB({3}), {133, {{1, "6"}}}});
  const auto offers = events.Of<GameEvtCharService133>();
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(DialogList(offers[0]->RecordAs<GameEvtCharService133>()->count,
                       offers[0]->RecordAs<GameEvtCharService133>()->values),
            (DialogWords{6}));
  // The 3 left in B is not cleared up: 213 has to deliver it further down.
  EXPECT_EQ(B(), (DialogWords{3})) << "133 leaves B";

  SendAll({DialogCollectA({5}), {214}});
  EXPECT_EQ(events.Of<GameEvtCharService214>().size(), 1u);
  EXPECT_EQ(A(), (DialogWords{5}));
  Send(213);
  const auto both = events.Of<GameEvtCharService213>();
  ASSERT_EQ(both.size(), 1u);
  const auto* b = both[0]->RecordAs<GameEvtCharService213>();
  EXPECT_EQ(DialogList(b->countB, b->b), (DialogWords{3}));
  EXPECT_EQ(DialogList(b->countA, b->a), (DialogWords{5}));
  EXPECT_EQ(A().size() + B().size(), 0u);

  // 70000 does not fit in 16 bits; cut to them it would read 4464.
  Send(199, {{1, "7"}, {2, "70000"}});
  Send(205, {{1, "8"}});
  ASSERT_EQ(events.Of<GameEvtCharService199>().size(), 1u);
  EXPECT_EQ(events.Of<GameEvtCharService199>()[0]->RecordAs<GameEvtCharService199>()->second, 70000u);
  ASSERT_EQ(events.Of<GameEvtCharService205>().size(), 1u);
  EXPECT_EQ(events.Of<GameEvtCharService205>()[0]->RecordAs<GameEvtCharService205>()->value, 8u);

  const DialogWords sixteen(16, 1);
  const size_t before = log.Count("ChCliCollectA");
  // Runs once more than CH_CLI_COLLECT_MAX / 16, so just the last message goes past the bound and
  // one log line is due.
  for (uint32_t i = 0; i <= CH_CLI_COLLECT_MAX / 16; ++i) Send(132, {{2, LoopbackHexWords(sixteen)}});
  EXPECT_EQ(A().size(), CH_CLI_COLLECT_MAX);
  EXPECT_EQ(log.Count("ChCliCollectA") - before, 1u);
}

// A text notice without a collected value and a trade notice with lists of
// different lengths cannot be shown: one line, nothing broadcast, the lists
// emptied, and the dialog's fresh flag still waits for a notice.
TEST_F(ChCliDialogTest, NoticesThatCannotBeShownAreDropped) {
  Send(197, {{1, "80"}});
  ExpectRefused({{"ChCliDialogNotice198", 198, {{1, "5"}, {2, "\"text\""}}}});
  // Two values against one: 134 could not describe these lists with its single count.
  SendAll({DialogCollectA({1, 2}), DialogCollectB({3})});
  ExpectRefused({{"ChCliServiceNotice134", 134, {{1, "5"}}}});
  EXPECT_EQ(A().size() + B().size(), 0u);
  EXPECT_EQ(ChCliDialogStateGet()->fresh, 1u);
}

// Message 120's hero records as the handler built them; 197 turns the own
// character towards the partner, who stays the partner across a reset.
TEST_F(ChCliDialogTest, HeroRecordsAndThePartnerTurn) {
  // Message 120 is built as raw bytes: three head words (id, value, count) make the 12, followed
  // by room for 32 entries of five words, 20 bytes each. Two entries are filled and the rest stay
  // zero.
  std::vector<uint8_t> record(12 + 32 * 20);
  const uint32_t head[] = {120, 9, 2, 0x1234, 7, 100, 200, 1, 0x55, 8, 300, 400, 0};
  memcpy(record.data(), head, sizeof head);
  rig.Deliver(record);
  const auto unlocks = events.Of<GameEvtCharHeroUnlock>();
  ASSERT_EQ(unlocks.size(), 1u);
  const auto* u = unlocks[0]->RecordAs<GameEvtCharHeroUnlock>();
  EXPECT_EQ(u->value, 9u);
  ASSERT_EQ(u->count, 2u);
  // The expected flag is not the one sent: 1 in the message becomes 2 in the record, and 0 stays
  // 0.
  const struct {
    uint32_t hero, value, a, b, flag;
  } want[] = {{0x1234, 7, 100, 200, 2}, {0x55, 8, 300, 400, 0}};
  for (uint32_t i = 0; i < 2; ++i) {
    // The handler spreads an entry's five words over nine. Words 1, 4 and 7 are 0 and word 2 is 20
    // for both heroes.
    const uint32_t* w = u->heroes[i].words;
    EXPECT_EQ(DialogWords(w, w + 9), (DialogWords{want[i].hero, 0, 20, want[i].value, 0, want[i].a, want[i].b, 0,
                                                  want[i].flag}))
        << i;
  }

  AgSetMapBounds(-100, -100, 100, 100);
  AgCreateAgent(WsStandingAgent(81, 1, CH_CLI_ID_NPC, 0, 5));
  MakeOwnObject(30, 1);
  // Sent after both agents exist, since the turn needs the own character and the partner's
  // position.
  Send(197, {{1, "81"}});
  const AgentRec* own = AgFind(AgWorldGet(), AG_WORLD_CLIENT, 30);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->turnRate, 2.0943952f);
  // The angle is a quarter turn, pi / 2, and is compared with a tolerance because it is computed;
  // the turn rate, two thirds of pi, must match exactly.
  EXPECT_FLOAT_EQ(own->targetAngle, 1.5707964f);
  // The dialog outlives the map's reset.
  ChCliReset();
  EXPECT_EQ(ChCliDialogStateGet()->partner, 81u);
  EXPECT_EQ(ChCliDialogStateGet()->fresh, 1u);
}

}  // namespace
