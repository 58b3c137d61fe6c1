// The checkout page (the cart's lines, the payment and billing forms and the
// order totals, with the cart quote that prices them), the order totals panel
// and the order confirmation page.
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Store/StoreFrameApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiErrorApi.h"

#include <algorithm>
#include <iterator>

namespace {

StoreShopCart* StoreCheckoutCart() {
  StoreShopCart* cart = nullptr;
  FrBroadcastMsg(STORE_MSG_GET_CART, reinterpret_cast<uintptr_t>(&cart), 0);
  return cart;
}

// ---- Order totals ----
constexpr uint32_t kCoTotalsLabels[5] = {34893, 34885, 34880, 34883, 34881};
// Rows from the top: {label child, price child}.
constexpr int32_t kCoTotalsRows[5][2] = {{7, 2}, {6, 1}, {5, 0}, {8, 3}, {9, 4}};

class StoreOrderTotals : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    const StorePriceRecord none = {};
    for (int32_t c = 0; c < 5; ++c)
      FrCreate(frameId, 0, c, StorePriceTextProc, reinterpret_cast<uintptr_t>(&none), nullptr);
    for (int32_t c = 0; c < 5; ++c) {
      const FrId label =
          FrCreate(frameId, 0, 5 + c, CtlTextProc, reinterpret_cast<uintptr_t>(TextFromId(kCoTotalsLabels[c])), nullptr);
      FrSetMouseMask(label, 0, ~0u);
    }
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message != STORE_TOTALS_MSG_SET || !p) return 0;
    const auto& r = *reinterpret_cast<const StoreCartReply*>(p);
    const uint32_t currency = StoreCartReplyCurrency(r);
    // Price 2 the subtotal, 1 the second amount, 0 the third, 3 the fourth, 4 the total.
    Set(2, currency, StoreCartReplyAmount(r, 0), true);
    Set(1, currency, StoreCartReplyAmount(r, 1), false);
    Set(0, currency, StoreCartReplyAmount(r, 2), false);
    Set(3, currency, StoreCartReplyAmount(r, 3), false);
    Set(4, currency, StoreCartReplyAmount(r, 4), true);
    FrRequestLayout(frameId);
    if (const FrId parent = FrGetParent(frameId)) FrRequestLayout(parent);
    FrInvalidate(frameId);
    return 0;
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    // The labels as wide as the widest needs, the prices the rest: a price
    // given no more than its measured width may wrap its amount.
    const float h = FrGetLineHeight(frameId) / 2, a = WidestPrice();
    const float labelW = std::max(0.0f, std::min(WidestLabel(), size[0] - a - h));
    const float priceW = std::max(0.0f, size[0] - labelW - h);
    float top = size[1];
    for (const auto& row : kCoTotalsRows) {
      const FrId label = FrGetChild(frameId, row[0]), price = FrGetChild(frameId, row[1]);
      if (!FrIsVisible(price)) continue;
      const float lh = FrGetPreferredSize(label, {labelW, 0}).y, ph = FrGetPreferredSize(price, {priceW, 0}).y;
      FrSetRect(label, {0, top - lh}, {labelW, lh});
      FrSetRect(price, {labelW + h, top - ph}, {priceW, ph});
      top -= std::max(lh, ph) + h;
    }
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    const float h = FrGetLineHeight(frameId) / 2;
    float width = 0, height = h;
    for (const auto& row : kCoTotalsRows) {
      const FrId label = FrGetChild(frameId, row[0]), price = FrGetChild(frameId, row[1]);
      if (!FrIsVisible(price)) continue;
      const Vec2 l = FrGetPreferredSize(label, {0, 0}), q = FrGetPreferredSize(price, {0, 0});
      height += std::max(l.y, q.y) + h;
    }
    width = WidestLabel() + WidestPrice();
    *rec->answer = {width + 3 * h, height};
  }

 private:
  void Set(int32_t price, uint32_t currency, float value, bool always) {
    const bool shown = always || value > 0;
    StorePriceRecord r = {};
    r.currency = currency;
    if (shown && currency < STORE_CURRENCIES) r.prices[currency] = value;
    const FrId text = FrGetChild(frameId, price);
    CtlSendMsg(text, STORE_PRICE_MSG_SET, reinterpret_cast<uintptr_t>(&r));
    FrShow(text, shown);
    FrShow(FrGetChild(frameId, 5 + price), shown);
  }

  float WidestLabel() const {
    float w = 0;
    for (const auto& row : kCoTotalsRows)
      if (FrIsVisible(FrGetChild(frameId, row[1])))
        w = std::max(w, FrGetPreferredSize(FrGetChild(frameId, row[0]), {0, 0}).x);
    return w;
  }

  float WidestPrice() const {
    float a = 0;
    for (int32_t c = 0; c < 5; ++c)
      if (const FrId price = FrGetChild(frameId, c); FrIsVisible(price))
        a = std::max(a, FrGetPreferredSize(price, {0, 0}).x);
    return a;
  }
};

// ---- Checkout page ----
constexpr int32_t kCoList = 0, kCoPayment = 1, kCoBilling = 2, kCoTotals = 3, kCoCaption = 4;
constexpr uint32_t kCoCaptionText = 37711;
constexpr uint32_t kCoQuoteEvent = 60, kCoQuoteNotReady = 34;
constexpr float kCoQuoteRetry = 1.0f;
// A server that never gets the quote ready is not asked forever: after this
// many answers of "not ready" the page stops asking (and says so in the log).
constexpr uint32_t kCoQuoteRetries = 10;
constexpr uint32_t kCoNotifyReady = 6, kCoNotifyIdle = 7, kCoDialogRetry = 7;
constexpr uint32_t kCoMsgQuoteAgain = 71;

// The cart's lines in cart order as product ids and quantities, at most
// `max`; with `skipZero` a line of quantity 0 is left out. Answers how many
// were written; `hadZero` whether a line had quantity 0.
uint32_t StoreCheckoutLines(const StoreShopCart& cart, bool skipZero, uint32_t* ids, uint32_t* counts, uint32_t max,
                            bool* hadZero) {
  uint32_t n = 0;
  *hadZero = false;
  for (const StoreCartLine& line : cart.lines) {
    if (line.quantity == 0) *hadZero = true;
    if ((skipZero && line.quantity == 0) || n == max) continue;
    ids[n] = StoreProductIdOf(line.item->index);
    counts[n] = line.quantity;
    ++n;
  }
  return n;
}

class StoreCheckout : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    FrCreate(frameId, STORE_CART_LIST_CHECKOUT | 0x300, kCoList, StoreCartListProc, 0, u"CartList");
    FrCreate(frameId, 0, kCoPayment, StorePaymentFormProc, 0, u"Payment");
    FrCreate(frameId, 0, kCoBilling, StoreBillingAddressProc, 0, u"Billing");
    FrCreate(frameId, 0, kCoTotals, StoreOrderTotalsProc, 0, u"Totals");
    const FrId caption =
        FrCreate(frameId, 0, kCoCaption, CtlTextProc, reinterpret_cast<uintptr_t>(TextFromId(kCoCaptionText)), nullptr);
    FrSetMouseMask(caption, 0, ~0u);
    for (int32_t c : {kCoPayment, kCoBilling, kCoTotals}) FrAddHandler(FrGetChild(frameId, c), StoreFrameBorderHook, 0);
    FrListen(frameId, FR_BCAST_POSTED);
    FrListen(frameId, STORE_MSG_PURCHASE_DONE);
    Change(0, STORE_READY_QUOTE);
    FrSetTimer(frameId, STORE_CHECKOUT_TIMER_QUOTE, 0);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case STORE_CTL_FILL:
        if (p) Fill(reinterpret_cast<StorePurchaseRecord*>(p));
        return 0;
      case kCoMsgQuoteAgain:
        // The cart changed: the quotes on their way price the cart before.
        stale_ = pending_;
        Change(0, STORE_READY_QUOTE);
        FrRestartTimer(frameId, STORE_CHECKOUT_TIMER_QUOTE, kCoQuoteRetry);
        return 0;
      case STORE_MSG_PURCHASE_DONE:
        FrEnable(FrGetChild(frameId, kCoList), 1);
        if (p == 1) {
          Change(0, STORE_READY_PAYMENT | STORE_READY_LINES);
          FrSendMsg(FrGetChild(frameId, kCoPayment), STORE_PAY_MSG_RESET, 0, 0);
        }
        return 0;
      default:
        return 0;
    }
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    if ((n->childId == kCoPayment || n->childId == kCoBilling) && n->code == STORE_FORM_NOTIFY_VALID) {
      const uint32_t bit = n->childId == kCoPayment ? STORE_READY_PAYMENT : STORE_READY_ADDRESS;
      n->p1 ? Change(bit, 0) : Change(0, bit);
      FrRestartTimer(frameId, STORE_CHECKOUT_TIMER_IDLE, STORE_CHECKOUT_IDLE_SECONDS);
    } else if (n->childId == STORE_CHECKOUT_CHILD_ERROR && n->code == kCoDialogRetry) {
      Quote();
    }
  }

  void OnTimer(uintptr_t p) override {
    const auto* t = reinterpret_cast<const FrTimerRec*>(p);
    if (!t) return;
    if (t->id == STORE_CHECKOUT_TIMER_QUOTE) {
      FrKillTimer(frameId, STORE_CHECKOUT_TIMER_QUOTE);
      Quote();
    } else if (t->id == STORE_CHECKOUT_TIMER_IDLE) {
      FrKillTimer(frameId, STORE_CHECKOUT_TIMER_IDLE);
      FrNotifyParent(frameId, kCoNotifyIdle, 0, 0);
    }
  }

  void OnNetEvent(uintptr_t p) override {
    if (p) OnQuote(*reinterpret_cast<const FrPostedRec*>(p));
  }

  // From the bottom up: the two forms side by side, the caption, then the
  // totals at the right with the cart list left of them up to the top.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    const float w = size[0], line = FrGetLineHeight(frameId);
    const float half = std::max(0.0f, (w - line) / 2);
    const FrId pay = Child(kCoPayment), bill = Child(kCoBilling);
    const float formsH = std::max(FrGetPreferredSize(pay, {half, 0}).y, FrGetPreferredSize(bill, {half, 0}).y);
    FrSetRect(pay, {0, 0}, {half, formsH});
    FrSetRect(bill, {w - half, 0}, {half, formsH});
    const Vec2 caption = FrGetPreferredSize(Child(kCoCaption), {0, 0});
    const float captionY = formsH + line;
    FrSetRect(Child(kCoCaption), {0, captionY}, caption);
    const float bottom = captionY + caption.y + line;
    const Vec2 totals = FrGetPreferredSize(Child(kCoTotals), {0, 0});
    FrSetRect(Child(kCoTotals), {w - totals.x, bottom}, totals);
    FrSetRect(Child(kCoList), {0, bottom},
              {std::max(1.0f, w - totals.x - line), std::max(1.0f, size[1] - bottom)});
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  // Sets `on` and clears `off`; a changed mask tells the window whether the
  // page is ready.
  void Change(uint32_t on, uint32_t off) {
    const uint32_t before = ready_;
    ready_ = (ready_ | on) & ~off;
    if (ready_ != before) FrNotifyParent(frameId, kCoNotifyReady, ready_ == STORE_READY_ALL ? 1 : 0, 0);
  }

  void Quote() {
    const StoreShopCart* cart = StoreCheckoutCart();
    if (!cart) return;
    uint32_t ids[GC_CART_MAX], counts[GC_CART_MAX];
    bool hadZero = false;
    const uint32_t n = StoreCheckoutLines(*cart, true, ids, counts, GC_CART_MAX, &hadZero);
    hadZero ? Change(0, STORE_READY_LINES) : Change(STORE_READY_LINES, 0);
    if (n) {
      ++pending_;
      return GcStoreRequestQuote(n, ids, counts);
    }
    StoreCartReply zero{};
    zero.totals[1] = cart->currency;
    CtlSendMsg(Child(kCoTotals), STORE_TOTALS_MSG_SET, reinterpret_cast<uintptr_t>(&zero));
  }

  void OnQuote(const FrPostedRec& posted) {
    if (posted.words[0] != kCoQuoteEvent) return;
    // Replies come in the order their quotes were sent: each answers the
    // oldest on its way. One nobody asked for, or one for the cart before a
    // change, prices nothing.
    if (!pending_) return (void)LogMsg(1, "StoreCheckout: a quote reply nobody asked for; dropped");
    --pending_;
    if (stale_) {
      --stale_;
      return (void)LogMsg(1, "StoreCheckout: a quote reply for the cart before a change; dropped");
    }
    if (!StoreFramePageHears(frameId, STORE_CHILD_CHECKOUT)) return;
    StoreCartReply reply{};
    if (!StoreQuoteRead(posted, &reply)) return;
    if (reply.result != kCoQuoteNotReady) notReady_ = 0;
    if (reply.result == 0) {
      Change(STORE_READY_QUOTE, 0);
      CtlSendMsg(Child(kCoTotals), STORE_TOTALS_MSG_SET, reinterpret_cast<uintptr_t>(&reply));
      FrSendMsg(Child(kCoPayment), STORE_PAY_MSG_METHODS, reinterpret_cast<uintptr_t>(&reply), 0);
    } else if (reply.result == kCoQuoteNotReady) {
      Change(0, STORE_READY_QUOTE);
      if (++notReady_ > kCoQuoteRetries)
        return (void)LogMsg(1, "StoreCheckout: the quote still not ready after %u answers; not asked again",
                            kCoQuoteRetries);
      FrRestartTimer(frameId, STORE_CHECKOUT_TIMER_QUOTE, kCoQuoteRetry);
    } else {
      if (const FrId old = Child(STORE_CHECKOUT_CHILD_ERROR)) FrDestroy(old);
      UiErrorRecord rec{};
      rec.code = reply.result;
      UiErrorShowDialog(frameId, STORE_CHECKOUT_CHILD_ERROR, kCoQuoteEvent, &rec);
    }
  }

  // Every line in cart order (quantity 0 too: the page is not ready with
  // one), then the payment form's fields, then the address form's.
  void Fill(StorePurchaseRecord* rec) {
    if (const StoreShopCart* cart = StoreCheckoutCart()) {
      bool hadZero = false;
      rec->lineCount = StoreCheckoutLines(*cart, false, rec->productIds, rec->quantities,
                                          uint32_t(std::size(rec->productIds)), &hadZero);
    }
    FrSendMsg(Child(kCoPayment), STORE_PAY_MSG_WRITE, reinterpret_cast<uintptr_t>(rec), 0);
    FrSendMsg(Child(kCoBilling), STORE_BILL_MSG_WRITE, reinterpret_cast<uintptr_t>(rec), 0);
    FrEnable(Child(kCoList), 0);
    FrRestartTimer(frameId, STORE_CHECKOUT_TIMER_IDLE, STORE_CHECKOUT_IDLE_SECONDS);
  }

  uint32_t ready_ = 0;
  uint32_t notReady_ = 0;  // "not ready" answers in a row
  uint32_t pending_ = 0;   // quotes sent whose replies are still to come
  uint32_t stale_ = 0;     // the oldest of them, asked for before the cart changed
};

// ---- Order confirmation ----
constexpr int32_t kCoConfirmContinue = 0, kCoConfirmClose = 1, kCoConfirmText = 2, kCoConfirmTotals = 3;
constexpr uint32_t kCoConfirmBtnStyle = 0x20300;
constexpr float kCoConfirmButtonWidth = 240;
constexpr uint32_t kCoConfirmContinueText = 38394, kCoConfirmCloseText = 38393, kCoConfirmOrderText = 34894;
constexpr uint32_t kCoTextParamLiteral = 7;
constexpr uint32_t kCoNotifyContinue = 7, kCoNotifyClose = 6;

class StoreConfirmPage : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    const FrId text = FrCreate(frameId, 0, kCoConfirmText, CtlTextProc, 0, nullptr);
    FrSetMouseMask(text, 0, ~0u);
    FrCreate(frameId, 0, kCoConfirmTotals, StoreOrderTotalsProc, 0, nullptr);
    FrCreate(frameId, kCoConfirmBtnStyle, kCoConfirmContinue, UiCtlBtnProc,
             reinterpret_cast<uintptr_t>(TextFromId(kCoConfirmContinueText)), nullptr);
    FrCreate(frameId, kCoConfirmBtnStyle, kCoConfirmClose, UiCtlBtnProc,
             reinterpret_cast<uintptr_t>(TextFromId(kCoConfirmCloseText)), nullptr);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message != STORE_CTL_FILL || !p) return 0;
    const auto& rec = *reinterpret_cast<const GcStoreTotalsRecord*>(p);
    wchar number[16];
    StrPrintfW(number, std::size(number), u"%d", int32_t(rec.words[2]));
    CtlTextSetText(FrGetChild(frameId, kCoConfirmText), TextFormatId(kCoConfirmOrderText, kCoTextParamLiteral, number, 0));
    // The purchase reply has the quote's words up to the total.
    StoreCartReply totals{};
    totals.result = rec.result;
    std::copy(std::begin(rec.words), std::end(rec.words), std::begin(totals.totals));
    CtlSendMsg(FrGetChild(frameId, kCoConfirmTotals), STORE_TOTALS_MSG_SET, reinterpret_cast<uintptr_t>(&totals));
    FrRequestLayout(frameId);
    return 0;
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || n->code != CTL_NOTIFY_BTN_CLICKED) return;
    if (n->childId != kCoConfirmContinue && n->childId != kCoConfirmClose) return;
    StoreUiClickSound();
    FrNotifyParent(frameId, n->childId == kCoConfirmContinue ? kCoNotifyContinue : kCoNotifyClose, 0, 0);
  }

  // Text, totals and the two buttons stacked from the top, centred, half a
  // line apart.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    const float gap = FrGetLineHeight(frameId) / 2;
    float top = size[1] - gap;
    for (int32_t id : {kCoConfirmText, kCoConfirmTotals, kCoConfirmContinue, kCoConfirmClose}) {
      const FrId c = FrGetChild(frameId, id);
      Vec2 s = FrGetPreferredSize(c, {size[0], 0});
      // The buttons share one width, room for the longer caption.
      if (id == kCoConfirmContinue || id == kCoConfirmClose) s.x = std::max(s.x, kCoConfirmButtonWidth);
      s.x = std::min(s.x, size[0]);
      FrSetRect(c, {(size[0] - s.x) / 2, top - s.y}, s);
      top -= s.y + gap;
    }
  }
};

}  // namespace

bool StoreQuoteRead(const FrPostedRec& posted, StoreCartReply* out) {
  *out = StoreCartReply{};
  if (posted.words[2] < sizeof *out || !posted.rest) {
    LogMsg(1, "StoreCheckout: a quote reply of %u bytes, too short", posted.words[2]);
    return false;
  }
  MemCopy(out, posted.rest, sizeof *out);
  // A reply naming a currency or more methods than the store knows is
  // dropped: the next cart change or retry asks again.
  if (StoreCartReplyCurrency(*out) >= STORE_CURRENCIES || out->count > STORE_PAY_METHODS_MAX) {
    LogMsg(1, "StoreCheckout: a quote reply with currency %u and %u methods dropped", StoreCartReplyCurrency(*out),
           out->count);
    *out = StoreCartReply{};
    return false;
  }
  // A price quoted as no amount (not finite, or below 0) is a damaged reply:
  // refused as the server's refusals are, its amounts shown nowhere.
  if (out->result == 0 && !StoreReplyAmountsSound(out->totals)) {
    LogMsg(1, "StoreCheckout: a quote reply whose amounts are no amounts");
    *out = StoreCartReply{};
    out->result = STORE_REPLY_SHORT;
  }
  return true;
}

uint32_t StoreOrderTotalsProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<StoreOrderTotals>(msg, p1, p2);
}

uint32_t StoreCtlCheckoutProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<StoreCheckout>(msg, p1, p2);
}

uint32_t StoreCtlConfirmProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<StoreConfirmPage>(msg, p1, p2);
}
