/*
 * Checks the intrusive hash table for growth, resizing, lookup order and misuse. Items carry their
 * own link, so the tests own them and declare them before the table. Next to the table a test
 * keeps a plain vector of the items in insertion order, and CheckTable compares the two through
 * the public iteration and the raw buckets. The random test adds a multiset as a model for lookups
 * by key.
 */
#include "Base/rtl/HashApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

struct Item {
  uint32_t key = 0;
  int serial = 0;
  HashLink link;
};

const uint32_t kOffset = HASH_LINK_OFFSET(Item, link);

// Every item lies in the bucket of its hash, in insertion order, and the list
// of all items holds them all in insertion order.
void CheckTable(const Hash<Item>& h, const std::vector<Item*>& inserted) {
  std::vector<Item*> all;
  for (Item* it : h) all.push_back(it);
  ASSERT_EQ(all, inserted);
  ASSERT_EQ(h.Count(), inserted.size());
  const HashRaw* raw = const_cast<Hash<Item>&>(h).Raw();
  size_t inBuckets = 0;
  for (uint32_t b = 0; b < h.BucketCount(); ++b) {
    int lastSerial = -1;
    for (auto* it = static_cast<Item*>(HashRawBucketFirst(raw, b)); it;
         it = static_cast<Item*>(HashRawBucketNext(raw, it))) {
      EXPECT_EQ(h.HashOf(it) & raw->mask, b);
      // Callers must number items in the order they add them, as rising serials stand for
      // insertion order here. Starting from -1 lets serial 0 pass.
      EXPECT_GT(it->serial, lastSerial);
      lastSerial = it->serial;
      ++inBuckets;
    }
  }
  EXPECT_EQ(inBuckets, inserted.size());
}

}  // namespace

TEST(Hash, SharedHashGrowsToLimitThenChains) {
  Item items[20];  // outlives the table, whose destructor unlinks what it holds
  Hash<Item> h(kOffset);
  EXPECT_EQ(h.BucketCount(), 8u);
  std::vector<Item*> inserted;
  std::vector<uint32_t> counts;
  for (int i = 0; i < 20; ++i) {
    items[i].serial = i;
    h.Add(&items[i], 0x1234);
    inserted.push_back(&items[i]);
    counts.push_back(h.BucketCount());
  }
  // Equal hashes share a bucket at any size, so growing cannot shorten the chain. The fifth to
  // eleventh adds each double the count, from 8 to 1024, and the remaining nine just lengthen the
  // chain.
  std::vector<uint32_t> expected = {8, 8, 8, 8, 16, 32, 64, 128, 256, 512, 1024};
  expected.resize(20, 1024);
  EXPECT_EQ(counts, expected);
  CheckTable(h, inserted);
  // Find returns the first added of equal keys, then the later ones in order.
  auto any = [](const Item&) { return true; };
  Item* found = h.Find(0x1234, any);
  EXPECT_EQ(found, &items[0]);
  EXPECT_EQ(h.FindNext(found, any), &items[1]);
  // The predicate accepts any item, so the null result comes from the hash alone.
  EXPECT_EQ(h.Find(0x1235, any), nullptr);
}

TEST(Hash, ResizeRules) {
  Item items[50];  // outlives the table, whose destructor unlinks what it holds
  Hash<Item> h(kOffset, 100);
  // 100 is rounded up to the next power of two.
  EXPECT_EQ(h.BucketCount(), 128u);
  std::vector<Item*> inserted;
  for (int i = 0; i < 50; ++i) {
    items[i].serial = i;
    h.Add(&items[i], uint32_t(i * 7));
    inserted.push_back(&items[i]);
  }
  EXPECT_XQ_ASSERT(h.Resize(12), "power of two");
  EXPECT_XQ_ASSERT(h.Resize(1), "power of two");
  HashRaw* raw = h.Raw();
  ListRaw* buckets = raw->buckets;
  h.Resize(128);  // the current count: untouched
  EXPECT_EQ(raw->buckets, buckets);
  // With hashes i * 7, even and odd i part into two chains of 25. Shrinking and growing must both
  // keep insertion order within a bucket.
  h.Resize(2);
  CheckTable(h, inserted);
  h.Resize(4096);
  CheckTable(h, inserted);
  EXPECT_XQ_ASSERT(h.Add(&items[0], 1), "already in a table");
  h.Remove(&items[0]);
  EXPECT_XQ_ASSERT(h.Remove(&items[0]), "in no table");
}

TEST(Hash, RandomOperationsMatchMultiset) {
  std::mt19937 rng(11);
  // Holding items by pointer keeps their addresses fixed while the vector grows, which the links
  // in the table rely on.
  std::vector<std::unique_ptr<Item>> pool;  // outlives the table
  Hash<Item> h(kOffset);
  std::multiset<std::pair<uint32_t, int>> model;  // key, serial
  std::vector<Item*> inserted;
  int serial = 0;
  auto hashOf = [](uint32_t key) { return key * 0x9E3779B1u >> 5; };
  for (int step = 0; step < 6000; ++step) {
    uint32_t key = rng() % 300;
    // About two of three steps add, so the table keeps growing while removals are mixed in.
    if (rng() % 3 || inserted.empty()) {
      pool.push_back(std::make_unique<Item>());
      Item* it = pool.back().get();
      it->key = key;
      it->serial = serial++;
      h.Add(it, hashOf(key));
      model.insert({key, it->serial});
      inserted.push_back(it);
    } else {
      Item* it = inserted[rng() % inserted.size()];
      h.Remove(it);
      model.erase({it->key, it->serial});
      inserted.erase(std::find(inserted.begin(), inserted.end(), it));
    }
    uint32_t probe = rng() % 300;
    auto eq = [probe](const Item& x) { return x.key == probe; };
    // Serials start at 0, so -1 sorts before any real entry and the bound lands on the key's
    // lowest serial, the first added.
    auto first = model.lower_bound({probe, -1});
    Item* found = h.Find(hashOf(probe), eq);
    if (first == model.end() || first->first != probe) {
      ASSERT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      ASSERT_EQ(found->serial, first->second);  // the first added
      size_t n = 0;
      for (Item* f = found; f; f = h.FindNext(f, eq)) ++n;
      // The bound for probe + 1 ends the run of equal keys, so the distance is the number of items
      // FindNext must reach.
      ASSERT_EQ(n, size_t(std::distance(first, model.lower_bound({probe + 1, -1}))));
    }
    if (step % 500 == 0) CheckTable(h, inserted);
  }
  CheckTable(h, inserted);
  EXPECT_LE(h.BucketCount(), 1024u);
}
