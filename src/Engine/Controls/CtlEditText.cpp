// The edit control's text: the character filter, inserting and deleting with
// the maximum count, typing, the editing keys, word movement and the
// clipboard.
#include "Base/rtl/CharApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlEditInternal.h"
#include "Platform/Os/OsClipboardApi.h"
#include "Platform/Os/OsInputApi.h"

#include <algorithm>

namespace {

// Keeps the text as one zero-terminated array whose count includes the terminator, with the caret
// and the anchor as indexes into it. Typing, pasting, cutting, the deleting keys and loading
// change it through CtlEditReplace or CtlEditAssign and then run CtlEditRefilter, which applies
// the style filter and the maximum count and takes the caret and anchor along. The key handler
// sits on top: it moves the caret, or edits and then notifies the parent. A notification can
// destroy the edit, so the object is not used after one.
bool IsBlank(wchar c) { return (c >= 9 && c <= 13) || c == 32; }

// Wipes every slot the array holds, used or not.
void Wipe(Array<wchar>* a) {
  if (a->Capacity()) MemWipe(a->Data(), size_t(a->Capacity()) * sizeof(wchar));
}

// Room for `count` characters. A larger buffer is always a new block, so the
// old one can be wiped before it is freed. It starts at the step and at
// least doubles, so typing does not copy the whole text at every key.
void ReserveWiped(Array<wchar>* a, uint32_t count) {
  if (count <= a->Capacity()) return;
  Array<wchar> grown(a->Step());
  // Computed in 64 bits so the doubling cannot wrap. With a capacity of 128 and a step of 64, a
  // request for 129 gives max(129, 256, 64) = 256.
  const uint64_t want = std::max<uint64_t>({count, uint64_t(a->Capacity()) * 2, a->Step()});
  grown.Reserve(uint32_t(std::min<uint64_t>(want, UINT32_MAX)));
  grown.Append(a->Data(), a->Count());
  Wipe(a);
  *a = static_cast<Array<wchar>&&>(grown);
}

// Shortens the array to `count`, wiping what it gives up.
void ShrinkWiped(Array<wchar>* a, uint32_t count) {
  if (count >= a->Count()) return;
  // Has to run before SetCount, because the length of the wiped tail comes from the old count.
  MemWipe(a->Data() + count, size_t(a->Count() - count) * sizeof(wchar));
  a->SetCount(count);
}

void Notify(FrId frame, uint32_t code) { FrNotifyParent(frame, code, 0, 0); }

}  // namespace

// ---- The text ------------------------------------------------------------------------

void CtlEditReplace(CEdit* e, uint32_t from, uint32_t to, const wchar* chars, uint32_t n) {
  EDASSERT(from <= to && to <= e->Length());
  // The characters must not lie inside the edit's own text: growing wipes and replaces that block
  // before they are copied.
  EDASSERT(chars || !n);
  Array<wchar>& t = e->text;
  const uint32_t count = t.Count(), removed = to - from;
  // Keeps newCount from wrapping when nothing is removed.
  EDASSERT(n <= UINT32_MAX - count);
  const uint32_t newCount = count - removed + n;
  ReserveWiped(&t, newCount);
  if (newCount > count) t.GrowToCount(newCount);
  // Taken only after the growth, which may have put the text in another block.
  wchar* d = t.Data();
  // The tail (with the terminator) moves to its new place, then the new characters go in.
  MemMove(d + from + n, d + to, size_t(count - to) * sizeof(wchar));
  if (n) MemCopy(d + from, chars, size_t(n) * sizeof(wchar));
  // Removing [1, 3) from "abcd" (count 5) moves "d" and the terminator to index 1, and the new
  // count is 3. The old "d" still stands at index 3, so the slots given up are wiped here.
  ShrinkWiped(&t, newCount);
}

// Leaves caret and anchor alone, so the caller sets them to fit the new text. The old text is
// wiped first, so `chars` must not point into it.
void CtlEditAssign(CEdit* e, const wchar* chars, uint32_t n) {
  EDASSERT(n < UINT32_MAX);
  Array<wchar>& t = e->text;
  Wipe(&t);
  t.SetCount(0);
  ReserveWiped(&t, n + 1);
  t.Append(chars, n);
  t.Add(0);
}

// The caret may lie on either side of the anchor; both end at the lower index. Redrawing,
// refiltering and notifying are left to the caller.
void CtlEditDeleteSelection(CEdit* e) {
  const uint32_t lo = std::min(e->caret, e->anchor), hi = std::max(e->caret, e->anchor);
  if (lo != hi) CtlEditReplace(e, lo, hi, nullptr, 0);
  e->caret = e->anchor = lo;
}

// ---- Filter --------------------------------------------------------------------------

wchar CtlEditFilterChar(uint32_t style, wchar c, wchar before, wchar after) {
  // A result of 0 means the character is dropped. Control characters, the tab among them, become
  // blanks before the other rules see them; a line feed stays one only in a multi-line edit.
  if ((c < 32 || c == 127) && !(c == 10 && (style & CTL_EDIT_MULTI_LINE))) c = 32;
  switch (style & CTL_EDIT_TITLE) {
    case CTL_EDIT_LOWER:
      c = CharToLowerAscii(c);
      break;
    case CTL_EDIT_UPPER:
      c = CharToUpperAscii(c);
      break;
    case CTL_EDIT_TITLE:
      // The start of the text counts as a word start because `before` is 0 there: "hELLO wORLD"
      // becomes "Hello World".
      c = before == 0 || IsBlank(before) ? CharToUpperAscii(c) : CharToLowerAscii(c);
      break;
    default:
      break;
  }
  if (!(style & 0xF02000)) return c;
  if ((style & CTL_EDIT_NO_LINE_FEED) && c == 10) return 0;
  if ((style & CTL_EDIT_NO_BLANKS) && IsBlank(c)) return 0;
  if ((style & CTL_EDIT_SINGLE_BLANKS) && IsBlank(c)) {
    // Of several blanks the last one stays: in "a  b" the first is dropped for the blank after it,
    // the second then follows "a" and is kept. A blank at the end of the text also stays, since
    // the terminator is not a blank, so a further word can be typed after it.
    if (before == 0 || IsBlank(before) || IsBlank(after)) return 0;
    return 32;
  }
  // With both styles either class passes. A blank kept by the single-blanks rule has already
  // returned, so it passes here too.
  if (style & (CTL_EDIT_LETTERS | CTL_EDIT_DIGITS)) {
    if ((style & CTL_EDIT_LETTERS) && CharIsLetter(c)) return c;
    if ((style & CTL_EDIT_DIGITS) && c >= u'0' && c <= u'9') return c;
    return 0;
  }
  return c;
}

// After a single edit only the rules that can depend on neighbouring characters or letter case
// need a new pass; the others were applied when the characters came in. While a composition is
// open the filter waits, and only the maximum count is enforced.
void CtlEditRefilter(CEdit* e, bool singleEdit, bool alwaysReport) {
  const uint32_t style = e->Style();
  bool changed = false, cut = false;
  if (!e->composing && (!singleEdit || (style & (CTL_EDIT_SINGLE_BLANKS | CTL_EDIT_TITLE)))) {
    wchar* t = e->text.Data();
    const uint32_t n = e->Length();
    uint32_t w = 0;
    wchar last = 0;
    for (uint32_t r = 0; r < n; ++r) {
      // t[r + 1] is still unfiltered: writing never passes reading.
      const wchar c = CtlEditFilterChar(style, t[r], last, t[r + 1]);
      if (c) {
        changed |= c != t[r];
        t[w++] = last = c;
      } else {
        changed = true;
        // `w` and the caret are both positions in the filtered text so far. A caret at 3 in "a  b"
        // becomes 2 when the blank at index 1 goes; a caret at or before `w` stays.
        if (e->caret > w) --e->caret;
        if (e->anchor > w) --e->anchor;
      }
    }
    t[w] = 0;
    ShrinkWiped(&e->text, w + 1);
  }
  // The selected characters do not count against the maximum while composing, so the text may
  // exceed it for that time.
  const uint32_t relevant = e->text.Count() - (e->composing ? e->SelectionLength() : 0);
  if (e->maxCount < relevant && e->maxCount < e->text.Count()) {
    // The maximum includes the terminator: 5 keeps four characters and puts the 0 at index 4.
    e->text[e->maxCount - 1] = 0;
    ShrinkWiped(&e->text, e->maxCount);
    e->caret = std::min(e->caret, e->Length());
    e->anchor = std::min(e->anchor, e->Length());
    cut = true;
  }
  // A caller that has changed the text itself passes alwaysReport, since the filter may find
  // nothing to alter and the input method would not hear of the change.
  if (!changed && !cut && !alwaysReport) return;
  CtlEditImeSetText(e);
  CtlEditImeSetSelection(e);
}

uint32_t CtlEditRoom(const CEdit* e) {
  const uint32_t count = e->text.Count(), selection = e->SelectionLength();
  EDASSERTMSG(selection < count, "CtlEdit: selection beyond the text");
  EDASSERTMSG(e->maxCount >= count, "CtlEdit: text beyond the maximum");
  // The selection counts as free because the new characters replace it. With a maximum of 10,
  // "hello" (count 6) and 2 selected, the room is 10 + 2 - 6 = 6.
  const uint64_t room = uint64_t(e->maxCount) + selection - count;
  // The cap leaves space for the `room + 1` that CtlEditPaste asks for.
  return uint32_t(std::min<uint64_t>(room, UINT32_MAX - 1));
}

void CtlEditTypeChar(CEdit* e, uint32_t code) {
  if (e->readOnly) return;
  CtlEditCapsLockHint(e, false);
  // Characters beyond 16 bits are not ours to store.
  if (code > 0xFFFF || !CtlEditRoom(e)) return;
  const wchar before = e->caret ? e->text[e->caret - 1] : 0;
  const wchar c = CtlEditFilterChar(e->Style(), wchar(code), before, e->text[e->caret]);
  // Nothing in the text has changed up to here, so a refused character leaves the selection in
  // place.
  if (!c) return;
  CtlEditImeCommit(e);
  CtlEditDeleteSelection(e);
  CtlEditReplace(e, e->caret, e->caret, &c, 1);
  e->anchor = ++e->caret;
  CtlEditRefilter(e, true, true);
  // Copied first and notified last: the parent's handler may destroy the edit.
  const FrId frame = e->frame;
  FrInvalidate(frame);
  Notify(frame, CTL_NOTIFY_EDIT_CHANGED);
}

// ---- Words ---------------------------------------------------------------------------

uint32_t CtlEditWordEnd(const CEdit* e, uint32_t i) {
  // Passes the rest of the word and then the blanks behind it, so it stops where the next word
  // starts: from 1 in "one two" it returns 4.
  const uint32_t n = e->Length();
  i = std::min(i, n);
  while (i < n && !IsBlank(e->text[i])) ++i;
  while (i < n && IsBlank(e->text[i])) ++i;
  return i;
}

// Blanks are passed first, then the word before them: from 3 in "one two" it returns 0. At the
// text's end the index is on the terminator, which is no blank.
uint32_t CtlEditWordStart(const CEdit* e, uint32_t i) {
  i = std::min(i, e->Length());
  while (i > 0 && IsBlank(e->text[i])) --i;
  while (i > 0 && !IsBlank(e->text[i - 1])) --i;
  return i;
}

// ---- Clipboard -----------------------------------------------------------------------

bool CtlEditCopy(CEdit* e) {
  // Refusing here also stops CtlEditCut, which deletes only after a successful copy.
  if (e->Style() & CTL_EDIT_PASSWORD) return false;
  if (CtlEditShowsHint(e)) {
    uint32_t n = 0;
    const wchar* hint = CtlEditHintText(e, &n);
    return ClipboardSetText(hint) != 0;
  }
  const uint32_t lo = std::min(e->caret, e->anchor), hi = std::max(e->caret, e->anchor);
  if (lo == hi) return false;
  Array<wchar> copy(128);
  copy.Append(e->text.Data() + lo, hi - lo);
  copy.Add(0);
  return ClipboardSetText(copy.Data()) != 0;
}

bool CtlEditCut(CEdit* e) {
  if (e->readOnly || !CtlEditCopy(e)) return false;
  CtlEditDeleteSelection(e);
  CtlEditRefilter(e, true, false);
  return true;
}

bool CtlEditPaste(CEdit* e) {
  if (e->readOnly || (e->Style() & CTL_EDIT_NO_PASTE)) return false;
  const uint32_t room = CtlEditRoom(e);
  if (!room) return false;
  CtlEditImeCommit(e);
  StrCharArrayW pasted(128);
  // Both the limit and the returned count include the terminator, hence the one added and the one
  // taken off.
  const uint32_t n = ClipboardGetText(room + 1, &pasted) - 1;
  if (n) {
    CtlEditDeleteSelection(e);
    CtlEditReplace(e, e->caret, e->caret, pasted.Data(), n);
    // The caret goes behind all pasted characters before the filter runs, which pulls it back by
    // one for each character it drops in front of it.
    e->caret = e->anchor = e->caret + n;
    CtlEditRefilter(e, false, true);
    FrInvalidate(e->frame);
  }
  // What was pasted may be a password.
  Wipe(&pasted);
  return n != 0;
}

// ---- Keys ----------------------------------------------------------------------------

void CtlEditSelect(CEdit* e, uint32_t caret, uint32_t anchor) {
  EDASSERTMSG(caret < e->text.Count() && anchor < e->text.Count(), "CtlEdit: selection beyond the text");
  e->caret = caret;
  e->anchor = anchor;
  FrInvalidate(e->frame);
  CtlEditImeSetSelection(e);
}

void CtlEditKeyDown(CEdit* e, const FrKeyMsgRec* key) {
  constexpr uint32_t kAlt = 1, kCtrl = 2, kShift = 4;
  // Letter codes follow each other from A, so C is 2 further on, V 21 and X 23.
  constexpr uint32_t kKeyC = OS_KEY_A + 2, kKeyV = OS_KEY_A + 21, kKeyX = OS_KEY_A + 23;
  const uint32_t mods = key->modifiers;
  if (mods & kAlt) return;
  const bool ctrl = mods & kCtrl, shift = mods & kShift;
  const FrId frame = e->frame;
  // Notifies; false when the handler destroyed the edit.
  auto notify = [frame](uint32_t code) {
    Notify(frame, code);
    return FrExists(frame) != 0;
  };
  // A caret move: the anchor follows without Shift; redraw; the selection to the input method.
  auto move = [&](uint32_t caret) {
    e->caret = caret;
    if (!shift) e->anchor = caret;
    FrInvalidate(frame);
    CtlEditImeSetSelection(e);
  };
  const uint32_t lo = std::min(e->caret, e->anchor), hi = std::max(e->caret, e->anchor);
  switch (key->code) {
    case OS_KEY_CAPS_LOCK:
      CtlEditCapsLockHint(e, FrIsKeyToggled(OS_KEY_CAPS_LOCK) != 0);
      FrInvalidate(frame);
      return;
    case OS_KEY_ESC:
      notify(CTL_NOTIFY_EDIT_ESCAPE);
      return;
    case OS_KEY_BACKSPACE:
    case OS_KEY_DELETE:
      if (e->readOnly) return;
      if (lo != hi) {
        CtlEditDeleteSelection(e);
      } else if (key->code == OS_KEY_BACKSPACE && e->caret > 0) {
        CtlEditReplace(e, e->caret - 1, e->caret, nullptr, 0);
        e->anchor = --e->caret;
      } else if (key->code == OS_KEY_DELETE && e->caret < e->Length()) {
        CtlEditReplace(e, e->caret, e->caret + 1, nullptr, 0);
      }
      // Removing a character can bring two blanks together: "a b c" without its "b" needs one of
      // them dropped under the single-blanks style.
      CtlEditRefilter(e, true, false);
      if (notify(CTL_NOTIFY_EDIT_CHANGED)) FrInvalidate(frame);
      return;
    case OS_KEY_ENTER:
    case OS_KEY_PAD_ENTER:
      notify(CTL_NOTIFY_EDIT_ENTER);
      return;
    case OS_KEY_TAB:
      notify(CTL_NOTIFY_EDIT_TAB);
      return;
    case OS_KEY_END:
      return move(e->Length());
    case OS_KEY_HOME:
      return move(0);
    case OS_KEY_LEFT:
      // Starts one to the left, so a caret already at a word's start goes to the word before: from
      // 4 in "one two" to 0.
      if (ctrl) return move(e->caret ? CtlEditWordStart(e, e->caret - 1) : 0);
      // Without Shift an arrow key only collapses the selection to its edge: with 2 to 5 selected,
      // Left goes to 2 and Right to 5.
      if (lo != hi && !shift) return move(lo);
      return move(e->caret ? e->caret - 1 : 0);
    case OS_KEY_RIGHT:
      if (ctrl) return move(e->caret < e->Length() ? CtlEditWordEnd(e, e->caret + 1) : e->caret);
      if (lo != hi && !shift) return move(hi);
      return move(std::min(e->caret + 1, e->Length()));
    case OS_KEY_A:
      if (ctrl) CtlEditSelect(e, e->Length(), 0);
      return;
    case kKeyC:
      if (ctrl) CtlEditCopy(e);
      return;
    case kKeyV:
      if (!ctrl) {
        FrInvalidate(frame);
      } else if (CtlEditPaste(e) && notify(CTL_NOTIFY_EDIT_CHANGED)) {
        FrInvalidate(frame);
      }
      return;
    case kKeyX:
      if (!ctrl) {
        FrInvalidate(frame);
      } else if (CtlEditCut(e) && notify(CTL_NOTIFY_EDIT_CHANGED)) {
        FrInvalidate(frame);
      }
      return;
    default:
      return;
  }
}

// ---- Setting the text ----------------------------------------------------------------

void CtlEditLoadText(CEdit* e, const wchar* text) {
  EDASSERTMSG(text, "CtlEdit: null text");
  const size_t n = StrLenW(text);
  EDASSERTMSG(n < UINT32_MAX, "CtlEdit: text too long");
  CtlEditAssign(e, text, uint32_t(n));
  CtlEditImeCommit(e);
  CtlEditRefilter(e, false, false);
  FrInvalidate(e->frame);
}

void CtlEditSetTextOneLine(CEdit* e, const wchar* text) {
  EDASSERTMSG(text, "CtlEdit: null text");
  // Set to the unfiltered length before loading. The filter then moves the caret back with each
  // dropped character and the cut clamps it, so it ends behind the text that remains: "a  b" with
  // single blanks starts at 4 and ends at 3.
  e->caret = e->anchor = uint32_t(std::min<size_t>(StrLenW(text), UINT32_MAX - 1));
  CtlEditLoadText(e, text);
}
