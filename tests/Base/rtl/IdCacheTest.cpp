#include "Base/rtl/IdCacheApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

TEST(IdCache, ReserveAddAndRebuild) {
  IdCache set;
  IdCacheReserve(&set, 5);
  EXPECT_EQ(set.slots.Count(), 16u);
  IdCache four;
  IdCacheReserve(&four, 4);
  EXPECT_EQ(four.slots.Count(), 8u);
  EXPECT_FALSE(IdCacheHas(&four, 3));

  // The same id twice is held once.
  uint32_t id = 77;
  EXPECT_EQ(IdCacheAddMany(&four, 1, &id), 1u);
  EXPECT_EQ(IdCacheAddMany(&four, 1, &id), 0u);
  EXPECT_EQ(four.count, 1u);

  // On 8 slots, five ids go in one by one; the sixth rebuilds first.
  IdCacheClear(&four);
  for (uint32_t i = 1; i <= 5; ++i) {
    uint32_t v = i * 8;  // all start at slot 0: probing wraps
    IdCacheAddMany(&four, 1, &v);
    EXPECT_EQ(four.slots.Count(), 8u);
  }
  uint32_t sixth = 6;
  IdCacheAddMany(&four, 1, &sixth);
  EXPECT_EQ(four.slots.Count(), 16u);
  for (uint32_t i = 1; i <= 5; ++i) EXPECT_TRUE(IdCacheHas(&four, i * 8));
  EXPECT_TRUE(IdCacheHas(&four, 6));
  EXPECT_FALSE(IdCacheHas(&four, 7));
  EXPECT_EQ(four.count, 6u);

  // A single add into a full table is fatal; id 0 is never held.
  IdCache tiny;
  IdCacheReserve(&tiny, 1);
  IdCacheAdd(&tiny, 1);
  IdCacheAdd(&tiny, 2);
  EXPECT_FALSE(IdCacheHas(&tiny, 3));  // a full probe cycle answers no
  EXPECT_XQ_ASSERT(IdCacheAdd(&tiny, 3), "full");
  EXPECT_EQ(IdCacheAdd(&tiny, 0), 0u);
  EXPECT_FALSE(IdCacheHas(&tiny, 0));
  IdCache empty;
  EXPECT_XQ_ASSERT(IdCacheAdd(&empty, 1), "full");
}

TEST(IdCache, RandomBatchesMatchSet) {
  std::mt19937 rng(9);
  IdCache set;
  std::set<uint32_t> model;
  for (int round = 0; round < 300; ++round) {
    uint32_t batch[17];
    uint32_t n = rng() % 17;
    for (uint32_t i = 0; i < n; ++i) batch[i] = rng() % 2000;
    uint32_t expectNew = 0;
    for (uint32_t i = 0; i < n; ++i) expectNew += batch[i] && model.insert(batch[i]).second;
    ASSERT_EQ(IdCacheAddMany(&set, n, batch), expectNew);
    ASSERT_EQ(set.count, model.size());
    ASSERT_LT(set.count * 3, set.slots.Count() * 2 + 3);
    for (int k = 0; k < 20; ++k) {
      uint32_t probe = rng() % 2000;
      ASSERT_EQ(IdCacheHas(&set, probe), probe && model.count(probe)) << probe;
    }
  }
}

TEST(IdCache, StringCursors) {
  const wchar block[] = {u'a', u'b', 0, u'c', 0};
  const wchar* cur = block;
  const wchar* end = block + 5;
  EXPECT_EQ(StrListNext(&cur, end), block);
  EXPECT_EQ(StrListNext(&cur, end), block + 3);
  EXPECT_EQ(StrListNext(&cur, end), nullptr);

  const char bytes[] = {'x', 0, 'y', 'z'};  // the last string has no terminator
  const char* c = bytes;
  EXPECT_EQ(BufTakeString(&c, bytes + 4), bytes);
  EXPECT_EQ(BufTakeString(&c, bytes + 4), nullptr);
  EXPECT_EQ(c, bytes + 2);
}
