// The mission clocks on the fake clock, the named-value tables, and the
// summary record's codec with its upgrades.
#include "Net/Proto/MsnScoreApi.h"
#include "support/fakes/FakeClock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// ---- Clocks ----------------------------------------------------------------------------------

class MsnClockTest : public ::testing::Test {
 protected:
  void SetUp() override { MsnClockTableInit(&table); }
  void TearDown() override { MsnClockTableDestroy(&table); }
  void Add(uint32_t number, uint32_t flags, uint32_t duration, const wchar* text = u"t") {
    MsnClockRecord r = {flags, duration, text, 5, u"second", {6, 7, 8}};
    MsnClockAdd(&table, number, r);
  }
  FakeClock clock{1000};
  MsnClockTable table;
};

TEST_F(MsnClockTest, ACountdownRunsDownAndStopsAtZero) {
  Add(3, MSN_CLOCK_TIMED, 10000);
  EXPECT_EQ(MsnClockGet(&table, 3)->flags, MSN_CLOCK_TIMED | MSN_CLOCK_RUNNING);
  clock.Advance(4000);
  EXPECT_EQ(MsnClockRemaining(&table, 3), 6000u);
  clock.Advance(7000);
  EXPECT_EQ(MsnClockRemaining(&table, 3), 0u);
  // Paused past its duration it still reads 0.
  MsnClockPause(&table, 3, 12000);
  EXPECT_EQ(MsnClockRemaining(&table, 3), 0u);
}

// Start times are compared by difference: a count-up clock started just
// before the 32-bit wrap reads its elapsed time after it.
TEST(MsnClockWrap, ACountUpClockReadsItsElapsedTimeAcrossTheWrap) {
  FakeClock nearWrap(0xFFFFF000u);
  MsnClockTable table;
  MsnClockTableInit(&table);
  MsnClockAdd(&table, 0, MsnClockRecord{MSN_CLOCK_TIMED, 0, u"", 0, u"", {}});
  nearWrap.Advance(0x2000);
  EXPECT_LT(nearWrap.Ms(), 0x2000u);  // wrapped
  EXPECT_EQ(MsnClockRemaining(&table, 0), 0x2000u);
  MsnClockTableDestroy(&table);
}

// The table grows to the number: past the server's 8-bit range (or at the
// top, where number + 1 wraps) a clock is refused, not allocated.
TEST_F(MsnClockTest, NumbersPastTheServersRangeAreRefused) {
  Add(MSN_CLOCK_NUMBERS - 1, MSN_CLOCK_TIMED, 10000);
  ASSERT_NE(MsnClockGet(&table, MSN_CLOCK_NUMBERS - 1), nullptr);
  for (uint32_t number : {MSN_CLOCK_NUMBERS, 0xFFFFFFFFu}) {
    Add(number, MSN_CLOCK_TIMED, 10000);
    EXPECT_EQ(MsnClockGet(&table, number), nullptr) << number;
  }
  EXPECT_EQ(table.clocks.Count(), MSN_CLOCK_NUMBERS);
}

TEST_F(MsnClockTest, PauseAndResume) {
  Add(1, MSN_CLOCK_TIMED, 10000);
  clock.Advance(1000);
  // Resuming a running clock changes nothing.
  uint32_t elapsed = 0;
  MsnClockResume(&table, 1, &elapsed);
  EXPECT_EQ(elapsed, 1000u);
  EXPECT_TRUE(MsnClockGet(&table, 1)->flags & MSN_CLOCK_RUNNING);
  clock.Advance(1000);
  EXPECT_EQ(MsnClockRemaining(&table, 1), 8000u);

  // A paused clock keeps the elapsed time the server gave.
  MsnClockPause(&table, 1, 2500);
  EXPECT_FALSE(MsnClockGet(&table, 1)->flags & MSN_CLOCK_RUNNING);
  clock.Advance(5000);
  EXPECT_EQ(MsnClockRemaining(&table, 1), 7500u);
  // A second pause of a paused clock is ignored.
  MsnClockPause(&table, 1, 100);
  EXPECT_EQ(MsnClockRemaining(&table, 1), 7500u);

  // Resumed, it runs on from there.
  MsnClockResume(&table, 1, &elapsed);
  EXPECT_EQ(elapsed, 2500u);
  clock.Advance(500);
  EXPECT_EQ(MsnClockRemaining(&table, 1), 7000u);
}

TEST_F(MsnClockTest, UntimedMissingAndRemovedClocks) {
  Add(2, 0, 10000);  // not timed: never runs
  EXPECT_EQ(MsnClockGet(&table, 2)->flags, 0u);
  EXPECT_EQ(MsnClockRemaining(&table, 2), 0u);
  uint32_t elapsed = 99;
  MsnClockResume(&table, 2, &elapsed);
  EXPECT_EQ(elapsed, 0u);
  EXPECT_EQ(MsnClockGet(&table, 2)->flags, 0u);
  MsnClockResume(&table, 200, &elapsed);
  EXPECT_EQ(elapsed, 0u);
  MsnClockPause(&table, 200, 1);
  EXPECT_EQ(MsnClockRemaining(&table, 200), 0u);

  MsnClockRemove(&table, 1);    // empty slot
  MsnClockRemove(&table, 255);  // beyond the table
  MsnClockRemove(&table, 2);
  EXPECT_EQ(MsnClockGet(&table, 2), nullptr);
}

TEST_F(MsnClockTest, AddingOverAClockReplacesItAndCopiesItsTexts) {
  std::u16string text = u"first";
  Add(4, MSN_CLOCK_TIMED, 10000, text.c_str());
  clock.Advance(3000);
  text = u"XXXXX";  // the clock keeps its own copy
  EXPECT_EQ(std::u16string(MsnClockGet(&table, 4)->text), u"first");
  Add(4, MSN_CLOCK_TIMED, 5000, u"second");
  EXPECT_EQ(std::u16string(MsnClockGet(&table, 4)->text), u"second");
  EXPECT_EQ(std::u16string(MsnClockGet(&table, 4)->text2), u"second");
  EXPECT_EQ(MsnClockGet(&table, 4)->values[2], 8u);
  EXPECT_EQ(MsnClockRemaining(&table, 4), 5000u);  // started anew
  MsnClockTableClear(&table);
  EXPECT_EQ(MsnClockGet(&table, 4), nullptr);
}

// ---- Named values ----------------------------------------------------------------------------

class MsnValueTest : public ::testing::Test {
 protected:
  void SetUp() override { MsnValueTablesInit(&tables); }
  void TearDown() override { MsnValueTablesDestroy(&tables); }
  MsnValueTables tables;
};

TEST_F(MsnValueTest, ValuesByNameWithDefaults) {
  EXPECT_EQ(MsnValueGet(&tables, MSN_VALUE_FLUSH_MS, MSN_VALUE_FLUSH_MS_DEFAULT), 16u);
  EXPECT_EQ(MsnValueGet(&tables, MSN_VALUE_COSTUME_FIX, MSN_VALUE_COSTUME_FIX_DEFAULT), 1u);
  ASSERT_EQ(MsnValueSet(&tables, "MsgQueueFlushMs", 30), 1);
  ASSERT_EQ(MsnValueSet(&tables, "MsgQueueFlushMs", 31), 1);  // replaced
  EXPECT_EQ(MsnValueGet(&tables, MSN_VALUE_FLUSH_MS, 16), 31u);
  EXPECT_EQ(MsnValueGet(&tables, "msgqueueflushms", 16), 16u);  // names are case-sensitive
  // The three tables are apart.
  EXPECT_EQ(MsnValueGetB(&tables, "MsgQueueFlushMs", 7), 7u);
  ASSERT_EQ(MsnValueSetB(&tables, "B", 2), 1);
  EXPECT_EQ(MsnValueGet(&tables, "B", 0), 0u);
  EXPECT_EQ(MsnValueGetB(&tables, "B", 0), 2u);
  EXPECT_EQ(MsnValueGetText(&tables, "T"), nullptr);
  ASSERT_EQ(MsnValueSetText(&tables, "T", u"one"), 1);
  ASSERT_EQ(MsnValueSetText(&tables, "T", u"two"), 1);
  EXPECT_EQ(std::u16string(MsnValueGetText(&tables, "T")), u"two");
  EXPECT_EQ(MsnValueGet(&tables, "T", 5), 5u);
}

TEST_F(MsnValueTest, LongNamesAreCutAndAFullTableRefusesNewNames) {
  const std::string long1 = std::string(128, 'a') + "1", long2 = std::string(128, 'a') + "2";
  ASSERT_EQ(MsnValueSet(&tables, long1.c_str(), 1), 1);
  EXPECT_EQ(MsnValueGet(&tables, long2.c_str(), 0), 1u);  // the same first 128 bytes
  for (uint32_t i = 1; i < MSN_VALUE_MAX_ENTRIES; ++i)
    ASSERT_EQ(MsnValueSet(&tables, ("n" + std::to_string(i)).c_str(), i), 1);
  EXPECT_EQ(MsnValueSet(&tables, "one too many", 1), 0);
  EXPECT_EQ(MsnValueGet(&tables, "one too many", 9), 9u);
  EXPECT_EQ(MsnValueSet(&tables, "n5", 55), 1);  // known names still change
  EXPECT_EQ(MsnValueGet(&tables, "n5", 0), 55u);
  EXPECT_EQ(MsnValueSetB(&tables, "one too many", 1), 1);  // the other tables have room
}

// ---- Summary record --------------------------------------------------------------------------

using Bytes = std::vector<uint8_t>;

struct Writer {
  Bytes b;
  Writer& U8(uint32_t v) { return b.push_back(uint8_t(v)), *this; }
  Writer& U16(uint32_t v) { return U8(v).U8(v >> 8); }
  Writer& U32(uint32_t v) { return U16(v).U16(v >> 16); }
};

// Version 3: version, X, Y, A, a dropped word, B to E, n, {a, b} entries.
Bytes V3(uint32_t a, uint32_t n, size_t cut = 0, uint32_t count = ~0u) {
  Writer w;
  w.U16(3).U16(0x1234).U32(0xAABBCCDD).U32(a).U32(0xDEAD).U32(11).U32(12).U32(13).U32(14);
  w.U8(count == ~0u ? n : count);
  for (uint32_t i = 0; i < n; ++i) w.U16(100 + i).U16(200 + i);
  while (w.b.size() < 37) w.U8(0);  // a version-3 record is longer than 36 bytes
  w.b.resize(w.b.size() - cut);
  return w.b;
}

// Versions 4 to 6: version, X, Y, A, B to E, the bit field, n, the reserved
// word, entries of 4 bytes (5 with c for version 6).
Bytes Current(uint32_t version, uint32_t bits, uint32_t n, size_t cut = 0, uint32_t count = ~0u) {
  Writer w;
  w.U16(version).U16(0x1234).U32(0xAABBCCDD).U32(0x700000).U32(11).U32(12).U32(13).U32(14).U32(bits);
  w.U8(count == ~0u ? n : count).U32(0x5EEDu);
  for (uint32_t i = 0; i < n; ++i) {
    w.U16(100 + i).U16(200 + i);
    if (version == 6) w.U8(50 + i);
  }
  w.b.resize(w.b.size() - cut);
  return w.b;
}

int Unpack(const Bytes& b, MsnSummary* s, uint32_t* converted) {
  return MsnSummaryUnpack(uint32_t(b.size()), b.data(), s, converted);
}

TEST(MsnSummary, Version3IsUpgradedWithItsKindFromWordA) {
  struct Case {
    uint32_t group, kind;
  };
  for (const Case c : {Case{7, 2}, Case{8, 2}, Case{3, 1}, Case{0, 1}}) {
    SCOPED_TRACE(c.group);
    MsnSummary s;
    uint32_t converted = 0;
    ASSERT_EQ(Unpack(V3(c.group << 20 | 0x5, 2), &s, &converted), 1);
    EXPECT_EQ(converted, 1u);
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.a, c.group << 20 | 0x5);
    EXPECT_EQ(s.x, 0x1234u);
    EXPECT_EQ(s.y, 0xAABBCCDDu);
    EXPECT_EQ(s.b, 11u);  // the dropped word does not shift B to E
    EXPECT_EQ(s.e, 14u);
    EXPECT_EQ(s.n, 2u);
    EXPECT_EQ(s.entryA[1], 101u);
    EXPECT_EQ(s.entryB[1], 201u);
    EXPECT_EQ(s.entryC[1], 0u);
    EXPECT_EQ(s.entryA[2], 0u);
    EXPECT_EQ(s.p + s.q + s.r, 0u);
    EXPECT_EQ(s.s, 1u);  // set on the way through version 5
  }
}

TEST(MsnSummary, Versions4And5AreUpgraded) {
  // Version 4: bits 0 to 13 kept (kind 3, P 17, Q, R 9), bit 14 set, bits above dropped.
  const uint32_t bits = 3 | 17 << 4 | 1 << 9 | 9 << 10 | 0xFFFF8000u;
  MsnSummary s;
  uint32_t converted = 1;
  ASSERT_EQ(Unpack(Current(4, bits, 3), &s, &converted), 1);
  EXPECT_EQ(converted, 0u);
  EXPECT_EQ(s.kind, 3u);
  EXPECT_EQ(s.p, 17u);
  EXPECT_EQ(s.q, 1u);
  EXPECT_EQ(s.r, 9u);
  EXPECT_EQ(s.s, 1u);
  EXPECT_EQ(s.entryB[2], 202u);

  // Version 5: S as the record has it, every c 0.
  ASSERT_EQ(Unpack(Current(5, 1 << 14 | 2, 5), &s, &converted), 1);
  EXPECT_EQ(s.s, 1u);
  EXPECT_EQ(s.kind, 2u);
  EXPECT_EQ(s.n, 5u);
  EXPECT_EQ(s.entryA[4], 104u);
  for (uint32_t c : s.entryC) EXPECT_EQ(c, 0u);
}

TEST(MsnSummary, BadRecordsAreRefused) {
  struct Case {
    const char* name;
    Bytes record;
    int want;
  };
  Bytes v6of36 = Current(6, 0, 0);
  v6of36.pop_back();
  const Case cases[] = {
      {"version 6 of 37 bytes, n = 0", Current(6, 0, 0), 1},
      {"version 6 of 36 bytes", v6of36, 0},
      {"version 6 with 5 entries", Current(6, 0, 5), 1},
      {"version 6 one byte short of its entries", Current(6, 0, 2, 1), 0},
      {"version 6 with n = 6", Current(6, 0, 6), 0},
      {"version 7", Current(7, 0, 0), 0},
      {"version 0xFFFF", Current(0xFFFF, 0, 0), 0},
      {"versions 0 to 2 have no upgrade", Current(2, 0, 0), 0},
      {"version 0", Current(0, 0, 0), 0},
      {"one byte", Bytes{6}, 0},
      {"no bytes", Bytes{}, 0},
      {"version 4 one byte short of its entries", Current(4, 0, 3, 1), 0},
      {"version 4 with n = 6", Current(4, 0, 6), 0},
      {"version 5 one byte short of its entries", Current(5, 0, 1, 1), 0},
      {"version 5 of 36 bytes", Current(5, 0, 0, 1), 0},
      {"version 3 of 36 bytes", V3(0, 0, 1), 0},
      {"version 3 with n = 6", V3(0, 6), 0},
      {"version 3 shorter than its entries", V3(0, 5, 1), 0},
      {"version 3 with a count above its entries", V3(0, 1, 0, 3), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MsnSummary s;
    memset(&s, 0x55, sizeof s);
    uint32_t converted = 7;
    EXPECT_EQ(Unpack(c.record, &s, &converted), c.want);
    if (!c.want) EXPECT_EQ(converted, 0u);
  }
}

TEST(MsnSummary, PackThenUnpackGivesTheSameWords) {
  const MsnSummary in = {0x12345678, 9, 1, 2, 3, 4, 4, {10, 11, 12, 65535, 0}, {20, 21, 22, 23, 0},
                         {30, 31, 32, 255, 0}, 31, 0xFFFF, 0xCAFEBABE, 1, 15, 1};
  Array<uint8_t> packed;
  MsnSummaryPack(in, &packed);
  ASSERT_EQ(packed.Count(), MSN_SUMMARY_HEAD + 5 * 4);
  EXPECT_EQ(packed[0], 6);
  MsnSummary out;
  uint32_t converted = 1;
  ASSERT_EQ(MsnSummaryUnpack(packed.Count(), packed.Data(), &out, &converted), 1);
  EXPECT_EQ(converted, 0u);
  EXPECT_EQ(memcmp(&in, &out, sizeof in), 0);
}

TEST(MsnSummary, PackWritesZeroInTheReservedWordAndTheUnusedBits) {
  MsnSummary in = {};
  in.kind = 0xFF;  // only 4 bits travel
  in.p = 0xFF;
  in.q = in.s = 3;
  in.r = 0xFF;
  in.n = 9;  // at most 5 entries
  Array<uint8_t> packed;
  MsnSummaryPack(in, &packed);
  ASSERT_EQ(packed.Count(), MSN_SUMMARY_HEAD + 5 * 5);
  uint32_t bits, reserved;
  memcpy(&bits, packed.Data() + 28, 4);
  memcpy(&reserved, packed.Data() + 33, 4);
  EXPECT_EQ(bits, 0x7FFFu);
  EXPECT_EQ(reserved, 0u);
  EXPECT_EQ(packed[32], 5);
}

}  // namespace
