// Binary heap sifting shared by every priority queue.
#include "Base/rtl/PriQApi.h"

// Keeps a binary heap of item pointers whose first slot holds the item served first. Sifting
// writes through Place, which updates the array and the item's link together, so removal and
// re-sorting find an item by its link without a search. The offset must be set before the first
// add, since links are reached through it.
void PriQRawSetOffset(PriQRaw* q, uint32_t offset) {
  EDASSERTMSG(q->offset == PRIQ_OFFSET_UNSET, "priority queue offset set twice");
  EDASSERT(offset != PRIQ_OFFSET_UNSET);
  q->offset = offset;
}

static void Place(PriQRaw* q, void* item, uint32_t slot) {
  q->items.Data()[slot] = item;
  PriQRawLinkOf(q, item)->slot = slot;
}

static void SiftUp(PriQRaw* q, void* item, uint32_t slot) {
  void** items = q->items.Data();
  while (slot) {
    uint32_t parent = (slot - 1) / 2;
    if (!q->before(item, items[parent])) break;
    Place(q, items[parent], slot);
    slot = parent;
  }
  Place(q, item, slot);
}

static void SiftDown(PriQRaw* q, void* item, uint32_t slot) {
  void** items = q->items.Data();
  uint32_t n = q->items.Count();
  for (;;) {
    // Computed in 64 bits because doubling a slot of 0x80000000 or more would wrap in 32 and point
    // back to the top of the heap.
    uint64_t child = uint64_t(slot) * 2 + 1;
    if (child >= n) break;
    if (child + 1 < n && q->before(items[child + 1], items[child])) ++child;
    if (!(q->sinkPast ? q->sinkPast(items[child], item) : q->before(items[child], item))) break;
    Place(q, items[child], slot);
    slot = uint32_t(child);
  }
  Place(q, item, slot);
}

// Places an item whose key may be out of order at `slot`: up when it comes
// before its parent, else down.
static void Resift(PriQRaw* q, void* item, uint32_t slot) {
  if (slot && q->before(item, q->items.Data()[(slot - 1) / 2])) {
    SiftUp(q, item, slot);
  } else {
    SiftDown(q, item, slot);
  }
}

void PriQRawAdd(PriQRaw* q, void* item) {
  EDASSERTMSG(q->offset != PRIQ_OFFSET_UNSET, "priority queue offset not set");
  EDASSERT(item);
  PriQLink* link = PriQRawLinkOf(q, item);
  EDASSERTMSG(!link->owner, "item is already in a priority queue");
  link->owner = q;
  uint32_t slot = q->items.Add(item) - 1;
  SiftUp(q, item, slot);
}

void* PriQRawRemove(PriQRaw* q, uint32_t slot) {
  EDASSERT(slot < q->items.Count());
  void* removed = q->items.Data()[slot];
  PriQRawLinkOf(q, removed)->owner = nullptr;
  void* last = q->items.Pop();
  // The last item fills the hole. It may come from another branch and belong above the hole's
  // parent, hence Resift and not just a sift down. When the removed item was itself the last, the
  // count now equals `slot` and nothing moves.
  if (slot != q->items.Count()) Resift(q, last, slot);
  return removed;
}

void PriQRawUpdate(PriQRaw* q, void* item) {
  EDASSERT(item);
  PriQLink* link = PriQRawLinkOf(q, item);
  EDASSERTMSG(link->owner == q, "item is not in this queue");
  uint32_t slot = link->slot;
  EDASSERT(slot < q->items.Count() && q->items.Data()[slot] == item);
  Resift(q, item, slot);
}

void PriQRawClear(PriQRaw* q) {
  for (void* item : q->items) PriQRawLinkOf(q, item)->owner = nullptr;
  q->items.SetCount(0);
}
