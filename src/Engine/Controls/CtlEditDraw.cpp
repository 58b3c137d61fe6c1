// The edit control's look: the shown text, the one-line drawing with its
// horizontal scrolling, highlight, caret and runs, the default backgrounds,
// the preferred size and the one-line hit test.
#include "Engine/Controls/CtlEditInternal.h"
#include "Engine/Graphics/GrBuildApi.h"

#include <algorithm>
#include <cmath>

namespace {

// Wide enough that one line is never broken, low enough to stay exact in floats.
constexpr float kWide[4] = {0, 0, 1.0e6f, 1.0e4f};
// The horizontal scroll moves in steps of this many units.
constexpr float kScrollStep = 80;
// The text message and the measuring for the runs in CtlEditDraw both use these flags with the
// same rectangle, so the runs land on the line as drawn.
constexpr uint32_t kLayoutOneLine = FR_TEXT_SINGLE_LINE | FR_TEXT_VCENTRE;

// Background kinds the edit asks for.
constexpr uint32_t kKindField = 0, kKindCaret = 1, kKindIndicator = 12, kKindSelection = 13;
// Each layer is a bit number in the paint mask, so a kind is drawn only when 1u << layer is set
// there.
constexpr uint32_t kLayerRuns = 4, kLayerCaret = 7, kLayerSelection = 8, kLayerIndicator = 9;

// Asks for a background of a kind on a layer being painted.
void Background(FrId frame, uint32_t mask, uint32_t kind, const FrRect& rect, uint32_t layer) {
  if (mask & (1u << layer)) FrDrawBackground(frame, kind, 0, &rect, layer, nullptr);
}

}  // namespace

// The line must hold at least `index` characters. Index 0 is answered without measuring.
float CtlEditTextX(FrId frame, const wchar* line, uint32_t index) {
  if (!index) return 0;
  return FrMeasureText(frame, line, index, kWide, FR_TEXT_SINGLE_LINE, -1, 0, nullptr).x;
}

// The result points into the hint, the edit's text or `stars`, so it holds only while that source
// is neither changed nor destroyed.
const wchar* CtlEditDisplayText(const CEdit* e, Array<wchar>* stars, uint32_t* length) {
  if (CtlEditShowsHint(e)) return CtlEditHintText(e, length);
  *length = e->Length();
  if (!(e->Style() & CTL_EDIT_PASSWORD)) return e->text.Data();
  // Emptied first so that an array used before does not keep its old stars in front of the new
  // ones.
  stars->SetCount(0);
  stars->Reserve(*length + 1);
  for (uint32_t i = 0; i < *length; ++i) stars->Add(u'*');
  stars->Add(0);
  return stars->Data();
}

// Starts from the plain case: the highlight spans caret to anchor, the scroll range is empty at
// the caret, and a caret is drawn only in a writable edit with nothing selected. The hint and
// composition cases then overwrite what differs.
CtlEditSelection CtlEditSelectionInfo(const CEdit* e) {
  CtlEditSelection s = {e->caret, e->anchor, e->caret, e->caret, e->caret, kLayerSelection,
                        !e->readOnly && e->caret == e->anchor};
  // While the field has the focus the whole hint is highlighted and the caret stands at its end;
  // without it the plain values stay.
  if (CtlEditShowsHint(e)) {
    if (FrHasFocus(e->frame)) {
      uint32_t n = 0;
      CtlEditHintText(e, &n);
      s = {0, n, 0, n, n, kLayerSelection, true};
    }
  } else if (e->composing && e->compositionSelection) {
    s.from = e->anchor;
    s.to = e->caret;
    s.layer = kLayerCaret;
    s.caretDrawn = false;
  } else if (e->composing) {
    bool any = false;
    // The highlight runs from the first clause with attribute 1 or 3 to the end of the last one.
    // Clauses {0,2,2}, {2,5,1}, {5,6,2} give 2 to 5, and that range is also scrolled into view.
    // With no such clause the plain caret and anchor range stays.
    for (const CtlEditClause& c : e->clauses) {
      if (c.attribute != 1 && c.attribute != 3) continue;
      if (!any) s.from = c.start;
      s.to = c.end;
      any = true;
    }
    if (any) s.scrollFrom = s.from, s.scrollTo = s.to;
  }
  return s;
}

void CtlEditDrawRange(CEdit* e, const wchar* shown, const CtlEditLine* lines, uint32_t lineCount, uint32_t from,
                      uint32_t to, uint32_t kind, uint32_t layer, float grow, float inset) {
  for (uint32_t i = 0; i < lineCount; ++i) {
    const CtlEditLine& line = lines[i];
    // Clips the range to this line: from 3 to 9 on a line with first 5 and count 10 leaves 5 to 9.
    // Nothing is drawn for an empty or reversed range, so callers order the ends first.
    const uint32_t lo = std::max(from, line.first), hi = std::min(to, line.first + line.count);
    if (lo >= hi) continue;
    const wchar* start = shown + line.first;
    FrRect r = {line.x + CtlEditTextX(e->frame, start, lo - line.first) + inset, line.bottom - grow,
                line.x + CtlEditTextX(e->frame, start, hi - line.first) - inset, line.top + grow};
    // The inset can turn a narrow piece inside out: 1.5 wide with an inset of 1 leaves x1 below
    // x0, and it is skipped. The paint mask is not tested here; CtlEditDraw tests the runs' layer
    // before it calls.
    if (r.x1 > r.x0) FrDrawBackground(e->frame, kind, 0, &r, layer, nullptr);
  }
}

void CtlEditDrawRuns(CEdit* e, const wchar* shown, uint32_t shownLength, const CtlEditLine* lines,
                     uint32_t lineCount) {
  // Marks are indexed by character, so the count stops at the shortest of marks, text and shown
  // text. While a hint shows, the text is empty and no mark is drawn over it.
  const uint32_t n = std::min({e->marks.Count(), e->Length(), shownLength});
  // Equal neighbours are merged into one rectangle, and mark 0 draws nothing. Marks {0, 2, 2, 5}
  // give kind 4 over [1, 3) and kind 7 over [3, 4).
  for (uint32_t i = 0; i < n;) {
    const uint32_t mark = e->marks[i];
    uint32_t j = i + 1;
    while (j < n && e->marks[j] == mark) ++j;
    if (mark) CtlEditDrawRange(e, shown, lines, lineCount, i, j, mark + 2, kLayerRuns, 1, 0);
    i = j;
  }
  for (const CtlEditClause& c : e->clauses) {
    // The sum is unsigned and can wrap: attribute 0xFFFFFFFD gives kind 2.
    const uint32_t kind = c.attribute + 5;
    // Kind 2 is never asked for; a clause the input method made up cannot make it so.
    if (kind == 2) continue;
    // The inset of 1 at both sides leaves a gap between adjoining clauses, which mark runs do not
    // have.
    CtlEditDrawRange(e, shown, lines, lineCount, std::min(c.start, shownLength), std::min(c.end, shownLength), kind,
                     kLayerRuns, 1, 1);
  }
}

void CtlEditDraw(CEdit* e, const FrPaintRec* paint) {
  const FrId frame = e->frame;
  Array<wchar> stars(128);
  uint32_t n = 0;
  const wchar* shown = CtlEditDisplayText(e, &stars, &n);
  const CtlEditSelection sel = CtlEditSelectionInfo(e);
  const float lineHeight = FrGetLineHeight(frame);
  // Room kept free at the left for the input-method indicator: a line height of 20 reserves 24.
  const float indicator = e->imeStatus ? 1.2f * lineHeight : 0;
  const float width = paint->width, height = paint->height;
  auto x = [&](uint32_t i) { return CtlEditTextX(frame, shown, std::min(i, n)); };

  // The offset moves in whole steps so the text does not crawl under the caret.
  const float textWidth = x(n);
  float offset = e->scrollOffset;
  // Text that fits goes back to the left edge, dropping any earlier scroll.
  if (width - indicator > textWidth) {
    offset = indicator;
  } else {
    // With width 200, no indicator, offset 0 and the range's end at 250, ceil(50 / 80) moves the
    // text one step to -80. To the left the end rounds down and may stay short of the edge; the
    // start, handled next, rounds up and finishes the move. Coming last, the start also wins when
    // the range is wider than the field.
    const float end = x(sel.scrollTo) + offset;
    if (end > width)
      offset -= std::ceil((end - width) / kScrollStep) * kScrollStep;
    else if (end < indicator)
      offset += std::floor((indicator - end) / kScrollStep) * kScrollStep;
    const float start = x(sel.scrollFrom) + offset;
    if (start > width)
      offset -= std::ceil((start - width) / kScrollStep) * kScrollStep;
    else if (start < indicator)
      offset += std::ceil((indicator - start) / kScrollStep) * kScrollStep;
    // Takes back a step that overshoots the text: a 250 wide text in a width of 200 may go no
    // further than -50, so the -80 above becomes -50 and the text ends at the right edge.
    offset = std::min(std::max(offset, width - textWidth), indicator);
  }
  // Kept for the next paint, which scrolls on from here, and for CtlEditCaretFromPoint, which
  // subtracts it from the point.
  e->scrollOffset = offset;

  const float rect[4] = {offset, 0, width, height};
  if (paint->mask & (1u << 6)) {
    // The text is drawn by a message, and its handler may destroy the frame. The check after it
    // must come before any further use of `e`.
    FrSendTextMsg(frame, CTL_EDIT_MSG_DRAW_TEXT, shown, UINT32_MAX, rect, kLayoutOneLine, 0, 0, nullptr, nullptr);
    if (!FrExists(frame)) return;
  }
  if (sel.from != sel.to) {
    const float a = std::clamp(x(std::min(sel.from, sel.to)) + offset, 0.0f, width);
    const float b = std::clamp(x(std::max(sel.from, sel.to)) + offset, 0.0f, width);
    Background(frame, paint->mask, kKindSelection, {a, 0, b, height}, sel.layer);
  }
  if (sel.caretDrawn) {
    // The caret is two pixel units wide and centred on its boundary. At either edge it moves
    // inward by one unit so that half of it is not cut off: at x 0 it covers 0 to 2 units.
    const float unit = FrGetPixelUnit(), cx = x(sel.caret) + offset;
    FrRect caret = {cx - unit, 0, cx + unit, height};
    if (caret.x0 < 0)
      caret.x0 += unit, caret.x1 += unit;
    else if (caret.x1 > width)
      caret.x0 -= unit, caret.x1 -= unit;
    Background(frame, paint->mask, kKindCaret, caret, kLayerCaret);
  }
  if (e->imeStatus) {
    const float side = std::max(16 * FrGetPixelUnit(), lineHeight), left = paint->outer.x0 + 1;
    Background(frame, paint->mask, kKindIndicator, {left, (height - side) / 2, left + side, (height + side) / 2},
               kLayerIndicator);
    // Set while painting, because the anchor depends on the scroll offset just worked out. The
    // reading and candidate windows are then placed from it.
    e->imeAnchor = {x(sel.scrollFrom) + offset, 0};
    CtlEditPlaceImeWindows(e);
  }
  if (!(paint->mask & (1u << kLayerRuns)) || !n || (e->marks.IsEmpty() && e->clauses.IsEmpty())) return;
  // The runs follow the line the framework lays the text out on.
  Array<FrTextLine> laid(4);
  FrTextLayoutOut out = {FR_TEXT_OUT_LINES, nullptr, nullptr, &laid, nullptr, 0};
  FrMeasureText(frame, shown, n, rect, kLayoutOneLine, -1, 0, &out);
  if (laid.IsEmpty()) return;
  const FrTextLine& l = laid[0];
  // The laid line's start pointer becomes an index into the shown text, the form CtlEditDrawRange
  // clips against.
  const CtlEditLine line = {uint32_t(l.start - shown), l.used, l.left, l.bottom, l.top};
  CtlEditDrawRuns(e, shown, n, &line, 1);
}

void CtlEditBackground(CEdit* e, const FrBackgroundRec* rec) {
  FrRect r = rec->rect;
  uint32_t argb = 0;
  // Marks ask for kind mark + 2 and clauses for attribute + 5, so the two share numbers: mark 4
  // and attribute 1 both give kind 6. A changed colour affects both.
  switch (rec->word0) {
    case kKindField:
      argb = FrHasFocus(e->frame) && !e->readOnly ? 0xFF555555 : 0xFF464646;
      FrInsetRect(FR_PLACE_MIN_Y | FR_PLACE_MIN_X | FR_PLACE_MAX_X | FR_PLACE_MAX_Y, &r, 1);
      break;
    case kKindCaret:
      argb = 0xFFF0F0F0;
      break;
    case 2:
      EDASSERTMSG(false, "CtlEdit: background kind 2");
      return;
    case 3:
    case 9:
      argb = 0x80FA3232;
      break;
    case 5:
      argb = 0x80C8C832;
      break;
    case 6:
      argb = 0xFF64C864;
      break;
    case 7:
      argb = 0x8064C864;
      break;
    case 8:
      argb = 0xFF32C8C8;
      break;
    case 10:
      argb = 0x4032C8C8;
      break;
    case 11:
      argb = 0x40C8C832;
      break;
    case kKindSelection:
      argb = 0x60A096DC;
      break;
    default:
      return;  // kinds a skin may draw; nothing by default
  }
  HGrMaterial material = GrBuildSolidMaterial(argb, 0x3E0, 0);
  FrAddSolidRect(e->frame, &r, material, {1, 1}, {0, 0}, rec->layer, rec->out);
  HandleClose(material);
}

void CtlEditPreferredSize(CEdit* e, const FrPreferredSizeRec* rec) {
  Array<wchar> stars(128);
  uint32_t n = 0;
  const wchar* shown = CtlEditDisplayText(e, &stars, &n);
  // With nothing to show, the answer is a square of one line height, so an empty field keeps a
  // size.
  if (!n) {
    const float h = FrGetLineHeight(e->frame);
    *rec->answer = {h, h};
    return;
  }
  // An available size of 0 or less means no limit and is replaced by the wide bounds.
  const float rect[4] = {0, 0, rec->availWidth > 0 ? rec->availWidth : kWide[2],
                         rec->availHeight > 0 ? rec->availHeight : kWide[3]};
  const uint32_t flags = e->Style() & CTL_EDIT_MULTI_LINE ? 0 : FR_TEXT_SINGLE_LINE;
  *rec->answer = FrMeasureText(e->frame, shown, n, rect, flags, -1, 0, nullptr);
}

bool CtlEditCaretFromPoint(CEdit* e, float x, float y) {
  (void)y;
  if (CtlEditShowsHint(e)) {
    e->caret = 0;
    return true;
  }
  Array<wchar> stars(128);
  uint32_t n = 0;
  const wchar* shown = CtlEditDisplayText(e, &stars, &n);
  Vec2 size = {0, 0};
  FrGetGeometry(e->frame, nullptr, &size, nullptr, nullptr);
  const FrRect margins = FrGetMargins(e->frame);
  // `at` is measured from the start of the text, `x` from the field's edge: x 30 with offset -50
  // gives 80. The right-hand test below therefore uses x, not `at`.
  const float content = size.x - margins.x0 - margins.x1, at = x - e->scrollOffset;
  if (!(at > 0)) {
    e->caret = 0;
  } else if (x > content) {
    e->caret = e->Length();
  } else {
    uint32_t g = 0;
    FrTextLayoutOut out = {FR_TEXT_OUT_HIT, nullptr, &g, nullptr, nullptr, at};
    FrMeasureText(e->frame, shown, n, kWide, FR_TEXT_SINGLE_LINE, -1, 0, &out);
    // For a character from 10 to 18, a point at 15 is 3 from its end and 5 from its start, so the
    // caret goes after it; at 14 the distances tie and it goes before.
    g = std::min(g, n);
    // The nearer boundary of the character under the point; the one before on a tie.
    if (g < n && CtlEditTextX(e->frame, shown, g + 1) - at < at - CtlEditTextX(e->frame, shown, g)) ++g;
    e->caret = g;
  }
  return true;
}
