// The trade window: the partner's offer, the player's own offer built in
// the player's cart and money edit, and the buttons that submit, withdraw,
// accept and cancel. Every player action becomes one trade-client request;
// one is in flight at a time and the buttons that could start another stay
// disabled until the server's answer ends it.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Chat/CommCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Trade/TrdCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Trade/GmTradeApi.h"
#include "Client/Item/ItCliApi.h"
#include "Base/rtl/FileApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiGameWindowApi.h"

#include <algorithm>

namespace {

// Partner flags.
constexpr uint32_t kGmTradePartnerChanged = 0x1, kGmTradePartnerSubmitted = 0x2;
// The largest player number the server can send; the character client asserts beyond it.
constexpr uint32_t kGmTradePartnerMax = 0x0FFFFFFF;

constexpr uint32_t kGmTradeStyleButton = 0x20300, kGmTradeStyleText = 0x20300, kGmTradeStyleTip = 0x24300,
                   kGmTradeStylePrompt = 0x40300, kGmTradeStyleGold = 0x80300, kGmTradeStyleGoldEdit = 0x4300,
                   kGmTradeStyleCartPartner = 0x1300, kGmTradeStyleCartPlayer = 0x300, kGmTradeStyleWarning = 0x294030;
constexpr uint32_t kGmTradeTextTitle = 1099, kGmTradeTextCompletedPartner = 1100, kGmTradeTextCompletedOwn = 1101,
                   kGmTradeTextChange = 1102, kGmTradeTextNotice = 1103, kGmTradeTextPartnerOffer = 1104,
                   kGmTradeTextPartnerModifying = 1105, kGmTradeTextPlayerOffer = 1106, kGmTradeTextSubmit = 1107,
                   kGmTradeTextPrompt = 1108, kGmTradeTextView = 1109, kGmTradeTextWarnA = 1110,
                   kGmTradeTextClosed = 1113, kGmTradeTextDecline = 19, kGmTradeTextCancel = 24,
                   kGmTradeTextAccept = 35, kGmTradeTextPartnerPreparing = 73528, kGmTradeTextWarnModified = 40466,
                   kGmTradeTextWarnB = 77619, kGmTradeTextWarnEnd = 77620, kGmTradeTextYes = 25, kGmTradeTextNo = 26,
                   kGmTradeTextSeparator = 2, kGmTradeTextListSeparator = 9, kGmTradeTextPlaceholder = 3,
                   kGmTradeTextLiteral = 8, kGmTradeTextNone = 100298;
constexpr uint32_t kGmTradeWarnColour = 0xFFFC423B, kGmTradeWarnFlags = 8, kGmTradeWarnWatch = 7;
// Of these, 74, 75 and the watch message are sent to the warning text with FrSendMsg, while the
// Yes and No numbers below are handed to UiCtlOpenMsgDialog with the dialog's buttons. That is why
// 78 can stand for two things here: the two uses go to different controls.
constexpr uint32_t kGmTradeMsgTextColour = 74, kGmTradeMsgTextFlags = 75, kGmTradeMsgShyWatch = 78;
constexpr uint32_t kGmTradeMsgDlgYes = 78, kGmTradeMsgDlgNo = 76;
constexpr uint32_t kGmTradeChannel = 10;
constexpr uint32_t kGmTradeSoundClosed = 134907, kGmTradeSoundCompleted = 134909;
// The special flag sends an item to the second warning list in GmTradeWarningText. The quantity
// flag makes OfferList ask for the item's name together with the offered count.
constexpr uint32_t kGmTradeItemFlagSpecial = 0x40000000, kGmTradeItemFlagQuantity = 0x80000;
constexpr uint32_t kGmTradeNameFlags = 1, kGmTradeNameFlagsQuantity = 1027;
constexpr uint32_t kGmTradeNotifyClick = 6, kGmTradeNotifyWarningYes = 11;
// Layout: placement flags of each band.
constexpr uint32_t kGmTradePlaceTop = 304, kGmTradePlaceButton = 152, kGmTradePlaceRowText = 20,
                   kGmTradePlaceRowGold = 280, kGmTradePlaceCart = 276, kGmTradePlaceRowEdit = 24,
                   kGmTradePlaceAccept = 408, kGmTradePlaceFill = FR_PLACE_FILL_X | FR_PLACE_FILL_Y;
constexpr float kGmTradeRowMin = 14, kGmTradeButtonMin = 100;

// An offered item the item client holds whole: its name and flags may be
// read. The partner's offer comes from the server, which may name an item
// whose details have not arrived (or none at all).
bool GmTradeItemKnown(uint32_t item) {
  // The existence test has to come first, so that the state is asked for an item the client has.
  // Callers rely on a true result to dereference ItCliGetItemData without a null check.
  if (ItCliItemExists(item) && (ItCliGetItemState(item) & IT_STATE_COMPLETE)) return true;
  LOG_AT(2, "DlgTrade (item %u): offered without its details", item);
  return false;
}

void GmTradePlaySound(uint32_t file) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  UiPlaySound(name, 0);
}

// A state machine over one trade. INVITED shows the prompt and StartTrading turns it into EDITING;
// a confirmed submit gives SUBMITTED, a confirmed accept ACCEPTED, and either withdrawal leads
// back to EDITING. LOCKED can follow from any state, and CLOSING precedes the end. Requests begin
// in Request and end in EndRequest, which is where the server's answer moves state_. Cart removals
// that cannot be sent yet wait in queue_.
class DlgTrade : public UiCtlInstance {
 public:
  // Answers the class query by naming CtlDefProc as the base procedure; other messages go on to
  // the next procedure.
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message != FR_MSG_CLASS_QUERY) return FrCallNextProc(msg, p1, p2);
    CtlClassSetBase(p1, CtlDefProc);
    return 0;
  }

  // Opens in one of two shapes. A record with `prompt` set shows the question with View and
  // Decline; otherwise, and also without a record, the window starts directly in EDITING. A
  // missing record leaves partner_ at 0, for which Name() gives the placeholder text.
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const GameEvtTradeOpenedRec*>(CtlCreationDatum(p));
    if (!rec) LOG_AT(2, "DlgTrade: opened without its trade record");
    partner_ = rec ? rec->value : 0;
    // The events arrive in OnControl as messages with these same numbers, so a new event needs
    // both an entry here and a case there. They are registered before the two shapes part, because
    // partner events are recorded even while the prompt is up.
    for (uint32_t e : {GameEvtTradeClosed::kNumber, GameEvtTradePartnerGold::kNumber, GameEvtTradeEnded::kNumber,
                       GameEvtTradePartnerNotice::kNumber, GameEvtTradePartnerOfferChanged::kNumber,
                       GameEvtTradeLocked::kNumber, GameEvtTradeStatus::kNumber,
                       GameEvtTradeRequestRefused::kNumber, GameEvtTradeRequestDone::kNumber})
      FrListen(frameId, e);
    if (rec && rec->prompt) {
      state_ = GM_TRADE_INVITED;
      const FrId prompt = FrCreate(frameId, kGmTradeStylePrompt, GM_TRADE_TXT_PROMPT, CtlTextProc, 0, u"TxtPrompt");
      CtlTextSetText(prompt, TextFormatId(kGmTradeTextPrompt, 10, Name(), 0));
      Button(GM_TRADE_BTN_VIEW, u"BtnView", kGmTradeTextView);
      Button(GM_TRADE_BTN_DECLINE, u"BtnDecline", kGmTradeTextDecline);
    } else {
      state_ = GM_TRADE_EDITING;
      TrdCliSetPartnerName(EntryName());
      CreateTrading();
    }
    FrSetTitle(frameId, TextFormatId(kGmTradeTextTitle, 10, Name(), 0));
  }

  // Closing is a request to the server, not an immediate act. The refusal is set first, so each
  // early return keeps the window open; when the cancel is in flight, the window goes later,
  // through EndRequest and Close. The refusal is lifted only where the trade client is not busy
  // after taking the cancel.
  void OnCloseQuery(uintptr_t r) override {
    auto* refused = reinterpret_cast<uint32_t*>(r);
    if (refused) *refused = 1;
    if (TrdCliIsBusy()) return;
    if (!Request(GM_TRADE_REQ_CANCEL, TrdCliCancelTrade(), "cancel")) return;
    // Without an open trade the cancel goes nowhere and no answer will come:
    // the window closes now, as after a cancel the server confirmed.
    if (TrdCliIsBusy()) return;
    // Read before state_ becomes CLOSING, since afterwards an invited window could no longer be
    // told from a trading one.
    const bool notify = state_ != GM_TRADE_INVITED;
    request_ = GM_TRADE_REQ_NONE;
    state_ = GM_TRADE_CLOSING;
    if (refused) *refused = 0;
    Close(notify, false);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    switch (n->childId) {
      case GM_TRADE_BTN_MODIFY:
        if (n->code == kGmTradeNotifyClick) MainButton();
        return;
      case GM_TRADE_BTN_CANCEL:
      case GM_TRADE_BTN_DECLINE:
        // Both buttons just ask the frame to close; the cancel request itself is made in
        // OnCloseQuery.
        if (n->code == kGmTradeNotifyClick) FrClose(frameId);
        return;
      case GM_TRADE_BTN_ACCEPT:
        if (n->code == kGmTradeNotifyClick && !TrdCliIsBusy()) AcceptWithWarning();
        return;
      case GM_TRADE_CART_PLAYER:
        // The cart reports a placement that Placed must either turn into an offer or undo. A taken
        // item goes through the queue instead, because several can be taken while one removal is
        // still unanswered, and because an offer already submitted has to be withdrawn first.
        // After the lock the offer is fixed, so a taken item is ignored.
        if (n->code == GM_TRADE_CART_NOTIFY_PLACED) {
          Placed(uint32_t(n->p1), uint32_t(n->p2));
        } else if (n->code == GM_TRADE_CART_NOTIFY_TAKEN && state_ != GM_TRADE_LOCKED) {
          queue_.Add(uint32_t(n->p1));
          ProcessQueue();
        }
        return;
      case GM_TRADE_GOLD_PLAYER:
        if (n->code == GM_GOLD_EDIT_NOTIFY_VALUE) GoldChanged(uint32_t(n->p1));
        return;
      case GM_TRADE_WARNING:
        if (n->code == kGmTradeNotifyWarningYes) Request(GM_TRADE_REQ_ACCEPT, TrdCliAccept(), "accept");
        return;
      case GM_TRADE_BTN_VIEW:
        if (n->code == kGmTradeNotifyClick) StartTrading();
        return;
      default: return;
    }
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    // Written as !(x > 0) rather than x <= 0 so that a NaN size is turned away along with zero and
    // negative ones.
    if (!size || !(size[0] > 0) || !(size[1] > 0)) return;
    FrRect rect{0, 0, size[0], size[1]};
    Walk(&rect, false, nullptr);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    // An axis without a positive limit is measured against a very large one. With 400 available
    // across and 0 down, Walk gets a rectangle of 400 by 100000 and sums up what the bands use in
    // `running`.
    const float w = rec->availWidth > 0 ? rec->availWidth : 100000.0f;
    const float h = rec->availHeight > 0 ? rec->availHeight : 100000.0f;
    FrRect rect{0, 0, w, h};
    Vec2 running{0, 0};
    Walk(&rect, true, &running);
    *rec->answer = running;
  }

  // Handles messages from other windows and the server's trade events. Events that arrive in
  // INVITED may update partnerFlags_ and status_ but touch no trading controls, which do not exist
  // yet; CreateTrading catches up from those fields.
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case GM_TRADE_MSG_VIEW:
        // The View button exists while the prompt is up, so its presence serves as the test that
        // there is something to start.
        if (Child(GM_TRADE_BTN_VIEW)) StartTrading();
        return 0;
      case GM_TRADE_MSG_IS_TRADING: return Answer(p, state_ != GM_TRADE_INVITED ? 1 : 0);
      case GM_TRADE_MSG_PARTNER: return Answer(p, partner_);
      case GameEvtTradeClosed::kNumber:
        Close(state_ != GM_TRADE_INVITED, true);
        return 0;
      case GameEvtTradePartnerGold::kNumber:
        // The Changed bit is kept. A partner who submits, changes and submits again goes 0x2, 0x1,
        // 0x3, and 0x3 is what makes ShowPartnerOffer show the warning over the cart.
        partnerFlags_ |= kGmTradePartnerSubmitted;
        if (state_ != GM_TRADE_INVITED) {
          UpdateAccept();
          ShowPartnerOffer();
        }
        return 0;
      case GameEvtTradeEnded::kNumber:
        Complete();
        return 0;
      case GameEvtTradePartnerNotice::kNumber:
        CommCliPostText(kGmTradeChannel, TextFormatId(kGmTradeTextNotice, 10, Name(), 0));
        return 0;
      case GameEvtTradePartnerOfferChanged::kNumber:
        partnerFlags_ = (partnerFlags_ | kGmTradePartnerChanged) & ~kGmTradePartnerSubmitted;
        if (state_ != GM_TRADE_INVITED) {
          // The player accepted an offer that no longer stands, so the accept lapses, but the
          // player's own submitted offer does not. The accept button comes back when the partner
          // submits again.
          if (state_ == GM_TRADE_ACCEPTED) state_ = GM_TRADE_SUBMITTED;
          ShowPartnerOffer();
          UpdateAccept();
          RewriteModifying();
        }
        return 0;
      case GameEvtTradeLocked::kNumber:
        Lock();
        return 0;
      case GameEvtTradeStatus::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtTradeStatus>(p);
        // Stored in every state, since RewriteModifying reads it whenever the line is next
        // written. The text itself is rewritten now only if the trading controls exist and the
        // partner has not submitted, which is when that line is shown.
        if (rec) status_ = int32_t(rec->value);
        if (state_ != GM_TRADE_INVITED && !(partnerFlags_ & kGmTradePartnerSubmitted)) RewriteModifying();
        return 0;
      }
      case GameEvtTradeRequestRefused::kNumber:
        EndRequest(false);
        return 0;
      case GameEvtTradeRequestDone::kNumber:
        EndRequest(true);
        return 0;
      default: return 0;
    }
  }

 private:
  // The helpers below look the child up by id on each call and do nothing when it is absent. That
  // lets shared code such as Lock or EndRequest run without first checking which controls exist.
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  void Send(int32_t id, uint32_t message, uintptr_t p1 = 0, uintptr_t p2 = 0) const {
    if (const FrId child = Child(id)) FrSendMsg(child, message, p1, p2);
  }
  void Enable(int32_t id, bool on) const {
    if (const FrId child = Child(id)) FrEnable(child, on ? 1 : 0);
  }
  void Show(int32_t id, bool on) const {
    if (const FrId child = Child(id)) FrShow(child, on ? 1 : 0);
  }
  bool Shown(int32_t id) const {
    const FrId child = Child(id);
    return child && FrIsVisible(child);
  }
  // Gives the value both ways, through the pointer when there is one and as the message's result.
  static uint32_t Answer(uintptr_t out, uint32_t value) {
    if (out) *reinterpret_cast<uint32_t*>(out) = value;
    return value;
  }

  FrId Button(int32_t id, const wchar* name, uint32_t text) {
    const FrId button = FrCreate(frameId, kGmTradeStyleButton, id, UiCtlBtnProc, 0, name);
    CtlBtnSetText(button, TextFromId(text));
    return button;
  }
  FrId Text(int32_t id, uint32_t style, FrProc proc, const wchar* name, const wchar* text) {
    const FrId frame = FrCreate(frameId, style, id, proc, 0, name);
    if (text) CtlTextSetText(frame, text);
    return frame;
  }

  // The partner's player number, or 0 for one the server cannot have meant.
  uint32_t Partner() const {
    if (partner_ > kGmTradePartnerMax) {
      LOG_AT(2, "DlgTrade (partner %u): not a player number", partner_);
      return 0;
    }
    return partner_;
  }
  // The partner's name as an encoded string; text id 3 while the partner has
  // none (its player entry may not have arrived).
  const wchar* Name() const {
    const uint32_t partner = Partner();
    const wchar* name = partner ? ChCliGetCharNameText(partner) : nullptr;
    if (!name || !name[0]) {
      LOG_AT(2, "DlgTrade (partner %u): no name", partner_);
      return TextFromId(kGmTradeTextPlaceholder);
    }
    // A plain name is wrapped in a text entry so that it can be nested as an argument in other
    // formatted texts; one that is already encoded can be used as it is.
    return TextIsEncoded(name) ? name : TextFormatId(kGmTradeTextLiteral, 7, name, 0);
  }
  // Unlike Name(), this has no placeholder: the trade client gets null when there is no valid
  // partner number.
  const wchar* EntryName() const {
    const uint32_t partner = Partner();
    return partner ? ChCliGetPlayerEntryName(partner) : nullptr;
  }

  // Builds the trading controls for both ways into the trade. Callers set state_ to EDITING
  // beforehand, because Walk picks its bands by state and would otherwise still lay out the
  // prompt.
  void CreateTrading() {
    Button(GM_TRADE_BTN_MODIFY, u"BtnModify", kGmTradeTextSubmit);
    Button(GM_TRADE_BTN_CANCEL, u"BtnCancel", kGmTradeTextCancel);
    Button(GM_TRADE_BTN_ACCEPT, u"BtnAccept", kGmTradeTextAccept);
    Text(GM_TRADE_TXT_PARTNER_OFFER, kGmTradeStyleText, CtlTextProc, u"TxtPartnerOffer",
         TextFormatId(kGmTradeTextPartnerOffer, 10, Name(), 0));
    FrCreate(frameId, kGmTradeStyleGold, GM_TRADE_GOLD_PARTNER, GmGoldProc, 0, u"GoldPartner");
    // The partner's two status lines draw as tip boxes.
    const FrId preparing = Text(GM_TRADE_TXT_PARTNER_MODIFYING, kGmTradeStyleTip, CtlTextProc,
                                u"TxtPartnerModifying", TextFormatId(kGmTradeTextPartnerPreparing, 10, Name(), 1, 0, 0));
    FrAddHandler(preparing, UiCtlTipProc, 0);
    const FrId warn = Text(GM_TRADE_TXT_WARN_MODIFIED, kGmTradeStyleTip, UiCtlTextShyProc, u"TxtWarnModified",
                           TextFromId(kGmTradeTextWarnModified));
    FrAddHandler(warn, UiCtlTipProc, 0);
    FrSendMsg(warn, kGmTradeMsgTextColour, kGmTradeWarnColour, 0);
    FrSendMsg(warn, kGmTradeMsgTextFlags, kGmTradeWarnFlags, 0);
    FrSetLayer(warn, 1);
    FrSendMsg(warn, kGmTradeMsgShyWatch, kGmTradeWarnWatch, 0);
    Text(GM_TRADE_TXT_PLAYER_OFFER, kGmTradeStyleText, CtlTextProc, u"TxtPlayerOffer",
         TextFromId(kGmTradeTextPlayerOffer));
    FrCreate(frameId, kGmTradeStyleGoldEdit, GM_TRADE_GOLD_PLAYER, GmGoldEditProc, 0, u"GoldEditPlayer");
    FrCreate(frameId, kGmTradeStyleCartPartner, GM_TRADE_CART_PARTNER, GmTradeCartProc, 0, u"CartPartner");
    FrCreate(frameId, kGmTradeStyleCartPlayer, GM_TRADE_CART_PLAYER, GmTradeCartProc, 0, u"CartPlayer");
    // Applies what the partner did before these controls existed. If the offer came in during the
    // prompt, partnerFlags_ already holds 0x2 and the partner's cart appears at once; otherwise
    // the preparing line is rewritten with the latest status_.
    UpdateAccept();
    ShowPartnerOffer();
    if (!(partnerFlags_ & kGmTradePartnerSubmitted)) RewriteModifying();
  }

  void StartTrading() {
    // Both the View button and GM_TRADE_MSG_VIEW lead here; the check keeps a second call from
    // creating the controls twice.
    if (state_ != GM_TRADE_INVITED) return;
    state_ = GM_TRADE_EDITING;
    for (int32_t id : {GM_TRADE_TXT_PROMPT, GM_TRADE_BTN_DECLINE, GM_TRADE_BTN_VIEW})
      if (const FrId child = Child(id)) FrDestroy(child);
    CreateTrading();
    TrdCliSetPartnerName(EntryName());
    FrRequestLayout(frameId);
    FrNotifyParent(frameId, GM_TRADE_NOTIFY_STARTED, 0, 0);
  }

  // Chooses between the status line and the offer by partnerFlags_: 0x0 and 0x1 show the line, 0x2
  // the offer, 0x3 the offer with the warning over it. The gold and cart are refilled from the
  // trade client even while hidden.
  void ShowPartnerOffer() {
    const bool submitted = partnerFlags_ & kGmTradePartnerSubmitted;
    Show(GM_TRADE_TXT_PARTNER_MODIFYING, !submitted);
    for (int32_t id : {GM_TRADE_TXT_PARTNER_OFFER, GM_TRADE_GOLD_PARTNER, GM_TRADE_CART_PARTNER}) Show(id, submitted);
    Show(GM_TRADE_TXT_WARN_MODIFIED, submitted && (partnerFlags_ & kGmTradePartnerChanged));
    uint32_t gold = 0, count = 0;
    const TrdCliEntry* entries = nullptr;
    TrdCliGetPartnerOffer(&gold, &count, &entries);
    Send(GM_TRADE_GOLD_PARTNER, GM_GOLD_MSG_SET, gold);
    // Clearing first makes this repeatable: it runs after every partner event, and adding to the
    // old contents would show items twice. A new layout is requested at the end because Walk skips
    // hidden bands.
    Send(GM_TRADE_CART_PARTNER, GM_TRADE_CART_CLEAR);
    for (uint32_t i = 0; i < count && entries; ++i)
      Send(GM_TRADE_CART_PARTNER, GM_TRADE_CART_ADD, entries[i].item, entries[i].quantity);
    FrRequestLayout(frameId);
  }

  void RewriteModifying() {
    // Nothing clears the Changed bit, so once the partner has altered an offer the line says
    // modifying for the rest of the trade and not preparing.
    const uint32_t text = (partnerFlags_ & kGmTradePartnerChanged) ? kGmTradeTextPartnerModifying
                                                                    : kGmTradeTextPartnerPreparing;
    if (const FrId child = Child(GM_TRADE_TXT_PARTNER_MODIFYING))
      CtlTextSetText(child, TextFormatId(text, 10, Name(), 1, uint32_t(status_), 0));
  }

  void UpdateAccept() {
    // Both offers must stand. In ACCEPTED the button is off as well, so the same offer cannot be
    // accepted twice.
    Enable(GM_TRADE_BTN_ACCEPT, state_ == GM_TRADE_SUBMITTED && (partnerFlags_ & kGmTradePartnerSubmitted));
  }

  // Begins request n when the trade client took the operation (`accepted`
  // non-zero); one that refuses at once begins nothing.
  bool Request(uint32_t n, int accepted, const char* what) {
    // The trade client's call is an argument, so it has already run when this body starts. A
    // caller that must not start a second operation has to ask TrdCliIsBusy before making the
    // call, as MainButton and Placed do.
    if (!accepted) {
      LOG_AT(2, "DlgTrade (state %u): the trade client refused the %s at once", state_, what);
      return false;
    }
    EDASSERTMSG(request_ == GM_TRADE_REQ_NONE, "DlgTrade: a second request while one is in flight");
    request_ = n;
    // Everything that could start another request goes off here; EndRequest turns it back on,
    // through Refresh or, for the prompt, through its two buttons. INVITED has just View and
    // Decline to disable.
    if (state_ != GM_TRADE_INVITED) {
      Send(GM_TRADE_CART_PLAYER, GM_TRADE_CART_LOCK, 1);
      for (int32_t id : {GM_TRADE_GOLD_PLAYER, GM_TRADE_BTN_ACCEPT, GM_TRADE_BTN_CANCEL, GM_TRADE_BTN_MODIFY})
        Enable(id, false);
    } else {
      Enable(GM_TRADE_BTN_VIEW, false);
      Enable(GM_TRADE_BTN_DECLINE, false);
    }
    return true;
  }

  // One button serves three actions, chosen by state_, and Refresh keeps its caption in step. From
  // ACCEPTED a single confirmed withdrawal leads straight to EDITING, not back to SUBMITTED.
  void MainButton() {
    if (TrdCliIsBusy()) return;
    switch (state_) {
      case GM_TRADE_EDITING: {
        // The edit writes its value through the pointer passed in the message; the zero stays if
        // there is no edit to answer.
        uint32_t amount = 0;
        Send(GM_TRADE_GOLD_PLAYER, GM_GOLD_EDIT_MSG_VALUE, 0, reinterpret_cast<uintptr_t>(&amount));
        Request(GM_TRADE_REQ_SUBMIT, TrdCliSubmitOffer(amount), "submit");
        return;
      }
      case GM_TRADE_SUBMITTED: Request(GM_TRADE_REQ_RETRACT, TrdCliRetractOffer(), "withdrawal"); return;
      case GM_TRADE_ACCEPTED: Request(GM_TRADE_REQ_UNACCEPT, TrdCliRetractAccepted(), "withdrawal of the accept"); return;
      default: return;  // locked or closing: the button is disabled
    }
  }

  // The cart already shows the item when this runs, so a placement that cannot become a request is
  // undone at once. Otherwise offered_ remembers the item until EndRequest tells the cart to keep
  // or undo it.
  void Placed(uint32_t item, uint32_t quantity) {
    if (!TrdCliIsBusy() && Request(GM_TRADE_REQ_OFFER, TrdCliOfferItem(item, quantity), "offer")) {
      offered_ = item;
      return;
    }
    Send(GM_TRADE_CART_PLAYER, GM_TRADE_CART_UNDO, item);
  }

  // Withdraws a submitted offer whose gold exceeds what the edit now holds. With 500 submitted and
  // the edit at 300, a 0 is queued, ProcessQueue sends the withdrawal, and once back in EDITING
  // the 0 is discarded. At 500 or more nothing happens. A queue that already has entries needs no
  // 0, since it forces the withdrawal anyway.
  void GoldChanged(uint32_t amount) {
    if ((state_ != GM_TRADE_SUBMITTED && state_ != GM_TRADE_ACCEPTED) || queue_.Count()) return;
    uint32_t submitted = 0;
    TrdCliGetOwnOffer(&submitted, nullptr, nullptr);
    if (amount >= submitted) return;
    queue_.Add(0);
    ProcessQueue();
  }

  // The carried gold may have dropped while the submit was on its way: the
  // edit followed it, the offer did not, so the offer is withdrawn as when
  // the gold drops after the submit.
  void CheckSubmittedGold() {
    uint32_t amount = 0;
    Send(GM_TRADE_GOLD_PLAYER, GM_GOLD_EDIT_MSG_VALUE, 0, reinterpret_cast<uintptr_t>(&amount));
    GoldChanged(amount);
  }

  // The quantity of `item` in the player's offer; 0 when it holds none.
  static uint32_t OwnQuantity(uint32_t item) {
    uint32_t count = 0;
    const TrdCliEntry* entries = nullptr;
    TrdCliGetOwnOffer(nullptr, &count, &entries);
    for (uint32_t i = 0; i < count && entries; ++i)
      if (entries[i].item == item) return entries[i].quantity;
    return 0;
  }

  // Sends the next request that the queue needs and returns; EndRequest calls it again after each
  // answer. With items 7 and 9 queued in ACCEPTED, the calls send the withdrawal of the accept,
  // then the removal of 7, then that of 9. An entry stays at the head while its removal is in
  // flight.
  void ProcessQueue() {
    while (queue_.Count() && !TrdCliIsBusy() && request_ == GM_TRADE_REQ_NONE) {
      switch (state_) {
        case GM_TRADE_EDITING: {
          while (queue_.Count() && queue_[0] == 0) queue_.DeleteAt(0);
          // Zeros stand for a withdrawal without an item, and reaching EDITING has fulfilled them.
          // If nothing else was queued, there is nothing to send.
          if (!queue_.Count()) return;
          const uint32_t item = queue_[0];
          if (Request(GM_TRADE_REQ_REMOVE, TrdCliRemoveItem(item), "removal")) return;
          // Refused at once: the item stays offered, so it goes back into the cart.
          queue_.DeleteAt(0);
          if (const uint32_t quantity = OwnQuantity(item))
            Send(GM_TRADE_CART_PLAYER, GM_TRADE_CART_ADD, item, quantity);
          // Nothing is in flight after an immediate refusal, so no answer would come to restart
          // the queue; the loop has to go on to the next entry itself.
          continue;
        }
        case GM_TRADE_SUBMITTED: Request(GM_TRADE_REQ_RETRACT, TrdCliRetractOffer(), "withdrawal"); return;
        case GM_TRADE_ACCEPTED: Request(GM_TRADE_REQ_UNACCEPT, TrdCliRetractAccepted(), "withdrawal of the accept"); return;
        default:
          // Invited, locked or closing: nothing may change the offer any more.
          LOG_AT(2, "DlgTrade (state %u): %u removals dropped", state_, queue_.Count());
          queue_.SetCount(0);
          return;
      }
    }
  }

  // The single place where an answer takes effect: it settles the finished request, then lets
  // waiting work go on, and gives the controls back only when none is left. An answer with no
  // request recorded is ignored.
  void EndRequest(bool done) {
    if (request_ == GM_TRADE_REQ_NONE) return;
    // Needed by Close below, after a confirmed cancel has overwritten state_ with CLOSING.
    const uint32_t before = state_;
    // Locked, the trade stays as it is locked whatever the request that the
    // lock held brings: only a confirmed cancel still ends the window.
    const bool locked = state_ == GM_TRADE_LOCKED;
    switch (request_) {
      case GM_TRADE_REQ_CANCEL:
        if (done) state_ = GM_TRADE_CLOSING;
        break;
      case GM_TRADE_REQ_ACCEPT:
        if (done && !locked) state_ = GM_TRADE_ACCEPTED;
        break;
      case GM_TRADE_REQ_OFFER:
        Send(GM_TRADE_CART_PLAYER, done ? GM_TRADE_CART_KEEP : GM_TRADE_CART_UNDO, offered_);
        offered_ = 0;
        break;
      case GM_TRADE_REQ_REMOVE:
        EDASSERTMSG(queue_.Count(), "DlgTrade: a removal ended with an empty queue");
        // The head goes whether the removal was done or refused; left in place, ProcessQueue would
        // send the same removal again.
        if (queue_.Count()) queue_.DeleteAt(0);
        break;
      case GM_TRADE_REQ_SUBMIT:
        if (done && !locked) state_ = GM_TRADE_SUBMITTED;
        break;
      case GM_TRADE_REQ_UNACCEPT:
      case GM_TRADE_REQ_RETRACT:
        if (done && !locked) state_ = GM_TRADE_EDITING;
        break;
      default: EDASSERTMSG(false, "DlgTrade: a request number outside 1-7 ended");
    }
    // Must be worked out before request_ is cleared on the next line, and clearing must come
    // before ProcessQueue, which sends nothing while a request is recorded. A submit answered
    // after the lock gives false here, because state_ is then LOCKED.
    const bool submitted = request_ == GM_TRADE_REQ_SUBMIT && state_ == GM_TRADE_SUBMITTED;
    request_ = GM_TRADE_REQ_NONE;
    if (state_ == GM_TRADE_CLOSING) {
      Close(before != GM_TRADE_INVITED, true);
      return;
    }
    // May itself start a withdrawal; the ProcessQueue call that follows then finds request_ set
    // and leaves it alone.
    if (submitted) CheckSubmittedGold();
    ProcessQueue();
    // More work is under way or waiting, so the controls stay disabled instead of flickering on
    // between two requests.
    if (queue_.Count() || request_ != GM_TRADE_REQ_NONE) return;
    if (state_ == GM_TRADE_INVITED) {
      Enable(GM_TRADE_BTN_VIEW, true);
      Enable(GM_TRADE_BTN_DECLINE, true);
      return;
    }
    Refresh();
  }

  // The buttons, cart and edit as the state wants them with no request in flight.
  void Refresh() {
    uint32_t caption = kGmTradeTextNone;
    if (state_ == GM_TRADE_EDITING) caption = kGmTradeTextSubmit;
    if (state_ == GM_TRADE_SUBMITTED || state_ == GM_TRADE_ACCEPTED) caption = kGmTradeTextChange;
    if (const FrId main = Child(GM_TRADE_BTN_MODIFY)) CtlBtnSetText(main, TextFromId(caption));
    Send(GM_TRADE_CART_PLAYER, GM_TRADE_CART_LOCK, state_ == GM_TRADE_EDITING ? 0 : 1);
    Enable(GM_TRADE_GOLD_PLAYER, state_ == GM_TRADE_EDITING);
    Enable(GM_TRADE_BTN_CANCEL, true);
    // Locked, the main button has nothing left to do.
    Enable(GM_TRADE_BTN_MODIFY, state_ != GM_TRADE_LOCKED);
    UpdateAccept();
  }

  // Freezes the player's side once the server locks the trade. If three removals are queued and
  // the first is in flight, `kept` is 1, the other two are dropped, and the cart is rebuilt from
  // the offer the trade client holds.
  void Lock() {
    state_ = GM_TRADE_LOCKED;
    // A removal in flight keeps its entry until its answer ends it.
    const uint32_t kept = request_ == GM_TRADE_REQ_REMOVE && queue_.Count() ? 1 : 0;
    if (queue_.Count() > kept) {
      // Removals still queued will not happen: the cart shows what is locked.
      LOG_AT(2, "DlgTrade: locked with %u removals queued; the cart shows the offer again", queue_.Count() - kept);
      queue_.SetCount(kept);
      uint32_t count = 0;
      const TrdCliEntry* entries = nullptr;
      TrdCliGetOwnOffer(nullptr, &count, &entries);
      Send(GM_TRADE_CART_PLAYER, GM_TRADE_CART_CLEAR);
      for (uint32_t i = 0; i < count && entries; ++i)
        Send(GM_TRADE_CART_PLAYER, GM_TRADE_CART_ADD, entries[i].item, entries[i].quantity);
    }
    Send(GM_TRADE_CART_PLAYER, GM_TRADE_CART_FREEZE, 1);
    // The edit stops following the carried gold, so it keeps showing the locked amount.
    Send(GM_TRADE_GOLD_PLAYER, GM_GOLD_EDIT_MSG_FOLLOW, 0);
    // With a request still in flight the controls wait for its answer; EndRequest then calls
    // Refresh with state_ at LOCKED.
    if (request_ == GM_TRADE_REQ_NONE) Refresh();
  }

  // Accepts directly when there is nothing to warn about. Otherwise the dialog opens as the child
  // GM_TRADE_WARNING and the accept is sent from OnChildNotify, if the player answers yes.
  void AcceptWithWarning() {
    TextArray text(128);
    if (!GmTradeWarningText(&text)) {
      Request(GM_TRADE_REQ_ACCEPT, TrdCliAccept(), "accept");
      return;
    }
    UiCtlOpenMsgDialog(frameId, GM_TRADE_WARNING, kGmTradeStyleWarning, UiCtlMsgDlgProc, text.Data(),
                       {{kGmTradeMsgDlgYes, kGmTradeTextYes}, {kGmTradeMsgDlgNo, kGmTradeTextNo}});
  }

  // One offer as a list of names (quantities where the item counts them) and
  // its gold; null for an empty offer.
  static const wchar* OfferList(TextArray* out, bool own) {
    uint32_t gold = 0, count = 0;
    const TrdCliEntry* entries = nullptr;
    if (own)
      TrdCliGetOwnOffer(&gold, &count, &entries);
    else
      TrdCliGetPartnerOffer(&gold, &count, &entries);
    if (!gold && !count) return nullptr;
    for (uint32_t i = 0; i < count && entries; ++i) {
      if (i) TextArrayAppendId(out, kGmTradeTextListSeparator);
      const uint32_t item = entries[i].item;
      if (!GmTradeItemKnown(item)) {
        // An item without details still takes its place in the list, as the placeholder text, so
        // the list has as many entries as the offer.
        TextArrayAppendId(out, kGmTradeTextPlaceholder);
        continue;
      }
      const bool counted = ItCliGetItemData(item)->flags & kGmTradeItemFlagQuantity;
      TextArrayAppend(out, counted ? ItCliGetItemName(item, kGmTradeNameFlagsQuantity, entries[i].quantity)
                                   : ItCliGetItemName(item, kGmTradeNameFlags, 0));
    }
    if (gold) {
      if (count) TextArrayAppendId(out, kGmTradeTextListSeparator);
      TextArrayAppend(out, ItCliComposeMoneyText(gold, false));
    }
    return out->Data();
  }

  void Complete() {
    // The messages come first because they need the trade client's offers and, through Name(),
    // this window's partner_.
    TextArray partnerList(128), ownList(128);
    if (const wchar* list = OfferList(&partnerList, false))
      CommCliPostText(kGmTradeChannel, TextFormatId(kGmTradeTextCompletedPartner, 10, Name(), 11, list, 0));
    if (const wchar* list = OfferList(&ownList, true))
      CommCliPostText(kGmTradeChannel, TextFormatId(kGmTradeTextCompletedOwn, 10, Name(), 11, list, 0));
    TrdCliSetPartnerName(nullptr);
    // The frame id is copied because the parent may destroy the window while handling the
    // notification. From there on no member is read, and FrExists decides whether the frame is
    // still there to destroy.
    const FrId self = frameId;
    FrNotifyParent(self, GM_TRADE_NOTIFY_OVER, 0, 0);
    if (FrExists(self)) FrDestroy(self);
    GmTradePlaySound(kGmTradeSoundCompleted);
  }

  // The window's end after a confirmed cancel or the server's close; inside
  // the close query the framework destroys it.
  void Close(bool notify, bool destroy) {
    // Copied for the same reason as in Complete: neither the notification nor the destruction may
    // be followed by a read of a member. `notify` is false for a window still at the prompt, where
    // the partner's name was not yet given to the trade client.
    const FrId self = frameId;
    if (notify) {
      TrdCliSetPartnerName(nullptr);
      FrNotifyParent(self, GM_TRADE_NOTIFY_OVER, 0, 0);
    }
    CommCliPostText(kGmTradeChannel, TextFromId(kGmTradeTextClosed));
    if (destroy && FrExists(self)) FrDestroy(self);
    GmTradePlaySound(kGmTradeSoundClosed);
  }

  // The layout and the preferred size walk the same bands.
  void Item(int32_t id, uint32_t flags, FrRect* r, bool measure, Vec2* running, FrSizeSpec* spec = nullptr) {
    // Measuring adds to `running`, placing moves the child; both get the same flags and sizes, so
    // the measured size matches the later layout. A missing child takes no room.
    const FrId child = Child(id);
    if (!child) return;
    if (measure)
      FrMeasureInRect(child, flags, r, running, spec);
    else
      FrPlaceInRect(child, flags, r, spec);
  }
  static void Inset(FrRect* r, float amount, bool measure, Vec2* running) {
    if (measure)
      FrInsetRectAccum(FR_PLACE_MAX_Y, r, amount, running);
    else
      FrInsetRect(FR_PLACE_MAX_Y, r, amount);
  }
  float PreferredHeight(int32_t id, float width) const {
    const FrId child = Child(id);
    return child ? FrGetPreferredSize(child, Vec2{width, 0}).y : 0;
  }

  // Bands are taken from `r` in call order, so moving a call moves the control and changes what is
  // left for later ones. Hidden bands are skipped along with their gap. The gap `g` is half a line
  // height.
  void Walk(FrRect* r, bool measure, Vec2* running) {
    const float g = FrGetLineHeight(frameId) / 2;
    const float width = r->x1 - r->x0;
    FrSizeSpec button{4, kGmTradeButtonMin, 0, 0, 0, 0, 0};
    if (state_ == GM_TRADE_INVITED) {
      Item(GM_TRADE_TXT_PROMPT, kGmTradePlaceTop, r, measure, running);
      Inset(r, g, measure, running);
      Item(GM_TRADE_BTN_DECLINE, kGmTradePlaceButton, r, measure, running, &button);
      // The size record is filled in afresh before each reuse, because the framework writes
      // results into it, as the cart's x, y and out sizes below show.
      button = {4, kGmTradeButtonMin, 0, 0, 0, 0, 0};
      Item(GM_TRADE_BTN_VIEW, kGmTradePlaceButton, r, measure, running, &button);
      return;
    }
    if (Shown(GM_TRADE_TXT_PARTNER_OFFER) && Shown(GM_TRADE_GOLD_PARTNER)) {
      // The partner's row is at least 14 high: a text that prefers 11 gives 14, one that prefers
      // 20 gives 20.
      const float row = std::max(PreferredHeight(GM_TRADE_TXT_PARTNER_OFFER, width), kGmTradeRowMin);
      FrSizeSpec text{8, 0, row, 0, 0, 0, 0}, gold{8, 0, kGmTradeRowMin, 0, 0, 0, 0};
      Item(GM_TRADE_TXT_PARTNER_OFFER, kGmTradePlaceRowText, r, measure, running, &text);
      Item(GM_TRADE_GOLD_PARTNER, kGmTradePlaceRowGold, r, measure, running, &gold);
      Inset(r, g, measure, running);
    }
    if (Shown(GM_TRADE_TXT_PARTNER_MODIFYING)) Item(GM_TRADE_TXT_PARTNER_MODIFYING, kGmTradePlaceTop, r, measure, running);
    if (Shown(GM_TRADE_CART_PARTNER)) {
      FrSizeSpec cart{};
      Item(GM_TRADE_CART_PARTNER, kGmTradePlaceCart, r, measure, running, &cart);
      // The warning is an overlay, so it adds nothing to the preferred size and is skipped when
      // measuring. When placing, it needs the rectangle that the cart has just received and so
      // must follow it.
      if (!measure && Shown(GM_TRADE_TXT_WARN_MODIFIED)) {
        // The warning lies over the partner's cart, exactly.
        FrRect over{cart.x, cart.y, cart.x + cart.outWidth, cart.y + cart.outHeight};
        FrSizeSpec exact{1 | 8, cart.outWidth, cart.outHeight, 0, 0, 0, 0};
        FrPlaceInRect(Child(GM_TRADE_TXT_WARN_MODIFIED), kGmTradePlaceFill, &over, &exact);
      }
    }
    Inset(r, g, measure, running);
    if (Shown(GM_TRADE_TXT_PLAYER_OFFER) && Shown(GM_TRADE_GOLD_PLAYER)) {
      const float row =
          std::max(PreferredHeight(GM_TRADE_TXT_PLAYER_OFFER, width), PreferredHeight(GM_TRADE_GOLD_PLAYER, width));
      FrSizeSpec text{8, 0, row, 0, 0, 0, 0};
      Item(GM_TRADE_TXT_PLAYER_OFFER, kGmTradePlaceRowText, r, measure, running, &text);
      Item(GM_TRADE_GOLD_PLAYER, kGmTradePlaceRowEdit, r, measure, running);
      Inset(r, row, measure, running);
      Inset(r, g, measure, running);
    }
    Item(GM_TRADE_CART_PLAYER, kGmTradePlaceCart, r, measure, running);
    for (int32_t id : {GM_TRADE_BTN_CANCEL, GM_TRADE_BTN_MODIFY}) {
      button = {4, kGmTradeButtonMin, 0, 0, 0, 0, 0};
      Item(id, kGmTradePlaceButton, r, measure, running, &button);
    }
    button = {4, kGmTradeButtonMin, 0, 0, 0, 0, 0};
    Item(GM_TRADE_BTN_ACCEPT, kGmTradePlaceAccept, r, measure, running, &button);
  }

  // Survives the change from prompt to trading, which is how an offer made during the prompt is
  // not lost.
  uint32_t partnerFlags_ = 0;
  int32_t status_ = 0;
  uint32_t partner_ = 0;
  // Items taken out of the cart and still to be removed from the offer, oldest first; 0 asks for a
  // withdrawal alone. While request_ is REMOVE, the head belongs to that request.
  Array<uint32_t> queue_{64};
  uint32_t state_ = GM_TRADE_INVITED;
  // The request whose answer is awaited. It is set in Request and cleared in EndRequest or by an
  // immediate close.
  uint32_t request_ = GM_TRADE_REQ_NONE;
  uint32_t offered_ = 0;  // the item of the offer in flight
};

}  // namespace

// Builds the text shown before accepting, or returns null and leaves `out` untouched when no
// offered item calls for a warning. Names go into two lists, each with its own sentence.
const wchar* GmTradeWarningText(TextArray* out) {
  uint32_t count = 0;
  const TrdCliEntry* entries = nullptr;
  TrdCliGetPartnerOffer(nullptr, &count, &entries);
  TextArray listA(128), listB(128);
  for (uint32_t i = 0; i < count && entries; ++i) {
    const uint32_t item = entries[i].item;
    if (!GmTradeItemKnown(item)) continue;
    const ItCliItemData* data = ItCliGetItemData(item);
    TextArray* list = nullptr;
    // The special flag is tested first, so an item that is both special and customized is named
    // once, in the second list.
    if (data->flags & kGmTradeItemFlagSpecial)
      list = &listB;
    else if (ItCliItemIsCustomized(item))
      list = &listA;
    if (!list) continue;
    if (list->Count()) TextArrayAppendId(list, kGmTradeTextSeparator);
    TextArrayAppend(list, ItCliGetItemName(item, kGmTradeNameFlags, 0));
  }
  if (!listA.Count() && !listB.Count()) return nullptr;
  // Drops earlier contents before the parts are appended. With one customized item and no special
  // one, the result is the first warning with that name, two separators and the closing text.
  out->SetCount(0);
  for (const auto& [list, id] : {std::pair{&listA, kGmTradeTextWarnA}, std::pair{&listB, kGmTradeTextWarnB}}) {
    if (!list->Count()) continue;
    TextArrayAppendIdFormat(out, id, 10, list->Data(), 0);
    TextArrayAppendId(out, kGmTradeTextSeparator);
    TextArrayAppendId(out, kGmTradeTextSeparator);
  }
  return TextArrayAppendId(out, kGmTradeTextWarnEnd);
}

// The window's entry point: apart from the popup activation, messages are passed to the DlgTrade
// instance through UiCtlInstanceProc.
uint32_t DlgTradeProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // Message 2 ends here.
  if (msg->message == FR_MSG_POPUP_ACTIVATE) return 0;
  return UiCtlInstanceProc<DlgTrade>(msg, p1, p2);
}
