// What the edit shows beside its text: a localized hint standing in the
// empty field, a Caps Lock warning fading in below a password field, and
// input-method composition with the reading and candidate windows hanging
// below it.
//
// Compositions, readings, candidate lists and selections come from the
// operating system's input method: indices are kept within the text and
// strings are read within the bytes they are delivered in.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlEditInternal.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Frame/ImeApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Platform/Evt/EvtApi.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Child ids under the edit's frame. The windows are looked up by id each time and no handle is
// stored, so one destroyed elsewhere is simply not found.
constexpr int32_t kCandidates = 1, kReading = 2, kCapsHint = 3;
constexpr uint32_t kChildStyle = 0x120;
constexpr float kFade = 0.15f;
constexpr float kCapsHintWidth = 200.0f;
constexpr float kCapsHintGap = 16.0f;
constexpr uint32_t kHintKey = 0;

bool IsOwner(const CEdit* e) { return CtlEditImeOwner() == e->frame; }
// A frame in the middle of its destruction still exists but must get no new children or layout, so
// it counts as gone here.
bool Alive(FrId frame) { return FrExists(frame) && !FrIsDestroying(frame); }

// Does nothing while there is no graphics device.
void Ime(uint32_t operation, uint32_t first = 0, uint32_t second = 0) {
  if (HGrDevice device = FrGetDevice()) GrDeviceImeControl(device, operation, first, second);
}

// The record goes out filled with the default procedures. A handler of the message may overwrite
// them before it is read back, which is how a control built on the edit can supply its own
// windows.
CtlEditChildProcsRec ChildProcs(FrId frame) {
  CtlEditChildProcsRec procs = {CtlImeCandProc, CtlImeReadingProc, CtlScrollProc};
  FrSendMsg(frame, CTL_EDIT_MSG_CHILD_PROCS, reinterpret_cast<uintptr_t>(&procs), 0);
  return procs;
}

void DestroyChild(FrId frame, int32_t child) {
  if (FrId f = FrGetChild(frame, child)) FrDestroy(f);
}

void Forward(FrId window, const void* rec) {
  if (window && rec) FrSendMsg(window, CTL_IME_MSG_DATA, reinterpret_cast<uintptr_t>(rec), 0);
}

// Messages 24 and 27: the window is made when missing, then takes the record.
void ShowWindow(CEdit* e, int32_t child, const void* rec) {
  const FrId frame = e->frame;
  FrId window = FrGetChild(frame, child);
  if (!window) {
    const CtlEditChildProcsRec procs = ChildProcs(frame);
    FrProc proc = child == kCandidates ? procs.candidate : procs.reading;
    // A null procedure means no window at all. The frame is tested again because the message sent
    // by ChildProcs runs handlers that may have destroyed it.
    if (!proc || !Alive(frame)) return;
    window = FrCreate(frame, kChildStyle, child, proc, 0, nullptr);
    FrRequestLayout(frame);
  }
  Forward(window, rec);
  // Placed after the record is delivered, since the window's preferred size can depend on its
  // contents.
  if (Alive(frame)) CtlEditPlaceImeWindows(e);
}

void Selection(CEdit* e, const FrImeSelectionRec* rec) {
  const uint32_t length = e->Length();
  e->caret = std::min(rec->caret, length);
  // The anchor is whichever end the caret is not at: for 2 to 5 with the caret at 5 it is 2, with
  // the caret at 2 it is 5.
  e->anchor = std::min(rec->end == rec->caret ? rec->start : rec->end, length);
  FrInvalidate(e->frame);
}

void InputState(CEdit* e, const FrImeStatusRec* rec) {
  // An unchanged state costs no redraw. The language class kept in imeStatus also decides whether
  // compositions are accepted and whether CtlEditDraw leaves room for the indicator.
  if (rec->open == e->imeMode && rec->languageClass == e->imeStatus) return;
  e->imeMode = rec->open;
  e->imeStatus = rec->languageClass;
  FrInvalidate(e->frame);
}

}  // namespace

// ---- Hint --------------------------------------------------------------------------------

void CtlEditSetHint(CEdit* e, const wchar* text) {
  // A null or empty text removes the hint.
  if (text && *text) {
    FrListen(e->frame, FR_BCAST_FONT_SET);
    // The source is stored before the text is requested, because CtlEditHintDecoded ignores an
    // answer that arrives while the hint is empty.
    e->hint.SetSource(text);
    FrInvalidate(e->frame);
    FrSetText(e->frame, e->hint.Source(), kHintKey);  // may answer with 54 at once
  } else {
    e->hint.Clear();
    FrInvalidate(e->frame);
  }
}

void CtlEditHintDecoded(CEdit* e, const FrDecodedTextRec* rec) {
  // An answer arriving after the hint was cleared is dropped here, so the old hint cannot come
  // back.
  if (rec->key != kHintKey || e->hint.IsEmpty()) return;
  e->hint.Arrived(rec->text);
  if (!e->Length()) FrInvalidate(e->frame);
}

void CtlEditFontsChanged(CEdit* e) {
  if (e->hint.IsEmpty()) return;
  // Dropped before the new request: the answer may come during FrSetText, and dropping afterwards
  // would throw away the fresh text.
  e->hint.DropDecoded();
  FrInvalidate(e->frame);
  FrSetText(e->frame, e->hint.Source(), kHintKey);
}

// ---- Composition and placement -----------------------------------------------------------

void CtlEditImeComposition(CEdit* e, const FrImeCompositionRec* rec) {
  // imeStatus is 0 until message 25 reports a language class and again after CtlEditImeClose, so a
  // late composition cannot replace the text.
  if (e->readOnly || !e->imeStatus) return;
  const FrId frame = e->frame;
  // The count includes the terminator; the text ends at the first 0 within it.
  const wchar* chars = rec->text;
  uint32_t length = 0;
  if (chars)
    while (length < rec->length && chars[length]) ++length;
  // The composition replaces the whole text of the edit, not just a part at the caret. Caret,
  // anchor and clauses below are therefore indices into the new text and are limited to its
  // length.
  CtlEditAssign(e, chars ? chars : u"", length);
  e->caret = std::min(rec->start, length);
  e->anchor = std::min(rec->end, length);
  e->composing = rec->composing;
  e->compositionSelection = rec->korean;
  e->clauses.SetCount(0);
  // The clauses follow the text in the event's bytes, so they may lie unaligned.
  const auto* runs = static_cast<const uint8_t*>(rec->runs);
  for (uint32_t i = 0; runs && i < rec->runCount; ++i) {
    uint32_t run[3];
    std::memcpy(run, runs + i * sizeof run, sizeof run);
    // With length 4, a run of {3, 9} becomes 3 to 4. A reversed run such as {3, 1} becomes the
    // empty 3 to 3, so a stored clause never ends before it starts.
    const uint32_t start = std::min(run[0], length), end = std::min(run[1], length);
    e->clauses.Add({start, std::max(start, end), run[2]});
  }
  CtlEditRefilter(e, true, false);
  FrInvalidate(frame);
  // Notified last and through the saved frame: the parent may react by destroying the edit, and
  // nothing reads `e` afterwards.
  FrNotifyParent(frame, CTL_NOTIFY_EDIT_CHANGED, 0, 0);
}

// Message 51: {width, height, visible x0, y0, x1, y1}.
void CtlEditLayoutChanged(CEdit* e, const float* rec) {
  const FrId frame = e->frame;
  if (FrId hint = FrGetChild(frame, kCapsHint)) {
    const Vec2 size = FrGetPreferredSize(hint, {kCapsHintWidth, 0});
    // rec[2] and rec[3] are the left and bottom of the visible area, y pointing up. With both 0, a
    // hint of 120 by 20 goes to (-136, -20), to the left of the field and below it.
    FrSetRect(hint, {rec[2] - kCapsHintGap - size.x, rec[3] - size.y}, size);
  }
  if (Alive(frame)) CtlEditPlaceImeWindows(e);
}

// The composing test matters when a composition is still empty: the text has no length then, yet
// the hint must stay away.
bool CtlEditShowsHint(const CEdit* e) {
  return !e->Length() && !e->composing && e->hint.HasDisplay();
}

const wchar* CtlEditHintText(const CEdit* e, uint32_t* length) {
  if (!CtlEditShowsHint(e)) {
    *length = 0;
    return u"";
  }
  const wchar* text = e->hint.Display();
  *length = uint32_t(StrLenW(text));
  return text;
}

void CtlEditCapsLockHint(CEdit* e, bool show) {
  const FrId frame = e->frame;
  // Edits without the password style never get this hint, and one being destroyed gets no new
  // child.
  if (!(e->Style() & CTL_EDIT_PASSWORD) || !Alive(frame)) return;
  FrId hint = FrGetChild(frame, kCapsHint);
  if (!show) {
    if (hint) FrFadeTo(hint, FR_FADE_RELEASE, 1.0f, 0.0f, kFade);
    return;
  }
  if (!hint) {
    CtlEditCapsHintRec rec = {nullptr, nullptr};
    FrSendMsg(frame, CTL_EDIT_MSG_CAPS_HINT, reinterpret_cast<uintptr_t>(&rec), 0);
    // No text in the answer means no hint is wanted. The message may also have destroyed the edit,
    // so that is tested before a child is created.
    if (!rec.text || !Alive(frame)) return;
    hint = FrCreate(frame, kChildStyle, kCapsHint, CtlTextProc, reinterpret_cast<uintptr_t>(rec.text), nullptr);
    if (rec.proc) FrAddHandler(hint, rec.proc, 0);
    // Made transparent before the fade starts, so the hint does not flash at full opacity.
    FrSetOpacity(hint, 0);
    FrRequestLayout(frame);  // placed at the edit's next layout
  }
  FrFadeTo(hint, 0, 0.0f, 1.0f, kFade);
}

void CtlEditImeOpen(CEdit* e) {
  // Repeated calls do nothing, so each CTL_IME_OP_ON is matched by the one CTL_IME_OP_OFF that
  // CtlEditImeClose sends.
  if (e->imeOpen) return;
  e->imeOpen = 1;
  Ime(CTL_IME_OP_ON);
  ImeIndicatorSet(e->imeMode, 5);
}

void CtlEditImeClose(CEdit* e, bool notify) {
  if (!e->imeOpen) return;
  const FrId frame = e->frame;
  if (e->composing) {
    // The edit's own composition state is cleared before the cancel goes out, so a call back into
    // the edit during it finds no composition running.
    e->composing = 0;
    e->clauses.SetCount(0);
    Ime(CTL_IME_OP_CANCEL);
  }
  // While the edit is being destroyed its children go with it.
  if (Alive(frame)) {
    if (FrId cand = FrGetChild(frame, kCandidates)) {
      FrDestroy(cand);
      Ime(CTL_IME_OP_CLOSE_CANDIDATES);
    }
    DestroyChild(frame, kReading);
  }
  e->imeOpen = 0;
  Ime(CTL_IME_OP_OFF);
  // With the status at 0 the indicator is no longer drawn and further compositions are refused.
  // imeMode is kept, and the next CtlEditImeOpen passes it to the indicator again.
  e->imeStatus = 0;
  ImeIndicatorSet(e->imeMode, 0);
  if (!Alive(frame)) return;
  FrInvalidate(frame);
  if (notify) FrNotifyParent(frame, CTL_NOTIFY_EDIT_CHANGED, 0, 0);
}

void CtlEditImeCommit(CEdit* e) {
  // Only the owning edit may complete a composition; another edit would end the one running in the
  // owner.
  if (IsOwner(e) && e->imeOpen && e->composing) Ime(CTL_IME_OP_COMPLETE);
}

void CtlEditImeSetText(CEdit* e) {
  // Edits that are not the owner or lack the style report nothing, so they cannot overwrite what
  // the owner has told the input method.
  if (!IsOwner(e) || !(e->Style() & CTL_EDIT_IME)) return;
  ImeSetEditText(e->text.Data(), e->Length());
}

void CtlEditImeSetSelection(CEdit* e) {
  if (!IsOwner(e) || !(e->Style() & CTL_EDIT_IME)) return;
  ImeSetEditSelection(e->caret, e->caret, e->anchor);
}

void CtlEditPlaceImeWindows(CEdit* e) {
  const FrId frame = e->frame;
  Vec2 size = {0, 0};
  FrGetGeometry(frame, nullptr, &size, nullptr, nullptr);
  const FrRect margins = FrGetMargins(frame);
  const float content = size.x - margins.x0 - margins.x1;
  float x = e->imeAnchor.x;
  // The reading comes first and the candidates start at its right edge: with the anchor at 100 and
  // a reading 80 wide, they start at 180 if there is room. Each window is pulled left to stay
  // within the content, and one wider than the content starts at 0.
  for (int32_t child : {kReading, kCandidates}) {
    const FrId window = FrGetChild(frame, child);
    if (!window) continue;
    const Vec2 want = FrGetPreferredSize(window, {0, 0});
    x = std::max(0.0f, std::min(x, content - want.x));
    FrSetRect(window, {x, e->imeAnchor.y - want.y}, want);
    x += want.x;
  }
  // The input method is told the new rectangle whenever the windows are placed, since both follow
  // the same anchor.
  CtlEditImeSetRect(e);
}

bool CtlEditImeRect(const CEdit* e, int32_t out[4]) {
  const FrId frame = e->frame;
  Vec2 size = {0, 0};
  FrGetGeometry(frame, nullptr, &size, nullptr, nullptr);
  const FrRect margins = FrGetMargins(frame);
  const float unit = FrGetPixelUnit();
  // Every coordinate is divided by the unit, so zero, a negative value or NaN is refused and `out`
  // stays untouched.
  if (!(unit > 0)) return false;
  // From the composition's start at the top of its line to the content's
  // bottom-right corner, in window pixels with y down from the top.
  const Vec2 topLeft = FrMapPoint(frame, {e->imeAnchor.x, size.y - margins.y0 - margins.y1}, 0);
  const Vec2 bottomRight = FrMapPoint(frame, {size.x - margins.x0 - margins.x1, 0}, 0);
  const float screen = FrGetScreenSize().y;
  out[0] = int32_t(topLeft.x / unit);
  // Frame coordinates count up from the bottom, window pixels down from the top: a screen height
  // of 600, y 450 and unit 0.5 give pixel 300.
  out[1] = int32_t((screen - topLeft.y) / unit);
  out[2] = int32_t(bottomRight.x / unit);
  out[3] = int32_t(std::lround((screen - bottomRight.y) / unit));
  return true;
}

void CtlEditImeSetRect(CEdit* e) {
  if (!IsOwner(e) || !(e->Style() & CTL_EDIT_IME)) return;
  int32_t rect[4] = {0, 0, 0, 0};
  if (CtlEditImeRect(e, rect)) ImeSetEditRect(rect[0], rect[1], rect[2], rect[3]);
}

bool CtlEditImeMessage(CEdit* e, const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
  const FrId frame = e->frame;
  switch (msg->message) {
    case FR_MSG_IME_FIRST:  // 22: the candidate list changed
      // Updates a candidate window that is already there; only messages 24 and 27 create one.
      Forward(FrGetChild(frame, kCandidates), reinterpret_cast<const void*>(p1));
      return true;
    case 23:  // the candidate list closed
      DestroyChild(frame, kCandidates);
      return true;
    case 24:  // the candidate list opened
      ShowWindow(e, kCandidates, reinterpret_cast<const void*>(p1));
      return true;
    case 25:
      if (p1) InputState(e, reinterpret_cast<const FrImeStatusRec*>(p1));
      return true;
    case 26:  // the reading closed
      DestroyChild(frame, kReading);
      return true;
    case 27:  // the reading shown
      ShowWindow(e, kReading, reinterpret_cast<const void*>(p1));
      return true;
    case 28:
      if (p1) Selection(e, reinterpret_cast<const FrImeSelectionRec*>(p1));
      return true;
    case FR_MSG_IME_LAST:  // 29
      if (p1) CtlEditImeComposition(e, reinterpret_cast<const FrImeCompositionRec*>(p1));
      return true;
    case FR_MSG_SIZE_CHANGED:
      CtlEditLayoutChanged(e, reinterpret_cast<const float*>(p1));
      return true;
    case FR_MSG_TEXT_READY:
      CtlEditHintDecoded(e, reinterpret_cast<const FrDecodedTextRec*>(p1));
      return true;
    case FR_BCAST_FONT_SET:
      CtlEditFontsChanged(e);
      return true;
    case CTL_EDIT_MSG_SET_HINT:
      CtlEditSetHint(e, reinterpret_cast<const wchar*>(p1));
      return true;
    default:
      return false;
  }
}
