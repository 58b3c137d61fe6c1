// The state and style words of frames: the one rule by which state bits
// change, and the operations that read and change state, style and the
// application value.
#include "Base/rtl/AssertApi.h"
#include "Engine/Frame/FrInternal.h"

namespace {

// The parts told of every state change, in their order.
constexpr FrPart kStateListeners[] = {FR_PART_CACHE, FR_PART_CONTENT, FR_PART_KEY, FR_PART_MOUSE,
                                      FR_PART_TEXT_STYLE};

// Toggles `bit` when its being clear differs from `on`, then sends `msg` with `on`.
void SetWithMessage(FrId frame, uint32_t bit, int on, uint32_t msg) {
  FrameRec* rec = FrGetRecord(frame);
  if (!(rec->state & bit) == (on != 0)) return;
  FrSetFlags(rec, 0, 0, bit);
  if (FrIsValid(frame)) FrSendToTop(&rec->handlers, msg, uintptr_t(on), 0);
}

}  // namespace

void FrSetFlags(FrameRec* frame, uint32_t set, uint32_t clear, uint32_t toggle) {
  uint32_t old = frame->state;
  frame->state = ((old & ~clear) | set) ^ toggle;
  if ((old ^ frame->state) & FR_ORDER_STATE_BITS) FrOrderSetState(frame);
  FrId id = frame->handlers.id;
  for (FrPart part : kStateListeners) {
    if (auto hook = g_frPartHooks[part].stateChange) hook(frame, old);
    if (!FrIsValid(id)) return;
  }
}

void FrStateAttach(FrameRec* frame) {
  if (frame->style & FR_STYLE_HIDDEN) frame->state |= FR_STATE_HIDDEN;
  if (frame->style & FR_STYLE_DISABLED) frame->state |= FR_STATE_DISABLED;
  FrOrderSetState(frame);
}

void FrEnable(FrId frame, int enable) { SetWithMessage(frame, FR_STATE_DISABLED, enable, FR_MSG_ENABLED_CHANGED); }

void FrShow(FrId frame, int show) { SetWithMessage(frame, FR_STATE_HIDDEN, show, FR_MSG_SHOWN_CHANGED); }

void FrSetTransparent(FrId frame, int transparent) {
  FrameRec* rec = FrGetRecord(frame);
  if (transparent)
    FrSetFlags(rec, FR_STATE_TRANSPARENT, 0, 0);
  else
    FrSetFlags(rec, 0, FR_STATE_TRANSPARENT, 0);
}

int FrIsEnabled(FrId frame) { return !FrTestFlags(FrGetRecord(frame), FR_STATE_DISABLED); }

int FrIsVisible(FrId frame) { return !FrTestFlags(FrGetRecord(frame), FR_STATE_HIDDEN); }

int FrIsEffectivelyEnabled(FrId frame) {
  // A popup or overlay answers for itself: its ancestors do not count.
  for (const FrameRec* f = FrGetRecord(frame); f; f = f->relation.parent) {
    if (f->state & FR_STATE_DISABLED) return 0;
    if (f->style & (FR_STYLE_POPUP | FR_STYLE_OVERLAY)) break;
  }
  return 1;
}

int FrIsEffectivelyVisible(FrId frame) {
  for (const FrameRec* f = FrGetRecord(frame); f; f = f->relation.parent)
    if (f->state & FR_STATE_UNDRAWABLE) return 0;
  return 1;
}

uint32_t FrTestStyle(FrId frame, uint32_t mask) { return FrGetRecord(frame)->style & mask; }

void FrSetAppValue(FrId frame, uint32_t value) { FrGetRecord(frame)->appValue = value; }

uint32_t FrGetAppValue(FrId frame) { return FrGetRecord(frame)->appValue; }
