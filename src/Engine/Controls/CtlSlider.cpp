// The slider: a thumb on a track picking an integer in a range. The position
// is a fraction 0..1; the value is derived from it, and the thumb stands at
// whole values.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Platform/Os/OsInputApi.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns mouse, key and timer input into a fraction of a range, and tells the parent when the
// rounded integer changes. CtlSliderProc fetches the frame's object and hands each message to a
// helper; every later change of the fraction passes through SetFraction, which clamps it, moves
// the thumb and notifies. Painting records the client, thumb and travel sizes, and the hit test
// and the mapping from point to fraction read them, so both depend on an earlier paint. A press on
// the thumb starts a drag, while a press on the track walks the thumb toward the point by timer.
constexpr uint32_t kLayerTrack = 4, kLayerThumb = 5;
constexpr uint32_t kKindTrack = 1, kKindThumb = 2;
// Set by a press on the thumb and cleared by the release; Move and Release choose between dragging
// and walking by it.
constexpr uint32_t kDragging = 0x1;
constexpr uint32_t kTimer = 0;
// The wait between the first and second step of a track press; later waits are 1 / span.
constexpr float kFirstStepDelay = 0.25f;

struct CSlider {
  uint32_t flags = 0;
  float grab = 0;  // the press point's distance from the thumb's centre
  FrId frame = 0;
  int32_t minimum = 0, maximum = 0;
  // Holds the unrounded position during a drag; Release puts it back on a whole value.
  float fraction = 0;
  float pressFraction = 0;  // where a track press walks to
  float thumbWidth = 0, thumbHeight = 0;
  // Client size less thumb size, so it is zero or negative when the thumb fills the client.
  float travelWidth = 0, travelHeight = 0;
  float width = 0, height = 0;  // the client size at the last paint
  // Owned: closed before a repaint makes a new one, and in the destructor.
  HGrModel thumb = nullptr;
  bool painted = false;  // the thumb has been drawn once

  ~CSlider() {
    if (thumb) HandleClose(thumb);
  }
  bool Vertical() const { return FrTestStyle(frame, CTL_SLIDER_STYLE_VERTICAL) != 0; }
  // The range's width in units; 0 for an empty range, which never moves.
  double Span() const { return double(int64_t(maximum) - minimum); }
  int32_t Value() const { return CtlSliderValue(minimum, maximum, fraction); }
};

// Some cases in CtlSliderProc call this for the assertion alone and drop the result.
CSlider* Slider(const FrMsgRec* msg) {
  CSlider* s = CtlObject<CSlider>(msg);
  EDASSERTMSG(s, "CtlSlider: message without its object");
  return s;
}

// Asks the frame by message 73 instead of using constants. The record starts zeroed, so a request
// that goes unanswered gives zero sizes.
CtlSliderMetrics Metrics(FrId frame) {
  CtlSliderMetrics m = {0, 0, 0};
  FrSendMsg(frame, 73, reinterpret_cast<uintptr_t>(&m), 0);
  return m;
}

void PlaceThumb(CSlider* s) {
  const double span = s->Span();
  // Uses the rounded value, which makes the thumb snap: on a range of 0 to 4 a fraction of 0.3 is
  // value 1, so the offset is 0.25 and a travel of 100 puts the thumb at 25.
  const float offset = span > 0 ? float((int64_t(s->Value()) - s->minimum) / span) : 0.0f;
  const bool vertical = s->Vertical();
  const Vec3 move = vertical ? Vec3{0, offset * s->travelHeight, 0} : Vec3{offset * s->travelWidth, 0, 0};
  // The move is built on a fresh identity level of the object stack, and the pop at the end leaves
  // the stack as it was found.
  GrTransPush(GR_STACK_OBJECT);
  GrTransIdentity(GR_STACK_OBJECT);
  GrTransTranslate(GR_STACK_OBJECT, move);
  if (s->thumb) GrModelSetTransform(s->thumb, 0);
  GrTransPop(GR_STACK_OBJECT, 1);
}

void SetFraction(CSlider* s, float x, bool notify) {
  x = std::clamp(x, 0.0f, 1.0f);
  // Compared after the clamp, so dragging on beyond an end does no further work.
  if (x == s->fraction) return;
  const int32_t old = s->Value();
  s->fraction = x;
  // Before the first paint there is no travel to place the thumb by, so the layer is invalidated
  // and the paint places it.
  if (s->painted)
    PlaceThumb(s);
  else
    FrInvalidateLayers(s->frame, 1u << kLayerThumb);
  const int32_t now = s->Value();
  if (notify && now != old) FrNotifyParent(s->frame, CTL_NOTIFY_SLIDER_CHANGED, uintptr_t(intptr_t(now)), 0);
}

// The fraction whose thumb centre lies at the point; a track with no room
// left for travel answers 0.
float FractionAt(const CSlider* s, float x, float y) {
  const bool vertical = s->Vertical();
  const float travel = vertical ? s->travelHeight : s->travelWidth;
  // Written as a negation so that a negative travel, zero and NaN all leave here before the
  // division.
  if (!(travel > 0)) return 0;
  // Half the thumb is taken off because the fraction places its near edge. With a track of 116 and
  // a thumb of 16 the travel is 100, and a point at 58 gives (58 - 8) / 100 = 0.5.
  const float f = vertical ? (y - s->thumbHeight / 2) / travel : (x - s->thumbWidth / 2) / travel;
  return f <= 0 ? 0.0f : f >= 1 ? 1.0f : f;
}

// Moves n units toward pressFraction and answers false once a step would not come closer, which
// ends the walk. On a range of 0 to 10, from 0.5 toward 0.73, it steps to 0.6 and 0.7; 0.8 would
// be 0.07 away instead of 0.03, so it stops.
bool StepToward(CSlider* s, uint32_t n) {
  const double span = s->Span();
  if (span <= 0) return false;
  const float d = float(n / span);
  const float candidate = s->fraction + (s->pressFraction > s->fraction ? d : -d);
  // A tie also ends the walk; accepting it would let the thumb step back and forth across the
  // point.
  if (!(std::fabs(candidate - s->pressFraction) < std::fabs(s->fraction - s->pressFraction))) return false;
  SetFraction(s, candidate, true);
  return true;
}

void StepUnit(CSlider* s, int direction) {
  const double span = s->Span();
  // SetFraction clamps, so a step beyond either end changes nothing and sends nothing.
  if (span > 0) SetFraction(s, s->fraction + float(direction / span), true);
}

void CtlSliderPaint(CSlider* s, const FrPaintRec* paint) {
  const CtlSliderMetrics m = Metrics(s->frame);
  const float w = paint->width, h = paint->height;
  // The sizes are renewed on each paint, whichever layers the mask asks for, because presses and
  // drags rely on them.
  s->thumbWidth = m.thumbWidth, s->thumbHeight = m.thumbHeight;
  s->travelWidth = w - s->thumbWidth, s->travelHeight = h - s->thumbHeight;
  s->width = w, s->height = h;
  const bool vertical = s->Vertical();
  if (paint->mask & (1u << kLayerThumb)) {
    // The old model is closed before the field is handed out to be filled again, or its handle
    // would be lost.
    if (s->thumb) HandleClose(s->thumb), s->thumb = nullptr;
    // Drawn at the start of the track; PlaceThumb then shifts it along, so later moves need no new
    // drawing.
    const FrRect thumb = vertical ? FrRect{w / 2 - s->thumbWidth / 2, 0, w / 2 + s->thumbWidth / 2, s->thumbHeight}
                                  : FrRect{0, h / 2 - s->thumbHeight / 2, s->thumbWidth, h / 2 + s->thumbHeight / 2};
    FrDrawBackground(s->frame, kKindThumb, 0, &thumb, kLayerThumb, &s->thumb);
    s->painted = true;
    PlaceThumb(s);
  }
  if (paint->mask & (1u << kLayerTrack)) {
    const float t = m.track;
    const FrRect track = vertical ? FrRect{w / 2 - t / 2, 0, w / 2 + t / 2, h} : FrRect{0, h / 2 - t / 2, w, h / 2 + t / 2};
    FrDrawBackground(s->frame, kKindTrack, 0, &track, kLayerTrack, nullptr);
  }
}

void CtlSliderDrawDefault(FrId frame, const FrBackgroundRec* rec) {
  // An enabled thumb gets 0xFF808080; the track and a disabled thumb get 0xFFC8C8C8.
  const uint32_t grey = rec->word0 == kKindThumb && FrIsEnabled(frame) ? 0x80 : 0xC8;
  const uint32_t argb = 0xFF000000u | grey << 16 | grey << 8 | grey;
  HGrMaterial material = GrBuildSolidMaterial(argb, 0x3E0, 0);
  FrAddSolidRect(frame, &rec->rect, material, {1, 1}, {0, 0}, rec->layer, rec->out);
  HandleClose(material);
}

// Taking off the grab distance keeps the thumb at the same distance from the pointer during a
// drag. FractionAt reads one axis, so the other is passed as 0.
float DragFraction(const CSlider* s, const FrMouseMsgRec* m) {
  return s->Vertical() ? FractionAt(s, 0, m->y - s->grab) : FractionAt(s, m->x - s->grab, 0);
}

void Press(CSlider* s, const FrMouseMsgRec* m) {
  if (m->value != FrButtonLeft) return;
  // Sent before the hit test, so the parent hears of the press before any change of value it
  // causes.
  FrNotifyParent(s->frame, CTL_NOTIFY_SLIDER_PRESSED, 0, 0);
  const bool vertical = s->Vertical();
  // The thumb where it is drawn: at its fraction along the track, centred across it.
  FrRect thumb;
  if (vertical) {
    const float along = s->fraction * s->travelHeight, across = (s->width - s->thumbWidth) / 2;
    thumb = {across, along, across + s->thumbWidth, along + s->thumbHeight};
  } else {
    const float along = s->fraction * s->travelWidth, across = (s->height - s->thumbHeight) / 2;
    thumb = {along, across, along + s->thumbWidth, across + s->thumbHeight};
  }
  if (m->x >= thumb.x0 && m->x < thumb.x1 && m->y >= thumb.y0 && m->y < thumb.y1) {
    // With a travel of 100, a fraction of 0.5 and a thumb of 16, the thumb covers 50 to 66 with
    // its centre at 58. A press at 61 gives a grab of 3, and DragFraction returns (61 - 3 - 8) /
    // 100 = 0.5, so the press itself moves nothing.
    s->grab = vertical ? m->y - (thumb.y0 + s->thumbHeight / 2) : m->x - (thumb.x0 + s->thumbWidth / 2);
    SetFraction(s, DragFraction(s, m), true);
    s->flags |= kDragging;
    return;
  }
  s->pressFraction = FractionAt(s, m->x, m->y);
  // The first step is taken at once; the timer is set only if that step came closer.
  if (StepToward(s, 1)) FrSetTimer(s->frame, kTimer, kFirstStepDelay);
}

// Outside a drag a held button only re-aims the walk; the next timer message reads the new target.
void Move(CSlider* s, const FrMouseMsgRec* m) {
  if (s->flags & kDragging)
    SetFraction(s, DragFraction(s, m), true);
  else if (m->held & FrMaskLeft)
    s->pressFraction = FractionAt(s, m->x, m->y);
}

void Release(CSlider* s, const FrMouseMsgRec* m) {
  if (m->value != FrButtonLeft) return;
  int32_t value;
  if (s->flags & kDragging) {
    value = CtlSliderValue(s->minimum, s->maximum, DragFraction(s, m));
    // Puts the fraction exactly on the whole value, for example 0.3 on a range of 0 to 4 becomes
    // 0.25. It is silent because the released notification carries the value.
    SetFraction(s, CtlSliderFraction(s->minimum, s->maximum, value), false);
    s->flags &= ~kDragging;
  } else {
    value = s->Value();
    FrKillTimer(s->frame, kTimer);
  }
  FrNotifyParent(s->frame, CTL_NOTIFY_SLIDER_RELEASED, uintptr_t(intptr_t(value)), 0);
}

void CtlSliderKey(CSlider* s, uint32_t code) {
  if (code == OS_KEY_DOWN || code == OS_KEY_RIGHT)
    StepUnit(s, 1);
  else if (code == OS_KEY_LEFT || code == OS_KEY_UP)
    StepUnit(s, -1);
}

Vec2 Preferred(CSlider* s) {
  const CtlSliderMetrics m = Metrics(s->frame);
  const bool vertical = s->Vertical();
  // The size across the track; the length is half of it per unit, so a thickness of 16 and a span
  // of 10 give 80. An empty range gives a square.
  const float thickness = std::max(m.track, vertical ? m.thumbWidth : m.thumbHeight);
  const double span = s->Span();
  const float length = span > 0 ? float(thickness * span * 0.5) : thickness;
  return vertical ? Vec2{thickness, length} : Vec2{length, thickness};
}

}  // namespace

int32_t CtlSliderValue(int32_t minimum, int32_t maximum, float fraction) {
  // Taken in 64 bits, since the distance between two int32 limits can exceed an int32.
  const int64_t span = int64_t(maximum) - minimum;
  if (span <= 0) return minimum;
  const double offset = std::nearbyint(double(span) * double(fraction));  // ties to even
  return int32_t(std::clamp<int64_t>(minimum + int64_t(offset), minimum, maximum));
}

// The inverse of CtlSliderValue: on a range of -5 to 5 the value 0 gives 0.5. An empty range gives
// 0.
float CtlSliderFraction(int32_t minimum, int32_t maximum, int32_t value) {
  const int64_t span = int64_t(maximum) - minimum;
  return span > 0 ? float(double(int64_t(value) - minimum) / double(span)) : 0.0f;
}

// A case that returns 0 ends the message here; one that breaks passes it on to the next procedure.
uint32_t CtlSliderProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlDefTabStopProc);
      return 0;
    case FR_MSG_ATTACH: {
      CSlider* s = CTL_OBJECT_NEW(CSlider, msg, true);
      s->frame = frame;
      // Without a creation datum the range stays 0 to 0, and the thumb cannot move until message
      // 70 sets one.
      if (const auto* range = reinterpret_cast<const CtlSliderRange*>(CtlCreationDatum(p1)))
        s->minimum = range->minimum, s->maximum = range->maximum;
      return 0;
    }
    case FR_MSG_DETACH:
      CtlObjectDelete<CSlider>(msg);
      return 0;
    case FR_MSG_DRAW_BACKGROUND: {
      Slider(msg);
      const auto* rec = reinterpret_cast<const FrBackgroundRec*>(p1);
      if (rec->word0 != kKindTrack && rec->word0 != kKindThumb) break;
      CtlSliderDrawDefault(frame, rec);
      return 0;
    }
    case FR_MSG_PAINT_LAYERS:
      CtlSliderPaint(Slider(msg), reinterpret_cast<const FrPaintRec*>(p1));
      break;
    case FR_MSG_KEY_DOWN:
      CtlSliderKey(Slider(msg), reinterpret_cast<const FrKeyMsgRec*>(p1)->code);
      break;
    case FR_MSG_MOUSE_DOWN:
      Press(Slider(msg), reinterpret_cast<const FrMouseMsgRec*>(p1));
      break;
    case FR_MSG_MOUSE_MOVE:
      Move(Slider(msg), reinterpret_cast<const FrMouseMsgRec*>(p1));
      break;
    case FR_MSG_MOUSE_UP:
      Release(Slider(msg), reinterpret_cast<const FrMouseMsgRec*>(p1));
      break;
    case FR_MSG_TIMER: {
      CSlider* s = Slider(msg);
      if (reinterpret_cast<const FrTimerRec*>(p1)->id != kTimer) break;
      // A range of 20 units waits 0.05 between steps, so a walk over the whole range takes about
      // the same time whatever its span.
      if (StepToward(s, 1)) FrSetTimer(frame, kTimer, float(1.0 / s->Span()));
      return 0;
    }
    case FR_MSG_PREFERRED_SIZE:
      *reinterpret_cast<const FrPreferredSizeRec*>(p1)->answer = Preferred(Slider(msg));
      return 0;
    case FR_MSG_TEXT_STYLE_CHANGED:
      Slider(msg);
      FrRefreshPlacement(frame);
      break;
    case 70: {
      CSlider* s = Slider(msg);
      EDASSERTMSG(p1, "CtlSlider: null range");
      const auto* range = reinterpret_cast<const CtlSliderRange*>(p1);
      // The fraction is kept, so the value follows the range without a notification: 0.5 is 5 on 0
      // to 10 and 10 on 0 to 20. The preferred length depends on the span, hence the new
      // placement.
      s->minimum = range->minimum, s->maximum = range->maximum;
      FrInvalidateLayers(frame, 1u << kLayerThumb);
      FrRefreshPlacement(frame);
      return 0;
    }
    case 71: {
      CSlider* s = Slider(msg);
      const int32_t value = int32_t(p1);
      EDASSERTMSG(value >= s->minimum && value <= s->maximum, "CtlSlider: value outside the range");
      // A value set by message is not reported back to the parent.
      SetFraction(s, CtlSliderFraction(s->minimum, s->maximum, value), false);
      return 0;
    }
    case 72:
      EDASSERTMSG(p1, "CtlSlider: null value pointer");
      *reinterpret_cast<int32_t*>(p1) = Slider(msg)->Value();
      return 0;
    case 73: {
      Slider(msg);
      EDASSERTMSG(p1, "CtlSlider: null metrics record");
      auto* m = reinterpret_cast<CtlSliderMetrics*>(p1);
      *m = {4, 16, 8};
      return 0;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
