// The trader pages: the trader prices one batch at a time, so the player
// asks for a quote of the chosen item and trades only the quoted batch. The
// sell page lists the player's items the trader takes, each with the price
// the server last named for it; the buy page lists the trader's offers.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "Game/Windows/Vendor/VnApi.h"
#include "Client/Item/ItCliApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiErrorApi.h"
#include "Ui/UiGameWindowApi.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace {

constexpr uint32_t kVnTradeBtnStyle = 0x20000, kVnTradeDetailStyle = 0x1000;
constexpr uint32_t kVnTradeRowLabelStyle = 0x8000, kVnTradeRowQuantityStyle = 0x20000;
constexpr uint32_t kVnTradeRowQuantityMsg = 75, kVnTradeRowQuantityValue = 16;
constexpr uint32_t kVnTradeBuyRowDetailGoldStyle = 0x20000;
constexpr uint32_t kVnTradeGoldStyle = 0xC000, kVnTradeGoldTextStyle = 0x28000, kVnTradeListStyle = 0x20000,
                   kVnTradeListContentStyle = 0x18000;
constexpr uint32_t kVnTradeProfFirstStyle = 0xC0100, kVnTradeProfStyle = 0x40100;
constexpr uint32_t kVnTradePanelFlags = 2;
constexpr uint32_t kVnTradeColourGrey = 0xFFA0A0A0, kVnTradeColourPlain = 0xFFFFEAB8, kVnTradeColourShort = 0xFFFC423B;
constexpr uint32_t kVnTradeFlagStackable = 0x80000;
constexpr uint32_t kVnTradeTipEnd = 255, kVnTradeBtnMsgCheck = 71, kVnTradeListMsgRemove = 72;
// Upper limit of item ids in one price inquiry. SendInquiries splits a longer queue into several
// requests.
constexpr uint32_t kVnTradeInquiryMax = 16;
constexpr size_t kVnTradeInquiryReserve = 32;
constexpr uint32_t kVnTradeRefusalOfferGone = 10;
// Texts: the sell row's and buy row's price labels, the pages' buttons and help.
constexpr uint32_t kVnTradeTextQuantity = 1044, kVnTradeTextExit = 967;
constexpr uint32_t kVnTSellTextGoldLabel = 1062, kVnTSellTextGoldUnknown = 1063, kVnTSellTextQuote = 1057,
                   kVnTSellTextSell = 1045, kVnTSellTextHelp = 1058, kVnTSellTextHelpQuote = 1059;
constexpr uint32_t kVnTBuyTextGoldLabel = 1053, kVnTBuyTextGoldUnknown = 1054, kVnTBuyTextBuy = 964,
                   kVnTBuyTextQuote = 1050, kVnTBuyTextGold = 1043, kVnTBuyTextHelp = 1051,
                   kVnTBuyTextHelpOwn = 99907, kVnTBuyTextHelpQuote = 1052;
// The profession buttons, in creation order: {child, name, profession}.
struct VnTradeProfRow {
  int32_t child;
  const wchar* name;
  uint32_t profession;
};
// The pairing can't be worked out from the names: profBtn9 holds profession 9, but profBtn8 holds
// 10 and profBtn10 holds 0. VnTradeBuy::OnAttach creates the buttons from this table, and Offers
// walks it again to tick the one that matches the player's profession, so both stay in step when a
// row is changed.
constexpr VnTradeProfRow kVnTradeProfRows[] = {
    {13, u"profBtn10", 0}, {12, u"profBtn9", 9}, {11, u"profBtn8", 10}, {10, u"profBtn7", 8},
    {9, u"profBtn6", 7},   {8, u"profBtn5", 6},  {7, u"profBtn4", 5},   {6, u"profBtn3", 4},
    {5, u"profBtn2", 3},   {4, u"profBtn1", 2},  {3, u"profBtn0", 1},
};
// The sell filter's item types and data flags.
constexpr uint32_t kVnFilterFlagKept = 0x100, kVnFilterFlag20 = 0x20, kVnFilterFlagBit17 = 1u << 17,
                   kVnFilterFlagBit23 = 1u << 23;
constexpr uint32_t kVnFilterMod590None = 14;

void VnTradePlay(uint32_t sound) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(sound, name);
  UiPlaySound(name, 0);
}

// The record's batch size; 0 would leave no batch to count.
uint32_t VnTradeBatch(const VnPageRecord* rec, const char* page) {
  // Sell rows divide by the batch size and HoldsBatch compares against it, so 0 must not get past
  // this point.
  if (rec->second) return rec->second;
  LOG_AT(2, "%s: batch size 0 taken as 1", page);
  return 1;
}

FrId VnTradeText(FrId parent, uint32_t style, int32_t id, const wchar* name, uint32_t text) {
  const FrId frame = FrCreate(parent, style, id, CtlTextProc, 0, name);
  CtlTextSetText(frame, TextFromId(text));
  return frame;
}

// ---- The rows -----------------------------------------------------------------------------------
// Outside the detail box a row shows the price once the server named it,
// else a line saying it is not known.
void VnTradeRowPrice(FrId row, uint32_t price) {
  // A price of 0 means that none has been named. The amount is set in both kinds of row, but the
  // detail box is made without the label children, so the switch between gold and the unknown line
  // ends before it.
  const FrId gold = FrGetChild(row, VN_TRADE_ROW_CHILD_GOLD);
  FrSendMsg(gold, GM_GOLD_MSG_SET, price, 0);
  if (FrTestStyle(row, VN_ITEM_STYLE_DETAIL)) return;
  FrShow(gold, price ? 1 : 0);
  FrShow(FrGetChild(row, VN_TRADE_ROW_CHILD_GOLD_UNKNOWN), price ? 0 : 1);
}

// Used for list rows of both pages, which differ in the text ids alone. The unknown line is left
// as created while the row's gold starts hidden, so a new row reads as unpriced until
// VnTradeRowPrice runs with a price other than 0.
void VnTradeRowLabels(FrId row, uint32_t label, uint32_t unknown) {
  const FrId text = VnTradeText(row, kVnTradeRowLabelStyle, VN_TRADE_ROW_CHILD_GOLD_LABEL, u"TxtGoldLabel", label);
  CtlTextMlSetColor(text, kVnTradeColourGrey);
  VnTradeText(row, kVnTradeRowLabelStyle, VN_TRADE_ROW_CHILD_GOLD_UNKNOWN, u"TxtGoldUnknown", unknown);
}

// A row of the sell list, and also the sell page's detail box when it has the detail style. It
// adds the batch size to VnItem, so that the quantity text counts whole batches and the tooltip
// can describe a batch.
class VnTradeSellRow : public VnItem {
 public:
  // Static because VnTradeRowProc calls it before the row object exists; it may rely on the frame
  // and its style, not on members.
  static void MakeChildren(FrId row) {
    if (FrTestStyle(row, VN_ITEM_STYLE_DETAIL)) {
      FrCreate(row, 0, VN_TRADE_ROW_CHILD_GOLD, GmGoldProc, 0, u"Gold");
      return;
    }
    FrShow(FrCreate(row, 0, VN_TRADE_ROW_CHILD_GOLD, GmGoldProc, 0, u"Gold"), 0);
    VnTradeRowLabels(row, kVnTSellTextGoldLabel, kVnTSellTextGoldUnknown);
    const FrId text =
        FrCreate(row, kVnTradeRowQuantityStyle, VN_TRADE_ROW_CHILD_QUANTITY, CtlTextProc, 0, u"TxtQuantity");
    FrSendMsg(text, kVnTradeRowQuantityMsg, kVnTradeRowQuantityValue, 0);
  }

  // Runs with apply set to lay the row out as well, and with 0 to bring just the texts up to date,
  // as after a new batch size. The item may be gone by then, so its data and quantity are read
  // only after the existence check.
  void RefreshTexts(uint32_t apply) override {
    VnItem::RefreshTexts(apply);
    const bool held = item && ItCliItemExists(item);
    if (apply && (Detail() || held)) {
      // The detail form needs no item. A list row's form depends on the item's stackable flag, so
      // without a held item the row keeps the form it has.
      const wchar* form = Detail() ? u"VnTradeSell-Item-Detail"
                          : ItCliGetItemData(item)->flags & kVnTradeFlagStackable ? u"VnTradeSell-Item"
                                                                                  : u"VnTradeSell-Item-NonStackable";
      FrApplyForm(frame, form);
    }
    // The detail box has no quantity child and leaves here.
    const FrId text = FrGetChild(frame, VN_TRADE_ROW_CHILD_QUANTITY);
    if (!text || !held) return;
    const uint32_t quantity = ItCliGetItemQuantity(item);
    // Whole batches, rounded down: 25 items at a batch of 10 give 2, and 7 items give 0. The
    // division relies on batch being at least 1.
    const uint32_t batches = quantity / batch;
    // A count of one single item says nothing and is hidden. With batch 1, a quantity of 1 hides
    // the text and 5 shows 5; with batch 10 the text shows even for 0 or 1 batches, so the player
    // sees what is short.
    const bool shown = batch > 1 || batches > 1;
    if (shown) {
      CtlTextSetText(text, TextFormatId(kVnTradeTextQuantity, 1, batches, 0));
      // Short means less than one batch, the same limit HoldsBatch sets for the quote button: 7 of
      // 10 gets the short colour, 10 of 10 the plain one.
      CtlTextMlSetColor(text, quantity < batch ? kVnTradeColourShort : kVnTradeColourPlain);
    }
    FrShow(text, shown ? 1 : 0);
  }

  // A batch of 1 is an ordinary item and keeps the VnItem tooltip. For larger batches the tooltip
  // proc gets the item id, the batch size and an end mark, in that order.
  void SetTooltip() override {
    if (batch < 2) {
      VnItem::SetTooltip();
      return;
    }
    const uint32_t tip[3] = {item, batch, kVnTradeTipEnd};
    FrSetTooltip(frame, 0, GmTipItemBatchProc, tip, sizeof tip);
  }

  // Kept at 1 or more: it starts at 1, and VnTradeSellRowProc turns a 0 into 1 before storing it.
  uint32_t batch = 1;
};

class VnTradeBuyRow : public VnItem {
 public:
  // Unlike the sell row, this one has no quantity child. Its form doesn't depend on the item, so
  // VnTradeBuyRowProc applies it once, right after the attach.
  static void MakeChildren(FrId row) {
    if (FrTestStyle(row, VN_ITEM_STYLE_DETAIL)) {
      FrCreate(row, kVnTradeBuyRowDetailGoldStyle, VN_TRADE_ROW_CHILD_GOLD, GmGoldProc, 0, u"Gold");
      return;
    }
    FrShow(FrCreate(row, 0, VN_TRADE_ROW_CHILD_GOLD, GmGoldProc, 0, u"Gold"), 0);
    VnTradeRowLabels(row, kVnTBuyTextGoldLabel, kVnTBuyTextGoldUnknown);
  }
};

// ---- The sell page ------------------------------------------------------------------------------
enum class VnTradeState { Starting, Idle, Waiting, Shown, Sent };

// The state goes from Starting to Idle at the end of the set-up, to Waiting when a quote is asked
// for, to Shown when it arrives and to Sent when the sale goes out. Reset is the one way back to
// Idle. Replies are checked against the state and the quoted item, so a late answer to something
// the player has dropped changes nothing.
class VnTradeSell : public UiCtlInstance {
 public:
  // The state stays Starting while the children are made. Items the inventory pane reports during
  // that time are queued by Added, then asked about together by SendInquiries. Reset needs the
  // finished children, and listening for events comes last for the same reason.
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const VnPageRecord*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->kind == VN_PAGE_TRADE_SELL, "VnTradeSell: no record of page kind 13");
    if (!rec) return;
    pending_.reserve(kVnTradeInquiryReserve);
    batch_ = VnTradeBatch(rec, "VnTradeSell");
    const FrId background = FrCreate(frameId, 0, VN_TSELL_CHILD_BACKGROUND, UiCtlPanelProc, 0, u"QuoteBackground");
    FrSetHandlerFlags(background, UiCtlPanelProc, kVnTradePanelFlags, 0);
    FrSetLayer(background, -1);
    Button(VN_TSELL_CHILD_EXIT, u"BtnExit", kVnTradeTextExit);
    Button(VN_TSELL_CHILD_QUOTE, u"BtnRequestQuote", kVnTSellTextQuote);
    Button(VN_TSELL_CHILD_SELL, u"BtnSell", kVnTSellTextSell);
    // Row procs take a pointer to an item id as their datum. Item 0 makes the detail box start
    // empty; Quoted fills it later.
    const uint32_t none = 0;
    FrCreate(frameId, kVnTradeDetailStyle, VN_TSELL_CHILD_DETAIL, VnTradeSellRowProc,
             reinterpret_cast<uintptr_t>(&none), u"ItemDetail");
    // The record's first value is the category that VnTradeSellFilter switches on, so it decides
    // which of the player's items get listed.
    const VnPlayerInventoryParams params{0, VnTradeSellFilter, rec->first, VnTradeSellRowProc};
    FrCreate(frameId, 0, VN_TSELL_CHILD_INVENTORY, VnPlayerInventoryProc, reinterpret_cast<uintptr_t>(&params),
             u"PlayerInventory");
    VnTradeText(frameId, 0, VN_TSELL_CHILD_HELP, u"TxtHelp", kVnTSellTextHelp);
    VnTradeText(frameId, 0, VN_TSELL_CHILD_HELP_QUOTE, u"TxtHelpQuote", kVnTSellTextHelpQuote);
    FrApplyForm(frameId, u"VnTradeSell");
    SendInquiries();
    Reset();
    for (uint32_t event : {GameEvtCharService199::kNumber, GameEvtCharService134::kNumber,
                           GameEvtCharService205::kNumber, GameEvtCharNotice248::kNumber,
                           GameEvtInvItemLeft::kNumber, GameEvtItemChanged::kNumber})
      FrListen(frameId, event);
  }

  void OnDetach() override {
    // A quote asked for or on show is called off when the page closes. After Sent the deal is
    // already on its way, so there is no quote left to cancel.
    if (state_ == VnTradeState::Waiting || state_ == VnTradeState::Shown) ChCliCancelTransact(VN_PAGE_TRADE_SELL);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    switch (n->childId) {
      case VN_TSELL_CHILD_INVENTORY:
        // The two codes carry p1 differently: the added notice holds the item id itself, the
        // selected notice a pointer to the id, with null for no selection.
        if (n->code == VN_INV_NOTIFY_ADDED) Added(uint32_t(n->p1));
        else if (n->code == VN_INV_NOTIFY_SELECTED) Selected(n->p1 ? *reinterpret_cast<const uint32_t*>(n->p1) : 0);
        return;
      case VN_TSELL_CHILD_QUOTE:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) RequestQuote();
        return;
      case VN_TSELL_CHILD_SELL:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) Sell();
        return;
      case VN_TSELL_CHILD_EXIT:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) CtlNotifyCode6B(frameId);
        return;
      default: return;
    }
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case VN_PAGE_MSG_TAB_SWITCH: Reset(); return 0;
      case GameEvtCharService199::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharService199>(p);
        // Background price inquiries use the same page kind as the quote, so the state decides
        // whether a refusal matters: in Idle or Shown it is dropped without a message box.
        if (rec && rec->first == VN_PAGE_TRADE_SELL &&
            (state_ == VnTradeState::Waiting || state_ == VnTradeState::Sent))
          Refused(rec->second);
        return 0;
      }
      case GameEvtCharService134::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharService134>(p);
        if (!rec || rec->value != VN_PAGE_TRADE_SELL) return 0;
        // Items and prices are parallel arrays. An item whose row went away since the inquiry is
        // skipped, because Row gives 0 for it.
        for (uint32_t i = 0; i < rec->count; ++i)
          if (const FrId row = Row(rec->a[i])) FrSendMsg(row, VN_TRADE_ROW_MSG_PRICE, rec->b[i], 0);
        return 0;
      }
      case GameEvtCharService205::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharService205>(p);
        if (!rec || rec->value != VN_PAGE_TRADE_SELL || state_ != VnTradeState::Sent) return 0;
        // The row must get its price before Reset, which clears both quoted_ and price_. The list
        // then shows what the batch was just sold for.
        if (const FrId row = Row(quoted_)) FrSendMsg(row, VN_TRADE_ROW_MSG_PRICE, price_, 0);
        Reset();
        VnTradePlay(VN_SOUND_TRADE);
        return 0;
      }
      case GameEvtCharNotice248::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharNotice248>(p);
        // The item must match as well as the state. If the player asked about A, reset the page
        // and then asked about B, a late price for A must not be shown as B's.
        if (rec && state_ == VnTradeState::Waiting && rec->first == quoted_) Quoted(rec->second);
        return 0;
      }
      case GameEvtInvItemLeft::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtInvItemLeft>(p);
        if (rec) Left(rec->itemId);
        return 0;
      }
      // This event carries the item id as a plain value, not a record.
      case GameEvtItemChanged::kNumber: Changed(GameEvtValueOf<GameEvtItemChanged>(p)); return 0;
      default: return 0;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  void Button(int32_t id, const wchar* name, uint32_t text) {
    CtlBtnSetText(FrCreate(frameId, kVnTradeBtnStyle, id, UiCtlBtnProc, 0, name), TextFromId(text));
  }
  // The pane's row of an item in bags 0-4; 0 when none.
  FrId Row(uint32_t item) const {
    // The pane writes the row through the pointer. It starts at 0, so an unanswered message reads
    // as no row.
    uint32_t row = 0;
    if (item) FrSendMsg(Child(VN_TSELL_CHILD_INVENTORY), VN_INV_MSG_ROW, item, reinterpret_cast<uintptr_t>(&row));
    return FrId(row);
  }
  // The test for whether an item can be quoted at all: with a batch of 10, 9 items fail and 10
  // pass. Item 0 and items that no longer exist fail too, so callers may pass selected_ unchecked.
  bool HoldsBatch(uint32_t item) const {
    return item && ItCliItemExists(item) && ItCliGetItemQuantity(item) >= batch_;
  }

  // Gives a new row the batch size, then queues the item for a price inquiry if the pane shows it.
  // While the page is Starting the sending is left to OnAttach, so the first items share requests
  // instead of going out one at a time.
  void Added(uint32_t item) {
    const FrId row = Row(item);
    if (!row) return;
    FrSendMsg(row, VN_ITEM_MSG_QUANTITY, batch_, 0);
    FrSendMsg(row, VN_TRADE_ROW_MSG_BATCH, batch_, 0);
    uint32_t shown = 0;
    FrSendMsg(Child(VN_TSELL_CHILD_INVENTORY), VN_INV_MSG_SHOWN, item, reinterpret_cast<uintptr_t>(&shown));
    if (!shown) return;
    // A row made again (its item moved) is asked about once.
    if (std::find(pending_.begin(), pending_.end(), item) == pending_.end()) pending_.push_back(item);
    if (state_ != VnTradeState::Starting) SendInquiries();
  }

  // Up to 16 ids a request, from the end of the list; ids the sender did
  // not send stay for the next inquiry.
  void SendInquiries() {
    while (!pending_.empty()) {
      // Taking ids from the end lets the sent ones be cut off by a plain resize. With 40 pending,
      // the requests hold entries 24 to 39, then 8 to 23, then 0 to 7; if the second one fails,
      // the first 24 entries stay queued.
      const size_t n = std::min<size_t>(pending_.size(), kVnTradeInquiryMax);
      const uint32_t* ids = pending_.data() + pending_.size() - n;
      if (!ChCliSendQuoteRequest(VN_PAGE_TRADE_SELL, 1, 0, uint32_t(n), ids, 0, 0, nullptr)) {
        LOG_AT(2, "VnTradeSell: %zu price inquiries not sent, kept", pending_.size());
        return;
      }
      pending_.resize(pending_.size() - n);
    }
  }

  // Brings the page back to Idle from whatever state it is in and is safe to repeat: the cancel
  // goes out just for a quote that is waiting or shown, so a second call sends nothing. Callers
  // that still need quoted_ or price_ must read them first. The selection survives, and the quote
  // button follows it.
  void Reset() {
    if (state_ == VnTradeState::Waiting || state_ == VnTradeState::Shown) ChCliCancelTransact(VN_PAGE_TRADE_SELL);
    state_ = VnTradeState::Idle;
    quoted_ = 0;
    price_ = 0;
    const FrId detail = Child(VN_TSELL_CHILD_DETAIL);
    FrSendMsg(detail, VN_ITEM_MSG_FORGET, 0, 0);
    const FrId quote = Child(VN_TSELL_CHILD_QUOTE);
    FrShow(quote, 1);
    // The button is live only if the selected item still makes up a full batch; with nothing
    // selected the test fails on item 0.
    FrEnable(quote, HoldsBatch(selected_) ? 1 : 0);
    FrEnable(Child(VN_TSELL_CHILD_SELL), 0);
    FrShow(detail, 0);
    FrShow(Child(VN_TSELL_CHILD_HELP_QUOTE), 1);
  }

  // The new selection is remembered in every state, but a sale on its way is left alone. The Reset
  // that ends the sale then sets the quote button by the item selected last.
  void Selected(uint32_t item) {
    selected_ = item;
    if (state_ != VnTradeState::Sent && state_ != VnTradeState::Starting) Reset();
  }

  // The state changes only after the request was accepted for sending. If that fails the page
  // stays Idle with its button live, and the player can click again.
  void RequestQuote() {
    EDASSERTMSG(state_ == VnTradeState::Idle && selected_, "VnTradeSell: a quote asked for outside idle");
    if (state_ != VnTradeState::Idle || !selected_) return;
    const uint32_t item = selected_;
    if (!ChCliSendQuoteRequest(VN_PAGE_TRADE_SELL, 0, 0, 1, &item, 0, 0, nullptr)) return;
    FrEnable(Child(VN_TSELL_CHILD_QUOTE), 0);
    state_ = VnTradeState::Waiting;
    // Kept apart from selected_, which may move on while the quote or sale is still out.
    quoted_ = item;
  }

  void Quoted(uint32_t price) {
    price_ = price;
    state_ = VnTradeState::Shown;
    // The item may have left the list while the request was out. Reset then also cancels the
    // quote, since the state is already Shown.
    if (!Row(quoted_)) {
      LOG_AT(2, "VnTradeSell (item %u): a quote for an item no longer listed", quoted_);
      Reset();
      return;
    }
    const FrId detail = Child(VN_TSELL_CHILD_DETAIL);
    const uint32_t item = quoted_;
    FrSendMsg(detail, VN_ITEM_MSG_SHOW, reinterpret_cast<uintptr_t>(&item), 0);
    FrSendMsg(detail, VN_ITEM_MSG_QUANTITY, batch_, 0);
    FrSendMsg(detail, VN_TRADE_ROW_MSG_PRICE, price, 0);
    FrShow(Child(VN_TSELL_CHILD_QUOTE), 0);
    FrShow(Child(VN_TSELL_CHILD_HELP_QUOTE), 0);
    FrShow(detail, 1);
    FrEnable(Child(VN_TSELL_CHILD_SELL), 1);
  }

  // Sends the price the player was shown, not a fresh one, together with the quoted item. If the
  // send fails the state stays Shown, so the quote can be used again.
  void Sell() {
    EDASSERTMSG(state_ == VnTradeState::Shown && quoted_, "VnTradeSell: a sale without a quote");
    if (state_ != VnTradeState::Shown || !quoted_) return;
    const uint32_t item = quoted_;
    if (!ChCliSendTransact(VN_PAGE_TRADE_SELL, 0, 1, &item, nullptr, price_, 0, nullptr, nullptr)) return;
    state_ = VnTradeState::Sent;
    FrEnable(Child(VN_TSELL_CHILD_SELL), 0);
  }

  // Just one box exists at a time: a box still open from an earlier refusal is destroyed before
  // its child id is used again.
  void Refused(uint32_t code) {
    if (const FrId old = Child(VN_TSELL_CHILD_BOX)) FrDestroy(old);
    UiMessageBoxCreate(frameId, VN_TSELL_CHILD_BOX, TextFromId(VnErrorTextId(VN_PAGE_TRADE_SELL, code)), 0, 0);
    Reset();
  }

  // Handles an item that left the inventory, in two independent steps: the deal it may be part of,
  // then its place in the inquiry queue.
  void Left(uint32_t item) {
    if (!item) return;
    if (item == quoted_) {
      if (state_ == VnTradeState::Sent) {
        // The last batch went: the sale is as good as done.
        Reset();
        // Reset has made the page Idle, so a completion event that comes later fails its Sent
        // check and the sound isn't played twice.
        VnTradePlay(VN_SOUND_TRADE);
      } else if (state_ == VnTradeState::Waiting || state_ == VnTradeState::Shown) {
        Reset();
      }
    }
    const auto at = std::find(pending_.begin(), pending_.end(), item);
    if (at == pending_.end()) return;
    *at = pending_.back();
    // The last id was moved into the gap, which saves shifting the rest. Order in the queue
    // doesn't matter.
    pending_.pop_back();
  }

  // Follows changes of quantity. When Idle, the quote button is switched as the selected stack
  // reaches or falls below a batch; with a quote out, a stack that became too small drops the
  // quote.
  void Changed(uint32_t item) {
    if (!item) return;
    switch (state_) {
      case VnTradeState::Idle:
        if (item == selected_) FrEnable(Child(VN_TSELL_CHILD_QUOTE), HoldsBatch(item) ? 1 : 0);
        return;
      case VnTradeState::Sent:
        // A stack that falls below a batch after the sale was sent counts as the sale being done:
        // 15 items at a batch of 10 drop to 5. If 25 drop to 15, a full batch is still there and
        // the page waits for the completion event.
        if (item == quoted_ && !HoldsBatch(item)) {
          Reset();
          VnTradePlay(VN_SOUND_TRADE);
        }
        return;
      case VnTradeState::Waiting:
      case VnTradeState::Shown:
        if (item == quoted_ && !HoldsBatch(item)) Reset();
        return;
      case VnTradeState::Starting: return;
    }
  }

  // Ids whose price is still to be asked for, without duplicates. Left takes out items that are
  // gone, and SendInquiries empties the queue from the end.
  std::vector<uint32_t> pending_;
  // quoted_ and price_ belong to the current quote and are 0 when Idle; price_ is filled only once
  // the quote arrives. selected_ mirrors the pane's selection, and batch_ is fixed in OnAttach.
  uint32_t quoted_ = 0, price_ = 0, selected_ = 0, batch_ = 1;
  VnTradeState state_ = VnTradeState::Starting;
};

// ---- The buy page -------------------------------------------------------------------------------
class VnTradeBuy : public UiCtlInstance {
 public:
  // Reset at the end asks the list for its selection, so the view and its content must exist by
  // then. The page starts with no offers; they come with the offers event, which Offers handles.
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const VnPageRecord*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->kind == VN_PAGE_TRADE_BUY, "VnTradeBuy: no record of page kind 12");
    if (!rec) return;
    // The profession buttons, and with them the filtering in Offers, exist for this one category.
    // Elsewhere filter_ stays false and all accepted offers are left showing.
    if (rec->first == VN_TRADE_CATEGORY_PROFESSIONS) {
      bool first = true;
      for (const VnTradeProfRow& row : kVnTradeProfRows) {
        const FrId button = FrCreate(frameId, first ? kVnTradeProfFirstStyle : kVnTradeProfStyle, row.child,
                                     VnProfessionButtonProc, 0, row.name);
        FrSendMsg(button, VN_PROFESSION_MSG_SET, row.profession, 0);
        first = false;
      }
      filter_ = true;
    }
    batch_ = VnTradeBatch(rec, "VnTradeBuy");
    const FrId background = FrCreate(frameId, 0, VN_TBUY_CHILD_BACKGROUND, UiCtlPanelProc, 0, u"QuoteBackground");
    FrSetHandlerFlags(background, UiCtlPanelProc, kVnTradePanelFlags, 0);
    FrSetLayer(background, -1);
    Button(VN_TBUY_CHILD_BUY, u"BtnBuy", kVnTBuyTextBuy);
    Button(VN_TBUY_CHILD_EXIT, u"BtnExit", kVnTradeTextExit);
    Button(VN_TBUY_CHILD_QUOTE, u"BtnRequestQuote", kVnTBuyTextQuote);
    FrCreate(frameId, kVnTradeGoldStyle, VN_TBUY_CHILD_GOLD, GmGoldProc, 0, u"GoldInv");
    const uint32_t none = 0;
    FrCreate(frameId, kVnTradeDetailStyle, VN_TBUY_CHILD_DETAIL, VnTradeBuyRowProc, reinterpret_cast<uintptr_t>(&none),
             u"ItemDetail");
    const FrId view = FrCreate(frameId, kVnTradeListStyle, VN_TBUY_CHILD_LIST, UiCtlViewProc, 0, u"ListItems");
    CtlViewCreateContent(view, kVnTradeListContentStyle, CtlFrameListSelectProc, 0);
    FrAddHandler(view, UiCtlPanelProc, 0);
    CtlTextMlSetColor(VnTradeText(frameId, kVnTradeGoldTextStyle, VN_TBUY_CHILD_GOLD_TEXT, u"TxtGoldLabel",
                                  kVnTBuyTextGold),
                      kVnTradeColourPlain);
    VnTradeText(frameId, 0, VN_TBUY_CHILD_HELP, u"TxtHelp",
                rec->first == VN_TRADE_CATEGORY_OWN_HELP ? kVnTBuyTextHelpOwn : kVnTBuyTextHelp);
    VnTradeText(frameId, 0, VN_TBUY_CHILD_HELP_QUOTE, u"TxtHelpQuote", kVnTBuyTextHelpQuote);
    FrApplyForm(frameId, u"VnTradeBuy");
    Reset();
    for (uint32_t event : {GameEvtCharService199::kNumber, GameEvtCharService134::kNumber,
                           GameEvtCharService205::kNumber, GameEvtCharNotice248::kNumber,
                           GameEvtInvCarriedGold::kNumber})
      FrListen(frameId, event);
  }

  void OnDetach() override {
    if (state_ == VnTradeState::Waiting || state_ == VnTradeState::Shown) ChCliCancelTransact(VN_PAGE_TRADE_BUY);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    // The button itself is asked for its profession, so this code needs nothing but the range of
    // child ids.
    if (n->childId >= VN_TBUY_CHILD_PROFESSION_FIRST && n->childId <= VN_TBUY_CHILD_PROFESSION_LAST) {
      if (n->code == CTL_NOTIFY_BTN_CHECKED) {
        uint32_t profession = 0;
        FrSendMsg(Child(n->childId), VN_PROFESSION_MSG_GET, reinterpret_cast<uintptr_t>(&profession), 0);
        Filter(profession);
      }
      return;
    }
    switch (n->childId) {
      case VN_TBUY_CHILD_LIST:
        if (n->code == CTL_NOTIFY_FLIST_DESELECTED) {
          // Losing the selection drops a quote that is waiting or shown. A purchase already sent
          // goes on, because its result is still needed.
          if (state_ != VnTradeState::Sent) Reset();
        } else if (n->code == CTL_NOTIFY_FLIST_SELECTED && state_ == VnTradeState::Idle) {
          // Only an idle page asks for a quote.
          FrEnable(Child(VN_TBUY_CHILD_QUOTE), 1);
        }
        return;
      case VN_TBUY_CHILD_QUOTE:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) RequestQuote();
        return;
      case VN_TBUY_CHILD_BUY:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) Buy();
        return;
      case VN_TBUY_CHILD_EXIT:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) CtlNotifyCode6B(frameId);
        return;
      default: return;
    }
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case VN_PAGE_MSG_TAB_SWITCH: Reset(); return 0;
      case GameEvtCharService199::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharService199>(p);
        if (rec && rec->first == VN_PAGE_TRADE_BUY &&
            (state_ == VnTradeState::Waiting || state_ == VnTradeState::Sent))
          Refused(rec->second);
        return 0;
      }
      case GameEvtCharService134::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharService134>(p);
        // For this page the event brings the whole list of offers, where the sell page takes it as
        // prices for rows it already has.
        if (rec && rec->value == VN_PAGE_TRADE_BUY) Offers(rec);
        return 0;
      }
      case GameEvtCharService205::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharService205>(p);
        if (!rec || rec->value != VN_PAGE_TRADE_BUY || state_ != VnTradeState::Sent) return 0;
        // The price goes to the row before Reset clears it. A missing row doesn't stop the rest:
        // the purchase is done, so the page still resets and plays the sound.
        if (const FrId row = Row(quoted_)) FrSendMsg(row, VN_TRADE_ROW_MSG_PRICE, price_, 0);
        else LOG_AT(2, "VnTradeBuy (item %u): a purchase done for an offer no longer listed", quoted_);
        Reset();
        VnTradePlay(VN_SOUND_TRADE);
        return 0;
      }
      case GameEvtCharNotice248::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharNotice248>(p);
        if (rec && state_ == VnTradeState::Waiting && rec->first == quoted_) Quoted(rec->second);
        return 0;
      }
      case GameEvtInvCarriedGold::kNumber:
        // Gold can change while a quote is on show: at a price of 100, going from 90 to 120
        // enables the button and dropping back disables it. In other states the button stays off.
        if (state_ == VnTradeState::Shown) FrEnable(Child(VN_TBUY_CHILD_BUY), GmGoldPlayerCarried() >= price_ ? 1 : 0);
        return 0;
      default: return 0;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  FrId List() const { return CtlViewGetContent(Child(VN_TBUY_CHILD_LIST)); }
  // List rows use the item id as their child id, so finding a row is a direct lookup and the
  // selected child is the selected item.
  FrId Row(uint32_t item) const { return item ? CtlFrameListGetItem(List(), int32_t(item)) : 0; }
  void Button(int32_t id, const wchar* name, uint32_t text) {
    CtlBtnSetText(FrCreate(frameId, kVnTradeBtnStyle, id, UiCtlBtnProc, 0, name), TextFromId(text));
  }
  // Through the list, which passes a removed row's selection on.
  void Remove(int32_t child) { FrSendMsg(List(), kVnTradeListMsgRemove, uintptr_t(child), 0); }
  // Gives 0 when nothing is selected. The page asks the list each time and keeps no copy that
  // could fall behind when rows are removed.
  uint32_t Selection() const {
    int32_t child = 0;
    return CtlFrameListGetSelection(List(), &child) ? uint32_t(child) : 0;
  }

  void Reset() {
    if (state_ == VnTradeState::Waiting || state_ == VnTradeState::Shown) ChCliCancelTransact(VN_PAGE_TRADE_BUY);
    state_ = VnTradeState::Idle;
    quoted_ = 0;
    price_ = 0;
    const FrId detail = Child(VN_TBUY_CHILD_DETAIL);
    FrSendMsg(detail, VN_ITEM_MSG_FORGET, 0, 0);
    FrEnable(Child(VN_TBUY_CHILD_BUY), 0);
    const FrId quote = Child(VN_TBUY_CHILD_QUOTE);
    FrShow(quote, 1);
    FrEnable(quote, Selection() ? 1 : 0);
    FrShow(detail, 0);
    FrShow(Child(VN_TBUY_CHILD_HELP_QUOTE), 1);
  }

  // Replaces the whole list. Reset comes first, so a quote for an old offer is cancelled before
  // its row goes. Then the old rows are removed, the new ones added with batch and price, and the
  // profession filter is put back.
  void Offers(const GameEvtCharServiceTradeRec* rec) {
    Reset();
    const FrId list = List();
    int32_t child = 0;
    while (CtlFrameListStep(list, CTL_FLIST_FIRST, 0, &child)) Remove(child);
    for (uint32_t i = 0; i < rec->count; ++i) {
      uint32_t item = rec->a[i];
      // The id becomes a signed child id in the list, so values above INT32_MAX can't be used.
      // Item 0 would clash with the meaning of no selection.
      if (!item || !ItCliItemExists(item) || item > uint32_t(INT32_MAX)) {
        LOG_AT(2, "VnTradeBuy (item %u): an offer the client does not hold", item);
        continue;
      }
      // An item named twice keeps its first row and first price.
      if (Row(item)) continue;
      const FrId row = CtlFrameListAddFrame(list, 0, int32_t(item), VnTradeBuyRowProc, reinterpret_cast<uintptr_t>(&item));
      FrSendMsg(row, VN_ITEM_MSG_QUANTITY, batch_, 0);
      FrSendMsg(row, VN_TRADE_ROW_MSG_PRICE, rec->b[i], 0);
    }
    if (!filter_) return;
    // A new list ticks the player's button alone, whichever the player chose before.
    const uint32_t own = ChCliAgentSortedFindA(ChCliGetPlayerChar());
    bool found = false;
    for (const VnTradeProfRow& row : kVnTradeProfRows) {
      FrSendMsg(Child(row.child), kVnTradeBtnMsgCheck, row.profession == own ? 1 : 0, 0);
      found = found || row.profession == own;
    }
    if (found) Filter(own);
    else LOG_AT(2, "VnTradeBuy: the player's profession %u has no button", own);
  }

  // Profession 0 stands for the offers of no profession and those of any.
  void Filter(uint32_t profession) {
    const FrId list = List();
    int32_t child = 0;
    // child is both the position to continue from and the place where the step writes the next
    // one. Rows are hidden, not removed, so another button can show them again without new offers
    // from the server.
    for (FrId row = CtlFrameListStep(list, CTL_FLIST_FIRST, 0, &child); row;
         row = CtlFrameListStep(list, CTL_FLIST_NEXT, child, &child)) {
      const uint32_t own = ItCliGetItemProfession(uint32_t(child));
      const bool shown = profession ? own == profession : own == 0 || own == VN_PROFESSION_NONE;
      CtlFrameListShowItem(list, child, shown ? 1 : 0);
    }
  }

  // Unlike the sale, the item goes in the last list of the request, with the first list empty, as
  // it is the trader's item that is wanted. The item is fixed in quoted_ only once the request is
  // out.
  void RequestQuote() {
    const uint32_t item = Selection();
    EDASSERTMSG(state_ == VnTradeState::Idle && item, "VnTradeBuy: a quote asked for outside idle");
    if (state_ != VnTradeState::Idle || !item) return;
    if (!ChCliSendQuoteRequest(VN_PAGE_TRADE_BUY, 0, 0, 0, nullptr, 0, 1, &item)) return;
    FrEnable(Child(VN_TBUY_CHILD_QUOTE), 0);
    state_ = VnTradeState::Waiting;
    quoted_ = item;
  }

  void Quoted(uint32_t price) {
    state_ = VnTradeState::Shown;
    price_ = price;
    // The offers may have been replaced or the row removed meanwhile; without a row there is
    // nothing to buy and the quote is given up.
    if (!Row(quoted_)) {
      LOG_AT(2, "VnTradeBuy (item %u): a quote for an offer no longer listed", quoted_);
      Reset();
      return;
    }
    const FrId detail = Child(VN_TBUY_CHILD_DETAIL);
    const uint32_t item = quoted_;
    FrSendMsg(detail, VN_ITEM_MSG_SHOW, reinterpret_cast<uintptr_t>(&item), 0);
    FrSendMsg(detail, VN_ITEM_MSG_QUANTITY, batch_, 0);
    FrSendMsg(detail, VN_TRADE_ROW_MSG_PRICE, price, 0);
    FrShow(Child(VN_TBUY_CHILD_QUOTE), 0);
    FrShow(Child(VN_TBUY_CHILD_HELP_QUOTE), 0);
    FrShow(detail, 1);
    // The button needs the full price in carried gold; an equal amount is enough. The carried gold
    // event repeats this test while the quote is on show.
    FrEnable(Child(VN_TBUY_CHILD_BUY), GmGoldPlayerCarried() >= price ? 1 : 0);
  }

  void Buy() {
    EDASSERTMSG(state_ == VnTradeState::Shown && quoted_, "VnTradeBuy: a purchase without a quote");
    if (state_ != VnTradeState::Shown || !quoted_) return;
    const uint32_t item = quoted_;
    // The mirror of the sale: here the price stands on the player's side and the item on the
    // trader's. A failed send leaves the quote on show.
    if (!ChCliSendTransact(VN_PAGE_TRADE_BUY, price_, 0, nullptr, nullptr, 0, 1, &item, nullptr)) return;
    state_ = VnTradeState::Sent;
    FrEnable(Child(VN_TBUY_CHILD_BUY), 0);
  }

  // Code 10: the offer is gone, whether a quote or the purchase was out.
  void Refused(uint32_t code) {
    // Saved first because Reset clears quoted_, and the id is still needed to find and remove the
    // row.
    const uint32_t item = quoted_;
    if (const FrId old = Child(VN_TBUY_CHILD_BOX)) FrDestroy(old);
    Reset();
    if (code == kVnTradeRefusalOfferGone && Row(item)) {
      Remove(int32_t(item));
      // The quote button follows what is left selected.
      Reset();
    }
    UiMessageBoxCreate(frameId, VN_TBUY_CHILD_BOX, TextFromId(VnErrorTextId(VN_PAGE_TRADE_BUY, code)), 0, 0);
  }

  uint32_t quoted_ = 0, price_ = 0, batch_ = 1;
  // Set once in OnAttach, when the profession buttons are made. Offers must not touch those
  // buttons without it.
  bool filter_ = false;
  VnTradeState state_ = VnTradeState::Starting;
};

// Message handling shared by both row classes. Price messages work on the frame's children and
// need no object; what isn't handled here goes on to VnItemProc.
template <class Row>
uint32_t VnTradeRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      // The children come before the object, so that they already exist when VnItemAttach takes
      // the object over. The object is built in memory from VnItemAlloc and must not be freed with
      // a plain delete.
      Row::MakeChildren(msg->frameId);
      VnItemAttach(msg, new (VnItemAlloc(sizeof(Row))) Row(), p1);
      return 0;
    }
    case FR_MSG_DETACH: VnItemDetach(msg); return 0;
    // Children notify while the row makes them, before its object is attached.
    case FR_MSG_CHILD_NOTIFY: return FrCallNextProc(msg, p1, p2);
    case VN_TRADE_ROW_MSG_PRICE: VnTradeRowPrice(msg->frameId, uint32_t(p1)); return 0;
    default: return VnItemProc(msg, p1, p2);
  }
}

}  // namespace

// Returns 0 for an item the trader of this category takes and 1 for one to leave out. Unknown
// categories and items that don't exist give 1, so nothing is offered for sale by mistake.
uint32_t VnTradeSellFilter(uint32_t item, uintptr_t category) {
  if (!item || !ItCliItemExists(item)) return 1;
  const ItCliItemData* data = ItCliGetItemData(item);
  const uint32_t type = data->type, flags = data->flags;
  switch (category) {
    case 10: {
      if (type != 10 || (flags & kVnFilterFlagKept)) return 1;
      uint32_t value = 0;
      const int32_t dye = int32_t(ItCliGetItemMod590(item, &value));
      // The first value decides and the one written to value isn't used. Negative results, 2 to 13
      // and 15 upwards are taken; 0, 1 and 14 are left out.
      return dye < 0 || (dye > 1 && uint32_t(dye) != kVnFilterMod590None) ? 0 : 1;
    }
    // Categories 11 and 258 both take type 11 but split on flag 0x20: this one needs it set, 258
    // needs it clear, so no item is listed under both.
    case 11: return type == 11 && !(flags & kVnFilterFlagKept) && (flags & kVnFilterFlag20) ? 0 : 1;
    case 14: return type == 14 ? 0 : 1;
    case 31: return type == 31 ? 0 : 1;
    // Type 8 alone isn't enough: the item must also have a mod 603 value of 0 and bit 23 clear.
    case 257: return type == 8 && ItCliGetItemMod603(item) == 0 && !(flags & kVnFilterFlagBit23) ? 0 : 1;
    case 258:
      return type == 11 && !(flags & (kVnFilterFlagKept | kVnFilterFlag20 | kVnFilterFlagBit17)) ? 0 : 1;
    default: return 1;
  }
}

// The batch message is handled here and not in the shared template, because buy rows have no batch
// member. The cast goes through VnItem, the type the frame's user data is read as, and holds only
// for frames run by this proc.
uint32_t VnTradeSellRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == VN_TRADE_ROW_MSG_BATCH) {
    auto* row = static_cast<VnTradeSellRow*>(reinterpret_cast<VnItem*>(*msg->userData));
    EDASSERTMSG(row, "VnTradeSellRow: no object");
    if (!row) return 0;
    row->batch = p1 ? uint32_t(p1) : 1;
    // Both the tooltip and the quantity text are worked out from batch, so they are renewed after
    // it is stored. Passing 0 leaves the row's form alone.
    row->SetTooltip();
    row->RefreshTexts(0);
    return 0;
  }
  return VnTradeRowProc<VnTradeSellRow>(msg, p1, p2);
}

// The attach is caught here because the form has to be applied after the shared code has made the
// children it lays out.
uint32_t VnTradeBuyRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_ATTACH) {
    VnTradeRowProc<VnTradeBuyRow>(msg, p1, p2);
    FrApplyForm(msg->frameId,
                FrTestStyle(msg->frameId, VN_ITEM_STYLE_DETAIL) ? u"VnTradeBuy-Item-Detail" : u"VnTradeBuy-Item");
    return 0;
  }
  return VnTradeRowProc<VnTradeBuyRow>(msg, p1, p2);
}

uint32_t VnTradeSellProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<VnTradeSell>(msg, p1, p2);
}

uint32_t VnTradeBuyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<VnTradeBuy>(msg, p1, p2);
}
