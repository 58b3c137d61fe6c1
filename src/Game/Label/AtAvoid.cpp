// The attachments' table and the per-frame overlap avoidance: labels on
// screen are kept sorted by their vertical centres, and each one that
// overlaps a label below it moves up onto that label's top edge.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/CrcApi.h"
#include "Game/Label/AtApi.h"
#include "Game/Label/AtInternal.h"

#include <algorithm>
#include <cstddef>

namespace {

struct AtAvoidState {
  // Keyed by frame id; its list of all items is the attachment list, in
  // creation order.
  Hash<AtAttachLinks>* table = nullptr;
  // Two lists on the same link: the pass fills the current one from the other.
  List<AtAttachLinks> lists[2];
  uint32_t current = 0;
  uint32_t count = 0;
};
AtAvoidState s_atAvoid;

uint32_t AtAvoidHash(FrId frame) { return HashCalc(&frame, sizeof(frame)); }

List<AtAttachLinks>& AtAvoidCurrent() { return s_atAvoid.lists[s_atAvoid.current]; }

float AtAvoidCentre(const AtAttachLinks* l) {
  const FrRect& r = l->owner->rect;
  return r.y0 + (r.y1 - r.y0) * 0.5f;
}

bool AtAvoidOverlap(const FrRect& p, const FrRect& q) {
  return std::max(p.x0, q.x0) < std::min(p.x1, q.x1) && std::max(p.y0, q.y0) < std::min(p.y1, q.y1);
}

// Into the current list before the first member with a greater centre.
void AtAvoidInsertSorted(AtAttachLinks* a) {
  List<AtAttachLinks>& list = AtAvoidCurrent();
  const float centre = AtAvoidCentre(a);
  AtAttachLinks* before = nullptr;
  for (AtAttachLinks* m : list) {
    if (AtAvoidCentre(m) > centre) {
      before = m;
      break;
    }
  }
  if (before) {
    list.InsertBefore(a, before);
  } else {
    list.AddTail(a);
  }
}

}  // namespace

void AtAvoidStart() {
  EDASSERTMSG(s_atAvoid.count == 0, "AtAvoid: attachments left at a start");
  if (s_atAvoid.table) return;
  s_atAvoid.table = new Hash<AtAttachLinks>(HASH_LINK_OFFSET(AtAttachLinks, table));
  for (List<AtAttachLinks>& list : s_atAvoid.lists) list.SetOffset(LIST_LINK_OFFSET(AtAttachLinks, avoid));
}

void AtAvoidStop() {
  if (!s_atAvoid.table) return;
  while (AtAttachLinks* l = s_atAvoid.table->First()) l->owner->Destroy();
}

AtAttachment::AtAttachment(FrId labelFrame) {
  EDASSERTMSG(s_atAvoid.table, "AtAttachment: made before the labels started");
  frame = labelFrame;
  key = labelFrame;
  links.owner = this;
  ListLinkInit(&links.avoid);
  if (!s_atAvoid.table) return;
  s_atAvoid.table->Add(&links, AtAvoidHash(labelFrame));
  ++s_atAvoid.count;
}

AtAttachment::~AtAttachment() {
  EDASSERTMSG(s_atAvoid.count > 0, "AtAttachment: destroyed with none counted");
  if (!s_atAvoid.table || s_atAvoid.count == 0) return;
  if (ListLinkIsLinked(&links.avoid)) ListLinkUnlink(&links.avoid);
  s_atAvoid.table->Remove(&links);
  --s_atAvoid.count;
}

AtAttachment* AtFindAttachment(FrId frame) {
  if (!s_atAvoid.table) return nullptr;
  AtAttachLinks* l =
      s_atAvoid.table->Find(AtAvoidHash(frame), [frame](const AtAttachLinks& a) { return a.owner->key == frame; });
  return l ? l->owner : nullptr;
}

uint32_t AtAttachmentCount() { return s_atAvoid.count; }

std::vector<AtAttachment*> AtAvoidOrder() {
  std::vector<AtAttachment*> order;
  for (AtAttachLinks* l : AtAvoidCurrent()) order.push_back(l->owner);
  return order;
}

void AtAvoidUpdate() { AtAvoidRelax(); }

void AtAvoidRelax() {
  if (!s_atAvoid.table) return;
  s_atAvoid.current ^= 1;
  List<AtAttachLinks>& list = AtAvoidCurrent();
  EDASSERTMSG(list.IsEmpty(), "AtAvoid: the list to fill is not empty");
  if (!list.IsEmpty()) list.UnlinkAll();

  for (AtAttachLinks* l : *s_atAvoid.table) {
    const uint32_t shown = l->owner->Update();
    if (ListLinkIsLinked(&l->avoid)) ListLinkUnlink(&l->avoid);
    if (shown) AtAvoidInsertSorted(l);
  }

  AtAttachLinks* first = list.First();
  if (!first) return;
  first->owner->Apply();
  for (AtAttachLinks* pl = list.Next(first); pl; pl = list.Next(pl)) {
    AtAttachment* p = pl->owner;
    // Nearest first; after a move the check starts again from the nearest.
    AtAttachLinks* ql = list.Prev(pl);
    while (ql) {
      const FrRect& q = ql->owner->rect;
      if (AtAvoidOverlap(p->rect, q)) {
        const float lift = q.y1 - p->rect.y0;
        p->rect.y0 += lift, p->rect.y1 += lift;
        p->position.y += lift;
        ql = list.Prev(pl);
      } else {
        ql = list.Prev(ql);
      }
    }
    p->Apply();
  }
}
