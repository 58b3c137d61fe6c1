// The layout helper: a tree of size nodes, kept in prefix order with a null
// entry closing each group, measured and applied by one recursive walk.
#include "Base/rtl/BlockPoolApi.h"
#include "Engine/Controls/CtlApi.h"

#include <algorithm>
#include <limits>

namespace {

using Node = CSizeNode;

// The centre bit, 0x2, is in both masks because one flag serves both axes. A node centred on one
// axis therefore passes the test for the other as well.
constexpr uint32_t kHorz = 0x2e;  // centre, left, right, fill width
constexpr uint32_t kVert = 0x53;  // bottom, centre, top, fill height
constexpr uint32_t kUse = FR_PLACE_USE_X | FR_PLACE_USE_Y;

// Every layout's nodes come from one pool; the pool goes at program exit.
TBlockPool<Node>& Pool() {
  static TBlockPool<Node> pool("Ui::CLayout::SizeNode");
  return pool;
}

// Pointers handed out by the Begin and Add calls are dead after this. The list also holds the null
// end markers, which pass through Delete like the nodes.
void FreeNodes(CLayout* layout) {
  for (Node* node : layout->nodes) Pool().Delete(node);
  layout->nodes.SetCount(0);
}

// The order of the calls is the tree: a node belongs to the last group still open. The layout owns
// the node; the pointer is returned so that the caller can set size and margins.
Node* Append(CLayout* layout, Node::Kind kind, uint32_t flags) {
  Node* node = Pool().New();
  node->kind = kind;
  node->flags = flags;
  node->width = node->height = std::numeric_limits<float>::infinity();
  layout->nodes.Add(node);
  return node;
}

Node* BeginGroup(CLayout* layout, Node::Kind kind, uint32_t hAlign, uint32_t vAlign, int consume) {
  uint32_t flags = CtlLayoutMakeFlags(hAlign, vAlign, consume);
  // Only the outermost group may go without alignment: it fills the rectangle.
  if (flags || layout->nodes.Count()) CtlLayoutCheckFlags(flags);
  Node* node = Append(layout, kind, flags);
  node->SetSize(CTL_LAYOUT_UNLIMITED, CTL_LAYOUT_UNLIMITED, CTL_SIZE_AT_MOST);
  return node;
}

// The flags with only the consume bit of `mask` left.
uint32_t Inner(uint32_t flags, uint32_t mask) { return (flags & ~kUse) | (flags & mask); }

FrId ChildOf(const CLayout* layout, const Node* node) { return FrGetChild(layout->frame, node->childId); }

// A frame node whose child is missing, or hidden without keeping its place, takes no space.
bool Present(const CLayout* layout, const Node* node) {
  if (node->kind != Node::FRAME) return true;
  FrId child = ChildOf(layout, node);
  return child && ((node->rule & Node::RULE_KEEP_PLACE) || FrIsVisible(child));
}

bool Ordered(const FrRect& r) { return r.x0 <= r.x1 && r.y0 <= r.y1; }

// Running off the list means an end marker is missing. A null result within the list is itself an
// end marker, which the member loops use to stop.
Node* At(const CLayout* layout, uint32_t index) {
  EDASSERTMSG(index < layout->nodes.Count(), "CtlLayout: a group is not closed by its end marker");
  return layout->nodes[index];
}

// Measures the node at `index` within `avail`; leaves `index` on the node's
// last entry (its end marker for a group).
Vec2 MeasureNode(const CLayout* layout, uint32_t& index, Vec2 avail, uint32_t mask) {
  const Node* node = At(layout, index);
  EDASSERTMSG(node, "CtlLayout: an end marker where a node belongs");
  // The upper limit includes the margins, as it is applied before they are taken off: a limit of
  // 100 with margins of 10 and 10 leaves 80 for the content.
  if (node->rule & Node::RULE_AT_MOST) avail = {std::min(avail.x, node->width), std::min(avail.y, node->height)};
  bool fixed = false;
  // A zero leaves that axis open. Only with both given is the size settled in advance; with one
  // given, the content is measured against that extent, so a height can still follow from a fixed
  // width.
  if (node->rule & Node::RULE_EXACT) {
    if (node->width != 0 && node->height != 0) {
      fixed = true;
    } else {
      if (node->width != 0) avail.x = node->width;
      if (node->height != 0) avail.y = node->height;
    }
  }
  const Vec2 inner = {std::max(0.0f, avail.x - node->left - node->right),
                      std::max(0.0f, avail.y - node->bottom - node->top)};
  const bool present = Present(layout, node);
  Vec2 size = {0, 0};
  switch (node->kind) {
    case Node::FRAME:
      // A frame that is not present returns before margins and size rules count, so it leaves no
      // gap.
      if (!present) return {0, 0};
      if (!fixed) size = FrGetPreferredSize(ChildOf(layout, node), inner);
      break;
    case Node::SPACER: {
      EDASSERTMSG(!fixed, "CtlLayout: a spacer of fixed size");
      uint32_t flags = layout->FilterSpacerFlags(Inner(node->flags, mask));
      // A spacer has an extent on one axis only, the horizontal one if an edge flag for it
      // survived the filter.
      if (flags & (FR_PLACE_MIN_X | FR_PLACE_MAX_X))
        size.x = node->space;
      else if (flags & (FR_PLACE_MIN_Y | FR_PLACE_MAX_Y))
        size.y = node->space;
      break;
    }
    default: {
      const bool row = node->kind == Node::ROW;
      const uint32_t memberMask = row ? FR_PLACE_USE_X : FR_PLACE_USE_Y;
      // The room still free for the members. In a row 100 wide, a consuming member of 30 leaves
      // 70; a next one that wants 80 is cut to 70, and the row measures 100.
      Vec2 left = inner;
      for (;;) {
        const Node* member = At(layout, ++index);
        if (!member) break;
        Vec2 m = MeasureNode(layout, index, left, memberMask);
        m = {std::min(m.x, left.x), std::min(m.y, left.y)};
        // The members of a fixed group are walked although their sizes are not needed, because
        // `index` must still arrive at the group's end marker.
        if (fixed) continue;
        if (row) {
          EDASSERTMSG(member->flags & kHorz, "CtlLayout: a row member without a horizontal flag");
          // A member that does not consume shares its place with those after it: in a row it can
          // raise the height but adds nothing to the width.
          if (member->flags & kUse) {
            size.x += m.x, left.x -= m.x;
            EDASSERTMSG(left.x >= 0, "CtlLayout: available width below 0");
          }
          size.y = std::max(size.y, m.y);
        } else {
          EDASSERTMSG(member->flags & kVert, "CtlLayout: a column member without a vertical flag");
          size.x = std::max(size.x, m.x);
          if (member->flags & kUse) {
            size.y += m.y, left.y -= m.y;
            EDASSERTMSG(left.y >= 0, "CtlLayout: available height below 0");
          }
        }
      }
      break;
    }
  }
  if (present) {
    // An exact size replaces the measured one and a minimum only raises it. Both exclude the
    // margins, which are added next: an exact width of 50 with margins of 5 and 5 measures 60.
    if (node->rule & Node::RULE_EXACT) {
      if (node->width != 0) size.x = node->width;
      if (node->height != 0) size.y = node->height;
    } else if (node->rule & Node::RULE_AT_LEAST) {
      if (node->width != 0) size.x = std::max(size.x, node->width);
      if (node->height != 0) size.y = std::max(size.y, node->height);
    }
    size.x += node->left + node->right;
    size.y += node->bottom + node->top;
  }
  // No room left inside the margins: the node needs what it was given.
  if (inner.x == 0) size.x = avail.x;
  if (inner.y == 0) size.y = avail.y;
  return size;
}

// The walk from the first node must end on the last entry, an end marker.
void CheckConsumed(const CLayout* layout, uint32_t index) {
  EDASSERTMSG(layout->nodes.Count() == index + 1 && !layout->nodes[index],
              "CtlLayout: the tree is not closed or not consumed exactly");
}

void Inset(FrRect* r, uint32_t edge, float amount) {
  if (amount != 0) FrInsetRect(edge, r, amount);
}

// The size request that hands a frame node's rules to FrPlaceInRect.
FrSizeSpec SpecOf(const Node* node, uint32_t flags) {
  // Sets one width bit and one height bit: exact, at least, or at most. An exact size on an axis
  // that fills is passed as an upper limit instead. Upper limits lose the margins here, as in
  // MeasureNode, because the rectangle handed over with them has already been inset.
  FrSizeSpec spec = {};
  const bool exact = node->rule & Node::RULE_EXACT, atLeast = node->rule & Node::RULE_AT_LEAST;
  if (node->width != 0 && exact && !(flags & FR_PLACE_FILL_X))
    spec.flags |= 0x1, spec.width = node->width;
  else if (node->width != 0 && atLeast)
    spec.flags |= 0x4, spec.width = node->width;
  else
    spec.flags |= 0x2, spec.width = std::max(0.0f, node->width - node->left - node->right);
  if (node->height != 0 && exact && !(flags & FR_PLACE_FILL_Y))
    spec.flags |= 0x8, spec.height = node->height;
  else if (node->height != 0 && atLeast)
    spec.flags |= 0x20, spec.height = node->height;
  else
    spec.flags |= 0x10, spec.height = std::max(0.0f, node->height - node->bottom - node->top);
  return spec;
}

// Places the node at `index` in `space` and shrinks `space` by what it consumed.
void ApplyNode(const CLayout* layout, uint32_t& index, FrRect* space, uint32_t mask) {
  const Node* node = At(layout, index);
  EDASSERTMSG(node, "CtlLayout: an end marker where a node belongs");
  Vec2 size = {space->x1 - space->x0, space->y1 - space->y0};
  if (node->rule & Node::RULE_AT_MOST) size = {std::min(size.x, node->width), std::min(size.y, node->height)};
  // A node centred on both axes consumes along neither.
  const uint32_t flags = (node->flags & ~kUse) == FR_PLACE_CENTRE ? FR_PLACE_CENTRE : Inner(node->flags, mask);
  const bool present = Present(layout, node);
  // The work is done on a copy, with `space` kept to restore an axis from. For a frame that is not
  // present the copy goes back unchanged.
  FrRect work = *space;
  if (present) {
    // A centred or filling node needs both margins taken off before it is placed. One aligned to
    // an edge needs only the margin at that edge; the opposite one is dealt with after placing.
    const bool bothX = flags & (FR_PLACE_CENTRE | FR_PLACE_FILL_X), bothY = flags & (FR_PLACE_CENTRE | FR_PLACE_FILL_Y);
    if (bothX || (flags & FR_PLACE_MIN_X)) Inset(&work, FR_PLACE_MIN_X, node->left);
    if (bothX || (flags & FR_PLACE_MAX_X)) Inset(&work, FR_PLACE_MAX_X, node->right);
    if (bothY || (flags & FR_PLACE_MIN_Y)) Inset(&work, FR_PLACE_MIN_Y, node->bottom);
    if (bothY || (flags & FR_PLACE_MAX_Y)) Inset(&work, FR_PLACE_MAX_Y, node->top);
  }
  switch (node->kind) {
    case Node::FRAME:
      if (present) {
        FrSizeSpec spec = SpecOf(node, flags);
        FrPlaceInRect(ChildOf(layout, node), flags, &work, &spec);
      }
      break;
    case Node::SPACER: {
      uint32_t edges = layout->FilterSpacerFlags(flags) & (FR_PLACE_MIN_X | FR_PLACE_MAX_X | FR_PLACE_MIN_Y | FR_PLACE_MAX_Y);
      // The spacer places nothing; it cuts its extent off the edge it is aligned to, which pushes
      // the following members along.
      if (edges) FrInsetRect(edges, &work, node->space);
      break;
    }
    default: {
      const bool row = node->kind == Node::ROW;
      const uint32_t memberMask = row ? FR_PLACE_USE_X : FR_PLACE_USE_Y;
      // Measuring moves its index on to the end marker, so it gets a copy; the member loop below
      // has to start from the group itself. Nested groups are measured again at each level of the
      // walk.
      uint32_t end = index;
      Vec2 m = MeasureNode(layout, end, size, memberMask);
      // The measured size includes the margins, while `work` has already been inset, so they come
      // off again to give the size of the members' box.
      m = {std::max(0.0f, m.x - node->left - node->right), std::max(0.0f, m.y - node->bottom - node->top)};
      // An axis that fills keeps the whole of `work`. An edge flag anchors the box there at its
      // measured extent, and centring splits the rest: 40 in a space from 0 to 100 gives 30 to 70.
      FrRect box = work;
      if (flags & FR_PLACE_MIN_X) {
        box.x1 = box.x0 + m.x;
      } else if (flags & FR_PLACE_MAX_X) {
        box.x0 = box.x1 - m.x;
      } else if ((flags & FR_PLACE_CENTRE) && !(flags & FR_PLACE_FILL_X)) {
        box.x0 = (work.x0 + work.x1 - m.x) / 2, box.x1 = box.x0 + m.x;
      }
      if (flags & FR_PLACE_MIN_Y) {
        box.y1 = box.y0 + m.y;
      } else if (flags & FR_PLACE_MAX_Y) {
        box.y0 = box.y1 - m.y;
      } else if ((flags & FR_PLACE_CENTRE) && !(flags & FR_PLACE_FILL_Y)) {
        box.y0 = (work.y0 + work.y1 - m.y) / 2, box.y1 = box.y0 + m.y;
      }
      // Taken before the loop, because the members eat into `box` as they are placed and its final
      // extent says nothing about the group's.
      const Vec2 boxSize = {box.x1 - box.x0, box.y1 - box.y0};
      for (;;) {
        const Node* member = At(layout, ++index);
        if (!member) break;
        EDASSERTMSG(member->flags & (row ? kHorz : kVert),
                    row ? "CtlLayout: a row member without a horizontal flag"
                        : "CtlLayout: a column member without a vertical flag");
        ApplyNode(layout, index, &box, memberMask);
      }
      // The group's box comes off the edge it is aligned to, clamped at the opposite edge so that
      // the rectangle stays ordered. A box 30 wide at the left of 0 to 100 leaves 30 to 100. A
      // group that fills takes nothing off.
      if (flags & FR_PLACE_USE_Y) {
        if (flags & FR_PLACE_MIN_Y) work.y0 = std::min(work.y0 + boxSize.y, work.y1);
        else if (flags & FR_PLACE_MAX_Y) work.y1 = std::max(work.y1 - boxSize.y, work.y0);
      }
      if (flags & FR_PLACE_USE_X) {
        if (flags & FR_PLACE_MIN_X) work.x0 = std::min(work.x0 + boxSize.x, work.x1);
        else if (flags & FR_PLACE_MAX_X) work.x1 = std::max(work.x1 - boxSize.x, work.x0);
      }
      break;
    }
  }
  if (present) {
    // The far-side margin follows a consumed node; a node that consumed
    // nothing gives back the extent its own margins took.
    if (flags & FR_PLACE_USE_X) {
      if (flags & FR_PLACE_MIN_X) Inset(&work, FR_PLACE_MIN_X, node->right);
      else if (flags & FR_PLACE_MAX_X) Inset(&work, FR_PLACE_MAX_X, node->left);
    } else if (node->left != 0 || node->right != 0) {
      work.x0 = space->x0, work.x1 = space->x1;
    }
    if (flags & FR_PLACE_USE_Y) {
      if (flags & FR_PLACE_MIN_Y) Inset(&work, FR_PLACE_MIN_Y, node->top);
      else if (flags & FR_PLACE_MAX_Y) Inset(&work, FR_PLACE_MAX_Y, node->bottom);
    } else if (node->bottom != 0 || node->top != 0) {
      work.y0 = space->y0, work.y1 = space->y1;
    }
  }
  EDASSERTMSG(Ordered(work), "CtlLayout: the space left is not an ordered rectangle");
  *space = work;
}

}  // namespace

namespace Ui {

// Zero means "no limit" for an upper bound, so it is turned into the unlimited value here. For the
// other two rules it is stored as it is, and measuring reads it as an axis left open.
void CLayout::SizeNode::SetSize(float w, float h, uint32_t sizeRule) {
  EDASSERTMSG(sizeRule <= CTL_SIZE_EXACT, "CtlLayout: size rule out of range");
  if (sizeRule == CTL_SIZE_AT_MOST) {
    if (w == 0) w = CTL_LAYOUT_UNLIMITED;
    if (h == 0) h = CTL_LAYOUT_UNLIMITED;
  }
  width = w, height = h;
  // The three size rules exclude each other, so the new bit replaces the old one; the keep-place
  // bit is independent and survives.
  rule = uint8_t((rule & RULE_KEEP_PLACE) | (1u << sizeRule));
}
void CLayout::SizeNode::SetMargins(float l, float b, float r, float t) { left = l, bottom = b, right = r, top = t; }
// Lets a hidden child go on taking its space. It has no effect for a child that does not exist,
// which takes none either way.
void CLayout::SizeNode::KeepPlace(int keep) {
  rule = uint8_t(keep ? (rule | RULE_KEEP_PLACE) : (rule & ~RULE_KEEP_PLACE));
}

CLayout::CLayout() { CtlLayoutInit(this); }
CLayout::~CLayout() { CtlLayoutDestroy(this); }

CWindowLayout::CWindowLayout() = default;
// Leaves a spacer only the alignment of the axis it consumes. One made with left and top, placed
// in a column, has lost its horizontal consume bit by now, so the left flag goes too and the
// extent becomes a height. With the left flag still there, measuring would take it for a width.
uint32_t CWindowLayout::FilterSpacerFlags(uint32_t flags) const {
  if (!(flags & FR_PLACE_USE_X)) flags &= ~kHorz;
  if (!(flags & FR_PLACE_USE_Y)) flags &= ~kVert;
  return flags;
}

}  // namespace Ui

// Besides dropping the nodes this forgets the frame, which must be set again before a filled
// layout is measured or applied.
void CtlLayoutInit(CLayout* layout) {
  FreeNodes(layout);
  layout->frame = 0;
}

// Dropping the nodes only empties the list; its storage is released separately.
void CtlLayoutDestroy(CLayout* layout) {
  FreeNodes(layout);
  layout->nodes.FreeStorage();
}

void CtlLayoutSetFrame(CLayout* layout, FrId frame) { layout->frame = frame; }

// The frame stays set, so the tree can be rebuilt and used at once.
void CtlLayoutClear(CLayout* layout) { FreeNodes(layout); }

// Members added until the matching CtlLayoutEndGroup are placed along the vertical axis, each
// consuming one taking height from those after it. Groups may nest.
CSizeNode* CtlLayoutBeginColumn(CLayout* layout, uint32_t hAlign, uint32_t vAlign, int consume) {
  return BeginGroup(layout, Node::COLUMN, hAlign, vAlign, consume);
}

// The horizontal counterpart: consuming members take width from those after them.
CSizeNode* CtlLayoutBeginRow(CLayout* layout, uint32_t hAlign, uint32_t vAlign, int consume) {
  return BeginGroup(layout, Node::ROW, hAlign, vAlign, consume);
}

// Only the child's id is stored. The child is looked up on every walk, so it may be created,
// hidden or destroyed after the tree is built.
CSizeNode* CtlLayoutAddFrame(CLayout* layout, int32_t childId, uint32_t hAlign, uint32_t vAlign, int consume) {
  EDASSERTMSG(layout->nodes.Count(), "CtlLayout: a frame outside any group");
  uint32_t flags = CtlLayoutMakeFlags(hAlign, vAlign, consume);
  CtlLayoutCheckFlags(flags);
  Node* node = Append(layout, Node::FRAME, flags);
  node->childId = childId;
  node->SetSize(CTL_LAYOUT_UNLIMITED, CTL_LAYOUT_UNLIMITED, CTL_SIZE_AT_MOST);
  return node;
}

// A spacer consumes on every axis where it has an edge flag; the group it sits in later decides
// which one counts. Its extent is kept in `space`, apart from the width and height of the size
// rules.
CSizeNode* CtlLayoutAddSpace(CLayout* layout, float size, uint32_t hAlign, uint32_t vAlign) {
  uint32_t flags = CtlLayoutMakeFlags(hAlign, vAlign, 1);
  EDASSERTMSG(flags, "CtlLayout: a spacer without flags");
  EDASSERTMSG(!(flags & (FR_PLACE_FILL_X | FR_PLACE_FILL_Y)), "CtlLayout: a spacer that fills");
  if (flags & (FR_PLACE_MIN_X | FR_PLACE_MAX_X)) flags |= FR_PLACE_USE_X;
  if (flags & (FR_PLACE_MIN_Y | FR_PLACE_MAX_Y)) flags |= FR_PLACE_USE_Y;
  Node* node = Append(layout, Node::SPACER, flags);
  node->space = size;
  return node;
}

// Nesting is not checked here. A missing or surplus end marker shows up only when the tree is
// walked, in At or CheckConsumed.
void CtlLayoutEndGroup(CLayout* layout) {
  EDASSERTMSG(layout->nodes.Count(), "CtlLayout: an end marker with no node");
  layout->nodes.Add(nullptr);
}

// A maximum of zero on an axis means no limit. The outermost group is walked as if it were a
// member of a column, with the vertical consume bit let through; CtlLayoutApply does the same.
Vec2 CtlLayoutMeasure(CLayout* layout, Vec2 maximum) {
  if (!layout->nodes.Count()) return {0, 0};
  EDASSERTMSG(layout->frame, "CtlLayout: measured without a frame");
  if (maximum.x == 0) maximum.x = CTL_LAYOUT_UNLIMITED;
  if (maximum.y == 0) maximum.y = CTL_LAYOUT_UNLIMITED;
  uint32_t index = 0;
  Vec2 size = MeasureNode(layout, index, maximum, FR_PLACE_USE_Y);
  CheckConsumed(layout, index);
  return size;
}

// An empty layout returns before the checks, so it needs neither a frame nor a rectangle. What the
// tree leaves of the space is dropped.
void CtlLayoutApply(CLayout* layout, const FrRect* rect) {
  if (!layout->nodes.Count()) return;
  EDASSERTMSG(layout->frame, "CtlLayout: applied without a frame");
  EDASSERTMSG(rect && Ordered(*rect), "CtlLayout: the rectangle is not ordered");
  FrRect space = *rect;
  uint32_t index = 0;
  ApplyNode(layout, index, &space, FR_PLACE_USE_Y);
  CheckConsumed(layout, index);
}

// The codes index the tables. Vertical code 0 is the top, which is the maximum edge because y
// grows upwards. Centring gets no consume bit, having no edge to take space from, and
// CTL_ALIGN_NONE adds no flags for its axis. Codes 0 and 3 with consume give left, fill height and
// both consume bits.
uint32_t CtlLayoutMakeFlags(uint32_t hAlign, uint32_t vAlign, int consume) {
  static constexpr uint32_t kH[] = {FR_PLACE_MIN_X, FR_PLACE_CENTRE, FR_PLACE_MAX_X, FR_PLACE_FILL_X};
  static constexpr uint32_t kV[] = {FR_PLACE_MAX_Y, FR_PLACE_CENTRE, FR_PLACE_MIN_Y, FR_PLACE_FILL_Y};
  EDASSERTMSG(hAlign <= 3 || hAlign == CTL_ALIGN_NONE, "CtlLayout: horizontal alignment code out of range");
  EDASSERTMSG(vAlign <= 3 || vAlign == CTL_ALIGN_NONE, "CtlLayout: vertical alignment code out of range");
  uint32_t flags = 0;
  if (hAlign <= 3) flags |= kH[hAlign] | (consume && hAlign != CTL_ALIGN_HCENTRE ? FR_PLACE_USE_X : 0);
  if (vAlign <= 3) flags |= kV[vAlign] | (consume && vAlign != CTL_ALIGN_VCENTRE ? FR_PLACE_USE_Y : 0);
  return flags;
}

// Centre together with an edge is allowed, since the shared centre bit may belong to the other
// axis: left and vertically centred is 0x4 | 0x2 = 0x6.
void CtlLayoutCheckFlags(uint32_t flags) {
  EDASSERTMSG(flags & kHorz, "CtlLayout: no horizontal alignment");
  EDASSERTMSG(flags & kVert, "CtlLayout: no vertical alignment");
  EDASSERTMSG((flags & 0xc) != 0xc, "CtlLayout: aligned left and right");
  EDASSERTMSG((flags & 0x11) != 0x11, "CtlLayout: aligned bottom and top");
  EDASSERTMSG(!((flags & 0x20) && (flags & 0xc)), "CtlLayout: fill width with an edge");
  EDASSERTMSG(!((flags & 0x40) && (flags & 0x11)), "CtlLayout: fill height with an edge");
}
