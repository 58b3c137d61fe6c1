// Tag list nodes come from chunks whose size doubles, so a long list costs a
// logarithmic number of heap calls; freed nodes are reused first.
#include "Base/rtl/MemApi.h"
#include "Base/rtl/TagListApi.h"

namespace {
// A chunk is this header followed by its nodes.
struct TagListChunk {
  TagListChunk* next;
  uint64_t pad;  // keeps the nodes 16-byte aligned
};
TagNode* NodesOf(TagListChunk* chunk) { return reinterpret_cast<TagNode*>(chunk + 1); }
}  // namespace

void TagListRawInit(TagListRaw* t) { *t = TagListRaw{}; }

void TagListRawDestroy(TagListRaw* t) {
  for (auto* chunk = static_cast<TagListChunk*>(t->chunks); chunk;) {
    TagListChunk* next = chunk->next;
    MemFree(chunk);
    chunk = next;
  }
  *t = TagListRaw{};
}

static void Grow(TagListRaw* t) {
  uint32_t n = t->chunkNodes * 2;
  if (n < TAGLIST_MIN_CHUNK_NODES) n = TAGLIST_MIN_CHUNK_NODES;
  if (n > TAGLIST_MAX_CHUNK_NODES) n = TAGLIST_MAX_CHUNK_NODES;
  auto* chunk = static_cast<TagListChunk*>(MEMALLOC(sizeof(TagListChunk) + sizeof(TagNode) * n, 0));
  chunk->next = static_cast<TagListChunk*>(t->chunks);
  t->chunks = chunk;
  t->chunkNodes = n;
  // Chain the new nodes in address order in front of the free list.
  TagNode* nodes = NodesOf(chunk);
  for (uint32_t i = 0; i + 1 < n; ++i) nodes[i].next = &nodes[i + 1];
  nodes[n - 1].next = t->freeList;
  t->freeList = nodes;
}

TagNode* TagListRawAllocNode(TagListRaw* t) {
  if (!t->freeList) Grow(t);
  TagNode* node = t->freeList;
  t->freeList = node->next;
  node->next = node->prev = nullptr;
  return node;
}

TagNode* TagListRawAdd(TagListRaw* t, uint64_t value, bool atFront) {
  TagNode* node = TagListRawAllocNode(t);
  node->value = value;
  if (atFront) {
    node->next = t->first;
    if (t->first) t->first->prev = node; else t->last = node;
    t->first = node;
  } else {
    node->prev = t->last;
    if (t->last) t->last->next = node; else t->first = node;
    t->last = node;
  }
  return node;
}

void TagListRawRemove(TagListRaw* t, TagNode* node) {
  EDASSERT(node);
  if (node->prev) node->prev->next = node->next; else t->first = node->next;
  if (node->next) node->next->prev = node->prev; else t->last = node->prev;
  node->prev = nullptr;
  node->next = t->freeList;
  t->freeList = node;
}
