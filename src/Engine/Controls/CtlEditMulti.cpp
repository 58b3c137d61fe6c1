// The multi-line edit: line layout, the vertical view with its scroll bar,
// caret movement between lines and pages, the wheel and the bar's requests.
#include "Engine/Controls/CtlEditMultiInternal.h"
#include "Platform/Os/OsInputApi.h"

#include <algorithm>

namespace {

// Taller than the framework lays out at once, so each layout takes its most lines.
constexpr float kTall = 5.0e6f;
constexpr uint32_t kCtlEditMultiKindCaret = 1, kCtlEditMultiKindIndicator = 12, kCtlEditMultiKindSelection = 13;
constexpr uint32_t kCtlEditMultiLayerRuns = 4, kCtlEditMultiLayerText = 6, kCtlEditMultiLayerCaret = 7, kCtlEditMultiLayerIndicator = 9;

// The start of line j; for j = the line count, the text's count with its
// terminator, so a range that reaches the end holds the caret at the end.
uint32_t StartOf(const Array<CtlEditMultiLine>& lines, uint32_t j, uint32_t n) {
  return j < lines.Count() ? lines[j].start : n + 1;
}

// Whole lines around line c that fit in `height`, growing one above and one
// below in turn.
CtlEditRange LinesAround(const Array<CtlEditMultiLine>& lines, uint32_t c, float height, uint32_t n) {
  uint32_t lo = c, hi = c;
  for (bool grown = true; grown;) {
    grown = false;
    if (lo > 0 && lines[lo - 1].top - lines[hi].bottom <= height) --lo, grown = true;
    if (hi + 1 < lines.Count() && lines[lo].top - lines[hi + 1].bottom <= height) ++hi, grown = true;
  }
  return {StartOf(lines, lo, n), StartOf(lines, hi + 1, n)};
}

// The line holding index `at` among lines [from, to): the first whose
// characters hold it, else the last.
uint32_t LineOf(const Array<CtlEditMultiLine>& lines, uint32_t from, uint32_t to, uint32_t at, bool* found) {
  for (uint32_t j = from; j < to; ++j) {
    if (lines[j].start <= at && at < lines[j].start + lines[j].advance) {
      *found = true;
      return j;
    }
  }
  *found = false;
  return to - 1;
}

}  // namespace

void CtlEditMultiLayout(FrId frame, const wchar* text, uint32_t n, float width, Array<CtlEditMultiLine>* lines) {
  lines->SetCount(0);
  const float lineHeight = FrGetLineHeight(frame), step = lineHeight + 2 * FrGetPixelUnit();
  const float rect[4] = {0, -kTall, std::max(width, 0.0f), 0};
  Array<FrTextLine> laid(64);
  uint32_t at = 0;
  float top = 0;  // of the next line
  while (at < n) {
    laid.SetCount(0);
    FrTextLayoutOut out = {FR_TEXT_OUT_LINES, nullptr, nullptr, &laid, nullptr, 0};
    FrMeasureText(frame, text + at, n - at, rect, 0, -1, 0, &out);
    if (laid.IsEmpty()) {
      // Not one character fits the width: the character gets a line of its
      // own, so every character still lies on a line.
      lines->Add({at, text[at] == u'\n' ? 0u : 1u, 1, top - lineHeight, top});
      ++at, top -= step;
      continue;
    }
    const float shift = top - laid[0].top;
    for (const FrTextLine& l : laid)
      lines->Add({uint32_t(l.start - text), l.visible, l.used, l.bottom + shift, l.top + shift});
    const CtlEditMultiLine& last = lines->Last();
    at = last.start + last.advance;
    top = last.top - step;
  }
  if (!n || text[n - 1] == u'\n') lines->Add({n, 0, 0, top - lineHeight, top});
}

// ---- Views ---------------------------------------------------------------------------

bool CEditMulti::Holds(CtlEditRange range, uint32_t at) const { return range.start <= at && at < range.end; }

void CEditMulti::ScrollTo(CtlEditRange range) {
  if (range == view) return;
  view = range;
  FrInvalidate(frame);
}

void CEditMulti::FollowCaret() {
  if (Holds(view, caret)) {
    desiredXUpdate = 1;
    return;
  }
  if (Holds(lineDown, caret)) return ScrollTo(lineDown);
  // The caret may have gone further than the last drawing foresaw: its range
  // is found again from the text as it is now.
  Array<wchar> stars(128);
  uint32_t n = 0;
  const wchar* shown = CtlEditDisplayText(this, &stars, &n);
  Array<CtlEditMultiLine> lines(64);
  CtlEditMultiLayout(frame, shown, n, textRect.x1 - textRect.x0, &lines);
  bool found = false;
  const uint32_t c = LineOf(lines, 0, lines.Count(), caret, &found);
  caretView = LinesAround(lines, c, textRect.y1 - textRect.y0, n);
  ScrollTo(caretView);
}

// ---- Virtual operations ----------------------------------------------------------------

void CEditMulti::Created() {
  CtlEditChildProcsRec procs = {nullptr, nullptr, CtlScrollProc};
  FrSendMsg(frame, CTL_EDIT_MSG_CHILD_PROCS, reinterpret_cast<uintptr_t>(&procs), 0);
  const FrId bar = FrCreate(frame, 0, 0, procs.scrollBar ? procs.scrollBar : CtlScrollProc, 0, nullptr);
  if (Style() & CTL_EDIT_NO_SCROLL_BAR) FrShow(bar, 0);
  FrAddLayoutItem(frame, 0, FR_ITEM_RIGHT | FR_ITEM_IN_CONTAINER, -1);
  FrSetMouseMask(frame, FrMaskWheel, 0);
  FrSetScrollOffset(frame, {0, 0});
}

void CEditMulti::SetText(const wchar* text) {
  EDASSERTMSG(text, "CtlEdit: null text");
  caret = anchor = 0;
  pendingFirst = -1;
  desiredX = 0;
  view = lineUp = lineDown = pageUp = pageDown = caretView = caretLine = prevLine = nextLine = {0, 0};
  CtlEditLoadText(this, text);
}

void CEditMulti::Draw(const FrPaintRec* paint) {
  const FrId f = frame;
  const FrId bar = FrGetChild(f, 0);
  EDASSERTMSG(bar, "CtlEdit: multi-line edit without its scroll bar");
  if (!bar) return;
  Array<wchar> stars(128);
  uint32_t n = 0;
  const wchar* shown = CtlEditDisplayText(this, &stars, &n);
  const CtlEditSelection sel = CtlEditSelectionInfo(this);
  const float lineHeight = FrGetLineHeight(f), indicator = imeStatus ? 1.2f * lineHeight : 0;
  const float width = paint->width, height = paint->height;

  FrRect r = {std::min(indicator, width), 0, width, height};
  if (FrIsVisible(bar)) {
    r.x1 = std::max(r.x1 - FrGetPreferredSize(bar, {width, height}).x, r.x0);
    r.x1 = std::max(r.x1 - 0.25f * lineHeight, r.x0);
  }
  textRect = r;
  const float room = r.y1 - r.y0;

  Array<CtlEditMultiLine> lines(64);
  CtlEditMultiLayout(f, shown, n, r.x1 - r.x0, &lines);
  const uint32_t count = n + 1, lineCount = lines.Count();
  auto start = [&](uint32_t j) { return StartOf(lines, j, n); };
  uint32_t a = 0, e = lineCount;
  if (room >= lines[0].top - lines.Last().bottom) {
    CtlSendMsg77(bar, lineCount);
    CtlScrollRange range = {0, int32_t(std::max(lineCount, 1u) - 1)};
    CtlSendMsg79(bar, reinterpret_cast<uintptr_t>(&range));
    view = lineUp = lineDown = pageUp = pageDown = caretView = {0, count};
    pendingFirst = -1;
  } else {
    // The last page: the first line from which the lines to the end fit.
    uint32_t k = lineCount - 1;
    while (k > 0 && lines[k - 1].top - lines.Last().top < room) --k;
    const uint32_t last = std::min(k + 1, lineCount - 1), lastStart = start(last);
    CtlSendMsg77(bar, 1);
    CtlScrollRange range = {0, int32_t(last)};
    CtlSendMsg79(bar, reinterpret_cast<uintptr_t>(&range));

    // The first line: the one the bar asked for, else the one the view starts in.
    if (pendingFirst >= 0) {
      a = std::min(uint32_t(pendingFirst), lineCount);
      pendingFirst = -1;
    } else {
      while (a < lineCount && lines[a].start + lines[a].advance <= view.start) ++a;
    }
    uint32_t viewStart = start(a);
    if (viewStart > lastStart || a > last) a = last, viewStart = lastStart;
    CtlSendMsg78(bar, a);

    // The lines shown: those whose bottoms fit from line a's top (one at least).
    e = a + 1;
    while (e < lineCount && lines[a].top - lines[e].bottom <= room) ++e;
    view = {viewStart, start(e)};
    lineUp = a == 0 ? view : CtlEditRange{start(a - 1), start(e - 1)};
    lineDown = e < lineCount ? CtlEditRange{start(a + 1), start(e + 1)} : view;
    if (a == 0) {
      pageUp = view;
    } else {
      uint32_t j = a;
      while (j > 0 && lines[j - 1].bottom - lines[a].bottom <= room) --j;
      pageUp = {start(j), viewStart};
    }
    // Page down keeps the line that was cut off at the top of the next page.
    if (e + 1 < lineCount) {
      uint32_t j = e + 1;
      while (j < lineCount && lines[e].top - lines[j].bottom <= room) ++j;
      pageDown = {start(e), start(j)};
    } else {
      pageDown = view;
    }
    bool found = false;
    caretView = LinesAround(lines, LineOf(lines, 0, lineCount, caret, &found), room, n);
  }
  EDASSERTMSG(view.start <= view.end && view.end <= count, "CtlEdit: view beyond the text");

  // The caret's line among those shown, and the lines before and after it.
  bool inView = false;
  const uint32_t i = LineOf(lines, a, e, caret, &inView);
  const CtlEditMultiLine& line = lines[i];
  inView = inView || (e == lineCount && caret >= line.start);
  caretLine = {line.start, line.start + line.advance};
  caretLineEnd = line.start + line.visible;
  if (i > 0) {
    prevLine = {lines[i - 1].start, line.start - 1};
    prevLineEnd = lines[i - 1].start + lines[i - 1].visible;
  } else {
    prevLine = caretLine, prevLineEnd = caretLineEnd;
  }
  if (i + 1 < lineCount) {
    nextLine = {caretLine.end, caretLine.end + lines[i + 1].advance};
    nextLineEnd = lines[i + 1].start + lines[i + 1].visible;
  } else {
    nextLine = caretLine, nextLineEnd = caretLineEnd;
  }
  // Width of the line's characters before the caret, never past a line feed.
  uint32_t before = std::min(sel.caret - std::min(sel.caret, line.start), line.advance);
  if (before && shown[line.start + before - 1] == u'\n') --before;
  const float caretX = CtlEditTextX(f, shown + line.start, before);
  auto frameTop = [&](const CtlEditMultiLine& l) { return r.y1 - (lines[a].top - l.top); };
  auto frameBottom = [&](const CtlEditMultiLine& l) { return r.y1 - (lines[a].top - l.bottom); };

  const uint32_t mask = paint->mask;
  if (mask & (1u << kCtlEditMultiLayerText)) {
    const uint32_t from = std::min(view.start, n), to = std::min(view.end, n);
    const float rect[4] = {r.x0, r.y0, r.x1, r.y1};
    FrSendTextMsg(f, CTL_EDIT_MSG_DRAW_TEXT, shown + from, to - from, rect, 0, 0, 0, nullptr, nullptr);
    if (!FrExists(f)) return;
  }
  Array<CtlEditLine> drawn(16);
  for (uint32_t j = a; j < e; ++j)
    drawn.Add({lines[j].start, lines[j].advance, r.x0, frameBottom(lines[j]), frameTop(lines[j])});
  if (sel.from != sel.to && (mask & (1u << sel.layer)))
    CtlEditDrawRange(this, shown, drawn.Data(), drawn.Count(), std::min(sel.from, sel.to), std::max(sel.from, sel.to),
                     kCtlEditMultiKindSelection, sel.layer, 0, 0);
  if (sel.caretDrawn && inView && (mask & (1u << kCtlEditMultiLayerCaret))) {
    const float unit = FrGetPixelUnit();
    const FrRect c = {r.x0 + caretX - unit, frameBottom(line), r.x0 + caretX + unit, frameTop(line)};
    FrDrawBackground(f, kCtlEditMultiKindCaret, 0, &c, kCtlEditMultiLayerCaret, nullptr);
  }
  if (imeStatus) {
    const float side = std::max(16 * FrGetPixelUnit(), lineHeight), left = paint->outer.x0;
    const FrRect box = {left, paint->outer.y1 - side, left + side, paint->outer.y1};
    if (mask & (1u << kCtlEditMultiLayerIndicator)) FrDrawBackground(f, kCtlEditMultiKindIndicator, 0, &box, kCtlEditMultiLayerIndicator, nullptr);
    imeAnchor = {r.x0 + caretX, inView ? frameTop(line) - lineHeight + r.y0 : r.y0};
    CtlEditPlaceImeWindows(this);
  }
  if (mask & (1u << kCtlEditMultiLayerRuns)) CtlEditDrawRuns(this, shown, n, drawn.Data(), drawn.Count());
  if (desiredXUpdate) {
    desiredX = caretX;
    desiredXUpdate = 0;
  }
}

bool CEditMulti::CaretFromPoint(float x, float y) {
  desiredXUpdate = 1;
  if (CtlEditShowsHint(this)) {
    caret = 0;
    return true;
  }
  Array<wchar> stars(128);
  uint32_t n = 0;
  const wchar* shown = CtlEditDisplayText(this, &stars, &n);
  const uint32_t from = std::min(view.start, n), to = std::max(from, std::min(view.end, n));
  Array<CtlEditMultiLine> lines(64);
  CtlEditMultiLayout(frame, shown + from, to - from, textRect.x1 - textRect.x0, &lines);
  const float room = textRect.y1 - textRect.y0;
  for (uint32_t j = 0; j < lines.Count(); ++j) {
    const CtlEditMultiLine& l = lines[j];
    if (j > 0 && lines[0].top - l.bottom > room) break;  // not shown
    if (!(textRect.y1 + l.bottom < y)) continue;
    const wchar* s = shown + from + l.start;
    const float at = x - textRect.x0;
    const uint32_t g = CtlEditNearestBoundary(frame, s, l.visible, at);
    caret = std::min(from + l.start + g, Length());
    return true;
  }
  return true;
}

uint32_t CEditMulti::HitLine(uint32_t start, uint32_t end) const {
  Array<wchar> stars(128);
  uint32_t n = 0;
  const wchar* shown = CtlEditDisplayText(this, &stars, &n);
  if (start >= n) return 0;
  const uint32_t visible = std::min(end, n) - std::min(start, std::min(end, n));
  return CtlEditHitIndex(frame, shown + start, visible, desiredX);
}

void CEditMulti::KeyDown(const FrKeyMsgRec* key) {
  constexpr uint32_t kAlt = 1, kCtrl = 2, kShift = 4;
  if (key->modifiers & kAlt) return;
  const bool ctrl = key->modifiers & kCtrl, shift = key->modifiers & kShift;
  const FrId f = frame;
  auto place = [&](uint32_t at) {
    caret = std::min(at, Length());
    if (!shift) anchor = caret;
    FrInvalidate(f);
    CtlEditImeSetSelection(this);
  };
  switch (key->code) {
    case OS_KEY_ENTER:
    case OS_KEY_PAD_ENTER:
      CtlEditTypeChar(this, u'\n');
      if (!FrExists(f)) return;
      FrNotifyParent(f, CTL_NOTIFY_EDIT_ENTER, 0, 0);
      if (FrExists(f)) FrInvalidate(f);
      return;
    case OS_KEY_END:
    case OS_KEY_HOME:
      desiredX = key->code == OS_KEY_END ? textRect.x1 - textRect.x0 : 0;
      if (ctrl) break;
      return place(key->code == OS_KEY_END ? caretLineEnd : caretLine.start);
    case OS_KEY_PAGE_DOWN:
      // On the last page there is no page further down: the caret does not go back up.
      if (!(pageDown == view && caret > pageDown.start)) place(pageDown.start);
      return ScrollTo(pageDown);
    case OS_KEY_PAGE_UP:
      if (!caret) return;
      place(pageUp.start);
      return ScrollTo(pageUp);
    case OS_KEY_DOWN:
    case OS_KEY_UP: {
      const bool down = key->code == OS_KEY_DOWN;
      const CtlEditRange target = down ? nextLine : prevLine;
      if (target == caretLine && caret == (down ? Length() : 0)) return CtlEditImeSetSelection(this);
      place(target.start + HitLine(target.start, down ? nextLineEnd : prevLineEnd));
      if (Holds(view, caret)) return;
      const CtlEditRange step = down ? lineDown : lineUp;
      if (Holds(step, caret)) return ScrollTo(step);
      return FollowCaret();
    }
    default:
      break;
  }
  // The one-line keys (Ctrl+Home and Ctrl+End among them); the view follows the caret.
  CtlEditKeyDown(this, key);
  if (FrExists(f)) FollowCaret();
}

void CEditMulti::Wheel(const FrMouseMsgRec* mouse) {
  ScrollTo(int32_t(mouse->value) < 0 ? lineDown : lineUp);
}

void CEditMulti::ChildNotify(const FrNotifyRec* notify) {
  if (notify->childId != 0) return;
  switch (notify->code) {
    case CTL_NOTIFY_SCROLL_LINE_FORWARD:
      return ScrollTo(lineDown);
    case CTL_NOTIFY_SCROLL_LINE_BACK:
      return ScrollTo(lineUp);
    case CTL_NOTIFY_SCROLL_PAGE_FORWARD:
      return ScrollTo(pageDown);
    case CTL_NOTIFY_SCROLL_PAGE_BACK:
      return ScrollTo(pageUp);
    case CTL_NOTIFY_SCROLL_TO:
      EDASSERTMSG(int32_t(notify->p1) >= 0, "CtlEdit: negative scroll position");
      pendingFirst = int32_t(notify->p1);
      FrInvalidate(frame);
      return;
    default:
      return;
  }
}
