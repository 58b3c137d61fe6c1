#include "Base/rtl/BTreeApi.h"

#include "BTreeTestSupport.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

// Search by a bare number passed as the user value.
int CompareUser(const void*, const void* item, uintptr_t user) {
  uint32_t b = static_cast<const Item*>(item)->key;
  return user < b ? -1 : user > b;
}

class BTreeFixture : public ::testing::Test {
 protected:
  void SetUp() override { BTreeInit(&tree, CompareKey, sizeof(Item)); }
  void TearDown() override { BTreeDestroy(&tree); }

  void Insert(uint32_t key) {
    Item item{key, serial++};
    BTreeInsert(&tree, &item);
  }
  bool Remove(uint32_t key) {
    Item item{key, 0};
    return BTreeRemove(&tree, &item);
  }

  // Walks the tree checking node fill, equal leaf depth and order; returns
  // the items in ascending order.
  std::vector<Item> CheckedItems() {
    std::vector<Item> items;
    leafDepth = -1;
    if (tree.root) Walk(tree.root, 0, true, &items);
    for (size_t i = 1; i < items.size(); ++i) {
      EXPECT_LE(items[i - 1].key, items[i].key);
      if (items[i - 1].key == items[i].key) {
        EXPECT_LT(items[i - 1].serial, items[i].serial);
      }
    }
    return items;
  }

  void Walk(const BTreeNode* node, int depth, bool isRoot, std::vector<Item>* out) {
    ASSERT_LE(node->count, BTREE_MAX_ITEMS);
    ASSERT_GE(node->count, isRoot ? 1u : BTREE_MIN_ITEMS);
    bool leaf = node->level == 0;
    if (leaf) {
      if (leafDepth < 0) leafDepth = depth;
      ASSERT_EQ(depth, leafDepth) << "leaves at different depths";
    }
    for (uint32_t i = 0; i <= node->count; ++i) {
      if (!leaf) {
        const BTreeNode* child = BTreeChild(node, i);
        ASSERT_NE(child, nullptr);
        ASSERT_EQ(child->level + 1, node->level);
        Walk(child, depth + 1, false, out);
      }
      if (i < node->count) out->push_back(*static_cast<const Item*>(node->items[i]));
    }
  }

  std::vector<uint32_t> Keys() {
    std::vector<uint32_t> keys;
    for (const Item& item : CheckedItems()) keys.push_back(item.key);
    return keys;
  }

  std::vector<uint32_t> Enumerate() {
    std::vector<uint32_t> keys;
    BTreeIter iter;
    for (void* p = BTreeIterFirst(&iter, &tree); p; p = BTreeIterNext(&iter))
      keys.push_back(static_cast<Item*>(p)->key);
    return keys;
  }

  BTree tree;
  uint32_t serial = 0;
  int leafDepth = -1;
};

TEST_F(BTreeFixture, SeventeenInOrderSplitTheRoot) {
  for (uint32_t k = 1; k <= 16; ++k) Insert(k);
  ASSERT_EQ(tree.root->count, 16u);
  Insert(17);
  const BTreeNode* root = tree.root;
  ASSERT_EQ(root->count, 1u);
  EXPECT_EQ(static_cast<Item*>(root->items[0])->key, 9u);
  EXPECT_EQ(BTreeChild(root, 0)->count, 8u);
  EXPECT_EQ(BTreeChild(root, 1)->count, 8u);
  EXPECT_EQ(static_cast<Item*>(BTreeChild(root, 1)->items[0])->key, 10u);
  CheckedItems();
}

TEST_F(BTreeFixture, UnderfullLeafBorrowsOrMerges) {
  // Root 9 over leaves 1-8 and 10-17, then grow the right leaf to 9 items.
  for (uint32_t k = 1; k <= 18; ++k) Insert(k);
  ASSERT_EQ(BTreeChild(tree.root, 1)->count, 9u);
  // The left leaf drops to 7 and borrows through the parent from the right.
  ASSERT_TRUE(Remove(1));
  const BTreeNode* root = tree.root;
  ASSERT_EQ(root->count, 1u);
  EXPECT_EQ(static_cast<Item*>(root->items[0])->key, 10u);
  EXPECT_EQ(BTreeChild(root, 0)->count, 8u);
  EXPECT_EQ(BTreeChild(root, 1)->count, 8u);
  // Now both leaves hold 8: the next underflow merges them into the root.
  ASSERT_TRUE(Remove(17));
  ASSERT_EQ(tree.root->count, 16u);
  EXPECT_EQ(tree.root->level, 0u);
  EXPECT_EQ(Keys(), (std::vector<uint32_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18}));

  // Borrowing from the left sibling.
  BTreeClear(&tree);
  for (uint32_t k = 10; k <= 26; ++k) Insert(k);  // root 18 over 10-17, 19-26
  Insert(9);
  ASSERT_EQ(BTreeChild(tree.root, 0)->count, 9u);
  ASSERT_TRUE(Remove(26));
  EXPECT_EQ(static_cast<Item*>(tree.root->items[0])->key, 17u);
  EXPECT_EQ(BTreeChild(tree.root, 1)->count, 8u);
  CheckedItems();
}

// Which neighbour a short middle leaf turns to: the left one when it can
// spare an item, else the right one, else it merges with the left one.
TEST_F(BTreeFixture, ShortMiddleLeafPrefersItsLeftNeighbour) {
  auto keysOf = [](const BTreeNode* node) {
    std::vector<uint32_t> keys;
    for (uint32_t i = 0; i < node->count; ++i) keys.push_back(static_cast<Item*>(node->items[i])->key);
    return keys;
  };
  auto range = [](uint32_t from, uint32_t to) {
    std::vector<uint32_t> keys;
    for (uint32_t k = from; k <= to; ++k) keys.push_back(k);
    return keys;
  };
  auto join = [](std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* name;
    bool leftSpare, rightSpare;  // the neighbour holds 9 items
    std::vector<std::vector<uint32_t>> expect;  // the root's items, then each leaf's
  };
  const Case cases[] = {
      {"both can spare: the left gives", true, true,
       {{8, 18}, range(0, 7), join({9}, range(11, 17)), range(19, 27)}},
      {"only the right can spare: the right gives", false, true,
       {{9, 19}, range(1, 8), join(range(11, 17), {18}), range(20, 27)}},
      {"neither can spare: merge with the left", false, false,
       {{18}, join(join(range(1, 8), {9}), range(11, 17)), range(19, 26)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BTreeClear(&tree);
    for (uint32_t k = 1; k <= 26; ++k) Insert(k);  // root 9 18 over 1-8, 10-17, 19-26
    if (c.leftSpare) Insert(0);
    if (c.rightSpare) Insert(27);
    ASSERT_TRUE(Remove(10));  // the middle leaf drops to 7
    std::vector<std::vector<uint32_t>> got{keysOf(tree.root)};
    for (uint32_t i = 0; i <= tree.root->count; ++i) got.push_back(keysOf(BTreeChild(tree.root, i)));
    EXPECT_EQ(got, c.expect);
    CheckedItems();
  }
}

TEST_F(BTreeFixture, RemovingAnInnerItemUsesItsSuccessor) {
  for (uint32_t k = 1; k <= 17; ++k) Insert(k);
  Insert(18);
  ASSERT_TRUE(Remove(9));  // the root's separator
  EXPECT_EQ(static_cast<Item*>(tree.root->items[0])->key, 10u);
  EXPECT_FALSE(Remove(9));
  EXPECT_FALSE(Remove(1000));
  EXPECT_EQ(Keys().size(), 17u);
}

TEST_F(BTreeFixture, ModelAgainstMultiset) {
  std::mt19937 rng(42);
  std::multiset<uint32_t> model;
  for (int step = 0; step < 6000; ++step) {
    uint32_t key = rng() % 400;  // small key space: many equal items
    if (rng() % 100 < 55) {
      Insert(key);
      model.insert(key);
    } else {
      auto it = model.find(key);
      ASSERT_EQ(Remove(key), it != model.end());
      if (it != model.end()) model.erase(it);
    }
    std::vector<uint32_t> keys = Keys();  // checks fill, depth and order
    ASSERT_EQ(keys, std::vector<uint32_t>(model.begin(), model.end())) << "step " << step;
    uint32_t probe = rng() % 400;
    Item probeItem{probe, 0};
    void* found = BTreeFind(&tree, &probeItem, CompareKey, 0);
    ASSERT_EQ(found != nullptr, model.count(probe) > 0);
    if (found) {
      ASSERT_EQ(static_cast<Item*>(found)->key, probe);
    }
    ASSERT_EQ(BTreeFind(&tree, nullptr, CompareUser, probe), found ? found : nullptr);
  }
  // Drain in random order down to empty.
  std::vector<uint32_t> rest(model.begin(), model.end());
  std::shuffle(rest.begin(), rest.end(), rng);
  for (uint32_t key : rest) {
    ASSERT_TRUE(Remove(key));
    CheckedItems();
  }
  EXPECT_EQ(tree.root, nullptr);
}

// A tree four levels deep with many equal items: removals reach inner items
// below the root at every level, and repairs of inner nodes borrow from either
// side and merge the first child with its right sibling, which a shallow tree
// never does. The whole tree is checked against the model now and then.
TEST_F(BTreeFixture, DeepModelAgainstMultiset) {
  std::mt19937 rng(1234);
  std::multiset<uint32_t> model;
  auto check = [&](int step) {
    std::vector<uint32_t> keys = Keys();  // checks fill, depth and order of equal items
    ASSERT_EQ(keys, std::vector<uint32_t>(model.begin(), model.end())) << "step " << step;
  };
  // Grow past four levels (over 2,000 items need a fourth), then shrink to
  // nothing, with the other operation mixed in all along.
  constexpr uint32_t kKeys = 4000;  // about three items per key at the peak
  int step = 0;
  for (int phase = 0; phase < 2; ++phase) {
    const uint32_t insertPercent = phase == 0 ? 80 : 25;
    for (int i = 0; i < 15000 && (phase == 0 || !model.empty()); ++i, ++step) {
      uint32_t key = rng() % kKeys;
      if (rng() % 100 < insertPercent) {
        Insert(key);
        model.insert(key);
      } else {
        auto it = model.find(key);
        ASSERT_EQ(Remove(key), it != model.end()) << "step " << step;
        if (it != model.end()) model.erase(it);
      }
      if (step % 256 == 0) {
        ASSERT_NO_FATAL_FAILURE(check(step));
      }
    }
    ASSERT_NO_FATAL_FAILURE(check(step));
    if (phase == 0) {
      ASSERT_GE(tree.root->level, 3u) << "the tree should be four levels deep";
    }
  }
  // Remove what is left, always an item equal to one in the root while there
  // is one, so that inner items go at every depth.
  while (!model.empty()) {
    uint32_t key = tree.root->level != 0 ? static_cast<Item*>(tree.root->items[rng() % tree.root->count])->key
                                         : *model.begin();
    ASSERT_TRUE(Remove(key)) << key;
    model.erase(model.find(key));
    if (model.size() % 64 == 0) {
      ASSERT_NO_FATAL_FAILURE(check(step++));
    }
  }
  EXPECT_EQ(tree.root, nullptr);
  EXPECT_EQ(tree.itemCount, 0u);
}

// Items of every size, also smaller than the pointer a free pool block holds:
// each stored item keeps exactly its bytes through inserts, removals (which
// write free-list links into freed blocks) and reuse of the freed blocks.
TEST(BTree, ItemsOfEverySizeKeepTheirBytes) {
  static size_t s_size;  // the comparison sees only the item addresses
  auto compareBytes = [](const void* a, const void* b, uintptr_t) { return memcmp(a, b, s_size); };
  for (size_t size : {1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 24, 33}) {
    SCOPED_TRACE(size);
    s_size = size;
    BTree tree;
    BTreeInit(&tree, compareBytes, size);
    std::mt19937 rng{uint32_t(size)};
    std::multiset<std::vector<uint8_t>> model;
    std::vector<uint8_t> item(size);
    for (int i = 0; i < 3000; ++i) {
      for (uint8_t& b : item) b = uint8_t(rng() % 7 == 0 ? 0 : rng());
      if (i % 3 == 2 && !model.empty()) {
        // Remove a stored item (a copy of one, found through the tree).
        auto it = model.begin();
        std::advance(it, rng() % model.size());
        std::vector<uint8_t> key = *it;
        void* found = BTreeFind(&tree, key.data(), compareBytes, 0);
        ASSERT_NE(found, nullptr);
        ASSERT_EQ(memcmp(found, key.data(), size), 0);
        ASSERT_TRUE(BTreeRemove(&tree, key.data()));
        model.erase(it);
        continue;
      }
      BTreeInsert(&tree, item.data());
      model.insert(item);
    }
    ASSERT_EQ(tree.itemCount, model.size());
    BTreeIter iter;
    auto expect = model.rbegin();
    for (void* p = BTreeIterFirst(&iter, &tree); p; p = BTreeIterNext(&iter), ++expect) {
      ASSERT_NE(expect, model.rend());
      ASSERT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + size), *expect);
    }
    EXPECT_EQ(expect, model.rend());
    BTreeDestroy(&tree);
  }
}

// Large trees search with prefetching: the same answers, on both sides of the
// size where it starts.
TEST_F(BTreeFixture, LargeTreeInsertFindRemove) {
  constexpr uint32_t kCount = 3 * BTREE_PREFETCH_ITEMS;
  std::vector<uint32_t> keys(kCount);
  for (uint32_t i = 0; i < kCount; ++i) keys[i] = 2 * i;  // odd numbers are absent
  std::mt19937 rng(7);
  std::shuffle(keys.begin(), keys.end(), rng);
  for (uint32_t key : keys) Insert(key);
  ASSERT_EQ(CheckedItems().size(), kCount);
  for (uint32_t key : keys) {
    Item probe{key, 0};
    void* found = BTreeFind(&tree, &probe, CompareKey, 0);
    ASSERT_NE(found, nullptr) << key;
    ASSERT_EQ(static_cast<Item*>(found)->key, key);
    ASSERT_EQ(BTreeFind(&tree, nullptr, CompareUser, key + 1), nullptr) << key + 1;
  }
  std::shuffle(keys.begin(), keys.end(), rng);
  for (uint32_t i = 0; i < kCount; ++i) {
    ASSERT_TRUE(Remove(keys[i])) << keys[i];
    ASSERT_FALSE(Remove(keys[i])) << keys[i];
    if (i % 4096 == 0) {
      ASSERT_EQ(CheckedItems().size(), kCount - 1 - i);
    }
  }
  EXPECT_EQ(tree.root, nullptr);
  EXPECT_EQ(tree.itemCount, 0u);
}

// Cleared trees hand their node storage on to the next trees that grow: two
// trees built side by side from recycled storage keep their own items.
TEST_F(BTreeFixture, ClearedTreesRecycleNodeStorage) {
  BTree other;
  BTreeInit(&other, CompareKey, sizeof(Item));
  for (int round = 0; round < 3; ++round) {
    std::vector<uint32_t> keys(20000);
    for (uint32_t i = 0; i < keys.size(); ++i) keys[i] = 2 * i + round;
    std::shuffle(keys.begin(), keys.end(), std::mt19937(round));
    for (uint32_t key : keys) {
      Insert(key);
      Item item{key + 1, 0};
      BTreeInsert(&other, &item);
    }
    std::vector<uint32_t> got = Keys();
    ASSERT_EQ(got.size(), keys.size());
    for (uint32_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], 2 * i + round);
    BTreeIter iter;
    uint32_t expect = 2 * (uint32_t)keys.size() + round;
    for (void* p = BTreeIterFirst(&iter, &other); p; p = BTreeIterNext(&iter)) {
      expect -= 2;
      ASSERT_EQ(static_cast<Item*>(p)->key, expect + 1);
    }
    EXPECT_EQ(expect, (uint32_t)round);
    BTreeClear(&tree);
    BTreeClear(&other);
    EXPECT_EQ(tree.nodeChunks, nullptr);
  }
  BTreeDestroy(&other);
}

TEST_F(BTreeFixture, EnumeratesLargestFirst) {
  EXPECT_TRUE(Enumerate().empty());
  std::vector<uint32_t> expect;
  for (uint32_t k = 1; k <= 100; ++k) Insert(k);
  for (uint32_t k = 100; k >= 1; --k) expect.push_back(k);
  EXPECT_EQ(Enumerate(), expect);
  EXPECT_EQ(tree.enumerations, 0u);

  // A deeper tree, inserted in random order.
  BTreeClear(&tree);
  std::vector<uint32_t> keys(5000);
  for (uint32_t k = 0; k < keys.size(); ++k) keys[k] = k;
  std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
  for (uint32_t k : keys) Insert(k);
  std::vector<uint32_t> got = Enumerate();
  ASSERT_EQ(got.size(), keys.size());
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], keys.size() - 1 - i);
}

TEST_F(BTreeFixture, ChangesDuringEnumerationAssert) {
  for (uint32_t k = 1; k <= 40; ++k) Insert(k);
  {
    BTreeIter iter;
    ASSERT_NE(BTreeIterFirst(&iter, &tree), nullptr);
    Item item{5, 0};
    EXPECT_XQ_ASSERT(BTreeInsert(&tree, &item), "during an enumeration");
    EXPECT_XQ_ASSERT(BTreeRemove(&tree, &item), "during an enumeration");
    EXPECT_XQ_ASSERT(BTreeClear(&tree), "during an enumeration");
    // Restarting on the same object does not count twice.
    BTreeIterFirst(&iter, &tree);
    EXPECT_EQ(tree.enumerations, 1u);
    BTreeIterEnd(&iter);
    Insert(41);
    BTreeIterFirst(&iter, &tree);
  }  // destroying the enumeration ends it
  EXPECT_EQ(tree.enumerations, 0u);
  Insert(42);
  EXPECT_EQ(Keys().size(), 42u);
}

TEST(BTree, LargeItemsKeepTheirBytes) {
  struct Big {
    uint32_t key;
    uint8_t payload[61];
  };
  BTree tree;
  BTreeInit(&tree, [](const void* a, const void* b, uintptr_t) {
    uint32_t x = static_cast<const Big*>(a)->key, y = static_cast<const Big*>(b)->key;
    return x < y ? -1 : x > y;
  }, sizeof(Big));
  for (uint32_t k = 0; k < 3000; ++k) {
    Big big{k * 7 % 3001, {}};
    for (uint8_t& b : big.payload) b = (uint8_t)(big.key + (&b - big.payload));
    BTreeInsert(&tree, &big);
  }
  for (uint32_t k = 0; k < 3000; k += 2) {
    Big key{k * 7 % 3001, {}};
    ASSERT_TRUE(BTreeRemove(&tree, &key));
  }
  for (uint32_t k = 1; k < 3000; k += 2) {
    Big key{k * 7 % 3001, {}};
    auto* found = static_cast<Big*>(BTreeFind(&tree, &key, tree.compare, 0));
    ASSERT_NE(found, nullptr);
    for (size_t i = 0; i < sizeof found->payload; ++i) ASSERT_EQ(found->payload[i], (uint8_t)(found->key + i));
  }
  BTreeDestroy(&tree);
  EXPECT_EQ(tree.root, nullptr);
  EXPECT_EQ(tree.pool.chunks, nullptr);
}

}  // namespace
