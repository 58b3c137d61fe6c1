// The selectable text: one row of a pickable list. It shows a text (decoded
// for display) behind an optional number column and a grey bar while it is
// selected, but never selects itself: a press asks the parent (notification
// 7), and the parent answers with messages 70 and 71. Painting goes through
// messages 80 to 82 to the row's own frame so that a skin above may draw.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Controls/CtlDisplayTextInternal.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Graphics/GrBuildApi.h"

#include <algorithm>

namespace {

// Layers are named by number and tested as bits: layer 6 is 1u << 6, or 0x40, in a paint mask. Bar
// and text have separate layers, so a changed text can be redrawn without the bar.
constexpr uint32_t kBarLayer = 0;
constexpr uint32_t kCtlTextSelectableTextLayer = 6;
constexpr uint32_t kCtlTextSelectableTextMask = 1u << kCtlTextSelectableTextLayer;
constexpr uint32_t kDisabledColor = 0xFF808080u;

// The state of one row, created on attach and deleted on detach. A notification or a message to
// the row's own frame can end with the frame destroyed, and this object with it, so code that goes
// on afterwards first asks FrExists with a copied frame id.
struct CTextSelectable {
  FrId frame = 0;
  // Written only by the SELECT and DESELECT messages. Mouse, disabling and SET_SELECTABLE merely
  // notify the parent, so a disabled or unselectable row stays selected here until the parent
  // answers.
  uint32_t selected = 0;
  uint32_t selectable = 1;
  CtlDisplayText text;
  // Fixed at creation from the style, and used for measuring and drawing alike so that both break
  // lines the same way.
  uint32_t layoutFlags = 0;
  // -1 stands for no number and takes the column away; 0 and other negative values are drawn.
  int32_t number = -1;
  float columnWidth = 0;
};

CTextSelectable* CtlTextSelectableObject(const FrMsgRec* msg) { return CtlObject<CTextSelectable>(msg); }

// False as well for a display of length zero. Painting then sends no text, and the preferred size
// falls back on the line height or zero.
bool HasDisplay(const CTextSelectable* row) { return row->text.HasDisplay() && row->text.DisplayLength(); }

// Text and number affect the preferred size as well as the picture, so a repaint alone would leave
// the row at its old size.
void CtlTextSelectableTextChanged(FrId frame) {
  FrInvalidateLayers(frame, kCtlTextSelectableTextMask);
  FrRefreshPlacement(frame);
}

void CtlTextSelectableCreate(const FrMsgRec* msg, const wchar* initial) {
  CTextSelectable* row = CTL_OBJECT_NEW(CTextSelectable, msg, true);
  row->frame = msg->frameId;
  if (msg->style & CTL_SELTEXT_STYLE_ONE_LINE) row->layoutFlags = FR_TEXT_SINGLE_LINE;
  // The broadcast leads to CtlTextSelectableFontsChanged, which has the source decoded again.
  FrListen(row->frame, FR_BCAST_FONT_SET);
  if (initial && *initial) {
    // The source must be stored before the request: an answer that comes at once would find an
    // empty text and be dropped by CtlTextSelectableDecoded.
    row->text.SetSource(initial);
    FrSetText(row->frame, row->text.Source(), 0);  // may answer with 54 at once
  }
}

// Message 78: a text to decode; the same source again asks for nothing.
void SetSource(CTextSelectable* row, const wchar* text) {
  if (!text) {
    row->text.Clear();
    CtlTextSelectableTextChanged(row->frame);
    return;
  }
  // Only a text that is itself to be decoded counts as the same. If the row shows "abc" as given
  // and now gets "abc" as a source, it goes on and asks for the decode.
  if (!row->text.IsShownAsGiven() && !row->text.IsEmpty() && StrCmpW(row->text.Source(), text) == 0) return;
  if (!*text) {
    row->text.Clear();
    CtlTextSelectableTextChanged(row->frame);
    return;
  }
  row->text.SetSource(text);
  // No repaint is asked for here; CtlTextSelectableDecoded does that when the answer arrives.
  FrSetText(row->frame, row->text.Source(), 0);
}

// Message 79: a text shown as it is given.
void SetShown(CTextSelectable* row, const wchar* text) {
  // The mirror of the test in SetSource: equal characters held as a source do not count, since the
  // row must switch to showing them undecoded.
  if (text && row->text.IsShownAsGiven() && !row->text.IsEmpty() && StrCmpW(row->text.Source(), text) == 0) return;
  if (text) {
    row->text.SetShown(text);
  } else {
    row->text.Clear();
  }
  CtlTextSelectableTextChanged(row->frame);
}

void CtlTextSelectableDecoded(CTextSelectable* row, const FrDecodedTextRec* rec) {
  // A text shown as given is never replaced; a decode that outlived a cleared
  // text has nothing to stand for.
  if (row->text.IsShownAsGiven() || row->text.IsEmpty()) return;
  // Dropped first because the new text is appended; a repeated decode, as after a font change,
  // would otherwise follow the old one.
  row->text.DropDecoded();
  row->text.AppendDecoded(rec->text);
  // Copied because the parent may destroy the row during the notification. The row is not touched
  // after it, and Handle checks the frame.
  const FrId frame = row->frame;
  CtlTextSelectableTextChanged(frame);
  FrNotifyParent(frame, CTL_NOTIFY_SELTEXT_ARRIVED, rec->key, 0);
}

void CtlTextSelectableFontsChanged(CTextSelectable* row, uint32_t key) {
  if (row->text.IsEmpty() || row->text.IsShownAsGiven()) return;
  row->text.DropDecoded();
  // The broadcast's key goes along with the request, where the other requests pass 0. Repainting
  // again waits for the answer.
  FrSetText(row->frame, row->text.Source(), key);
}

// Draws nothing itself: each part is sent to the frame as a message, which ends in DrawText or
// DrawBar. A handler may destroy the frame, hence the check after each send before the row is read
// again.
void CtlTextSelectablePaint(const FrMsgRec* msg, const CTextSelectable* row, const FrPaintRec* rec) {
  const FrId frame = msg->frameId;
  if (rec->mask & kCtlTextSelectableTextMask) {
    float rect[4] = {0, 0, rec->width, rec->height};
    if (row->number != -1) {
      // The longest value, -2147483648, takes 11 characters and a terminator, so 21 is ample.
      wchar digits[21];
      StrPrintfW(digits, CountOf(digits), u"%i", row->number);
      // The column is cut at the row's right edge and the text starts where it ends. With width
      // 200 and a column of 30, the number gets 0 to 30 and the text 30 to 200; a column of 250
      // leaves the text no width.
      const float column[4] = {rect[0], rect[1], std::min(rect[0] + row->columnWidth, rect[2]), rect[3]};
      FrSendTextMsg(frame, CTL_SELTEXT_MSG_DRAW_NUMBER, digits, uint32_t(-1), column, row->layoutFlags, 0, 0,
                    nullptr, nullptr);
      if (!FrExists(frame)) return;
      rect[0] = column[2];
    }
    if (HasDisplay(row)) {
      FrSendTextMsg(frame, CTL_SELTEXT_MSG_DRAW_TEXT, row->text.Display(), uint32_t(-1), rect, row->layoutFlags, 0,
                    0, nullptr, nullptr);
      if (!FrExists(frame)) return;
    }
  }
  // Sent whatever the mask says, since DrawBar tests the bit of its own layer.
  FrSendMsg(frame, CTL_SELTEXT_MSG_DRAW_BAR, reinterpret_cast<uintptr_t>(rec), 0);
}

// Draws both the number and the text, so both turn grey in a disabled row. That is why a change of
// the enabled state invalidates the text layer.
void DrawText(const FrMsgRec* msg, const FrTextRec* rec) {
  const uint32_t color = FrIsEnabled(msg->frameId) ? 0 : kDisabledColor;
  FrAddText(msg->frameId, rec->text, rec->length, rec->rect, rec->layoutFlags, -1, rec->renderFlags, color, nullptr,
            nullptr, kCtlTextSelectableTextLayer);
}

void DrawBar(const FrMsgRec* msg, const CTextSelectable* row, const FrPaintRec* rec) {
  // A row that is not selectable has no bar, even while it is still marked selected.
  if (!(rec->mask & (1u << kBarLayer)) || !row->selectable) return;
  const bool over = FrIsMouseOver(msg->frameId);
  uint32_t color = 0;
  if (row->selected) {
    // Selected is mid grey, lighter under the mouse; an unselected row gets a dark grey only under
    // the mouse. Colour 0 means no bar at all.
    color = over ? 0xFF969696u : 0xFF808080u;
  } else if (over) {
    color = 0xFF404040u;
  }
  if (!color) return;
  const FrRect rect = {0, 0, rec->width, rec->height};
  HGrMaterial material = GrBuildSolidMaterial(color, 0x3E0, 0);
  FrAddSolidRect(msg->frameId, &rect, material, {0, 0}, {0, 0}, kBarLayer, nullptr);
  // The handle is owned here and closed on the only path that builds it; the returns above have
  // nothing to release.
  HandleClose(material);
}

void CtlTextSelectablePreferredSize(const FrMsgRec* msg, const CTextSelectable* row, const FrPreferredSizeRec* rec) {
  const FrId frame = msg->frameId;
  Vec2 size = {0, 0};
  const float line = FrGetLineHeight(frame);
  // An available height of zero or less sets no limit.
  auto capHeight = [&](float h) { return rec->availHeight > 0 ? std::min(h, rec->availHeight) : h; };
  if (HasDisplay(row)) {
    const float rect[4] = {0, 0, rec->availWidth, rec->availHeight};
    size = FrMeasureText(frame, row->text.Display(), uint32_t(-1), rect, row->layoutFlags, -1, 0, nullptr);
  } else if (msg->style & CTL_SELTEXT_STYLE_ONE_LINE) {
    // Keeps a one-line row at line height while it has no text to show, for instance before its
    // decode arrives. Other rows without text or number answer zero.
    size.y = capHeight(line);
  }
  if (row->number != -1) {
    // The column is added to the text's width, then limited: text 120 and column 30 ask for 150,
    // or 140 if only 140 is available. The height is at least one line, so the number has room
    // beside a missing text.
    size.x += row->columnWidth;
    if (rec->availWidth > 0) size.x = std::min(size.x, rec->availWidth);
    size.y = std::max(size.y, capHeight(line));
  }
  *rec->answer = size;
}

// Ends with 1 when the row's frame went away meanwhile.
bool CtlTextSelectableNotify(FrId frame, uint32_t code, uintptr_t value) {
  FrNotifyParent(frame, code, value, 0);
  // Asked by frame id, never through the row, which may be gone by now.
  return !FrExists(frame);
}

// Framework messages; 1 when the frame is gone and nothing may follow.
bool Handle(const FrMsgRec* msg, CTextSelectable* row, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_PAINT_LAYERS:
      CtlTextSelectablePaint(msg, row, reinterpret_cast<const FrPaintRec*>(p1));
      return !FrExists(frame);
    case FR_MSG_ENABLED_CHANGED:
      FrInvalidateLayers(frame, kCtlTextSelectableTextMask);
      // p1 is zero when the row was disabled. Only a selected row has anything to report.
      if (!p1 && row->selected) return CtlTextSelectableNotify(frame, CTL_NOTIFY_SELTEXT_DESELECTED, 0);
      return false;
    case FR_MSG_MARGINS: {
      // The record's order: left, bottom, right, top.
      auto* margins = reinterpret_cast<float*>(p2);
      margins[0] = 1.0f, margins[1] = 0, margins[2] = 1.0f, margins[3] = 2.0f;
      return false;
    }
    case FR_MSG_MOUSE_DOWN: {
      const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p1);
      if (mouse->value != FrButtonLeft || !row->selectable) return false;
      // Selection is asked for before activation, and a destroyed frame ends the sequence. A row
      // already selected skips the first notice but is still activated by each press.
      if (!row->selected && CtlTextSelectableNotify(frame, CTL_NOTIFY_SELTEXT_SELECT, 0)) return true;
      if (msg->style & CTL_SELTEXT_STYLE_ON_RELEASE) return false;
      return CtlTextSelectableNotify(frame, CTL_NOTIFY_SELTEXT_ACTIVATED, p1);
    }
    case FR_MSG_MOUSE_UP: {
      const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p1);
      // With the release style a press only selects, and activation waits for a release inside the
      // row; dragging out before letting go cancels it. Without the style the press has already
      // activated the row, so the release is ignored.
      if (mouse->value != FrButtonLeft || !mouse->inside || !row->selectable ||
          !(msg->style & CTL_SELTEXT_STYLE_ON_RELEASE))
        return false;
      return CtlTextSelectableNotify(frame, CTL_NOTIFY_SELTEXT_ACTIVATED, p1);
    }
    case FR_MSG_MOUSE_MOVE:
      // The test for selected keeps further moves over the row from asking again once the parent
      // has selected it.
      if (!row->selectable || row->selected || !(msg->style & CTL_SELTEXT_STYLE_FOLLOW_MOUSE)) return false;
      return CtlTextSelectableNotify(frame, CTL_NOTIFY_SELTEXT_SELECT, 0);
    case FR_MSG_HOVER:
      // Only the bar depends on the mouse, and an unselectable row has none.
      if (row->selectable) FrInvalidate(frame);
      return false;
    case FR_MSG_PREFERRED_SIZE:
      CtlTextSelectablePreferredSize(msg, row, reinterpret_cast<const FrPreferredSizeRec*>(p1));
      return false;
    case FR_MSG_TEXT_STYLE_CHANGED:
      CtlTextSelectableTextChanged(frame);
      return false;
    case FR_MSG_TEXT_READY:
      CtlTextSelectableDecoded(row, reinterpret_cast<const FrDecodedTextRec*>(p1));
      return !FrExists(frame);
    case FR_BCAST_FONT_SET:
      CtlTextSelectableFontsChanged(row, uint32_t(p2));
      return false;
    default:
      return false;
  }
}

void CtlTextSelectableControl(const FrMsgRec* msg, CTextSelectable* row, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case CTL_SELTEXT_MSG_DESELECT:
      // Selecting and deselecting are strict: the parent must not repeat either, and may ask
      // GET_SELECTED first.
      EDASSERTMSG(row->selected, "CtlTextSelectable: deselecting a row that is not selected");
      row->selected = 0;
      FrInvalidate(frame);
      break;
    case CTL_SELTEXT_MSG_SELECT:
      EDASSERTMSG(!row->selected, "CtlTextSelectable: selecting a selected row");
      EDASSERTMSG(row->selectable, "CtlTextSelectable: selecting a row that is not selectable");
      row->selected = 1;
      FrInvalidate(frame);
      break;
    case CTL_SELTEXT_MSG_GET_NUMBER:
      if (p2) *reinterpret_cast<CtlTextSelectableNumber*>(p2) = {row->number, row->columnWidth};
      break;
    case CTL_SELTEXT_MSG_GET_SELECTABLE:
      if (p2) *reinterpret_cast<uint32_t*>(p2) = row->selectable;
      break;
    case CTL_SELTEXT_MSG_GET_SELECTED:
      if (p2) *reinterpret_cast<uint32_t*>(p2) = row->selected;
      break;
    case CTL_SELTEXT_MSG_GET_TEXT:
      // Hands out the text as displayed, not its source.
      if (p2) row->text.CopyDisplay(reinterpret_cast<Array<wchar>*>(p2));
      break;
    case CTL_SELTEXT_MSG_SET_NUMBER: {
      const auto* rec = reinterpret_cast<const CtlTextSelectableNumber*>(p1);
      EDASSERTMSG(rec, "CtlTextSelectable: null number record");
      // An unchanged record ends here, which spares a repaint and a new placement.
      if (rec->number == row->number && rec->columnWidth == row->columnWidth) break;
      row->number = rec->number;
      row->columnWidth = rec->columnWidth;
      CtlTextSelectableTextChanged(frame);
      break;
    }
    case CTL_SELTEXT_MSG_SET_SELECTABLE: {
      // Reduced to 0 or 1 so that the comparison holds for any nonzero p1: 5 on a selectable row
      // changes nothing.
      const uint32_t selectable = p1 ? 1 : 0;
      if (selectable == row->selectable) break;
      row->selectable = selectable;
      FrInvalidate(frame);
      // Comes last: a parent that queries the row finds the new state, and one that destroys it
      // leaves nothing here to touch.
      if (!selectable && row->selected) FrNotifyParent(frame, CTL_NOTIFY_SELTEXT_DESELECTED, 0, 0);
      break;
    }
    case CTL_SELTEXT_MSG_SET_TEXT:
      SetSource(row, reinterpret_cast<const wchar*>(p1));
      break;
    case CTL_SELTEXT_MSG_SET_SHOWN:
      SetShown(row, reinterpret_cast<const wchar*>(p1));
      break;
    case CTL_SELTEXT_MSG_DRAW_TEXT:
    case CTL_SELTEXT_MSG_DRAW_NUMBER:
      DrawText(msg, reinterpret_cast<const FrTextRec*>(p1));
      break;
    case CTL_SELTEXT_MSG_DRAW_BAR:
      DrawBar(msg, row, reinterpret_cast<const FrPaintRec*>(p1));
      break;
    default:
      break;
  }
}

}  // namespace

uint32_t CtlTextSelectableProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlDefTabStopProc);
      return 0;
    case FR_MSG_ATTACH:
      // The object must exist before the message is passed on, so that messages caused further
      // down find a row.
      CtlTextSelectableCreate(msg, reinterpret_cast<const wchar*>(CtlCreationDatum(p1)));
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_DETACH:
      CtlObjectDelete<CTextSelectable>(msg);
      return 0;
    default:
      break;
  }
  // Without an object, messages simply go on to the next procedure.
  if (CTextSelectable* row = CtlTextSelectableObject(msg)) {
    if (msg->message >= FR_MSG_FIRST_CONTROL) {
      CtlTextSelectableControl(msg, row, p1, p2);
      // The control messages report no result, so the frame is checked here before the message is
      // passed on; Handle reports the same through its return value.
      if (!FrExists(msg->frameId)) return 0;
    } else if (Handle(msg, row, p1, p2)) {
      return 0;
    }
  }
  return FrCallNextProc(msg, p1, p2);
}

void CtlTextSelectableGetText(FrId frame, Array<wchar>* out) {
  EDASSERTMSG(out, "CtlTextSelectable: null string");
  // Emptied first, so the caller gets an empty text rather than old contents if no row answers.
  out->SetCount(0);
  FrSendMsg(frame, CTL_SELTEXT_MSG_GET_TEXT, 0, reinterpret_cast<uintptr_t>(out));
}

void CtlTextSelectableSetNumber(FrId frame, int32_t number, float columnWidth) {
  // May live on the stack, as the row copies both fields while it handles the message.
  const CtlTextSelectableNumber rec = {number, columnWidth};
  FrSendMsg(frame, CTL_SELTEXT_MSG_SET_NUMBER, reinterpret_cast<uintptr_t>(&rec), 0);
}

uint32_t CtlGetMsg73Zero(FrId frame) { return CtlGetMsg(frame, 73, 0, 0); }
uint32_t CtlGetMsg74Zero(FrId frame) { return CtlGetMsg(frame, 74, 0, 0); }

// Answers 1 only if a belongs after b, and 0 for both before and equal, so it is an ordering test
// and not a three-way comparison. It goes by the displayed texts.
int CtlTextSelectableCompare(FrId a, FrId b) {
  Array<wchar> first(128), second(128);
  CtlTextSelectableGetText(a, &first);
  CtlTextSelectableGetText(b, &second);
  return StrCompareNatural(first.Data(), second.Data()) > 0;
}

// Digit runs are compared as numbers. They are read as digit strings, never
// as integers: names come from outside and a run may be any length.
int StrCompareNatural(const wchar* a, const wchar* b) {
  EDASSERTMSG(a && b, "StrCompareNatural: null string");
  auto digit = [](wchar c) { return c >= u'0' && c <= u'9'; };
  // A difference is kept back, not returned at once: it decides when both texts end or the next
  // pair of numbers begins. "x10" comes after "x9", but in "x10a" and "x9b" the differing letters
  // decide first.
  int numbers = 0;  // how the last pair of numbers compared
  for (;;) {
    if (digit(*a) && digit(*b)) {
      if (numbers) return numbers;
      while (*a == u'0') ++a;
      while (*b == u'0') ++b;
      // Leading zeros are already skipped, so the longer run is the larger number: "12" beats "9"
      // by 2 digits to 1. Equal lengths go by the first differing digit, so "125" is below "130".
      // "007" and "7" are equal, as are "000" and "0".
      const wchar* startA = a;
      const wchar* startB = b;
      int digits = 0;  // the first differing digit, if the lengths agree
      for (; digit(*a) && digit(*b); ++a, ++b)
        if (!digits && *a != *b) digits = *a > *b ? 1 : -1;
      while (digit(*a)) ++a;
      while (digit(*b)) ++b;
      const ptrdiff_t lengthA = a - startA, lengthB = b - startB;
      numbers = lengthA != lengthB ? (lengthA > lengthB ? 1 : -1) : digits;
    }
    if (*a != *b) return *a > *b ? 1 : -1;
    // Both characters are equal here, so one test finds the end of both texts.
    if (!*a) return numbers;
    ++a, ++b;
  }
}
