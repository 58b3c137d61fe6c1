// The key bindings page's key capture box: it takes the next key pressed as
// the key to bind, showing its name. The page itself is not written yet and
// passes every message on.
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/DlgOptApi.h"

namespace {

// Keys with a meaning of their own in a box that holds text: Tab, Escape and
// Enter-like keys are passed on then; the clearing key empties the box.
constexpr uint32_t kDlgKeyNone = 116, kDlgKeyClear = 18;
constexpr uint32_t kDlgKeyPassedWhenFull[] = {9, 20, 22};
// The keys that must reach the box while it has the focus, and how.
constexpr uint32_t kDlgKeyFocusTab = 9, kDlgKeyFocusTabFlags = FR_HOTKEY_PRIORITY;
constexpr uint32_t kDlgKeyFocusFirst = 32, kDlgKeyFocusLast = 43, kDlgKeyFocusFlags = FR_HOTKEY_ANY_MODS;
constexpr uint32_t kDlgKeyTextKey = 0;

bool DlgKeyCaptureHasText(FrId box) { return CtlEditGetTextLength(box) != 0; }

void DlgKeyCaptureHotkeys(FrId box, bool add) {
  auto apply = add ? FrAddHotkey : FrRemoveHotkey;
  apply(box, kDlgKeyFocusTab, kDlgKeyFocusTabFlags);
  for (uint32_t k = kDlgKeyFocusFirst; k <= kDlgKeyFocusLast; ++k) apply(box, k, kDlgKeyFocusFlags);
}

// Whether the box takes key k (else it is passed on).
bool DlgKeyCaptureKey(FrId box, uint32_t k) {
  if (k == kDlgKeyNone) return true;
  const bool full = DlgKeyCaptureHasText(box);
  if (k == kDlgKeyClear && full) {
    CtlEditSetText(box, u"");
    FrNotifyParent(box, DLG_KEY_NOTIFY_CAPTURED, uintptr_t(intptr_t(-1)), 0);
    return true;
  }
  for (uint32_t passed : kDlgKeyPassedWhenFull)
    if (k == passed && full) return false;
  FrSetText(box, ConstGetKeyName(k), kDlgKeyTextKey);
  FrNotifyParent(box, DLG_KEY_NOTIFY_CAPTURED, k, 0);
  return true;
}

}  // namespace

uint32_t UiCtlKeyCaptureProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId box = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, UiCtlEditHostProc);
      return 0;
    case FR_MSG_CHAR:
      return 0;
    case FR_MSG_KEY_DOWN:
      if (DlgKeyCaptureKey(box, reinterpret_cast<const FrKeyMsgRec*>(p1)->code)) return 0;
      break;
    case FR_MSG_FOCUS:
      DlgKeyCaptureHotkeys(box, p1 != 0);
      break;
    case FR_MSG_TEXT_READY: {
      const auto* decoded = reinterpret_cast<const FrDecodedTextRec*>(p1);
      CtlEditSetText(box, decoded->text);
      return 0;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

uint32_t DlgKeyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return FrCallNextProc(msg, p1, p2); }
