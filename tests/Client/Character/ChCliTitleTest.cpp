// Titles, counters, faction values, the visibility flags and the player
// values through the world-state kit: server messages go through the real
// packer and parser into the client in slot 11; the agent-view recorder holds
// the deferred counter refresh until a test runs it.
#include "Client/Character/ChCliInternal.h"
#include "Client/Chat/CommCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Text/TextApi.h"
#include "support/TestAssert.h"
#include "support/worldstate/ChCliKit.h"

#include <string>
#include <vector>

namespace {

using TitleFields = std::vector<LoopbackFieldValue>;

// A null text becomes the words "<null>", so a missing text fails a comparison with readable
// output; building a std::u16string from a null pointer is undefined.
std::u16string TitleWords(const wchar* s) { return s ? std::u16string(s) : std::u16string(u"<null>"); }

// The helpers send whole server messages and read the results back from the recorders. Those
// recorders keep adding up during a test, so a test that wants to see one step alone empties them
// first with events.Take() or av->TakeCalls().
class ChCliTitleTest : public ChCliKit {
 public:
  // The player's own character: agent 30, the context's own object.
  void MakeOwnCharacter() { ASSERT_NE(MakeOwnObject(30, 1), nullptr); }
  // Message 234 with the fifteen counters.
  void SendCounters(const std::vector<uint32_t>& values) {
    TitleFields f;
    // Field numbers start at 1, so field n + 1 carries counter n. A short list is filled up with
    // zeros: {5, 0, 7} also sends 0 for counters 3 to 14, which overwrites whatever they held.
    for (uint32_t n = 0; n < 15; ++n) f.push_back({n + 1, std::to_string(n < values.size() ? values[n] : 0)});
    Send(234, f);
  }
  void AddCounter(uint32_t n, int32_t change) { Send(239, {{1, std::to_string(n)}, {2, std::to_string(change)}}); }
  // Gives the counter numbers of every announcement still in the recorder, oldest first. A later
  // check in the same test therefore repeats the earlier numbers, as {9} followed by {9, 4} does.
  std::vector<uint32_t> CounterEvents() const {
    std::vector<uint32_t> out;
    for (const GameEvtKept* e : events.Of<GameEvtCharCounterChanged>()) out.push_back(e->Value());
    return out;
  }
  // Matches op anywhere in a line, so "ChCliSetTitle" also counts lines about "ChCliSetTitleRank".
  // Compare the count before and after a step rather than using it as a total.
  size_t TitleLogLines(const char* op) const {
    size_t n = 0;
    for (const std::string& line : log.Lines()) n += line.find(op) != std::string::npos;
    return n;
  }
  void SendTitle(uint32_t n, uint32_t value, const char* text1, const char* text2) {
    TitleFields f = {{1, std::to_string(n)}};
    // Fields 2 to 9 carry the title's eight words. Word 1, in field 3, is the value; the others
    // are 100 + w, so word 0 reads 100 and word 7 reads 107, and a word stored in the wrong place
    // shows up.
    for (uint32_t w = 0; w < 8; ++w) f.push_back({w + 2, std::to_string(w == 1 ? value : 100 + w)});
    f.push_back({10, text1});
    f.push_back({11, text2});
    Send(247, f);
  }
};

// ---- Counters --------------------------------------------------------------------------

// A counter the server sets while it shows 0 is set silently, an unchanged
// one is no news, and a changed one is announced in counter order.
TEST_F(ChCliTitleTest, CountersFromTheServerAnnounceOnlyRealChanges) {
  SendCounters({5, 0, 7});
  EXPECT_TRUE(CounterEvents().empty());
  EXPECT_EQ(ChCliGetCharWord(0), 5u);
  EXPECT_EQ(ChCliGetCharWord(2), 7u);
  // Counter 2 goes from a shown 7 to 9, the one change here that starts from a value other than 0.
  SendCounters({5, 4, 9});
  EXPECT_EQ(CounterEvents(), std::vector<uint32_t>{2}) << "counter 1 showed 0, counter 0 is unchanged";
  EXPECT_EQ(ChCliGetCharWord(1), 4u);
  EXPECT_EQ(ChCliGetCharWord(2), 9u);
  EXPECT_EQ(av->DeferredCount(), 0u) << "the server's values need no refresh";
}

// Two gains of counter 9 while the refresh waits make one announcement and
// one chat line with their sum; the windows see nothing before it runs.
TEST_F(ChCliTitleTest, QueuedGainsOfCounterNineGiveOneEventAndOneChatLine) {
  AddCounter(9, 7);
  // The second gain finds a refresh already pending and queues no other, so the deferred count
  // stays at 1.
  AddCounter(9, 5);
  EXPECT_EQ(av->DeferredCount(), 1u);
  EXPECT_EQ(ChCliGetCharWord(9), 0u) << "the shown value waits for the refresh";
  EXPECT_TRUE(CounterEvents().empty());
  EXPECT_EQ(av->RunDeferred(), 1u);
  EXPECT_EQ(CounterEvents(), std::vector<uint32_t>{9});
  EXPECT_EQ(ChCliGetCharWord(9), 12u);
  const auto lines = events.Of<GameEvtCommText>();
  ASSERT_EQ(lines.size(), 1u);
  const GameEvtCommTextRec* line = lines[0]->RecordAs<GameEvtCommText>();
  EXPECT_EQ(line->channel, COMM_CHANNEL_SYSTEM);
  // Parameter 1 is the sum, 7 + 5 = 12. Parameter 2 is the tier of that sum: 12 lies in 11 to 15,
  // which gives 10.
  EXPECT_EQ(TitleWords(line->text), std::u16string(TextFormatId(84410, 1, 12, 2, 10, 0)));

  // Another counter's gain is announced without a chat line.
  AddCounter(4, 1);
  av->RunDeferred();
  EXPECT_EQ(CounterEvents(), (std::vector<uint32_t>{9, 4}));
  EXPECT_EQ(events.Of<GameEvtCommText>().size(), 1u);
}

// Each tier is checked on both sides of its edge: 10 still gives 5 and 11 gives 10, 15 still gives
// 10 and 16 gives 15. The largest value pins the comparison as unsigned; read as signed it would
// be -1 and fall into the lowest tier.
TEST_F(ChCliTitleTest, CounterTierBoundaries) {
  const struct {
    uint32_t value, tier;
  } kTitleTiers[] = {{0, 5}, {10, 5}, {11, 10}, {15, 10}, {16, 15}, {0xFFFFFFFF, 15}};
  for (const auto& t : kTitleTiers) EXPECT_EQ(ChCliCounterTier(t.value), t.tier) << t.value;
}

// The own character floats a gain for counters 0, 1, 3, 5 and 11 only, and
// never a loss; without an own character nothing floats.
TEST_F(ChCliTitleTest, GainsFloatOverTheOwnCharacter) {
  struct GainCase {
    uint32_t counter;
    int32_t change;
    const char* op;  // null: nothing floats
    uint32_t style;
  };
  // The rows run in order on the same counters, without a reset between them, so counter 0 already
  // holds 25 when its loss of 4 arrives.
  const GainCase cases[] = {
      {0, 25, "AvCharShowGain", 0},
      {1, 3, "AvCharShowCounterGain", 0},
      {3, 3, "AvCharShowCounterGain", 1},
      {5, 3, "AvCharShowCounterGain", 3},
      {11, 3, "AvCharShowCounterGain", 2},
      {2, 3, nullptr, 0},
      {0, -4, nullptr, 0},
      {11, -1, nullptr, 0},
  };
  MakeOwnCharacter();
  for (const GainCase& g : cases) {
    SCOPED_TRACE(testing::Message() << "counter " << g.counter << " change " << g.change);
    // Slot 0 of a counter takes the change at once, while ChCliGetCharWord keeps giving the shown
    // value until the refresh runs. That is why the loop reads the context and not the getter.
    const uint32_t before = ctx->counters[g.counter][0];
    av->TakeCalls();
    AddCounter(g.counter, g.change);
    // A loss is added as a wrapped unsigned number: 25 + uint32_t(-4) is 21 modulo 2^32.
    EXPECT_EQ(ctx->counters[g.counter][0], before + uint32_t(g.change));
    const auto gains = av->CallsOf("AvCharShowGain");
    const auto styled = av->CallsOf("AvCharShowCounterGain");
    if (!g.op) {
      EXPECT_EQ(gains.size() + styled.size(), 0u);
      continue;
    }
    const auto& calls = std::string(g.op) == "AvCharShowGain" ? gains : styled;
    ASSERT_EQ(gains.size() + styled.size(), 1u);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0].u32, 30u);
    EXPECT_EQ(calls[0].args.back().u32, uint32_t(g.change));
    // In a call with three arguments the style sits between the agent and the amount. A call of
    // another length has no style to compare, so the row's style is then unused.
    if (calls[0].args.size() == 3) EXPECT_EQ(calls[0].args[1].u32, g.style);
  }
  av->RunDeferred();
  ctx->ownObject = nullptr;
  av->TakeCalls();
  AddCounter(1, 3);
  EXPECT_TRUE(av->CallsOf("AvCharShowCounterGain").empty()) << "no own character";
}

// A refresh still queued when the map is left finds nothing to do, and so
// does the first of two queued across a reset; the second does the work.
TEST_F(ChCliTitleTest, RefreshQueuedAcrossAResetDoesNothing) {
  // The reset leaves the queued call in place but clears the counters and the pending mark, so the
  // late call has no change to announce.
  AddCounter(9, 3);
  ChCliReset();
  av->RunDeferred();
  EXPECT_TRUE(CounterEvents().empty());
  EXPECT_TRUE(events.Of<GameEvtCommText>().empty());
  EXPECT_EQ(ChCliGetCharWord(9), 0u);

  AddCounter(9, 3);
  ChCliReset();
  AddCounter(9, 20);
  // The reset cleared the pending mark, so the new gain queues a second refresh beside the old
  // one.
  EXPECT_EQ(av->DeferredCount(), 2u);
  EXPECT_EQ(av->RunDeferred(), 2u);
  EXPECT_EQ(CounterEvents(), std::vector<uint32_t>{9});
  ASSERT_EQ(events.Of<GameEvtCommText>().size(), 1u);
  // The line says 20, not 23, because the reset dropped the earlier gain of 3. 20 is above 15, so
  // the tier is 15.
  EXPECT_EQ(TitleWords(events.Of<GameEvtCommText>()[0]->RecordAs<GameEvtCommText>()->text),
            std::u16string(TextFormatId(84410, 1, 20, 2, 15, 0)));
}

// The answer is 4 when the two counters are equal, 1 when counter 1 is the smaller and 0 when it
// is the larger. The rows with 0x80000000 need an unsigned comparison; a signed one would swap
// their answers.
TEST_F(ChCliTitleTest, CompareCountersOneAndThree) {
  const struct { uint32_t one, three, answer; } kTitleCompare[] = {{7, 7, 4}, {2, 0x80000000, 1}, {0x80000000, 2, 0}};
  for (const auto& c : kTitleCompare) {
    SendCounters({0, c.one, 0, c.three});
    EXPECT_EQ(ChCliCompareCounters13(), c.answer) << c.one << " against " << c.three;
  }
}

// ---- Faction values and flags ----------------------------------------------------------

TEST_F(ChCliTitleTest, FactionValuesAreStoredAndAnnounced) {
  const struct {
    uint32_t id, event;
    uint32_t (*get)();
  } kTitleFactions[] = {{235, 0x10000067, ChCliGetFaction1},
                        {236, 0x10000068, ChCliGetFaction2},
                        {237, 0x10000069, ChCliGetFaction3},
                        {238, 0x1000006A, ChCliGetFaction4}};
  for (const auto& f : kTitleFactions) {
    events.Take();
    // Each message carries its own number times three, such as 705 for 235, so a value stored
    // under the wrong faction cannot pass.
    Send(f.id, {{1, std::to_string(f.id * 3)}});
    EXPECT_EQ(f.get(), f.id * 3) << f.id;
    ASSERT_EQ(events.Events().size(), 1u) << f.id;
    EXPECT_EQ(events.Events()[0].Number(), f.event);
  }
}

TEST_F(ChCliTitleTest, VisibilityFlagsSetAndClearBits) {
  Send(240, {{1, "6"}, {2, "0"}});
  events.Take();
  // Field 1 holds the bits to set and field 2 the bits to clear, and setting wins for a bit named
  // in both. From 6, clearing 3 leaves 4 and setting 1 gives 5; clearing last would give 4.
  Send(240, {{1, "1"}, {2, "3"}});
  EXPECT_EQ(ChCliGetVisibilityFlags(), 0x5u);
  const auto recs = events.Of<GameEvtCharVisibility>();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0]->RecordAs<GameEvtCharVisibility>()->mask, 0x3u);
  EXPECT_EQ(recs[0]->RecordAs<GameEvtCharVisibility>()->flags, 0x5u);
  EXPECT_EQ(ChCliTestVisibilityFlag(0), 1u);
  EXPECT_EQ(ChCliTestVisibilityFlag(1), 0u);
  EXPECT_EQ(ChCliTestVisibilityFlag(2), 1u);
  EXPECT_XQ_ASSERT(ChCliTestVisibilityFlag(8), "visibility bit");
  // Counters run from 0 to 14, so 15 is the first number out of range.
  EXPECT_XQ_ASSERT(ChCliGetCharWord(15), "counter number");
}

// ---- Titles ----------------------------------------------------------------------------

TEST_F(ChCliTitleTest, TitleTrackRecordIsAnnouncedAtEachStep) {
  Send(49, {{1, "\"Track\""}, {2, "1"}, {3, "2"}, {4, "3"}, {5, "4"}, {6, "5"}, {7, "6"}});
  // Message 50 replaces the name alone and message 51 the six values alone. Both need the record
  // that message 49 began, so the order of the three matters.
  Send(50, {{1, "\"Renamed\""}});
  Send(51, {{1, "11"}, {2, "12"}, {3, "13"}, {4, "14"}, {5, "15"}, {6, "16"}});
  const struct {
    uint32_t event;
    const char16_t* name;
    uint32_t first, last;
  } kTitleSteps[] = {{0x1000002A, u"Track", 1, 6}, {0x1000002B, u"Renamed", 1, 6}, {0x1000002C, u"Renamed", 11, 16}};
  ASSERT_EQ(events.Events().size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const GameEvtKept& e = events.Events()[i];
    ASSERT_EQ(e.Number(), kTitleSteps[i].event);
    const auto* rec = static_cast<const GameEvtCharTitleRec*>(e.Record());
    // The record has been renamed by now, yet the first event must still read "Track": an event
    // keeps the name as it stood when announced.
    EXPECT_EQ(TitleWords(rec->name), kTitleSteps[i].name);
    EXPECT_EQ(rec->value1, kTitleSteps[i].first);
    EXPECT_EQ(rec->value6, kTitleSteps[i].last);
    EXPECT_EQ(rec->zero, 0u);
  }
  const ChCliTitleRecord* head = ChCliGetContextHead();
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(TitleWords(head->rec.name), u"Renamed");
  EXPECT_EQ(head->rec.value3, 13u);
}

// Message 246 reaches only titles that message 247 wrote; the table grows
// past unwritten entries, which read as empty.
TEST_F(ChCliTitleTest, TitleValuesReachOnlyWrittenTitles) {
  SendTitle(3, 0, "\"First\"", "\"Second\"");
  // Writing title 3 makes the table four entries long, 0 to 3, with 0 to 2 never written.
  ASSERT_EQ(ctx->titles.Count(), 4u);
  events.Take();
  // Title 1 lies inside the table but was never written, and title 9 lies past its end. Both
  // values are dropped without an event.
  Send(246, {{1, "1"}, {2, "50"}});
  Send(246, {{1, "9"}, {2, "50"}});
  EXPECT_TRUE(events.Events().empty());
  EXPECT_EQ(ChCliGetTitleValue(1), 0u);
  EXPECT_EQ(ctx->titles.Count(), 4u) << "a value past the end grows nothing";
  EXPECT_EQ(ChCliGetTitleText2(1), nullptr);

  Send(246, {{1, "3"}, {2, "50"}});
  ASSERT_EQ(events.Of<GameEvtCharTitleChanged>().size(), 1u);
  EXPECT_EQ(events.Of<GameEvtCharTitleChanged>()[0]->Value(), 3u);
  EXPECT_EQ(ChCliGetTitleValue(3), 50u);
  // Message 246 changes word 1 alone; the other words and both texts stay as message 247 sent
  // them.
  EXPECT_EQ(ChCliGetTitleEntry(3)->words[0], 100u);
  EXPECT_EQ(ChCliGetTitleEntry(3)->words[7], 107u);
  EXPECT_EQ(TitleWords(ChCliGetTitleText1(3)), u"First");
  EXPECT_EQ(TitleWords(ChCliGetTitleText2(3)), u"Second");
  EXPECT_EQ(ChCliGetTitleValue(40), 0u);
  // The value getter answers 0 past the end, but the entry getter asserts, so a caller must check
  // the number against the count first.
  EXPECT_XQ_ASSERT(ChCliGetTitleEntry(4), "title number");
}

TEST_F(ChCliTitleTest, NextTitleSkipsTitlesWithoutAValue) {
  SendTitle(1, 5, "\"a\"", "\"b\"");
  SendTitle(2, 0, "\"a\"", "\"b\"");
  SendTitle(4, 9, "\"a\"", "\"b\"");
  std::vector<int32_t> seen;
  uint32_t cursor = 0;
  // The call moves the cursor on by itself. Titles 0 and 3 were never written and title 2 has the
  // value 0, so the walk gives 1, then 4, then -1.
  for (int32_t n; (n = ChCliNextTitle(&cursor)) != -1;) seen.push_back(n);
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 4}));
  EXPECT_EQ(ChCliNextTitle(&cursor), -1) << "the end stays the end";
}

// The rank text alone, or composed with the rank's value: tenths when bit 0
// of the flags is set (57 reads 5 and 7), the whole value otherwise.
TEST_F(ChCliTitleTest, EntryTextComposesTheRankAndItsValue) {
  const wchar* rankText = TextFromId(700);
  const std::u16string rank(rankText);
  // Each pair is the flags followed by the value. 0x2 leaves bit 0 clear, so the same 57 is shown
  // whole.
  const uint32_t tenths[2] = {0x1, 57}, whole[2] = {0x2, 57};
  ChCliSetTitleRank(2, tenths, rank.c_str());
  ChCliSetTitleRank(5, whole, rank.c_str());
  const struct {
    uint32_t n, sex;
    std::u16string value;
  } kTitleRanks[] = {
      {2, 1, TextFormatId(33145, 1, 5, 2, 7, 0)},
      {2, 0, TextFormatId(33145, 1, 5, 2, 7, 0)},
      {5, 0, TextFormatId(4, 1, 57, 0)},
  };
  for (const auto& r : kTitleRanks) {
    SCOPED_TRACE(testing::Message() << "rank " << r.n << " sex " << r.sex);
    EXPECT_EQ(TitleWords(ChCliGetEntryText(r.n, r.sex, 0)), rank);
    // The composed text starts from text 10 for a sex other than 0 and from text 11 for 0. The
    // bare rank text, asked for with a last argument of 0, ignores the sex.
    const std::u16string start(TextFromId(r.sex ? 10 : 11));
    const std::u16string expected(TextAppendIdFormat(start.c_str(), 33146, 10, rank.c_str(), 11, r.value.c_str(), 0));
    EXPECT_EQ(TitleWords(ChCliGetEntryText(r.n, r.sex, 1)), expected);
    EXPECT_EQ(TitleWords(ChCliFormatRankValue(ChCliGetTitleRank(r.n))), r.value);
  }
  // A server text that is not an encoded string composes as no text.
  Send(244, {{1, "6"}, {2, "0"}, {3, "3"}, {4, "\"Plain\""}});
  // Plain text is still returned as it came when asked for alone; only the composed form replaces
  // it with the TextIdNone text.
  EXPECT_EQ(TitleWords(ChCliGetEntryText(6, 0, 0)), u"Plain");
  const std::u16string none(TextFromId(TextIdNone));
  const std::u16string three(TextFormatId(4, 1, 3, 0));
  EXPECT_EQ(TitleWords(ChCliGetEntryText(6, 0, 1)),
            std::u16string(TextAppendIdFormat(TextFromId(11), 33146, 10, none.c_str(), 11, three.c_str(), 0)));
  EXPECT_TRUE(TextIsEncoded(ChCliGetEntryText(3, 1, 1))) << "a rank never written";
  // Writing rank 6 made the table seven entries long, so rank 3 exists unwritten and still
  // composes, while 7 is past the end and asserts.
  EXPECT_XQ_ASSERT(ChCliGetTitleRank(7), "rank number");
}

TEST_F(ChCliTitleTest, PlayerValueGrowsThePlayerTable) {
  Send(245, {{1, "12"}, {2, "400"}});
  // The table grows just far enough to hold player 12: entries 0 to 12.
  EXPECT_EQ(ctx->players.Count(), 13u);
  EXPECT_EQ(ChCliGetPlayerValue(12), 400u);
  const auto recs = events.Of<GameEvtCharPlayerValue>();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0]->RecordAs<GameEvtCharPlayerValue>()->player, 12u);
  EXPECT_EQ(recs[0]->RecordAs<GameEvtCharPlayerValue>()->value, 400u);
}

// ---- Refusals and the reset ------------------------------------------------------------

// Server input that would break the title record's life or index past a
// table: one log line, nothing changed, no assertion.
TEST_F(ChCliTitleTest, RefusedMessagesChangeNothing) {
  struct TitleRefusal {
    const char* op;
    uint32_t id;
    TitleFields fields;
    bool withTrack;
  };
  // A second begin is refused while a record lives, and a name or values are refused without one.
  // The last three rows use numbers past the limits: counter 15 of 0 to 14, and 65536 for a rank
  // and a title.
  const std::vector<TitleRefusal> rows = {
      {"ChCliTitleBegin", 49, {{1, "\"Again\""}, {2, "9"}}, true},
      {"ChCliTitleSetName", 50, {{1, "\"Name\""}}, false},
      {"ChCliTitleSetValues", 51, {{1, "9"}}, false},
      {"ChCliAddCounter", 239, {{1, "15"}, {2, "4"}}, false},
      {"ChCliSetTitleRank", 244, {{1, "65536"}, {2, "1"}, {3, "2"}, {4, "\"r\""}}, false},
      {"ChCliSetTitle", 247, {{1, "65536"}, {2, "1"}, {10, "\"a\""}, {11, "\"b\""}}, false},
  };
  for (const TitleRefusal& r : rows) {
    SCOPED_TRACE(r.op);
    // Ends the track that an earlier row may have begun, so each row starts from the state its
    // withTrack flag describes.
    ChCliReset();
    if (r.withTrack) Send(49, {{1, "\"Track\""}, {2, "1"}});
    events.Take();
    const size_t before = TitleLogLines(r.op);
    Send(r.id, r.fields);
    EXPECT_EQ(TitleLogLines(r.op) - before, 1u);
    EXPECT_TRUE(events.Events().empty());
    EXPECT_EQ(ChCliGetContextHead() != nullptr, r.withTrack);
    if (r.withTrack) EXPECT_EQ(TitleWords(ChCliGetContextHead()->rec.name), u"Track");
    // A reset does not empty the rank table, so the zero here also relies on no earlier row having
    // written a rank.
    EXPECT_EQ(ctx->titles.Count() + ctx->titleRanks.Count(), 0u);
    EXPECT_EQ(av->DeferredCount(), 0u);
  }
}

TEST_F(ChCliTitleTest, ResetKeepsTheRanksAndTheFourthFaction) {
  Send(49, {{1, "\"Track\""}, {2, "1"}});
  SendCounters({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
  // Leaves a refresh pending, so the check of counterRefreshPending after the reset has something
  // to prove.
  AddCounter(14, 1);
  for (uint32_t id = 235; id <= 238; ++id) Send(id, {{1, "77"}});
  Send(240, {{1, "255"}, {2, "0"}});
  SendTitle(2, 8, "\"a\"", "\"b\"");
  Send(244, {{1, "3"}, {2, "1"}, {3, "57"}, {4, "\"r\""}});
  Send(245, {{1, "4"}, {2, "9"}});

  ChCliReset();
  EXPECT_EQ(ChCliGetContextHead(), nullptr);
  // The or of the shown value and the stored one is 0 only when both are 0.
  for (uint32_t n = 0; n < 15; ++n) EXPECT_EQ(ChCliGetCharWord(n) | ctx->counters[n][0], 0u) << n;
  EXPECT_EQ(ctx->counterRefreshPending, 0u);
  EXPECT_EQ(ChCliGetFaction1() | ChCliGetFaction2() | ChCliGetFaction3() | ChCliGetVisibilityFlags(), 0u);
  EXPECT_EQ(ctx->titles.Count(), 0u);
  EXPECT_EQ(ChCliGetPlayerValue(4), 0u);
  // The account's own.
  EXPECT_EQ(ChCliGetFaction4(), 77u);
  // Rank 3 made the table four entries long, and it keeps that length across the reset.
  ASSERT_EQ(ctx->titleRanks.Count(), 4u);
  EXPECT_EQ(ChCliGetTitleRank(3)->value, 57u);
  EXPECT_EQ(TitleWords(ChCliGetEntryText(3, 0, 0)), u"r");
  // A new track may begin on the next map.
  Send(49, {{1, "\"Next\""}, {2, "1"}});
  EXPECT_NE(ChCliGetContextHead(), nullptr);
}

}  // namespace
