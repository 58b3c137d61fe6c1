// B-tree of pooled items.
#include "Base/rtl/BTreeApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"

#include <cstring>
#include <mutex>

namespace {

constexpr const char* kPoolName = "BTreeSpare";

// ---------------------------------------------------------------------------
// Node storage

// A chunk of nodes: this header, then nodes handed out from the bottom up.
struct NodeChunk {
  NodeChunk* next;
  size_t bytes;  // with the header
};
static_assert(sizeof(NodeChunk) % 16 == 0 && sizeof(BTreeNode) % 16 == 0 && sizeof(BTreeInner) % 16 == 0,
              "nodes stay 16-byte aligned in their chunk");

// A tree's chunks double from the first size up to the last.
constexpr size_t kFirstChunkBytes = 1024;
constexpr size_t kMaxChunkBytes = 64 * 1024;

// Whole chunks of cleared trees, kept for the next tree that grows instead of
// going back to the system and being faulted in again page by page. At most
// kSpareChunks are kept (2 MB); the rest are freed.
constexpr size_t kSpareChunks = 32;

struct SpareChunks {
  std::mutex lock;
  NodeChunk* head = nullptr;
  size_t count = 0;
};

SpareChunks& Spares() {
  static SpareChunks* spares = new SpareChunks;  // never destroyed: trees may be cleared at exit
  return *spares;
}

NodeChunk* TakeSpareChunk() {
  SpareChunks& spares = Spares();
  std::lock_guard<std::mutex> hold(spares.lock);
  NodeChunk* chunk = spares.head;
  if (chunk) {
    spares.head = chunk->next;
    spares.count--;
  }
  return chunk;
}

void GrowNodes(BTree* tree) {
  // The rest of the old chunk becomes free leaves.
  while (tree->nodeEnd - tree->nodeNext >= (ptrdiff_t)sizeof(BTreeNode)) {
    *reinterpret_cast<void**>(tree->nodeNext) = tree->freeNodes[0];
    tree->freeNodes[0] = tree->nodeNext;
    tree->nodeNext += sizeof(BTreeNode);
  }
  NodeChunk* chunk = TakeSpareChunk();
  if (!chunk) {
    size_t bytes = tree->nodeChunkBytes ? 2 * size_t(tree->nodeChunkBytes) : kFirstChunkBytes;
    if (bytes > kMaxChunkBytes) bytes = kMaxChunkBytes;
    chunk = static_cast<NodeChunk*>(MemAlloc(bytes, 0, "BTreeNode", 0));
    chunk->bytes = bytes;
  }
  chunk->next = static_cast<NodeChunk*>(tree->nodeChunks);
  tree->nodeChunks = chunk;
  tree->nodeChunkBytes = uint32_t(chunk->bytes);
  tree->nodeNext = reinterpret_cast<char*>(chunk + 1);
  tree->nodeEnd = reinterpret_cast<char*>(chunk) + chunk->bytes;
}

// Full-size chunks go to the spares while there is room; the rest to the heap.
void ReleaseNodes(BTree* tree) {
  auto* chunk = static_cast<NodeChunk*>(tree->nodeChunks);
  {
    SpareChunks& spares = Spares();
    std::lock_guard<std::mutex> hold(spares.lock);
    while (chunk && chunk->bytes == kMaxChunkBytes && spares.count < kSpareChunks) {
      NodeChunk* next = chunk->next;
      chunk->next = spares.head;
      spares.head = chunk;
      spares.count++;
      chunk = next;
    }
  }
  while (chunk) {
    NodeChunk* next = chunk->next;
    MemFree(chunk);
    chunk = next;
  }
  tree->freeNodes[0] = tree->freeNodes[1] = nullptr;
  tree->nodeNext = tree->nodeEnd = nullptr;
  tree->nodeChunks = nullptr;
  tree->nodeChunkBytes = 0;
}

// A node without items (children are set by the caller).
BTreeNode* NewNode(BTree* tree, uint32_t level) {
  bool inner = level != 0;
  void*& freeList = tree->freeNodes[inner];
  void* memory = freeList;
  if (memory) {
    freeList = *static_cast<void**>(memory);
  } else {
    size_t size = inner ? sizeof(BTreeInner) : sizeof(BTreeNode);
    if (tree->nodeEnd - tree->nodeNext < (ptrdiff_t)size) GrowNodes(tree);
    memory = tree->nodeNext;
    tree->nodeNext += size;
  }
  auto* node = static_cast<BTreeNode*>(memory);
  node->count = 0;
  node->level = level;
  return node;
}

void FreeNode(BTree* tree, BTreeNode* node) {
  void*& freeList = tree->freeNodes[node->level != 0];
  *reinterpret_cast<void**>(node) = freeList;
  freeList = node;
}

BTreeNode** Children(BTreeNode* node) { return static_cast<BTreeInner*>(node)->children; }

// Slot moves inside a node are a few pointers: plain loops beat a call to
// memmove with a size known only at run time.
void ShiftUp(void** slots, uint32_t from, uint32_t to) {  // slots [from, to) move up one
  for (uint32_t j = to; j > from; --j) slots[j] = slots[j - 1];
}
void ShiftDown(void** slots, uint32_t from, uint32_t to) {  // slots [from, to) move down one
  for (uint32_t j = from; j < to; ++j) slots[j - 1] = slots[j];
}

// Puts `item` at `index`, and in an inner node `rightChild` just after it.
void InsertAt(BTreeNode* node, uint32_t index, void* item, BTreeNode* rightChild) {
  uint32_t n = node->count;
  ShiftUp(node->items, index, n);
  node->items[index] = item;
  if (node->level != 0) {
    BTreeNode** children = Children(node);
    ShiftUp(reinterpret_cast<void**>(children), index + 1, n + 1);
    children[index + 1] = rightChild;
  }
  node->count = n + 1;
}

// Removes the item at `index` and, in an inner node, the child to its right.
void EraseAt(BTreeNode* node, uint32_t index) {
  uint32_t n = node->count;
  ShiftDown(node->items, index + 1, n);
  if (node->level != 0) ShiftDown(reinterpret_cast<void**>(Children(node)), index + 2, n + 1);
  node->count = n - 1;
}

// Items are often a few words; copying those inline spares a call to memcpy.
void CopyItem(void* to, const void* from, size_t size) {
  auto* d = static_cast<char*>(to);
  auto* s = static_cast<const char*>(from);
  if (size >= 8 && size <= 16) {
    uint64_t head, tail;  // overlapping when size < 16
    memcpy(&head, s, 8);
    memcpy(&tail, s + size - 8, 8);
    memcpy(d, &head, 8);
    memcpy(d + size - 8, &tail, 8);
  } else if (size >= 4 && size < 8) {
    uint32_t head, tail;
    memcpy(&head, s, 4);
    memcpy(&tail, s + size - 4, 4);
    memcpy(d, &head, 4);
    memcpy(d + size - 4, &tail, 4);
  } else {
    memcpy(d, s, size);
  }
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
  BTreeNode* right = NewNode(tree, node->level);
  memcpy(right->items, &node->items[kKeep + 1], kMove * sizeof(void*));
  if (node->level != 0) memcpy(Children(right), &Children(node)[kKeep + 1], (kMove + 1) * sizeof(void*));
  right->count = kMove;
  node->count = kKeep;
  return {node->items[kKeep], right};
}

// Restores the fill of child `c` of `parent` after a removal from it.
void Repair(BTree* tree, BTreeNode* parent, uint32_t c) {
  BTreeNode** siblings = Children(parent);
  BTreeNode* node = siblings[c];
  if (node->count >= BTREE_MIN_ITEMS) return;
  const bool inner = node->level != 0;
  BTreeNode* left = c > 0 ? siblings[c - 1] : nullptr;
  BTreeNode* right = c < parent->count ? siblings[c + 1] : nullptr;
  if (left && left->count > BTREE_MIN_ITEMS) {
    // The left sibling's last item goes up, the separator comes down in front.
    uint32_t n = node->count;
    ShiftUp(node->items, 0, n);
    node->items[0] = parent->items[c - 1];
    if (inner) {
      ShiftUp(reinterpret_cast<void**>(Children(node)), 0, n + 1);
      Children(node)[0] = Children(left)[left->count];
    }
    node->count = n + 1;
    parent->items[c - 1] = left->items[left->count - 1];
    left->count--;
    return;
  }
  if (right && right->count > BTREE_MIN_ITEMS) {
    node->items[node->count] = parent->items[c];
    if (inner) Children(node)[node->count + 1] = Children(right)[0];
    node->count++;
    parent->items[c] = right->items[0];
    uint32_t n = right->count;
    ShiftDown(right->items, 1, n);
    if (inner) ShiftDown(reinterpret_cast<void**>(Children(right)), 1, n + 1);
    right->count = n - 1;
    return;
  }
  // Merge with the left sibling (the right one for the first child): the
  // right-hand node of the pair is emptied into the left and freed.
  uint32_t sep = left ? c - 1 : c;
  BTreeNode* into = siblings[sep];
  BTreeNode* from = siblings[sep + 1];
  uint32_t n = into->count;
  into->items[n] = parent->items[sep];
  memcpy(&into->items[n + 1], from->items, from->count * sizeof(void*));
  if (inner) memcpy(&Children(into)[n + 1], Children(from), (from->count + 1) * sizeof(void*));
  into->count = n + 1 + from->count;
  EraseAt(parent, sep);
  FreeNode(tree, from);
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
  CopyItem(stored, item, tree->itemSize);
  tree->itemCount++;
  if (!tree->root) {
    tree->root = NewNode(tree, 0);
    tree->root->items[0] = stored;
    tree->root->count = 1;
    return;
  }
  // Descend to the leaf, remembering the path by level for the splits on the
  // way back.
  BTreeNode* path[BTREE_MAX_DEPTH];
  uint32_t at[BTREE_MAX_DEPTH];
  BTreeNode* node = tree->root;
  EDASSERT(node->level < BTREE_MAX_DEPTH);
  const BTreeCompare compare = tree->compare;
  const bool large = BTreeIsLarge(tree);
  for (uint32_t level; (level = node->level) != 0;) {
    bool equal;
    uint32_t index = BTreeUpperBound(node, stored, compare, 0, large, &equal);
    path[level] = node;
    at[level] = index;
    node = Children(node)[index];
    if (large) BTreePrefetchNode(node, level == 1);
  }
  // In the leaf the scan from the end moves each larger item up as it passes
  // it, so finding the place and making room share one loop and one
  // mispredicted exit.
  if (large) BTreePrefetchItems(node);
  void** items = node->items;
  void** slot = items + node->count;
  for (; slot != items && compare(stored, slot[-1], 0) < 0; --slot) *slot = slot[-1];
  *slot = stored;
  node->count++;
  while (node->count > BTREE_MAX_ITEMS) {
    Split split = SplitNode(tree, node);
    uint32_t up = node->level + 1;
    if (node == tree->root) {
      BTreeNode* root = NewNode(tree, up);
      root->items[0] = split.separator;
      Children(root)[0] = node;
      Children(root)[1] = split.right;
      root->count = 1;
      tree->root = root;
      return;
    }
    node = path[up];
    InsertAt(node, at[up], split.separator, split.right);
  }
}

namespace {

// Takes the item equal to `key` out of a leaf; null (and the leaf as it was)
// when none. The scan from the end moves each larger item down one slot as it
// passes it, so finding the item and closing its gap share one loop and one
// mispredicted exit; a miss, rare, moves them back.
void* TakeFromLeaf(BTreeNode* leaf, const void* key, BTreeCompare compare) {
  void** items = leaf->items;
  void** p = items + leaf->count;
  void* held = nullptr;  // the item last passed, owed to the slot below it
  while (p != items) {
    void* item = p[-1];
    int cmp = compare(key, item, 0);
    if (cmp == 0) {
      p[-1] = held;
      leaf->count--;
      return item;
    }
    if (cmp > 0) break;
    p[-1] = held;
    held = item;
    --p;
  }
  void** end = items + leaf->count;
  if (p != end) {
    ShiftUp(items, uint32_t(p - items), leaf->count - 1);
    *p = held;
  }
  return nullptr;
}

}  // namespace

bool BTreeRemove(BTree* tree, const void* key) {
  EDASSERTMSG(tree->enumerations == 0, "BTreeRemove during an enumeration");
  BTreeNode* node = tree->root;
  if (!node) return false;
  EDASSERT(node->level < BTREE_MAX_DEPTH);
  // Descend remembering the path by level for the repairs on the way back.
  BTreeNode* path[BTREE_MAX_DEPTH];
  uint32_t at[BTREE_MAX_DEPTH];
  const BTreeCompare compare = tree->compare;
  const bool large = BTreeIsLarge(tree);
  void* item;
  for (uint32_t level;;) {
    level = node->level;
    if (level == 0) {
      item = TakeFromLeaf(node, key, compare);
      if (!item) return false;
      break;
    }
    bool equal;
    uint32_t index = BTreeUpperBound(node, key, compare, 0, large, &equal);
    path[level] = node;
    at[level] = index;
    BTreeNode* child = Children(node)[index];
    if (equal) {
      // Exchange with the smallest item of the subtree to the right, which
      // leaves its leftmost leaf.
      item = node->items[index - 1];
      while ((level = child->level) != 0) {
        path[level] = child;
        at[level] = 0;
        child = Children(child)[0];
      }
      node->items[index - 1] = child->items[0];
      EraseAt(child, 0);
      node = child;
      break;
    }
    if (large) BTreePrefetchNode(child, level == 1);
    node = child;
  }
  // Repair upwards while a node is short; a parent changes only by a merge.
  while (node->count < BTREE_MIN_ITEMS && node != tree->root) {
    uint32_t up = node->level + 1;
    Repair(tree, path[up], at[up]);
    node = path[up];
  }
  BlockPoolFree(&tree->pool, item);
  tree->itemCount--;
  BTreeNode* root = tree->root;
  if (root->count == 0) {
    tree->root = root->level != 0 ? Children(root)[0] : nullptr;
    FreeNode(tree, root);
  }
  return true;
}

void BTreeClear(BTree* tree) {
  EDASSERTMSG(tree->enumerations == 0, "BTreeClear during an enumeration");
  // Every node and item lives in the tree's own storage.
  tree->root = nullptr;
  tree->itemCount = 0;
  ReleaseNodes(tree);
  BlockPoolDestroy(&tree->pool);
}

void BTreeDestroy(BTree* tree) { BTreeClear(tree); }

// ---------------------------------------------------------------------------
// Enumeration, largest item first

namespace {

void PushRightmost(BTreeIter* iter, BTreeNode* node) {
  for (;;) {
    EDASSERT(iter->depth < BTREE_MAX_DEPTH);
    iter->stack[iter->depth++] = {node, node->count};
    if (node->level == 0) return;
    node = Children(node)[node->count];
  }
}

}  // namespace

BTreeIter::~BTreeIter() { BTreeIterEnd(this); }

void* BTreeIterFirst(BTreeIter* iter, BTree* tree) {
  BTreeIterEnd(iter);
  iter->tree = tree;
  tree->enumerations++;
  if (tree->root) PushRightmost(iter, tree->root);
  return BTreeIterNext(iter);
}

void* BTreeIterNext(BTreeIter* iter) {
  while (iter->depth > 0) {
    BTreeIter::Frame& top = iter->stack[iter->depth - 1];
    if (top.pos == 0) {
      iter->depth--;
      continue;
    }
    BTreeNode* node = top.node;
    void* item = node->items[--top.pos];
    if (node->level != 0) PushRightmost(iter, Children(node)[top.pos]);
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
