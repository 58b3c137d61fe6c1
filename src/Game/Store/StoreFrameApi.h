#pragma once
// The store window: the page state machine over the store's pages, the
// scene behind them, the cart, and the leave, checkout and phone routes.
// The Game frame makes it its child 4 with a three-word creation record
// {open argument, product mask, open at promotion}; it notifies its parent
// with 6 when it closes.
#include "Game/Store/StoreApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Ui/UiInterfaceStateApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <cstdint>

// Child ids: the control table's rows, then the dialogs.
enum StoreFrameChild : int32_t {
  STORE_CHILD_BTN_CANCEL = 0, STORE_CHILD_BTN_NEXT, STORE_CHILD_BTN_PREV, STORE_CHILD_BTN_SHOP_PREV,
  STORE_CHILD_CATEGORIES, STORE_CHILD_CHECKOUT, STORE_CHILD_CHECKOUT_NEXT, STORE_CHILD_CONFIRM,
  STORE_CHILD_CREATE_LOGIN, STORE_CHILD_CREATE_NEW, STORE_CHILD_NEW_NEXT, STORE_CHILD_LINK_EXISTING,
  STORE_CHILD_LOGIN_NEXT, STORE_CHILD_LOGO, STORE_CHILD_PHONE_PAYMENT, STORE_CHILD_PROMO, STORE_CHILD_NAV_BAR,
  STORE_CHILD_START_PAGE, STORE_CHILD_STORE, STORE_CHILD_TOP_BAR, STORE_CHILD_WARNING,
  STORE_CHILD_ROWS,
  STORE_CHILD_LEAVE_DIALOG = 22, STORE_CHILD_WAIT = 23, STORE_CHILD_LOGIN_WAIT = 24, STORE_CHILD_NET_CANCEL = 25,
  STORE_CHILD_CANCELLED = 26,
};
constexpr int32_t STORE_NEXT_OWN = 11;  // the page's own Next is allowed; never entered
constexpr uint32_t STORE_NOTIFY_CLOSED = 6;
// The nav bar's notifications (checkout, leave) and control messages (the
// cart button's rectangle, leave pressed again, the cart button's pulse; 74
// writes the cart list's glide into a StoreGlide*).
constexpr uint32_t STORE_NAV_NOTIFY_CHECKOUT = 70, STORE_NAV_NOTIFY_LEAVE = 71;
constexpr uint32_t STORE_NAV_MSG_CART_RECT = 71, STORE_NAV_MSG_LEAVE = 72, STORE_NAV_MSG_CHECKOUT = 73,
                   STORE_NAV_MSG_GLIDE = 74;
// The drop-down cart list: its width and full height, its gap from the bar's
// right end and its top's distance below the bar's bottom.
constexpr float STORE_NAV_LIST_WIDTH = 375, STORE_NAV_LIST_HEIGHT = 370, STORE_NAV_LIST_RIGHT = 10,
                STORE_NAV_LIST_BELOW = 61;
StoreGlide StoreNavBarGlide(FrId bar);

constexpr uint32_t STORE_LOGIN_CHARS = 52, STORE_LOGIN_NAME_CHARS = 36;

struct StoreFrameRow {
  const wchar* name;
  FrProc proc;
  uint32_t mask;
  int32_t layer;
  bool focus, nextGated, border;
};
extern const StoreFrameRow kStoreFrameRows[STORE_CHILD_ROWS];

class StoreFrame : public UiCtlInstance {
 public:
  StoreFrame();
  ~StoreFrame() override;
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r);
  void OnTick(uintptr_t p) override;
  void OnPaint(uintptr_t p) override;
  void OnAttach(uintptr_t p) override;
  void OnDetach() override;
  void OnFontsChanged(uintptr_t p) override;
  void OnNetEvent(uintptr_t p) override;
  void OnChildNotify(uintptr_t p) override;
  void OnDraw(uintptr_t p) override;
  void OnCustomRender(uintptr_t p) override;

  StoreScene scene;
  StoreShopCart cart;
  uint32_t openArgument = 0;
  uint32_t linkState = 0;  // 0 guest, 1 linking, 2 linked
  uint32_t loginReady = 0;
  uint32_t phoneRoute = 0;
  uint32_t openAtPromotion = 0;
  // The purchases sent whose replies are still to come, by card (event 59)
  // and by phone (201): a reply nobody asked for is dropped.
  uint32_t cardPurchases = 0, phonePurchases = 0;
  // 59 when the refusal dialog 29 shows answers a card purchase that was
  // sent: only then does its retry send it again.
  uint32_t lastPurchaseKind = 0;
  bool closing = false;  // StoreFrameClose ran: replies are ignored from then on
  // The requests' records: zeroed before the pages fill them, wiped as soon
  // as their request is queued.
  StorePurchaseRecord purchase{};
  StoreAccountRecord account{};
  wchar login[STORE_LOGIN_CHARS] = {};
  UiInterfaceState pages;
};

// The window's procedure; it fills the shell's storeFrameProc slot, which the
// shell calls as StoreFrameProc.
uint32_t StoreFrameProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The window's object (null when `frame` is none).
StoreFrame* StoreFrameOf(FrId frame);

void StoreFrameBuildPage(StoreFrame* f);
void StoreFrameEnterPage(StoreFrame* f, int32_t state);
void StoreFrameSetNext(StoreFrame* f, int32_t state);
void StoreFrameClearNext(StoreFrame* f);
void StoreFrameGoBack(StoreFrame* f);
void StoreFrameGoForward(StoreFrame* f);
uint32_t StoreFrameGetShop(const StoreFrame* f);
void StoreFrameRefresh(StoreFrame* f);
void StoreFrameOnCheckout(StoreFrame* f);
void StoreFrameOnPayByPhone(StoreFrame* f);
void StoreFrameOnPhoneWait(StoreFrame* f);
void StoreFrameShowShop(StoreFrame* f, uint32_t shop);
void StoreFrameShowPromo(StoreFrame* f);
void StoreFrameOnLogo(StoreFrame* f);
void StoreFrameClose(StoreFrame* f);
void StoreFrameShowWait(StoreFrame* f);
// Whether a page of the window acts on a server reply now: its window is not
// closing and shows the page's row in its current state. A page whose parent
// is no store window (a page hosted alone) always does.
bool StoreFramePageHears(FrId page, int32_t row);

// Requests and replies (StoreFrameLink.cpp).
// The control messages the window sends its pages: 70 fills a record (the
// account pages a StoreAccountRecord*, "Checkout" a StorePurchaseRecord*,
// "Confirm" reads a GcStoreTotalsRecord*), 71 asks "LinkExisting" for its
// login form (a 52-character buffer: the name in the first 36, the password
// in the last 16).
constexpr uint32_t STORE_CTL_FILL = 70, STORE_CTL_LOGIN_FORM = 71;
// The error dialogs' child ids and the events the window answers.
constexpr int32_t STORE_CHILD_ERROR_OPEN = 27, STORE_CHILD_ERROR_DATA = 28, STORE_CHILD_ERROR_PURCHASE = 29,
                  STORE_CHILD_ERROR_BUSY = 30, STORE_CHILD_ERROR_PHONE = 31;
constexpr uint32_t STORE_EVENT_REQUEST = 55, STORE_EVENT_DATA = 56, STORE_EVENT_PURCHASE = 59,
                   STORE_EVENT_PHONE_INFO = 190, STORE_EVENT_PHONE_PURCHASE = 201;
// The code a reply too short to hold its record, or whose record is damaged,
// reads as (a failure).
constexpr uint32_t STORE_REPLY_SHORT = 0xFFFFFFFFu;

// A store reply as posted by the connection layer: its event kind, its
// code, and its record when the record is whole (null otherwise).
struct StoreReply {
  uint32_t kind;
  uint32_t code;
  const GcCatalogueRecord* data;    // event 56
  const GcStoreTotalsRecord* totals;  // events 59 and 201
};
// Reads a posted event into `out`; false for the kinds the window ignores.
// The records are copied into `storage` (aligned, held by the caller).
struct StoreReplyStorage {
  GcCatalogueRecord data;
  GcStoreTotalsRecord totals;
};
bool StoreReplyRead(const FrPostedRec& posted, StoreReplyStorage* storage, StoreReply* out);

// The cart quote's completion as the checkout page reads it: false (and a
// log line) for a reply too short for its record or naming a currency kind
// above 3 or more than 13 payment methods.
bool StoreQuoteRead(const FrPostedRec& posted, StoreCartReply* out);
// The phone information reply as the pay-by-phone page reads it: a reply too
// short for its record reads as code STORE_REPLY_SHORT.
void StorePhoneInfoRead(const FrPostedRec& posted, GcCheckoutRecord* out);
// The provider text of a reply for a route (route 1 the 20-unit name, route 0
// the 16-unit text), taken only within its field and terminated; its length.
constexpr uint32_t STORE_PHONE_PROVIDER_CHARS = 24;
uint32_t StorePhoneProviderText(const GcCheckoutRecord& r, uint32_t route, wchar (&out)[STORE_PHONE_PROVIDER_CHARS]);

void StoreFrameSendOpen(StoreFrame* frame);
void StoreFrameSendLogin(StoreFrame* frame);
void StoreFrameSendCreateAccount(StoreFrame* frame);
void StoreFrameSendPurchase(StoreFrame* frame);
// The store data request of the link state (guest or linked).
void StoreFrameSendData(StoreFrame* frame);
// Broadcast 66: a reply dispatched by its event kind.
void StoreFrameOnServerEvent(StoreFrame* frame, const FrPostedRec& posted);
void StoreFrameOnRequestReply(StoreFrame* frame, const StoreReply& reply);
void StoreFrameOnStoreData(StoreFrame* frame, const StoreReply& reply);
void StoreFrameOnPurchaseReply(StoreFrame* frame, const StoreReply& reply);
// Whether the five amounts of a reply's words 3-7 (subtotal, three more and
// the total, 32-bit floats) are each a finite amount of 0 or more.
bool StoreReplyAmountsSound(const uint32_t (&words)[8]);
// The phone page's failed request: `record` is its reply record (code first).
void StoreFrameShowPhoneError(StoreFrame* frame, uintptr_t record);
// An error dialog's button (code 6 the first, 7 the second).
void StoreFrameOnErrorButton(StoreFrame* frame, int32_t dialog, uint32_t code);

// The simple controls.
uint32_t StoreCtlBtnCancelProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t StoreCtlCheckoutNextProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t StoreCtlBtnNextProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t StoreCtlBtnPrevProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t StoreCtlWarningProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t StoreCtlTopBarProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t StoreCtlLogoProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The pages the window holds (StoreFramePages.cpp).
uint32_t StoreCtlCheckoutProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t StoreCtlConfirmProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t StoreCtlCreateLoginProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t StoreCtlCreateNewProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t StoreCtlLinkExistingProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t StoreCtlPhonePaymentProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t StoreCtlPromoProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t StoreCtlNavBarProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t StoreCtlStartPageProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t StoreCtlStoreProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
