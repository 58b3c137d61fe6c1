// The edit control's procedure: the object's life, the framework messages it
// answers, the control messages, the mouse and the focus.
#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlEditMultiInternal.h"
#include "Platform/Os/OsInputApi.h"

#include <algorithm>

namespace {

// The frame whose edit gained the focus last, whether or not its style asks for an input method.
// Focus loss and destruction clear it only while it still names their own frame, so a late message
// from one edit can't erase another's claim.
FrId s_imeOwner = 0;

constexpr uint32_t kKeepSelection = CTL_EDIT_KEEP_SELECTION;

// Works on the requested style alone, so it can run in the class query, without an object. Single
// blanks with digits passes; single blanks alone asserts.
void CheckStyle(uint32_t style) {
  EDASSERTMSG(!((style & CTL_EDIT_IME) && (style & CTL_EDIT_PASSWORD)), "CtlEdit: input method in a password edit");
  EDASSERTMSG(!(style & CTL_EDIT_SINGLE_BLANKS) || (style & (CTL_EDIT_LETTERS | CTL_EDIT_DIGITS)),
              "CtlEdit: single blanks without letters or digits");
  EDASSERTMSG(!((style & CTL_EDIT_SINGLE_BLANKS) && (style & CTL_EDIT_NO_BLANKS)),
              "CtlEdit: single blanks and no blanks");
}

// Message 71: at most size - 1 characters and a terminator.
void GetText(const CEdit* e, uint32_t size, wchar* buffer) {
  EDASSERTMSG(buffer, "CtlEdit: null buffer");
  // A size of 0 has no room even for the terminator, and size - 1 below would wrap to UINT32_MAX.
  if (!size) return;
  uint32_t n = std::min(size - 1, e->Length());
  MemCopy(buffer, e->text.Data(), size_t(n) * sizeof(wchar));
  // In this style a blank at the end is never reported, including one that only the cut put there:
  // "ab cd" with size 4 copies "ab " and returns "ab".
  if (n && (e->Style() & CTL_EDIT_SINGLE_BLANKS) && buffer[n - 1] == 32) --n;
  buffer[n] = 0;
}

// Message 72.
uint32_t GetLength(const CEdit* e) {
  EDASSERTMSG(e->text.Count(), "CtlEdit: no text array");
  uint32_t n = e->Length();
  // The same trim as in GetText, so the two agree: "ab " has length 2, and a buffer of 3 receives
  // "ab".
  if (n && (e->Style() & CTL_EDIT_SINGLE_BLANKS) && e->text[n - 1] == 32) --n;
  return n;
}

// Message 73.
void SetMarks(CEdit* e, const CtlPairRec* rec) {
  EDASSERTMSG(rec, "CtlEdit: null marks record");
  EDASSERTMSG(rec->first <= UINT32_MAX, "CtlEdit: too many marks");
  const uint32_t count = uint32_t(rec->first);
  const auto* values = reinterpret_cast<const uint32_t*>(rec->second);
  EDASSERTMSG(values || !count, "CtlEdit: null marks");
  // Equal marks need no repaint. The count is tested first because values may be null when it is
  // 0.
  if (count == e->marks.Count() && (!count || !MemCmp(values, e->marks.Data(), size_t(count) * 4))) return;
  e->marks.SetCount(0);
  e->marks.Append(values, count);
  FrInvalidate(e->frame);
}

// Message 74.
void SetMax(CEdit* e, uint32_t max) {
  EDASSERTMSG(max, "CtlEdit: maximum 0");
  e->maxCount = max;
  // Count includes the terminator, and so does the maximum: "abc" counts 4, so a maximum of 4
  // leaves it alone and 3 filters it again.
  if (e->text.Count() > max) CtlEditRefilter(e, false, false);
}

// Results go out through p2; the return value is 0 for every message and the procedure ignores it.
// Unknown messages do nothing here.
uint32_t CtlEditControl(CEdit* e, uint32_t msg, uintptr_t p1, uintptr_t p2) {
  switch (msg) {
    case CTL_EDIT_MSG_GET_READ_ONLY:
      EDASSERTMSG(p2, "CtlEdit: null result");
      *reinterpret_cast<uint32_t*>(p2) = e->readOnly;
      break;
    case CTL_EDIT_MSG_GET_TEXT:
      // Clamped, not just cast: where pointers have 64 bits, a size of 0x100000000 would be cut to
      // 0 and the buffer left unwritten.
      GetText(e, uint32_t(std::min<uintptr_t>(p1, UINT32_MAX)), reinterpret_cast<wchar*>(p2));
      break;
    case CTL_EDIT_MSG_GET_LENGTH:
      EDASSERTMSG(p2, "CtlEdit: null result");
      *reinterpret_cast<uint32_t*>(p2) = GetLength(e);
      break;
    case CTL_EDIT_MSG_SET_MARKS:
      SetMarks(e, reinterpret_cast<const CtlPairRec*>(p1));
      break;
    case CTL_EDIT_MSG_SET_MAX:
      SetMax(e, uint32_t(std::min<uintptr_t>(p1, UINT32_MAX)));
      break;
    case CTL_EDIT_MSG_SET_READ_ONLY:
      e->readOnly = p1 != 0;
      CtlEditImeCommit(e);
      FrInvalidate(e->frame);
      break;
    case CTL_EDIT_MSG_SET_SELECTION: {
      const auto* rec = reinterpret_cast<const CtlEditSelectionRec*>(p1);
      EDASSERTMSG(rec, "CtlEdit: null selection");
      CtlEditSelect(e, rec->caret, rec->anchor);
      break;
    }
    case CTL_EDIT_MSG_SET_TEXT:
      EDASSERTMSG(p1, "CtlEdit: null text");
      e->SetText(reinterpret_cast<const wchar*>(p1));
      break;
    case CTL_EDIT_MSG_DRAW_TEXT:
      FrAddTextRec(e->frame, reinterpret_cast<const FrTextRec*>(p1));
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace

// ---- The object ----------------------------------------------------------------------

CEdit::CEdit(FrId f) : frame(f) { text.Add(0); }

CEdit::~CEdit() {
  CtlEditImeClose(this, false);
  if (s_imeOwner == frame) s_imeOwner = 0;
  // Wipes the whole capacity rather than the count, since characters deleted earlier can remain
  // behind the current end.
  if (text.Capacity()) MemWipe(text.Data(), size_t(text.Capacity()) * sizeof(wchar));
}

// What the procedure calls through the object, in the plain edit's form. Wheel and ChildNotify do
// nothing, but the procedure still passes those messages on to its base.
bool CEdit::CaretFromPoint(float x, float y) { return CtlEditCaretFromPoint(this, x, y); }
void CEdit::SetText(const wchar* t) { CtlEditSetTextOneLine(this, t); }
void CEdit::Draw(const FrPaintRec* paint) { CtlEditDraw(this, paint); }
void CEdit::Created() { FrSetScrollOffset(frame, {0, 0}); }
void CEdit::KeyDown(const FrKeyMsgRec* key) { CtlEditKeyDown(this, key); }
void CEdit::ButtonDown(const FrMouseMsgRec* mouse) { CtlEditButtonDown(this, mouse); }
void CEdit::Wheel(const FrMouseMsgRec*) {}
void CEdit::ChildNotify(const FrNotifyRec*) {}

FrId CtlEditImeOwner() { return s_imeOwner; }
void CtlEditSetImeOwner(FrId frame) { s_imeOwner = frame; }

// ---- Mouse ---------------------------------------------------------------------------

void CtlEditButtonDown(CEdit* e, const FrMouseMsgRec* mouse) {
  // A press during a composition only commits it; the caret, the anchor and the press point stay
  // as they were.
  if (e->composing) return CtlEditImeCommit(e);
  if (mouse->value != 0) return;
  e->pressPoint = {mouse->x, mouse->y};
  if (mouse->doubleClick == 1) {
    // No new hit test: the word is the one around the caret that the first press left.
    const uint32_t at = e->caret;
    e->anchor = CtlEditWordStart(e, at);
    e->caret = CtlEditWordEnd(e, at);
  } else {
    if (!e->CaretFromPoint(mouse->x, mouse->y)) return;
    // With modifier bit 4 the anchor stays and the press extends the selection: anchor 2 and a
    // press at 9 select 2 to 9. Without it both become 9.
    if (!(mouse->modifiers & 4)) e->anchor = e->caret;
  }
  FrInvalidate(e->frame);
  CtlEditImeSetSelection(e);
}

void CtlEditMouseMove(CEdit* e, const FrMouseMsgRec* mouse) {
  if (e->composing || !(mouse->held & 1)) return;
  const float dx = mouse->x - e->pressPoint.x, dy = mouse->y - e->pressPoint.y;
  // Compares squared distances, so a move of 0.001 already counts (0.000001). A move message at
  // the press point itself must not count, or its hit test would replace the caret a double click
  // has just set at the word's end.
  if (!(dx * dx + dy * dy > 1.1920929e-7f)) return;
  if (!e->CaretFromPoint(mouse->x, mouse->y)) return;
  FrInvalidate(e->frame);
  CtlEditImeSetSelection(e);
}

// ---- Focus ---------------------------------------------------------------------------

void CtlEditFocusGained(CEdit* e) {
  // Copied first because the parent may destroy the edit while it handles the notification; e is
  // then gone, and only the copy can be used to ask whether the frame still exists.
  const FrId frame = e->frame;
  const uint32_t style = e->Style();
  s_imeOwner = frame;
  CtlEditCapsLockHint(e, FrIsKeyToggled(OS_KEY_CAPS_LOCK) != 0);
  // Selects the whole text: for "hello" the anchor becomes 0 and the caret 5. A read-only edit
  // keeps the selection it had.
  if (!e->readOnly && !(style & kKeepSelection)) {
    e->anchor = 0;
    e->caret = e->Length();
  }
  FrInvalidate(frame);
  FrNotifyParent(frame, CTL_NOTIFY_EDIT_FOCUS_GAINED, 0, 0);
  if (!FrExists(frame)) return;
  if (style & CTL_EDIT_IME) {
    // Comes after the notification, so the text and selection handed over are those the parent's
    // handler left.
    CtlEditImeOpen(e);
    CtlEditImeSetText(e);
    CtlEditImeSetSelection(e);
  }
}

void CtlEditFocusLost(CEdit* e) {
  const FrId frame = e->frame;
  if (s_imeOwner == frame) s_imeOwner = 0;
  CtlEditCapsLockHint(e, false);
  CtlEditImeClose(e, true);
  if (!FrExists(frame)) return;
  // Collapses the selection onto the caret: anchor 2 and caret 5 become 5 and 5.
  if (!(e->Style() & kKeepSelection)) e->anchor = e->caret;
  FrInvalidate(frame);
  // Stays last: the parent may destroy the edit here, so nothing may touch e afterwards.
  FrNotifyParent(frame, CTL_NOTIFY_EDIT_FOCUS_LOST, 0, 0);
}

void CtlEditChanged(CEdit* e) {
  FrInvalidate(e->frame);
  FrRefreshPlacement(e->frame);
}

// ---- The procedure -------------------------------------------------------------------

uint32_t CtlEditProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // These messages create or destroy the object or do without it, so they are answered before it
  // is fetched.
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY: {
      const auto* q = reinterpret_cast<const FrClassQueryRec*>(p1);
      CheckStyle(*q->style);
      *q->style |= CTL_STYLE_TAB_STOP;
      CtlClassSetBase(p1, CtlDefTabStopProc);
      return 0;
    }
    case FR_MSG_CLASS_FIRST_USE:
    case FR_MSG_CLASS_LAST_GONE:
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_ATTACH:
      // Either class is later fetched and deleted as a CEdit, so CEditMulti must stay usable
      // through a CEdit pointer.
      if (msg->style & CTL_EDIT_MULTI_LINE)
        CTL_OBJECT_NEW(CEditMulti, msg, true, msg->frameId);
      else
        CTL_OBJECT_NEW(CEdit, msg, true, msg->frameId);
      return 0;
    case FR_MSG_DETACH:
      EDASSERTMSG(CtlObject<CEdit>(msg), "CtlEdit: no object to destroy");
      CtlObjectDelete<CEdit>(msg);
      return 0;
    default:
      break;
  }
  CEdit* e = CtlObject<CEdit>(msg);
  EDASSERTMSG(e, "CtlEdit: message without its object");
  if (!e) return 0;
  switch (msg->message) {
    case FR_MSG_DRAW_BACKGROUND:
      // The default look ends here: nothing below draws over it.
      CtlEditBackground(e, reinterpret_cast<const FrBackgroundRec*>(p1));
      return 0;
    case FR_MSG_CHAR:
      CtlEditTypeChar(e, reinterpret_cast<const FrKeyMsgRec*>(p1)->code);
      break;
    case FR_MSG_PAINT_LAYERS:
      e->Draw(reinterpret_cast<const FrPaintRec*>(p1));
      break;
    case FR_MSG_CREATED:
      e->Created();
      break;
    case FR_MSG_MARGINS: {
      auto* m = reinterpret_cast<float*>(p2);
      m[0] = m[1] = m[2] = m[3] = 4.0f;
      break;
    }
    case FR_MSG_KEY_DOWN:
      e->KeyDown(reinterpret_cast<const FrKeyMsgRec*>(p1));
      break;
    case FR_MSG_FOCUS:
      if (p1)
        CtlEditFocusGained(e);
      else
        CtlEditFocusLost(e);
      break;
    case FR_MSG_MOUSE_DOWN:
      e->ButtonDown(reinterpret_cast<const FrMouseMsgRec*>(p1));
      break;
    case FR_MSG_MOUSE_MOVE:
      CtlEditMouseMove(e, reinterpret_cast<const FrMouseMsgRec*>(p1));
      break;
    case FR_MSG_MOUSE_WHEEL:
      e->Wheel(reinterpret_cast<const FrMouseMsgRec*>(p1));
      break;
    case FR_MSG_CHILD_NOTIFY:
      e->ChildNotify(reinterpret_cast<const FrNotifyRec*>(p1));
      break;
    case FR_MSG_PREFERRED_SIZE:
      CtlEditPreferredSize(e, reinterpret_cast<const FrPreferredSizeRec*>(p1));
      break;
    case FR_MSG_TEXT_STYLE_CHANGED:
      CtlEditChanged(e);
      break;
    default:
      // The hint message lies in the control range but is answered by CtlEditImeMessage, as are
      // the framework messages not listed above.
      if (msg->message >= FR_MSG_FIRST_CONTROL && msg->message != CTL_EDIT_MSG_SET_HINT)
        CtlEditControl(e, msg->message, p1, p2);
      else
        CtlEditImeMessage(e, msg, p1, p2);
      break;
  }
  // Handled messages go on to the base procedure too; a case that must keep its message from the
  // base has to return, as the background does.
  return FrCallNextProc(msg, p1, p2);
}

// ---- Senders -------------------------------------------------------------------------

void CtlEditGetText(FrId frame, uint32_t size, wchar* buffer) {
  // The size counts the terminator: 4 receives "hel" from "hello".
  EDASSERTMSG(frame && buffer, "CtlEdit: null frame or buffer");
  FrSendMsg(frame, CTL_EDIT_MSG_GET_TEXT, size, reinterpret_cast<uintptr_t>(buffer));
}

uint32_t CtlEditGetTextLength(FrId frame) {
  EDASSERTMSG(frame, "CtlEdit: null frame");
  // The terminator is not counted, so a buffer for the whole text needs one character more.
  return CtlGetMsg(frame, CTL_EDIT_MSG_GET_LENGTH, 0, 0);
}

void CtlEditSetSelection(FrId frame, uint32_t caret, uint32_t anchor) {
  EDASSERTMSG(frame, "CtlEdit: null frame");
  // The record lives on this stack frame, so the receiver must read it during the call, as
  // CtlEditControl does, and not keep the pointer.
  CtlEditSelectionRec rec = {caret, anchor};
  CtlSendMsg(frame, CTL_EDIT_MSG_SET_SELECTION, reinterpret_cast<uintptr_t>(&rec));
}

void CtlEditSetText(FrId frame, const wchar* text) {
  EDASSERTMSG(frame && text, "CtlEdit: null frame or text");
  CtlSendMsg(frame, CTL_EDIT_MSG_SET_TEXT, reinterpret_cast<uintptr_t>(text));
}
