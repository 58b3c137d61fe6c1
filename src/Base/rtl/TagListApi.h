#pragma once
// Tag list: a doubly linked list of small value nodes carved from chunks, with
// a free list, for owners that keep many short lists of plain values.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/BaseTypesApi.h"

#include <cstring>
#include <type_traits>

struct TagNode {
  uint64_t value;
  TagNode* next;
  TagNode* prev;
};

constexpr uint32_t TAGLIST_MIN_CHUNK_NODES = 21;
constexpr uint32_t TAGLIST_MAX_CHUNK_NODES = 2730;

struct TagListRaw {
  TagNode* first;
  TagNode* last;
  TagNode* freeList;
  void* chunks;          // each chunk starts with the link to the next
  uint32_t chunkNodes;   // nodes in the last chunk
};

void TagListRawInit(TagListRaw* t);
void TagListRawDestroy(TagListRaw* t);
TagNode* TagListRawAllocNode(TagListRaw* t);
TagNode* TagListRawAdd(TagListRaw* t, uint64_t value, bool atFront);
void TagListRawRemove(TagListRaw* t, TagNode* node);

template <typename V>
class TagList {
  static_assert(std::is_trivially_copyable_v<V> && sizeof(V) <= sizeof(uint64_t), "tag values are small plain values");

 public:
  TagList() { TagListRawInit(&raw_); }
  ~TagList() { TagListRawDestroy(&raw_); }
  TagList(const TagList&) = delete;
  TagList& operator=(const TagList&) = delete;

  TagNode* AddHead(V value) { return TagListRawAdd(&raw_, Pack(value), true); }
  TagNode* AddTail(V value) { return TagListRawAdd(&raw_, Pack(value), false); }
  void Remove(TagNode* node) { TagListRawRemove(&raw_, node); }
  TagNode* First() const { return raw_.first; }
  TagNode* Last() const { return raw_.last; }
  static TagNode* Next(const TagNode* node) { return node->next; }
  static TagNode* Prev(const TagNode* node) { return node->prev; }
  static V Value(const TagNode* node) {
    V v;
    memcpy(&v, &node->value, sizeof v);
    return v;
  }
  TagListRaw* Raw() { return &raw_; }

 private:
  static uint64_t Pack(V value) {
    uint64_t packed = 0;
    memcpy(&packed, &value, sizeof value);
    return packed;
  }
  TagListRaw raw_;
};
