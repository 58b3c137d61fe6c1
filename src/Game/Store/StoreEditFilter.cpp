// The filter every store edit carries: no markup characters in its text,
// nothing copied or cut out of it, and nothing typed into it kept by an
// event recording while it holds the keyboard focus.
#include "Base/rtl/MemApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Store/StoreApi.h"
#include "Platform/Evt/EvtRecApi.h"
#include "Platform/Os/OsInputApi.h"

namespace {

constexpr uint32_t kStoreFilterCtrl = 2, kStoreFilterShift = 4;
constexpr uint32_t kStoreFilterKeyC = OS_KEY_A + 2, kStoreFilterKeyX = OS_KEY_A + 23;
constexpr uint32_t kStoreFilterHidden = 1;  // the handler's word: the recording mask is on for it

bool StoreFilterMarkup(uint32_t c) { return c == '<' || c == '>'; }

// The copy and cut keys of every convention.
bool StoreFilterCopyKey(const FrKeyMsgRec* key) {
  if (!key) return false;
  const bool ctrl = key->modifiers & kStoreFilterCtrl, shift = key->modifiers & kStoreFilterShift;
  if (ctrl && (key->code == kStoreFilterKeyC || key->code == kStoreFilterKeyX || key->code == OS_KEY_INSERT))
    return true;
  return shift && key->code == OS_KEY_DELETE;
}

void StoreFilterHide(const FrMsgRec* msg, bool on) {
  if (!msg->userData) return;
  const bool hidden = *msg->userData & kStoreFilterHidden;
  if (on == hidden) return;
  EvtRecHideInput(on);
  *msg->userData = on ? kStoreFilterHidden : 0;
}

// Pasted text may hold markup: the whole text is cleaned and written back
// when something was taken out. The copies are wiped before they go.
void StoreFilterClean(FrId edit) {
  const uint32_t length = CtlGetMsg(edit, CTL_EDIT_MSG_GET_LENGTH, 0, 0);
  if (!length) return;
  const size_t bytes = (size_t(length) + 1) * sizeof(wchar);
  auto* text = static_cast<wchar*>(MemAlloc(bytes, 0, "StoreEditFilter.cpp", __LINE__));
  text[0] = 0;
  FrSendMsg(edit, CTL_EDIT_MSG_GET_TEXT, length + 1, reinterpret_cast<uintptr_t>(text));
  uint32_t read = 0, kept = 0;
  for (; read < length && text[read]; ++read)
    if (!StoreFilterMarkup(text[read])) text[kept++] = text[read];
  text[kept] = 0;
  if (kept != read) CtlSendMsg(edit, CTL_EDIT_MSG_SET_TEXT, reinterpret_cast<uintptr_t>(text));
  MemWipe(text, bytes);
  MemFree(text);
}

}  // namespace

uint32_t StoreEditFilterProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CHAR: {
      const auto* key = reinterpret_cast<const FrKeyMsgRec*>(p1);
      if (key && StoreFilterMarkup(key->code)) return 0;
      break;
    }
    case FR_MSG_KEY_DOWN:
      if (StoreFilterCopyKey(reinterpret_cast<const FrKeyMsgRec*>(p1))) return 0;
      break;
    case FR_MSG_FOCUS:
      StoreFilterHide(msg, p1 != 0);
      break;
    case FR_MSG_DETACH:
      StoreFilterHide(msg, false);
      break;
    case FR_MSG_OWN_NOTIFY: {
      const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
      const FrId edit = msg->frameId;
      const uint32_t answer = FrCallNextProc(msg, p1, p2);
      if (rec && rec->code == CTL_NOTIFY_EDIT_CHANGED && FrExists(edit)) StoreFilterClean(edit);
      return answer;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
