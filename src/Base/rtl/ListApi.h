#pragma once
// Intrusive doubly linked list. Nodes embed a ListLink at an offset the list
// head records; the list never allocates. A link holds the previous link and
// the next node. The last node's next is the head's pseudo node (head link
// minus the offset) with bit 0 set, so one link format serves nodes and the
// head, and a node can be unlinked in constant time without its list.
// An unlinked node's link points to itself.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/BaseTypesApi.h"

#include <cstddef>

constexpr uint32_t LIST_OFFSET_UNSET = 0xDDDDDDDD;
constexpr int LIST_INSERT_AFTER = 1;   // after the reference; at the front when it is null
constexpr int LIST_INSERT_BEFORE = 2;  // before the reference; at the back when it is null

struct ListLink {
  ListLink* prev;  // previous link (the head link for the first node)
  uintptr_t next;  // next node, or the head's pseudo node | 1 for the last node

  // A new link points to itself; a copied node starts unlinked, and
  // assigning a node keeps its own place in its lists.
  ListLink() : prev(this), next(reinterpret_cast<uintptr_t>(this) | 1) {}
  ListLink(const ListLink&) : ListLink() {}
  ListLink& operator=(const ListLink&) { return *this; }
};

struct ListRaw {
  uint32_t offset;  // of the link inside every node
  ListLink head;
};

// --- links, usable without the list ---------------------------------------

inline void ListLinkInit(ListLink* link) {
  link->prev = link;
  link->next = reinterpret_cast<uintptr_t>(link) | 1;
}
inline bool ListLinkIsLinked(const ListLink* link) {
  EDASSERT(link);
  return link->prev != link;
}
// Joins the link's neighbours and makes it point to itself.
inline void ListLinkUnlink(ListLink* link) {
  EDASSERT(link);
  ListLink* prev = link->prev;
  // The previous link's next is this node's own address, so the distance
  // between it and this link is the list's offset.
  uintptr_t self = prev->next & ~uintptr_t(1);
  uintptr_t linkAddr = reinterpret_cast<uintptr_t>(link);
  auto* nextLink = reinterpret_cast<ListLink*>((link->next & ~uintptr_t(1)) + (linkAddr - self));
  nextLink->prev = prev;
  prev->next = link->next;
  ListLinkInit(link);
}

// --- the list core (List.cpp) ----------------------------------------------

void ListRawInit(ListRaw* list, uint32_t offset);
void ListRawSetOffset(ListRaw* list, uint32_t offset);
void ListRawInitNodeLink(const ListRaw* list, void* node);
void ListRawInsert(ListRaw* list, void* node, int mode, void* ref);
void ListRawUnlinkAll(ListRaw* list);
void ListRawMoveNode(ListRaw* dst, ListRaw* src, void* a, void* b, int mode, void* ref);

inline bool ListRawIsEmpty(const ListRaw* list) { return list->head.next & 1; }
inline ListLink* ListRawLinkOf(const ListRaw* list, const void* node) {
  return reinterpret_cast<ListLink*>(reinterpret_cast<uintptr_t>(node) + list->offset);
}
inline void* ListRawFirst(const ListRaw* list) {
  uintptr_t next = list->head.next;
  return (next & 1) ? nullptr : reinterpret_cast<void*>(next);
}
inline void* ListRawLast(const ListRaw* list) {
  if (list->head.prev == &list->head) return nullptr;
  return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(list->head.prev) - list->offset);
}
inline void* ListRawNext(const ListRaw* list, const void* node) {
  EDASSERT(node);
  uintptr_t next = ListRawLinkOf(list, node)->next;
  return (next & 1) ? nullptr : reinterpret_cast<void*>(next);
}
inline void* ListRawPrev(const ListRaw* list, const void* node) {
  EDASSERT(node);
  // Two links back holds the previous node, or the end mark when this node
  // is the first.
  uintptr_t prev = ListRawLinkOf(list, node)->prev->prev->next;
  return (prev & 1) ? nullptr : reinterpret_cast<void*>(prev);
}

// --- typed list --------------------------------------------------------------

#define LIST_LINK_OFFSET(Type, member) static_cast<uint32_t>(offsetof(Type, member))

template <typename T>
class List {
 public:
  List() { ListRawInit(&raw_, LIST_OFFSET_UNSET); }
  explicit List(uint32_t offset) { ListRawInit(&raw_, offset); }
  ~List() { ListRawUnlinkAll(&raw_); }
  List(const List&) = delete;
  List& operator=(const List&) = delete;

  void SetOffset(uint32_t offset) { ListRawSetOffset(&raw_, offset); }
  uint32_t Offset() const { return raw_.offset; }
  void InitLink(T* node) const { ListRawInitNodeLink(&raw_, node); }
  ListLink* LinkOf(const T* node) const { return ListRawLinkOf(&raw_, node); }
  bool IsLinked(const T* node) const {
    EDASSERT(node);
    return ListLinkIsLinked(LinkOf(node));
  }

  bool IsEmpty() const { return ListRawIsEmpty(&raw_); }
  T* First() const { return static_cast<T*>(ListRawFirst(&raw_)); }
  T* Last() const { return static_cast<T*>(ListRawLast(&raw_)); }
  T* LastNonEmpty() const {
    EDASSERT(!IsEmpty());
    return Last();
  }
  T* Next(const T* node) const { return static_cast<T*>(ListRawNext(&raw_, node)); }
  T* Prev(const T* node) const { return static_cast<T*>(ListRawPrev(&raw_, node)); }

  void Insert(T* node, int mode, T* ref) { ListRawInsert(&raw_, node, mode, ref); }
  void InsertAfter(T* node, T* ref) { Insert(node, LIST_INSERT_AFTER, ref); }
  void InsertBefore(T* node, T* ref) { Insert(node, LIST_INSERT_BEFORE, ref); }
  void AddHead(T* node) { Insert(node, LIST_INSERT_AFTER, nullptr); }
  void AddTail(T* node) { Insert(node, LIST_INSERT_BEFORE, nullptr); }
  void Unlink(T* node) {
    EDASSERT(node);
    ListLinkUnlink(LinkOf(node));
  }
  void UnlinkAll() { ListRawUnlinkAll(&raw_); }

  ListRaw* Raw() { return &raw_; }
  const ListRaw* Raw() const { return &raw_; }

  // Iteration reads the next node before the body runs, so the body may
  // unlink the current node.
  class Iterator {
   public:
    Iterator(const ListRaw* list, T* node) : list_(list), node_(node), next_(Step(node)) {}
    T* operator*() const { return node_; }
    Iterator& operator++() {
      node_ = next_;
      next_ = Step(node_);
      return *this;
    }
    bool operator!=(const Iterator& o) const { return node_ != o.node_; }

   private:
    T* Step(T* node) const { return node ? static_cast<T*>(ListRawNext(list_, node)) : nullptr; }
    const ListRaw* list_;
    T* node_;
    T* next_;
  };
  Iterator begin() const { return Iterator(&raw_, First()); }
  Iterator end() const { return Iterator(&raw_, nullptr); }

 private:
  ListRaw raw_;
};

// Moves the nodes strictly between a and b of `src` (null stands for the
// source's head, so null and null move all of it) into `dst`, after (mode 1)
// or before (mode 2) `ref`, keeping their order.
template <typename T>
void ListMoveNode(List<T>* dst, List<T>* src, T* a, T* b, int mode, T* ref) {
  ListRawMoveNode(dst->Raw(), src->Raw(), a, b, mode, ref);
}
template <typename T>
void ListUnlinkAll(List<T>* list) {
  list->UnlinkAll();
}
