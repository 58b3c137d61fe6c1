// The vendor event: which vendor window, whether an open one is renewed, kept
// or re-made, and its size: large vendors (types 8 and 9) use the big form
// and keep no saved placement, the others the vendor form and its preference.
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Game/View/GmViewInternal.h"
#include "Ui/Controls/UiCtlApi.h"

namespace {
constexpr uint32_t kGmVnKindVendor = 54, kGmVnKindTrader = 55;
constexpr uint32_t kGmVnTypeTrader = 6, kGmVnTypeLarge1 = 8, kGmVnTypeLarge2 = 9;
constexpr uint32_t kGmVnMessageRecord = 70;
constexpr uint32_t kGmVnPrefPlacement = 92;
constexpr uint32_t kGmVnDlgNoSave = 4;

void GmVnFill(FrId window, const GameEvtCharDialogRec* rec) {
  FrSetTitle(window, ChCliGetAgentName(rec->partner));
  FrSendMsg(window, kGmVnMessageRecord, reinterpret_cast<uintptr_t>(rec), 0);
}
}  // namespace

void GmViewOnVendorOpen(FrId view, const GameEvtCharDialogRec* rec) {
  const uint32_t kind = rec->kind == kGmVnTypeTrader ? kGmVnKindTrader : kGmVnKindVendor;
  FrId window = GmViewFindWindow(view, kind);
  if (rec->fresh) {
    if (window) FrDestroy(window);
    window = 0;
    GmViewMutableState().pendingAgent = rec->partner;
    GmViewCloseNpcWindows(view);
  }
  if (rec->kind == kGmVnTypeTrader) {
    if (const FrId trader = GmViewOpenWindow(view, kGmVnKindTrader, 1, 0)) GmVnFill(trader, rec);
    return;
  }
  const bool large = rec->kind == kGmVnTypeLarge1 || rec->kind == kGmVnTypeLarge2;
  if (window && (FrGetAppValue(window) != 0 || !large)) {
    FrSendMsg(window, kGmVnMessageRecord, reinterpret_cast<uintptr_t>(rec), 0);
    return;
  }
  const bool existed = window != 0;
  if (!window) window = GmViewOpenWindow(view, kGmVnKindVendor, 1, 0);
  if (!window) return;
  FrSetAppValue(window, large ? 1 : 0);
  if (large) {
    FrApplyForm(view, u"GmView-Vendor-Big");
    FrSetHandlerFlags(window, UiCtlDlgProc, kGmVnDlgNoSave, 0);
  } else {
    FrApplyForm(view, u"GmView-Vendor");
    GmViewApplyPlacement(window, 1, 1, kGmVnPrefPlacement);
  }
  if (existed)
    FrSendMsg(window, kGmVnMessageRecord, reinterpret_cast<uintptr_t>(rec), 0);
  else
    GmVnFill(window, rec);
}
