// B-tree of pooled items.
#include "Base/rtl/BTreeApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"

#include <cstring>

namespace {

constexpr const char* kPoolName = "BTreeSpare";

// ---------------------------------------------------------------------------
// Nodes

bool IsLeaf(const BTreeNode* node) { return node->children[0] == nullptr; }

constexpr const char* kNodePoolName = "BTreeNode";

// Nodes come from the tree's own pool: a split costs a pop from a free list
// instead of a trip to the heap, and the nodes of a tree lie close together.
BTreeNode* NewNode(BTree* tree) {
  auto* node = static_cast<BTreeNode*>(BlockPoolAlloc(&tree->nodePool, sizeof(BTreeNode), kNodePoolName));
  memset(node, 0, sizeof(BTreeNode));
  return node;
}

void FreeNode(BTree* tree, BTreeNode* node) { BlockPoolFree(&tree->nodePool, node); }

void InsertAt(BTreeNode* node, uint32_t index, void* item, BTreeNode* rightChild) {
  uint32_t n = node->count;
  memmove(&node->items[index + 1], &node->items[index], (n - index) * sizeof(void*));
  if (rightChild) {
    memmove(&node->children[index + 2], &node->children[index + 1], (n - index) * sizeof(void*));
    node->children[index + 1] = rightChild;
  }
  node->items[index] = item;
  node->count = n + 1;
}

// Removes the item at `index` and the child to its right.
void EraseAt(BTreeNode* node, uint32_t index) {
  uint32_t n = node->count;
  memmove(&node->items[index], &node->items[index + 1], (n - index - 1) * sizeof(void*));
  if (!IsLeaf(node)) {
    memmove(&node->children[index + 1], &node->children[index + 2], (n - index - 1) * sizeof(void*));
    node->children[n] = nullptr;
  }
  node->count = n - 1;
}

struct Split {
  void* separator;
  BTreeNode* right;
};

// A node of 17 items keeps the lower 8; the middle one moves up and the upper
// 8 go to a new node.
Split SplitNode(BTree* tree, BTreeNode* node) {
  constexpr uint32_t kKeep = BTREE_MIN_ITEMS;
  constexpr uint32_t kMove = BTREE_MAX_ITEMS - BTREE_MIN_ITEMS;
  BTreeNode* right = NewNode(tree);
  memcpy(right->items, &node->items[kKeep + 1], kMove * sizeof(void*));
  memcpy(right->children, &node->children[kKeep + 1], (kMove + 1) * sizeof(void*));
  right->count = kMove;
  Split split{node->items[kKeep], right};
  memset(&node->children[kKeep + 1], 0, (kMove + 1) * sizeof(void*));
  node->count = kKeep;
  return split;
}

// Restores the fill of child `c` of `parent` after a removal from it.
void Repair(BTree* tree, BTreeNode* parent, uint32_t c) {
  BTreeNode* node = parent->children[c];
  if (node->count >= BTREE_MIN_ITEMS) return;
  BTreeNode* left = c > 0 ? parent->children[c - 1] : nullptr;
  BTreeNode* right = c < parent->count ? parent->children[c + 1] : nullptr;
  if (left && left->count > BTREE_MIN_ITEMS) {
    // The left sibling's last item goes up, the separator comes down in front.
    uint32_t n = node->count;
    memmove(&node->items[1], &node->items[0], n * sizeof(void*));
    memmove(&node->children[1], &node->children[0], (n + 1) * sizeof(void*));
    node->items[0] = parent->items[c - 1];
    node->children[0] = left->children[left->count];
    node->count = n + 1;
    parent->items[c - 1] = left->items[left->count - 1];
    left->children[left->count] = nullptr;
    left->count--;
    return;
  }
  if (right && right->count > BTREE_MIN_ITEMS) {
    node->items[node->count] = parent->items[c];
    node->children[node->count + 1] = right->children[0];
    node->count++;
    parent->items[c] = right->items[0];
    uint32_t n = right->count;
    memmove(&right->items[0], &right->items[1], (n - 1) * sizeof(void*));
    memmove(&right->children[0], &right->children[1], n * sizeof(void*));
    right->children[n] = nullptr;
    right->count = n - 1;
    return;
  }
  // Merge with the left sibling (the right one for the first child): the
  // right-hand node of the pair is emptied into the left and freed.
  uint32_t sep = left ? c - 1 : c;
  BTreeNode* into = parent->children[sep];
  BTreeNode* from = parent->children[sep + 1];
  uint32_t n = into->count;
  into->items[n] = parent->items[sep];
  memcpy(&into->items[n + 1], from->items, from->count * sizeof(void*));
  memcpy(&into->children[n + 1], from->children, (from->count + 1) * sizeof(void*));
  into->count = n + 1 + from->count;
  EraseAt(parent, sep);
  FreeNode(tree, from);
}

void* RemoveMin(BTree* tree, BTreeNode* node) {
  if (IsLeaf(node)) {
    void* item = node->items[0];
    memmove(&node->items[0], &node->items[1], (node->count - 1) * sizeof(void*));
    node->count--;
    return item;
  }
  void* item = RemoveMin(tree, node->children[0]);
  Repair(tree, node, 0);
  return item;
}

void* RemoveFrom(BTree* tree, BTreeNode* node, const void* key) {
  bool equal;
  uint32_t index = BTreeUpperBound(node, key, tree->compare, 0, BTreeIsLarge(tree), &equal);
  if (equal) {
    void* item = node->items[index - 1];
    if (IsLeaf(node)) {
      EraseAt(node, index - 1);
    } else {
      // Exchange with the smallest item of the subtree to the right.
      node->items[index - 1] = RemoveMin(tree, node->children[index]);
      Repair(tree, node, index);
    }
    return item;
  }
  if (IsLeaf(node)) return nullptr;
  void* item = RemoveFrom(tree, node->children[index], key);
  if (item) Repair(tree, node, index);
  return item;
}

}  // namespace

// ---------------------------------------------------------------------------
// Tree

void BTreeInit(BTree* tree, BTreeCompare compare, size_t itemSize) {
  EDASSERT(compare && itemSize > 0 && itemSize <= 0xFFFFFF);
  *tree = {};
  tree->compare = compare;
  tree->itemSize = (uint32_t)itemSize;
  tree->blockSize = (uint32_t)(itemSize < sizeof(void*) ? sizeof(void*) : itemSize);
}

void BTreeInsert(BTree* tree, const void* item) {
  EDASSERTMSG(tree->enumerations == 0, "BTreeInsert during an enumeration");
  void* stored = BlockPoolAlloc(&tree->pool, tree->blockSize, kPoolName);
  memcpy(stored, item, tree->itemSize);
  tree->itemCount++;
  if (!tree->root) {
    tree->root = NewNode(tree);
    tree->root->items[0] = stored;
    tree->root->count = 1;
    return;
  }
  // Descend to the leaf, remembering the path for the splits on the way back.
  BTreeNode* path[BTREE_MAX_DEPTH];
  uint32_t at[BTREE_MAX_DEPTH];
  uint32_t depth = 0;
  BTreeNode* node = tree->root;
  const bool large = BTreeIsLarge(tree);
  for (;;) {
    bool equal;
    uint32_t index = BTreeUpperBound(node, stored, tree->compare, 0, large, &equal);
    if (IsLeaf(node)) {
      InsertAt(node, index, stored, nullptr);
      break;
    }
    EDASSERT(depth < BTREE_MAX_DEPTH);
    path[depth] = node;
    at[depth++] = index;
    node = node->children[index];
    if (large) BTreePrefetchNode(node);
  }
  while (node->count > BTREE_MAX_ITEMS) {
    Split split = SplitNode(tree, node);
    if (depth == 0) {
      BTreeNode* root = NewNode(tree);
      root->items[0] = split.separator;
      root->children[0] = node;
      root->children[1] = split.right;
      root->count = 1;
      tree->root = root;
      return;
    }
    --depth;
    node = path[depth];
    InsertAt(node, at[depth], split.separator, split.right);
  }
}

bool BTreeRemove(BTree* tree, const void* key) {
  EDASSERTMSG(tree->enumerations == 0, "BTreeRemove during an enumeration");
  if (!tree->root) return false;
  void* item = RemoveFrom(tree, tree->root, key);
  if (!item) return false;
  BlockPoolFree(&tree->pool, item);
  tree->itemCount--;
  BTreeNode* root = tree->root;
  if (root->count == 0) {
    tree->root = root->children[0];  // null when the tree is now empty
    FreeNode(tree, root);
  }
  return true;
}

void BTreeClear(BTree* tree) {
  EDASSERTMSG(tree->enumerations == 0, "BTreeClear during an enumeration");
  // Every node and item lives in the tree's pools.
  tree->root = nullptr;
  tree->itemCount = 0;
  BlockPoolDestroy(&tree->nodePool);
  BlockPoolDestroy(&tree->pool);
}

void BTreeDestroy(BTree* tree) { BTreeClear(tree); }

// ---------------------------------------------------------------------------
// Enumeration, largest item first

namespace {

void PushRightmost(BTreeIter* iter, BTreeNode* node) {
  for (; node; node = node->children[node->count]) {
    EDASSERT(iter->depth < BTREE_MAX_DEPTH);
    iter->stack[iter->depth++] = {node, node->count};
  }
}

}  // namespace

BTreeIter::~BTreeIter() { BTreeIterEnd(this); }

void* BTreeIterFirst(BTreeIter* iter, BTree* tree) {
  BTreeIterEnd(iter);
  iter->tree = tree;
  tree->enumerations++;
  PushRightmost(iter, tree->root);
  return BTreeIterNext(iter);
}

void* BTreeIterNext(BTreeIter* iter) {
  while (iter->depth > 0) {
    BTreeIter::Frame& top = iter->stack[iter->depth - 1];
    if (top.pos == 0) {
      iter->depth--;
      continue;
    }
    void* item = top.node->items[--top.pos];
    PushRightmost(iter, top.node->children[top.pos]);
    return item;
  }
  BTreeIterEnd(iter);
  return nullptr;
}

void BTreeIterEnd(BTreeIter* iter) {
  if (!iter->tree) return;
  EDASSERT(iter->tree->enumerations > 0);
  iter->tree->enumerations--;
  iter->tree = nullptr;
  iter->depth = 0;
}
