// The progress bar: a value against a maximum as a filled part of the frame,
// with a caption, moving by itself at a rate when asked.
#include "Base/rtl/RtlMathApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrTransApi.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Keeps a value, a maximum and a caption for a frame and draws them as a filled part with text.
// Setters change the object and send message 79 to the bar's own frame, which turns repaint bits
// into invalidated layers. Painting gathers a draw record and sends it as 78, whose handler draws
// the fill and sends the text on as 77. A caption goes out through FrSetText and comes back
// decoded in FR_MSG_TEXT_READY, which fills the display text; under a numeric style the display
// text is formatted at paint time instead. Ticks move the value while a rate is set and tell the
// parent when the movement ends.
constexpr uint32_t kNumeric = CTL_PROGRESS_STYLE_PERCENT | CTL_PROGRESS_STYLE_OF_MAX;
constexpr uint32_t kRepaintFill = 0x3, kRepaintCaption = 0x4;
constexpr uint32_t kLayerFill = 4, kLayerCaption = 6;
constexpr uint32_t kDisplayChars = 64;  // the formatted numbers' buffer

struct CProgressBar {
  FrId frame = 0;
  uint32_t value = 0;
  uint32_t maximum = 100;
  float rate = 0;
  float elapsed = 0;  // seconds not yet turned into units
  Array<wchar> caption{128};
  Array<wchar> display{128};
};

CProgressBar* Bar(const FrMsgRec* msg) {
  CProgressBar* bar = CtlObject<CProgressBar>(msg);
  EDASSERTMSG(bar, "CtlProgress: message without its object");
  return bar;
}

// Stores the text with its terminator, so an empty string leaves a count of 1. The text should not
// point into out, which is emptied before the copy.
void SetText(Array<wchar>* out, const wchar* text) {
  const uint32_t n = uint32_t(StrLenW(text));
  out->SetCount(0);
  out->Append(text, n);
  out->Add(0);
}
// A count of 0 (never set or cleared) and of 1 (a lone terminator) both mean no text.
bool Empty(const Array<wchar>& text) { return text.Count() < 2; }

// Under a numeric style the text depends on the value, so 7 adds the caption bit to the fill bits;
// otherwise 3 repaints the fill alone.
void CtlProgressRefresh(FrId frame, uint32_t style) { FrSendMsg(frame, 79, (style & kNumeric) ? 7 : 3, 0); }
void RefreshCaption(FrId frame) { FrSendMsg(frame, 79, kRepaintCaption, 0); }

// Wide enough that a product of two 32-bit values cannot overflow.
uint32_t Percent(const CProgressBar* bar) {
  // The division truncates, so 2 of 3 gives 66. A value past the maximum gives more than 100,
  // although the fill stops at full.
  return bar->maximum ? uint32_t(uint64_t(bar->value) * 100 / bar->maximum) : 0;
}

void SetValue(CProgressBar* bar, uint32_t value, uint32_t style) {
  if (value == bar->value) return;
  bar->value = value;
  CtlProgressRefresh(bar->frame, style);
}

// Percent wins when both numeric bits are set.
void Format(CProgressBar* bar, uint32_t style) {
  wchar buf[kDisplayChars];
  if (style & CTL_PROGRESS_STYLE_PERCENT)
    StrPrintfW(buf, kDisplayChars, u"%u%%", Percent(bar));
  else
    StrPrintfW(buf, kDisplayChars, u"%u / %u", bar->value, bar->maximum);
  SetText(&bar->display, buf);
}

void CtlProgressPaint(const FrMsgRec* msg, CProgressBar* bar, const FrPaintRec* paint) {
  // The numbers are rebuilt at each paint, so a change of value or maximum needs no more than a
  // repaint.
  if (msg->style & kNumeric) Format(bar, msg->style);
  // The record is on the stack and borrows the display text, so a receiver of 78 must not keep
  // either pointer after the call.
  CtlProgressDrawRec rec = {paint->mask, paint->client, paint->outer, bar->value, bar->maximum,
                            Empty(bar->display) ? nullptr : bar->display.Data()};
  FrSendMsg(bar->frame, 78, reinterpret_cast<uintptr_t>(&rec), 0);
}

void Draw(FrId frame, const CtlProgressDrawRec* rec) {
  const FrRect& r = rec->rect;
  const Rect box = {r.x0, r.y0, r.x1, r.y1};
  const bool tall = RectIsTall(box);
  if (rec->mask & (1u << kLayerFill)) {
    // A value beyond the maximum fills the bar, no further.
    const float fraction = rec->maximum ? std::min(1.0f, float(double(rec->value) / rec->maximum)) : 0.0f;
    // The fill is computed along x in both cases: a tall box is turned first, and the model made
    // for it is turned back below.
    const Rect turned = tall ? RectRotate90(&box) : box;
    const FrRect fill = {turned.left, turned.top, turned.left + (turned.right - turned.left) * fraction,
                         turned.bottom};
    HGrModel model = nullptr;
    FrDrawBackground(frame, 1, 0, &fill, kLayerFill, &model);
    if (model) {
      if (tall) CtlProgressUnrotateModels(1, &model);
      HandleClose(model);
    }
  }
  // Text needs a bar that is not tall and has at least 85% of a line's height: with lines of 20, a
  // height of 17 is enough.
  if ((rec->mask & (1u << kLayerCaption)) && rec->text && !tall && r.y1 - r.y0 >= 0.85f * FrGetLineHeight(frame)) {
    const float rect[4] = {r.x0, r.y0, r.x1, r.y1};
    FrSendTextMsg(frame, 77, rec->text, uint32_t(-1), rect, 21, 16, 0, nullptr, nullptr);
  }
}

// The rate is cleared before the parent hears of it, so a new rate set in answer survives. Nothing
// touches the bar after the notification.
void Stop(CProgressBar* bar) {
  bar->rate = 0;
  FrNotifyParent(bar->frame, CTL_NOTIFY_PROGRESS_END, 0, 0);
}

void Tick(CProgressBar* bar, float step, uint32_t style) {
  // Stop does not unlisten, so ticks go on arriving with a rate of 0.
  if (bar->rate == 0) return;
  // SetValue does not limit the value to the maximum; this test also keeps the unsigned
  // subtraction below from wrapping.
  if (bar->value > bar->maximum) return Stop(bar);
  const float speed = std::fabs(bar->rate);
  bar->elapsed += step;
  const double units = std::floor(double(bar->elapsed) * speed);
  // Written as a negation so that a NaN returns here too.
  if (!(units >= 1)) return;
  // Limited before the conversion, since a double out of range for uint32_t has no defined result.
  const uint32_t n = units >= double(UINT32_MAX) ? UINT32_MAX : uint32_t(units);
  bar->elapsed -= float(double(n) / speed);
  if (bar->rate > 0)
    bar->value += std::min(n, bar->maximum - bar->value);
  else
    bar->value -= std::min(n, bar->value);
  CtlProgressRefresh(bar->frame, style);
  // Tested after the move, so a bar that starts at 0 and rises, or starts at the maximum and
  // falls, does not end at once.
  if (bar->value > 0 && bar->value < bar->maximum) return;
  Stop(bar);
}

// A null text removes the caption. A new one is not shown until its decoded form arrives and sets
// the display text.
void SetCaption(CProgressBar* bar, const wchar* text, uint32_t style) {
  if (text) {
    // Format would overwrite the caption's display text at the next paint.
    EDASSERTMSG(!(style & kNumeric), "CtlProgress: a caption under a numeric style");
    if (!Empty(bar->caption) && StrCmpW(bar->caption.Data(), text) == 0) return;
    SetText(&bar->caption, text);
    FrSetText(bar->frame, bar->caption.Data(), 0);  // may answer with 54 at once
    return;
  }
  if (Empty(bar->caption)) return;
  bar->caption.SetCount(0);
  // No FrSetText is sent on this path, so the display text is emptied here by hand.
  bar->display.SetCount(0);
  RefreshCaption(bar->frame);
}

uint32_t* CtlProgressResult(uintptr_t p2) {
  EDASSERTMSG(p2, "CtlProgress: query without a result");
  return reinterpret_cast<uint32_t*>(p2);
}

}  // namespace

// Applies a quarter turn about z to each model. The push and pop around each one keep the turns
// from adding up and leave the stack as it was.
void CtlProgressUnrotateModels(uint32_t count, const HGrModel* models) {
  static const float kRow0[4] = {0, -1, 0, 0}, kRow1[4] = {1, 0, 0, 0}, kRow2[4] = {0, 0, 1, 0};
  for (uint32_t i = 0; i < count; ++i) {
    GrTransPush(GR_STACK_OBJECT);
    GrTransMultiply(GR_STACK_OBJECT, kRow0, kRow1, kRow2);
    GrModelSetTransform(models[i], 0);
    GrTransPop(GR_STACK_OBJECT, 1);
  }
}

uint32_t CtlProgressProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  const uint32_t style = msg->style;
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlDefTabStopProc);
      return 0;
    case FR_MSG_ATTACH: {
      CProgressBar* bar = CTL_OBJECT_NEW(CProgressBar, msg, true);
      bar->frame = frame;
      FrSetMouseMask(frame, 0, UINT32_MAX);
      FrListen(frame, FR_BCAST_FONT_SET);
      return 0;
    }
    case FR_MSG_DETACH:
      CtlObjectDelete<CProgressBar>(msg);
      return 0;
    case FR_MSG_PAINT_LAYERS:
      CtlProgressPaint(msg, Bar(msg), reinterpret_cast<const FrPaintRec*>(p1));
      return 0;
    case FR_MSG_PREFERRED_SIZE: {
      // Called just for its assertion that the object exists.
      Bar(msg);
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      *rec->answer = {rec->availWidth, 1.5f * FrGetLineHeight(frame)};
      return 0;
    }
    case FR_MSG_TEXT_STYLE_CHANGED:
      Bar(msg);
      CtlProgressRefresh(frame, style);
      RefreshCaption(frame);
      // The preferred height is 1.5 lines, so a new text style can change the placement as well as
      // the look.
      FrRefreshPlacement(frame);
      return 0;
    case FR_MSG_TEXT_READY: {
      CProgressBar* bar = Bar(msg);
      const auto* rec = reinterpret_cast<const FrDecodedTextRec*>(p1);
      SetText(&bar->display, rec->text ? rec->text : u"");
      RefreshCaption(frame);
      return 0;
    }
    case FR_BCAST_TICK:
      Tick(Bar(msg), reinterpret_cast<const FrTickRec*>(p1)->smoothed, style);
      return 0;
    case FR_BCAST_FONT_SET: {
      CProgressBar* bar = Bar(msg);
      // Sends the stored caption out again, so that its decoded text is made anew after the font
      // change.
      if (!Empty(bar->caption)) FrSetText(frame, bar->caption.Data(), 0);
      return 0;
    }
    case 70:
      *CtlProgressResult(p2) = Bar(msg)->value;
      return 0;
    case 71:
      *CtlProgressResult(p2) = Bar(msg)->maximum;
      return 0;
    case 72:
      SetValue(Bar(msg), uint32_t(p1), style);
      return 0;
    case 73: {
      CProgressBar* bar = Bar(msg);
      EDASSERTMSG(p1, "CtlProgress: null rate");
      const float rate = *reinterpret_cast<const float*>(p1);
      if (rate == bar->rate) return 0;
      bar->rate = rate;
      // Time gathered at the old rate must not be spent at the new one.
      bar->elapsed = 0;
      FrListen(frame, FR_BCAST_TICK);
      return 0;
    }
    case 74: {
      CProgressBar* bar = Bar(msg);
      if (uint32_t(p1) == bar->maximum) return 0;
      // The value is left alone even when it now exceeds the maximum; Draw and Tick both handle
      // that.
      bar->maximum = uint32_t(p1);
      CtlProgressRefresh(frame, style);
      return 0;
    }
    case 75: {
      CProgressBar* bar = Bar(msg);
      // Sets the value from a percentage, rounded down: 50 with a maximum of 200 gives 100, with a
      // maximum of 3 gives 1. The product is 64 bits wide, and a result too large for the value is
      // capped.
      const uint64_t value = uint64_t(uint32_t(p1)) * bar->maximum / 100;
      SetValue(bar, value > UINT32_MAX ? UINT32_MAX : uint32_t(value), style);
      return 0;
    }
    case 76:
      SetCaption(Bar(msg), reinterpret_cast<const wchar*>(p1), style);
      return 0;
    case 77:
      Bar(msg);
      FrAddTextRec(frame, reinterpret_cast<const FrTextRec*>(p1));
      return 0;
    case 78:
      Bar(msg);
      Draw(frame, reinterpret_cast<const CtlProgressDrawRec*>(p1));
      return 0;
    case 79: {
      Bar(msg);
      uint32_t layers = 0;
      if (p1 & kRepaintFill) layers |= 1u << kLayerFill;
      if (p1 & kRepaintCaption) layers |= 1u << kLayerCaption;
      if (layers) FrInvalidateLayers(frame, layers);
      return 0;
    }
    default:
      return FrCallNextProc(msg, p1, p2);
  }
}
