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

BTreeNode* NewNode() { return static_cast<BTreeNode*>(MEMALLOC(sizeof(BTreeNode), MEM_FLAG_ZERO)); }

// Index of the first item that `key` orders before (count when none): the
// last item that the key does not order before is found scanning down from the
// end; *equal tells whether that item compares equal. The items of a node lie
// apart in the pool and each comparison is a call, so a scan whose comparisons
// do not depend on each other beats a binary search here.
uint32_t UpperBound(const BTreeNode* node, const void* key, BTreeCompare compare, uintptr_t user,
                    bool* equal) {
  uint32_t i = node->count;
  int cmp = -1;
  while (i > 0 && (cmp = compare(key, node->items[i - 1], user)) < 0) --i;
  *equal = i > 0 && cmp == 0;
  return i;
}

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
Split SplitNode(BTreeNode* node) {
  constexpr uint32_t kKeep = BTREE_MIN_ITEMS;
  constexpr uint32_t kMove = BTREE_MAX_ITEMS - BTREE_MIN_ITEMS;
  BTreeNode* right = NewNode();
  memcpy(right->items, &node->items[kKeep + 1], kMove * sizeof(void*));
  memcpy(right->children, &node->children[kKeep + 1], (kMove + 1) * sizeof(void*));
  right->count = kMove;
  Split split{node->items[kKeep], right};
  memset(&node->children[kKeep + 1], 0, (kMove + 1) * sizeof(void*));
  node->count = kKeep;
  return split;
}

bool InsertInto(BTreeNode* node, const BTree* tree, void* item, Split* split) {
  bool equal;
  uint32_t index = UpperBound(node, item, tree->compare, 0, &equal);
  if (IsLeaf(node)) {
    InsertAt(node, index, item, nullptr);
  } else {
    Split below;
    if (!InsertInto(node->children[index], tree, item, &below)) return false;
    InsertAt(node, index, below.separator, below.right);
  }
  if (node->count <= BTREE_MAX_ITEMS) return false;
  *split = SplitNode(node);
  return true;
}

// Restores the fill of child `c` of `parent` after a removal from it.
void Repair(BTreeNode* parent, uint32_t c) {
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
  MemFree(from);
}

void* RemoveMin(BTreeNode* node) {
  if (IsLeaf(node)) {
    void* item = node->items[0];
    memmove(&node->items[0], &node->items[1], (node->count - 1) * sizeof(void*));
    node->count--;
    return item;
  }
  void* item = RemoveMin(node->children[0]);
  Repair(node, 0);
  return item;
}

void* RemoveFrom(BTreeNode* node, const BTree* tree, const void* key) {
  bool equal;
  uint32_t index = UpperBound(node, key, tree->compare, 0, &equal);
  if (equal) {
    void* item = node->items[index - 1];
    if (IsLeaf(node)) {
      EraseAt(node, index - 1);
    } else {
      // Exchange with the smallest item of the subtree to the right.
      node->items[index - 1] = RemoveMin(node->children[index]);
      Repair(node, index);
    }
    return item;
  }
  if (IsLeaf(node)) return nullptr;
  void* item = RemoveFrom(node->children[index], tree, key);
  if (item) Repair(node, index);
  return item;
}

void FreeNodes(BTreeNode* node) {
  if (!IsLeaf(node)) {
    for (uint32_t i = 0; i <= node->count; ++i) FreeNodes(node->children[i]);
  }
  MemFree(node);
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
  if (!tree->root) {
    tree->root = NewNode();
    tree->root->items[0] = stored;
    tree->root->count = 1;
    return;
  }
  Split split;
  if (InsertInto(tree->root, tree, stored, &split)) {
    BTreeNode* root = NewNode();
    root->items[0] = split.separator;
    root->children[0] = tree->root;
    root->children[1] = split.right;
    root->count = 1;
    tree->root = root;
  }
}

bool BTreeRemove(BTree* tree, const void* key) {
  EDASSERTMSG(tree->enumerations == 0, "BTreeRemove during an enumeration");
  if (!tree->root) return false;
  void* item = RemoveFrom(tree->root, tree, key);
  if (!item) return false;
  BlockPoolFree(&tree->pool, item);
  BTreeNode* root = tree->root;
  if (root->count == 0) {
    tree->root = root->children[0];  // null when the tree is now empty
    MemFree(root);
  }
  return true;
}

void* BTreeFind(const BTree* tree, const void* key, BTreeCompare compare, uintptr_t user) {
  for (const BTreeNode* node = tree->root; node;) {
    bool equal;
    uint32_t index = UpperBound(node, key, compare, user, &equal);
    if (equal) return node->items[index - 1];
    node = node->children[index];
  }
  return nullptr;
}

void BTreeClear(BTree* tree) {
  EDASSERTMSG(tree->enumerations == 0, "BTreeClear during an enumeration");
  if (tree->root) FreeNodes(tree->root);
  tree->root = nullptr;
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
