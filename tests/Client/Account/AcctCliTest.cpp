// The account client through the world-state kit: the server's account
// messages go through the real packer and parser into the client in slot 10.
// The grouped messages 26 and 27 carry values the script cannot write, so
// their cases call the client's operations the hand-written handlers call.
#include "Base/rtl/TimeApi.h"
#include "Client/Account/AcctCliInternal.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Item/ItCliApi.h"
#include "support/worldstate/WsKit.h"

#include <string>
#include <utility>
#include <vector>

namespace {

std::u16string Text(const wchar* s) { return s ? std::u16string(s) : std::u16string(); }

std::vector<uint32_t> Words(const BitArray& bits) { return {bits.begin(), bits.end()}; }

class AcctCliTest : public WsKit {
 protected:
  void SetUp() override {
    AcctCliInstallFactory();  // a neighbour's test may have left its own factory, or none
    WsKit::SetUp();
    ctx = AcctCliGetContext();
    ASSERT_NE(ctx, nullptr) << "the account client's factory made no client for the context";
  }

  // The numbers of the events since the last call.
  std::vector<uint32_t> Numbers() {
    std::vector<uint32_t> out;
    for (const GameEvtKept& e : events.Take()) out.push_back(e.Number());
    return out;
  }

  void Advance(uint32_t seconds) { TimeAdvanceFake(seconds * 1000); }

  std::vector<uint32_t> EntryItems() const {
    std::vector<uint32_t> out;
    for (const AcctPvpUnlock& e : ctx->pvp.entries) out.push_back(e.item);
    return out;
  }
  std::vector<uint32_t> ValuesOf(uint32_t item) const {
    const AcctPvpUnlock* e = ctx->FindPvp(item);
    if (!e) return {};
    return {ctx->pvp.pool.Data() + e->first, ctx->pvp.pool.Data() + e->first + e->count};
  }

  AcctCliContext* ctx = nullptr;
};

TEST_F(AcctCliTest, ValuesStaySortedAndReplaceByIdAndReportWhatIsLeft) {
  Send(16, {{1, "5"}, {2, "5"}, {3, "7"}});
  Send(16, {{1, "9"}, {2, "4"}, {3, "1"}});
  Send(16, {{1, "1"}, {2, "10"}, {3, "3"}});
  Send(16, {{1, "9"}, {2, "6"}, {3, "2"}});  // replaces, no second entry
  std::vector<uint32_t> ids;
  for (const AcctValue& v : ctx->values) ids.push_back(v.id);
  EXPECT_EQ(ids, (std::vector<uint32_t>{1, 5, 9}));

  const struct {
    uint32_t id, feature, item;
  } kCases[] = {{5, 0, 5}, {1, 7, 10}, {9, 4, 6}, {77, 0, 0}};
  for (const auto& c : kCases) {
    EXPECT_EQ(AcctFeatureValue(c.id), c.feature) << "id " << c.id;
    EXPECT_EQ(AcctItemValue(c.id), c.item) << "id " << c.id;
  }
  const auto sets = events.Of<GameEvtAcctValueSet>();
  ASSERT_EQ(sets.size(), 4u);
  const auto* last = sets.back()->RecordAs<GameEvtAcctValueSet>();
  EXPECT_EQ((std::vector<uint32_t>{last->id, last->total, last->used}), (std::vector<uint32_t>{9, 6, 2}));
}

TEST_F(AcctCliTest, AddedTimerMarksOnlyTheWarningsAlreadyPassed) {
  EXPECT_EQ(AcctCliCurrentTimerId(), ACCT_NO_TIMER);
  Send(21, {{1, "1"}, {2, "3000"}, {3, "9000"}});
  EXPECT_EQ(ctx->timers[0].warned, 0u);
  const auto started = events.Of<GameEvtAcctTimerStarted>();
  ASSERT_EQ(started.size(), 1u);
  const auto* rec = started[0]->RecordAs<GameEvtAcctTimerStarted>();
  EXPECT_EQ(rec->remaining, 3000u);
  EXPECT_EQ(rec->toExpiry, 9000u);
  EXPECT_EQ(rec->expiry, TimeGetUnixTime() + 9000);

  // Reset with 1,000 s: the 2,700 and 1,800 warnings count as sent.
  Send(21, {{1, "1"}, {2, "1000"}, {3, "9000"}});
  EXPECT_EQ(ctx->timers.Count(), 1u);
  EXPECT_EQ(ctx->timers[0].warned, 0x3u);
  // A queued timer's remaining time is its duration (capped by its expiry).
  Send(21, {{1, "2"}, {2, "5000"}, {3, "100"}});
  EXPECT_EQ(ctx->timers[1].warned, 0xFu) << "100 s left: every threshold above 100 passed";
  EXPECT_EQ(events.Of<GameEvtAcctTimerStarted>().size(), 2u) << "only the running timer announces itself";
  EXPECT_EQ(AcctCliCurrentTimerId(), 1u);

  // 401 s later 599 remain: the first warning that can follow is the one at 600.
  events.Take();
  Advance(401);
  Send(22, {{1, "1"}, {2, "2000"}});  // a later end than the current one: no change
  EXPECT_EQ(ctx->timers[0].duration, 1000u);
  const auto warnings = events.Of<GameEvtAcctTimerWarning>();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0]->RecordAs<GameEvtAcctTimerWarning>()->remaining, 599u);
  EXPECT_EQ(ctx->timers[0].warned, 0x7u);

  // Shortened to 45 s: the 300 and 60 warnings go out in order, 30 waits.
  events.Take();
  Send(22, {{1, "1"}, {2, "45"}});
  std::vector<uint32_t> remaining;
  for (const auto* e : events.Of<GameEvtAcctTimerWarning>())
    remaining.push_back(e->RecordAs<GameEvtAcctTimerWarning>()->remaining);
  EXPECT_EQ(remaining, (std::vector<uint32_t>{45, 45}));
  EXPECT_EQ(ctx->timers[0].warned, 0x1Fu);
  EXPECT_EQ(ctx->timers[0].end, TimeGetUnixTime() + 45);
}

TEST_F(AcctCliTest, RemovingTheRunningTimerStartsTheNextFromItsFullDuration) {
  Send(21, {{1, "1"}, {2, "100"}, {3, "1000"}});
  Send(21, {{1, "2"}, {2, "500"}, {3, "9000"}});
  Send(21, {{1, "3"}, {2, "700"}, {3, "9000"}});
  const uint32_t expiry2 = ctx->timers[1].expiry;
  Advance(10);
  events.Take();
  Send(20, {{1, "1"}});
  EXPECT_EQ(Numbers(), (std::vector<uint32_t>{GameEvtAcctTimerRemoved::kNumber, GameEvtAcctTimerStarted::kNumber}));
  ASSERT_EQ(AcctCliCurrentTimerId(), 2u);
  EXPECT_EQ(ctx->timers[0].end, TimeGetUnixTime() + 500);
  EXPECT_EQ(ctx->Remaining(0, TimeGetUnixTime()), 500u);

  // A queued timer leaving does not restart the running one.
  Advance(20);
  Send(20, {{1, "3"}});
  EXPECT_EQ(Numbers(), (std::vector<uint32_t>{GameEvtAcctTimerRemoved::kNumber}));
  EXPECT_EQ(ctx->timers[0].end + 20, TimeGetUnixTime() + 500);
  EXPECT_EQ(ctx->timers[0].expiry, expiry2);

  // Unknown ids change nothing and say nothing.
  Send(20, {{1, "9"}});
  Send(22, {{1, "9"}, {2, "5"}});
  EXPECT_TRUE(Numbers().empty());
  Send(20, {{1, "2"}});
  EXPECT_EQ(AcctCliCurrentTimerId(), ACCT_NO_TIMER);
}

TEST_F(AcctCliTest, FlagAndSkillBitsGrowShrinkAndAnnounce) {
  Send(24, {{1, "40"}, {2, "1"}, {3, "2"}, {4, "3"}, {5, "0"}});
  Send(24, {{1, "3"}, {2, "0"}, {3, "0"}, {4, "0"}, {5, "1"}});  // quiet
  EXPECT_EQ(Words(ctx->flags), (std::vector<uint32_t>{0x8, 0x100}));
  const auto set = events.Of<GameEvtAcctFlagSet>();
  ASSERT_EQ(set.size(), 1u);
  const auto* r = set[0]->RecordAs<GameEvtAcctFlagSet>();
  EXPECT_EQ((std::vector<uint32_t>{r->bit, r->value1, r->value2, r->value3}), (std::vector<uint32_t>{40, 1, 2, 3}));
  events.Take();

  Send(17, {{1, "200"}});  // beyond the array: still announced
  Send(17, {{1, "40"}});
  EXPECT_EQ(Numbers(), (std::vector<uint32_t>{GameEvtAcctFlagCleared::kNumber, GameEvtAcctFlagCleared::kNumber}));
  EXPECT_EQ(Words(ctx->flags), (std::vector<uint32_t>{0x8})) << "the trailing zero word goes";

  Send(25, {{2, "hex:010000000000000000000000"}});
  EXPECT_EQ(Words(ctx->flags), (std::vector<uint32_t>{1})) << "replaced, trailing zero words dropped";

  Send(29, {{1, "33"}, {2, "0"}});
  Send(29, {{1, "2"}, {2, "1"}});
  Send(19, {{1, "2"}});
  const BitArray* skills = nullptr;
  AcctUnlockedSkills(&skills);
  ASSERT_EQ(skills, &ctx->skills);
  EXPECT_EQ(Words(*skills), (std::vector<uint32_t>{0, 2}));
  Send(30, {{2, "hex:0500000007000000"}});
  EXPECT_EQ(Words(*skills), (std::vector<uint32_t>{5, 7}));
  EXPECT_EQ(Numbers(), (std::vector<uint32_t>{GameEvtAcctFlagsReplaced::kNumber, GameEvtAcctSkillUnlocked::kNumber,
                                              GameEvtAcctSkillLocked::kNumber, GameEvtAcctSkillsReplaced::kNumber}));
}

TEST_F(AcctCliTest, PvpUnlocksKeepOneSortedEntryPerItemAndComposeFromTheirValues) {
  const uint32_t a[] = {0x1111, 0x2222}, b[] = {0x3333}, c[] = {0x4444, 0x5555, 0x6666};
  ctx->AcctCliRecvMsg26(7, 2, a, 0);
  ctx->AcctCliRecvMsg26(3, 1, b, 1);  // quiet
  EXPECT_EQ(EntryItems(), (std::vector<uint32_t>{3, 7}));
  const auto set = events.Of<GameEvtAcctPvpUnlockSet>();
  ASSERT_EQ(set.size(), 1u);
  const wchar *name = nullptr, *description = nullptr;
  ItCliComposePvpEntryName(7, 1, 2, a, &name, &description);
  const auto* rec = set[0]->RecordAs<GameEvtAcctPvpUnlockSet>();
  EXPECT_EQ(rec->item, 7u);
  EXPECT_EQ(Text(rec->name), Text(name));
  EXPECT_EQ(rec->entryWord, ConstGetPvpItemEntry(7)->words[0]);

  ctx->AcctCliRecvMsg26(7, 2, c, 1);  // same count: overwritten in place
  EXPECT_EQ(ValuesOf(7), (std::vector<uint32_t>{0x4444, 0x5555}));
  for (int i = 0; i < 50; ++i) ctx->AcctCliRecvMsg26(7, 1 + i % 3, c, 1);  // other counts
  EXPECT_EQ(ValuesOf(7), (std::vector<uint32_t>{0x4444, 0x5555}));
  EXPECT_EQ(ValuesOf(3), (std::vector<uint32_t>{0x3333}));
  EXPECT_EQ(ctx->pvp.pool.Count(), 3u) << "changed counts leave nothing behind in the pool";

  // The query: the table entry's name alone when unset, the account's values when set.
  const auto composed = [](uint32_t item) {
    const wchar *n = nullptr, *d = nullptr;
    AcctUnlockQuery(item, 0, &n, &d);
    return Text(n) + u"|" + Text(d);
  };
  const auto expected = [](uint32_t item, uint32_t count, const uint32_t* values) {
    const wchar *n = nullptr, *d = nullptr;
    ItCliComposePvpEntryName(item, 0, count, values, &n, &d);
    return Text(n) + u"|" + Text(d);
  };
  EXPECT_EQ(composed(7), expected(7, 2, c));
  EXPECT_EQ(composed(8), expected(8, 0, nullptr));

  events.Take();
  Send(18, {{1, "8"}});  // clear bit: nothing
  EXPECT_TRUE(Numbers().empty());
  Send(18, {{1, "3"}});
  EXPECT_EQ(Numbers(), (std::vector<uint32_t>{GameEvtAcctPvpUnlockRemoved::kNumber}));
  EXPECT_EQ(EntryItems(), (std::vector<uint32_t>{7}));
  EXPECT_FALSE(AcctBitTest(ctx->pvp.bits, 3));

  // An id past the entry table never reaches the sets.
  ctx->AcctCliRecvMsg26(IT_PVP_ENTRY_COUNT, 1, b, 0);
  ctx->AcctCliRecvMsg27(60000, 1, b);
  EXPECT_EQ(EntryItems(), (std::vector<uint32_t>{7}));
  EXPECT_TRUE(ctx->staging.entries.IsEmpty());
  EXPECT_TRUE(log.Has("AcctCliRecvMsg26 (item 390)"));
}

TEST_F(AcctCliTest, StagedUnlocksReplaceTheCommittedSetsOnCommit) {
  const uint32_t a[] = {1, 2}, b[] = {3}, c[] = {4, 5, 6};
  ctx->AcctCliRecvMsg26(7, 2, a, 1);
  Send(26, {{1, "5"}, {2, "1"}});  // through the hand-written handler, no values
  EXPECT_EQ(EntryItems(), (std::vector<uint32_t>{5, 7}));

  ctx->AcctCliRecvMsg27(4, 2, a);
  ctx->AcctCliRecvMsg27(9, 1, b);
  ctx->AcctCliRecvMsg27(9, 3, c);  // a repeat is dropped
  Send(27, {{1, "11"}});
  EXPECT_EQ(EntryItems(), (std::vector<uint32_t>{5, 7})) << "staging leaves the committed sets alone";
  EXPECT_EQ(AcctUnlocksComplete(), 0u);

  events.Take();
  Send(28);
  EXPECT_EQ(Numbers(), (std::vector<uint32_t>{GameEvtAcctPvpUnlocksCommitted::kNumber}));
  EXPECT_EQ(AcctUnlocksComplete(), 1u);
  EXPECT_EQ(EntryItems(), (std::vector<uint32_t>{4, 9, 11}));
  EXPECT_EQ(ValuesOf(9), (std::vector<uint32_t>{3}));
  EXPECT_EQ(ValuesOf(11), (std::vector<uint32_t>{}));
  EXPECT_FALSE(AcctBitTest(ctx->pvp.bits, 7));
  EXPECT_TRUE(AcctBitTest(ctx->pvp.bits, 11));
  EXPECT_TRUE(ctx->staging.entries.IsEmpty() && ctx->staging.pool.IsEmpty() && ctx->staging.bits.IsEmpty());
  AcctUnlockIter iter;
  AcctUnlockIterInit(&iter);
  EXPECT_EQ(iter.bits, &ctx->pvp.bits);

  // A change of map empties values, timers and staging; the committed sets stay.
  Send(16, {{1, "1"}, {2, "2"}, {3, "0"}});
  Send(21, {{1, "1"}, {2, "50"}, {3, "60"}});
  ctx->AcctCliRecvMsg27(2, 1, b);
  AcctCliReset();
  EXPECT_TRUE(ctx->values.IsEmpty() && ctx->timers.IsEmpty() && ctx->staging.entries.IsEmpty());
  EXPECT_EQ(EntryItems(), (std::vector<uint32_t>{4, 9, 11}));
  EXPECT_EQ(AcctUnlocksComplete(), 1u);
}

// Message 26 with its values, as the server lays it out.
std::vector<uint8_t> AcctUnlockRecord(uint32_t item, const std::vector<uint32_t>& values) {
  return gamemsg::Rec(26).W(item).W(1).L(values, ACCT_PVP_VALUES_MAX).b;
}

// A removal takes its values out of the pool, so set-and-remove cycles leave
// only the values of the entries there, across changes of map as well (the
// committed sets outlive them).
TEST_F(AcctCliTest, RemovedUnlocksLeaveNoValuesInThePool) {
  const std::vector<uint32_t> full(ACCT_PVP_VALUES_MAX, 0xAB), kept = {1, 2, 3}, last = {4, 5};
  rig.Deliver(AcctUnlockRecord(3, kept));
  rig.Deliver(AcctUnlockRecord(9, last));
  for (int cycle = 0; cycle < 1000; ++cycle) {
    rig.Deliver(AcctUnlockRecord(5, full));
    Send(18, {{1, "5"}});
    if (cycle % 100 == 0) AcctCliReset();
  }
  EXPECT_EQ(ctx->pvp.pool.Count(), kept.size() + last.size());
  EXPECT_EQ(EntryItems(), (std::vector<uint32_t>{3, 9}));
  EXPECT_EQ(ValuesOf(3), kept);
  EXPECT_EQ(ValuesOf(9), last) << "the values after a removed entry move down with their entry";
  rig.Deliver(AcctUnlockRecord(5, full));
  Send(18, {{1, "3"}});
  EXPECT_EQ(ValuesOf(9), last);
  EXPECT_EQ(ValuesOf(5), full);
  EXPECT_EQ(ctx->pvp.pool.Count(), full.size() + last.size());
}

TEST_F(AcctCliTest, NoticeCarriesTheServersText) {
  Send(23, {{1, "\"Maintenance soon\""}});
  const auto notes = events.Of<GameEvtAcctNotice>();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(Text(notes[0]->RecordAs<GameEvtAcctNotice>()->text), u"Maintenance soon");
}

}  // namespace
