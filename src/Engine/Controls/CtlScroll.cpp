// The scroll bar: geometry along its axis, hit testing, the repeat timer,
// thumb drags, keys, smooth scrolls and the default look.
#include "Engine/Controls/CtlScrollInternal.h"

#include "Engine/Graphics/GrBuildApi.h"

#include <algorithm>
#include <cmath>

namespace {

// Lays out arrows, track and thumb along one axis and turns mouse, keys, timer and ticks into
// notifications to the parent. Input does not move the bar's position: the owner answers a
// notification by sending a new position, which is clamped to the range and page. The geometry is
// computed afresh from the size of the last paint, the range, the page and the position, or from
// the mouse while the thumb is dragged. A parent may destroy the bar in answer to a notification,
// so code that goes on afterwards first checks that the frame still exists.
constexpr float kDefaultThickness = 12;
constexpr float kMinThumb = 32;
constexpr uint32_t kRepeatTimer = 0;
// The first wait is longer, so that a short press makes a single step.
constexpr float kRepeatFirst = 0.5f, kRepeatNext = 0.1f;
constexpr uint32_t kThumbLayerMask = 1u << 5;
constexpr uint32_t kCtlScrollMaterialFlags = 0x3E0;
constexpr uint32_t kTrackLayer = 4, kThumbLayer = 5;

// Count of positions; the full 32-bit span wraps to 0, as an unsigned count would.
uint32_t CtlScrollCount(CtlScrollRange r) { return uint32_t(int64_t(r.maximum) - r.minimum + 1); }

// The position that mirrors `value` for a reversed bar.
int64_t Mirror(int64_t value, uint32_t page, CtlScrollRange r) {
  // Mirroring twice gives the value back, so it serves both for drawing and for reading the mouse.
  // With range 0 to 99 and page 10, 0 becomes 90 and 90 becomes 0.
  return int64_t(r.maximum) + r.minimum - int64_t(page) + 1 - value;
}

// Ease-out: the share of a smooth scroll done after `t` seconds.
double Eased(float t) {
  // The 4 is one over CTL_SCROLL_SMOOTH_SECONDS, so the two must change together. At 0 s the share
  // is 0, at 0.125 s it is 0.75 and at 0.25 s it is 1.
  double x = 1 - 4 * double(t);
  return 1 - x * x;
}

float AxisCoord(const CScrollBar* bar, const FrMouseMsgRec* m) { return bar->axis ? m->y : m->x; }

// Notifies the parent; false when the bar went away in answer.
bool CtlScrollNotify(const CScrollBar* bar, uint32_t code, int32_t value = 0) {
  // Copied first, because the bar may be freed during the notification.
  FrId frame = bar->frame;
  FrNotifyParent(frame, code, uintptr_t(uint32_t(value)), 0);
  return FrExists(frame) != 0;
}

void FreeSmooth(CScrollBar* bar) {
  MemFree(bar->smooth);
  bar->smooth = nullptr;
}

// To be called after a change of position, page or range. The arrows and track do not depend on
// these, so the thumb's layer alone is repainted.
void Reclamp(CScrollBar* bar) {
  bar->position = CtlScrollClamp(bar->position, bar->page, bar->Range());
  FrInvalidateLayers(bar->frame, kThumbLayerMask);
}

void OnPress(CScrollBar* bar, const FrMouseMsgRec* m) {
  // A press counts when the left button is the sole one held.
  if (m->held != FrMaskLeft) return;
  // A press ends a smooth scroll, which would otherwise go on moving the content under the mouse.
  FreeSmooth(bar);
  bar->mouse = AxisCoord(bar, m);
  // When this lands on the thumb it also stores the grab offset, which the drag needs.
  bar->pressed = CtlScrollHitTest(bar, bar->mouse);
  FrInvalidate(bar->frame);
  // Relies on the arrow and track parts having consecutive values; the thumb and a miss do not
  // repeat.
  if (bar->pressed < CTL_SCROLL_PART_FORWARD_ARROW || bar->pressed > CTL_SCROLL_PART_BACK_TRACK) return;
  FrId frame = bar->frame;
  // The first step happens at once, the timer makes the later ones. The bar may be gone after it,
  // hence the copied frame.
  CtlScrollRepeatStep(bar);
  if (FrExists(frame)) FrRestartTimer(frame, kRepeatTimer, kRepeatFirst);
}

void OnMove(CScrollBar* bar, const FrMouseMsgRec* m) {
  if (!(m->held & FrMaskLeft)) return;
  float coord = AxisCoord(bar, m);
  if (bar->pressed != CTL_SCROLL_PART_THUMB) {
    // The repeat step tests this coordinate, so it pauses when the mouse leaves the pressed part.
    bar->mouse = coord;
    return;
  }
  CtlScrollGeometry g = CtlScrollGetGeometry(bar);
  // Compares the positions for the old and new mouse coordinates, not with the bar's own position,
  // so the parent hears of a drag just when it crosses into another position.
  int32_t before = CtlScrollPosFromCoord(bar, bar->mouse, g);
  int32_t after = CtlScrollPosFromCoord(bar, coord, g);
  // Stored before the notification, so that anything the parent does in answer already sees the
  // thumb at its new place.
  bar->mouse = coord;
  if (before != after && !CtlScrollNotify(bar, CTL_NOTIFY_SCROLL_TO, after)) return;
  // The thumb follows the mouse between positions too.
  FrInvalidateLayers(bar->frame, kThumbLayerMask);
}

void OnRelease(CScrollBar* bar, const FrMouseMsgRec* m) {
  if (m->value != FrButtonLeft) return;
  // With the thumb no longer pressed, it is drawn from the position again and leaves the spot
  // where the mouse held it.
  bar->pressed = CTL_SCROLL_PART_NONE;
  FrInvalidate(bar->frame);
  FrKillTimer(bar->frame, kRepeatTimer);
}

void OnKey(const CScrollBar* bar, const FrKeyMsgRec* key) {
  uint32_t code;
  switch (key->code) {
    case 26: code = CTL_NOTIFY_SCROLL_PAGE_FORWARD; break;  // Page Down
    case 27: code = CTL_NOTIFY_SCROLL_PAGE_BACK; break;     // Page Up
    case 28: case 30: code = CTL_NOTIFY_SCROLL_LINE_FORWARD; break;  // Down, Right
    case 29: case 31: code = CTL_NOTIFY_SCROLL_LINE_BACK; break;     // Left, Up
    default: return;
  }
  // Reversed, forward and back swap: 6 with 7, 8 with 9.
  if (bar->Reversed()) code ^= 1;
  CtlScrollNotify(bar, code);
}

void OnTick(CScrollBar* bar, const FrTickRec* tick) {
  CtlScrollSmooth* s = bar->smooth;
  // Freeing a smooth scroll does not unlisten; the next tick finds none and does it here.
  if (!s) {
    FrUnlisten(bar->frame, FR_BCAST_TICK);
    return;
  }
  // Must be taken before the elapsed time advances. An amount of 100 with two ticks of 0.125 s
  // moves by 75, then by 25.
  double before = Eased(s->elapsed);
  s->elapsed = std::min(s->elapsed + tick->smoothed, CTL_SCROLL_SMOOTH_SECONDS);
  double after = Eased(s->elapsed);
  // The steps are differences of the rounded running total, so that they
  // add up to the amount exactly.
  int64_t delta = std::llround(after * s->amount) - std::llround(before * s->amount);
  bool done = s->elapsed >= CTL_SCROLL_SMOOTH_SECONDS;
  // Adds to the current position on each tick, so moves made by the owner in the meantime are
  // kept.
  if (!CtlScrollNotify(bar, CTL_NOTIFY_SCROLL_TO, CtlScrollClamp(int64_t(bar->position) + delta, bar->page, bar->Range())))
    return;
  // The owner may have started a new scroll in answer; that one goes on.
  if (done && bar->smooth == s && s->elapsed >= CTL_SCROLL_SMOOTH_SECONDS) FreeSmooth(bar);
}

// A new amount replaces what was left of a running scroll and reuses its block, which OnTick
// recognizes by the elapsed time set back to 0.
void OnSmooth(CScrollBar* bar, int32_t amount) {
  if (!bar->smooth) bar->smooth = static_cast<CtlScrollSmooth*>(MEMALLOC(sizeof(CtlScrollSmooth), 0));
  *bar->smooth = {amount, 0};
  FrListen(bar->frame, FR_BCAST_TICK);
}

// Asks for the smallest move that shows the span, or as much of it as the page holds. With page 10
// at position 20, span 35 to 38 asks for 28, and span 25 to 50, too long to fit, asks for 25.
void OnSpan(const CScrollBar* bar, const CtlScrollSpan* span) {
  EDASSERTMSG(span->end >= span->start, "CtlScroll: span ends before it starts");
  int64_t start = span->start, end = span->end;
  bool before = start < bar->position;
  bool after = end > int64_t(bar->position) + bar->page;
  // Equal means the span is wholly visible or sticks out on both sides; neither gains from a move.
  if (before == after) return;
  bool fits = end - start <= int64_t(bar->page);
  int64_t target = before == fits ? start : end - int64_t(bar->page);
  CtlScrollNotify(bar, CTL_NOTIFY_SCROLL_TO, CtlScrollClamp(target, bar->page, bar->Range()));
}

// A skin's zero metrics fall back to defaults, so a bar of arrows alone is 12 by 24 without a
// skin.
void OnPreferredSize(const CScrollBar* bar, const FrPreferredSizeRec* rec) {
  CtlScrollMetrics m = CtlScrollQueryMetrics(bar);
  float thickness = m.thickness != 0 ? m.thickness : kDefaultThickness;
  float length = m.arrowLength != 0 ? 2 * m.arrowLength : 2 * kDefaultThickness;
  // A bar takes all the length it is offered.
  if (!FrTestStyle(bar->frame, CTL_SCROLL_ARROWS_ONLY)) length = std::max(length, bar->axis ? rec->availHeight : rec->availWidth);
  *rec->answer = bar->axis ? Vec2{thickness, length} : Vec2{length, thickness};
}

void CtlScrollDraw(const CScrollBar* bar, uint32_t kind, const FrRect& r, uint32_t layer) {
  // Parts without area, such as the track of a very short bar, are skipped.
  if (r.x1 > r.x0 && r.y1 > r.y0) FrDrawBackground(bar->frame, kind, 0, &r, layer, nullptr);
}

void OnPaint(CScrollBar* bar, const FrPaintRec* rec) {
  // Hit tests and drags use this size, so before the first paint they see a bar of length 0.
  bar->width = rec->width;
  bar->height = rec->height;
  CtlScrollGeometry g = CtlScrollGetGeometry(bar);
  bool arrowsOnly = FrTestStyle(bar->frame, CTL_SCROLL_ARROWS_ONLY) != 0;
  // The thumb has its own layer, so moving it does not redraw the track and arrows.
  if (!arrowsOnly && (rec->mask & (1u << kThumbLayer)))
    CtlScrollDraw(bar, CTL_SCROLL_BG_THUMB, bar->BandRect(g.thumbFar, g.thumbNear), kThumbLayer);
  if (!(rec->mask & (1u << kTrackLayer))) return;
  if (!arrowsOnly) CtlScrollDraw(bar, CTL_SCROLL_BG_TRACK, bar->BandRect(g.forward, g.back), kTrackLayer);
  CtlScrollDraw(bar, CTL_SCROLL_BG_BACK_ARROW, bar->BackArrowRect(g.back), kTrackLayer);
  CtlScrollDraw(bar, CTL_SCROLL_BG_FORWARD_ARROW, bar->ForwardArrowRect(g.forward), kTrackLayer);
}

// Plain grey rectangles for the four kinds when no skin answered.
void DrawDefault(const FrMsgRec* msg, const FrBackgroundRec* rec) {
  // Indexed by the background kind, so this may be called just for the range of kinds that
  // CtlScrollProc checks. A grey of 0x60 becomes the color 0xFF606060.
  static const uint32_t kGrey[] = {0, 0x60, 0x60, 0xC8, 0x80};
  uint32_t g = kGrey[rec->word0];
  HGrMaterial material = GrBuildSolidMaterial(0xFF000000u | g << 16 | g << 8 | g, kCtlScrollMaterialFlags, 0);
  FrAddSolidRect(msg->frameId, &rec->rect, material, {1, 1}, {0, 0}, rec->layer, rec->out);
  HandleClose(material);
}

uint32_t* CtlScrollResult(uintptr_t p2) {
  EDASSERTMSG(p2, "CtlScroll: query without a result");
  return reinterpret_cast<uint32_t*>(p2);
}

}  // namespace

// ---- Geometry --------------------------------------------------------------------------

CScrollBar::~CScrollBar() { MemFree(smooth); }

// In the vertical bar the back end has the larger y: the forward arrow starts at 0 and the back
// arrow ends at the height.
FrRect CScrollBar::ForwardArrowRect(float edge) const { return {0, 0, width, edge}; }
FrRect CScrollBar::BackArrowRect(float edge) const { return {0, edge, width, height}; }
// The edge on the forward side comes first; the horizontal version swaps the two to get left
// before right.
FrRect CScrollBar::BandRect(float c1, float c2) const { return {0, c1, width, c2}; }
bool CScrollBar::Precedes(float a, float b) const { return a > b; }
// Limited to half, so that in a short bar the arrows meet instead of overlapping: a height of 30
// with arrows of 20 gives an edge at 15 and no track.
float CScrollBar::ForwardArrowEdge() const { return std::min(height / 2, CtlScrollArrowLength(this)); }
float CScrollBar::BackArrowEdge(float forwardEdge) const { return height - forwardEdge; }
float CScrollBar::ThumbFarEdge(float nearEdge, float length) const { return nearEdge - length; }

// The thumb's offset from the back arrow counts from the range's minimum, so
// that ranges not starting at 0 place it on the track.
static double ThumbOffset(const CScrollBar* bar, float perUnit) {
  int64_t pos = bar->position;
  // A reversed bar keeps its real position and mirrors it just for the layout.
  if (bar->Reversed()) pos = Mirror(pos, bar->page, bar->Range());
  return double(perUnit) * double(pos - bar->minimum);
}

float CScrollBar::ThumbNearEdge(float backEdge, float forwardEdge, float perUnit, float length) const {
  // The position places the thumb except during a drag, when it follows the mouse even between
  // positions.
  if (pressed != CTL_SCROLL_PART_THUMB) return float(backEdge - ThumbOffset(this, perUnit));
  // With edges 12 and 188 and a thumb of 32, the near edge stays between 44 and 188. The inner min
  // keeps the lower bound from passing the upper one, which std::clamp does not allow.
  return std::clamp(mouse + grab, std::min(forwardEdge + length, backEdge), backEdge);
}

FrRect CScrollBarHorz::ForwardArrowRect(float edge) const { return {edge, 0, width, height}; }
FrRect CScrollBarHorz::BackArrowRect(float edge) const { return {0, 0, edge, height}; }
FrRect CScrollBarHorz::BandRect(float c1, float c2) const { return {c2, 0, c1, height}; }
bool CScrollBarHorz::Precedes(float a, float b) const { return a < b; }
float CScrollBarHorz::ForwardArrowEdge() const { return std::max(width / 2, width - CtlScrollArrowLength(this)); }
float CScrollBarHorz::BackArrowEdge(float forwardEdge) const { return width - forwardEdge; }
float CScrollBarHorz::ThumbFarEdge(float nearEdge, float length) const { return nearEdge + length; }

float CScrollBarHorz::ThumbNearEdge(float backEdge, float forwardEdge, float perUnit, float length) const {
  if (pressed != CTL_SCROLL_PART_THUMB) return float(backEdge + ThumbOffset(this, perUnit));
  // The vertical rule mirrored: the near edge is now the left one, and the max keeps the bounds in
  // order.
  return std::clamp(mouse - grab, backEdge, std::max(forwardEdge - length, backEdge));
}

CtlScrollMetrics CtlScrollQueryMetrics(const CScrollBar* bar) {
  // Starts at zero, so fields that nobody fills in read as a request for the defaults.
  CtlScrollMetrics m = {0, 0};
  FrSendMsg(bar->frame, CTL_SCROLL_MSG_METRICS, reinterpret_cast<uintptr_t>(&m), 0);
  return m;
}

float CtlScrollArrowLength(const CScrollBar* bar) {
  float a = CtlScrollQueryMetrics(bar).arrowLength;
  // Without a metric the arrow is as long as the bar is thick, which makes it square.
  return a != 0 ? a : bar->axis ? bar->width : bar->height;
}

void CtlScrollThumbMetrics(const CScrollBar* bar, float forwardEdge, float backEdge, float* length,
                           float* perUnit) {
  // The back edge is the larger coordinate in the vertical bar and the smaller in the horizontal
  // one.
  float track = std::fabs(backEdge - forwardEdge);
  uint32_t n = CtlScrollCount(bar->Range());
  // Everything fits, so the thumb fills the track and cannot move. This also keeps both divisions
  // below from a zero divisor.
  if (bar->page >= n) {
    *length = track;
    *perUnit = 0;
    return;
  }
  // Proportional to the page but at least 32, or half of a short track. For a track of 200, page
  // 10 and 100 positions, 20 is raised to 32, and the remaining 168 spread over 90 steps give
  // about 1.87 per unit.
  float s = float(double(bar->page) / double(n) * track);
  if (s < kMinThumb) s = std::min(track / 2, kMinThumb);
  *length = s;
  *perUnit = float((track - s) / double(n - bar->page));
}

// The order matters: the arrow edges bound the track, the track gives the thumb's length and
// scale, and these place the thumb.
CtlScrollGeometry CtlScrollGetGeometry(const CScrollBar* bar) {
  CtlScrollGeometry g;
  g.forward = bar->ForwardArrowEdge();
  g.back = bar->BackArrowEdge(g.forward);
  CtlScrollThumbMetrics(bar, g.forward, g.back, &g.thumb, &g.perUnit);
  g.thumbNear = bar->ThumbNearEdge(g.back, g.forward, g.perUnit, g.thumb);
  g.thumbFar = bar->ThumbFarEdge(g.thumbNear, g.thumb);
  return g;
}

// Tests from the arrows inward. The comparisons are strict, so a coordinate exactly on an arrow's
// inner edge or on a thumb edge does not count as beyond it.
uint32_t CtlScrollHitTest(CScrollBar* bar, float coord) {
  if (coord < 0 || coord > bar->Length()) return CTL_SCROLL_PART_NONE;
  CtlScrollGeometry g = CtlScrollGetGeometry(bar);
  if (bar->Precedes(coord, g.back)) return CTL_SCROLL_PART_BACK_ARROW;
  if (bar->Precedes(g.forward, coord)) return CTL_SCROLL_PART_FORWARD_ARROW;
  if (bar->Precedes(coord, g.thumbNear)) return CTL_SCROLL_PART_BACK_TRACK;
  if (bar->Precedes(g.thumbFar, coord)) return CTL_SCROLL_PART_FORWARD_TRACK;
  bar->grab = std::fabs(g.thumbNear - coord);
  return CTL_SCROLL_PART_THUMB;
}

// Takes the grab offset away to find the thumb's near edge, then divides by the scale. In a
// horizontal bar with back edge 12, grab 5 and 2 units per position, coordinate 57 gives 40 / 2 =
// 20 above the minimum.
int32_t CtlScrollPosFromCoord(const CScrollBar* bar, float coord, const CtlScrollGeometry& g) {
  double d = (bar->axis ? double(g.back) - coord : double(coord) - g.back) - bar->grab;
  // Bounded before the conversion: a far coordinate clamps like any other.
  int64_t u = g.perUnit > 0 ? std::llround(std::clamp(d / g.perUnit, -4e9, 4e9)) : 0;
  u += bar->minimum;
  // Mirror works on positions, so the minimum must be added before it.
  if (bar->Reversed()) u = Mirror(u, bar->page, bar->Range());
  return CtlScrollClamp(u, bar->page, bar->Range());
}

void CtlScrollRepeatStep(CScrollBar* bar) {
  // Indexed by the pressed part, so the order here must match the values of the part constants.
  static const uint32_t kCode[] = {0, CTL_NOTIFY_SCROLL_LINE_FORWARD, CTL_NOTIFY_SCROLL_LINE_BACK,
                                   CTL_NOTIFY_SCROLL_PAGE_FORWARD, CTL_NOTIFY_SCROLL_PAGE_BACK};
  EDASSERTMSG(bar->pressed >= CTL_SCROLL_PART_FORWARD_ARROW && bar->pressed <= CTL_SCROLL_PART_BACK_TRACK,
              "CtlScroll: repeat step without a pressed arrow or track");
  // Off the part no step is made, but the timer handler restarts the timer, so coming back
  // resumes. It also stops paging once the thumb has reached the mouse.
  if (CtlScrollHitTest(bar, bar->mouse) != bar->pressed) return;
  uint32_t code = kCode[bar->pressed];
  // Relies on each forward and back pair of codes differing in the lowest bit alone.
  if (bar->Reversed()) code ^= 1;
  CtlScrollNotify(bar, code);
}

// ---- Public ----------------------------------------------------------------------------

int32_t CtlScrollClamp(int64_t value, uint32_t page, CtlScrollRange range) {
  // With nothing to scroll, the minimum is the one valid position.
  if (page >= CtlScrollCount(range)) return range.minimum;
  // Signed: a range below 0 keeps its negative positions.
  int64_t upper = int64_t(range.maximum) - page + 1;
  // The last position still shows a full page: range 0 to 99 with page 10 ends at 90.
  return int32_t(std::min(std::max(value, int64_t(range.minimum)), upper));
}

CtlScrollRange CtlScrollGetRange(FrId bar) {
  CtlScrollRange r = {0, 0};
  FrSendMsg(bar, CTL_SCROLL_MSG_GET_RANGE, 0, reinterpret_cast<uintptr_t>(&r));
  return r;
}

int CtlScrollCanScroll(FrId bar) {
  CtlScrollRange r = CtlScrollGetRange(bar);
  // Counted in 64 bits, because CtlScrollCount would wrap the full span to 0.
  return int64_t(CtlGetMsg72(bar)) < int64_t(r.maximum) - r.minimum + 1;
}

// The first switch handles what must work without an object and the object's creation and end; the
// second needs a live bar. Messages go on to the next procedure afterwards, except for the
// backgrounds drawn here.
uint32_t CtlScrollProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  CScrollBar* bar = CtlObject<CScrollBar>(msg);
  switch (msg->message) {
    case FR_MSG_DRAW_BACKGROUND: {
      const auto* rec = reinterpret_cast<const FrBackgroundRec*>(p1);
      if (rec->word0 >= CTL_SCROLL_BG_FORWARD_ARROW && rec->word0 <= CTL_SCROLL_BG_THUMB) {
        DrawDefault(msg, rec);
        return 0;
      }
      break;
    }
    case FR_MSG_CLASS_QUERY: CtlClassSetBase(p1, CtlDefTabStopProc); break;
    case FR_MSG_ATTACH:
      // The axis is fixed here, so a later change of this style bit does not turn the bar.
      if (msg->style & CTL_SCROLL_HORZ)
        CTL_OBJECT_NEW(CScrollBarHorz, msg, false, msg->frameId);
      else
        CTL_OBJECT_NEW(CScrollBar, msg, false, msg->frameId);
      break;
    // The local pointer is stale after this, so the second switch must have no case for
    // FR_MSG_DETACH.
    case FR_MSG_DETACH: CtlObjectDelete<CScrollBar>(msg); break;
    default:
      if (!bar) return FrCallNextProc(msg, p1, p2);  // class messages, or none before creation
      break;
  }
  switch (msg->message) {
    case FR_MSG_PAINT_LAYERS: OnPaint(bar, reinterpret_cast<const FrPaintRec*>(p1)); break;
    case FR_MSG_KEY_DOWN: OnKey(bar, reinterpret_cast<const FrKeyMsgRec*>(p1)); break;
    case FR_MSG_MOUSE_DOWN: OnPress(bar, reinterpret_cast<const FrMouseMsgRec*>(p1)); break;
    case FR_MSG_MOUSE_MOVE: OnMove(bar, reinterpret_cast<const FrMouseMsgRec*>(p1)); break;
    case FR_MSG_MOUSE_UP: OnRelease(bar, reinterpret_cast<const FrMouseMsgRec*>(p1)); break;
    case FR_MSG_PREFERRED_SIZE: OnPreferredSize(bar, reinterpret_cast<const FrPreferredSizeRec*>(p1)); break;
    case FR_MSG_TIMER:
      // Only the repeat timer is the bar's; others on the frame belong to handlers above.
      if (reinterpret_cast<const FrTimerRec*>(p1)->id != kRepeatTimer) break;
      {
        // Kept apart from the bar, which the step's notification may destroy.
        FrId frame = bar->frame;
        CtlScrollRepeatStep(bar);
        if (FrExists(frame)) FrRestartTimer(frame, kRepeatTimer, kRepeatNext);
      }
      break;
    case FR_BCAST_TICK: OnTick(bar, reinterpret_cast<const FrTickRec*>(p1)); break;
    case CTL_SCROLL_MSG_GET_PRESSED: *CtlScrollResult(p2) = bar->pressed; break;
    case CTL_SCROLL_MSG_GET_PAGE: *CtlScrollResult(p2) = bar->page; break;
    case CTL_SCROLL_MSG_GET_POS: *CtlScrollResult(p2) = uint32_t(bar->position); break;
    case CTL_SCROLL_MSG_GET_RANGE:
      EDASSERTMSG(p2, "CtlScroll: query without a result");
      *reinterpret_cast<CtlScrollRange*>(p2) = bar->Range();
      break;
    case CTL_SCROLL_MSG_SMOOTH: OnSmooth(bar, int32_t(p1)); break;
    case CTL_SCROLL_MSG_SPAN: OnSpan(bar, reinterpret_cast<const CtlScrollSpan*>(p1)); break;
    case CTL_SCROLL_MSG_SET_PAGE:
      // At least 1, since a page of 0 would let CtlScrollClamp go one past the maximum.
      bar->page = std::max(uint32_t(p1), 1u);
      Reclamp(bar);
      break;
    case CTL_SCROLL_MSG_SET_POS:
      // Clamped against the page and range of this moment, so a growing range must be sent before
      // the position: with range 0 to 0 and page 1, a position of 50 becomes 0.
      bar->position = int32_t(p1);
      Reclamp(bar);
      break;
    case CTL_SCROLL_MSG_SET_RANGE: {
      const auto* r = reinterpret_cast<const CtlScrollRange*>(p1);
      EDASSERTMSG(r->maximum >= r->minimum, "CtlScroll: range maximum below its minimum");
      // Both ends are stored before the clamp, which must not see one old and one new end.
      bar->minimum = r->minimum;
      bar->maximum = r->maximum;
      Reclamp(bar);
      break;
    }
    default: break;
  }
  return FrCallNextProc(msg, p1, p2);
}
