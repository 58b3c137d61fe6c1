// The scroll view: a content frame shown through a clip frame, scrolled by
// the bars the layout makes and removes as the content's size requires.
#include "Engine/Controls/CtlApi.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The clip, the content and the extra frame: their changes lay the view out again.
constexpr uint32_t kCtlViewChildStyle = FR_STYLE_RELAYOUT_PARENT | FR_STYLE_REFRESH_PARENT;
constexpr uint32_t kCtlViewBarStyle = FR_STYLE_RELAYOUT_PARENT;
constexpr float kBarGap = 4;      // between a bar and the content
constexpr float kFitSlack = 0.1f;  // content larger by less than this needs no bar

struct CScrollView {
  explicit CScrollView(FrId frame) : frame(frame) {}
  uint32_t lineStep = CTL_VIEW_LINE_STEP;
  FrId frame;
  uint32_t barsShown = 1;
  // The size the last layout gave the content: the frame's own rectangle
  // follows only later in the framework's pass, after a second layout of
  // the view that the new bars may cause.
  Vec2 contentSize = {0, 0};
};

FrId Clip(FrId view) { return FrGetChild(view, CTL_VIEW_CHILD_CLIP); }
FrId Content(FrId view) {
  FrId clip = Clip(view);
  return clip ? FrGetChild(clip, 0) : 0;
}
FrId CtlViewBar(FrId view, int32_t childId) { return FrGetChild(view, childId); }

CtlScrollState State(FrId bar) {
  if (!bar) return {0, 0, 0, 0};
  CtlScrollRange r = CtlScrollGetRange(bar);
  return {CtlGetMsg72(bar), r.minimum, r.maximum, int32_t(CtlGetMsg73(bar))};
}

// The clip's scroll offset from the bars: a growing vertical position moves
// the content up and shows its lower part.
void CtlViewUpdateOffset(FrId view) {
  FrId h = CtlViewBar(view, CTL_VIEW_CHILD_HBAR), v = CtlViewBar(view, CTL_VIEW_CHILD_VBAR);
  float x = h ? float(int32_t(CtlGetMsg73(h))) : 0, y = v ? float(int32_t(CtlGetMsg73(v))) : 0;
  if (FrId clip = Clip(view)) FrSetScrollOffset(clip, {-x, y});
}

void CreateContent(CScrollView* v, const CtlViewContentRec* rec) {
  FrId view = v->frame;
  v->contentSize = {0, 0};
  FrId clip = Clip(view);
  FrDestroyChildren(clip);
  FrCreate(clip, rec->style | kCtlViewChildStyle, 0, rec->proc, rec->userData, nullptr);
}

void CreateExtra(FrId view, const CtlViewContentRec* rec) {
  if (FrId old = FrGetChild(view, CTL_VIEW_CHILD_EXTRA)) FrDestroy(old);
  FrCreate(view, rec->style | kCtlViewChildStyle, CTL_VIEW_CHILD_EXTRA, rec->proc, rec->userData, nullptr);
}

// Makes, shows and places one bar, or removes it; R loses the bar and the gap.
FrId PlaceBar(const CScrollView* v, int32_t childId, bool wanted, FrProc skin, uint32_t placeFlags,
              uint32_t insetEdge, FrRect* r) {
  FrId bar = CtlViewBar(v->frame, childId);
  if (!wanted) {
    if (bar) FrDestroy(bar);
    return 0;
  }
  if (!bar) {
    uint32_t style = kCtlViewBarStyle | (childId == CTL_VIEW_CHILD_HBAR ? CTL_SCROLL_HORZ : 0);
    bar = FrCreate(v->frame, style, childId, CtlScrollProc, 0, nullptr);
    if (skin) FrAddHandler(bar, skin, 0);
  }
  FrShow(bar, v->barsShown != 0);
  FrPlaceInRect(bar, placeFlags, r, nullptr);
  FrInsetRect(insetEdge, r, kBarGap);
  return bar;
}

// The positions of one axis: the page is the visible extent, and as many
// positions as the content is long, so that the last shows its end at the
// clip's edge.
void CtlViewSetBarRange(FrId bar, float visible, float extent) {
  if (!bar) return;
  CtlSendMsg77(bar, uint32_t(std::lround(std::max(visible, 0.0f))));
  // Bounded before the conversion: content taller than the positions can
  // count scrolls over the largest range.
  double last = std::floor(double(extent)) - 1;
  if (!(last > 0)) last = 0;  // NaN too
  CtlScrollRange range = {0, int32_t(std::min(last, double(INT32_MAX)))};
  CtlSendMsg79(bar, reinterpret_cast<uintptr_t>(&range));
}

void CtlViewLayout(CScrollView* v, const float* sized) {
  FrId view = v->frame;
  FrId content = Content(view);
  if (!content) return;
  const float width = sized[0], height = sized[1];
  const uint32_t style = FrTestStyle(view, ~0u);
  const bool hScroll = style & (CTL_VIEW_HORZ | CTL_VIEW_HORZ_TOP);
  const bool vScroll = style & (CTL_VIEW_VERT_LEFT | CTL_VIEW_VERT);
  const bool keep = style & CTL_VIEW_KEEP_BARS;

  // 1, 2: the room the content has below a shown extra frame, and what it asks for there.
  FrRect r = {0, 0, width, height};
  FrId extra = FrGetChild(view, CTL_VIEW_CHILD_EXTRA);
  bool extraShown = extra && FrIsVisible(extra);
  if (extraShown) {
    Vec2 running = {0, 0};
    FrMeasureInRect(extra, 0x130, &r, &running, nullptr);
  }
  Vec2 a = {r.x1 - r.x0, r.y1 - r.y0};
  Vec2 p = FrGetPreferredSize(content, {hScroll ? 0 : a.x, vScroll ? 0 : a.y});

  // 3: what the notification compares with, and a skin for new bars.
  r = {0, 0, width, height};
  Vec2 oldSize = v->contentSize;
  CtlScrollState oldH = State(CtlViewBar(view, CTL_VIEW_CHILD_HBAR)), oldV = State(CtlViewBar(view, CTL_VIEW_CHILD_VBAR));
  uintptr_t skin = 0;
  FrSendMsg(view, CTL_VIEW_MSG_BAR_SKIN, 0, reinterpret_cast<uintptr_t>(&skin));
  if (!FrExists(view)) return;
  FrProc skinProc = reinterpret_cast<FrProc>(skin);

  // 4, 5: the vertical bar takes the full height; the horizontal one what is left.
  bool left = style & CTL_VIEW_VERT_LEFT, bottom = style & CTL_VIEW_HORZ;
  FrId vbar = PlaceBar(v, CTL_VIEW_CHILD_VBAR, vScroll && (keep || a.y + kFitSlack < p.y), skinProc,
                       left ? 0xC4 : 0xC8, left ? 0x4 : 0x8, &r);
  FrId hbar = PlaceBar(v, CTL_VIEW_CHILD_HBAR, hScroll && (keep || a.x + kFitSlack < p.x), skinProc,
                       bottom ? 0x121 : 0x130, bottom ? 0x1 : 0x10, &r);
  if (!FrExists(view)) return;

  // 6: the header directly above the content, below a top bar.
  if (extraShown) FrPlaceInRect(extra, 0x130, &r, nullptr);

  // 7: with bars the content is measured again for what is left.
  EDASSERTMSG(r.x0 <= r.x1 && r.y0 <= r.y1, "CtlView: layout rectangle out of order");
  Vec2 left2 = {r.x1 - r.x0, r.y1 - r.y0};
  if (left2.x != a.x || left2.y != a.y) {
    a = left2;
    p = FrGetPreferredSize(content, {hbar ? 0 : a.x, vbar ? 0 : a.y});
  }

  // 8: page and range.
  CtlViewSetBarRange(vbar, a.y, p.y);
  CtlViewSetBarRange(hbar, a.x, p.x);

  // 9, 10: the clip fills what is left; the content hangs from its top edge.
  FrId clip = Clip(view);
  FrPlaceInRect(clip, 0x60, &r, nullptr);
  float x = (style & CTL_VIEW_RIGHT) && p.x < a.x ? a.x - p.x : 0;
  float y = (style & CTL_VIEW_BOTTOM) && p.y < a.y ? 0 : a.y - p.y;
  FrSetRect(content, {x, y}, p);
  v->contentSize = p;

  // 11, 12
  CtlViewUpdateOffset(view);
  bool wheel = (vbar && FrIsVisible(vbar)) || (hbar && FrIsVisible(hbar));
  FrSetMouseMask(view, wheel ? FrMaskWheel : 0, wheel ? 0 : FrMaskWheel);

  // 13
  if (oldSize.x == p.x && oldSize.y == p.y) return;
  CtlViewSizeRec rec = {oldSize.x, oldSize.y, oldH, oldV, p.x, p.y,
                        State(CtlViewBar(view, CTL_VIEW_CHILD_HBAR)), State(CtlViewBar(view, CTL_VIEW_CHILD_VBAR))};
  FrNotifyParent(view, CTL_NOTIFY_VIEW_CONTENT_SIZE, reinterpret_cast<uintptr_t>(&rec), 0);
}

void OnBarNote(const CScrollView* v, const FrNotifyRec* rec) {
  FrId bar = rec->frameId;
  int32_t step = int32_t(v->lineStep);
  switch (rec->code) {
    case CTL_NOTIFY_SCROLL_LINE_FORWARD: CtlSendMsg75(bar, uintptr_t(step)); break;
    case CTL_NOTIFY_SCROLL_LINE_BACK: CtlSendMsg75(bar, uintptr_t(-step)); break;
    case CTL_NOTIFY_SCROLL_PAGE_FORWARD: CtlSendMsg75(bar, uintptr_t(int32_t(CtlGetMsg72(bar)) - step)); break;
    case CTL_NOTIFY_SCROLL_PAGE_BACK: CtlSendMsg75(bar, uintptr_t(step - int32_t(CtlGetMsg72(bar)))); break;
    case CTL_NOTIFY_SCROLL_TO:
      CtlSendMsg78(bar, rec->p1);
      CtlViewUpdateOffset(v->frame);
      break;
    default: break;
  }
}

void OnWheel(const CScrollView* v, const FrMouseMsgRec* m) {
  FrId bar = CtlViewBar(v->frame, CTL_VIEW_CHILD_VBAR);
  if (!bar) bar = CtlViewBar(v->frame, CTL_VIEW_CHILD_HBAR);
  if (!bar) return;
  int32_t step = int32_t(v->lineStep);
  // A turn away from the user (positive) goes towards the start.
  CtlSendMsg75(bar, uintptr_t(int32_t(m->value) > 0 ? -step : step));
}

void SetPos(FrId view, int32_t childId, int32_t pos) {
  FrId bar = CtlViewBar(view, childId);
  if (!bar || int32_t(CtlGetMsg73(bar)) == pos) return;
  CtlSendMsg78(bar, uintptr_t(pos));
  CtlViewUpdateOffset(view);
}

void RectIntoView(FrId view, const FrRect* r) {
  EDASSERTMSG(r->x0 <= r->x1 && r->y0 <= r->y1, "CtlView: rectangle out of order");
  if (FrId h = CtlViewBar(view, CTL_VIEW_CHILD_HBAR)) {
    CtlScrollSpan span = {int32_t(std::ceil(r->x0)), int32_t(std::floor(r->x1))};
    span.end = std::max(span.end, span.start);  // a rectangle thinner than a unit
    CtlSendMsg76(h, reinterpret_cast<uintptr_t>(&span));
  }
  if (FrId v = CtlViewBar(view, CTL_VIEW_CHILD_VBAR)) {
    // Positions count down from the content's top: its extent is one past the range.
    float top = float(CtlScrollGetRange(v).maximum) + 1;
    CtlScrollSpan span = {int32_t(std::floor(top - r->y1)), int32_t(std::ceil(top - r->y0))};
    CtlSendMsg76(v, reinterpret_cast<uintptr_t>(&span));
  }
}

template <typename T>
T* CtlViewResult(uintptr_t p2) {
  EDASSERTMSG(p2, "CtlView: query without a result");
  return reinterpret_cast<T*>(p2);
}

}  // namespace

uint32_t CtlViewProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const uint32_t m = msg->message;
  if (m == FR_MSG_CLASS_QUERY || m == FR_MSG_CLASS_FIRST_USE || m == FR_MSG_CLASS_LAST_GONE)
    return FrCallNextProc(msg, p1, p2);
  if (m == FR_MSG_ATTACH) {
    uint32_t style = msg->style;
    EDASSERTMSG((style & (CTL_VIEW_VERT_LEFT | CTL_VIEW_VERT)) != (CTL_VIEW_VERT_LEFT | CTL_VIEW_VERT),
                "CtlView: vertical bar on both sides");
    EDASSERTMSG((style & (CTL_VIEW_HORZ | CTL_VIEW_HORZ_TOP)) != (CTL_VIEW_HORZ | CTL_VIEW_HORZ_TOP),
                "CtlView: horizontal bar on both sides");
    CScrollView* v = CTL_OBJECT_NEW(CScrollView, msg, true, msg->frameId);
    FrId clip = FrCreate(msg->frameId, kCtlViewChildStyle, CTL_VIEW_CHILD_CLIP, CtlViewClipProc, 0, nullptr);
    FrSetScrollOffset(clip, {0, 0});
    FrSetMouseMask(clip, 0, ~0u);
    if (uintptr_t datum = CtlCreationDatum(p1))
      CreateContent(v, reinterpret_cast<const CtlViewContentRec*>(datum));
    return 0;
  }
  if (m == FR_MSG_DETACH) {
    EDASSERTMSG(CtlObject<CScrollView>(msg), "CtlView: no object");
    CtlObjectDelete<CScrollView>(msg);
    return 0;
  }
  CScrollView* v = CtlObject<CScrollView>(msg);
  EDASSERTMSG(v, "CtlView: no object");
  FrId view = v->frame;
  uint32_t answer = 0;
  switch (m) {
    case FR_MSG_MOUSE_WHEEL: OnWheel(v, reinterpret_cast<const FrMouseMsgRec*>(p1)); break;
    case FR_MSG_CHILD_NOTIFY: {
      const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
      if (rec->childId == CTL_VIEW_CHILD_HBAR || rec->childId == CTL_VIEW_CHILD_VBAR)
        OnBarNote(v, rec);
      else if (rec->childId == CTL_VIEW_CHILD_CLIP && rec->code >= FR_NOTIFY_FIRST_PROGRAM)
        FrNotifyParent(view, rec->code, rec->p1, rec->p2);
      break;
    }
    case FR_MSG_SIZE_CHANGED: CtlViewLayout(v, reinterpret_cast<const float*>(p1)); break;
    case FR_MSG_PREFERRED_SIZE:
      if (FrId content = Content(view)) {
        const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
        Vec2 s = FrGetPreferredSize(content, {rec->availWidth, rec->availHeight});
        *rec->answer = {std::min(s.x, rec->availWidth), std::min(s.y, rec->availHeight)};
      }
      break;
    case CTL_VIEW_MSG_SHOW_EXTRA: {
      FrId extra = FrGetChild(view, CTL_VIEW_CHILD_EXTRA);
      EDASSERTMSG(extra, "CtlView: no extra frame to show");
      FrShow(extra, p1 != 0);
      FrRequestLayout(view);
      break;
    }
    case CTL_VIEW_MSG_SET_POS_V: SetPos(view, CTL_VIEW_CHILD_VBAR, int32_t(p1)); break;
    case CTL_VIEW_MSG_SET_POS_H: SetPos(view, CTL_VIEW_CHILD_HBAR, int32_t(p1)); break;
    case CTL_VIEW_MSG_CONTENT: CreateContent(v, reinterpret_cast<const CtlViewContentRec*>(p1)); break;
    case CTL_VIEW_MSG_EXTRA: CreateExtra(view, reinterpret_cast<const CtlViewContentRec*>(p1)); break;
    case CTL_VIEW_MSG_LINE_STEP: v->lineStep = uint32_t(p1); break;
    case CTL_VIEW_MSG_RECT_INTO_VIEW: RectIntoView(view, reinterpret_cast<const FrRect*>(p1)); break;
    case CTL_VIEW_MSG_SHOW_BARS:
      v->barsShown = p1 != 0;
      FrRequestLayout(view);
      break;
    case CTL_VIEW_MSG_GET_SCROLL_V: *CtlViewResult<CtlScrollState>(p2) = State(CtlViewBar(view, CTL_VIEW_CHILD_VBAR)); break;
    case CTL_VIEW_MSG_GET_SCROLL_H: *CtlViewResult<CtlScrollState>(p2) = State(CtlViewBar(view, CTL_VIEW_CHILD_HBAR)); break;
    case CTL_VIEW_MSG_GET_CONTENT: *CtlViewResult<uint32_t>(p2) = Content(view); break;
    case CTL_VIEW_MSG_GET_EXTRA: *CtlViewResult<uint32_t>(p2) = FrGetChild(view, CTL_VIEW_CHILD_EXTRA); break;
    case CTL_VIEW_MSG_BAR_SKIN: break;  // for the handlers above
    default:
      // The view stands in for its content.
      if (m >= FR_MSG_FIRST_CONTROL)
        if (FrId content = Content(view)) answer = FrSendMsg(content, m, p1, p2);
      break;
  }
  uint32_t next = FrCallNextProc(msg, p1, p2);
  return answer ? answer : next;
}

uint32_t CtlViewClipProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  (void)p2;
  if (msg->message != FR_MSG_CHILD_NOTIFY) return 0;
  const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
  if (rec->code >= FR_NOTIFY_FIRST_PROGRAM) FrNotifyParent(msg->frameId, rec->code, rec->p1, rec->p2);
  return 0;
}

// ---- Wrappers ----------------------------------------------------------------------------

void CtlViewShowExtraFrame(FrId view, int shown) { FrSendMsg(view, CTL_VIEW_MSG_SHOW_EXTRA, shown != 0, 0); }
void CtlViewSetScrollPosV(FrId view, int32_t position) {
  FrSendMsg(view, CTL_VIEW_MSG_SET_POS_V, uintptr_t(uint32_t(position)), 0);
}
void CtlViewSetScrollPosH(FrId view, int32_t position) {
  FrSendMsg(view, CTL_VIEW_MSG_SET_POS_H, uintptr_t(uint32_t(position)), 0);
}
void CtlViewCreateContent(FrId view, uint32_t style, FrProc proc, uintptr_t userData) {
  CtlViewContentRec rec = {style, proc, userData};
  FrSendMsg(view, CTL_VIEW_MSG_CONTENT, reinterpret_cast<uintptr_t>(&rec), 0);
}
void CtlViewCreateExtraFrame(FrId view, uint32_t style, FrProc proc, uintptr_t userData) {
  CtlViewContentRec rec = {style, proc, userData};
  FrSendMsg(view, CTL_VIEW_MSG_EXTRA, reinterpret_cast<uintptr_t>(&rec), 0);
}
void CtlViewSetLineStep(FrId view, uint32_t step) { FrSendMsg(view, CTL_VIEW_MSG_LINE_STEP, step, 0); }
void CtlViewScrollRectIntoView(FrId view, const FrRect* rect) {
  FrSendMsg(view, CTL_VIEW_MSG_RECT_INTO_VIEW, reinterpret_cast<uintptr_t>(rect), 0);
}
void CtlViewShowBars(FrId view, int shown) { FrSendMsg(view, CTL_VIEW_MSG_SHOW_BARS, shown != 0, 0); }

static CtlScrollState GetState(FrId view, uint32_t msg) {
  CtlScrollState s = {0, 0, 0, 0};
  FrSendMsg(view, msg, 0, reinterpret_cast<uintptr_t>(&s));
  return s;
}
CtlScrollState CtlViewGetScrollV(FrId view) { return GetState(view, CTL_VIEW_MSG_GET_SCROLL_V); }
CtlScrollState CtlViewGetScrollH(FrId view) { return GetState(view, CTL_VIEW_MSG_GET_SCROLL_H); }
FrId CtlViewGetContent(FrId view) { return CtlGetMsg(view, CTL_VIEW_MSG_GET_CONTENT, 0, 0); }
FrId CtlViewGetExtraFrame(FrId view) { return CtlGetMsg(view, CTL_VIEW_MSG_GET_EXTRA, 0, 0); }
