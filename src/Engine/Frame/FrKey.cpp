// Keyboard input of the framework: the focus, modal frames, hotkeys and
// character listeners, the key map, and the input-method events forwarded to
// the focus frame. A press goes to exactly one frame, its release to the same.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Platform/Evt/EvtInputApi.h"

#include <new>

namespace {

constexpr uint32_t kNoCode = 0xFFFFFFFFu;  // a listener's code
constexpr uint32_t kHiddenBits = FR_STATE_UNDRAWABLE;

// A key code's hotkeys in registration order, or a held key's deliveries.
struct KeyHotkeys {
  // Hotkeys are filed under the code they were registered for, which may be a mapped code, and
  // each entry also hangs on its frame's own list.
  uint32_t code;
  List<FrHotkeyEntry> list{LIST_LINK_OFFSET(FrHotkeyEntry, keyLink)};
  HashLink link;
};
// One physical key from its first press until its release. It exists even when no frame took the
// press, leaving the list empty, so a second non-repeat press is still recognised and ignored.
struct KeyDown {
  uint32_t code;
  List<FrKeyDelivery> list{LIST_LINK_OFFSET(FrKeyDelivery, keyLink)};
  HashLink link;
};

struct KeyState {
  FrameRec* focus = nullptr;
  Hash<KeyHotkeys> hotkeys{HASH_LINK_OFFSET(KeyHotkeys, link)};
  Hash<KeyDown> down{HASH_LINK_OFFSET(KeyDown, link)};
  List<FrHotkeyEntry> listeners{LIST_LINK_OFFSET(FrHotkeyEntry, keyLink)};
  // Open modal frames, newest last. Entry i here belongs with entry i of `history`, so the two
  // arrays must grow and shrink together.
  Array<FrameRec*> modals{64};
  Array<FrameRec*> history{64};  // the focus when each modal frame opened
  // Indexed by physical key code, giving the logical code. The identity map means no remapping.
  uint32_t map[FR_KEY_COUNT];
  uint32_t languageClass = 0;
  // A modal frame in creation took the focus from `lost`: its message 31 waits
  // until the modal frame is created, since a handler may not end a frame
  // still in creation.
  FrameRec* lost = nullptr;
  // The modal frame whose creation `lost` is waiting for. It is null when no message is pending.
  FrameRec* lostTo = nullptr;
  KeyState() { ResetMap(); }
  void ResetMap() {
    for (uint32_t i = 0; i < FR_KEY_COUNT; ++i) map[i] = i;
  }
};
KeyState& S() {
  static KeyState s;
  return s;
}

FrId IdOf(const FrameRec* f) { return f ? f->handlers.id : 0; }
uint32_t KeyHash(uint32_t code) { return HashCalc(&code, sizeof code); }

// The test starts at the frame itself, so either its own hidden bits or those of an ancestor are
// enough.
bool HiddenOrAncestor(const FrameRec* frame) {
  for (const FrameRec* f = frame; f; f = f->relation.parent)
    if (f->state & kHiddenBits) return true;
  return false;
}

// A frame counts as inside itself. A null ancestor gives false, since the loop ends before
// comparing null.
bool IsInside(const FrameRec* frame, const FrameRec* ancestor) {
  for (const FrameRec* f = frame; f; f = f->relation.parent)
    if (f == ancestor) return true;
  return false;
}

// Whether the frame may take keyboard input now.
bool CanUseKeyboard(const FrameRec* frame) {
  if (!frame || frame->handlers.tearingDown || HiddenOrAncestor(frame)) return false;
  // Disabling is inherited from parents, but only up to the nearest overlay or popup. That frame's
  // own disabled bit still counts because it is tested before the break; its parents' bits do not.
  // The hidden test above has no such stop.
  for (const FrameRec* f = frame; f; f = f->relation.parent) {
    if (f->state & FR_STATE_DISABLED) return false;
    if (f->style & (FR_STYLE_OVERLAY | FR_STYLE_POPUP)) break;
  }
  KeyState& s = S();
  // With a modal frame open, only frames inside the newest one qualify. The current focus is
  // exempt, so a focus set outside the modal frame still gets keys.
  return frame == s.focus || s.modals.IsEmpty() || IsInside(frame, s.modals.Last());
}

// Whether candidate `c` (flags cf) beats the current choice `k` (flags kf) for key `code`.
bool Better(const FrameRec* c, uint32_t cf, const FrameRec* k, uint32_t kf, uint32_t code) {
  // These two tests come first so that everything below compares two usable frames. They also let
  // a first candidate win against a null `k`, because a null frame is never usable.
  if (!CanUseKeyboard(c)) return false;
  if (!CanUseKeyboard(k)) return true;
  uint32_t d = cf ^ kf;
  // On F1 to F12 a registered hotkey beats the bare focus, which competes with flags 0. For
  // example, F5 with an ordinary hotkey elsewhere goes to the hotkey, while a letter key falls
  // through to the focus test below and stays with the focus.
  if (code >= OS_KEY_F1 && code <= OS_KEY_F1 + 11 && (d & FR_HOTKEY_REGISTERED)) return cf & FR_HOTKEY_REGISTERED;
  if (d & FR_HOTKEY_PRIORITY) return cf & FR_HOTKEY_PRIORITY;
  FrameRec* focus = S().focus;
  if (k == focus) return false;
  if (c == focus) return true;
  // Exactly one of the two accepts any modifiers here, and the one that names its modifiers wins.
  if (d & FR_HOTKEY_ANY_MODS) return kf & FR_HOTKEY_ANY_MODS;
  // The comparison is strict, so at equal depth the current choice stays and the earlier
  // registration wins.
  return FrGetDrawDepth(IdOf(k)) < FrGetDrawDepth(IdOf(c));
}

bool ModifiersMatch(uint32_t flags, uint32_t code, uint32_t modifiers) {
  if (flags & FR_HOTKEY_ANY_MODS) return true;
  // The match is exact, not a subset: a hotkey with only the Ctrl flag fails on Ctrl+Shift. A
  // hotkey on a modifier key itself needs that key's own bit, so one on OS_KEY_CTRL without flags
  // matches a press reported with EVT_MOD_CTRL.
  uint32_t need = 0;
  if ((flags & FR_HOTKEY_ALT) || code == OS_KEY_ALT) need |= EVT_MOD_ALT;
  if ((flags & FR_HOTKEY_CTRL) || code == OS_KEY_CTRL) need |= EVT_MOD_CTRL;
  if ((flags & FR_HOTKEY_SHIFT) || code == OS_KEY_SHIFT) need |= EVT_MOD_SHIFT;
  return modifiers == need;
}

KeyHotkeys* FindHotkeys(uint32_t code) {
  return S().hotkeys.Find(KeyHash(code), [code](const KeyHotkeys& k) { return k.code == code; });
}
KeyDown* FindDown(uint32_t code) {
  return S().down.Find(KeyHash(code), [code](const KeyDown& k) { return k.code == code; });
}

// The target and its flags after the hotkeys of `code` competed for the
// press of physical key `physical`. No messages are sent while choosing.
struct Choice {
  FrameRec* frame;
  uint32_t flags;
};
// `choice` goes in as the holder to beat and comes out as the winner. The result is true only if a
// hotkey of `code` took over, which tells OnKeyDown which code to deliver.
bool BestHotkey(uint32_t code, uint32_t modifiers, uint32_t physical, Choice* choice) {
  KeyHotkeys* key = FindHotkeys(code);
  if (!key) return false;
  bool replaced = false;
  for (FrHotkeyEntry* e : key->list) {
    if (!ModifiersMatch(e->flags, code, modifiers)) continue;
    // The function-key rule is judged by the key actually pressed, even when `code` is its mapped
    // code.
    if (Better(e->frame, e->flags, choice->frame, choice->flags, physical)) {
      *choice = {e->frame, e->flags};
      replaced = true;
    }
  }
  return replaced;
}

// Takes the entry off both its lists, whether it is a hotkey or a listener. The table entry of its
// code stays, so a caller that may have emptied it calls DropIfEmpty. The explicit destructor call
// matches the placement new on MEMALLOC memory.
void FreeEntry(FrHotkeyEntry* e) {
  ListLinkUnlink(&e->frameLink);
  ListLinkUnlink(&e->keyLink);
  e->~FrHotkeyEntry();
  MemFree(e);
}

// Drops the key's table entry once no hotkey is left on it: codes are any
// 32-bit values, so entries for codes no longer used would only pile up.
void DropIfEmpty(KeyHotkeys* key) {
  // `key` may be freed here, so callers must not use it afterwards.
  if (!key->list.IsEmpty()) return;
  S().hotkeys.Remove(key);
  key->~KeyHotkeys();
  MemFree(key);
}

// All the frame's hotkey and listener entries.
void FreeEntries(FrameRec* frame) {
  while (FrHotkeyEntry* e = frame->key.entries.First()) {
    // The table entry is looked up before FreeEntry, while the code can still be read. Listeners
    // have no table entry.
    KeyHotkeys* key = e->code == int32_t(kNoCode) ? nullptr : FindHotkeys(uint32_t(e->code));
    FreeEntry(e);
    if (key) DropIfEmpty(key);
  }
}

void FreeDelivery(FrKeyDelivery* d) {
  ListLinkUnlink(&d->keyLink);
  ListLinkUnlink(&d->frameLink);
  d->~FrKeyDelivery();
  MemFree(d);
}

// The frame's held keys released with message 32 {code, 0, 0}; stops when it dies.
void ReleaseHeldKeys(FrameRec* frame) {
  FrId id = IdOf(frame);
  while (FrKeyDelivery* d = frame->key.deliveries.First()) {
    // The code is copied and the delivery freed before sending, so the later physical release does
    // not reach this frame again for it. The KeyDown entry stays, and the key still counts as
    // held.
    FrKeyMsgRec rec = {d->code, 0, 0};
    FreeDelivery(d);
    FrSendToTop(&frame->handlers, FR_MSG_KEY_UP, reinterpret_cast<uintptr_t>(&rec), 0);
    // The handler may have ended the frame. The id must be valid and still lead to this record
    // before the list is read again.
    if (!FrIsValid(id) || FrFromId(id) != frame) return;
  }
}

// The focus change: the old frame loses it (message 31 with 0) before the new
// one gains it; a handler of the first message that moves the focus or ends
// the new frame stops the change.
void SetFocusRec(FrameRec* next) {
  KeyState& s = S();
  if (next == s.focus) return;
  // A refused frame leaves the present focus untouched. Being disabled is no reason for refusal;
  // such a focus merely gets no keys.
  if (next && (HiddenOrAncestor(next) || next->handlers.tearingDown)) return;
  FrId nextId = IdOf(next);
  if (FrameRec* old = s.focus) {
    // Cleared before the flag change and the message, so that a focus found set afterwards can
    // only come from a handler.
    s.focus = nullptr;
    FrId oldId = IdOf(old);
    FrSetFlags(old, 0, FR_STATE_FOCUSED, 0);
    // FrSetFlags may already have ended the old frame, hence the check by id before sending.
    if (FrIsValid(oldId)) FrSendToTop(&old->handlers, FR_MSG_FOCUS, 0, 0);
    // Gives up if a handler chose another focus meanwhile, or if `next` no longer exists.
    if (next && (s.focus || !FrIsValid(nextId) || FrFromId(nextId) != next)) return;
  }
  if (!next) return;
  s.focus = next;
  FrSetFlags(next, FR_STATE_FOCUSED, 0, 0);
  if (FrIsValid(nextId)) FrSendToTop(&next->handlers, FR_MSG_FOCUS, 1, 0);
}

FrameRec* FrameArg(FrId frame) {
  EDASSERTMSG(frame, "FrKey: frame id 0");
  return frame ? FrGetRecord(frame) : nullptr;
}

// ---- Events ------------------------------------------------------------------------

void OnKeyDown(const EvtKeyData& e) {
  KeyState& s = S();
  // When FrMouseEscape takes the Escape, no KeyDown is made, so the matching release finds nothing
  // and is dropped too.
  if (e.key == OS_KEY_ESC && FrMouseEscape()) return;
  bool repeat = e.flags != 0;
  KeyDown* down = nullptr;
  if (!repeat) {
    // A non-repeat press of a key already held is ignored; otherwise the key would get a second
    // table entry.
    if (FindDown(e.key)) return;
    down = new (MEMALLOC(sizeof(KeyDown), 0)) KeyDown;
    down->code = e.key;
    s.down.Add(down, KeyHash(e.key));
  }
  // The focus starts as the holder, so without a better hotkey the key goes to it.
  Choice choice = {s.focus, 0};
  uint32_t delivered = e.key;
  BestHotkey(e.key, e.modifiers, e.key, &choice);
  // The pressed code competes first, then its mapped code against that winner. If key X maps to Y,
  // the target is sent Y only when a Y hotkey takes over in the second round; otherwise it is sent
  // X. Codes beyond the map stand for themselves.
  uint32_t logical = e.key < FR_KEY_COUNT ? s.map[e.key] : e.key;
  if (logical != e.key && BestHotkey(logical, e.modifiers, e.key, &choice)) delivered = logical;
  FrameRec* target = choice.frame;
  // A disabled focus frame keeps the focus but takes no keys: with no better
  // candidate nobody does.
  if (!CanUseKeyboard(target)) return;
  // Repeats reach the focus freely, but another frame only if its winning hotkey asked for them.
  // The target is chosen afresh for each repeat.
  if (repeat && !(choice.flags & FR_HOTKEY_REPEAT) && target != s.focus) return;
  // Only the first press is recorded, so a held key gives one key-up however often it repeated.
  if (down) {
    auto* d = new (MEMALLOC(sizeof(FrKeyDelivery), 0)) FrKeyDelivery;
    d->code = delivered;
    d->flags = choice.flags;
    d->frame = target;
    down->list.AddTail(d);
    // Recorded before the message goes out, so a handler that disables or ends the target finds
    // the delivery and can release it. Nothing touches the target after the send.
    target->key.deliveries.AddTail(d);
  }
  FrKeyMsgRec rec = {delivered, e.flags, e.modifiers};
  FrSendToTop(&target->handlers, FR_MSG_KEY_DOWN, reinterpret_cast<uintptr_t>(&rec), 0);
}

void OnKeyUp(const EvtKeyData& e) {
  KeyDown* down = FindDown(e.key);
  if (!down) return;
  // Out of the table first: a handler pressing the key again starts afresh.
  S().down.Remove(down);
  // The list head is read again each round because a handler may have freed further deliveries.
  // The code sent is the one delivered at the press, which may be the mapped code, not e.key.
  while (FrKeyDelivery* d = down->list.First()) {
    FrameRec* frame = d->frame;
    FrKeyMsgRec rec = {d->code, e.flags, e.modifiers};
    FreeDelivery(d);
    FrSendToTop(&frame->handlers, FR_MSG_KEY_UP, reinterpret_cast<uintptr_t>(&rec), 0);
  }
  down->~KeyDown();
  MemFree(down);
}

void OnChar(const EvtCharData& e) {
  KeyState& s = S();
  FrKeyMsgRec rec = {e.ch, e.flags, e.modifiers};
  const FrHotkeyEntry* best = nullptr;
  // Listeners compete under the same rules as hotkeys. kNoCode lies outside the function-key
  // range, so that rule stays out, and the null start lets the first usable listener win.
  for (FrHotkeyEntry* l : s.listeners)
    if (Better(l->frame, l->flags, best ? best->frame : nullptr, best ? best->flags : 0, kNoCode)) best = l;
  if (best) {
    // A repeated character that the winning listener did not ask for is dropped; it does not fall
    // back to the focus.
    if (e.flags && !(best->flags & FR_HOTKEY_REPEAT)) return;
    FrSendToTop(&best->frame->handlers, FR_MSG_CHAR, reinterpret_cast<uintptr_t>(&rec), 0);
    return;
  }
  // Without a listener, the focus gets the character only while it holds at least one delivered
  // key. If a hotkey in another frame took the press and the focus holds nothing, the character is
  // not typed into it.
  FrameRec* focus = s.focus;
  if (focus && CanUseKeyboard(focus) && !focus->key.deliveries.IsEmpty())
    FrSendToTop(&focus->handlers, FR_MSG_CHAR, reinterpret_cast<uintptr_t>(&rec), 0);
}

// The input-method events: their records or blocks checked against the
// event's size (recorded events are outside input), then forwarded.
bool Words(ByteReader& r, uint32_t* out, uint32_t n) {
  // On failure `out` may be partly filled, so callers return without using it.
  for (uint32_t i = 0; i < n; ++i)
    if (!r.U32(&out[i])) return false;
  return true;
}

void SendToFocus(uint32_t msg, const void* rec) {
  FrameRec* focus = S().focus;
  if (focus && CanUseKeyboard(focus))
    FrSendToTop(&focus->handlers, msg, reinterpret_cast<uintptr_t>(rec), 0);
}

void OnInputMethod(uint32_t type, const uint8_t* data, uint32_t size) {
  ByteReader r(data, data ? size : 0);
  switch (type) {
    case 15:
    case 17: {
      uint32_t w[8];
      // The last word is the size in bytes of the block that follows. The record points into the
      // event's own data, so it is good only for the duration of the message.
      if (!Words(r, w, 8) || w[7] > r.Left()) return;
      FrImeCandidatesRec rec = {w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7],
                                reinterpret_cast<const char16_t*>(r.pos)};
      return SendToFocus(type == 15 ? 22 : 24, &rec);
    }
    case 16: return SendToFocus(23, nullptr);
    case 18: {
      uint32_t w[3];
      if (!Words(r, w, 3)) return;
      FrKeyMsgRec rec = {w[0], w[1], w[2]};
      // Unlike OnChar, this skips the listeners and does not require the focus to hold a key.
      return SendToFocus(FR_MSG_CHAR, &rec);
    }
    case 20: {
      uint32_t w[4];
      if (!Words(r, w, 4) || w[3] > r.Left()) return;
      // An empty reading is sent as the same message as event 21.
      if (!w[1]) return SendToFocus(26, nullptr);
      // Each character takes one word: a count beyond the bytes would read past them.
      if (w[1] > w[3] / 4) return;
      FrImeReadingRec rec = {w[0], w[1], w[2], w[3], r.pos};
      return SendToFocus(27, &rec);
    }
    case 21: return SendToFocus(26, nullptr);
    case 22: {
      uint32_t w[3];
      if (!Words(r, w, 3)) return;
      FrImeSelectionRec rec = {w[0], w[1], w[2]};
      return SendToFocus(28, &rec);
    }
    case 23: {
      uint32_t w[8];  // start, end, caret, composing, Korean, run count, text bytes, run bytes
      if (!Words(r, w, 8)) return;
      const uint8_t* text = r.Take(w[6]);
      const uint8_t* runs = r.Take(w[7]);
      // Each run takes 12 bytes, so a block of 30 bytes allows a count of at most 2. Dividing the
      // size instead of multiplying the count avoids overflow.
      if (!text || !runs || w[5] > w[7] / 12) return;
      // The text size arrives in bytes and is passed on in 16-bit units. With no runs the pointer
      // is null.
      FrImeCompositionRec rec = {w[0], w[1], w[2], w[3], w[4], reinterpret_cast<const char16_t*>(text),
                                 w[6] / 2, w[5] ? runs : nullptr, w[5]};
      return SendToFocus(29, &rec);
    }
    default: return;
  }
}

}  // namespace

// ---- Part hooks ----------------------------------------------------------------------

void FrKeyAttach(FrameRec* frame) {
  if (!(frame->style & FR_STYLE_MODAL)) return;
  KeyState& s = S();
  s.modals.Add(frame);
  // Added even when there is no focus, to keep the indices in step with `modals`.
  s.history.Add(s.focus);
  if (FrameRec* old = s.focus) {
    // This bypasses SetFocusRec because that would send message 31 at once. The focus and its flag
    // go now; FrKeyOnStateChange sends the message later.
    s.focus = nullptr;
    FrSetFlags(old, 0, FR_STATE_FOCUSED, 0);
    s.lost = old, s.lostTo = frame;
  }
}

void FrKeyOnStateChange(FrameRec* frame, uint32_t oldState) {
  KeyState& s = S();
  // True only on the change that sets the created bit. The pending pair is cleared before sending,
  // so a state change made by the handler cannot send the message twice.
  if (frame == s.lostTo && (frame->state & ~oldState & FR_STATE_CREATED)) {
    FrameRec* old = s.lost;
    s.lost = s.lostTo = nullptr;
    FrId id = IdOf(frame);
    if (old) FrSendToTop(&old->handlers, FR_MSG_FOCUS, 0, 0);
    if (!FrIsValid(id) || FrFromId(id) != frame) return;
  }
  // Hiding any ancestor also hides the focus, so the focus is tested rather than `frame`.
  if (((frame->state ^ oldState) & kHiddenBits) && s.focus && HiddenOrAncestor(s.focus)) {
    FrId id = IdOf(frame);
    SetFocusRec(nullptr);
    if (!FrIsValid(id) || FrFromId(id) != frame) return;
  }
  // Acts only on the change to disabled. The frame keeps the focus if it has it, but gets the
  // key-up for each key it was holding. This stays last because the handlers may end the frame.
  if ((frame->state & FR_STATE_DISABLED) && !(oldState & FR_STATE_DISABLED)) ReleaseHeldKeys(frame);
}

void FrKeyRelease(FrameRec* frame) {
  KeyState& s = S();
  if (frame->style & FR_STYLE_MODAL) {
    // Searched from the top, since a modal frame may be released while newer ones are still open.
    uint32_t i = s.modals.Count();
    while (i > 0 && s.modals[i - 1] != frame) --i;
    EDASSERTMSG(i > 0, "FrKey: releasing a modal frame that is not on the modal stack");
    if (i > 0) {
      // The saved focus is read and both entries removed before the focus moves, so handlers of
      // message 31 already see the modal stack without this frame. A null saved focus clears the
      // focus.
      FrameRec* saved = s.history[i - 1];
      s.modals.DeleteAt(i - 1);
      s.history.DeleteAt(i - 1);
      SetFocusRec(saved);
    }
  }
  // A restored focus that was refused (hidden meanwhile) leaves none rather
  // than this frame.
  if (s.focus == frame) {
    s.focus = nullptr;
    frame->state &= ~FR_STATE_FOCUSED;
  }
  // A modal frame closing later would otherwise restore the focus to a frame that is gone; null
  // makes it restore none.
  for (FrameRec*& saved : s.history)
    if (saved == frame) saved = nullptr;
  // If the frame that lost the focus goes first, nobody is left to tell. If the modal frame goes
  // before it is created, the pending message is dropped.
  if (s.lost == frame) s.lost = nullptr;
  if (s.lostTo == frame) s.lost = s.lostTo = nullptr;
  FreeEntries(frame);
  // Comes last because it sends messages whose handlers may end the frame.
  ReleaseHeldKeys(frame);
}

void FrKeyDestroy(FrameRec* frame) {
  KeyState& s = S();
  // Taken before the cleanup below, which would otherwise hide what the assertion looks for.
  // FrKeyRelease should have dropped these references already.
  bool referenced = s.focus == frame || !frame->key.entries.IsEmpty() || !frame->key.deliveries.IsEmpty();
  EDASSERTMSG(!referenced, "FrKey: a frame destroyed while the keyboard still refers to it");
  // Past the assertion nothing may point at freed memory.
  if (s.focus == frame) s.focus = nullptr;
  while (FrHotkeyEntry* e = frame->key.entries.First()) FreeEntry(e);
  while (FrKeyDelivery* d = frame->key.deliveries.First()) FreeDelivery(d);
  // Nulled instead of removed, so the indices still match those of `history`.
  for (FrameRec*& m : s.modals)
    if (m == frame) m = nullptr;
  for (FrameRec*& saved : s.history)
    if (saved == frame) saved = nullptr;
}

void FrKeyReset() {
  KeyState& s = S();
  // Everything is dropped without messages. Freeing the entries and deliveries also unlinks them
  // from the frames' own lists.
  while (KeyHotkeys* key = s.hotkeys.First()) {
    while (FrHotkeyEntry* e = key->list.First()) FreeEntry(e);
    DropIfEmpty(key);
  }
  while (FrHotkeyEntry* e = s.listeners.First()) FreeEntry(e);
  while (KeyDown* down = s.down.First()) {
    while (FrKeyDelivery* d = down->list.First()) FreeDelivery(d);
    s.down.Remove(down);
    down->~KeyDown();
    MemFree(down);
  }
  s.focus = nullptr;
  s.modals.SetCount(0);
  s.history.SetCount(0);
  s.ResetMap();
  s.languageClass = 0;
  s.lost = s.lostTo = nullptr;
}

// ---- Public operations -----------------------------------------------------------------

void FrSetFocus(FrId frame) { SetFocusRec(frame ? FrGetRecord(frame) : nullptr); }

FrId FrGetFocus() { return IdOf(S().focus); }

int FrHasFocus(FrId frame) {
  FrameRec* f = FrameArg(frame);
  // Answers from the frame's state flag, which the focus changes keep in step with the stored
  // focus.
  return f && (f->state & FR_STATE_FOCUSED) ? 1 : 0;
}

void FrAddHotkey(FrId frame, uint32_t code, uint32_t flags) {
  FrameRec* f = FrameArg(frame);
  // A frame past the point of return keeps nothing: its entries are already freed.
  if (!f || f->handlers.tearingDown) return;
  // This bit sets a hotkey apart from the bare focus, whose flags are 0, when Better compares the
  // two.
  flags |= FR_HOTKEY_REGISTERED;
  KeyState& s = S();
  KeyHotkeys* key = FindHotkeys(code);
  if (!key) {
    key = new (MEMALLOC(sizeof(KeyHotkeys), 0)) KeyHotkeys;
    key->code = code;
    s.hotkeys.Add(key, KeyHash(code));
  }
  for (FrHotkeyEntry* e : key->list) {
    if (e->frame != f) continue;
    // One entry that accepts any modifiers covers the frame's others on this code. With a Ctrl and
    // a Shift entry present, adding one with FR_HOTKEY_ANY_MODS frees both and leaves one; adding
    // Ctrl again then changes nothing.
    if (e->flags == flags || (e->flags & FR_HOTKEY_ANY_MODS)) return;
    if (flags & FR_HOTKEY_ANY_MODS) FreeEntry(e);
  }
  auto* e = new (MEMALLOC(sizeof(FrHotkeyEntry), 0)) FrHotkeyEntry{int32_t(code), flags, f, {}, {}};
  key->list.AddTail(e);
  f->key.entries.AddTail(e);
}

void FrRemoveHotkey(FrId frame, uint32_t code, uint32_t flags) {
  FrameRec* f = FrameArg(frame);
  KeyHotkeys* key = f ? FindHotkeys(code) : nullptr;
  if (!key) return;
  // Flags must match exactly as the caller gave them at registration; the bit added by FrAddHotkey
  // is masked out of the comparison.
  for (FrHotkeyEntry* e : key->list)
    if (e->frame == f && (e->flags & ~FR_HOTKEY_REGISTERED) == flags) FreeEntry(e);
  DropIfEmpty(key);
}

void FrClearHotkeys(FrId frame) {
  FrameRec* f = FrameArg(frame);
  if (!f) return;
  // This also removes the frame's character listener, which sits on the same list.
  FreeEntries(f);
}

void FrSetKeyListener(FrId frame, uint32_t flags) {
  FrameRec* f = FrameArg(frame);
  if (!f || f->handlers.tearingDown) return;
  // A frame has at most one listener. Setting it again replaces the flags and moves it to the end
  // of the order.
  FrRemoveKeyListener(frame);
  auto* e = new (MEMALLOC(sizeof(FrHotkeyEntry), 0)) FrHotkeyEntry{int32_t(kNoCode), flags, f, {}, {}};
  S().listeners.AddTail(e);
  f->key.entries.AddTail(e);
}

void FrRemoveKeyListener(FrId frame) {
  FrameRec* f = FrameArg(frame);
  if (!f) return;
  for (FrHotkeyEntry* e : f->key.entries)
    if (e->code == int32_t(kNoCode)) FreeEntry(e);
}

void FrSetKeyMap(uint32_t count, const uint32_t* map) {
  EDASSERTMSG(count == FR_KEY_COUNT && map, "FrKey: key map of the wrong size");
  if (count != FR_KEY_COUNT || !map) return;
  std::copy(map, map + FR_KEY_COUNT, S().map);
  // Sent after the copy, so a receiver that reads the map gets the new one.
  FrBroadcastInt(FR_BCAST_KEY_MAP, 0, 0);
}

void FrGetKeyMap(uint32_t count, uint32_t* map) {
  EDASSERTMSG(count == FR_KEY_COUNT && map, "FrKey: key map of the wrong size");
  if (count != FR_KEY_COUNT || !map) return;
  std::copy(S().map, S().map + FR_KEY_COUNT, map);
}

int FrFindKeyMapping(uint32_t logical, uint32_t* index, uint32_t* physical) {
  EDASSERTMSG(index && physical, "FrKey: null pointer");
  if (!index || !physical) return 0;
  // Start with *index at 0 and call again to list all keys with this logical code. If entries 5
  // and 9 hold it, the calls give 5 with the index at 6, then 9 with the index at 10, then 0 with
  // both outputs unchanged.
  for (uint32_t i = *index; i < FR_KEY_COUNT; ++i) {
    if (S().map[i] != logical) continue;
    *physical = i;
    *index = i + 1;
    return 1;
  }
  return 0;
}

// Asks the event layer, not the table of held keys, so key map and deliveries play no part.
int FrIsKeyDown(uint32_t code) { return EvtKeyIsDown(code); }

int FrIsKeyToggled(uint32_t code) { return EvtKeyIsToggled(code); }

// ---- Events ----------------------------------------------------------------------------

void FrKeyOnEvent(const EvtDispatchInfo* info, const void* data) {
  if (!FrIsStarted()) return;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // Null data counts as size 0, so a key or character event without its three words is dropped
  // below.
  uint32_t size = bytes ? info->size : 0;
  switch (info->type) {
    case EVT_KEY_DOWN:
    case EVT_KEY_UP:
    case EVT_CHAR: {
      uint32_t w[3];
      ByteReader r(bytes, size);
      if (!Words(r, w, 3)) return;
      if (info->type == EVT_CHAR) return OnChar(EvtCharData{w[0], w[1], w[2]});
      EvtKeyData e = {w[0], w[1], w[2]};
      return info->type == EVT_KEY_DOWN ? OnKeyDown(e) : OnKeyUp(e);
    }
    default:
      return OnInputMethod(info->type, bytes, size);
  }
}

// Returns the language class that was set before. `open` is not stored, only forwarded to the
// focus in message 25.
uint32_t FrKeySetInputState(uint32_t open, uint32_t languageClass) {
  uint32_t old = S().languageClass;
  S().languageClass = languageClass;
  FrImeStatusRec rec = {open, languageClass};
  SendToFocus(25, &rec);
  return old;
}

void FrKeyFromMouse(uint32_t type, uint32_t code, uint32_t modifiers) {
  // The zero is the flags word, so the press never counts as a repeat. From here it takes the same
  // path as a keyboard key, with hotkeys, key map and the release to the frame that got the press.
  const uint32_t words[3] = {code, 0, modifiers};
  uint32_t stop = 0;
  EvtDispatchInfo info = {0, type, sizeof words, &stop, nullptr};
  FrKeyOnEvent(&info, words);
}
