// The attachments' table and the per-frame overlap avoidance: labels on
// screen are kept sorted by their vertical centres, and each one that
// overlaps a label below it moves up onto that label's top edge, until it
// overlaps none placed before it.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/CrcApi.h"
#include "Game/Label/AtApi.h"
#include "Game/Label/AtInternal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <vector>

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

// HashCalc of the id's four bytes, without the byte loop.
uint32_t AtAvoidHash(FrId frame) { return HashDword(frame); }

List<AtAttachLinks>& AtAvoidCurrent() { return s_atAvoid.lists[s_atAvoid.current]; }

float AtAvoidCentre(const AtAttachLinks* l) {
  const FrRect& r = l->owner->rect;
  return r.y0 + (r.y1 - r.y0) * 0.5f;
}

bool AtAvoidOverlap(const FrRect& p, const FrRect& q) {
  return std::max(p.x0, q.x0) < std::min(p.x1, q.x1) && std::max(p.y0, q.y0) < std::min(p.y1, q.y1);
}

// One label on screen in a pass, with its centre for the sort. The overlap
// checks walk the rectangles copied into an array of their own, in this order.
struct AtAvoidEntry {
  float centre;
  AtAttachLinks* links;
};

// A rectangle placed in this pass, and the highest top among it and those
// placed lower (by lower edge) than it.
struct AtAvoidPlaced {
  FrRect rect;
  float reach;
};

// Reused from pass to pass: a pass allocates nothing once they have grown.
// The placed rectangles are kept sorted by their lower edges.
std::vector<AtAvoidEntry> s_atAvoidEntries;
std::vector<AtAvoidPlaced> s_atAvoidPlaced;
uint64_t s_atAvoidChecks = 0;

// Only a rectangle with an area and numbers for its corners can overlap
// another; the rest stay where they are and move nothing. (One without a
// number for an edge would otherwise lift everything above it to no number.)
bool AtAvoidTakesPart(const FrRect& r) {
  return std::isfinite(r.x0) && std::isfinite(r.x1) && std::isfinite(r.y0) && std::isfinite(r.y1) && r.x0 < r.x1 &&
         r.y0 < r.y1;
}

// Lifts `r` (and the label's position with it) to the lowest place at or above
// where it stands that overlaps no rectangle placed so far. That place is where
// checking every one again from the nearest after each move would end: any
// place below the top of a rectangle it overlaps overlaps that one too. The
// ones whose tops, and the tops of all lower ones, are at or under its lower
// edge are skipped; the rest are taken by their lower edges until one starts at
// or above its top. One overlapping moves it onto its top, and the ones taken
// before stay clear: each of them either ended under its lower edge, or would
// have overlapped it there.
void AtAvoidLift(FrRect& r, Vec2& position) {
  const std::vector<AtAvoidPlaced>& placed = s_atAvoidPlaced;
  auto at = std::upper_bound(placed.begin(), placed.end(), r.y0,
                             [](float y, const AtAvoidPlaced& p) { return y < p.reach; });
  for (; at != placed.end() && at->rect.y0 < r.y1; ++at) {
    ++s_atAvoidChecks;
    if (AtAvoidOverlap(r, at->rect)) {
      const float lift = at->rect.y1 - r.y0;
      r.y0 += lift, r.y1 += lift;
      position.y += lift;
    }
  }
}

// Adds a placed rectangle in its place by lower edge; the reach of the ones
// after it rises to its top.
void AtAvoidPlace(const FrRect& r) {
  std::vector<AtAvoidPlaced>& placed = s_atAvoidPlaced;
  auto at = std::upper_bound(placed.begin(), placed.end(), r.y0,
                             [](float y, const AtAvoidPlaced& p) { return y < p.rect.y0; });
  const float below = at == placed.begin() ? r.y1 : std::max(std::prev(at)->reach, r.y1);
  at = placed.insert(at, AtAvoidPlaced{r, below});
  for (++at; at != placed.end() && at->reach < r.y1; ++at) at->reach = r.y1;
}

// Lowest centre first; equal centres keep the order they came in (the
// attachments' creation order). No centre is greater than one that is not a
// number, nor is it greater than any: with such a centre in the pass the order
// is not a sort, and the straight insertion keeps it as it always was.
void AtAvoidSortEntries(std::vector<AtAvoidEntry>& entries) {
  const bool ordered = std::none_of(entries.begin(), entries.end(),
                                    [](const AtAvoidEntry& e) { return e.centre != e.centre; });
  if (ordered) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const AtAvoidEntry& a, const AtAvoidEntry& b) { return a.centre < b.centre; });
    return;
  }
  // Each one before the first placed earlier with a greater centre.
  for (size_t i = 1; i < entries.size(); ++i) {
    const AtAvoidEntry e = entries[i];
    size_t at = 0;
    while (at < i && !(entries[at].centre > e.centre)) ++at;
    std::move_backward(entries.begin() + std::ptrdiff_t(at), entries.begin() + std::ptrdiff_t(i),
                       entries.begin() + std::ptrdiff_t(i) + 1);
    entries[at] = e;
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
  s_atAvoidEntries = {};
  s_atAvoidPlaced = {};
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

uint64_t AtAvoidLastPassChecks() { return s_atAvoidChecks; }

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

  s_atAvoidChecks = 0;
  std::vector<AtAvoidEntry>& entries = s_atAvoidEntries;
  entries.clear();
  for (AtAttachLinks* l : *s_atAvoid.table) {
    const uint32_t shown = l->owner->Update();
    if (ListLinkIsLinked(&l->avoid)) ListLinkUnlink(&l->avoid);
    if (shown) entries.push_back({AtAvoidCentre(l), l});
  }
  if (entries.empty()) return;
  AtAvoidSortEntries(entries);
  for (const AtAvoidEntry& e : entries) list.AddTail(e.links);

  // Each label is placed in this order, against those placed before it.
  s_atAvoidPlaced.clear();
  for (const AtAvoidEntry& e : entries) {
    AtAttachment* owner = e.links->owner;
    if (AtAvoidTakesPart(owner->rect)) {
      AtAvoidLift(owner->rect, owner->position);
      AtAvoidPlace(owner->rect);
    }
    owner->Apply();
  }
}
