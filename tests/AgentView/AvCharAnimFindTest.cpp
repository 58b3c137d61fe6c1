// Lookups in the slot character's animation set: a slot in a stance with its
// fallbacks and choice cache, named sequences, idle variations and links.
#include "Base/rtl/RandomApi.h"
#include "AgentView/AvSeqInternal.h"
#include "support/TestAssert.h"
#include "support/agentview/AvSlotKit.h"

#include <set>
#include <vector>

namespace {

// Each test gets a fresh slot character and works on the animation set its view points to, so
// lookups also change that set's choice cache. A null view ends SetUp before the set is read
// through it.
class AvAnimFindTest : public AvSlotKit {
 protected:
  void SetUp() override {
    AvSlotKit::SetUp();
    view = SlotChar(3);
    ASSERT_NE(view, nullptr);
    set = view->animSet;
  }
  // The group of a key in the set; -1 when none.
  int32_t GroupOf(uint32_t key) const {
    // Group ids can repeat, so the scan returns the first match. The result counts groups, not
    // sequences.
    for (uint32_t g = 0; g < set->groups.Count(); ++g)
      if (set->groups[g].id == key) return int32_t(g);
    return -1;
  }

  AvCharView* view = nullptr;
  AvAnimSet* set = nullptr;
};

// Each row is one lookup whose expected key names the stance letter that must answer. No pair of
// stance and slot repeats, so no row is answered from an entry an earlier one left.
TEST_F(AvAnimFindTest, ASlotFallsBackAlongItsStanceThenEveryOtherStance) {
  struct Case {
    const char* what;
    uint32_t stance, slot;
    uint32_t hash;  // AV_SEQ_NONE: nothing found
    char letter;
  };
  const Case cases[] = {
      {"own stance", 0, 2, AV_SLOT_KIT_STAND, 'u'},
      {"second of the order", 3, 2, AV_SLOT_KIT_STAND, 'b'},
      {"walk of 'u' from 's'", 0, 17, AV_SLOT_KIT_WALK, 's'},
      {"walk of 'w' from 's'", 2, 17, AV_SLOT_KIT_WALK, 's'},
      {"run of 'u' past its order", 0, 24, AV_SLOT_KIT_RUN, 'w'},
      {"run of 'p' past its order", 6, 24, AV_SLOT_KIT_RUN, 'w'},
      {"past the order of 'a': 'u' before 'b'", 11, 9, 0x372F7CCE, 'u'},
      {"every stance before an alternative", 0, 3, 0x3712868A, 'w'},
      {"first stance only, found there", 0, 44, 0x34D2901F, 'u'},
      {"first stance only: 'u' not tried, the first alternative is", 1, 44, 0x337C96C1, 's'},
      {"first alternative", 1, 4, 0x33E48DF5, 'u'},
      {"second alternative", 0, 22, AV_SLOT_KIT_RUN, 'w'},
      {"the alternate name after the name's alternatives", 0, 5, 0x33E3FEA7, 'b'},
      {"in no stance", 0, 57, AV_SEQ_NONE, 0},
      {"the caller's slot", 0, 59, AV_SEQ_NONE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t key = 0;
    // Starts at a value no lookup returns, so an index left unwritten fails the comparison below.
    int32_t index = -7;
    const bool found = AvAnimSetFind(set, c.stance, c.slot, &key, &index);
    ASSERT_EQ(found, c.hash != AV_SEQ_NONE);
    if (!found) {
      // The choices form one flat table, AV_ANIM_SLOTS entries per stance. A failed search must
      // leave its mark there, not just return false.
      EXPECT_EQ(set->choices[c.stance * AV_ANIM_SLOTS + c.slot], AV_ANIM_CHOICE_NONE);
      continue;
    }
    EXPECT_EQ(key, AvSeqKey(c.hash, c.letter));
    EXPECT_EQ(index, IndexOf(view, key));
  }
  uint32_t key = 0;
  int32_t index = 0;
  // A stance out of range is an ordinary miss, while a slot out of range asserts. Stances run from
  // 0 to 11.
  EXPECT_FALSE(AvAnimSetFind(set, 12, 2, &key, &index));  // a stance past the table
  EXPECT_XQ_ASSERT(AvAnimSetFind(set, 0, 63, &key, &index), "no such animation slot");
}

TEST_F(AvAnimFindTest, TheCacheAnswersTheSecondTimeAndASlotNoStanceHasIsNeverSearchedAgain) {
  uint32_t key = 0;
  int32_t index = 0;
  // The search counter takes no set and is not reset here, so only differences between readings
  // mean anything.
  uint32_t before = AvAnimSetSearchCount();
  EXPECT_FALSE(AvAnimSetFind(set, 0, 57, &key, &index));
  EXPECT_EQ(AvAnimSetSearchCount() - before, 12u);  // the eight of the order, then the other four
  before = AvAnimSetSearchCount();
  EXPECT_FALSE(AvAnimSetFind(set, 0, 57, &key, &index));
  EXPECT_EQ(AvAnimSetSearchCount(), before);

  before = AvAnimSetSearchCount();
  ASSERT_TRUE(AvAnimSetFind(set, 0, 17, &key, &index));
  // One search in 'u', which has no walk, then one in 's', which has it.
  EXPECT_EQ(AvAnimSetSearchCount() - before, 2u);
  const int32_t group = GroupOf(AvSeqKey(AV_SLOT_KIT_WALK, 's'));
  // The group must be a real one whose number differs from both cache marks: -1 means the key is
  // missing, and 0 would read as unresolved.
  ASSERT_GT(group, 0);
  ASSERT_NE(group, int32_t(AV_ANIM_CHOICE_NONE));
  // The entry holds the group number, so a cached answer has to rebuild both key and index from
  // it.
  EXPECT_EQ(set->choices[17], uint32_t(group));
  before = AvAnimSetSearchCount();
  uint32_t again = 0;
  int32_t againIndex = 0;
  ASSERT_TRUE(AvAnimSetFind(set, 0, 17, &again, &againIndex));
  EXPECT_EQ(AvAnimSetSearchCount(), before);
  EXPECT_EQ(again, key);
  EXPECT_EQ(againIndex, index);
  // Another stance has an entry of its own.
  EXPECT_EQ(set->choices[2 * AV_ANIM_SLOTS + 17], AV_ANIM_CHOICE_UNRESOLVED);
}

// Groups 0 and 255 would read as the cache's own marks: found each time.
TEST(AvAnimFindMarks, GroupsThatLookLikeTheCachesMarksAreFoundEveryTime) {
  const uint32_t stand = AvSeqKey(AV_SLOT_KIT_STAND, 'u');
  for (uint32_t at : {0u, 255u}) {
    SCOPED_TRACE(at);
    std::vector<uint32_t> ids;
    // Neighbouring ids differ, so every id forms its own group and the standing key lands in group
    // number `at`. For 255 the list is 1 to 255, the key, then key + 256 up to key + 299.
    for (uint32_t g = 0; g < 300; ++g) ids.push_back(g < at ? g + 1 : (g == at ? stand : stand + g));
    auto* s = new AvAnimSet;
    AvAnimSetFill(s, ids.data(), uint32_t(ids.size()), ids.data(), uint32_t(ids.size()), false);
    // The second pass matters: a stored 255 would then read as "in no stance" and the lookup would
    // fail.
    for (int k = 0; k < 2; ++k) {
      uint32_t key = 0;
      int32_t index = -1;
      ASSERT_TRUE(AvAnimSetFind(s, 0, 2, &key, &index)) << k;
      EXPECT_EQ(key, stand);
      EXPECT_EQ(index, int32_t(at));
    }
    delete s;
  }
}

TEST_F(AvAnimFindTest, VariantsAreChosenByTheSeededGenerator) {
  // Collects 40 lookups of one slot. The cache fixes the group only, so the variant is still drawn
  // on each call.
  auto draws = [&] {
    std::vector<int32_t> picked;
    for (int k = 0; k < 40; ++k) {
      uint32_t key = 0;
      int32_t index = 0;
      AvAnimSetFind(set, 0, 2, &key, &index);
      picked.push_back(index);
    }
    return picked;
  };
  RandSeed(5, 6);
  const std::vector<int32_t> first = draws();
  RandSeed(5, 6);
  EXPECT_EQ(draws(), first);
  const int32_t f = IndexOf(view, AvSeqKey(AV_SLOT_KIT_STAND, 'u'));
  // The standing cycle is a run of three neighbouring sequences starting at f. Equality demands
  // that all three turn up and nothing else does.
  EXPECT_EQ(std::set<int32_t>(first.begin(), first.end()), (std::set<int32_t>{f, f + 1, f + 2}));
}

// Unlike a slot, a name is not searched in every stance: the run exists in 'w', yet stance 1 must
// miss it.
TEST_F(AvAnimFindTest, ANamedSequenceTriesTheStanceItsNextTwoAndThenU) {
  struct Case {
    uint32_t stance, hash;
    char letter;  // 0: none
  };
  const Case cases[] = {
      {3, 0x33E3FEA7, 'b'},         // 'h', then 'b'
      {3, 0x36557AF2, 'w'},         // 'h', 'b', 'w' before 'u'
      {1, 0x36557AF2, 'u'},         // 's', 'd', 't', then 'u'
      {0, AV_SLOT_KIT_WALK, 's'},   // 'u', then 's'
      {1, AV_SLOT_KIT_RUN, 0},      // 's', 'd', 't', 'u': the run is in 'w' only
      {0, 0x34D2901F, 'u'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stance);
    int32_t index = -7;
    EXPECT_EQ(AvAnimSetFindName(set, c.stance, c.hash, &index), c.letter != 0);
    if (c.letter) EXPECT_EQ(index, IndexOf(view, AvSeqKey(c.hash, c.letter)));
  }
}

TEST_F(AvAnimFindTest, IdleVariationsAndLinks) {
  std::set<uint32_t> idles;
  RandSeed(8, 9);
  for (int k = 0; k < 200; ++k) idles.insert(AvAnimSetRandomIdle(set));
  // Comparing whole sets checks that each idle variation is drawn at least once in 200 tries and
  // that no other id appears.
  EXPECT_EQ(idles, (std::set<uint32_t>{0x3036F616, 0x313AC9D1, 0x358F8A7B, 0x48A1B171, 0x5E4178FF, 0xBEC590C6}));
  // A set never filled has no idle variations to draw from, so it gives the "none" value.
  AvAnimSet plain;
  EXPECT_EQ(AvAnimSetRandomIdle(&plain), AV_SEQ_NONE);

  for (uint32_t link : AV_SLOT_KIT_LINKS) EXPECT_TRUE(AvAnimSetHasLink(set, link));
  // A sequence key of the set counts as a link too, not only the kit's listed links.
  EXPECT_TRUE(AvAnimSetHasLink(set, AvSeqKey(AV_SLOT_KIT_WALK, 's')));
  EXPECT_FALSE(AvAnimSetHasLink(set, 0x1111));
  EXPECT_FALSE(AvAnimSetHasLink(&plain, AV_SLOT_KIT_LINKS[0]));
}

}  // namespace
