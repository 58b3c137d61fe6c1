// The mission team table, the derived mask words and the map rule test.
#include "Net/Proto/MsnTeamApi.h"
#include "support/fakes/AllocCounter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Exercises the mission team table through its plain functions, then two functions that need no
// table: one derives four mask words, the other answers a map rule. The fixture initialises a
// fresh table for each of its tests and destroys it afterwards. An entry must be added before its
// data records can be set, and the flags given when it is added decide which of the two records it
// accepts. Refused calls return 0, and the tests then read the table back to see that it did not
// change.
class MsnTeamTest : public ::testing::Test {
 protected:
  void SetUp() override { MsnTeamInit(&team); }
  void TearDown() override { MsnTeamDestroy(&team); }
  MsnTeam team;
};

TEST_F(MsnTeamTest, EntriesAreFoundBySlotAndByKeyWithRepeatedKeysSkipped) {
  // The slots are added out of order and key 77 is used twice, so lookup by slot, lookup by key
  // and iteration each have an answer of their own.
  ASSERT_EQ(MsnTeamAdd(&team, 3, 77, 0, 1, 2, u"Ada"), 1);
  ASSERT_EQ(MsnTeamAdd(&team, 0, 50, 0, 0, 0, u"Bo"), 1);
  ASSERT_EQ(MsnTeamAdd(&team, 9, 77, 0, 0, 0, u"Cy"), 1);
  EXPECT_EQ(team.count, 3u);

  EXPECT_EQ(MsnTeamAt(&team, 3)->key, 77u);
  EXPECT_EQ(MsnTeamAt(&team, 3)->b, 1u);
  EXPECT_EQ(MsnTeamAt(&team, 1), nullptr);    // a slot between entries
  EXPECT_EQ(MsnTeamAt(&team, 10), nullptr);   // beyond the array
  EXPECT_EQ(MsnTeamAt(&team, 0xFFFF), nullptr);

  // The third argument is the number of matches to pass over: for key 77, 0 gives slot 3, 1 gives
  // slot 9, and 2 runs out and gives null.
  EXPECT_EQ(MsnTeamFind(&team, 77, 0), MsnTeamAt(&team, 3));
  EXPECT_EQ(MsnTeamFind(&team, 77, 1), MsnTeamAt(&team, 9));
  EXPECT_EQ(MsnTeamFind(&team, 77, 2), nullptr);
  EXPECT_EQ(MsnTeamFind(&team, 51, 0), nullptr);

  // Iteration follows the order added.
  std::vector<uint32_t> slots;
  // Null starts the walk, and each later call needs the entry it returned last; null marks the
  // end.
  for (MsnTeamEntry* e = MsnTeamNext(&team, nullptr); e; e = MsnTeamNext(&team, e)) slots.push_back(e->slot);
  EXPECT_EQ(slots, (std::vector<uint32_t>{3, 0, 9}));

  MsnTeamClear(&team);
  EXPECT_EQ(team.count, 0u);
  EXPECT_EQ(MsnTeamAt(&team, 3), nullptr);
  EXPECT_EQ(MsnTeamNext(&team, nullptr), nullptr);
  // Slot 3 was taken before the clear, and a taken slot is refused, so the 1 here shows that the
  // slot was really freed.
  EXPECT_EQ(MsnTeamAdd(&team, 3, 1, 0, 0, 0, u"again"), 1);  // usable after clearing
}

// The slot table grows to the slot: one past the server's 16-bit range (or
// at the top, where slot + 1 wraps) is refused, not allocated.
TEST_F(MsnTeamTest, SlotsPastTheServersRangeAreRefused) {
  EXPECT_EQ(MsnTeamAdd(&team, MSN_TEAM_SLOTS - 1, 1, 0, 0, 0, u"last"), 1);
  for (uint32_t slot : {MSN_TEAM_SLOTS, 0xFFFFFFFFu}) {
    EXPECT_EQ(MsnTeamAdd(&team, slot, 2, 0, 0, 0, u"past"), 0) << slot;
    EXPECT_EQ(MsnTeamAt(&team, slot), nullptr);
  }
  // The refused adds left the one accepted entry and a table of exactly MSN_TEAM_SLOTS places,
  // numbered 0 to MSN_TEAM_SLOTS - 1.
  EXPECT_EQ(team.count, 1u);
  EXPECT_EQ(team.slots.Count(), MSN_TEAM_SLOTS);
}

TEST_F(MsnTeamTest, NamesAreCutToTheirFields) {
  // Flags 3 set both data bits; without bit 1 the MsnTeamSetDataB call below would be refused.
  ASSERT_EQ(MsnTeamAdd(&team, 0, 1, 3, 0, 0, u"abcdefghijklmnopqrstuvwxyz"), 1);
  // The letters a to s are 19 characters of the 26. Building the string reads up to the
  // terminator, so the cut name must still end in one.
  EXPECT_EQ(std::u16string(MsnTeamAt(&team, 0)->name), u"abcdefghijklmnopqrs");
  const uint32_t seven[7] = {1, 2, 3, 4, 5, 6, 7};
  // The 40 digits are cut to 31 characters and the seven letters of TAGLONG to five.
  ASSERT_EQ(MsnTeamSetDataB(&team, 0, 8, 9, seven, u"0123456789012345678901234567890123456789", u"TAGLONG"), 1);
  EXPECT_EQ(std::u16string(MsnTeamAt(&team, 0)->dataB->name).size(), 31u);
  EXPECT_EQ(std::u16string(MsnTeamAt(&team, 0)->dataB->text), u"TAGLO");
  EXPECT_EQ(MsnTeamAt(&team, 0)->dataB->values[6], 7u);
}

TEST_F(MsnTeamTest, DataRecordsAreMadeOnceAndOverwritten) {
  ASSERT_EQ(MsnTeamAdd(&team, 2, 5, MSN_TEAM_FLAG_DATA_A | MSN_TEAM_FLAG_DATA_B, 0, 0, u"E"), 1);
  ASSERT_EQ(MsnTeamSetDataA(&team, 2, 10, 11, u"first"), 1);
  // The address is kept across the second call. An equal address shows that the record was reused,
  // and reading through it must show the new contents.
  const MsnTeamDataA* a = MsnTeamAt(&team, 2)->dataA;
  ASSERT_EQ(MsnTeamSetDataA(&team, 2, 20, 21, u"second"), 1);
  EXPECT_EQ(MsnTeamAt(&team, 2)->dataA, a);
  EXPECT_EQ(a->v1, 20u);
  EXPECT_EQ(std::u16string(a->name), u"second");

  const uint32_t values[7] = {};
  ASSERT_EQ(MsnTeamSetDataB(&team, 2, 1, 2, values, u"n", u"t"), 1);
  const MsnTeamDataB* b = MsnTeamAt(&team, 2)->dataB;
  ASSERT_EQ(MsnTeamSetDataB(&team, 2, 3, 4, values, u"m", u"u"), 1);
  EXPECT_EQ(MsnTeamAt(&team, 2)->dataB, b);
  EXPECT_EQ(b->v2, 4u);
}

// What the server may get wrong is refused, and nothing changes.
TEST_F(MsnTeamTest, ATakenSlotAMissingEntryOrAMissingFlagBitIsRefused) {
  const uint32_t values[7] = {};
  ASSERT_EQ(MsnTeamAdd(&team, 1, 5, MSN_TEAM_FLAG_DATA_A, 0, 0, u"only A"), 1);
  ASSERT_EQ(MsnTeamAdd(&team, 2, 6, MSN_TEAM_FLAG_DATA_B, 0, 0, u"only B"), 1);
  // Made after the two accepted adds, so their allocations stay out of the count and only the
  // refused calls are measured.
  AllocCounter counter;
  EXPECT_EQ(MsnTeamAdd(&team, 1, 9, 0, 0, 0, u"twice"), 0);
  EXPECT_EQ(MsnTeamSetDataA(&team, 7, 1, 2, u"none"), 0);
  EXPECT_EQ(MsnTeamSetDataA(&team, 2, 1, 2, u"no bit 0"), 0);
  EXPECT_EQ(MsnTeamSetDataB(&team, 7, 1, 2, values, u"none", u""), 0);
  EXPECT_EQ(MsnTeamSetDataB(&team, 1, 1, 2, values, u"no bit 1", u""), 0);
  EXPECT_EQ(counter.Stop().allocs, 0u);
  EXPECT_EQ(team.count, 2u);
  EXPECT_EQ(MsnTeamAt(&team, 1)->key, 5u);
  // Key 9 came with the refused add. It is not found and slot 1 still has key 5, so the new entry
  // was neither stored nor written over the old one.
  EXPECT_EQ(MsnTeamFind(&team, 9, 0), nullptr);
  EXPECT_EQ(MsnTeamAt(&team, 1)->dataA, nullptr);
  EXPECT_EQ(MsnTeamAt(&team, 2)->dataB, nullptr);
}

// ---- Derived masks ---------------------------------------------------------------------------

struct MaskCase {
  const char* name;
  // The labels in the table below shorten these to F, G, C and D, in this order.
  uint32_t featureLow, featureHigh, contentLow, contentHigh;
  uint32_t m1, m2, m3, m4;
};

TEST(MsnDeriveMasks, EachTestSetsItsBitAndBitZero) {
  // A source in group kN sets bit N together with bit 0, so k3 gives 0x8 | 0x1 = 0x9. With
  // everything set, M1 and M2 reach 0x3F, but M3 and M4 stop at 0x1F because k5 feeds neither of
  // them.
  const MaskCase cases[] = {
      {"nothing", 0, 0, 0, 0, 0, 0, 0, 0},
      {"bits outside the masks", ~0x00060000u, ~0x3u, ~0x0070003Fu, ~0x700u, 0, 0, 0, 0},
      {"k1: C 0x1", 0, 0, 0x1, 0, 0x3, 0x3, 0, 0},
      {"k1: C 0x8 (M2 only)", 0, 0, 0x8, 0, 0, 0x3, 0, 0},
      {"k2: C 0x2", 0, 0, 0x2, 0, 0x5, 0x5, 0, 0},
      {"k2: C 0x10 (M2 only)", 0, 0, 0x10, 0, 0, 0x5, 0, 0},
      {"k3: C 0x4", 0, 0, 0x4, 0, 0x9, 0x9, 0, 0},
      {"k3: C 0x20 (M2 only)", 0, 0, 0x20, 0, 0, 0x9, 0, 0},
      {"k1: C 0x100000 (M3)", 0, 0, 0x100000, 0, 0, 0, 0x3, 0},
      {"k2: C 0x200000 (M3)", 0, 0, 0x200000, 0, 0, 0, 0x5, 0},
      {"k3: C 0x400000 (M3)", 0, 0, 0x400000, 0, 0, 0, 0x9, 0},
      {"k1: D 0x100 (M4)", 0, 0, 0, 0x100, 0, 0, 0, 0x3},
      {"k2: D 0x200 (M4)", 0, 0, 0, 0x200, 0, 0, 0, 0x5},
      {"k3: D 0x400 (M4)", 0, 0, 0, 0x400, 0, 0, 0, 0x9},
      {"k4: F 0x20000", 0x20000, 0, 0, 0, 0x11, 0x11, 0, 0},
      {"k4: G 0x1 (M2 only)", 0, 0x1, 0, 0, 0, 0x11, 0, 0},
      {"k4: F 0x40000 (M3, M4)", 0x40000, 0, 0, 0, 0, 0, 0x11, 0x11},
      {"k5: G 0x2", 0, 0x2, 0, 0, 0x21, 0x21, 0, 0},
      {"everything", ~0u, ~0u, ~0u, ~0u, 0x3F, 0x3F, 0x1F, 0x1F},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.name);
    // No row wants 7, so a mask that the function leaves unwritten fails the comparison, also
    // where the wanted value is 0.
    uint32_t m1 = 7, m2 = 7, m3 = 7, m4 = 7;
    MsnDeriveMasks(&m1, &m2, c.featureLow, c.featureHigh, c.contentLow, c.contentHigh, &m3, &m4);
    EXPECT_EQ(m1, c.m1);
    EXPECT_EQ(m2, c.m2);
    EXPECT_EQ(m3, c.m3);
    EXPECT_EQ(m4, c.m4);
  }
}

TEST(MsnMapRuleTest, Table) {
  struct Case {
    int32_t territory;
    uint32_t value, kind, flags;
    int want;
  };
  // Kind 4 or territory -2 is enough alone. Otherwise value 1 must come with kind 6 or bit 18; the
  // row with value 2 has both of those and still gives 0.
  const Case cases[] = {
      {0, 0, 4, 0, 1},        // kind 4
      {-2, 0, 0, 0, 1},       // territory -2
      {-1, 0, 0, 0, 0},       //
      {0, 1, 6, 0, 1},        // value 1 and kind 6
      {0, 1, 0, 0x40000, 1},  // value 1 and bit 18
      {0, 1, 0, 0x20000, 0},  // another bit
      {0, 2, 6, 0x40000, 0},  // value other than 1
      {0, 1, 5, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MsnMapRuleTest(c.territory, c.value, c.kind, c.flags), c.want)
        << c.territory << " " << c.value << " " << c.kind << " " << c.flags;
}

}  // namespace
