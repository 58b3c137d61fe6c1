// Layout items: a frame arranges some children itself, each in one of nine
// regions of its client area (rows bottom, middle, top; columns centre, left,
// right) or beside, above, below or aligned with a child placed before it.
// Client coordinates: x right from the left edge, y up from the bottom.
#include "Base/rtl/AssertApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Frame/FrInternal.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kBeside = FR_ITEM_RIGHT_OF | FR_ITEM_LEFT_OF;
constexpr uint32_t kAboveBelow = FR_ITEM_ABOVE | FR_ITEM_BELOW;

struct Placed {
  int32_t childId;
  FrRect rect;
  uint32_t recorded;  // the flags that decided its region
  uint32_t flags;     // the item's own
  int32_t reference;  // index of its reference among the placed, -1 for none
};

// The flags of one axis: past the reference's far edge (right of, above),
// before its near edge, and aligned with the near or far edge.
struct AxisBits {
  uint32_t after, before, nearEdge, farEdge;
};
constexpr AxisBits kAxisX = {FR_ITEM_RIGHT_OF, FR_ITEM_LEFT_OF, FR_ITEM_LEFT, FR_ITEM_RIGHT};
constexpr AxisBits kAxisY = {FR_ITEM_ABOVE, FR_ITEM_BELOW, FR_ITEM_BOTTOM, FR_ITEM_TOP};

// The room for an item along one axis: the reference spans lo to hi of size.
float Available(uint32_t fl, AxisBits a, float lo, float hi, float size, float g) {
  const float c = (lo + hi) / 2;
  const float room = fl & FR_ITEM_IN_CONTAINER ? size
                     : fl & a.after        ? size - hi - g
                     : fl & a.before       ? lo - g
                     : fl & a.nearEdge     ? size - lo
                     : fl & FR_ITEM_CENTRE ? 2 * std::min(c, size - c)
                     : fl & a.farEdge      ? hi
                                           : size;
  return std::min(room, size);
}

// Where an item of length len starts along one axis; `region` the flags that
// align it in the container when nothing else does.
float Position(uint32_t fl, uint32_t region, AxisBits a, float lo, float hi, float len, float size, float g) {
  auto inContainer = [&](uint32_t f) { return f & a.nearEdge ? 0 : f & a.farEdge ? size - len : (size - len) / 2; };
  if (fl & FR_ITEM_IN_CONTAINER) return inContainer(fl);
  return fl & a.after          ? hi + g
         : fl & a.before       ? lo - len - g
         : fl & a.nearEdge     ? lo
         : fl & FR_ITEM_CENTRE ? (lo + hi) / 2 - len / 2
         : fl & a.farEdge      ? hi - len
                               : inContainer(region);
}

uint32_t Row(uint32_t flags) { return flags & FR_ITEM_BOTTOM ? 0 : flags & FR_ITEM_TOP ? 2 : 1; }
uint32_t Column(uint32_t flags) { return flags & FR_ITEM_LEFT ? 1 : flags & FR_ITEM_RIGHT ? 2 : 0; }
uint32_t Region(uint32_t flags) { return Row(flags) * 3 + Column(flags); }

}  // namespace

// One pass over one frame's items, W and H the container's size.
struct FrLayoutContext {
  FrLayoutContext(FrameRec* container, Vec2 size, bool applying)
      : frame(container), id(container->handlers.id), W(size.x), H(size.y), applying(applying),
        gap(FrGetStyleLineHeight(0)) {
    const float xs[3] = {W / 2, 0, W}, ys[3] = {0, H / 2, H};
    for (uint32_t i = 0; i < 9; ++i) regions[i] = {xs[i % 3], ys[i / 3], xs[i % 3], ys[i / 3]};
  }

  float RegionWidth(uint32_t i) const {
    const FrRect& r = regions[i];
    if (i % 3 == 0) return 2 * std::max(std::fabs(r.x0 - W / 2), std::fabs(r.x1 - W / 2));
    return r.x1 - r.x0;
  }
  float RegionHeight(uint32_t i) const {
    const FrRect& r = regions[i];
    if (i / 3 == 1) return 2 * std::max(std::fabs(r.y0 - H / 2), std::fabs(r.y1 - H / 2));
    return r.y1 - r.y0;
  }
  bool RegionUsed(uint32_t i) const { return regions[i].x1 > regions[i].x0 && regions[i].y1 > regions[i].y0; }

  // The edges of the column band and the row band of a region.
  void ColumnBand(uint32_t column, float* x0, float* x1) const {
    float lo = W, hi = 0;
    for (uint32_t row = 0; row < 3; ++row)
      lo = std::min(lo, regions[row * 3 + column].x0), hi = std::max(hi, regions[row * 3 + column].x1);
    *x0 = column == 1 ? 0 : lo;
    *x1 = column == 2 ? W : hi;
  }
  void RowBand(uint32_t row, float* y0, float* y1) const {
    float lo = H, hi = 0;
    for (uint32_t column = 0; column < 3; ++column)
      lo = std::min(lo, regions[row * 3 + column].y0), hi = std::max(hi, regions[row * 3 + column].y1);
    *y0 = row == 0 ? 0 : lo;
    *y1 = row == 2 ? H : hi;
  }

  FrameRec* frame;
  FrId id;
  float W, H;
  bool applying;
  float gap;
  FrRect regions[9];
  Array<Placed> placed{16};
};

// One item; the context says whether it is measured or placed.
class FrLayoutItem {
 public:
  FrLayoutItem(int32_t childId, uint32_t flags, int32_t reference)
      : m_childId(childId), m_flags(flags), m_reference(reference) {}
  void PlaceOne(FrLayoutContext& ctx);

 private:
  int32_t m_childId;
  uint32_t m_flags;
  int32_t m_reference;
};

void FrLayoutItem::PlaceOne(FrLayoutContext& ctx) {
  const uint32_t fl = m_flags;
  const float W = ctx.W, H = ctx.H;
  const float g = fl & FR_ITEM_GAP ? ctx.gap : 0;
  // 1. The child; measuring passes over popups and overlays entirely.
  FrameRec* child = FrLookupChild(&ctx.frame->relation, m_childId);
  const bool floating = child && (child->style & (FR_STYLE_POPUP | FR_STYLE_OVERLAY));
  if (!ctx.applying && floating) return;
  // 2. The reference and its rectangle, widened to its band under 0x10.
  int32_t refIndex = -1;
  for (uint32_t i = ctx.placed.Count(); i-- > 0 && refIndex < 0;)
    if (m_reference == -1 || ctx.placed[i].childId == m_reference) refIndex = int32_t(i);
  FrRect R = {0, 0, 0, 0};
  uint32_t refRecorded = 0;
  if (refIndex >= 0) {
    R = ctx.placed[uint32_t(refIndex)].rect;
    refRecorded = ctx.placed[uint32_t(refIndex)].recorded;
    if (fl & FR_ITEM_BAND) {
      float lo, hi;
      ctx.ColumnBand(Column(refRecorded), &lo, &hi);
      if (fl & FR_ITEM_RIGHT_OF) R.x1 = hi;
      if (fl & FR_ITEM_LEFT_OF) R.x0 = lo;
      ctx.RowBand(Row(refRecorded), &lo, &hi);
      if (fl & FR_ITEM_ABOVE) R.y1 = hi;
      if (fl & FR_ITEM_BELOW) R.y0 = lo;
    }
  }
  const float refW = R.x1 - R.x0, refH = R.y1 - R.y0;
  // 3. The size.
  float w = 0, h = 0;
  if (child && (!(child->state & FR_STATE_UNDRAWABLE) || !(fl & FR_ITEM_HIDDEN_EMPTY))) {
    float aw, ah;
    if (floating) {
      aw = ah = 1;
    } else {
      aw = Available(fl, kAxisX, R.x0, R.x1, W, g);
      ah = Available(fl, kAxisY, R.y0, R.y1, H, g);
    }
    if (ctx.applying) {
      if (fl & FR_ITEM_FILL_WIDTH) w = aw;
      if (fl & FR_ITEM_FILL_HEIGHT) h = ah;
    }
    if (fl & FR_ITEM_AT_MOST_REF) {
      if (fl & kBeside) ah = std::min(ah, refH);
      if (fl & kAboveBelow) aw = std::min(aw, refW);
    }
    if (fl & FR_ITEM_AT_LEAST_REF) {
      if (fl & kBeside) ah = std::max(ah, refH);
      if (fl & kAboveBelow) aw = std::max(aw, refW);
    }
    if (fl & FR_ITEM_MATCH_REF) {
      if (fl & kBeside) h = refH;
      if (fl & kAboveBelow) w = refW;
    }
    if (w == 0 || h == 0) {
      const FrId childId = child->handlers.id;
      Vec2 pref = FrGetPreferredSize(childId, {w != 0 ? w : aw, h != 0 ? h : ah});
      // The child's handlers may have ended the container or the child.
      if (!FrIsValid(ctx.id)) return;
      child = FrIsValid(childId) ? FrFromId(childId) : nullptr;
      if (w == 0) w = pref.x;
      if (h == 0) h = pref.y;
      // Sized by its wish: a change of that wish lays its container out again.
      constexpr uint32_t kByWish = FR_STYLE_RELAYOUT_PARENT | FR_STYLE_REFRESH_PARENT;
      if (child && (child->style & kByWish) != kByWish) {
        child->style |= kByWish;
        FrHitInputsChanged();  // the hit test hands out a copy of the style word
      }
    }
    if (fl & FR_ITEM_AT_LEAST_REF) {
      if (fl & kBeside) h = std::max(h, refH);
      if (fl & kAboveBelow) w = std::max(w, refW);
    }
  }
  // 4.
  if (!ctx.applying) {
    if (fl & FR_ITEM_NO_MEASURE_WIDTH) w = 0;
    if (fl & FR_ITEM_NO_MEASURE_HEIGHT) h = 0;
  }
  w = std::max(w, 0.0f), h = std::max(h, 0.0f);
  // 5, 6. The region's flags and the position.
  const uint32_t r = fl & FR_ITEM_IN_CONTAINER ? fl : refRecorded;
  float x = Position(fl, r, kAxisX, R.x0, R.x1, w, W, g);
  float y = Position(fl, r, kAxisY, R.y0, R.y1, h, H, g);
  // 7. Kept inside, the near edge winning when it does not fit.
  if (child && !(child->style & FR_STYLE_POPUP)) {
    x = std::max(0.0f, std::min(x, W - w));
    y = std::max(0.0f, std::min(y, H - h));
  }
  // 8, 9.
  const FrRect box = {x, y, x + w, y + h};
  FrRect& region = ctx.regions[Region(r)];
  region = {std::min(region.x0, box.x0), std::min(region.y0, box.y0), std::max(region.x1, box.x1),
            std::max(region.y1, box.y1)};
  ctx.placed.Add(Placed{m_childId, box, r, fl, refIndex});
  // 10.
  if (ctx.applying && child) FrSetRect(child->handlers.id, {x, y}, {w, h});
}

// Each item in order; stops when a child's handlers end the container.
static void PlaceAll(FrLayoutContext& ctx) {
  for (uint32_t i = 0; i < ctx.frame->layoutItems.items.Count(); ++i) {
    ctx.frame->layoutItems.items[i]->PlaceOne(ctx);
    if (!FrIsValid(ctx.id)) return;
  }
}

void FrAddLayoutItem(FrId id, int32_t childId, uint32_t flags, int32_t reference) {
  EDASSERTMSG(id, "FrLayout: frame id 0");
  FrameRec* f = id ? FrFromIdOrNull(id) : nullptr;
  if (!f) return;
  if (f->layoutItems.items.IsEmpty()) flags |= FR_ITEM_IN_CONTAINER;
  f->layoutItems.items.Add(new FrLayoutItem(childId, flags, reference));
  f->extras |= FR_HAS_LAYOUT_ITEMS;
  FrRefreshPlacement(id);
  if (FrIsValid(id)) FrQueueLayout(f, 0);
}

void FrLayoutItemsApply(FrameRec* frame, Vec2 clientSize) {
  if (frame->layoutItems.items.IsEmpty()) return;
  FrLayoutContext ctx(frame, clientSize, true);
  PlaceAll(ctx);
}

Vec2 FrLayoutItemsMeasure(FrameRec* frame, Vec2 available) {
  if (frame->layoutItems.items.IsEmpty()) return {0, 0};
  FrLayoutContext ctx(frame, available, false);
  PlaceAll(ctx);
  if (!FrIsValid(ctx.id)) return {0, 0};
  const float G = ctx.gap;
  // A line of three regions, centre first: a used centre counts twice the
  // wider side. A region left empty by 0x40000 or 0x80000 still gives its
  // other dimension, without a gap.
  auto line = [G](const bool used[3], const float size[3]) {
    const uint32_t n = uint32_t(used[0]) + used[1] + used[2];
    if (n == 0) return 0.0f;
    return (used[0] ? size[0] + 2 * std::max(size[1], size[2]) : size[1] + size[2]) + G * float(n - 1);
  };
  float need[2] = {0, 0};
  for (uint32_t k = 0; k < 3; ++k) {
    bool used[3];
    float size[3];
    for (uint32_t j = 0; j < 3; ++j) {
      // Rows: regions k*3 + column (centre first); columns: the middle row in the centre's place.
      const uint32_t rowRegion = k * 3 + j;
      used[j] = ctx.RegionUsed(rowRegion), size[j] = ctx.RegionWidth(rowRegion);
    }
    need[0] = std::max(need[0], line(used, size));
    const uint32_t rows[3] = {1, 0, 2};  // middle, bottom, top
    for (uint32_t j = 0; j < 3; ++j) {
      const uint32_t colRegion = rows[j] * 3 + k;
      used[j] = ctx.RegionUsed(colRegion), size[j] = ctx.RegionHeight(colRegion);
    }
    need[1] = std::max(need[1], line(used, size));
  }
  // Items placed in the container beside another region's item need both regions.
  for (const Placed& p : ctx.placed) {
    if (!(p.flags & FR_ITEM_IN_CONTAINER) || !(p.flags & (kBeside | kAboveBelow)) || p.reference < 0) continue;
    const uint32_t e = Region(ctx.placed[uint32_t(p.reference)].recorded), f = Region(p.flags);
    if (p.flags & kBeside) {
      const float we = ctx.RegionWidth(e), wf = ctx.RegionWidth(f);
      need[0] = std::max(need[0], f % 3 == 0   ? wf + 2 * (we + G)
                                  : e % 3 == 0 ? we + 2 * (wf + G)
                                               : wf + we + G);
    }
    if (p.flags & kAboveBelow) {
      const float he = ctx.RegionHeight(e), hf = ctx.RegionHeight(f);
      need[1] = std::max(need[1], f / 3 == 1   ? hf + 2 * (he + G)
                                  : e / 3 == 1 ? he + 2 * (hf + G)
                                               : hf + he + G);
    }
  }
  return {need[0], need[1]};
}

void FrLayoutItemsDestroy(FrameRec* frame) {
  Array<FrLayoutItem*>& items = frame->layoutItems.items;
  while (!items.IsEmpty()) delete items.Pop();
}

FrLayoutItemsPart::~FrLayoutItemsPart() {
  while (!items.IsEmpty()) delete items.Pop();
}
