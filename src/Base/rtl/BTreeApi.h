#pragma once
// Ordered container of fixed-size items in a B-tree whose nodes hold 8 to 16
// items (the root 1 to 16). Items are copied into blocks of the tree's own
// pool and keep their address until removed. Equal items are allowed; a new
// item goes after those equal to it. Enumerations run from the largest item to
// the smallest and lock the tree against changes while they run.
//
// A tree has no lock: its owner guards it.
#include "Base/rtl/BaseTypes.h"
#include "Base/rtl/BlockPoolApi.h"

// Negative, 0 or positive as `key` orders before, equal to or after `item`.
using BTreeCompare = int (*)(const void* key, const void* item, uintptr_t user);

constexpr uint32_t BTREE_MIN_ITEMS = 8;
constexpr uint32_t BTREE_MAX_ITEMS = 16;
// Deeper than any tree that fits in memory: every node but the root holds at
// least 8 items, so 16 levels would need more than 2 * 9^15 items.
constexpr uint32_t BTREE_MAX_DEPTH = 16;

struct BTreeNode {
  uint32_t count;
  // One spare slot each: a node holds 17 items for a moment before it splits.
  void* items[BTREE_MAX_ITEMS + 1];
  BTreeNode* children[BTREE_MAX_ITEMS + 2];  // all null in a leaf
};

struct BTree {
  BTreeNode* root;
  BTreeCompare compare;
  BlockPool pool;      // item blocks, "BTreeSpare"
  BlockPool nodePool;  // the nodes
  uint32_t itemSize;
  uint32_t blockSize;  // the item size, at least a pointer (a free block holds the free-list link)
  uint32_t enumerations;  // running enumerations; changes are refused while non-zero
  size_t itemCount;
};

void BTreeInit(BTree* tree, BTreeCompare compare, size_t itemSize);
// Copies the item into the tree. Fatal assertion while an enumeration runs.
void BTreeInsert(BTree* tree, const void* item);
// Removes one stored item equal to the key; false (and no change) when none.
// Fatal assertion while an enumeration runs.
bool BTreeRemove(BTree* tree, const void* key);
// The stored item that `compare` finds equal to the key, searching with that
// comparison (it must order items as the tree's comparison does), or null.
// Inline, so that a comparison known where it is called is inlined too.
inline void* BTreeFind(const BTree* tree, const void* key, BTreeCompare compare, uintptr_t user);
// Frees every node and item and releases the pool. Fatal assertion while an
// enumeration runs.
void BTreeClear(BTree* tree);
void BTreeDestroy(BTree* tree);

struct BTreeIter {
  struct Frame {
    BTreeNode* node;
    uint32_t pos;  // items left of pos are still to come
  };
  BTree* tree = nullptr;
  uint32_t depth = 0;
  Frame stack[BTREE_MAX_DEPTH];

  BTreeIter() = default;
  BTreeIter(const BTreeIter&) = delete;
  BTreeIter& operator=(const BTreeIter&) = delete;
  ~BTreeIter();
};

// Ends any enumeration the object held, starts one on the tree and returns
// the largest item, or null for an empty tree.
void* BTreeIterFirst(BTreeIter* iter, BTree* tree);
// The next smaller item, or null at the end (which ends the enumeration).
void* BTreeIterNext(BTreeIter* iter);
void BTreeIterEnd(BTreeIter* iter);

// ---------------------------------------------------------------------------
// Search, shared by the tree's own code and the inline BTreeFind.

// Below this many items a tree sits in the caches and prefetching only costs.
constexpr size_t BTREE_PREFETCH_ITEMS = 8192;

inline bool BTreeIsLarge(const BTree* tree) { return tree->itemCount >= BTREE_PREFETCH_ITEMS; }

// A node spans several cache lines; asking for all of them at once overlaps
// the misses that reading count, items and children in turn would serialise.
inline void BTreePrefetchNode(const BTreeNode* node) {
  const char* p = reinterpret_cast<const char*>(node);
  for (size_t off = 0; off < sizeof(BTreeNode); off += 64) __builtin_prefetch(p + off);
  __builtin_prefetch(p + sizeof(BTreeNode) - 1);
}

// Index of the first item that `key` orders before (count when none), that
// is one past the last item the key does not order before; *equal tells
// whether that item compares equal. The scan runs down from the end: its
// comparisons do not wait on each other and only its exit mispredicts. In a
// large tree the items' lines are requested together first, since they lie
// apart in the pool.
inline uint32_t BTreeUpperBound(const BTreeNode* node, const void* key, BTreeCompare compare,
                                uintptr_t user, bool large, bool* equal) {
  uint32_t i = node->count;
  void* const* items = node->items;
  if (large) {
    for (uint32_t j = 0; j < i; ++j) __builtin_prefetch(items[j]);
  }
  int cmp = -1;
  while (i > 0 && (cmp = compare(key, items[i - 1], user)) < 0) --i;
  *equal = i > 0 && cmp == 0;
  return i;
}

inline void* BTreeFind(const BTree* tree, const void* key, BTreeCompare compare, uintptr_t user) {
  const bool large = BTreeIsLarge(tree);
  for (const BTreeNode* node = tree->root; node;) {
    bool equal;
    uint32_t index = BTreeUpperBound(node, key, compare, user, large, &equal);
    if (equal) return node->items[index - 1];
    node = node->children[index];
    if (large && node) BTreePrefetchNode(node);
  }
  return nullptr;
}
