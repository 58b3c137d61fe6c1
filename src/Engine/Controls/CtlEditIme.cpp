// The edit control's hint, Caps Lock hint and input-method composition. Until
// they are built these answer "no hint" and do nothing, and the messages that
// belong to them pass on.
#include "Engine/Controls/CtlEditInternal.h"

bool CtlEditShowsHint(const CEdit*) { return false; }

const wchar* CtlEditHintText(const CEdit*, uint32_t* length) {
  *length = 0;
  return u"";
}

void CtlEditCapsLockHint(CEdit*, bool) {}
void CtlEditImeOpen(CEdit*) {}
void CtlEditImeClose(CEdit*, bool) {}
void CtlEditImeCommit(CEdit*) {}
void CtlEditImeSetText(CEdit*) {}
void CtlEditImeSetSelection(CEdit*) {}
void CtlEditPlaceImeWindows(CEdit*) {}
bool CtlEditImeMessage(CEdit*, const FrMsgRec*, uintptr_t, uintptr_t) { return false; }
