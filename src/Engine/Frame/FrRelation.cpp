// The frame tree: parents, children in creation and layer order, lookups by
// child id and by name, the popup order and the overlay set.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Frame/FrInternal.h"

#include <algorithm>
#include <new>

FrOrderTable g_frOrder;

struct FrPopupRec {
  FrRelationPart* rel;
  ListLink link;
};

namespace {

// Keys are (parent, number) with the parent named by its frame id, which
// stays while the parent has children. A lookup runs for nearly every child
// message, so the two words are mixed with a few multiplications rather than
// the byte-wise table hash.
uint32_t FrRelationKeyHash(const FrameRec* parent, uint32_t value) {
  uint64_t k = uint64_t(parent ? parent->handlers.id : 0) << 32 | value;
  k ^= k >> 33;
  k *= 0xFF51AFD7ED558CCDull;
  k ^= k >> 33;
  k *= 0xC4CEB9FE1A85EC53ull;
  k ^= k >> 33;
  return uint32_t(k);
}

// A list control can hold tens of thousands of frames: past the table's own
// growth (a bucket about to take its fifth item, up to the default limit)
// the tables double when they hold more frames than buckets. Only that
// growth goes further, as siblings sharing a child id are equal keys that
// no number of buckets parts: on the bucket rule alone, a few of them drove
// the table to its largest size.
constexpr uint32_t kFrRelationBucketLimit = 1u << 18;
// Once those frames are gone, a table many times larger than what it holds
// spreads every later lookup over mostly empty memory: it shrinks to a
// quarter when its items fall below a sixteenth of its buckets, which
// leaves it four times its items before it doubles again.
constexpr uint32_t kFrRelationShrinkFloor = HASH_DEFAULT_AUTO_LIMIT;
void GrowIfFull(Hash<FrRelationPart>& table) {
  const uint32_t buckets = table.BucketCount();
  if (buckets < kFrRelationBucketLimit && table.Count() > buckets) table.Resize(2 * buckets);
}
void ShrinkIfSparse(Hash<FrRelationPart>& table) {
  const uint32_t buckets = table.BucketCount();
  if (buckets > kFrRelationShrinkFloor && table.Count() < buckets / 16)
    table.Resize(std::max(kFrRelationShrinkFloor, buckets / 4));
}
// Kid lists up to this long are read instead of the child-id table.
constexpr uint32_t kFrRelationKidScan = 8;
Hash<FrRelationPart>& ChildIds() {
  static Hash<FrRelationPart> table(HASH_LINK_OFFSET(FrRelationPart, idLink));
  return table;
}
Hash<FrRelationPart>& Names() {
  static Hash<FrRelationPart> table(HASH_LINK_OFFSET(FrRelationPart, nameLink));
  return table;
}
// From the bottom popup to the top one.
List<FrPopupRec>& Popups() {
  static List<FrPopupRec> list(LIST_LINK_OFFSET(FrPopupRec, link));
  return list;
}
List<FrPopupRec>& Overlays() {
  static List<FrPopupRec> list(LIST_LINK_OFFSET(FrPopupRec, link));
  return list;
}

FrameRec* s_rootRec = nullptr;  // the frame built without a parent

// ---- Drawing order by id ----------------------------------------------------------------
// Mirrors each layered list; linked and unlinked only where the lists change.
// Its nodes start on cache lines, which the heap's alignment does not give:
// the table aligns its storage itself. It has no destructor, like the record
// pools.
class OrderTable {
 public:
  uint32_t Count() const { return g_frOrder.count; }
  FrOrderNode* Data() { return g_frOrder.nodes; }
  FrOrderNode& operator[](uint32_t i) {
    EDASSERT(i < g_frOrder.count);
    return g_frOrder.nodes[i];
  }
  // Nodes up to `count`, the new ones empty.
  void GrowToCount(uint32_t count) {
    FrOrderTable& t = g_frOrder;
    if (count <= t.count) return;
    if (count > capacity_) {
      uint32_t capacity = std::max({count, 2 * capacity_, 64u});
      constexpr size_t kAlign = alignof(FrOrderNode);
      auto* raw = static_cast<uint8_t*>(MEMALLOC(capacity * sizeof(FrOrderNode) + kAlign - 1, 0));
      auto* nodes = reinterpret_cast<FrOrderNode*>((reinterpret_cast<uintptr_t>(raw) + kAlign - 1) & ~(kAlign - 1));
      std::copy(t.nodes, t.nodes + t.count, nodes);
      if (raw_) MemFree(raw_);
      raw_ = raw, t.nodes = nodes, capacity_ = capacity;
    }
    std::fill(t.nodes + t.count, t.nodes + count, FrOrderNode{});
    t.count = count;
  }
  void Clear() { g_frOrder.count = 0; }

 private:
  uint8_t* raw_ = nullptr;
  uint32_t capacity_ = 0;
};
OrderTable s_order;

FrOrderNode& OrderNode(FrId id) {
  s_order.GrowToCount(id + 1);
  return s_order[id];
}

FrId FrRelationIdOf(const FrRelationPart* rel) { return rel->frame->handlers.id; }

// The child's node below `above` among its siblings, or at the top for null.
void OrderLink(FrRelationPart* parent, FrRelationPart* child, FrRelationPart* above) {
  FrId p = FrRelationIdOf(parent), c = FrRelationIdOf(child), a = above ? FrRelationIdOf(above) : 0;
  OrderNode(std::max(p, c));
  FrOrderNode& pn = s_order[p];
  FrOrderNode& n = s_order[c];
  n.frame = child->frame;
  n.parent = p;
  n.layer = child->layer;
  n.next = a;
  n.prev = a ? s_order[a].prev : pn.last;
  (n.prev ? s_order[n.prev].next : pn.first) = c;
  (a ? s_order[a].prev : pn.last) = c;
}

void OrderUnlink(FrRelationPart* parent, FrRelationPart* child) {
  FrOrderNode& pn = s_order[FrRelationIdOf(parent)];
  FrOrderNode& n = s_order[FrRelationIdOf(child)];
  (n.prev ? s_order[n.prev].next : pn.first) = n.next;
  (n.next ? s_order[n.next].prev : pn.last) = n.prev;
  n.next = n.prev = 0;
}

bool IsLayerKind(uint32_t kind) {
  return kind == FR_REL_LAYER_BOTTOM || kind == FR_REL_ABOVE || kind == FR_REL_BELOW || kind == FR_REL_LAYER_TOP;
}
bool NeedsReference(uint32_t kind) {
  return kind == FR_REL_ABOVE || kind == FR_REL_BELOW || kind == FR_REL_NEXT || kind == FR_REL_PREV;
}
// Walks that go towards the start of their list.
bool IsBackward(uint32_t kind) {
  return kind == FR_REL_LAST || kind == FR_REL_BELOW || kind == FR_REL_PREV || kind == FR_REL_LAYER_TOP;
}

// ---- Kid lists ----------------------------------------------------------------------
void KidAdd(FrRelationPart* parent, FrameRec* child) {
  FrKidList* k = parent->kids;
  if (!k || k->count == k->capacity) {
    const uint32_t capacity = k ? 2 * k->capacity : 4;
    auto* grown =
        static_cast<FrKidList*>(MEMREALLOC(k, sizeof(FrKidList) + ArrayBytes(sizeof(FrameRec*), capacity), 0));
    if (!k) grown->count = grown->holes = 0;
    grown->capacity = capacity;
    parent->kids = k = grown;
  }
  child->relation.kidIndex = k->count;
  k->Entries()[k->count++] = child;
}

void KidRemove(FrRelationPart* parent, FrameRec* child) {
  FrKidList* k = parent->kids;
  const uint32_t at = child->relation.kidIndex;
  const bool listed = k && at < k->count && k->Entries()[at] == child;
  EDASSERTMSG(listed, "FrRelation: a child missing from its kid list");
  if (!listed) return;
  k->Entries()[at] = nullptr;
  if (at + 1 == k->count) {
    --k->count;  // the last created leaves first when a tree is torn down
  } else {
    ++k->holes;
  }
  if (k->holes * 2 <= k->count) return;
  // Swept in order; the moved children learn their new place.
  FrameRec** e = k->Entries();
  uint32_t kept = 0;
  for (uint32_t i = 0; i < k->count; ++i) {
    if (!e[i]) continue;
    e[i]->relation.kidIndex = kept;
    e[kept++] = e[i];
  }
  k->count = kept, k->holes = 0;
}

void KidsFree(FrRelationPart* rel) {
  MemFree(rel->kids);
  rel->kids = nullptr;
}

void SetOffsets(FrRelationPart* rel) {
  rel->created.SetOffset(LIST_LINK_OFFSET(FrRelationPart, createdLink));
  rel->layered.SetOffset(LIST_LINK_OFFSET(FrRelationPart, layerLink));
}

// Above every sibling with a lower or equal number, below those with a higher one.
void InsertByLayer(FrRelationPart* parent, FrRelationPart* rel) {
  // Before the lowest frame of a higher layer. The list is in layer order, so
  // the walk starts at the top: a new child of the top layer costs one step.
  FrRelationPart* above = nullptr;
  for (FrRelationPart* r = parent->layered.Last(); r; r = parent->layered.Prev(r)) {
    if (!r->frame) continue;
    if (r->layer <= rel->layer) break;
    above = r;
  }
  parent->layered.InsertBefore(rel, above);  // null: at the top
  OrderLink(parent, rel, above);
}

void UnlinkPlaceholders(List<FrRelationPart>& list) {
  for (FrRelationPart* r : list)
    if (!r->frame) list.Unlink(r);
}

bool IsSpecialChild(const FrRelationPart* rel, int32_t childId) {
  return rel->childId == childId && rel->parent && rel->parent == s_rootRec;
}

FrPopupRec* FindIn(List<FrPopupRec>& list, const FrRelationPart* rel) {
  for (FrPopupRec* p : list)
    if (p->rel == rel) return p;
  return nullptr;
}

FrPopupRec* NewRecord(FrRelationPart* rel) {
  auto* p = new (MEMALLOC(sizeof(FrPopupRec), 0)) FrPopupRec;
  p->rel = rel;
  return p;
}

void FrRelationFreeRecord(List<FrPopupRec>& list, FrPopupRec* p) {
  list.Unlink(p);
  p->~FrPopupRec();
  MemFree(p);
}

FrameRec* RecordOf(FrRelationPart* rel) { return rel ? rel->frame : nullptr; }

// The ids of up to `max` frames after (or before) `from` in `list`, the
// placeholders passed over, as FrRelate steps.
template <bool kBackward>
uint32_t CollectRelatives(const List<FrRelationPart>& list, FrRelationPart* from, FrId* out, uint32_t max) {
  uint32_t n = 0;
  for (FrRelationPart* r = from; n < max;) {
    r = kBackward ? list.Prev(r) : list.Next(r);
    if (!r) break;
    if (FrameRec* f = r->frame) out[n++] = f->handlers.id;
  }
  return n;
}

}  // namespace

// ---- Building and destroying ---------------------------------------------------------

void FrRelationInit(FrameRec* frame, FrameRec* parent, int32_t childId, const wchar* name) {
  FrRelationPart* rel = &frame->relation;
  rel->frame = frame;
  rel->parent = parent;
  frame->parent = parent;
  rel->childId = childId;
  rel->kids = nullptr;
  rel->nameHash = name ? StrHashIW(name) : 0;
  rel->layer = 0;
  rel->inNameTable = false;
  SetOffsets(rel);
  // The state is copied once it is set; the clip is still the empty one of the rectangle part's construction.
  OrderNode(frame->handlers.id) = {frame, 0, 0, 0, 0, 0, 0, 0, 0, 0, frame->rect.clip, {}};
  if (!parent) {
    EDASSERTMSG(!s_rootRec, "FrRelation: a second frame without a parent");
    s_rootRec = frame;
  } else {
    parent->relation.created.AddTail(rel);
    KidAdd(&parent->relation, frame);
    parent->extras |= FR_HAS_CHILDREN;
    InsertByLayer(&parent->relation, rel);
  }
  ChildIds().Add(rel, FrRelationKeyHash(parent, uint32_t(childId)));
  GrowIfFull(ChildIds());
  if (!name) return;
  uint32_t hash = FrRelationKeyHash(parent, rel->nameHash);
  const FrRelationPart* same = Names().Find(hash, [&](const FrRelationPart& r) {
    return r.parent == parent && r.nameHash == rel->nameHash;
  });
  if (same) return;  // the first sibling of a name keeps it, also after it is gone
  Names().Add(rel, hash);
  GrowIfFull(Names());
  rel->inNameTable = true;
}

void FrRelationAttach(FrameRec* frame) {
  uint32_t style = frame->style;
  EDASSERTMSG((style & (FR_STYLE_POPUP | FR_STYLE_OVERLAY)) != (FR_STYLE_POPUP | FR_STYLE_OVERLAY),
              "A frame cannot be both a popup and an overlay.");
  if (style & FR_STYLE_POPUP) {
    // The new popup's handlers are not attached yet, so the activation's
    // own deactivation of the top would reach nobody: the former top is told here.
    FrPopupRec* former = Popups().Last();
    FrPopupRec* p = NewRecord(&frame->relation);
    Popups().AddTail(p);
    if (former) FrSendToTop(&former->rel->frame->handlers, FR_MSG_POPUP_ACTIVATE, 0, 0);
    if (FindIn(Popups(), &frame->relation) == p) FrActivatePopup(p);
  } else if (style & FR_STYLE_OVERLAY) {
    Overlays().AddTail(NewRecord(&frame->relation));
  }
}

void FrRelationDetach(FrameRec* frame) {
  FrRelationPart* rel = &frame->relation;
  if (frame->style & FR_STYLE_POPUP) {
    FrPopupRec* p = FindIn(Popups(), rel);
    EDASSERTMSG(p, "FrRelation: popup record not found");
    if (p == Popups().Last()) FrActivatePopup(Popups().Prev(p));
    FrRelationFreeRecord(Popups(), p);
  } else if (frame->style & FR_STYLE_OVERLAY) {
    FrPopupRec* p = FindIn(Overlays(), rel);
    EDASSERTMSG(p, "FrRelation: overlay record not found");
    FrRelationFreeRecord(Overlays(), p);
  }
}

void FrRelationDestroy(FrameRec* frame) {
  FrRelationPart* rel = &frame->relation;
  EDASSERTMSG(!FrRelate(rel, FR_REL_FIRST, nullptr), "FrRelation: destroying a frame with children");
  EDASSERTMSG(!FindIn(Popups(), rel) && !FindIn(Overlays(), rel),
              "FrRelation: destroying a frame still in the popup order or the overlay set");
  UnlinkPlaceholders(rel->created);
  UnlinkPlaceholders(rel->layered);
  if (rel->inNameTable) {
    Names().Remove(rel);
    ShrinkIfSparse(Names());
  }
  rel->inNameTable = false;
  ChildIds().Remove(rel);
  ShrinkIfSparse(ChildIds());
  KidsFree(rel);
  if (FrameRec* parent = rel->parent) {
    KidRemove(&parent->relation, frame);
    parent->relation.created.Unlink(rel);
    parent->relation.layered.Unlink(rel);
    OrderUnlink(&parent->relation, rel);
  }
  s_order[frame->handlers.id] = FrOrderNode{};
  if (s_rootRec == frame) s_rootRec = nullptr;
}

FrOrderNode* FrOrderNodes() { return s_order.Data(); }

// The state copy goes to the node of the frame's id without reading it first,
// as the clip's does (FrOrderSetClip).
void FrOrderSetState(const FrameRec* frame) {
  FrId id = frame->handlers.id;
  if (id < s_order.Count()) s_order[id].state = frame->state & FR_ORDER_STATE_BITS;
}

FrOrderNode* FrOrderNodeOf(const FrameRec* frame) {
  FrId id = frame->handlers.id;
  return id < s_order.Count() && s_order[id].frame == frame ? &s_order[id] : nullptr;
}

void FrOrderSetStyle(const FrameRec* frame) {
  FrId id = frame->handlers.id;
  if (id < s_order.Count() && s_order[id].frame == frame) s_order[id].style = frame->cache.style;
}

FrameRec* FrGetRootRec() {
  EDASSERTMSG(s_rootRec, "FrRelation: no root frame");
  return s_rootRec;
}

// ---- Walks and lookups ---------------------------------------------------------------

FrRelationPart* FrRelate(FrRelationPart* parent, uint32_t kind, FrRelationPart* ref) {
  EDASSERTMSG(kind < FR_REL_KIND_COUNT, "FrRelation: relation kind out of range");
  EDASSERTMSG(ref || !NeedsReference(kind), "FrRelation: relation kind needs a reference");
  List<FrRelationPart>& list = IsLayerKind(kind) ? parent->layered : parent->created;
  FrRelationPart* r = nullptr;
  switch (kind) {
    case FR_REL_LAYER_BOTTOM: case FR_REL_FIRST: r = list.First(); break;
    case FR_REL_LAST: case FR_REL_LAYER_TOP: r = list.Last(); break;
    case FR_REL_ABOVE: case FR_REL_NEXT: r = list.Next(ref); break;
    default: r = list.Prev(ref); break;
  }
  while (r && !r->frame) r = IsBackward(kind) ? list.Prev(r) : list.Next(r);
  return r;
}

FrameRec* FrLookupChild(FrRelationPart* parent, int32_t childId) {
  FrameRec* p = parent->frame;
  // A few children are looked through in creation order, as the table finds
  // equal keys (its buckets keep the order items came in): most parents have
  // a handful, and the look costs less than the hash and its bucket.
  if (FrKidList* k = parent->kids; k && k->count <= kFrRelationKidScan) {
    FrameRec** e = k->Entries();
    for (uint32_t i = 0; i < k->count; ++i)
      if (e[i] && e[i]->relation.childId == childId) return e[i];
    return nullptr;
  }
  return RecordOf(ChildIds().Find(FrRelationKeyHash(p, uint32_t(childId)), [&](const FrRelationPart& r) {
    return r.parent == p && r.childId == childId;
  }));
}

FrameRec* FrLookupChildByName(FrRelationPart* parent, uint32_t nameHash) {
  FrameRec* p = parent->frame;
  return RecordOf(Names().Find(FrRelationKeyHash(p, nameHash), [&](const FrRelationPart& r) {
    return r.parent == p && r.nameHash == nameHash;
  }));
}

void FrRelationTableBuckets(uint32_t* childIds, uint32_t* names) {
  *childIds = ChildIds().BucketCount();
  *names = Names().BucketCount();
}

FrameRec* FrStepWithLayerChange(FrRelationPart* parent, uint32_t kind, FrameRec* ref, int* layerChanged) {
  EDASSERTMSG(ref && layerChanged, "FrRelation: layer step without a reference or a flag");
  FrRelationPart* r = FrRelate(parent, kind, &ref->relation);
  *layerChanged = r && r->layer != ref->relation.layer;
  return RecordOf(r);
}

void FrRelationCursorInit(FrRelationPart* cursor) {
  cursor->frame = nullptr;
  cursor->parent = nullptr;
  cursor->childId = 0;
  cursor->kids = nullptr;
  cursor->nameHash = 0;
  cursor->layer = 0;
  cursor->inNameTable = false;
  SetOffsets(cursor);
  ListLinkInit(&cursor->createdLink);
  ListLinkInit(&cursor->layerLink);
}

void FrRelationCursorEnd(FrRelationPart* cursor) {
  ListLinkUnlink(&cursor->createdLink);
  ListLinkUnlink(&cursor->layerLink);
}

FrameRec* FrRelationCursorStep(FrRelationPart* parent, uint32_t kind, FrRelationPart* cursor) {
  EDASSERTMSG(kind < FR_REL_KIND_COUNT, "FrRelation: relation kind out of range");
  List<FrRelationPart>& list = IsLayerKind(kind) ? parent->layered : parent->created;
  EDASSERTMSG(!NeedsReference(kind) || ListLinkIsLinked(list.LinkOf(cursor)),
              "FrRelation: relation kind needs a reference");
  FrRelationPart* r = FrRelate(parent, kind, cursor);
  FrRelationCursorEnd(cursor);
  if (!r) return nullptr;
  list.Insert(cursor, IsBackward(kind) ? LIST_INSERT_BEFORE : LIST_INSERT_AFTER, r);
  return r->frame;
}

// ---- Popups and overlays -------------------------------------------------------------

FrPopupRec* FrFindPopup(const FrRelationPart* rel) { return FindIn(Popups(), rel); }

void FrActivatePopup(FrPopupRec* p) {
  List<FrPopupRec>& order = Popups();
  // The deactivation may run any handler: P is held by its frame's id.
  FrRelationPart* rel = p ? p->rel : nullptr;
  FrId id = rel ? rel->frame->handlers.id : 0;
  if (FrPopupRec* top = order.Last()) {
    FrSendToTop(&top->rel->frame->handlers, FR_MSG_POPUP_ACTIVATE, 0, 0);
    if (p && (!FrIsValid(id) || FindIn(order, rel) != p)) return;
  }
  if (!p) return;
  bool moved = false;
  if (IsSpecialChild(p->rel, FR_CHILD_TOOLTIP)) {
    if (p != order.Last()) {
      order.Unlink(p);
      order.AddTail(p);
      moved = true;
    }
  } else if (IsSpecialChild(p->rel, FR_CHILD_CURSOR)) {
    // A new cursor frame, entered at the top, goes directly below the former top.
    FrPopupRec* second = order.Last() ? order.Prev(order.Last()) : nullptr;
    if (second && second != p) {
      order.Unlink(second);
      order.AddTail(second);
      moved = true;
    }
  } else {
    EDASSERTMSG(!order.IsEmpty(), "FrRelation: activating a popup with none open");
    // Directly above the highest other ordinary popup: the tooltip and the
    // cursor frame stay above it.
    FrPopupRec* q = order.Last();
    while (q && (q == p || IsSpecialChild(q->rel, FR_CHILD_TOOLTIP) || IsSpecialChild(q->rel, FR_CHILD_CURSOR)))
      q = order.Prev(q);
    if (q && order.Next(q) != p) {
      order.Unlink(p);
      order.InsertAfter(p, q);
      moved = true;
    }
  }
  FrSendToTop(&p->rel->frame->handlers, FR_MSG_POPUP_ACTIVATE, 1, 0);
  if (moved) FrInvalidateDrawList();
}

void FrCollectPopups(Array<FrameRec*>& out) {
  for (FrPopupRec* p : Popups()) out.Add(p->rel->frame);
}

void FrCollectOverlays(Array<FrameRec*>& out) {
  for (FrPopupRec* p : Overlays()) out.Add(p->rel->frame);
}

// ---- Public operations -----------------------------------------------------------------

FrId FrGetParent(FrId frame) {
  FrameRec* parent = FrGetRecord(frame)->relation.parent;
  return parent ? parent->handlers.id : 0;
}

FrId FrGetChild(FrId parent, int32_t childId) {
  FrameRec* p = parent ? FrGetRecord(parent) : FrGetRootRec();
  FrameRec* child = FrLookupChild(&p->relation, childId);
  return child ? child->handlers.id : 0;
}

int32_t FrGetChildId(FrId frame) { return FrGetRecord(frame)->relation.childId; }

FrId FrGetRelative(FrId frame, uint32_t kind, FrId reference) {
  FrameRec* rec = FrGetRecord(frame);
  FrameRec* ref = reference ? FrGetRecord(reference) : nullptr;
  // The reference is only read for the kinds that need one; one that is not
  // a child of the frame relates to nothing here.
  if (ref && NeedsReference(kind) && ref->relation.parent != rec) return 0;
  FrRelationPart* r = FrRelate(&rec->relation, kind, ref ? &ref->relation : nullptr);
  return r ? r->frame->handlers.id : 0;
}

uint32_t FrGetRelatives(FrId frame, uint32_t kind, FrId reference, FrId* out, uint32_t max) {
  EDASSERTMSG(NeedsReference(kind) && reference, "FrRelation: a run of relatives needs a stepping kind and a reference");
  EDASSERTMSG(out || !max, "FrRelation: no room for the relatives");
  FrameRec* rec = FrGetRecord(frame);
  FrRelationPart* r = &FrGetRecord(reference)->relation;
  if (r->parent != rec) return 0;
  // The records are looked up once; each step is then the list link alone,
  // the kind's list and direction chosen once for the run: a sorted list
  // control walks thousands of siblings this way for each item it places.
  List<FrRelationPart>& list = IsLayerKind(kind) ? rec->relation.layered : rec->relation.created;
  return IsBackward(kind) ? CollectRelatives<true>(list, r, out, max) : CollectRelatives<false>(list, r, out, max);
}

int FrIsAncestor(FrId ancestor, FrId frame) {
  EDASSERTMSG(ancestor, "FrApi: frame id 0");
  if (!ancestor || !frame) return 0;
  const FrameRec* a = FrGetRecord(ancestor);
  for (const FrameRec* f = FrGetRecord(frame); f; f = f->relation.parent)
    if (f == a) return 1;
  return 0;
}

void FrMoveSibling(FrId frame, uint32_t mode, FrId sibling) {
  FrameRec* rec = FrGetRecord(frame);
  FrameRec* parent = rec->relation.parent;
  EDASSERTMSG(parent, "FrRelation: moving the root among siblings");
  FrameRec* sib = sibling ? FrGetRecord(sibling) : nullptr;
  EDASSERTMSG(!sib || sib->relation.parent == parent, "FrRelation: a sibling of another parent");
  if (mode > 1 || sib == rec) return;
  List<FrRelationPart>& list = parent->relation.created;
  list.Unlink(&rec->relation);
  list.Insert(&rec->relation, mode == 0 ? LIST_INSERT_AFTER : LIST_INSERT_BEFORE, sib ? &sib->relation : nullptr);
}

void FrSetLayer(FrId frame, int32_t layer) {
  FrameRec* rec = FrGetRecord(frame);
  FrRelationPart* rel = &rec->relation;
  if (rel->layer == layer) return;
  rel->layer = layer;
  if (FrameRec* parent = rel->parent) {
    parent->relation.layered.Unlink(rel);
    OrderUnlink(&parent->relation, rel);
    InsertByLayer(&parent->relation, rel);
  }
  FrInvalidateDrawList();
}

void FrBringToFront(FrId frame) {
  FrameRec* f = FrGetRecord(frame);
  while (f && !(f->style & FR_STYLE_POPUP)) f = f->relation.parent;
  FrActivatePopup(f ? FrFindPopup(&f->relation) : nullptr);
}

// ---- Test seams ------------------------------------------------------------------------

void FrRelationTestReset() {
  while (FrPopupRec* p = Popups().First()) FrRelationFreeRecord(Popups(), p);
  while (FrPopupRec* p = Overlays().First()) FrRelationFreeRecord(Overlays(), p);
  s_rootRec = nullptr;
  s_order.Clear();  // every frame is forgotten next
}

void FrRelationTestForget(FrameRec* frame) {
  FrRelationPart* rel = &frame->relation;
  if (frame->handlers.id < s_order.Count()) s_order[frame->handlers.id] = FrOrderNode{};
  if (rel->inNameTable) Names().Remove(rel);
  rel->inNameTable = false;
  if (ListLinkIsLinked(&rel->idLink.all)) ChildIds().Remove(rel);
  KidsFree(rel);  // the parent's list is not read: the parent may be gone already
  rel->created.UnlinkAll();
  rel->layered.UnlinkAll();
  ListLinkUnlink(&rel->createdLink);
  ListLinkUnlink(&rel->layerLink);
}
