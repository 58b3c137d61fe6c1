// The vendor and trade events. The vendor event: which vendor window, whether an open one is renewed, kept
// or re-made, and its size: large vendors (types 8 and 9) use the big form
// and keep no saved placement, the others the vendor form and its preference.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Chat/FriendApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Trade/TrdCliApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"
#include "Game/View/GmViewInternal.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiGameWindowApi.h"

namespace {
constexpr uint32_t kGmVnKindVendor = 54, kGmVnKindTrader = 55;
constexpr uint32_t kGmVnTypeTrader = 6, kGmVnTypeLarge1 = 8, kGmVnTypeLarge2 = 9;
constexpr uint32_t kGmVnMessageRecord = 70;
constexpr uint32_t kGmVnPrefPlacement = 92;
constexpr uint32_t kGmVnDlgNoSave = 4;
constexpr uint32_t kGmVnKindInventory = 17, kGmVnKindTrade = 53;
constexpr uint32_t kGmVnFriendTrade = 4;
constexpr uint32_t kGmVnSoundTradePrompt = 134899;
constexpr uint32_t kGmVnTradeMsgPartner = 72;

void GmVnFill(FrId window, const GameEvtCharDialogRec* rec) {
  FrSetTitle(window, TextEncodedOrLiteral(ChCliGetAgentName(rec->partner)));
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

// A trade session opened: an incoming prompt plays its sound; an own session
// opens the inventory and hides the trade button. A session that opens while
// the last one's window still exists (it is closing) replaces it.
void GmViewOnTradeOpened(FrId view, const GameEvtTradeOpenedRec* rec) {
  if (const FrId old = GmViewFindWindow(view, kGmVnKindTrade)) {
    LOG_AT(2, "GmView: a trade session opened while the last one's window existed");
    FrDestroy(old);
  }
  const wchar* name = ChCliGetPlayerEntryName(rec->value);
  if (!name || !name[0]) return;
  FriendAdd(name, name, kGmVnFriendTrade);
  const wchar* form = u"GmView-Trade";
  if (rec->prompt) {
    wchar sound[FILE_NAME_CHARS];
    FileIdToName(kGmVnSoundTradePrompt, sound);
    UiPlaySound(sound, 0);
    form = u"GmView-Trade-Prompt";
  } else {
    GmViewOpenWindow(view, kGmVnKindInventory, 1, 0);
    GmViewSetChildHidden(view, GM_CHILD_BTN_TRADE, 0, GM_HIDE_OWN_RULE);
  }
  GmViewOpenWindow(view, kGmVnKindTrade, 1, reinterpret_cast<uintptr_t>(rec));
  FrApplyForm(view, form);
}

// A trade asked of an agent: an open trade with that partner is raised by
// its record; one with another partner is cancelled first. Agents without a
// view or without a player are not asked (the request came from a menu that
// outlived them).
void GmViewOnTradeRequest(FrId view, const GameEvtGmTradeRequestRec* rec) {
  const uint32_t character = rec->agent ? ChCliGetPlayerNumberOfAgent(rec->agent) : 0;
  if (!rec->agent || !AvHasView(rec->agent) || !character) {
    LOG_AT(2, "GmView: trade request for agent %u without a view or a player ignored", rec->agent);
    return;
  }
  if (const FrId trade = GmViewFindWindow(view, kGmVnKindTrade)) {
    if (FrSendMsg(trade, kGmVnTradeMsgPartner, 0, 0) == character) {
      FrSendMsg(trade, kGmVnMessageRecord, reinterpret_cast<uintptr_t>(rec), 0);
      return;
    }
    FrDestroy(trade);
    TrdCliCancelTrade();
  }
  ChCliRequestTrade(rec->agent);
}
