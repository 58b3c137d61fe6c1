// The framework's mouse input: hit testing over the draw list, presses and
// releases, motion, the wheel, hovering, the open menu popup and drag and
// drop. Every slot below is cleared when its frame is released or disabled,
// so it never names a dead frame; every send is followed by a check of the
// ids it may have ended.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Platform/Evt/EvtInputApi.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// One button pressed on one frame and not yet released to it.
struct FrPressRec {
  uint32_t button;
  FrameRec* frame;
  FrPressRec* frameNext;  // the frame's list
  FrPressRec *prev, *next;  // the module's list, in the order of the presses
};

namespace {

constexpr uint32_t kMotionValue = 5;
constexpr uint32_t kFrameButtons = FrMaskLeft | FrMaskMiddle | FrMaskRight;
constexpr uint32_t kExtraKeyBase = 107;  // key code of an extra button: 107 + button
// Any of these going from none to some, or back, changes what is under the mouse.
constexpr uint32_t kShownBits = FR_STATE_HIDDEN | FR_STATE_CLIPPED | FR_STATE_INVISIBLE;

struct Drag {
  FrameRec* source = nullptr;
  uint32_t button = 0, mode = 0, kind = 0;
  const void* payload = nullptr;
  void* owned = nullptr;  // the payload's copy, freed when the drag ends
};

constexpr EvtMouseData kNoPosition = {kMotionValue, 0, INFINITY, INFINITY, 0, 0};

struct MouseState {
  FrPressRec *first = nullptr, *last = nullptr;
  EvtMouseData lastEvent = kNoPosition;
  FrameRec* under = nullptr;  // found by the hover hit test, for the non-client part
  FrameRec* hovered = nullptr;
  FrameRec* dropTarget = nullptr;
  FrameRec* popup = nullptr;
  Drag drag;
  int32_t answer = 0;
  bool reevaluate = false;
  uint32_t listChanges = 0;  // times the draw list was emptied: a walk over it stops trusting it
  Array<FrId> holders{16};  // reused by the walk over frames holding buttons
  uint32_t holderDepth = 0;
};
MouseState s_frMouse;

FrId FrMouseIdOf(const FrameRec* f) { return f ? f->handlers.id : 0; }

bool FrMouseIsInside(const FrameRec* frame, const FrameRec* ancestor) {
  for (const FrameRec* f = frame; f; f = f->relation.parent)
    if (f == ancestor) return true;
  return false;
}

// Disabled itself or by an ancestor, up to the nearest popup or overlay.
bool IsEnabled(const FrameRec* frame) {
  for (const FrameRec* f = frame; f; f = f->relation.parent) {
    if (f->state & FR_STATE_DISABLED) return false;
    if (f->style & (FR_STYLE_POPUP | FR_STYLE_OVERLAY)) break;
  }
  return true;
}

Vec2 RootPoint(const EvtMouseData& e) {
  Vec2 screen = FrGetScreenSize();
  return {e.x * screen.x, e.y * screen.y};
}

// The point relative to the frame's client rectangle; -1..1 over it for style 0x40.
Vec2 FramePoint(const FrameRec* f, Vec2 root) {
  const FrRect& c = f->rect.client;
  Vec2 p = {root.x - c.x0, root.y - c.y0};
  if (!(f->style & FR_STYLE_CLIP)) return p;
  float w = c.x1 - c.x0, h = c.y1 - c.y0;
  return {w > 0 ? p.x / w * 2 - 1 : 0, h > 0 ? p.y / h * 2 - 1 : 0};
}

void SendMouse(FrameRec* f, uint32_t msg, const EvtMouseData& e, uint32_t value, bool inside) {
  Vec2 root = RootPoint(e);
  Vec2 p = FramePoint(f, root);
  FrMouseMsgRec rec = {value, e.flags & 1, p.x, p.y, inside ? 1u : 0u, f->mouse.held, e.modifiers, root.x, root.y};
  FrSendToTop(&f->handlers, msg, reinterpret_cast<uintptr_t>(&rec), 0);
}

// The source hears the answer's value, the target gets a pointer to it.
void SendDrag(FrameRec* f, uint32_t msg, const EvtMouseData& e) {
  Vec2 p = FramePoint(f, RootPoint(e));
  bool toTarget = msg == FR_MSG_DROP || msg == FR_MSG_DRAG_OVER;
  uintptr_t answer = toTarget ? reinterpret_cast<uintptr_t>(&s_frMouse.answer) : uintptr_t(uint32_t(s_frMouse.answer));
  FrDragMsgRec rec = {p.x, p.y, s_frMouse.drag.kind, s_frMouse.drag.payload, answer, e.modifiers, e.flags & 1};
  FrSendToTop(&f->handlers, msg, reinterpret_cast<uintptr_t>(&rec), 0);
}

// ---- Press records -----------------------------------------------------------------

void PressUnlink(FrPressRec* r) {
  (r->prev ? r->prev->next : s_frMouse.first) = r->next;
  (r->next ? r->next->prev : s_frMouse.last) = r->prev;
  FrPressRec** link = &r->frame->presses;
  while (*link != r) link = &(*link)->frameNext;
  *link = r->frameNext;
  r->frame->mouse.held &= ~(1u << r->button);
  MemFree(r);
}

void PressAdd(FrameRec* f, uint32_t button) {
  // Recorded input may press a button twice without its release: one record
  // per button and frame keeps the release rule intact.
  if (f->mouse.held & (1u << button)) return;
  auto* r = MEMNEW(FrPressRec);
  r->button = button;
  r->frame = f;
  r->frameNext = f->presses;
  f->presses = r;
  r->prev = s_frMouse.last;
  (s_frMouse.last ? s_frMouse.last->next : s_frMouse.first) = r;
  s_frMouse.last = r;
  f->mouse.held |= 1u << button;
}

// ---- Slots -------------------------------------------------------------------------

void SetUnder(FrameRec* f) {
  if (f == s_frMouse.under) return;
  FrameRec* old = s_frMouse.under;
  s_frMouse.under = f;
  FrNonClientUnderChanged(old, f);
}

// The hover and the drop target change by one protocol: the old frame loses
// its flag and hears 0, the new one gains it and hears 1.
void ChangeSlot(FrameRec** slot, FrameRec* next, uint32_t flag, uint32_t msg) {
  FrameRec* prev = *slot;
  EDASSERTMSG(prev != next, "FrMouse: a change to the frame already in the slot");
  if (prev == next) return;
  FrId prevId = FrMouseIdOf(prev), nextId = FrMouseIdOf(next);
  // Empty while the old frame hears it lost the slot: a change made by its
  // handler starts from nothing and stands.
  *slot = nullptr;
  if (prev) {
    FrSetFlags(prev, 0, flag, 0);
    if (FrIsValid(prevId)) FrSendToTop(&prev->handlers, msg, 0, 0);
    if (*slot || (next && !FrIsValid(nextId))) return;
  }
  *slot = next;
  if (next) {
    FrSetFlags(next, flag, 0, 0);
    if (FrIsValid(nextId)) FrSendToTop(&next->handlers, msg, 1, 0);
  }
  if (slot != &s_frMouse.hovered) return;
  uint32_t rec[2] = {nextId, FrIsValid(prevId) ? prevId : 0};
  FrBroadcastInt(FR_BCAST_HOVER, reinterpret_cast<uintptr_t>(rec), 0);
  FrCursorHoverChanged(s_frMouse.hovered);
}

void ChangeHover(FrameRec* f) { ChangeSlot(&s_frMouse.hovered, f, FR_STATE_HOVERED, FR_MSG_HOVER); }
void ChangeDropTarget(FrameRec* f) { ChangeSlot(&s_frMouse.dropTarget, f, FR_STATE_DROP_TARGET, FR_MSG_DROP_TARGET); }

// The frame under the mouse becomes the hit frame, and the hover follows it
// when the hit is in its client area.
void FollowHit(FrameRec* hit, uint32_t code) {
  FrId id = FrMouseIdOf(hit);
  SetUnder(hit);
  if (hit && !FrIsValid(id)) hit = nullptr;
  FrameRec* candidate = code == 1 && hit == s_frMouse.under ? hit : nullptr;
  if (candidate != s_frMouse.hovered) ChangeHover(candidate);
}

// ---- Drags -------------------------------------------------------------------------

// Sends 36 to the source with the current answer, then frees what the drag owned.
void EndDrag(const EvtMouseData& e) {
  Drag d = s_frMouse.drag;
  s_frMouse.drag = Drag{};
  if (FrIsValid(FrMouseIdOf(d.source))) {
    Vec2 p = FramePoint(d.source, RootPoint(e));
    FrDragMsgRec rec = {p.x, p.y, d.kind, d.payload, uintptr_t(uint32_t(s_frMouse.answer)), e.modifiers, e.flags & 1};
    FrSendToTop(&d.source->handlers, FR_MSG_DRAG_END, reinterpret_cast<uintptr_t>(&rec), 0);
  }
  MemFree(d.owned);
  FrCursorCloseFrame();
  // A handler of 36 may have begun the next drag: its target is its own.
  if (!s_frMouse.drag.source && s_frMouse.dropTarget) ChangeDropTarget(nullptr);
  s_frMouse.reevaluate = true;
}

// On a press or release during a drag: whether it ended the drag.
bool DragEndCheck(const EvtMouseData& e) {
  bool held = (e.buttons >> s_frMouse.drag.button) & 1;
  if ((s_frMouse.drag.mode & FR_DRAG_UNTIL_PRESS) ? !held : held) return false;
  s_frMouse.answer = 0;
  if (FrameRec* t = s_frMouse.dropTarget) {
    SendDrag(t, FR_MSG_DRAG_OVER, e);
    if (s_frMouse.answer != 0 && s_frMouse.dropTarget && s_frMouse.drag.source) SendDrag(s_frMouse.dropTarget, FR_MSG_DROP, e);
  }
  if (s_frMouse.drag.source) EndDrag(e);
  return true;
}

void DragOver(const EvtMouseData& e) {
  uint32_t code = 0;
  FrameRec* candidate = FrHitTest(&e, FrMaskDrop, &code);
  FrId id = FrMouseIdOf(candidate);
  FrTipSetActive(candidate);
  if (candidate && (!FrIsValid(id) || !IsEnabled(candidate))) candidate = nullptr;
  if (!s_frMouse.drag.source) return;
  if (candidate != s_frMouse.dropTarget) ChangeDropTarget(candidate);
  s_frMouse.answer = 0;
  if (s_frMouse.dropTarget && s_frMouse.drag.source) SendDrag(s_frMouse.dropTarget, FR_MSG_DRAG_OVER, e);
  if (s_frMouse.drag.source) SendDrag(s_frMouse.drag.source, FR_MSG_DRAG_MOVE, e);
}

// One message to each frame holding a button the event still holds, however
// many of its buttons it holds.
void ToHolders(const EvtMouseData& e, uint32_t msg, FrameRec* hit) {
  Array<FrId> own(4);
  Array<FrId>& ids = s_frMouse.holderDepth++ ? own : s_frMouse.holders;
  ids.SetCount(0);
  for (FrPressRec* r = s_frMouse.first; r; r = r->next) {
    if (!((e.buttons >> r->button) & 1)) continue;
    FrId id = FrMouseIdOf(r->frame);
    bool seen = false;
    for (FrId other : ids) seen |= other == id;
    if (!seen) ids.Add(id);
  }
  FrId hitId = FrMouseIdOf(hit);
  for (uint32_t i = 0; i < ids.Count(); ++i) {
    FrameRec* f = FrFromIdOrNull(ids[i]);
    if (!f || !(f->mouse.held & e.buttons)) continue;
    bool inside = msg == FR_MSG_MOUSE_MOVE && hitId == ids[i] && FrIsValid(hitId);
    if (msg == FR_MSG_MOUSE_CAPTURED_MOVE) {
      Vec2 screen = FrGetScreenSize();
      FrMouseMsgRec rec = {e.value, e.flags & 1, e.x * screen.x, e.y * screen.y, 0, f->mouse.held, e.modifiers, 0, 0};
      FrSendToTop(&f->handlers, msg, reinterpret_cast<uintptr_t>(&rec), 0);
    } else {
      SendMouse(f, msg, e, kMotionValue, inside);
    }
  }
  --s_frMouse.holderDepth;
}

void MotionStep(const EvtMouseData& e) {
  s_frMouse.reevaluate = false;
  if (s_frMouse.drag.source) return DragOver(e);
  uint32_t code = 0;
  FrameRec* candidate = FrHitTest(&e, FrMaskHover, &code);
  FrId id = FrMouseIdOf(candidate);
  FrTipSetActive(candidate);
  if (candidate && (!FrIsValid(id) || !IsEnabled(candidate))) candidate = nullptr, code = 0;
  // The extra buttons are keys: they hold no frame.
  if (e.buttons & kFrameButtons) {
    ToHolders(e, FR_MSG_MOUSE_MOVE, candidate);
  } else {
    FollowHit(candidate, code);
    if (s_frMouse.hovered) SendMouse(s_frMouse.hovered, FR_MSG_MOUSE_MOVE, e, kMotionValue, true);
  }
  if (candidate && !FrIsValid(id)) candidate = nullptr, code = 0;
  if (s_frMouse.under) FrNonClientMotion(s_frMouse.under, &e, candidate == s_frMouse.under ? code : 0);
}

void OnPress(const EvtMouseData& e) {
  uint32_t b = e.value;
  if (b == FrButtonExtra1 || b == FrButtonExtra2) return FrKeyFromMouse(EVT_KEY_DOWN, kExtraKeyBase + b, e.modifiers);
  if (b > FrButtonRight) return;  // not a button: recorded input
  if (s_frMouse.drag.source && DragEndCheck(e)) return;
  uint32_t code = 0;
  FrameRec* hit = FrHitTest(&e, 1u << b, &code);
  FrId hitId = FrMouseIdOf(hit);
  if (hit) FrBringToFront(hitId);
  if (s_frMouse.popup && FrIsValid(hitId) && (hit == s_frMouse.popup || FrMouseIsInside(hit, s_frMouse.popup) || hit == s_frMouse.popup->relation.parent)) {
    // A click on the menu, inside it or on its owner keeps it open.
  } else if (s_frMouse.popup) {
    FrDestroy(FrMouseIdOf(s_frMouse.popup));
  }
  if (hit && !FrIsValid(hitId)) hit = nullptr, code = 0;
  if (e.buttons == (1u << b)) {
    if (hit && !IsEnabled(hit)) hit = nullptr, code = 0;
    FollowHit(hit, code);
    if (hit && !FrIsValid(hitId)) hit = nullptr, code = 0;
  }
  if (FrameRec* f = s_frMouse.hovered) {
    FrId id = FrMouseIdOf(f);
    PressAdd(f, b);
    Vec2 root = RootPoint(e);
    Vec2 p = FramePoint(f, root);
    FrMouseMsgRec rec = {b, e.flags & 1, p.x, p.y, 1, f->mouse.held, e.modifiers, root.x, root.y};
    FrSendToTop(&f->handlers, FR_MSG_MOUSE_DOWN, reinterpret_cast<uintptr_t>(&rec), 0);
    if (FrIsValid(id)) FrNotifyParentInt(&f->handlers, FR_NOTIFY_MOUSE_DOWN, reinterpret_cast<uintptr_t>(&rec), 0);
    if (hit && !FrIsValid(hitId)) hit = nullptr, code = 0;
  }
  if (s_frMouse.under) FrNonClientPress(s_frMouse.under, &e, hit == s_frMouse.under ? code : 0);
}

void OnRelease(const EvtMouseData& e) {
  s_frMouse.answer = 0;
  uint32_t b = e.value;
  if (b == FrButtonExtra1 || b == FrButtonExtra2) return FrKeyFromMouse(EVT_KEY_UP, kExtraKeyBase + b, e.modifiers);
  if (b > FrButtonRight) return;
  if (s_frMouse.drag.source) DragEndCheck(e);
  uint32_t code = 0;
  FrameRec* hit = FrHitTest(&e, 1u << b, &code);
  FrId hitId = FrMouseIdOf(hit);
  if (s_frMouse.under) FrNonClientRelease(s_frMouse.under, &e, hit == s_frMouse.under ? code : 0);
  for (;;) {
    FrPressRec* r = s_frMouse.first;
    while (r && r->button != b) r = r->next;
    if (!r) break;
    FrameRec* f = r->frame;
    EDASSERTMSG(f->mouse.held & (1u << b), "FrMouse: a release for a frame not holding the button");
    PressUnlink(r);
    SendMouse(f, FR_MSG_MOUSE_UP, e, b, f == hit && FrIsValid(hitId));
  }
}

void OnCapturedMotion(const EvtMouseData& e) {
  if (!(e.buttons & kFrameButtons) || !std::isfinite(e.x) || !std::isfinite(e.y)) {
    LOG_AT(1, "Frame: captured mouse motion without a held button or movement ignored");
    return;
  }
  ToHolders(e, FR_MSG_MOUSE_CAPTURED_MOVE, nullptr);
}

void OnWheel(const EvtMouseData& e) {
  uint32_t code = 0;
  FrameRec* hit = FrHitTest(&e, FrMaskWheel, &code);
  if (hit && IsEnabled(hit)) SendMouse(hit, FR_MSG_MOUSE_WHEEL, e, e.value, true);
}

// Presses end with 44, then the drag, drop target, hover and frame under the
// mouse let go of the frame. Stops once the frame is gone (its own release
// did the rest).
void ReleaseFrame(FrameRec* f) {
  FrId id = FrMouseIdOf(f);
  while (FrPressRec* r = f->presses) {
    uint32_t b = r->button;
    PressUnlink(r);
    SendMouse(f, FR_MSG_MOUSE_UP, s_frMouse.lastEvent, b, false);
    if (!FrIsValid(id)) return;
  }
  if (s_frMouse.drag.source == f) FrCancelDrag();
  if (!FrIsValid(id)) return;
  if (s_frMouse.dropTarget == f) ChangeDropTarget(nullptr);
  if (!FrIsValid(id)) return;
  if (s_frMouse.hovered == f) ChangeHover(nullptr);
  if (!FrIsValid(id)) return;
  if (s_frMouse.under == f) SetUnder(nullptr);
}

}  // namespace

// ---- Hit testing -------------------------------------------------------------------

uint64_t g_frHitInputs = 0;

namespace {

// What the walk reads of a frame to ask it, copied from the draw list into
// one array, so the walk reads it in a row instead of the record, its
// parent's clip, the id table and the handler stack: the top procedure and
// its message record come ready. Rebuilt at the first hit test after any
// input moved g_frHitInputs on.
struct HitEntry {
  FrRect outer;
  FrProc proc;  // the top entry's when attached; null: sent through the stack
  FrMsgRec rec;  // message 21 to the top entry
  uint32_t unmasked;  // the bits the mouse mask lacks: one test against the uses asked for
};
static_assert(sizeof(HitEntry) <= 64, "an entry to a cache line");
// Neighbours in the draw list that share their visible area (siblings do):
// the point is tested against the area once for all of them, and a run
// without the point is passed over but for its modal frame.
struct HitRun {
  FrRect area;  // its frames are asked only for points in it
  uint32_t first, end;  // its entries
  uint32_t modal;  // the index of its topmost modal frame plus one; 0: none
};
struct HitList {
  Array<HitEntry> entries{64};
  Array<HitRun> runs{16};
  uint64_t inputs = 0;  // g_frHitInputs when built
  bool valid = false;
};
HitList s_hits;

const HitList& CurrentHitList() {
  HitList& h = s_hits;
  if (h.valid && h.inputs == g_frHitInputs) return h;
  uint32_t count = 0;
  FrameRec* const* list = FrGetDrawList(&count);  // may rebuild it, which moves the inputs on
  h.entries.GrowToCount(count);
  h.runs.SetCount(0);
  HitEntry* out = h.entries.Data();
  for (uint32_t i = 0; i < count; ++i) {
    FrameRec* f = list[i];
    FrRect v = FrFrameViewport(f);
    if (h.runs.IsEmpty() || std::memcmp(&h.runs.Last().area, &v, sizeof v) != 0) h.runs.Add({v, i, i, 0});
    HitRun& run = h.runs.Last();
    run.end = i + 1;
    if (f->style & FR_STYLE_MODAL) run.modal = i + 1;
    const FrHandlerStack& stack = f->handlers;
    FrHandlerEntry& top = *stack.entries.Top();
    const bool direct = top.proc && (top.flags & FR_HANDLER_ATTACHED);
    out[i] = {f->rect.outer, direct ? top.proc : nullptr,
              {stack.id, FR_MSG_HIT_OUTER, &top.userData, stack.style, top.flags, stack.entries.Count() - 1},
              ~f->mouse.mask};
  }
  h.inputs = g_frHitInputs;
  h.valid = true;
  return h;
}

void DropHitList() {
  s_hits.entries.FreeStorage();
  s_hits.runs.FreeStorage();
  s_hits.valid = false;
}

// The walk over the records themselves, from below index `from` down: once a
// handler changed what the copies hold. A handler that changes the draw list
// has the walk go on over the list as it is now.
FrameRec* WalkRecords(Vec2 p, uint32_t mask, uint32_t* code, uint32_t from) {
  uint32_t count = 0;
  FrameRec* const* list = FrGetDrawList(&count);
  uint32_t changes = s_frMouse.listChanges;
  for (uint32_t i = std::min(from, count); i-- > 0;) {
    FrameRec* f = list[i];
    bool modal = f->style & FR_STYLE_MODAL;
    if ((f->mouse.mask & mask) == mask) {
      FrId id = FrMouseIdOf(f);
      uint32_t c = FrHitCode(f, p);
      if (c && FrIsValid(id)) {
        *code = c;
        return f;
      }
      if (s_frMouse.listChanges != changes) {
        list = FrGetDrawList(&count);
        changes = s_frMouse.listChanges;
        if (i > count) i = count;
        if (!FrIsValid(id)) continue;
      }
    }
    if (modal) break;
  }
  return nullptr;
}

// The walk once the send to the frame `id` at index `i` of the draw list,
// answering `c`, changed an input of the entries.
FrameRec* WalkAfterChange(Vec2 p, uint32_t mask, uint32_t* code, uint32_t i, FrId id, uint32_t c) {
  if (FrHandlerStack* stack = FrStackFromIdOrNull(id)) {
    if (c) {
      *code = c;
      return FrOfStack(stack);
    }
    if (stack->style & FR_STYLE_MODAL) return nullptr;
  }
  return WalkRecords(p, mask, code, i);
}

}  // namespace

FrameRec* FrHitTest(const EvtMouseData* e, uint32_t mask, uint32_t* code) {
  EDASSERTMSG(code, "FrMouse: hit test without a code");
  if (!code) return nullptr;
  *code = 0;
  // +infinity is no position; other values that are not finite come only from bad recordings.
  if (!std::isfinite(e->x) || !std::isfinite(e->y)) return nullptr;
  Vec2 p = RootPoint(*e);
  const HitList& hits = CurrentHitList();
  const HitEntry* h = hits.entries.Data();
  const uint64_t inputs = g_frHitInputs;
  FrHitQuery query(p);
  for (uint32_t r = hits.runs.Count(); r-- > 0;) {
    const HitRun& run = hits.runs[r];
    // Nothing below a modal frame is hit.
    const uint32_t low = run.modal ? run.modal - 1 : run.first;
    if (FrContainsHalfOpen(run.area, p)) {
      for (const HitEntry* x = h + run.end; x != h + low;) {
        --x;
        if (x->unmasked & mask) continue;
        // A copy: the handler may start a hit test that rebuilds the entries.
        FrMsgRec rec;
        std::memcpy(&rec, &x->rec, sizeof rec);
        const FrProc proc = x->proc;
        uint32_t c = query.Ask(x->outer, [&rec, proc](uintptr_t hit) {
          if (proc) [[likely]]
            proc(&rec, hit, 0);
          else
            FrSendBelowTop(FrStackFromId(rec.frameId), FR_MSG_HIT_OUTER, hit, 0);
        });
        if (c || g_frHitInputs != inputs) [[unlikely]] {  // not a plain miss
          // The id from the copy, which the entries' rebuild leaves alone.
          const FrId id = rec.frameId;
          if (c == 1) c = FrHitClientStep(id, p);
          // A handler changed an input: a nested hit test may have rebuilt
          // the entries, so nothing of them is read from here on.
          if (g_frHitInputs != inputs) return WalkAfterChange(p, mask, code, uint32_t(x - h), id, c);
          if (c) {
            *code = c;
            return FrFromId(id);
          }
        }
      }
    }
    if (run.modal) return nullptr;
  }
  return nullptr;
}

// ---- Event handlers and hooks ------------------------------------------------------

void FrMouseOnEvent(const EvtDispatchInfo* info, const void* data) {
  if (!FrIsStarted()) return;
  if (info->type == 30) {
    if (s_frMouse.hovered) ChangeHover(nullptr);
    return;
  }
  // Recorded input may be short: such an event is dropped.
  if (!data || info->size < sizeof(EvtMouseData)) return;
  EvtMouseData e;
  std::memcpy(&e, data, sizeof e);
  switch (info->type) {
    case EVT_MOUSE_DOWN:
      return OnPress(e);
    case EVT_MOUSE_UP:
      return OnRelease(e);
    case EVT_MOUSE_MOVE:
      return FrMouseMotion(&e);
    case EVT_MOUSE_CAPTURED_MOVE:
      return OnCapturedMotion(e);
    case EVT_MOUSE_WHEEL:
      return OnWheel(e);
    default:
      return;
  }
}

void FrMouseMotion(const EvtMouseData* e) {
  FrCursorMouseMoved(e->x, e->y);
  MotionStep(*e);
  s_frMouse.lastEvent = *e;
}

void FrMouseReevaluate() {
  if (s_frMouse.reevaluate) MotionStep(s_frMouse.lastEvent);
}

void FrMouseMarkReevaluate() {
  s_frMouse.reevaluate = true;
  ++s_frMouse.listChanges;
  FrHitInputsChanged();
}

void FrMouseAttach(FrameRec* f) {
  if (!(f->style & FR_STYLE_MENU)) return;
  if (s_frMouse.popup && !FrMouseIsInside(f, s_frMouse.popup)) {
    FrId id = FrMouseIdOf(f);
    FrDestroy(FrMouseIdOf(s_frMouse.popup));
    if (!FrIsValid(id)) return;
  }
  s_frMouse.popup = f;
}

void FrMouseOnStateChange(FrameRec* f, uint32_t old) {
  if (!(old & kShownBits) != !(f->state & kShownBits)) s_frMouse.reevaluate = true;
  if ((f->state & FR_STATE_DISABLED) && !(old & FR_STATE_DISABLED)) ReleaseFrame(f);
}

void FrMouseRelease(FrameRec* f) {
  if (s_frMouse.popup == f) {
    // The nearest menu outside it that is not going too: a menu made by a
    // dying menu's handlers goes with it, after it has let the mouse go.
    FrameRec* p = f->relation.parent;
    while (p && (!(p->style & FR_STYLE_MENU) || p->handlers.tearingDown)) p = p->relation.parent;
    s_frMouse.popup = p;
  }
  ReleaseFrame(f);
}

void FrMouseDestroy(FrameRec* f) {
  bool referenced = f->presses || f->mouse.held || s_frMouse.drag.source == f || s_frMouse.dropTarget == f ||
                    s_frMouse.hovered == f || s_frMouse.under == f || s_frMouse.popup == f;
  EDASSERTMSG(!referenced, "FrMouse: a frame destroyed while the mouse still refers to it");
  // Past the assertion nothing may point at freed memory.
  while (f->presses) PressUnlink(f->presses);
  if (s_frMouse.drag.source == f) s_frMouse.drag.source = nullptr;
  if (s_frMouse.dropTarget == f) s_frMouse.dropTarget = nullptr;
  if (s_frMouse.hovered == f) s_frMouse.hovered = nullptr;
  if (s_frMouse.under == f) s_frMouse.under = nullptr;
  if (s_frMouse.popup == f) s_frMouse.popup = nullptr;
  if (!f->relation.parent) DropHitList();  // the root goes last: the storage with it
}

void FrMouseTestReset() {
  while (s_frMouse.first) PressUnlink(s_frMouse.first);
  MemFree(s_frMouse.drag.owned);
  s_frMouse.drag = Drag{};
  s_frMouse.lastEvent = kNoPosition;
  s_frMouse.under = s_frMouse.hovered = s_frMouse.dropTarget = s_frMouse.popup = nullptr;
  s_frMouse.answer = 0;
  s_frMouse.reevaluate = false;
  s_frMouse.holderDepth = 0;
  DropHitList();
}

// ---- Public operations -------------------------------------------------------------

void FrSetMouseMask(FrId frame, uint32_t set, uint32_t clear) {
  EDASSERTMSG(frame, "FrMouse: frame id 0");
  if (!frame) return;
  FrameRec* f = FrGetRecord(frame);
  if (!f) return;
  f->mouse.mask = set | (f->mouse.mask & ~clear);
  FrHitInputsChanged();
}

int FrIsMouseOver(FrId frame) {
  EDASSERTMSG(frame, "FrMouse: frame id 0");
  if (!frame) return 0;
  FrameRec* f = FrGetRecord(frame);
  return f && (f->state & FR_STATE_HOVERED) ? 1 : 0;
}

FrId FrGetMouseOver() { return FrMouseIdOf(s_frMouse.hovered); }

void FrBeginDrag(FrId frame, uint32_t button, uint32_t mode, uint32_t kind, const void* payload, uint32_t size) {
  EDASSERTMSG(frame, "FrMouse: frame id 0");
  EDASSERTMSG(button <= FrButtonRight, "FrMouse: drag button");
  EDASSERTMSG(payload || !size, "FrMouse: a payload size without a payload");
  if (!frame || button > FrButtonRight || (!payload && size)) return;
  FrAssertId(frame);
  // Past the point of return its mouse part is already let go: the drag and
  // the hover would outlive the record.
  if (FrameRec* f = FrFromIdOrNull(frame); f && f->handlers.tearingDown) return;
  if (s_frMouse.drag.source) FrCancelDrag();
  // The old drag's end may have destroyed the new source.
  if (!FrIsValid(frame)) return;
  FrameRec* f = FrFromId(frame);
  s_frMouse.answer = -1;
  s_frMouse.drag = Drag{f, button, mode, kind, payload, nullptr};
  if (size) {
    s_frMouse.drag.owned = MEMALLOC(size, 0);
    std::memcpy(s_frMouse.drag.owned, payload, size);
    s_frMouse.drag.payload = s_frMouse.drag.owned;
  }
  if (s_frMouse.hovered != f) ChangeHover(f);
  if (s_frMouse.drag.source == f) MotionStep(s_frMouse.lastEvent);
}

void FrCancelDrag() {
  if (!s_frMouse.drag.source) return;
  s_frMouse.answer = 0;
  EndDrag(s_frMouse.lastEvent);
}

int FrMouseEscape() {
  if (s_frMouse.drag.source) {
    FrCancelDrag();
    return 1;
  }
  if (!s_frMouse.popup) return 0;
  FrDestroy(FrMouseIdOf(s_frMouse.popup));
  return 1;
}

void FrCaptureMouse(uint32_t button) {
  EDASSERTMSG(button < FrButtonCount, "FrMouse: capture button");
  if (button < FrButtonCount) EvtCaptureMouse(button);
}

int FrIsButtonDown(uint32_t button) {
  EDASSERTMSG(button < FrButtonCount, "FrMouse: button");
  return button < FrButtonCount ? EvtMouseIsDown(button) : 0;
}
