// The framework's keyboard and input-method input: entry points the frame
// core calls. Only the language class and the focus are kept so far.
#include "Engine/Frame/FrInternal.h"

namespace {
uint32_t s_languageClass = 0;
FrId s_focus = 0;

// The focus frame, while it lives and holds state 0x20 (ids are reused).
FrameRec* FocusRec() {
  if (!s_focus || !FrIsValid(s_focus)) return nullptr;
  FrameRec* rec = FrFromId(s_focus);
  return (rec->state & FR_STATE_FOCUSED) ? rec : nullptr;
}

}  // namespace

void FrSetFocus(FrId frame) {
  FrameRec* current = FocusRec();
  if (frame ? current && frame == s_focus : !current) return;
  FrameRec* next = frame ? FrGetRecord(frame) : nullptr;
  for (const FrameRec* f = next; f; f = f->relation.parent)
    if (f->state & FR_STATE_UNDRAWABLE) return;
  FrId old = current ? s_focus : 0;
  s_focus = 0;
  if (current) {
    FrSetFlags(current, 0, FR_STATE_FOCUSED, 0);
    if (FrIsValid(old)) FrSendToTop(&current->handlers, FR_MSG_FOCUS, 0, 0);
    if (frame && (s_focus || !FrIsValid(frame))) return;
  }
  if (!frame) return;
  s_focus = frame;
  FrSetFlags(next, FR_STATE_FOCUSED, 0, 0);
  if (FrIsValid(frame)) FrSendToTop(&next->handlers, FR_MSG_FOCUS, 1, 0);
}

FrId FrGetFocus() { return FocusRec() ? s_focus : 0; }

void FrKeyOnEvent(const EvtDispatchInfo*, const void*) {}

uint32_t FrKeySetInputState(uint32_t, uint32_t languageClass) {
  uint32_t old = s_languageClass;
  s_languageClass = languageClass;
  return old;
}

void FrKeyFromMouse(uint32_t type, uint32_t code, uint32_t modifiers) {
  const uint32_t words[3] = {code, 0, modifiers};
  uint32_t stop = 0;
  EvtDispatchInfo info = {0, type, sizeof words, &stop, nullptr};
  FrKeyOnEvent(&info, words);
}
