// The non-client area of frames: their titles and key names, and what the
// mouse does to their decoration (the caption moves the frame, the borders
// and corners resize it, the close button closes it). The frame's handlers
// draw the decoration; message 41 and the paint record tell them which area
// is pressed and which is hovered.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Frame/FrContentInternal.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Evt/EvtInputApi.h"

#include <algorithm>
#include <new>

namespace {

// Hit codes with a meaning here.
enum : uint32_t {
  kCodeClose = 2,
  kCodeTopLeft = 4, kCodeTopRight, kCodeBottomRight, kCodeBottomLeft,
  kCodeTop, kCodeRight, kCodeBottom, kCodeLeft,
  kCodeCaption = 12,
};
constexpr float kMinSide = 10;
constexpr float kDragStart = 16;  // squared distance a press must be left by to start a drag

bool IsResize(uint32_t code) { return code >= kCodeTopLeft && code <= kCodeLeft; }

// The standard cursor shown over each code.
uint32_t CursorOf(uint32_t code) {
  static constexpr uint32_t kResize[8] = {5, 4, 5, 4, 3, 2, 3, 2};
  return IsResize(code) ? kResize[code - kCodeTopLeft] : 0;
}

struct Interaction {
  FrameRec* frame = nullptr;
  uint32_t pressed = 0, hover = 0;
  uint32_t cursor = 0;
  float pressX = 0, pressY = 0;  // fractions of the window, y upward
  Vec2 pos = {0, 0};             // the frame's top-left offset in its parent, y downward
  float width = 0, height = 0;
  bool dragging = false;
};
Interaction s_frNonClient;

// ---- State and cursor ------------------------------------------------------------

// A code's bit in the mask of message 41; a code beyond the mask has none.
uint32_t Bit(uint32_t code) { return code < 32 ? 1u << code : 0; }

// The codes become (pressed, hover); the frame hears of a change by message 41.
void SetStateOf(FrameRec* frame, uint32_t pressed, uint32_t hover, uint32_t flags) {
  if (pressed == s_frNonClient.pressed && hover == s_frNonClient.hover) return;
  uint32_t mask = 0;
  if (pressed != s_frNonClient.pressed) mask |= Bit(s_frNonClient.pressed) | Bit(pressed), s_frNonClient.pressed = pressed;
  if (hover != s_frNonClient.hover) mask |= Bit(s_frNonClient.hover) | Bit(hover), s_frNonClient.hover = hover;
  FrNonClientRec rec = {flags, mask, pressed, hover};
  FrSendToTop(&frame->handlers, FR_MSG_NONCLIENT, reinterpret_cast<uintptr_t>(&rec), 0);
}
void SetState(uint32_t pressed, uint32_t hover, uint32_t flags) { SetStateOf(s_frNonClient.frame, pressed, hover, flags); }

void SetCursorFor(uint32_t code) {
  uint32_t cursor = CursorOf(code);
  if (cursor == s_frNonClient.cursor) return;
  s_frNonClient.cursor = cursor;
  FrCursorSelectStd(cursor);
}

// ---- Moving and resizing ---------------------------------------------------------

// Whether the frame went away (or stopped being current) during a step.
bool Gone(FrId id) { return !FrIsValid(id) || !s_frNonClient.frame || s_frNonClient.frame->handlers.id != id; }

// The movement since the press in frame units (y upward); false while it
// has not yet left the press far enough to start the drag.
bool DragDelta(const EvtMouseData& e, uint32_t flag, uint32_t msg, float* dx, float* dy) {
  Vec2 screen = FrGetScreenSize();
  *dx = (e.x - s_frNonClient.pressX) * screen.x;
  *dy = (e.y - s_frNonClient.pressY) * screen.y;
  if (s_frNonClient.dragging) return true;
  if (*dx * *dx + *dy * *dy <= kDragStart) return false;
  s_frNonClient.dragging = true;
  FrameRec* f = s_frNonClient.frame;
  FrId id = f->handlers.id;
  FrSetFlags(f, flag, 0, 0);
  if (FrIsValid(id)) FrSendToTop(&f->handlers, msg, 0, 0);
  return !Gone(id);
}

void MoveStep(const EvtMouseData& e) {
  float dx, dy;
  if (!DragDelta(e, FR_STATE_MOVING, FR_MSG_MOVE_BEGIN, &dx, &dy)) return;
  FrSetPosFromTop(s_frNonClient.frame, {s_frNonClient.pos.x + dx, s_frNonClient.pos.y - dy});
}

void ResizeStep(const EvtMouseData& e, uint32_t p) {
  float dx, dy;
  if (!DragDelta(e, FR_STATE_SIZING, FR_MSG_RESIZE_BEGIN, &dx, &dy)) return;
  float w0 = s_frNonClient.width, h0 = s_frNonClient.height, w = w0, h = h0;
  if (p == kCodeTopLeft || p == kCodeBottomLeft || p == kCodeLeft) w = std::max(w0 - dx, kMinSide);
  if (p == kCodeTopRight || p == kCodeBottomRight || p == kCodeRight) w = std::max(w0 + dx, kMinSide);
  if (p == kCodeBottomRight || p == kCodeBottomLeft || p == kCodeBottom) h = std::max(h0 - dy, kMinSide);
  if (p == kCodeTopLeft || p == kCodeTopRight || p == kCodeTop) h = std::max(h0 + dy, kMinSide);
  FrId id = s_frNonClient.frame->handlers.id;
  Vec2 min = FrGetMinSize(id), max = FrGetMaxSize(id);
  if (min.x != 0) w = std::max(w, min.x);
  if (min.y != 0) h = std::max(h, min.y);
  if (max.x != 0) w = std::min(w, max.x);
  if (max.y != 0) h = std::min(h, max.y);
  Vec2 pos = s_frNonClient.pos;
  if (p == kCodeTopLeft || p == kCodeBottomLeft || p == kCodeLeft) pos.x -= w - w0;  // the right edge stays
  if (p == kCodeTopLeft || p == kCodeTopRight || p == kCodeTop) pos.y += h0 - h;     // the bottom edge stays
  FrSetPosFromTop(s_frNonClient.frame, pos);
  if (FrIsValid(id)) FrSetSize(id, {w, h});
}

// Ends the drag's state flag with its message.
void FrNonClientEndDrag(uint32_t flag, uint32_t msg) {
  if (!s_frNonClient.dragging) return;
  FrameRec* f = s_frNonClient.frame;
  FrId id = f->handlers.id;
  FrSetFlags(f, 0, flag, 0);
  if (FrIsValid(id)) FrSendToTop(&f->handlers, msg, 0, 0);
}

bool Current(FrameRec* frame) {
  EDASSERTMSG(frame == s_frNonClient.frame, "FrNonClient: mouse input for a frame that is not under the mouse");
  return frame && frame == s_frNonClient.frame;
}

// ---- Titles ----------------------------------------------------------------------

// Each text: the encoded string and its terminator, then, once decoded, the
// display text and its terminator.
using Text = Array<wchar>;
constexpr uint32_t kTextStep = 128;

struct TitleEntry {
  FrameRec* owner;
  Text* key;
  Text* title;
};
Array<TitleEntry>& Titles() {
  static Array<TitleEntry> titles(16);
  return titles;
}

// The entry's index, or where it would be inserted (*found false).
uint32_t FindTitle(const FrameRec* owner, bool* found) {
  Array<TitleEntry>& t = Titles();
  const TitleEntry* at = std::lower_bound(t.begin(), t.end(), owner,
                                          [](const TitleEntry& e, const FrameRec* o) { return e.owner < o; });
  uint32_t i = uint32_t(at - t.begin());
  *found = i < t.Count() && t[i].owner == owner;
  return i;
}

TitleEntry* EntryOf(const FrameRec* owner) {
  bool found;
  uint32_t i = FindTitle(owner, &found);
  return found ? &Titles()[i] : nullptr;
}

void FreeText(Text* text) {
  if (!text) return;
  text->~Text();
  MemFree(text);
}

uint32_t EncodedLength(const Text* text) { return uint32_t(StrLenW(text->Data())) + 1; }

// Keeps the encoded string and appends the display text after it.
void Arrive(Text* text, FrameRec* owner, const wchar* display) {
  text->SetCount(EncodedLength(text));
  text->Append(display, uint32_t(StrLenW(display)) + 1);
  FrInvalidate(owner->handlers.id);
}

void TitleDecoded(uintptr_t user, const wchar* display) {
  auto* owner = reinterpret_cast<FrameRec*>(user);
  if (TitleEntry* e = EntryOf(owner); e && e->title) Arrive(e->title, owner, display);
}
void KeyDecoded(uintptr_t user, const wchar* display) {
  auto* owner = reinterpret_cast<FrameRec*>(user);
  if (TitleEntry* e = EntryOf(owner); e && e->key) Arrive(e->key, owner, display);
}

void Decode(FrameRec* owner, const Text* text, TextDecodeCallback done) {
  TextDecodeForDisplay(text->Data(), done, reinterpret_cast<uintptr_t>(owner));
}

// Stores the encoded string as the frame's title or key name and asks for its display text.
void SetText(FrId frame, const wchar* encoded, bool key) {
  FrameRec* owner = FrGetRecord(frame);
  EDASSERTMSG(encoded, "FrNonClient: null encoded title");
  if (!owner || !encoded) return;
  TextDecodeCallback done = key ? KeyDecoded : TitleDecoded;
  // A display text still on its way belongs to the string being replaced.
  TextCancelDecode(done, reinterpret_cast<uintptr_t>(owner));
  bool found;
  uint32_t i = FindTitle(owner, &found);
  if (!found) Titles().Insert(i, TitleEntry{owner, nullptr, nullptr});
  Text*& slot = key ? Titles()[i].key : Titles()[i].title;
  FreeText(slot);
  slot = new (MEMALLOC(sizeof(Text), 0)) Text(kTextStep);
  slot->Append(encoded, uint32_t(StrLenW(encoded)) + 1);
  Decode(owner, slot, done);
}

// The display text: what follows the encoded string's terminator.
const wchar* DisplayOf(const Text* text) {
  if (!text) return u"";
  uint32_t n = EncodedLength(text);
  return n < text->Count() ? text->Data() + n : u"";
}

void RemoveTitles(FrameRec* owner) {
  // A decode is asked for only after the frame's entry is made: a frame
  // without one has nothing on its way (most frames never have a title).
  bool found;
  uint32_t i = FindTitle(owner, &found);
  if (!found) return;
  TextCancelDecode(TitleDecoded, reinterpret_cast<uintptr_t>(owner));
  TextCancelDecode(KeyDecoded, reinterpret_cast<uintptr_t>(owner));
  FreeText(Titles()[i].key);
  FreeText(Titles()[i].title);
  Titles().DeleteAt(i);
}

}  // namespace

// ---- Titles ----------------------------------------------------------------------

void FrSetTitle(FrId frame, const wchar* encoded) { SetText(frame, encoded, false); }
void FrSetTitleKey(FrId frame, const wchar* encoded) { SetText(frame, encoded, true); }

const wchar* FrGetTitle(FrId frame) {
  const TitleEntry* e = EntryOf(FrGetRecord(frame));
  return DisplayOf(e ? e->title : nullptr);
}

const wchar* FrGetTitleKey(FrId frame) {
  const TitleEntry* e = EntryOf(FrGetRecord(frame));
  return DisplayOf(e ? e->key : nullptr);
}

const wchar* FrGetTitleSource(FrId frame, int key) {
  const TitleEntry* e = EntryOf(FrGetRecord(frame));
  const Text* text = e ? (key ? e->key : e->title) : nullptr;
  return text && text->Count() ? text->Data() : nullptr;
}

void FrNonClientRedecodeTitles() {
  // A callback arriving at once may not change the array: it only appends to
  // the entry's own text. Owners are collected first all the same, so the
  // walk holds no pointer into the array across a decode.
  Array<FrameRec*> owners(16);
  for (const TitleEntry& e : Titles())
    if (e.title) owners.Add(e.owner);
  for (FrameRec* owner : owners) {
    TitleEntry* e = EntryOf(owner);
    if (!e || !e->title) continue;
    TextCancelDecode(TitleDecoded, reinterpret_cast<uintptr_t>(owner));
    e->title->SetCount(EncodedLength(e->title));
    Decode(owner, e->title, TitleDecoded);
  }
}

// ---- Part hooks and the paint record ---------------------------------------------

void FrNonClientDestroy(FrameRec* frame) {
  EDASSERTMSG(frame != s_frNonClient.frame, "FrNonClient: the frame under the mouse destroyed");
  if (frame == s_frNonClient.frame) s_frNonClient = Interaction{};
  RemoveTitles(frame);
}

void FrNonClientPaintCodes(const FrameRec* frame, uint32_t* pressed, uint32_t* hover) {
  bool current = frame == s_frNonClient.frame;
  *pressed = current ? s_frNonClient.pressed : 0;
  *hover = current ? s_frNonClient.hover : 0;
}

void FrNonClientTestReset() {
  s_frNonClient = Interaction{};
  for (TitleEntry& e : Titles()) {
    TextCancelDecode(TitleDecoded, reinterpret_cast<uintptr_t>(e.owner));
    TextCancelDecode(KeyDecoded, reinterpret_cast<uintptr_t>(e.owner));
    FreeText(e.key);
    FreeText(e.title);
  }
  Titles().FreeStorage();
}

// ---- Mouse -----------------------------------------------------------------------

void FrNonClientUnderChanged(FrameRec* oldFrame, FrameRec* newFrame) {
  // The new frame is current before the old one hears of its reset, so a
  // handler of 41 that ends its own frame finds it no longer current.
  s_frNonClient.frame = newFrame;
  if (oldFrame) SetStateOf(oldFrame, 0, 0, 0);
  s_frNonClient.pressed = s_frNonClient.hover = 0;
}

uint32_t FrNonClientPress(FrameRec* frame, const EvtMouseData* e, uint32_t code) {
  if (!Current(frame) || e->buttons != 1) return 0;
  s_frNonClient.pressX = e->x, s_frNonClient.pressY = e->y;
  s_frNonClient.dragging = false;
  if (IsResize(code)) {
    s_frNonClient.pos = FrGetTopLeftOffset(frame);
    const FrRect& o = frame->rect.outer;
    s_frNonClient.width = o.x1 - o.x0, s_frNonClient.height = o.y1 - o.y0;
    const FrPlacement& pl = frame->rect.placement;
    if ((code == kCodeTop || code == kCodeBottom) && pl.minX == pl.maxX) s_frNonClient.width = 0;
    if ((code == kCodeRight || code == kCodeLeft) && pl.minY == pl.maxY) s_frNonClient.height = 0;
  } else if (code == kCodeCaption) {
    s_frNonClient.pos = FrGetTopLeftOffset(frame);
  } else if (code != kCodeClose) {
    return 0;
  }
  SetCursorFor(code);
  SetState(code, code, e->flags);
  return 1;
}

void FrNonClientMotion(FrameRec* frame, const EvtMouseData* event, uint32_t code) {
  if (!Current(frame)) return;
  EvtMouseData e = *event;
  if (!(e.x == e.x) || !(e.y == e.y)) return;  // a bad recording
  e.x = std::clamp(e.x, 0.0f, 1.0f);
  e.y = std::clamp(e.y, 0.0f, 1.0f);
  FrId id = frame->handlers.id;
  uint32_t p = s_frNonClient.pressed;
  if (IsResize(p)) {
    ResizeStep(e, p);
    if (!Gone(id)) SetState(p, p, 0);
  } else if (p == kCodeCaption) {
    MoveStep(e);
    if (!Gone(id)) SetState(kCodeCaption, kCodeCaption, 0);
  } else if (p == kCodeClose) {
    SetState(kCodeClose, code, 0);
  } else {
    SetCursorFor(code);
    SetState(p, code, 0);
  }
}

void FrNonClientRelease(FrameRec* frame, const EvtMouseData* e, uint32_t code) {
  if (!Current(frame)) return;
  FrId id = frame->handlers.id;
  uint32_t p = s_frNonClient.pressed;
  if (IsResize(p)) {
    FrNonClientEndDrag(FR_STATE_SIZING, FR_MSG_RESIZE_END);
  } else if (p == kCodeClose) {
    if (code == kCodeClose && FrRequestClose(frame)) return;
  } else if (p == kCodeCaption) {
    FrNonClientEndDrag(FR_STATE_MOVING, FR_MSG_MOVE_END);
  }
  if (Gone(id)) return;
  SetCursorFor(code);
  SetState(0, code, e->flags);
}
