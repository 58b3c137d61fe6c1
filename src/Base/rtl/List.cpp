// Intrusive list operations that need the head (insertion, moving runs of
// nodes); the link helpers in the header need no list.
#include "Base/rtl/ListApi.h"

static uintptr_t PseudoNodeEnd(const ListRaw* list) {
  return (reinterpret_cast<uintptr_t>(&list->head) - list->offset) | 1;
}

static void ResetHead(ListRaw* list) {
  list->head.prev = &list->head;
  list->head.next = PseudoNodeEnd(list);
}

void ListRawInit(ListRaw* list, uint32_t offset) {
  EDASSERT(offset == LIST_OFFSET_UNSET || (offset & 1) == 0);
  list->offset = offset;
  ResetHead(list);
}

void ListRawSetOffset(ListRaw* list, uint32_t offset) {
  EDASSERT(ListRawIsEmpty(list));
  EDASSERT((offset & 1) == 0);
  list->offset = offset;
  ResetHead(list);
}

static void CheckNode(const ListRaw* list, const void* node) {
  EDASSERT(node);
  EDASSERT((reinterpret_cast<uintptr_t>(node) & 3) == 0);
  EDASSERT(list->offset != LIST_OFFSET_UNSET);
}

void ListRawInitNodeLink(const ListRaw* list, void* node) {
  CheckNode(list, node);
  ListLinkInit(ListRawLinkOf(list, node));
}

// The link of a reference node, or the head link for null.
static ListLink* RefLink(ListRaw* list, void* ref) {
  if (!ref) return &list->head;
  ListLink* link = ListRawLinkOf(list, ref);
  // The previous link's next holds the reference itself when the reference
  // lies in a list of this offset.
  EDASSERTMSG((link->prev->next & ~uintptr_t(1)) == reinterpret_cast<uintptr_t>(ref),
              "reference link inconsistent with the list's offset");
  return link;
}

static ListLink* LinkAfter(const ListRaw* list, const ListLink* link) {
  return reinterpret_cast<ListLink*>((link->next & ~uintptr_t(1)) + list->offset);
}

void ListRawInsert(ListRaw* list, void* node, int mode, void* ref) {
  CheckNode(list, node);
  EDASSERT(node != ref);
  ListLink* link = ListRawLinkOf(list, node);
  ListLinkUnlink(link);
  ListLink* r = RefLink(list, ref);
  uintptr_t nodeAddr = reinterpret_cast<uintptr_t>(node);
  if (mode == LIST_INSERT_AFTER) {
    link->prev = r;
    link->next = r->next;
    LinkAfter(list, r)->prev = link;
    r->next = nodeAddr;
  } else if (mode == LIST_INSERT_BEFORE) {
    link->prev = r->prev;
    link->next = r->prev->next;
    r->prev->next = nodeAddr;
    r->prev = link;
  } else {
    EDASSERTMSG(false, "list insert mode must be 1 or 2");
  }
}

void ListRawUnlinkAll(ListRaw* list) {
  ListLink* link = list->head.prev;
  while (link != &list->head) {
    ListLink* prev = link->prev;
    ListLinkInit(link);
    link = prev;
  }
  ResetHead(list);
}

void ListRawMoveNode(ListRaw* dst, ListRaw* src, void* a, void* b, int mode, void* ref) {
  EDASSERT(dst != src);
  EDASSERT(dst->offset == src->offset);
  EDASSERT(dst->offset != LIST_OFFSET_UNSET);
  EDASSERT(mode == LIST_INSERT_AFTER || mode == LIST_INSERT_BEFORE);
  if (a && a == b) return;
  ListLink* before = a ? ListRawLinkOf(src, a) : &src->head;
  ListLink* after = b ? ListRawLinkOf(src, b) : &src->head;
  ListLink* first = LinkAfter(src, before);
  if (first == after) return;  // nothing lies between a and b
  ListLink* last = after->prev;
  uintptr_t firstNode = before->next;

  // Close the gap in the source.
  before->next = last->next;
  after->prev = before;

  // Splice the run into the destination.
  ListLink* r = RefLink(dst, ref);
  if (mode == LIST_INSERT_AFTER) {
    first->prev = r;
    last->next = r->next;
    LinkAfter(dst, r)->prev = last;
    r->next = firstNode;
  } else {
    first->prev = r->prev;
    last->next = r->prev->next;
    r->prev->next = firstNode;
    r->prev = last;
  }
}
