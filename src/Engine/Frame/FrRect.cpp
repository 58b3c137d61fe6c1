// Placement, rectangles and the layout pass: frames store how they are
// anchored to their parent; the pass of each draw turns that into outer,
// client and clip rectangles in root coordinates and tells the frames.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Frame/FrHoldApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Graphics/GrTransApi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

struct Metrics {
  float width = 1024, height = 768, unit = 1;
};
Metrics s_metrics;

// The frames waiting for the layout pass, oldest first: an array in that
// order, where a frame taken out before its turn leaves a hole. A frame's
// entry's place (base-relative) is kept by record index in a table of its
// own, so the pass queueing the children of a frame reads no line of
// theirs: in a large tree a child's record leaves the cache long before its
// turn, and queueing it read the line a second time in the pass. The place
// is not cleared when the frame leaves: a frame is queued when its place
// holds it, so taking a frame writes nothing of it, and a leaf laid out
// reads no line of its relation part. The taken front is dropped by moving
// the array, which no record hears of; holes further on are swept out, their
// frames renumbered, when they outnumber the frames. The array stays within
// a few times the frames queued.
struct LayoutQueue {
  FrameRec** entries = nullptr;  // lives as long as the program: records may outlive other statics
  uint32_t count = 0, capacity = 0;
  uint32_t next = 0;  // the entries before it are holes
  uint32_t base = 0;  // entries[i] holds the frame whose slot is base + i + 1
  uint32_t live = 0;  // frames queued
};
LayoutQueue s_queue;

// Refreshes asked for while a hold lasts, each frame once, in the order first
// asked: a batch of children made or removed refreshes their parent (and the
// ancestors it climbs to) once instead of once for each.
struct PlacementHold {
  uint32_t depth = 0;
  std::vector<FrId> ids;
};
PlacementHold s_hold;
constexpr uint32_t kQueueSlack = 64;

// Each record's place in the queue plus one, by record index; 0 before the
// frame is first queued. Grown as the record pool grows.
struct SlotTable {
  uint32_t* slots = nullptr;  // lives as long as the program, as the queue does
  uint32_t count = 0;
};
SlotTable s_slots;
[[gnu::always_inline]] inline uint32_t& SlotOf(const FrameRec* f) { return s_slots.slots[FrRecordIndex(f)]; }
// Room for every record the pool holds, the new ones never queued.
void SlotsCoverPool() {
  const uint32_t count = FrRecordCapacity();
  if (count <= s_slots.count) return;
  s_slots.slots = static_cast<uint32_t*>(MEMREALLOC(s_slots.slots, sizeof(uint32_t) * count, 0));
  std::fill(s_slots.slots + s_slots.count, s_slots.slots + count, 0u);
  s_slots.count = count;
}

// A place left behind may now be before the base (the index wraps past the
// end), past the end, or hold another frame.
[[gnu::always_inline]] inline bool QueuedAt(const FrameRec* f, uint32_t slot) {
  const uint32_t index = slot - 1 - s_queue.base;
  return slot != 0 && index < s_queue.count && s_queue.entries[index] == f;
}
bool Queued(const FrameRec* f) { return QueuedAt(f, SlotOf(f)); }
void QueueRemove(uint32_t index) {
  s_queue.entries[index] = nullptr;
  if (--s_queue.live == 0) s_queue.count = s_queue.next = s_queue.base = 0;
}
void QueueUnlink(FrameRec* f) { QueueRemove(SlotOf(f) - 1 - s_queue.base); }
// Room for one more entry: the front dropped or the holes swept out, the
// order kept, or a larger array.
[[gnu::noinline]] void QueueMakeRoom() {
  LayoutQueue& q = s_queue;
  uint32_t holes = q.count - q.next - q.live;
  bool dropFront = q.next >= kQueueSlack && q.next >= q.count / 2;
  // A base near its end starts again from 0 by a sweep.
  if ((holes >= kQueueSlack && holes > q.live) || (dropFront && q.base >= 0x80000000u)) {
    uint32_t kept = 0;
    for (uint32_t i = q.next; i < q.count; ++i) {
      FrameRec* f = q.entries[i];
      if (!f) continue;
      q.entries[kept++] = f;
      SlotOf(f) = kept;
    }
    q.count = kept, q.next = q.base = 0;
  } else if (dropFront) {
    std::memmove(q.entries, q.entries + q.next, sizeof(FrameRec*) * (q.count - q.next));
    q.count -= q.next, q.base += q.next, q.next = 0;
  }
  if (q.count < q.capacity) return;
  uint32_t capacity = std::max(kQueueSlack, q.capacity * 2);
  q.entries = static_cast<FrameRec**>(MEMREALLOC(q.entries, sizeof(FrameRec*) * capacity, 0));
  q.capacity = capacity;
}
[[gnu::always_inline]] inline void QueueAppend(FrameRec* f, uint32_t& slot) {
  if (s_queue.count == s_queue.capacity) [[unlikely]] QueueMakeRoom();
  s_queue.entries[s_queue.count++] = f;
  slot = s_queue.base + s_queue.count;
  ++s_queue.live;
}
// To the back of the queue, out of its place first when it is queued.
[[gnu::always_inline]] inline void Requeue(FrameRec* f) {
  uint32_t& slot = SlotOf(f);
  if (QueuedAt(f, slot)) QueueRemove(slot - 1 - s_queue.base);
  QueueAppend(f, slot);
}
// The oldest frame queued, out of the queue; there must be one. Inline: the
// pass takes every frame through here.
[[gnu::always_inline]] inline FrameRec* QueueTake() {
  while (!s_queue.entries[s_queue.next]) ++s_queue.next;
  const uint32_t index = s_queue.next++;  // a hole from here on
  FrameRec* f = s_queue.entries[index];
  QueueRemove(index);
  return f;
}
uint32_t s_live = 0;  // frames with a rectangle part, for the pass's cap

// The pass takes the queue in order, and in a large tree the records it
// reaches are rarely in the cache: while one frame is laid out, the lines of
// the frames a few places on are asked for, each step reading only lines
// asked for by the one before. Farthest, the record's first two lines; then
// its handler stack and, with children, its relation part's line; last its
// drawing-order node, where the clip is copied, and its kid list, which
// queueing its children reads. A hint only: the frames may be gone or leave
// the queue before their turn.
constexpr uint32_t kFetchRecord = 16, kFetchStack = 10, kFrRectFetchNode = 6;
[[gnu::always_inline]] inline const FrKidList* KidsOf(const FrameRec* f) {
  return f->extras & FR_HAS_CHILDREN ? f->relation.kids : nullptr;
}
// `ahead(distance)` is the frame that many places on, or null.
template <class Ahead>
[[gnu::always_inline]] inline void PrefetchAhead(Ahead ahead) {
  if (const FrameRec* f = ahead(kFetchRecord)) {
    __builtin_prefetch(f);
    __builtin_prefetch(reinterpret_cast<const char*>(f) + 64);
  }
  if (const FrameRec* f = ahead(kFetchStack)) {
    __builtin_prefetch(&f->handlers);
    if (f->extras & FR_HAS_CHILDREN) __builtin_prefetch(&f->relation);
  }
  if (const FrameRec* f = ahead(kFrRectFetchNode)) {
    if (const FrId id = f->handlers.id; id < g_frOrder.count) __builtin_prefetch(&g_frOrder.nodes[id], 1);
    if (const FrKidList* kids = KidsOf(f)) __builtin_prefetch(kids);
  }
}
[[gnu::noinline]] void PrefetchNearEnd() {
  PrefetchAhead([](uint32_t distance) -> const FrameRec* {
    const uint32_t i = s_queue.next + distance;
    return i < s_queue.count ? s_queue.entries[i] : nullptr;
  });
}
[[gnu::always_inline]] inline void PrefetchQueued() {
  // Most frames of a large pass are far from the end: one bound check then
  // serves the four look-ups.
  if (s_queue.next + kFetchRecord >= s_queue.count) [[unlikely]] return PrefetchNearEnd();
  FrameRec* const* ahead = s_queue.entries + s_queue.next;
  PrefetchAhead([ahead](uint32_t distance) -> const FrameRec* { return ahead[distance]; });
}

constexpr float kBigSize = 100000.0f;
constexpr float kTolerance = 0.1f;

FrameRec* FrRectRec(FrId id) {
  EDASSERTMSG(id, "FrApi: frame id 0");
  return id ? FrFromIdOrNull(id) : nullptr;
}
FrameRec* ParentOf(const FrameRec* frame) { return frame->parent; }
FrId FrRectIdOf(const FrameRec* frame) { return frame->handlers.id; }
bool Alive(FrId id) {
  const FrHandlerStack* s = FrStackFromIdOrNull(id);
  return s && !s->tearingDown;
}
// The same for a frame that was so when `tearDowns` was read: while no
// tear-down has begun since, it still is.
[[gnu::always_inline]] inline bool StillValid(FrId id, uint64_t tearDowns) {
  return g_frTearDowns == tearDowns || FrIsValid(id);
}
[[gnu::always_inline]] inline bool StillAlive(FrId id, uint64_t tearDowns) {
  return g_frTearDowns == tearDowns || Alive(id);
}

float Width(const FrRect& r) { return r.x1 - r.x0; }
float Height(const FrRect& r) { return r.y1 - r.y0; }
[[maybe_unused]] bool Differ(float a, float b) { return std::fabs(a - b) >= kTolerance; }
// The pass compares several rectangles per frame: all four edges at once
// where the machine can, each rectangle put in a register once (Quad). Like
// fabs, a difference that is not a number is no difference.
#if defined(__SSE2__)
using Quad = __m128;  // x0 y0 x1 y1
// Built from the four values: a rectangle just worked out is still in
// registers or in stores that a 16-byte load cannot be forwarded from.
[[gnu::always_inline]] inline Quad Built(const FrRect& r) { return _mm_setr_ps(r.x0, r.y0, r.x1, r.y1); }
// Loaded: a rectangle stored by an earlier step or frame.
[[gnu::always_inline]] inline Quad Kept(const FrRect& r) { return _mm_loadu_ps(&r.x0); }
[[gnu::always_inline]] inline void Put(FrRect* to, Quad q) { _mm_storeu_ps(&to->x0, q); }
[[gnu::always_inline]] inline int FarLanes(__m128 d) {
  const __m128 magnitude = _mm_and_ps(d, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));  // the sign cleared
  return _mm_movemask_ps(_mm_cmpge_ps(magnitude, _mm_set1_ps(kTolerance)));
}
[[gnu::always_inline]] inline bool Differ(Quad a, Quad b) { return FarLanes(_mm_sub_ps(a, b)) != 0; }
// Width and height in the low lanes, each worked out as Width and Height do.
[[gnu::always_inline]] inline __m128 Sizes(Quad e) { return _mm_sub_ps(_mm_movehl_ps(e, e), e); }
[[gnu::always_inline]] inline bool SizeDiffers(Quad a, Quad b) {
  return (FarLanes(_mm_sub_ps(Sizes(a), Sizes(b))) & 3) != 0;
}
// Exactly equal (a lane that is not a number is unequal).
[[gnu::always_inline]] inline bool Same(Quad a, Quad b) { return _mm_movemask_ps(_mm_cmpneq_ps(a, b)) == 0; }
// The same bits: in registers, where a comparison in memory would wait on
// the stores that just built the rectangle.
[[gnu::always_inline]] inline bool SameBits(Quad a, Quad b) {
  return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castps_si128(a), _mm_castps_si128(b))) == 0xFFFF;
}
// Whether they share some area: min(a.x1, b.x1) > max(a.x0, b.x0), the
// same for y (the lanes pick as std::min(a, b) and std::max(a, b) do).
[[gnu::always_inline]] inline bool Overlap(Quad a, Quad b) {
  const __m128 lo = _mm_max_ps(b, a), hi = _mm_min_ps(b, a);
  return (_mm_movemask_ps(_mm_cmpgt_ps(_mm_movehl_ps(hi, hi), lo)) & 3) == 3;
}
// A negative size collapsed to the far edge: x0 = std::min(x0, x1), the
// same for y (std::min(a, b) picks as _mm_min_ps(b, a) does).
[[gnu::always_inline]] inline Quad Collapsed(Quad q) {
  return _mm_shuffle_ps(_mm_min_ps(_mm_movehl_ps(q, q), q), q, _MM_SHUFFLE(3, 2, 1, 0));
}
// The rectangle less the insets on each side: x0 + m.x0 ... x1 - m.x1.
[[gnu::always_inline]] inline Quad Inset(Quad q, Quad m) {
  return _mm_shuffle_ps(_mm_add_ps(q, m), _mm_sub_ps(q, m), _MM_SHUFFLE(3, 2, 1, 0));
}
// Message 48's record: the place in the parent's client rectangle, the
// size, the parent's size.
[[gnu::always_inline]] inline void PlacedRecord(Quad outer, const FrRect& parentClient, float out[6]) {
  const Quad pc = Kept(parentClient);
  _mm_storeu_ps(out, _mm_movelh_ps(_mm_sub_ps(outer, pc), Sizes(outer)));
  _mm_storel_pi(reinterpret_cast<__m64*>(out + 4), Sizes(pc));
}
// Message 51's record: the client's size, then the outer rectangle relative
// to the client's first corner.
[[gnu::always_inline]] inline void SizedRecord(Quad outer, Quad client, float out[6]) {
  _mm_storel_pi(reinterpret_cast<__m64*>(out), Sizes(client));
  _mm_storeu_ps(out + 2, _mm_sub_ps(outer, _mm_movelh_ps(client, client)));
}
#else
using Quad = FrRect;
Quad Built(const FrRect& r) { return r; }
Quad Kept(const FrRect& r) { return r; }
void Put(FrRect* to, Quad q) { *to = q; }
bool Differ(const FrRect& a, const FrRect& b) {
  return Differ(a.x0, b.x0) || Differ(a.y0, b.y0) || Differ(a.x1, b.x1) || Differ(a.y1, b.y1);
}
bool SizeDiffers(const FrRect& a, const FrRect& b) {
  return Differ(Width(a), Width(b)) || Differ(Height(a), Height(b));
}
bool Same(const FrRect& a, const FrRect& b) { return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1; }
bool SameBits(const FrRect& a, const FrRect& b) { return !std::memcmp(&a, &b, sizeof a); }
bool Overlap(const FrRect& a, const FrRect& b) {
  return std::min(a.x1, b.x1) > std::max(a.x0, b.x0) && std::min(a.y1, b.y1) > std::max(a.y0, b.y0);
}
FrRect Collapsed(FrRect r) {
  r.x0 = std::min(r.x0, r.x1), r.y0 = std::min(r.y0, r.y1);
  return r;
}
FrRect Inset(const FrRect& r, const FrRect& m) { return {r.x0 + m.x0, r.y0 + m.y0, r.x1 - m.x1, r.y1 - m.y1}; }
void SizedRecord(const FrRect& r, const FrRect& c, float out[6]) {
  const float record[6] = {Width(c), Height(c), r.x0 - c.x0, r.y0 - c.y0, r.x1 - c.x0, r.y1 - c.y0};
  std::memcpy(out, record, sizeof record);
}
void PlacedRecord(const FrRect& r, const FrRect& pc, float out[6]) {
  const float record[6] = {r.x0 - pc.x0, r.y0 - pc.y0, Width(r), Height(r), Width(pc), Height(pc)};
  std::memcpy(out, record, sizeof record);
}
#endif
void CheckRect(const FrRect* r) {
  EDASSERTMSG(r, "FrRect: null rectangle");
  EDASSERTMSG(r->x0 <= r->x1 && r->y0 <= r->y1, "RtlMath: ill-formed rectangle");
}

Vec2 ClientSize(const FrameRec* frame) { return {Width(frame->rect.client), Height(frame->rect.client)}; }
// The parent's client size; the screen for the root.
Vec2 ParentClientSize(const FrameRec* frame) {
  const FrameRec* parent = ParentOf(frame);
  return parent ? ClientSize(parent) : Vec2{s_metrics.width, s_metrics.height};
}

float SnapOutDown(float v) { return std::floor(v / s_metrics.unit + 0.01f) * s_metrics.unit; }
float SnapOutUp(float v) { return std::ceil(v / s_metrics.unit - 0.01f) * s_metrics.unit; }
FrRect SnapOutwards(const FrRect& r) { return {SnapOutDown(r.x0), SnapOutDown(r.y0), SnapOutUp(r.x1), SnapOutUp(r.y1)}; }
FrRect Screen() { return {0, 0, s_metrics.width, s_metrics.height}; }

// Siblings are laid out one after another and share the parent's clip: the
// last visible area is kept for the same clip. A new pixel unit forgets it
// by a clip that is not a number, which equals no clip.
struct VisibleCache {
  FrRect clip, area;
};
constexpr FrRect kNoClip = {NAN, NAN, NAN, NAN};
VisibleCache s_visible = {kNoClip, {}};

// The area a frame can be seen in: its parent's clip rectangle grown to whole
// pixels, or the screen for popups, overlays and the root.
[[gnu::always_inline]] inline Quad VisibleQuad(const FrameRec* frame) {
  const FrameRec* parent = ParentOf(frame);
  if (!parent || (FrDrawStyle(frame) & (FR_STYLE_POPUP | FR_STYLE_OVERLAY))) return Built(Screen());
  const FrRect& clip = parent->rect.clip;
  if (!Same(Kept(s_visible.clip), Kept(clip))) {
    s_visible.clip = clip;
    s_visible.area = SnapOutwards(clip);
    return Built(s_visible.area);  // just stored: not loaded back yet
  }
  return Kept(s_visible.area);
}
FrRect VisibleArea(const FrameRec* frame) {
  FrRect area;
  Put(&area, VisibleQuad(frame));
  return area;
}

// One axis of the anchor rules: the two edges from the two offsets.
void AxisEdges(bool minSet, bool maxSet, float lo, float hi, float size, float* e0, float* e1) {
  if (minSet && maxSet) {
    *e0 = lo, *e1 = std::max(lo, size - hi);
  } else if (minSet) {
    *e0 = lo, *e1 = hi;
  } else if (maxSet) {
    *e0 = size - lo, *e1 = size - hi;
  } else {
    *e0 = size / 2 - lo, *e1 = size / 2 + hi;
  }
}
// The inverse: offsets that give the edges (pos, pos + len).
void AxisOffsets(bool minSet, bool maxSet, float pos, float len, float size, float* lo, float* hi) {
  if (minSet && maxSet) {
    *lo = pos, *hi = size - pos - len;
  } else if (minSet) {
    *lo = pos, *hi = pos + len;
  } else if (maxSet) {
    *lo = size - pos, *hi = size - pos - len;
  } else {
    *lo = size / 2 - pos, *hi = pos + len - size / 2;
  }
}

// The placement rectangle relative to the parent's client rectangle.
[[gnu::always_inline]] inline FrRect PlacementRect(const FrameRec* frame) {
  if (!ParentOf(frame)) return Screen();
  const FrPlacement& p = frame->rect.placement;
  Vec2 ps = ParentClientSize(frame);
  float l, r, b, t;
  AxisEdges(p.flags & FR_ANCHOR_MIN_X, p.flags & FR_ANCHOR_MAX_X, p.minX, p.maxX, ps.x, &l, &r);
  AxisEdges(p.flags & FR_ANCHOR_MIN_Y, p.flags & FR_ANCHOR_MAX_Y, p.minY, p.maxY, ps.y, &b, &t);
  return {std::min(l, r), std::min(b, t), r, t};
}

// One axis of the width and height setters.
void SetAxisLength(bool minSet, bool maxSet, float* lo, float* hi, float len) {
  if (len < 0) len = 1;
  if (minSet && maxSet) return;
  if (minSet) {
    *hi = *lo + len;
  } else if (maxSet) {
    *lo = *hi + len;
  } else {
    float c = (*hi - *lo) / 2;
    *lo = len / 2 - c, *hi = c + len / 2;
  }
}

// The children in creation order.
void QueueChildren(FrameRec* frame) {
  if (!(frame->extras & FR_HAS_CHILDREN) || !frame->relation.kids) return;
  FrKidList& kids = *frame->relation.kids;
  FrameRec* const* entries = kids.Entries();
  for (uint32_t i = 0; i < kids.count; ++i)
    if (FrameRec* c = entries[i]) Requeue(c);
}

void ResetTree(FrameRec* frame) {
  FrId id = FrRectIdOf(frame);
  FrSetFlags(frame, 0, FR_STATE_LAID_OUT, 0);
  if (!FrIsValid(id)) return;  // a state hook ended it
  frame->rect.client = frame->rect.clip = frame->rect.outer = FrRect{};
  FrOrderSetClip(id, frame->rect.clip);
  FrHitInputsChanged();
  FrQueueLayout(frame, 0);
  for (FrRelationPart* c = FrRelate(&frame->relation, FR_REL_FIRST, nullptr); c;
       c = FrRelate(&frame->relation, FR_REL_NEXT, c))
    ResetTree(c->frame);
}

// Stacks 0 and 1 to identity, then r onto -f..f on stack 0.
void Project(const FrRect& r) {
  GrTransIdentity(GR_STACK_PROJECTION);
  GrTransIdentity(GR_STACK_VIEW);
  float w = Width(r), h = Height(r);
  if (!(w > 0 && h > 0)) return;
  float f = GrTransScreenToWorld(1, 0, 0).z;
  Vec3 s = {2 / w * f, 2 / h * f, f};
  float cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
  GrTransScaleTranslate(GR_STACK_PROJECTION, s, {-cx * s.x, -cy * s.y, 0});
}
void Origin(const FrameRec* frame) {
  GrTransIdentity(GR_STACK_VIEW);
  Vec2 o = FrSnapPoint({frame->rect.client.x0, frame->rect.client.y0});
  GrTransTranslate(GR_STACK_VIEW, {o.x, o.y, 1});
}

// The common part of FrPlaceInRect and FrMeasureInRect; false after an assertion.
bool LayoutInRect(FrId id, uint32_t flags, FrRect* rect, FrSizeSpec* spec, bool apply) {
  CheckRect(rect);
  FrameRec* frame = FrRectRec(id);
  if (!frame) return false;
  FrSizeSpec none = {};
  FrSizeSpec& s = spec ? *spec : none;
  EDASSERTMSG(s.flags < 64, "FrRect: size specification flags out of range");
  Vec2 avail = {(s.flags & 1) ? s.width : Width(*rect), (s.flags & 8) ? s.height : Height(*rect)};
  bool fixedW = (flags & FR_PLACE_FILL_X) || (s.flags & 1), fixedH = (flags & FR_PLACE_FILL_Y) || (s.flags & 8);
  Vec2 pref = {0, 0};
  if (!(fixedW && fixedH)) pref = FrGetPreferredSize(id, avail);
  auto pick = [&](uint32_t fill, uint32_t exact, uint32_t most, uint32_t least, float rectLen, float given,
                  float preferred) {
    if (flags & fill) return rectLen;
    if (s.flags & exact) return given;
    if (s.flags & most) return std::min(given, preferred);
    if (s.flags & least) return std::max(given, preferred);
    return preferred;
  };
  float w = pick(FR_PLACE_FILL_X, 1, 2, 4, Width(*rect), s.width, pref.x);
  float h = pick(FR_PLACE_FILL_Y, 8, 0x10, 0x20, Height(*rect), s.height, pref.y);
  // Against the low edge (or filling), the high edge, or centred.
  auto edge = [flags](uint32_t low, uint32_t high, float lo, float hi, float len, const char* none) {
    if (flags & low) return lo;
    if (flags & high) return hi - len;
    if (flags & FR_PLACE_CENTRE) return lo + (hi - lo - len) / 2;
    EdAssertFail(none, __FILE__, __LINE__);
  };
  float x = edge(FR_PLACE_MIN_X | FR_PLACE_FILL_X, FR_PLACE_MAX_X, rect->x0, rect->x1, w,
                 "No horizontal placement flags were specified.");
  float y = edge(FR_PLACE_MIN_Y | FR_PLACE_FILL_Y, FR_PLACE_MAX_Y, rect->y0, rect->y1, h,
                 "No vertical placement flags were specified.");
  if (apply) FrSetRect(id, {x, y}, {w, h});
  if (flags & FR_PLACE_USE_X) {
    if (flags & FR_PLACE_FILL_X)
      rect->x0 = rect->x1 = (rect->x0 + rect->x1) / 2;
    else
      FrInsetRect(flags & 0xC, rect, w);
  }
  if (flags & FR_PLACE_USE_Y) {
    if (flags & FR_PLACE_FILL_Y)
      rect->y0 = rect->y1 = (rect->y0 + rect->y1) / 2;
    else
      FrInsetRect(flags & 0x11, rect, h);
  }
  s.x = x, s.y = y, s.outWidth = w, s.outHeight = h;
  return true;
}

}  // namespace

// ---- The rectangle part ------------------------------------------------------------

void FrRectConstruct(FrameRec* frame, FrameRec*) {
  FrRectPart& r = frame->rect;
  SlotsCoverPool();
  SlotOf(frame) = 0;  // the record's last frame may have left its place behind
  r.placement = {FR_ANCHOR_FORM, 0, 0, 0, 0};
  r.client = r.clip = r.outer = FrRect{};
  FrHitInputsChanged();
  r.maxWidth = r.maxHeight = r.minWidth = r.minHeight = 0;
  r.scrollX = r.scrollY = 0;
  QueueAppend(frame, SlotOf(frame));
  ++s_live;
}

// Creation and destruction of a child with style 0x200 or 0x100 change what
// its parent needs.
// A parent that is being destroyed needs nothing: its own end tells its
// parent, and a list of thousands of children climbed to the live ancestors
// once for each child it released.
static void TellParent(FrameRec* frame) {
  FrameRec* parent = ParentOf(frame);
  if (!parent || (parent->state & FR_STATE_DESTROYING)) return;
  if (frame->style & FR_STYLE_REFRESH_PARENT) FrRefreshPlacement(FrRectIdOf(parent));
  if (frame->style & FR_STYLE_RELAYOUT_PARENT) FrQueueLayout(parent, 1);
}

void FrRectAttach(FrameRec* frame) { TellParent(frame); }

void FrRectDestroy(FrameRec* frame) {
  TellParent(frame);
  if (Queued(frame)) QueueUnlink(frame);
  --s_live;
}

void FrRectTestReset() {
  while (s_queue.live) QueueTake();
  MemFree(s_queue.entries);
  s_queue = LayoutQueue{};
  s_live = 0;
  s_metrics = Metrics{};
  s_hold = PlacementHold{};
  s_visible.clip = kNoClip;
  FrHitInputsChanged();
}

void FrRectSetScreenMetrics(float width, float height, float unit) {
  s_metrics = {width, height, unit};
  s_visible.clip = kNoClip;
  FrHitInputsChanged();  // the visible areas snap to the unit
}

// The caller holds a live frame; only the state hook of a full request can end it.
void FrQueueLayout(FrameRec* frame, int full) {
  // A frame already marked needs no second mark: a list of thousands of
  // children asks its parent again for each, and every mark tells the state's
  // listeners of a change none of them reacts to when the bit was set already.
  if (full && !(frame->state & FR_STATE_RELAYOUT)) {
    FrId id = FrRectIdOf(frame);
    FrSetFlags(frame, FR_STATE_RELAYOUT, 0, 0);
    if (!FrIsValid(id)) return;  // a state hook may have ended it
  }
  Requeue(frame);
}

void FrResetLayout(FrameRec* root) { ResetTree(root); }

// ---- Placement ---------------------------------------------------------------------

void FrPlaceByAnchors(FrameRec* frame, Vec2 pos, Vec2 size, uint32_t flags) {
  if (!ParentOf(frame)) return;
  FrPlacement& p = frame->rect.placement;
  Vec2 ps = ParentClientSize(frame);
  FrPlacement next = {flags, 0, 0, 0, 0};
  AxisOffsets(flags & FR_ANCHOR_MIN_X, flags & FR_ANCHOR_MAX_X, pos.x, size.x, ps.x, &next.minX, &next.maxX);
  AxisOffsets(flags & FR_ANCHOR_MIN_Y, flags & FR_ANCHOR_MAX_Y, pos.y, size.y, ps.y, &next.minY, &next.maxY);
  // A frame placed where it already is needs no layout pass: callers that
  // place hundreds of frames every frame would otherwise lay each out again.
  if (p.flags == next.flags && p.minX == next.minX && p.minY == next.minY && p.maxX == next.maxX &&
      p.maxY == next.maxY)
    return;
  p = next;
  FrQueueLayout(frame, 0);
}

void FrSetRect(FrId id, Vec2 pos, Vec2 size) { FrSetRectAnchored(id, pos, size, FR_ANCHOR_MIN_X | FR_ANCHOR_MIN_Y); }

void FrSetRectAnchored(FrId id, Vec2 pos, Vec2 size, uint32_t flags) {
  if (FrameRec* f = FrRectRec(id)) FrPlaceByAnchors(f, pos, size, flags);
}

void FrSetPos(FrId id, Vec2 pos) {
  FrameRec* f = FrRectRec(id);
  if (!f) return;
  FrRect pr = PlacementRect(f);
  FrPlaceByAnchors(f, pos, {Width(pr), Height(pr)}, FR_ANCHOR_MIN_X | FR_ANCHOR_MIN_Y);
}

void FrSetPosFromTop(FrameRec* frame, Vec2 offset) {
  FrRect pr = PlacementRect(frame);
  float h = Height(pr);
  Vec2 ps = ParentClientSize(frame);
  FrPlaceByAnchors(frame, {offset.x, ps.y - offset.y - h}, {Width(pr), h}, FR_ANCHOR_MIN_X | FR_ANCHOR_MAX_Y);
}

Vec2 FrGetTopLeftOffset(const FrameRec* frame) {
  const FrameRec* parent = ParentOf(frame);
  FrRect pc = parent ? parent->rect.client : Screen();
  return {frame->rect.outer.x0 - pc.x0, pc.y1 - frame->rect.outer.y1};
}

static void SetLength(FrId id, bool vertical, float len) {
  FrameRec* f = FrRectRec(id);
  if (!f) return;
  FrPlacement& p = f->rect.placement;
  if (vertical)
    SetAxisLength(p.flags & FR_ANCHOR_MIN_Y, p.flags & FR_ANCHOR_MAX_Y, &p.minY, &p.maxY, len);
  else
    SetAxisLength(p.flags & FR_ANCHOR_MIN_X, p.flags & FR_ANCHOR_MAX_X, &p.minX, &p.maxX, len);
  FrQueueLayout(f, 0);
}

void FrSetWidth(FrId id, float width) { SetLength(id, false, width); }
void FrSetHeight(FrId id, float height) { SetLength(id, true, height); }

void FrSetSize(FrId id, Vec2 size) {
  FrSetWidth(id, size.x);
  FrSetHeight(id, size.y);
}

void FrSetPlacement(FrId id, const FrPlacement* placement) {
  EDASSERTMSG(placement, "FrApi: null placement");
  FrameRec* f = FrRectRec(id);
  if (!f || !placement) return;
  f->rect.placement = *placement;
  FrQueueLayout(f, 0);
}

void FrGetPlacement(FrId id, FrPlacement* out) {
  EDASSERTMSG(out, "FrApi: null placement");
  FrameRec* f = FrRectRec(id);
  if (f && out) *out = f->rect.placement;
}

void FrSetScrollOffset(FrId id, Vec2 offset) {
  FrameRec* f = FrRectRec(id);
  if (!f) return;
  auto x = int16_t(std::lround(offset.x)), y = int16_t(std::lround(offset.y));
  bool scrolled = FrTestFlags(f, FR_STATE_SCROLLED);
  if (scrolled && x == f->rect.scrollX && y == f->rect.scrollY) return;
  f->rect.scrollX = x, f->rect.scrollY = y;
  if (!scrolled) {
    FrSetFlags(f, FR_STATE_SCROLLED, 0, 0);
    if (!FrIsValid(id)) return;
    FrQueueLayout(f, 0);
  }
  QueueChildren(f);
}

// The size limits keep the low 16 bits of each value.
static void SetLimit(FrId id, uint16_t FrRectPart::*w, uint16_t FrRectPart::*h, uint32_t width, uint32_t height) {
  FrameRec* f = FrRectRec(id);
  if (!f) return;
  if (uint16_t(width) == f->rect.*w && uint16_t(height) == f->rect.*h) return;
  f->rect.*w = uint16_t(width), f->rect.*h = uint16_t(height);
  FrQueueLayout(f, 0);
}

void FrSetMinSize(FrId id, uint32_t width, uint32_t height) {
  SetLimit(id, &FrRectPart::minWidth, &FrRectPart::minHeight, width, height);
}

void FrSetMaxSize(FrId id, uint32_t width, uint32_t height) {
  SetLimit(id, &FrRectPart::maxWidth, &FrRectPart::maxHeight, width, height);
}

[[gnu::always_inline]] static inline Vec2 MinSizeOf(const FrameRec* f) {
  Vec2 m = {float(f->rect.minWidth), float(f->rect.minHeight)};
  if ((m.x == 0 || m.y == 0) && FrFormHasItem(f)) {
    Vec2 form = FrFormMinSize(f);
    if (m.x == 0) m.x = form.x;
    if (m.y == 0) m.y = form.y;
  }
  return m;
}

Vec2 FrGetMaxSize(FrId id) {
  FrameRec* f = FrRectRec(id);
  return f ? Vec2{float(f->rect.maxWidth), float(f->rect.maxHeight)} : Vec2{0, 0};
}

Vec2 FrGetMinSize(FrId id) {
  FrameRec* f = FrRectRec(id);
  return f ? MinSizeOf(f) : Vec2{0, 0};
}

[[gnu::always_inline]] static inline FrRect MarginsOf(FrameRec* f) {
  float m[4] = {0, 0, 0, 0};
  FrSendToTopInline(&f->handlers, FR_MSG_MARGINS, 0, reinterpret_cast<uintptr_t>(m));
  return {m[0], m[1], m[2], m[3]};
}

FrRect FrGetMargins(FrId id) {
  FrameRec* f = FrRectRec(id);
  return f ? MarginsOf(f) : FrRect{};
}

FrRect FrGetClipRect(FrId id) {
  FrameRec* f = FrRectRec(id);
  return f ? f->rect.clip : FrRect{};
}

Vec2 FrGetPreferredSize(FrId id, Vec2 avail) {
  FrameRec* f = FrRectRec(id);
  if (!f) return {0, 0};
  Vec2 min = FrGetMinSize(id);
  avail.x = avail.x > 0 ? std::max(avail.x, min.x) : kBigSize;
  avail.y = avail.y > 0 ? std::max(avail.y, min.y) : kBigSize;
  FrRect m = FrGetMargins(id);
  if (!FrIsValid(id)) return {0, 0};
  avail.x = std::max(0.0f, avail.x - m.x0 - m.x1);
  avail.y = std::max(0.0f, avail.y - m.y0 - m.y1);
  Vec2 answer = {0, 0};
  FrPreferredSizeRec rec = {avail.x, avail.y, &answer};
  FrSendToTop(&f->handlers, FR_MSG_PREFERRED_SIZE, reinterpret_cast<uintptr_t>(&rec), 0);
  if (!FrIsValid(id)) return {0, 0};
  if (answer.x == 0 || answer.y == 0) {
    Vec2 d = FrFormDefaultSize(f);
    if (answer.x == 0) answer.x = std::min(d.x, avail.x);
    if (answer.y == 0) answer.y = std::min(d.y, avail.y);
  }
  if (answer.x == 0 || answer.y == 0) {
    Vec2 items = FrLayoutItemsMeasure(f, avail);
    if (answer.x == 0) answer.x = items.x;
    if (answer.y == 0) answer.y = items.y;
  }
  return {answer.x + m.x0 + m.x1, answer.y + m.y0 + m.y1};
}

Vec2 FrGetNaturalSize(FrId id) { return FrGetPreferredSize(id, {0, 0}); }

void FrGetGeometry(FrId id, Vec2* pos, Vec2* size, Vec2* parentSize, uint32_t* flags) {
  FrameRec* f = id ? FrFromIdOrNull(id) : FrGetRootRec();
  if (!f) return;
  const FrameRec* parent = ParentOf(f);
  const FrRect& o = f->rect.outer;
  if (pos) *pos = parent ? Vec2{o.x0 - parent->rect.client.x0, o.y0 - parent->rect.client.y0} : Vec2{0, 0};
  if (size) *size = {Width(o), Height(o)};
  if (parentSize) *parentSize = ParentClientSize(f);
  if (flags) *flags = f->rect.placement.flags;
}

Vec2 FrGetScreenSize() { return {s_metrics.width, s_metrics.height}; }


void FrHoldPlacement() { ++s_hold.depth; }

namespace {

// The frames a release of held refreshes has refreshed. A batch is mostly a
// handful of frames (one entry and its parts): a look through them finds the
// repeats without building a set each time.
class FrRectRefreshed {
 public:
  // False when the frame was refreshed already.
  bool Insert(FrId id) {
    if (many_.empty()) {
      if (std::find(few_, few_ + count_, id) != few_ + count_) return false;
      if (count_ < kFew) return few_[count_++] = id, true;
      many_.insert(few_, few_ + count_);
    }
    return many_.insert(id).second;
  }

 private:
  static constexpr uint32_t kFew = 16;
  FrId few_[kFew];
  uint32_t count_ = 0;
  std::unordered_set<FrId> many_;
};

// A refresh: the parent first when the frame's placement is part of it, then
// the parent told. Within a release (`batch` set) each frame is refreshed
// once: the refreshes of a parent's children climb to it and its ancestors,
// who were refreshed after every held change already. A refresh a handler
// asks for meanwhile comes through FrRefreshPlacement and runs whole.
void FrRectRefresh(FrId id, FrRectRefreshed* batch) {
  if (s_hold.depth) {
    EDASSERTMSG(id, "FrApi: frame id 0");
    // Most asks repeat the last one (the same list for each of its items).
    if (s_hold.ids.empty() || s_hold.ids.back() != id) s_hold.ids.push_back(id);
    return;
  }
  if (batch && !batch->Insert(id)) return;
  FrameRec* f = FrRectRec(id);
  if (!f) return;
  if (FrameRec* parent = ParentOf(f)) {
    if ((f->style & FR_STYLE_REFRESH_PARENT) && !(parent->state & FR_STATE_DESTROYING))
      FrRectRefresh(FrRectIdOf(parent), batch);
    if (!FrIsValid(id)) return;
    if (f->style & FR_STYLE_RELAYOUT_PARENT) FrQueueLayout(parent, 1);
    FrNotifyParentInt(&f->handlers, FR_NOTIFY_PLACEMENT, 0, 0);
    if (!FrIsValid(id)) return;
  }
  FrRect pr = PlacementRect(f);
  Vec2 formSize = FrFormItemSize(f, ParentClientSize(f));
  if ((Width(pr) == 0 && formSize.x == 0) || (Height(pr) == 0 && formSize.y == 0)) FrQueueLayout(f, 0);
}

}  // namespace

void FrReleasePlacement() {
  EDASSERTMSG(s_hold.depth, "FrRect: a placement release without its hold");
  if (--s_hold.depth || s_hold.ids.empty()) return;
  std::vector<FrId> ids;
  ids.swap(s_hold.ids);
  // The refreshes of the held frames may ask for more; those run at once.
  FrRectRefreshed done;
  for (const FrId id : ids) FrRectRefresh(id, &done);
  // The next batch reuses the room unless a refresh began one of its own.
  ids.clear();
  if (s_hold.ids.empty()) ids.swap(s_hold.ids);
}

void FrRefreshPlacement(FrId id) { FrRectRefresh(id, nullptr); }

void FrRequestLayout(FrId id) {
  if (FrameRec* f = FrRectRec(id)) FrQueueLayout(f, 1);
}

// ---- The layout pass ---------------------------------------------------------------

// The pass inlines both steps: one call each per frame is much of its cost.
[[gnu::always_inline]] static inline FrRect ComputeOuterRect(FrameRec* frame) {
  FrameRec* parent = ParentOf(frame);
  if (!parent) return Screen();
  if (frame->style & FR_STYLE_FILL) return parent->rect.client;
  FrId id = FrRectIdOf(frame);
  FrRect pr = PlacementRect(frame);
  float w = Width(pr), h = Height(pr);
  Vec2 ps = ClientSize(parent);
  auto psRounded = [ps] { return Vec2{std::round(ps.x), std::round(ps.y)}; };
  if (w == 0 || h == 0) {
    Vec2 item = FrFormItemSize(frame, psRounded());
    if (w == 0) w = item.x;
    if (h == 0) h = item.y;
  }
  if (w == 0 || h == 0) {
    Vec2 pref = FrGetPreferredSize(id, {w != 0 ? w : s_metrics.width, h != 0 ? h : s_metrics.height});
    if (!FrIsValid(id)) return {};
    if (w == 0) w = pref.x;
    if (h == 0) h = pref.y;
  }
  Vec2 min = MinSizeOf(frame);
  w = std::max(w, min.x), h = std::max(h, min.y);
  float px = 0, py = 0;
  const uint32_t flags = frame->rect.placement.flags;
  if (!(flags & FR_ANCHOR_FORM)) {
    px = pr.x0, py = pr.y0;
    if ((flags & FR_ANCHOR_MAX_Y) && Height(pr) == 0) py -= h;
  } else if (FrFormHasItem(frame)) {
    const FrRect& pc = parent->rect.client;
    Vec2 topLeft = {std::round(pc.x0), std::round(s_metrics.height - pc.y1)};
    Vec2 at = FrFormItemPos(frame, topLeft, psRounded(), {std::round(w), std::round(h)});
    px = at.x, py = ps.y - at.y - h;
  }
  float x0, y0;
  if ((frame->style & (FR_STYLE_MODAL | FR_STYLE_POPUP)) == (FR_STYLE_MODAL | FR_STYLE_POPUP)) {
    x0 = s_metrics.width / 2 - w / 2, y0 = s_metrics.height / 2 - h / 2;
  } else {
    x0 = parent->rect.client.x0 + parent->rect.scrollX + px;
    y0 = parent->rect.client.y0 + parent->rect.scrollY + py;
  }
  FrRect r = {x0, y0, x0 + w, y0 + h};
  // A negative size (margins larger than the wish) collapses to the far edge.
  r.x0 = std::min(r.x0, r.x1), r.y0 = std::min(r.y0, r.y1);
  return r;
}

[[gnu::always_inline]] static inline void ApplyOuterRect(FrameRec* frame, FrRect r) {
  FrId id = FrRectIdOf(frame);
  const uint64_t tearDowns = g_frTearDowns;
  FrameRec* parent = ParentOf(frame);
  FrRectPart& part = frame->rect;
  const float W = s_metrics.width, H = s_metrics.height;
  if (frame->style & FR_STYLE_POPUP) {
    auto keepOn = [](float& a, float& b, float limit) {
      if (a < 0) {
        b -= a, a = 0;
      } else if (b > limit) {
        a -= b - limit, b = limit;
      }
      a = std::clamp(a, 0.0f, limit), b = std::clamp(b, 0.0f, limit);
    };
    keepOn(r.x0, r.x1, W);
    keepOn(r.y0, r.y1, H);
  }
  const Quad outer = Built(r), outerWas = Kept(part.outer);
  const bool outerMoved = Differ(outer, outerWas);
  const bool outerResized = SizeDiffers(outer, outerWas);
  if (!Same(outer, outerWas)) FrHitInputsChanged();
  Put(&part.outer, outer);

  const bool overlap = Overlap(outer, VisibleQuad(frame));
  if (overlap == bool(FrTestFlags(frame, FR_STATE_CLIPPED))) {
    FrSetFlags(frame, overlap ? 0 : FR_STATE_CLIPPED, overlap ? FR_STATE_CLIPPED : 0, 0);
    if (!StillValid(id, tearDowns)) return;
  }

  FrRect m = MarginsOf(frame);
  if (!StillValid(id, tearDowns)) return;
  const Quad client = Collapsed(Inset(outer, Built(m))), clientWas = Kept(part.client);
  const bool clientMoved = Differ(client, clientWas);
  const bool clientResized = SizeDiffers(client, clientWas);
  Put(&part.client, client);

  Quad clip;
  if (parent && !(frame->style & (FR_STYLE_CLIP | FR_STYLE_POPUP | FR_STYLE_OVERLAY)) &&
      !FrTestFlags(frame, FR_STATE_SCROLLED)) {
    clip = Kept(parent->rect.clip);  // as stored, well-formed already
  } else {
    FrRect own = Screen();
    if (parent && ((frame->style & FR_STYLE_CLIP) || FrTestFlags(frame, FR_STATE_SCROLLED))) {
      const FrRect &pc = parent->rect.clip, &c = part.client;
      own = {std::max(pc.x0, c.x0), std::max(pc.y0, c.y0), std::min(pc.x1, c.x1), std::min(pc.y1, c.y1)};
    }
    clip = Collapsed(Built(own));
  }
  const Quad clipWas = Kept(part.clip);
  const bool clipChanged = Differ(clip, clipWas);
  // To the bit, unlike Differ: the hit test (the children's visible area) and
  // the drawing order keep copies of the clip, which follow every change.
  const bool clipCopied = SameBits(clip, clipWas);
  Put(&part.clip, clip);
  if (!clipCopied) {
    FrHitInputsChanged();
    FrOrderSetClip(id, part.clip);
  }

  if (FrContentHears(frame, outerResized ? 2 : 3)) {
    FrContentNotify(frame, outerResized ? 2 : 3, 0);
    if (!StillValid(id, tearDowns)) return;
  }
  const uint32_t clientKind = clientResized ? 0 : 1;
  if ((clientResized || clientMoved || clipChanged) && FrContentHears(frame, clientKind)) {
    FrContentNotify(frame, clientKind, 0);
    if (!StillValid(id, tearDowns)) return;
  }

  // Most frames are leaves: only a parent pays for the call and the registers it clobbers.
  if ((clientMoved || clipChanged) && (frame->extras & FR_HAS_CHILDREN)) QueueChildren(frame);

  if (clientResized || FrTestFlags(frame, FR_STATE_RELAYOUT)) {
    if (FrTestFlags(frame, FR_STATE_RELAYOUT)) {
      FrSetFlags(frame, 0, FR_STATE_RELAYOUT, 0);
      if (!StillValid(id, tearDowns)) return;
    }
    float sized[6];
    SizedRecord(outer, client, sized);
    FrSendToTopInline(&frame->handlers, FR_MSG_SIZE_CHANGED, reinterpret_cast<uintptr_t>(sized), 0);
    if (!StillValid(id, tearDowns)) return;
  }

  if ((!outerMoved && FrTestFlags(frame, FR_STATE_LAID_OUT)) || !parent) return;
  float placed[6];
  PlacedRecord(outer, parent->rect.client, placed);
  FrSendToTopInline(&frame->handlers, FR_MSG_PLACED, reinterpret_cast<uintptr_t>(placed), 0);
}

FrRect FrComputeOuterRect(FrameRec* frame) { return ComputeOuterRect(frame); }
void FrApplyOuterRect(FrameRec* frame, FrRect r) { ApplyOuterRect(frame, r); }

void FrLayoutPass() {
  // Handlers that queue each other for ever would hold the draw: one pass
  // lays out a bounded number of frames and leaves the rest for the next.
  uint32_t budget = 4 * s_live + 64;
  while (s_queue.live) {
    if (budget == 0) {
      LogMsg(1, "Frame: layout pass stopped with %u frames queued", s_queue.live);
      return;
    }
    --budget;
    FrameRec* frame = QueueTake();
    PrefetchQueued();
    FrameRec* parent = ParentOf(frame);
    if (parent && !FrTestFlags(parent, FR_STATE_LAID_OUT)) continue;
    FrId id = FrRectIdOf(frame);
    const uint64_t tearDowns = g_frTearDowns;
    FrRect r = ComputeOuterRect(frame);
    if (!StillAlive(id, tearDowns)) continue;
    ApplyOuterRect(frame, r);
    if (!StillAlive(id, tearDowns)) continue;
    if ((frame->extras & FR_HAS_LAYOUT_ITEMS) && !frame->layoutItems.items.IsEmpty()) {
      FrLayoutItemsApply(frame, ClientSize(frame));
      if (!StillAlive(id, tearDowns)) continue;
    }
    // Most frames are laid out again and again: the parts hear the flag once.
    if (!FrTestFlags(frame, FR_STATE_LAID_OUT)) FrSetFlags(frame, FR_STATE_LAID_OUT, 0, 0);
  }
}

// ---- Placing inside a rectangle ----------------------------------------------------

void FrInsetRect(uint32_t flags, FrRect* rect, float amount) {
  CheckRect(rect);
  EDASSERTMSG(flags & 0x1D, "FrRect: no edge to inset");
  if (flags & FR_PLACE_MIN_Y) rect->y0 = std::min(rect->y0 + amount, rect->y1);
  if (flags & FR_PLACE_MIN_X) rect->x0 = std::min(rect->x0 + amount, rect->x1);
  if (flags & FR_PLACE_MAX_X) rect->x1 = std::max(rect->x1 - amount, rect->x0);
  if (flags & FR_PLACE_MAX_Y) rect->y1 = std::max(rect->y1 - amount, rect->y0);
}

void FrInsetRectAccum(uint32_t flags, FrRect* rect, float amount, Vec2* running) {
  CheckRect(rect);
  FrRect before = *rect;
  FrInsetRect(flags, rect, amount);
  if (running) {
    running->x += Width(before) - Width(*rect);
    running->y += Height(before) - Height(*rect);
  }
}

void FrPlaceInRect(FrId id, uint32_t flags, FrRect* rect, FrSizeSpec* spec) { LayoutInRect(id, flags, rect, spec, true); }

void FrMeasureInRect(FrId id, uint32_t flags, FrRect* rect, Vec2* running, FrSizeSpec* spec) {
  FrSizeSpec local = {};
  if (spec) local = *spec;
  if (!LayoutInRect(id, flags, rect, &local, false)) return;
  if (spec) *spec = local;
  if (!running) return;
  running->x = (flags & FR_PLACE_USE_X) ? running->x + local.outWidth : std::max(running->x, local.outWidth);
  running->y = (flags & FR_PLACE_USE_Y) ? running->y + local.outHeight : std::max(running->y, local.outHeight);
}

// ---- Hit codes and points ----------------------------------------------------------

uint32_t FrHitCode(FrameRec* frame, Vec2 p) {
  if (!FrContainsHalfOpen(VisibleArea(frame), p)) return 0;
  FrId id = FrRectIdOf(frame);
  uint32_t code = FrHitOuter(&frame->handlers, frame->rect.outer, p);
  return code == 1 ? FrHitClientStep(id, p) : code;
}

uint32_t FrHitClientStep(FrId id, Vec2 p) {
  uint32_t code = 1;
  FrHandlerStack* stack = FrStackFromIdOrNull(id);
  if (!stack) return code;  // message 21 ended the frame
  const FrRect c = FrOfStack(stack)->rect.client;
  FrHitRec client = {p.x - c.x0, p.y - c.y0, Width(c), Height(c), &code};
  FrSendToTopInline(stack, FR_MSG_HIT_CLIENT, reinterpret_cast<uintptr_t>(&client), 0);
  return code;
}

Vec2 FrPointToRoot(const FrameRec* frame, Vec2 p) { return {p.x + frame->rect.client.x0, p.y + frame->rect.client.y0}; }
Vec2 FrPointFromRoot(const FrameRec* frame, Vec2 p) { return {p.x - frame->rect.client.x0, p.y - frame->rect.client.y0}; }
Vec2 FrPointToNormalized(const FrameRec* frame, Vec2 p) {
  Vec2 s = ClientSize(frame);
  return {p.x / s.x * 2 - 1, p.y / s.y * 2 - 1};
}

Vec2 FrMapPoint(FrId from, Vec2 p, FrId to) {
  FrameRec* root = FrGetRootRec();
  FrameRec* a = from ? FrFromIdOrNull(from) : root;
  FrameRec* b = to ? FrFromIdOrNull(to) : root;
  EDASSERTMSG(a != b, "FrApi: a point mapped onto its own frame");
  if (a == b || !a || !b) return {0, 0};
  return FrPointFromRoot(b, FrPointToRoot(a, p));
}

Vec2 FrPointFromNormalized(FrId id, Vec2 p) {
  FrameRec* f = FrRectRec(id);
  if (!f) return {0, 0};
  Vec2 s = ClientSize(f);
  return {(p.x + 1) * 0.5f * s.x, (p.y + 1) * 0.5f * s.y};
}

// ---- Pixels and drawing transforms -------------------------------------------------

float FrGetPixelUnit() { return s_metrics.unit; }

Vec2 FrSnapPoint(Vec2 p) {
  float u = s_metrics.unit;
  return {std::round(p.x / u) * u, std::round(p.y / u) * u};
}

float FrSnapUp(float v) { return std::ceil(v / s_metrics.unit - 0.01f) * s_metrics.unit; }
float FrSnapDown(float v) { return std::floor(v / s_metrics.unit + 0.01f) * s_metrics.unit; }

void FrSetClientTransforms(const FrameRec* frame) {
  Project(SnapOutwards(frame->rect.clip));
  Origin(frame);
}

void FrSetFrameTransforms(const FrameRec* frame) {
  Project(VisibleArea(frame));
  Origin(frame);
}

FrRect FrClientViewport(const FrameRec* frame) { return SnapOutwards(frame->rect.clip); }
FrRect FrSnapOutwards(const FrRect& r) { return SnapOutwards(r); }
FrRect FrFrameViewport(const FrameRec* frame) { return VisibleArea(frame); }

void FrSetPerspectiveRect(const FrameRec* frame, uint32_t mode, float angle, float value) {
  GrTransIdentity(GR_STACK_PROJECTION);
  const FrRect& c = frame->rect.clip;
  float w = Width(c), h = Height(c);
  if (!(w > 0 && h > 0)) return;
  if (mode != GR_FOV_DIAGONAL) angle = GrTransConvertFov(GR_FOV_DIAGONAL, mode, angle, 4.0f / 3.0f);
  GrTransPerspective(GR_STACK_PROJECTION, mode, angle, value, w / h);
}

void FrSetPerspective(FrId id, uint32_t mode, float angle, float value) {
  EDASSERTMSG(angle > 0 && value > 0, "FrApi: perspective angle and depth must be positive");
  FrameRec* f = FrRectRec(id);
  if (!f || !(angle > 0 && value > 0)) return;
  FrSetPerspectiveRect(f, mode, angle, value);
}
