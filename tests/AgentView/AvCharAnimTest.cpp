#include "Base/rtl/TimeApi.h"
#include "Engine/Model/MdlApi.h"
#include "AgentView/AvInternal.h"
#include "AgentView/AvSeqInternal.h"
#include "support/TestAssert.h"
#include "support/agentview/AvKit.h"
#include "support/agentview/AvTestView.h"
#include "support/content/ContentFigure.h"
#include "support/fakes/FakeClock.h"

#include <algorithm>
#include <vector>

namespace {

class AvCharAnimTest : public AvKit {
 protected:
  void SetUp() override {
    AvKit::SetUp();
    // The fixture's context clock, a minute before the 32-bit wrap: the
    // sweep compares times by difference.
    AdvanceMs(FakeClock::kNearWrapMs - TimeGetMs());
    model = AvKitModel(AV_KIT_CHARACTER_FILE, {0, 0, 0});
  }
  void TearDown() override {
    HandleClose(model);
    AvAnimSetCacheClear();
    AvKit::TearDown();
  }
  AvAnimSet* Get(const char16_t* name) { return AvAnimSetGetNamed(name, model, false); }

  HModel model = nullptr;
};

TEST_F(AvCharAnimTest, ViewsOfOneFileShareASetThatOutlivesThemByAMinute) {
  AvAnimSet* a = AvAnimSetGet(model, false);
  AvAnimSet* b = AvAnimSetGet(model, true);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->refs, 3u);
  AvAnimSetRelease(a);
  AvAnimSetRelease(b);
  EXPECT_EQ(AvAnimSetUnusedCount(), 1u);
  AdvanceMs(30000);
  AvAnimSet* c = AvAnimSetGet(model, false);
  EXPECT_EQ(c, a);
  EXPECT_EQ(AvAnimSetUnusedCount(), 0u);
  AvAnimSetRelease(c);
  EXPECT_EQ(AvAnimSetCacheCount(), 1u);
}

// The sweep looks at most every 15 s and takes sets unused for more than 60 s.
TEST_F(AvCharAnimTest, TheSweepTakesSetsUnusedForMoreThanAMinuteAtMostEvery15Seconds) {
  AvAnimSet* keep = Get(u"kept");
  AvAnimSetRelease(Get(u"old"));
  AdvanceMs(1000);
  AvAnimSetRelease(Get(u"young"));  // a sweep here: the last use is not old enough
  AdvanceMs(60000);              // "old" unused 61 s, "young" 60 s
  AvAnimSetRelease(keep);            // sweeps: "old" goes
  EXPECT_EQ(AvAnimSetCacheCount(), 2u);
  AdvanceMs(1000);               // "young" unused 61 s, but the last sweep was 1 s ago
  AvAnimSetRelease(Get(u"other"));
  EXPECT_EQ(AvAnimSetCacheCount(), 3u);
  AdvanceMs(14000);
  AvAnimSetRelease(Get(u"other"));
  EXPECT_EQ(AvAnimSetCacheCount(), 2u);  // "young" went, "kept" (unused 15 s) stays
  AvAnimSet* kept = Get(u"KEPT");
  EXPECT_EQ(kept, keep);  // names differing only in case share
  AvAnimSetRelease(kept);
}

TEST_F(AvCharAnimTest, TheSetHoldsTheModelsSequenceIds) {
  Array<uint32_t> ids;
  ModelGetSequenceIds(model, &ids);
  ASSERT_GT(ids.Count(), 0u);
  AvAnimSet* set = AvAnimSetGet(model, false);
  ASSERT_EQ(set->sortedIds.Count(), ids.Count());
  std::vector<uint32_t> expected(ids.begin(), ids.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), set->sortedIds.begin()));
  for (uint16_t c : set->choices) EXPECT_EQ(c, 0u);
  AvAnimSetRelease(set);
}

// The world's figures (what `make run` shows) stand and walk: each one's set
// answers the standing slot (2) with its stand cycle, and the walking and
// running slots (17, 24) with its walk, so that no figure stands frozen.
TEST_F(AvCharAnimTest, TheWorldsFiguresStandAndWalkInTheirOwnCycles) {
  constexpr uint32_t kAvAnimFigureFile = 0x3E0E0;
  const ContentFigureKind kinds[] = {ContentFigureKind::kPerson, ContentFigureKind::kGrub, ContentFigureKind::kWolf,
                                     ContentFigureKind::kImp};
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    AvKitPutModel(&archive, ContentFigureModel(kinds[i], u"figure.dds"), kAvAnimFigureFile + i);
    HModel figure = AvKitModel(kAvAnimFigureFile + i, {0, 0, 0});
    ASSERT_NE(figure, nullptr);
    AvAnimSet* set = AvAnimSetGet(figure, false);
    const std::pair<uint32_t, uint32_t> slots[] = {
        {2, ContentFigureStandKey()}, {17, ContentFigureWalkKey()}, {24, ContentFigureWalkKey()}};
    for (const auto& [slot, want] : slots) {
      uint32_t key = 0;
      int32_t index = -1;
      EXPECT_TRUE(AvAnimSetFind(set, 0, slot, &key, &index)) << "slot " << slot;
      EXPECT_EQ(key, want) << "slot " << slot;
    }
    AvAnimSetRelease(set);
    HandleClose(figure);
  }
}

TEST(AvCharAnimSort, SortsAsStdSortDoes) {
  uint32_t seed = 245;
  auto random = [&seed] {  // xorshift: enough spread for sorting, cheap to compile
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
  };
  const uint32_t sizes[] = {0, 1, 2, 3, 7, 64, 1000, 5000};
  for (uint32_t size : sizes) {
    for (uint32_t range : {2u, 50u, 0xFFFFFFFFu}) {  // many, some and few duplicates
      for (int round = 0; round < 4; ++round) {
        std::vector<uint32_t> ids(size);
        for (uint32_t& v : ids) v = range == 0xFFFFFFFFu ? random() : random() % range;
        if (round == 2) std::sort(ids.begin(), ids.end());
        if (round == 3) std::sort(ids.rbegin(), ids.rend());
        std::vector<uint32_t> expected = ids;
        std::sort(expected.begin(), expected.end());
        AvAnimSortIds(ids.data(), uint32_t(ids.size()));
        ASSERT_EQ(ids, expected) << "size " << size << " range " << range << " round " << round;
      }
    }
  }
}

TEST(AvCharAnimFill, GroupsRunsInListOrderAndCollectsTheIdleVariations) {
  const uint32_t list[] = {7, 7, 0x5E4178FF, 3, 3, 3, 7, 0x3036F616, 0x3036F616 + 23, 0xBEC590C6};
  const uint32_t records[] = {9, 1, 5};
  AvAnimSet set;
  AvAnimSetFill(&set, list, 10, records, 3, true);
  const AvAnimGroup expected[] = {{7, 0, 2},          {0x5E4178FF, 2, 1}, {3, 3, 3},         {7, 6, 1},
                                  {0x3036F616, 7, 1}, {0x3036F62D, 8, 1}, {0xBEC590C6, 9, 1}};
  ASSERT_EQ(set.groups.Count(), 7u);
  for (uint32_t k = 0; k < 7; ++k) {
    EXPECT_EQ(set.groups[k].id, expected[k].id) << k;
    EXPECT_EQ(set.groups[k].first, expected[k].first) << k;
    EXPECT_EQ(set.groups[k].count, expected[k].count) << k;
  }
  // 0x3036F62D passes the quick test but is not in the table.
  ASSERT_EQ(set.specialIds.Count(), 3u);
  EXPECT_EQ(set.specialIds[0], 0x5E4178FFu);
  EXPECT_EQ(set.specialIds[1], 0x3036F616u);
  EXPECT_EQ(set.specialIds[2], 0xBEC590C6u);
  EXPECT_EQ(set.sortedIds[0], 1u);
  EXPECT_EQ(set.sortedIds[2], 9u);
  for (uint32_t id : {0x3036F616u, 0x313AC9D1u, 0x358F8A7Bu, 0x48A1B171u, 0x5E4178FFu, 0xBEC590C6u})
    EXPECT_TRUE(AvAnimIsSpecialId(id)) << id;
  for (uint32_t id : {0u, 0x30000004u, 0x3036F617u, 0xFFFFFFFFu}) EXPECT_FALSE(AvAnimIsSpecialId(id)) << id;

  AvAnimSetFill(&set, list, 10, records, 3, false);
  EXPECT_EQ(set.specialIds.Count(), 0u);
}

// Ids come from model files: a file of too many groups is logged, not fatal.
TEST_F(AvCharAnimTest, GroupsStopAtTheCapAndTheFileIsLoggedOnce) {
  std::vector<uint32_t> list(AV_ANIM_MAX_GROUPS + 10);
  for (uint32_t k = 0; k < list.size(); ++k) list[k] = k;
  AvAnimSet set;
  AvAnimSetFill(&set, list.data(), uint32_t(list.size()), nullptr, 0, false);
  EXPECT_EQ(set.groups.Count(), AV_ANIM_MAX_GROUPS);
  EXPECT_EQ(set.groups[AV_ANIM_MAX_GROUPS - 1].id, AV_ANIM_MAX_GROUPS - 1);
  size_t lines = 0;
  for (const std::string& l : log.Lines())
    if (l.find("sequence groups") != std::string::npos) ++lines;
  EXPECT_EQ(lines, 1u);
}

TEST_F(AvCharAnimTest, ClearingWithASetInUseIsFatal) {
  AvAnimSet* set = Get(u"used");
  XqInstallThrowingAssertHook();
  EXPECT_XQ_ASSERT(AvAnimSetCacheClear(), "still in use");
  AvAnimSetRelease(set);
}

}  // namespace
