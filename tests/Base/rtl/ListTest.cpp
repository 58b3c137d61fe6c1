/*
 * Checks the intrusive list, whose nodes carry their own links, for insertion, unlinking, moves
 * between lists and misuse. CheckList walks the raw links forwards and the public calls backwards,
 * and returns the nodes for comparison with the expected order. PointsToSelf is the matching check
 * for nodes in no list. The last test drives two lists and two std::list models through the same
 * random steps, so a model must change exactly as its list does.
 */
#include "Base/rtl/ListApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <random>
#include <vector>

namespace {

struct Node {
  int value = 0;
  uint32_t pad = 0;
  // The link lies behind other fields, so a node's address differs from its link's address and
  // mixing up the two shows in the checks.
  ListLink link;
};

const uint32_t kOffset = LIST_LINK_OFFSET(Node, link);

// The state of a node in no list: prev holds the link's own address, and next the same address
// with bit 0 set as the end mark.
bool PointsToSelf(const Node& n) {
  return n.link.prev == &n.link && n.link.next == (reinterpret_cast<uintptr_t>(&n.link) | 1);
}

// Walks the list both ways through the raw links and checks the end marks,
// the head and every back link; returns the nodes in order.
std::vector<Node*> CheckList(const List<Node>& list) {
  std::vector<Node*> nodes;
  const ListRaw* raw = list.Raw();
  const ListLink* prevLink = &raw->head;
  uintptr_t next = raw->head.next;
  // next holds the address of a node, not of its link. Nodes are aligned, so bit 0 is free to mark
  // the end.
  while (!(next & 1)) {
    Node* node = reinterpret_cast<Node*>(next);
    EXPECT_EQ(node->link.prev, prevLink);
    nodes.push_back(node);
    prevLink = &node->link;
    next = node->link.next;
  }
  // The end mark is the address a node would have if the head were its link, with bit 0 set. In an
  // empty list the head itself holds it.
  EXPECT_EQ(next, (reinterpret_cast<uintptr_t>(&raw->head) - raw->offset) | 1);
  EXPECT_EQ(raw->head.prev, prevLink);
  std::vector<Node*> backwards;
  for (Node* n = list.Last(); n; n = list.Prev(n)) backwards.push_back(n);
  std::reverse(backwards.begin(), backwards.end());
  EXPECT_EQ(backwards, nodes);
  EXPECT_EQ(list.IsEmpty(), nodes.empty());
  return nodes;
}

}  // namespace

TEST(List, SingleNode) {
  List<Node> list(kOffset);
  Node a;
  EXPECT_TRUE(PointsToSelf(a));
  EXPECT_EQ(list.First(), nullptr);
  EXPECT_EQ(list.Last(), nullptr);
  list.AddTail(&a);
  EXPECT_EQ(list.First(), &a);
  EXPECT_EQ(list.Last(), &a);
  EXPECT_EQ(list.Next(&a), nullptr);
  EXPECT_EQ(list.Prev(&a), nullptr);
  EXPECT_TRUE(list.IsLinked(&a));
  list.Unlink(&a);
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_TRUE(PointsToSelf(a));
  EXPECT_FALSE(list.IsLinked(&a));
  list.Unlink(&a);  // unlinking an unlinked node changes nothing
  EXPECT_TRUE(PointsToSelf(a));
  EXPECT_XQ_ASSERT(list.LastNonEmpty(), "IsEmpty");
}

TEST(List, InsertModesAndMovingBetweenLists) {
  List<Node> a(kOffset), b(kOffset);
  Node n[6];
  for (int i = 0; i < 6; ++i) n[i].value = i;
  a.AddTail(&n[1]);
  a.Insert(&n[0], LIST_INSERT_AFTER, nullptr);   // front
  a.Insert(&n[3], LIST_INSERT_BEFORE, nullptr);  // back
  a.Insert(&n[2], LIST_INSERT_AFTER, &n[1]);
  EXPECT_EQ(CheckList(a), (std::vector<Node*>{&n[0], &n[1], &n[2], &n[3]}));
  b.AddTail(&n[4]);
  // Insert takes the node out of its present list first, so no Unlink is needed before it.
  b.Insert(&n[2], LIST_INSERT_BEFORE, &n[4]);  // moves out of a
  EXPECT_EQ(CheckList(a), (std::vector<Node*>{&n[0], &n[1], &n[3]}));
  EXPECT_EQ(CheckList(b), (std::vector<Node*>{&n[2], &n[4]}));

  EXPECT_XQ_ASSERT(a.Insert(&n[5], 3, nullptr), "mode must be 1 or 2");
  EXPECT_XQ_ASSERT(a.Insert(&n[1], LIST_INSERT_AFTER, &n[1]), "node != ref");
  Node stray;
  // stray is in no list, so its links do not fit those of a neighbour and the insert must be
  // refused.
  EXPECT_XQ_ASSERT(a.Insert(&n[5], LIST_INSERT_AFTER, &stray), "inconsistent");
  List<Node> unset;
  EXPECT_XQ_ASSERT(unset.AddTail(&n[5]), "LIST_OFFSET_UNSET");
  EXPECT_XQ_ASSERT(a.SetOffset(0), "IsEmpty");

  a.UnlinkAll();
  b.UnlinkAll();
  // This includes n[5], which the refused inserts above must have left untouched.
  for (Node& x : n) EXPECT_TRUE(PointsToSelf(x));
}

TEST(List, MoveNodeRuns) {
  Node n[8];
  for (int i = 0; i < 8; ++i) n[i].value = i;
  // a and b bound the run but stay in src, and null stands for the end of the list. From 0 to 5,
  // the pair 1 and 4 moves 2 and 3, while 1 and 2 are neighbours and move nothing. With a null
  // reference, BEFORE appends the run to 6, 7 and AFTER puts it in front, in unchanged order.
  struct Case {
    int a, b, mode;  // -1 for null
    std::vector<int> dst, src;
  } cases[] = {
      {-1, -1, LIST_INSERT_BEFORE, {6, 7, 0, 1, 2, 3, 4, 5}, {}},
      {-1, -1, LIST_INSERT_AFTER, {0, 1, 2, 3, 4, 5, 6, 7}, {}},
      {1, 4, LIST_INSERT_BEFORE, {6, 7, 2, 3}, {0, 1, 4, 5}},
      {1, 2, LIST_INSERT_BEFORE, {6, 7}, {0, 1, 2, 3, 4, 5}},
      {-1, 2, LIST_INSERT_AFTER, {0, 1, 6, 7}, {2, 3, 4, 5}},
      {3, -1, LIST_INSERT_AFTER, {4, 5, 6, 7}, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    List<Node> src(kOffset), dst(kOffset);
    for (int i = 0; i < 6; ++i) src.AddTail(&n[i]);
    dst.AddTail(&n[6]);
    dst.AddTail(&n[7]);
    ListMoveNode(&dst, &src, c.a < 0 ? nullptr : &n[c.a], c.b < 0 ? nullptr : &n[c.b], c.mode,
                 static_cast<Node*>(nullptr));
    std::vector<int> gotDst, gotSrc;
    for (Node* x : CheckList(dst)) gotDst.push_back(x->value);
    for (Node* x : CheckList(src)) gotSrc.push_back(x->value);
    EXPECT_EQ(gotDst, c.dst) << c.a << " " << c.b << " " << c.mode;
    EXPECT_EQ(gotSrc, c.src) << c.a << " " << c.b << " " << c.mode;
  }
  List<Node> x(kOffset), y(16);
  EXPECT_XQ_ASSERT(ListMoveNode(&x, &x, static_cast<Node*>(nullptr), static_cast<Node*>(nullptr), 1,
                                static_cast<Node*>(nullptr)),
                   "dst != src");
  EXPECT_XQ_ASSERT(ListMoveNode(&x, &y, static_cast<Node*>(nullptr), static_cast<Node*>(nullptr), 1,
                                static_cast<Node*>(nullptr)),
                   "offset");
}

TEST(List, RandomOperationsMatchModel) {
  std::mt19937 rng(7);
  constexpr int kNodes = 64;
  Node nodes[kNodes];
  for (int i = 0; i < kNodes; ++i) nodes[i].value = i;
  List<Node> lists[2] = {List<Node>(kOffset), List<Node>(kOffset)};
  std::list<Node*> model[2];
  // Gives the index of the model that holds the node, or -1 for none. A node is in at most one
  // model, as in the real lists.
  auto where = [&](Node* n) -> int {
    for (int l = 0; l < 2; ++l) {
      if (std::find(model[l].begin(), model[l].end(), n) != model[l].end()) return l;
    }
    return -1;
  };
  for (int step = 0; step < 20000; ++step) {
    Node* n = &nodes[rng() % kNodes];
    int l = rng() % 2;
    int op = rng() % 10;
    if (op < 6) {
      // Insert relative to a random reference (or the head).
      Node* ref = nullptr;
      if (!model[l].empty() && rng() % 4) {
        auto it = model[l].begin();
        std::advance(it, rng() % model[l].size());
        ref = *it;
      }
      // Insert asserts that node and reference differ. Leaving before the model is touched keeps
      // both sides in step.
      if (ref == n) continue;
      int mode = rng() % 2 ? LIST_INSERT_AFTER : LIST_INSERT_BEFORE;
      int from = where(n);
      // This must come before pos is taken: n may be the first node of the target list or the one
      // after ref, and removing it later would leave pos dangling.
      if (from >= 0) model[from].remove(n);
      auto pos = ref ? std::find(model[l].begin(), model[l].end(), ref) : model[l].end();
      if (mode == LIST_INSERT_AFTER) {
        // After a null reference means the front, before it the back, which the end() above
        // already gives.
        pos = ref ? std::next(pos) : model[l].begin();
      }
      model[l].insert(pos, n);
      lists[l].Insert(n, mode, ref);
    } else if (op < 9) {
      int from = where(n);
      if (from >= 0) model[from].remove(n);
      lists[0].Unlink(n);  // the list does not matter
      EXPECT_TRUE(PointsToSelf(*n));
    } else {
      // Move everything between two nodes of one list to the other.
      int other = 1 - l;
      std::vector<Node*> src(model[l].begin(), model[l].end());
      if (src.size() < 2) continue;
      size_t i = rng() % src.size(), j = rng() % src.size();
      if (i > j) std::swap(i, j);
      if (i == j) continue;
      // The run excludes both bounds. Neighbours give an empty run, and the list call must then
      // change nothing either.
      std::list<Node*> run(src.begin() + i + 1, src.begin() + j);
      for (Node* r : run) model[l].remove(r);
      // Appending matches LIST_INSERT_BEFORE with a null reference in the call below.
      model[other].splice(model[other].end(), run);
      ListMoveNode(&lists[other], &lists[l], src[i], src[j], LIST_INSERT_BEFORE, static_cast<Node*>(nullptr));
    }
    // The full comparison walks both lists and searches the models for 64 nodes, so it runs at
    // every 64th step and at each of the last 99.
    if (step % 64 == 0 || step > 19900) {
      for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(CheckList(lists[k]), std::vector<Node*>(model[k].begin(), model[k].end())) << step;
      }
      for (Node& x : nodes) {
        if (where(&x) < 0) {
          ASSERT_TRUE(PointsToSelf(x));
        }
      }
    }
  }
}
