/*
 * Checks the tag list against a std::list given the same additions and removals, and pins how its
 * node storage grows in chunks.
 */
#include "Base/rtl/TagListApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <list>
#include <random>
#include <vector>

TEST(TagList, OrderReuseAndChunks) {
  TagList<uint32_t> t;
  std::list<uint32_t> model;
  std::vector<TagNode*> nodes;
  std::mt19937 rng(5);
  // The chunks of 21, 42 and so on up to 2,688 hold 5,355 nodes together, so 6,000 additions need
  // one more, the first whose doubled size would pass the limit.
  for (uint32_t i = 0; i < 6000; ++i) {
    if (rng() % 2) {
      nodes.push_back(t.AddTail(i));
      model.push_back(i);
    } else {
      nodes.push_back(t.AddHead(i));
      model.push_front(i);
    }
  }
  // Chunks double from 21 nodes and stop at 2,730.
  EXPECT_EQ(t.Raw()->chunkNodes, 2730u);
  for (size_t k = 0; k < nodes.size(); k += 3) {
    model.remove(TagList<uint32_t>::Value(nodes[k]));
    t.Remove(nodes[k]);
  }
  std::vector<uint32_t> forward, backward;
  for (TagNode* n = t.First(); n; n = TagList<uint32_t>::Next(n)) forward.push_back(TagList<uint32_t>::Value(n));
  for (TagNode* n = t.Last(); n; n = TagList<uint32_t>::Prev(n)) backward.insert(backward.begin(), TagList<uint32_t>::Value(n));
  EXPECT_EQ(forward, std::vector<uint32_t>(model.begin(), model.end()));
  EXPECT_EQ(backward, forward);
  // A removed node is the next one handed out.
  TagNode* freed = nodes[3];
  t.Remove(freed);
  EXPECT_EQ(t.AddTail(7), freed);
  EXPECT_XQ_ASSERT(t.Remove(nullptr), "node");
}

TEST(TagList, FirstChunkInAddressOrder) {
  TagList<uint16_t> t;
  TagNode* a = t.AddTail(1);
  TagNode* b = t.AddTail(2);
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(t.Raw()->chunkNodes, 21u);
  // Two nodes are in use, so twenty more make 22, one beyond the first chunk.
  for (int i = 0; i < 20; ++i) t.AddTail(3);
  EXPECT_EQ(t.Raw()->chunkNodes, 42u);
}
