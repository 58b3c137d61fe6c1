// Sequence keys, the alternative sequences' table, the model module's alias
// feed and the model sequence queries, on the slot character.
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/RandomApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlInternal.h"
#include "AgentView/AvSeqInternal.h"
#include "support/TestAssert.h"
#include "support/agentview/AvSlotKit.h"

#include <cmath>
#include <set>
#include <vector>

namespace {

TEST(AvSeqKeys, LetterCodesAndKeys) {
  // Codes of a-z: k shares j's, v shares q's, z shares x's.
  const uint32_t codes[26] = {0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6A, 0x6B, 0x6C,
                              0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x72, 0x73, 0x74, 0x70, 0x75, 0x76, 0x77, 0x76};
  for (char l = 'a'; l <= 'z'; ++l) EXPECT_EQ(AvSeqLetterCode(l), codes[l - 'a']) << l;
  struct Case {
    uint32_t hash;
    char letter;
    uint32_t key;
  };
  const Case cases[] = {
      {0x33E46F23, 'u', 0x8985FC38},  // the stand in 'u'
      {0x33E46F23, 0, 0x33E46F23},    // no letter: the hash itself
      {0xFFFFFFFF, 'a', 0xDFFFFFE9},  // 23 x H wraps in 32 bits
      {0, 'a', 0xE0000000},
  };
  for (const Case& c : cases) EXPECT_EQ(AvSeqKey(c.hash, c.letter), c.key) << std::hex << c.hash << " " << c.letter;
  // With a letter and without, keys differ by 22 H + code('u') - 0x20000061.
  const uint32_t h = 0x3712868A;
  EXPECT_EQ(AvSeqKey(h, 'u') - AvSeqKey(h, 0), 22u * h + 0x74u - 0x20000061u);
}

TEST(AvSeqAlternatives, EveryRecordIsFoundWithBothAlternatives) {
  EXPECT_EQ(AV_SEQ_ALT_SLOTS, 128u);
  const AvSeqAltRecord* records = AvSeqAltRecords();
  for (uint32_t r = 0; r < AV_SEQ_ALT_RECORDS; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(AvSeqAlternative(records[r].hash, 0), records[r].hash);
    EXPECT_EQ(AvSeqAlternative(records[r].hash, 1), records[r].first);
    EXPECT_EQ(AvSeqAlternative(records[r].hash, 2), records[r].second);
  }
  EXPECT_EQ(AvSeqAlternative(0x365BE353, 2), 0x337428C9u);  // the last record
  EXPECT_EQ(AvSeqAlternative(0x37128598, 2), 0x33E46F23u);
  // Absent: its alternatives are none, but n = 0 still answers the hash.
  EXPECT_EQ(AvSeqAlternative(0x33E3FEA7, 0), 0x33E3FEA7u);
  EXPECT_EQ(AvSeqAlternative(0x33E3FEA7, 1), AV_SEQ_NONE);
  EXPECT_EQ(AvSeqAlternative(0x33E3FEA7, 2), AV_SEQ_NONE);
  EXPECT_EQ(AvSeqAlternative(AV_SEQ_NONE, 1), AV_SEQ_NONE);  // the empty slots' mark finds nothing
  EXPECT_XQ_ASSERT(AvSeqAlternative(0x337C96C1, 3), "only two alternatives");
}

TEST(AvSeqAlternatives, ProbesWrapPastTheLastSlot) {
  constexpr uint32_t kSeqTestSlots = 16;
  EXPECT_EQ(AvSeqAltSlotCount(7), 16u);
  EXPECT_EQ(AvSeqAltSlotCount(8), 32u);
  // Four hashes whose probes start at the last slot.
  std::vector<uint32_t> last;
  for (uint32_t h = 1; last.size() < 4; ++h)
    if ((HashDword(h) & (kSeqTestSlots - 1)) == kSeqTestSlots - 1) last.push_back(h);
  const AvSeqAltRecord records[3] = {{last[0], 1, 2, 0}, {last[1], 3, 4, 0}, {last[2], 5, 6, 0}};
  AvSeqAltRecord slots[kSeqTestSlots];
  AvSeqAltBuild(records, 3, slots, kSeqTestSlots);
  for (uint32_t r = 0; r < 3; ++r) {
    const AvSeqAltRecord* found = AvSeqAltFind(slots, kSeqTestSlots, records[r].hash);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->first, records[r].first);
    EXPECT_EQ(uint32_t(found - slots), (kSeqTestSlots - 1 + r) % kSeqTestSlots);
  }
  EXPECT_EQ(AvSeqAltFind(slots, kSeqTestSlots, last[3]), nullptr);  // stops at the empty slot after the wrap
}

TEST(AvSeqAlias, ThePairsOfTheFlaggedRecords) {
  int32_t pairs[AV_SEQ_ALIAS_PAIRS + 1][2];
  ASSERT_EQ(AvSeqAliasPairs(pairs, AV_SEQ_ALIAS_PAIRS + 1), AV_SEQ_ALIAS_PAIRS);
  std::set<uint32_t> keys;
  for (const auto& p : pairs) keys.insert(uint32_t(p[0]));
  keys.erase(uint32_t(pairs[AV_SEQ_ALIAS_PAIRS][0]));  // the spare row
  EXPECT_EQ(keys.size(), AV_SEQ_ALIAS_PAIRS);
  // The first record in order: 'b', 'h', 'w', 's', 'u', 't', 'p', 'd', then no letter.
  const char letters[] = "bhwsutpd";
  for (uint32_t k = 0; k < 9; ++k) {
    EXPECT_EQ(uint32_t(pairs[k][0]), AvSeqKey(0x337C96C1, letters[k])) << k;
    EXPECT_EQ(uint32_t(pairs[k][1]), AvSeqKey(0x3712868A, letters[k])) << k;
  }
  // Records without flags give none.
  EXPECT_EQ(keys.count(AvSeqKey(0x3712868A, 'u')), 0u);
  EXPECT_EQ(keys.count(AvSeqKey(0x33E47BF0, 0)), 0u);
  EXPECT_EQ(keys.count(AvSeqKey(0x365BE353, 'd')), 1u);
}

class AvSeqTest : public AvSlotKit {
 protected:
  void TearDown() override {
    SeqAliasTableFree();
    AvSeqForgetAliasFeed();
    AvSlotKit::TearDown();
  }
  static uint32_t Playing(HModel model) { return ModelFromHandle(model)->primary.sequence->id; }
};

// A model lacking an attack in 'w' plays the attack's first alternative
// there once the start-up has fed the model module.
TEST_F(AvSeqTest, TheStartupFeedsTheModelModulesAliasesOnce) {
  SeqAliasTableFree();
  AvSeqForgetAliasFeed();
  HModel m = AvKitModel(AV_KIT_SLOT_FILE, {0, 0, 0});
  const uint32_t missing = AvSeqKey(0x337C96C1, 'w');
  ModelPlaySequence(m, missing, 0);
  const uint32_t unfed = Playing(m);
  EXPECT_NE(unfed, AvSeqKey(0x3712868A, 'w'));
  AvSeqStartup();
  AvSeqStartup();  // a second build would be fatal
  ModelPlaySequence(m, AvSeqKey(AV_SLOT_KIT_STAND, 'u'), 0);
  ModelPlaySequence(m, missing, 0);
  EXPECT_EQ(Playing(m), AvSeqKey(0x3712868A, 'w'));
  HandleClose(m);
}

TEST_F(AvSeqTest, PickDurationAndEventTimes) {
  HModel m = AvKitModel(AV_KIT_SLOT_FILE, {0, 0, 0});
  uint32_t count = 0, first = 0;
  const uint32_t stand = AvSeqKey(AV_SLOT_KIT_STAND, 'u');
  ModelGetSequenceInfo(m, stand, &count, &first);
  ASSERT_EQ(count, 3u);
  const int32_t f = int32_t(first);
  struct Pick {
    uint32_t id, n;
    int32_t index;
  };
  const Pick picks[] = {{stand, 1, f},     {stand, 2, f + 1},  {stand, 3, f + 2}, {stand, 4, f},
                        {stand, 0xFFFFFFFF, f + 2},              {0x12345, 0, -1}};
  for (const Pick& p : picks) EXPECT_EQ(AvSeqPickIndex(m, p.id, p.n), p.index) << p.n;
  const uint32_t walk = AvSeqKey(AV_SLOT_KIT_WALK, 's');
  ModelGetSequenceInfo(m, walk, &count, &first);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(AvSeqPickIndex(m, walk, 0), int32_t(first));
  EXPECT_EQ(AvSeqPickIndex(m, walk, 7), int32_t(first));  // the only one whatever n
  // Without n: a random one of the three, each in turn.
  std::set<int32_t> seen;
  RandSeed(11, 12);
  for (int k = 0; k < 60; ++k) seen.insert(AvSeqPickIndex(m, stand, 0));
  EXPECT_EQ(seen, (std::set<int32_t>{f, f + 1, f + 2}));

  const int32_t w = int32_t(first);
  EXPECT_EQ(AvSeqDuration(m, -1), 1.0f);
  EXPECT_NEAR(AvSeqDuration(m, w), AV_SLOT_KIT_WALK_SECONDS, 1e-6f);
  EXPECT_NEAR(AvSeqDuration(m, f), 1.0f, 1e-6f);
  for (const AvSlotKitEvent& e : AV_SLOT_KIT_EVENTS)
    EXPECT_NEAR(AvSeqEventTime(m, w, e.code), float(e.time) * 0.00001f, 1e-6f) << int(e.code);
  EXPECT_EQ(AvSeqEventTime(m, w, 3), INFINITY);   // an event the sequence lacks
  EXPECT_EQ(AvSeqEventTime(m, f, 2), INFINITY);   // a sequence without events
  EXPECT_EQ(AvSeqEventTime(m, -1, 2), INFINITY);  // no sequence
  EXPECT_EQ(AvSeqEventTime(m, 100000, 2), INFINITY);
  HandleClose(m);
}

}  // namespace
