#pragma once
// Ordered container of fixed-size items in a B-tree whose nodes hold 8 to 16
// items (the root 1 to 16). Items are copied into blocks of the tree's own
// pool and keep their address until removed. Equal items are allowed; a new
// item goes after those equal to it. Enumerations run from the largest item to
// the smallest and lock the tree against changes while they run.
//
// A tree has no lock: its owner guards it.
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/BlockPoolApi.h"

// Negative, 0 or positive as `key` orders before, equal to or after `item`.
using BTreeCompare = int (*)(const void* key, const void* item, uintptr_t user);

constexpr uint32_t BTREE_MIN_ITEMS = 8;
constexpr uint32_t BTREE_MAX_ITEMS = 16;
// Deeper than any tree that fits in memory: every node but the root holds at
// least 8 items, so 16 levels would need more than 2 * 9^15 items.
constexpr uint32_t BTREE_MAX_DEPTH = 16;

// A leaf is the items alone; an inner node adds its children behind them, so
// the leaves, nine in ten nodes, take half the memory and cache lines.
struct BTreeNode {
  uint32_t count;
  uint32_t level;  // 0 in a leaf, which has no children; children are one level lower
  // One spare slot: a node holds 17 items for a moment before it splits.
  void* items[BTREE_MAX_ITEMS + 1];
};

struct BTreeInner : BTreeNode {
  BTreeNode* children[BTREE_MAX_ITEMS + 2];  // items in child j order between items j - 1 and j
};

// Child `index` (0 to count) of an inner node.
inline BTreeNode* BTreeChild(const BTreeNode* node, uint32_t index) {
  return static_cast<const BTreeInner*>(node)->children[index];
}

struct BTree {
  BTreeNode* root;
  BTreeCompare compare;
  BlockPool pool;  // item blocks, "BTreeSpare"
  // Nodes are carved from chunks owned by the tree; freed nodes wait on a
  // free list of their kind for the tree's next split.
  void* freeNodes[2];  // leaves, inner nodes
  char* nodeNext;      // the unused end of the newest chunk
  char* nodeEnd;
  void* nodeChunks;
  uint32_t nodeChunkBytes;  // size of the newest chunk
  uint32_t itemSize;
  uint32_t blockSize;     // the item size, at least a pointer (a free block holds the free-list link)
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

// Asks for all lines of a node at once, overlapping the misses that reading
// count, items and children in turn would serialise.
inline void BTreePrefetchNode(const BTreeNode* node, bool leaf) {
  const char* p = reinterpret_cast<const char*>(node);
  size_t size = leaf ? sizeof(BTreeNode) : sizeof(BTreeInner);
  for (size_t off = 0; off < size; off += 64) __builtin_prefetch(p + off);
  __builtin_prefetch(p + size - 1);
}

// The items of a large tree lie apart in the pool: requesting the lines of a
// node's items together overlaps their misses.
inline void BTreePrefetchItems(const BTreeNode* node) {
  for (uint32_t j = 0; j < node->count; ++j) __builtin_prefetch(node->items[j]);
}

// Index of the first item that `key` orders before (count when none), that
// is one past the last item the key does not order before; *equal tells
// whether that item compares equal. The scan runs down from the end: its
// comparisons do not wait on each other and only its exit mispredicts, where
// a binary search mispredicts about every other step.
inline uint32_t BTreeUpperBound(const BTreeNode* node, const void* key, BTreeCompare compare,
                                uintptr_t user, bool large, bool* equal) {
  void* const* items = node->items;
  if (large) BTreePrefetchItems(node);
  // One pointer live across the calls: an index beside it would be spilled
  // and reloaded around every call.
  void* const* p = items + node->count;
  int cmp = -1;
  while (p != items && (cmp = compare(key, p[-1], user)) < 0) --p;
  *equal = cmp == 0;
  return uint32_t(p - items);
}

inline void* BTreeFind(const BTree* tree, const void* key, BTreeCompare compare, uintptr_t user) {
  const bool large = BTreeIsLarge(tree);
  for (const BTreeNode* node = tree->root; node;) {
    bool equal;
    uint32_t index = BTreeUpperBound(node, key, compare, user, large, &equal);
    if (equal) return node->items[index - 1];
    if (node->level == 0) return nullptr;
    bool leafBelow = node->level == 1;
    node = BTreeChild(node, index);
    if (large) BTreePrefetchNode(node, leafBelow);
  }
  return nullptr;
}
