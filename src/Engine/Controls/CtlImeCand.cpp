// The input-method candidate window: one page of the candidate list an input
// method offers, as up to ten numbered rows, with page buttons and a page
// label (horizontal lists) or a scroll bar (vertical lists). Choosing a row
// or paging goes back to the input method. A child of the edit that
// receives the candidates.
//
// The candidate record comes from the operating system's input method: page
// sizes are clamped to the ten rows there are, strings are read only within
// the bytes the record gives, and a page size of 0 shows one page.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Controls/CtlImeInternal.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Frame/ImeApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrBuildApi.h"

#include <algorithm>

namespace {

// Shows candidate records in a fixed set of child frames made once, at creation. Each record
// rewrites the rows, shows or hides the children and moves the highlight; layout and measuring
// then count visible children only. Clicks and scrolling travel the other way, as page keys or
// input-method operations, and the row texts change only when another record arrives. The first
// candidate index of the last record is kept between the two, because it turns a row into an index
// in the whole list.
constexpr int32_t kCtlImeCandNext = 0, kCtlImeCandPrev = 1, kFirstRow = 2, kBar = 13, kLabel = 14;
constexpr uint32_t kRows = CTL_IME_CAND_ROWS;
constexpr uint32_t kButtonStyle = 0x20000, kCtlImeCandRowStyle = 0x4300, kBarStyle = 0, kLabelStyle = 0x90000;
constexpr uint32_t kNoRow = uint32_t(-1);

// What has to outlast a record: the rest of it is written into the children and not kept.
struct CImeCand {
  FrId frame = 0;
  uint32_t pageStart = 0;
  // A row on the page, counted from 0, and not an index in the whole list.
  uint32_t highlighted = kNoRow;
  uint32_t vertical = 0;
};

CImeCand* CtlImeCandObject(const FrMsgRec* msg) { return CtlObject<CImeCand>(msg); }

// Fills in the defaults and then lets the frame's own procs change them by message. It is asked
// anew on each use, so nothing here holds an old look.
CtlImeCandLook CtlImeCandLookOf(FrId frame) {
  CtlImeCandLook look = {CtlImeCandNextProc, CtlImeCandPrevProc, CtlImeCandRowProc, CtlScrollProc, CtlTextProc,
                         2.0f, 0.0f, 6.0f, 16.0f, 60.0f, 24.0f};
  FrSendMsg(frame, CTL_IME_CAND_MSG_LOOK, reinterpret_cast<uintptr_t>(&look), 0);
  return look;
}

// The gap left of each side child, in the order they are laid out.
struct Side {
  int32_t child;
  float gap;
};
// The order runs from the right edge inward. Next comes before previous, which puts the previous
// button to the left of the next one.
void Sides(const CtlImeCandLook& look, Side out[4]) {
  out[0] = {kLabel, look.labelGap};
  out[1] = {kCtlImeCandNext, 0};
  out[2] = {kCtlImeCandPrev, look.prevGap};
  out[3] = {kBar, look.barGap};
}

// Writes the child to out even when it answers false, so out is to be used only after true.
bool Shown(FrId frame, int32_t child, FrId* out) {
  *out = FrGetChild(frame, child);
  return *out && FrIsVisible(*out);
}

// Without a graphics device the operation is dropped silently.
void CtlImeCandIme(uint32_t operation, uint32_t first, uint32_t second) {
  if (HGrDevice device = FrGetDevice()) GrDeviceImeControl(device, operation, first, second);
}

// All ten rows and every side child are made up front, whatever the list will need. SetData only
// shows and hides them, which keeps the child ids fixed.
void Build(const FrMsgRec* msg) {
  CImeCand* c = CTL_OBJECT_NEW(CImeCand, msg, true);
  const FrId frame = c->frame = msg->frameId;
  const CtlImeCandLook look = CtlImeCandLookOf(frame);
  FrCreate(frame, kButtonStyle, kCtlImeCandNext, look.nextProc, 0, nullptr);
  FrCreate(frame, kButtonStyle, kCtlImeCandPrev, look.prevProc, 0, nullptr);
  for (uint32_t k = 0; k < kRows; ++k) FrCreate(frame, kCtlImeCandRowStyle, kFirstRow + int32_t(k), look.rowProc, 0, nullptr);
  FrCreate(frame, kBarStyle, kBar, look.barProc, 0, nullptr);
  FrCreate(frame, kLabelStyle, kLabel, look.labelProc, 0, nullptr);
}

void ShowChild(FrId frame, int32_t child, bool shown) {
  if (FrId f = FrGetChild(frame, child)) FrShow(f, shown);
}

// A null text marks a row that is shown but has no candidate.
void SetRow(FrId row, bool selectable, int32_t number, float column, const wchar* text) {
  CtlSendMsg77(row, selectable);
  CtlTextSelectableSetNumber(row, number, column);
  CtlSendMsg79(row, reinterpret_cast<uintptr_t>(text));
}

void SetData(CImeCand* c, const FrImeCandidatesRec* rec) {
  const FrId frame = c->frame;
  // Page size and string count are clamped separately: the first decides how many rows are shown,
  // the second how many are enabled. A last page can so keep empty, disabled rows.
  const uint32_t pageSize = std::min(rec->pageSize, kRows);
  const uint32_t count = std::min(rec->stringCount, kRows);
  const bool vertical = rec->layoutA != 0;
  const CtlImeCandLook look = CtlImeCandLookOf(frame);
  const float column = vertical ? look.verticalColumn : look.horizontalColumn;
  // An index of -1 means that nothing is selected. Then neither buttons nor bar appear, and the
  // label counts pages instead of candidates.
  const bool selected = rec->selected != uint32_t(-1);

  const wchar* strings = reinterpret_cast<const wchar*>(rec->strings);
  // Counted in whole characters; a partial one at the end of the bytes is ignored.
  const uint32_t total = strings ? rec->stringBytes / sizeof(wchar) : 0;
  Array<wchar> text(64);
  uint32_t at = 0;
  // The strings lie one after another, each ended by a zero, and "at" walks through them across
  // the rows. With the four characters a, b, zero, c, the first row reads "ab", the second reads
  // "c" at the end of the data, and any further enabled row gets an empty text.
  for (uint32_t k = 0; k < kRows; ++k) {
    const FrId row = FrGetChild(frame, kFirstRow + int32_t(k));
    if (!row) continue;
    const bool shown = k < pageSize, enabled = k < count;
    if (shown) {
      const uint32_t label = rec->layoutB + k;
      const wchar* shownText = nullptr;
      if (enabled) {
        text.SetCount(0);
        while (at < total && strings[at]) text.Add(strings[at++]);
        text.Add(0);
        // Steps over the terminator, but not past the end when the last string has none.
        if (at < total) ++at;
        shownText = text.Data();
      }
      // Row numbers count up from layoutB, and 10 is written as 0. Starting at 1, ten rows read 1
      // to 9 and then 0.
      SetRow(row, selected, label == 10 ? 0 : int32_t(label), column, shownText);
    }
    FrShow(row, shown);
    FrEnable(row, enabled);
    // If the window went away while a row was changed, its object was deleted at detach. Neither
    // the frame nor c may be used after that.
    if (!FrExists(frame)) return;
  }

  const bool buttons = !vertical && selected, bar = vertical && selected, label = !vertical;
  ShowChild(frame, kCtlImeCandNext, buttons);
  ShowChild(frame, kCtlImeCandPrev, buttons);
  ShowChild(frame, kBar, bar);
  ShowChild(frame, kLabel, label);
  if (buttons) {
    // Added in 64 bits so that a large first index cannot wrap. With 20 candidates in pages of 9,
    // next is enabled at first index 9 (18 is below 20) and disabled at 18.
    if (FrId next = FrGetChild(frame, kCtlImeCandNext)) FrEnable(next, uint64_t(rec->pageFirst) + pageSize < rec->total);
    if (FrId prev = FrGetChild(frame, kCtlImeCandPrev)) FrEnable(prev, rec->pageFirst != 0);
  }
  if (FrId f = bar ? FrGetChild(frame, kBar) : 0) {
    // The range ends at the last index. An empty list gives 0 to 0 instead of wrapping below zero.
    const CtlScrollRange range = {0, int32_t(rec->total ? rec->total - 1 : 0)};
    FrSendMsg(f, CTL_SCROLL_MSG_SET_RANGE, reinterpret_cast<uintptr_t>(&range), 0);
    FrSendMsg(f, CTL_SCROLL_MSG_SET_PAGE, pageSize, 0);
    FrSendMsg(f, CTL_SCROLL_MSG_SET_POS, rec->pageFirst, 0);
  }
  if (FrId f = label ? FrGetChild(frame, kLabel) : 0) {
    // 1/1 stays when nothing is selected and the page size is 0, which also avoids dividing by it.
    uint32_t first = 1, second = 1;
    if (selected) {
      // With a selection the label gives the candidate's place: index 4 of 20 reads 5/20.
      first = rec->selected + 1, second = rec->total;
    } else if (pageSize) {
      // The page count is rounded up. Twenty candidates in pages of 9 make (20 + 8) / 9 = 3 pages,
      // and first index 9 is on page 2, so the label reads 2/3.
      second = uint32_t((uint64_t(rec->total) + pageSize - 1) / pageSize);
      first = rec->pageFirst / pageSize + 1;
    }
    // Two numbers of up to ten digits, the slash and the terminator take 22 characters.
    wchar caption[30];
    StrPrintfW(caption, CountOf(caption), u"%u/%u", first, second);
    CtlTextSetTextLayout(f, caption);
  }

  uint32_t highlight = kNoRow;
  // The first comparison keeps the unsigned subtraction from wrapping. Selected index 12 on a page
  // that starts at 9 gives row 3; a selection outside the page's strings highlights nothing.
  if (selected && rec->selected >= rec->pageFirst && rec->selected - rec->pageFirst < count)
    highlight = rec->selected - rec->pageFirst;
  // Compared with the row remembered from the last record, so an unchanged highlight sends the
  // rows nothing. The old row is dealt with before the new one.
  if (highlight != c->highlighted) {
    const FrId old = c->highlighted != kNoRow ? FrGetChild(frame, kFirstRow + int32_t(c->highlighted)) : 0;
    if (old && CtlGetMsg74Zero(old)) CtlSendMsg70(old);
    const FrId row = highlight != kNoRow ? FrGetChild(frame, kFirstRow + int32_t(highlight)) : 0;
    if (row && !CtlGetMsg74Zero(row) && CtlGetMsg73Zero(row)) CtlSendMsg71(row, 0);
    c->highlighted = highlight;
  }
  // Must be compared before the new direction is stored below. A change of direction moves the
  // rows even if the window keeps its size.
  if (uint32_t(vertical) != c->vertical) FrRequestLayout(frame);
  c->pageStart = rec->pageFirst;
  c->vertical = vertical;
}

// Side children are taken off the right edge first, and the rows share what is left in r.
void Layout(const CImeCand* c, const float* size) {
  const FrId frame = c->frame;
  const CtlImeCandLook look = CtlImeCandLookOf(frame);
  FrRect r = {0, 0, size[0], size[1]};
  Side sides[4];
  Sides(look, sides);
  for (const Side& side : sides) {
    FrId child = 0;
    if (!Shown(frame, side.child, &child)) continue;
    const float w = FrGetPreferredSize(child, {r.x1 - r.x0, r.y1 - r.y0}).x;
    FrSetRect(child, {r.x1 - w, r.y0}, {w, r.y1 - r.y0});
    // The clamp keeps the remaining width from going negative in a narrow window. In a width of
    // 200, a child 30 wide with a gap of 6 takes 170 to 200 and leaves the next one an edge at
    // 164.
    r.x1 = std::max(r.x0, r.x1 - w - side.gap);
  }
  for (uint32_t k = 0; k < kRows; ++k) {
    FrId row = 0;
    if (!Shown(frame, kFirstRow + int32_t(k), &row)) continue;
    const Vec2 s = FrGetPreferredSize(row, {r.x1 - r.x0, r.y1 - r.y0});
    if (c->vertical) {
      // Rows are stacked from y1 towards y0. In a height of 100, rows 20 high get 80 to 100, then
      // 60 to 80.
      FrSetRect(row, {r.x0, r.y1 - s.y}, {r.x1 - r.x0, s.y});
      r.y1 = std::max(r.y0, r.y1 - s.y);
    } else {
      FrSetRect(row, {r.x0, r.y0}, {s.x, r.y1 - r.y0});
      r.x0 = std::min(r.x1, r.x0 + s.x);
    }
  }
}

// Rows add up along the list's direction, and the largest one counts across it. Two vertical rows
// of 80 by 20 and 120 by 20 need 120 by 40, unless the minimum width is larger.
Vec2 Measure(const CImeCand* c, const FrPreferredSizeRec* rec) {
  const FrId frame = c->frame;
  const CtlImeCandLook look = CtlImeCandLookOf(frame);
  Vec2 size = {c->vertical ? look.verticalMinWidth : 0.0f, 0};
  for (uint32_t k = 0; k < kRows; ++k) {
    FrId row = 0;
    if (!Shown(frame, kFirstRow + int32_t(k), &row)) continue;
    const Vec2 s = FrGetPreferredSize(row, {rec->availWidth, 0});
    if (c->vertical) {
      size.x = std::max(size.x, s.x);
      size.y += s.y;
    } else {
      size.x += s.x;
      size.y = std::max(size.y, s.y);
    }
  }
  Side sides[4];
  Sides(look, sides);
  for (const Side& side : sides) {
    FrId child = 0;
    if (!Shown(frame, side.child, &child)) continue;
    // Side children widen the result but never raise its height. The gap is added first, so the
    // child is offered only the width that remains after it.
    size.x += side.gap;
    size.x += FrGetPreferredSize(child, {std::max(0.0f, rec->availWidth - size.x), rec->availHeight}).x;
  }
  return size;
}

void CtlImeCandNotify(const CImeCand* c, const FrNotifyRec* rec) {
  const int32_t child = rec->childId;
  if (child == kCtlImeCandNext || child == kCtlImeCandPrev) {
    if (rec->code != CTL_NOTIFY_BTN_CLICKED) return;
    child == kCtlImeCandNext ? ImeSendPageDown() : ImeSendPageUp();
  } else if (child >= kFirstRow && child < kFirstRow + int32_t(kRows)) {
    if (rec->code != CTL_NOTIFY_SELTEXT_ACTIVATED) return;
    // The input method expects an index in the whole list. Child 5 is row 3, which on a page
    // starting at 9 selects candidate 12. The selection must go out before the list is closed.
    CtlImeCandIme(CTL_IME_OP_SELECT, 0, uint32_t(child - kFirstRow) + c->pageStart);
    CtlImeCandIme(CTL_IME_OP_CLOSE_CANDIDATES, 0, 0);
  } else if (child == kBar) {
    const FrId bar = rec->frameId;
    // Worked out in 64 bits so that steps near the ends of the 32-bit range cannot overflow; the
    // clamp below brings the result back into that range.
    const int64_t first = c->pageStart;
    const int64_t page = int64_t(CtlGetMsg(bar, CTL_SCROLL_MSG_GET_PAGE, 0, 0));
    int64_t to = 0;
    switch (rec->code) {
      case CTL_NOTIFY_SCROLL_LINE_FORWARD: to = first + 1; break;
      case CTL_NOTIFY_SCROLL_LINE_BACK: to = first - 1; break;
      // A page step keeps one candidate in common with the old page: from 0 with a page of 9 it
      // goes to 8.
      case CTL_NOTIFY_SCROLL_PAGE_FORWARD: to = first + page - 1; break;
      case CTL_NOTIFY_SCROLL_PAGE_BACK: to = first - page + 1; break;
      case CTL_NOTIFY_SCROLL_TO: to = int32_t(rec->p1); break;
      default: return;
    }
    to = std::clamp<int64_t>(to, INT32_MIN, INT32_MAX);
    FrSendMsg(bar, CTL_SCROLL_MSG_SET_POS, uintptr_t(uint32_t(int32_t(to))), 0);
    // The position is read back from the bar, so the input method gets the one the bar really
    // took, not the one asked for.
    CtlImeCandIme(CTL_IME_OP_SELECT_PAGE, 0, CtlGetMsg(bar, CTL_SCROLL_MSG_GET_POS, 0, 0));
  }
}

}  // namespace

// The object exists only between creation and detach. Messages outside that time skip the inner
// switch but still go on to the next proc, except detach, which ends here.
uint32_t CtlImeCandProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CREATED:
      Build(msg);
      break;
    case FR_MSG_DETACH:
      CtlObjectDelete<CImeCand>(msg);
      return 0;
    case FR_MSG_PAINT_LAYERS: {
      const auto* paint = reinterpret_cast<const FrPaintRec*>(p1);
      const FrBackgroundRec window = {CTL_IME_BG_WINDOW, 0, paint->outer, 0, nullptr};
      // The background is painted only when layer 0 is asked for.
      if (paint->mask & 1) CtlImeSolidBackground(msg, &window);
      break;
    }
    default:
      if (const CImeCand* c = CtlImeCandObject(msg)) {
        switch (msg->message) {
          case FR_MSG_CHILD_NOTIFY:
            CtlImeCandNotify(c, reinterpret_cast<const FrNotifyRec*>(p1));
            break;
          case FR_MSG_SIZE_CHANGED:
            Layout(c, reinterpret_cast<const float*>(p1));
            break;
          case FR_MSG_PREFERRED_SIZE: {
            const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
            *rec->answer = Measure(c, rec);
            break;
          }
          case CTL_IME_MSG_DATA:
            EDASSERTMSG(p1, "CtlImeCand: null candidate record");
            // Fetched again without const, because SetData changes the object.
            SetData(CtlImeCandObject(msg), reinterpret_cast<const FrImeCandidatesRec*>(p1));
            break;
          default:
            break;
        }
      }
      break;
  }
  // Handling a message can destroy the window, and a frame that is gone must not be passed to the
  // next proc.
  if (!FrExists(msg->frameId)) return 0;
  return FrCallNextProc(msg, p1, p2);
}

namespace {

// A button whose caption is given when it is made.
uint32_t CaptionedButton(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2, const wchar* caption) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      // Builds on the button proc, which handles whatever is passed on below.
      CtlClassSetBase(p1, CtlBtnProc);
      return 0;
    case FR_MSG_ATTACH:
      // The button below is attached already.
      CtlBtnSetTextWithKey(msg->frameId, caption);
      return 0;
    case FR_MSG_DETACH:
      return 0;
    default:
      return FrCallNextProc(msg, p1, p2);
  }
}

}  // namespace

uint32_t CtlImeCandNextProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return CaptionedButton(msg, p1, p2, u">");
}

uint32_t CtlImeCandPrevProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return CaptionedButton(msg, p1, p2, u"<");
}

uint32_t CtlImeCandRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlTextSelectableProc);
      return 0;
    case FR_MSG_ATTACH:
    case FR_MSG_DETACH:
      return 0;
    case CTL_SELTEXT_MSG_DRAW_NUMBER: {
      // The number is centred in its column.
      FrTextRec rec = *reinterpret_cast<const FrTextRec*>(p1);
      // Set on a copy, so the sender's record stays as it was and all its other fields reach the
      // base proc unchanged.
      rec.layoutFlags |= FR_TEXT_CENTRE;
      return FrCallNextProc(msg, reinterpret_cast<uintptr_t>(&rec), p2);
    }
    default:
      return FrCallNextProc(msg, p1, p2);
  }
}
