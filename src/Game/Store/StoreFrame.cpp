// The store window: the page state machine, the control table that shows
// each page's controls (hidden controls stay, so a page keeps what was
// typed), the cart and the routes between pages.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Store/StoreFrameApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiErrorApi.h"
#include "Ui/UiNeighbourApi.h"
#include "Ui/UiStartApi.h"
#include "Client/Mission/LangApi.h"

namespace {

constexpr float kStoreFade = 0.25f;
constexpr uint32_t kStoreFrameStyle = 0x80;
// Page numbers index kStoreForms and select bits in the row masks, so renumbering a page means
// changing both tables and the literal numbers used below.
constexpr int32_t kStoreFirstState = 4;
constexpr uint32_t kStoreGameEventClose = 0x1000009B;
constexpr uint32_t kStoreWaitStyle = 48, kStoreWaitText = 41250;
constexpr uint32_t kStoreLeaveStyle = 0x254030, kStoreLeaveText = 38537;
constexpr uint32_t kStoreCancelledStyle = 0x88030, kStoreCancelledText = 41252;
constexpr uint32_t kStoreLanguageText = 40930;
constexpr uint32_t kStoreLanguageReasonNamed = 3, kStoreTextParamString = 10;
StoreFrame* g_storeFrameLive = nullptr;  // one store window at a time
// The two resets share the value 70 because each message goes to one control, and the number has
// meaning only to the control that receives it.
constexpr uint32_t kStoreCtlCheckoutRefresh = 71, kStoreCtlLinkReset = 70, kStoreCtlStoreReset = 70;
// Message-dialog caption messages (76-78) and the captions.
constexpr uint32_t kStoreDlgCaption0 = 76, kStoreDlgCaption1 = 77, kStoreDlgCaption2 = 78;
constexpr uint32_t kStoreTextOk = 23, kStoreTextYes = 25, kStoreTextNo = 26;
constexpr uint32_t kStoreNotifyCancel = 7, kStoreDlgYes = 11, kStoreDlgOk = 10;

// Indexed by page number. A null entry means the page has no form of its own, and
// StoreFrameBuildPage then applies only the base form.
const wchar* const kStoreForms[STORE_STATES] = {
    u"Store-Checkout", nullptr, u"Store-CreateNew", u"Store-CreateNew", u"Store-Link", u"Store-Link",
    u"Store-PhonePay", nullptr, nullptr, nullptr, nullptr,
};

// Only the opacity changes here. A faded-out child still exists and can be found by its id, so
// StoreFrameBuildPage disables it as well.
void StoreFade(FrId child, bool in) {
  if (in) FrFadeTo(child, 0, 0, 1, kStoreFade);
  else FrFadeTo(child, 0, 1, 0, kStoreFade);
}

// A row's control, created on its first showing.
FrId StoreMakeRow(FrId frame, int32_t id) {
  // The table index doubles as the child id. That is how FrGetChild finds the control again later,
  // and why the table's order must match the STORE_CHILD_ constants.
  const StoreFrameRow& row = kStoreFrameRows[id];
  const FrId c = FrCreate(frame, 0, id, row.proc, 0, row.name);
  if (!c) return 0;
  FrSetLayer(c, row.layer);
  FrFadeTo(c, FR_FADE_FROM_START, 0, 1, kStoreFade);
  if (row.border) FrAddHandler(c, StoreFrameBorderHook, 0);
  return c;
}

}  // namespace

// The hexadecimal column is the page mask, where bit n set means the row shows on page n. For
// example, 0x0680 is 0x400 + 0x200 + 0x80, bits 10, 9 and 7, so Categories shows on those three
// pages, while 0xFFFFFEFF clears only bit 8 and keeps Logo off page 8. Rows may not be reordered
// on their own, since a row's position is its child id.
const StoreFrameRow kStoreFrameRows[STORE_CHILD_ROWS] = {
    {u"BtnCancel", StoreCtlBtnCancelProc, 0x0030, 1, false, false, false},
    {u"BtnNext", StoreCtlBtnNextProc, 0x0018, 1, false, true, false},
    {u"BtnPrev", StoreCtlBtnPrevProc, 0x004D, 1, false, false, false},
    {u"BtnShopPrev", StoreCtlBtnPrevProc, 0x0600, 1, false, false, false},
    {u"Categories", StoreCtlCategoriesProc, 0x0680, 2, false, false, false},
    {u"Checkout", StoreCtlCheckoutProc, 0x0001, 0, true, false, true},
    {u"CheckoutNext", StoreCtlCheckoutNextProc, 0x0001, 0, false, true, false},
    {u"Confirm", StoreCtlConfirmProc, 0x0002, 0, true, false, true},
    {u"CreateLogin", StoreCtlCreateLoginProc, 0x0004, 0, true, false, true},
    {u"CreateNew", StoreCtlCreateNewProc, 0x0008, 0, true, false, true},
    {u"NewNext", StoreCtlBtnNextProc, 0x0004, 0, false, true, false},
    {u"LinkExisting", StoreCtlLinkExistingProc, 0x0030, -1, true, false, true},
    {u"LoginNext", StoreCtlBtnNextProc, 0x0020, 1, false, true, false},
    {u"Logo", StoreCtlLogoProc, 0xFFFFFEFF, 5, false, false, false},
    {u"PhonePayment", StoreCtlPhonePaymentProc, 0x0040, 1, true, false, false},
    {u"Promo", StoreCtlPromoProc, 0x0080, 2, true, false, false},
    {u"NavBar", StoreCtlNavBarProc, 0x0780, 4, false, false, false},
    {u"StartPage", StoreCtlStartPageProc, 0x0100, 1, true, false, false},
    {u"Store", StoreCtlStoreProc, 0x0600, 0, false, false, false},
    {u"TopBar", StoreCtlTopBarProc, 0x0780, -1, false, false, false},
    {u"Warning", StoreCtlWarningProc, 0x0641, 0, false, false, false},
};

StoreFrame::StoreFrame() : pages(UiInterfaceStateInit(STORE_STATES, kStoreFirstState)) {
  StoreShopCartInit(&cart);
  g_storeFrameLive = this;
}

// The live pointer is cleared only if it still names this object, so destroying an older window
// cannot unregister a newer one.
StoreFrame::~StoreFrame() {
  if (g_storeFrameLive == this) g_storeFrameLive = nullptr;
  StoreSceneDestroy(&scene);
  StoreFileCacheClear();
  // Sent whatever page is shown, linked or not; its reply is not waited for.
  GcStoreRequestClose();
  StoreShopCartClear(&cart);
}

// The style bit is OR-ed into the caller's word to keep the bits already there, and the message is
// still passed on so the rest of the chain sees it.
uint32_t StoreFrame::OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CLASS_QUERY) *reinterpret_cast<const FrClassQueryRec*>(p1)->style |= kStoreFrameStyle;
  return FrCallNextProc(msg, p1, p2);
}

// The meaning of p depends on the message. For the two GET messages it is the address of the
// asker's variable, filled before returning; for PRODUCT_SHOWN and SHOW_SHOP it is a plain number.
// GET_CART hands out the window's own cart, not a copy, so that pointer is valid only while the
// window lives.
uint32_t StoreFrame::OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
  (void)r;
  switch (message) {
    case kStoreGameEventClose:
      StoreFrameClose(this);
      return 0;
    // Added, removed and changed lines are handled alike because StoreFrameRefresh works
    // everything out again from the whole cart.
    case STORE_MSG_CART_ADDED:
    case STORE_MSG_CART_REMOVED:
    case STORE_MSG_CART_CHANGED:
      StoreFrameRefresh(this);
      return 0;
    case STORE_MSG_GET_CART:
      *reinterpret_cast<StoreShopCart**>(p) = &cart;
      return 0;
    case STORE_MSG_GET_SHOP:
      *reinterpret_cast<uint32_t*>(p) = StoreFrameGetShop(this);
      return 0;
    case STORE_MSG_PRODUCT_SHOWN:
      StoreFrameSetThemeProduct(&scene, uint32_t(p));
      return 0;
    case STORE_MSG_PAY_BY_PHONE:
      StoreFrameOnPayByPhone(this);
      return 0;
    case STORE_MSG_PHONE_WAIT:
      StoreFrameOnPhoneWait(this);
      return 0;
    case STORE_MSG_SHOW_SHOP:
      StoreFrameShowShop(this, uint32_t(p));
      return 0;
    case STORE_MSG_SHOW_PROMO:
      StoreFrameShowPromo(this);
      return 0;
    default:
      return 0;
  }
}

void StoreFrame::OnTick(uintptr_t p) {
  if (p) StoreFrameTick(&scene, reinterpret_cast<const FrTickRec*>(p)->smoothed);
}

void StoreFrame::OnPaint(uintptr_t p) {
  const auto* rec = reinterpret_cast<const FrPaintRec*>(p);
  StoreFramePaint(&scene, frameId, rec->mask, rec->height);
}

void StoreFrame::OnAttach(uintptr_t p) {
  // The creation datum is optional. When present it is read as three 32-bit words in this order,
  // so whoever opens the window must supply all three.
  if (const auto* words = reinterpret_cast<const uint32_t*>(CtlCreationDatum(p))) {
    openArgument = words[0];
    StoreShopCartSetProducts(&cart, words[1]);
    openAtPromotion = words[2];
  }
  StoreSceneCreate(&scene);
  // Listening starts before StoreFrameSendOpen below, so nothing the open request sets off can
  // come before the window is able to hear it.
  for (uint32_t m : {uint32_t(61), uint32_t(64), uint32_t(66), uint32_t(67), kStoreGameEventClose, STORE_MSG_CART_ADDED,
                     STORE_MSG_SHOW_SHOP, STORE_MSG_GET_CART, STORE_MSG_GET_SHOP, STORE_MSG_PRODUCT_SHOWN,
                     STORE_MSG_PAY_BY_PHONE, STORE_MSG_PHONE_WAIT, STORE_MSG_CART_REMOVED, STORE_MSG_SHOW_PROMO,
                     STORE_MSG_CART_CHANGED})
    FrListen(frameId, m);
  FrListen(frameId, FR_MSG_CUSTOM_RENDER);
  StoreFrameSendOpen(this);
  uint32_t reason = 0;
  const uint32_t language = UiGetLanguageCode(0);
  // An unusable language always switches to the fallback, but only the named reason also tells the
  // player, with that language's name in the text. OnDetach undoes the switch.
  if (!UiLanguageIsUsable(language, 0, &reason)) {
    UiLanguageUseFallback();
    if (reason == kStoreLanguageReasonNamed) {
      const wchar* name = TextFromId(LangGetNameTextId(language));
      UiMessageBoxCreate(0, 0, TextFormatId(kStoreLanguageText, kStoreTextParamString, name, 0), 0, 0);
    }
  }
}

void StoreFrame::OnDetach() { UiLanguageRestore(); }

void StoreFrame::OnFontsChanged(uintptr_t) { StoreShopCartRegionChanged(&cart); }

void StoreFrame::OnNetEvent(uintptr_t p) {
  // A closing window fades out as it is: no reply enables or rebuilds it.
  if (p && !closing) StoreFrameOnServerEvent(this, *reinterpret_cast<const FrPostedRec*>(p));
}

// Page 8 asks for the files of both shops, while page 9 asks only for shop 0 and page 10 only for
// shop 1. The request is repeated on each draw.
void StoreFrame::OnDraw(uintptr_t) {
  const int32_t s = pages.current;
  if (s == 8) StoreShopRequestFiles(0), StoreShopRequestFiles(1);
  else if (s == 9 || s == 10) StoreShopRequestFiles(StoreFrameGetShop(this));
}

void StoreFrame::OnCustomRender(uintptr_t p) {
  StoreFrameRenderScene(&scene, frameId, *reinterpret_cast<const FrCustomRenderRec*>(p));
}

// Hidden controls stay alive and can still notify, so several cases check the current page before
// acting. The meaning of p1 and p2 depends on the child that sent them.
void StoreFrame::OnChildNotify(uintptr_t p) {
  auto* rec = reinterpret_cast<FrNotifyRec*>(p);
  const int32_t s = pages.current;
  const bool click = rec->code == STORE_NOTIFY_CLICK;
  switch (rec->childId) {
    case STORE_CHILD_BTN_CANCEL:
    case STORE_CHILD_BTN_PREV:
      if (click) StoreFrameGoBack(this), StoreUiClickSound();
      return;
    case STORE_CHILD_BTN_NEXT:
      if (click) StoreFrameGoForward(this), StoreUiClickSound();
      return;
    // This goes straight to page 8 instead of following the recorded way back as the other back
    // buttons do.
    case STORE_CHILD_BTN_SHOP_PREV:
      if (click) StoreFrameEnterPage(this, 8), StoreUiClickSound();
      return;
    case STORE_CHILD_CHECKOUT:
      if (s != 0) return;
      // Cancelling only hides the checkout control and opens a message. The page stays 0, and the
      // window closes when that message's OK arrives under STORE_CHILD_CANCELLED.
      if (rec->code == kStoreNotifyCancel) {
        if (const FrId c = FrGetChild(frameId, STORE_CHILD_CHECKOUT)) StoreFade(c, false);
        UiCtlOpenMsgDialog(frameId, STORE_CHILD_CANCELLED, kStoreCancelledStyle, UiCtlMsgDlgProc,
                           TextFromId(kStoreCancelledText), {{kStoreDlgCaption1, kStoreTextOk}});
      } else if (click) {
        // p1 tells whether the page is ready. STORE_NEXT_OWN is no page to move to: it makes next
        // differ from -1, which enables the gated button, and that button sends the purchase
        // itself.
        rec->p1 ? StoreFrameSetNext(this, STORE_NEXT_OWN) : StoreFrameClearNext(this);
      }
      return;
    case STORE_CHILD_CHECKOUT_NEXT:
      // Only the checkout page's own confirmation, once the page is ready, buys.
      if (click && s == 0 && UiInterfaceStateGetNext(&pages) != -1) StoreFrameSendPurchase(this), StoreUiClickSound();
      return;
    case STORE_CHILD_CONFIRM:
      if (click) {
        StoreFrameClose(this);
      } else if (rec->code == kStoreNotifyCancel) {
        // The cart is emptied and next dropped before the page is built. The store control exists
        // only if one of its pages was shown before, hence the check ahead of the reset.
        StoreShopCartClear(&cart);
        UiInterfaceStateSet(&pages, 8);
        UiInterfaceStateSetNext(&pages, -1);
        StoreFrameBuildPage(this);
        if (const FrId store = FrGetChild(frameId, STORE_CHILD_STORE)) FrSendMsg(store, kStoreCtlStoreReset, 0, 0);
      }
      return;
    case STORE_CHILD_CREATE_LOGIN:
      if (click && s == 2) rec->p1 ? StoreFrameSetNext(this, STORE_NEXT_OWN) : StoreFrameClearNext(this);
      return;
    case STORE_CHILD_CREATE_NEW:
      // Page 3 leads to page 2 through the ordinary next button; page 2 then has its own button,
      // which sends the account request.
      if (click && s == 3) rec->p1 ? StoreFrameSetNext(this, 2) : StoreFrameClearNext(this);
      return;
    case STORE_CHILD_NEW_NEXT:
      if (click) StoreFrameSendCreateAccount(this), StoreUiClickSound();
      return;
    case STORE_CHILD_LINK_EXISTING:
      // A cancel with p1 zero selects the new-account route: back to page 4 with page 3 as next.
      // Any other cancel, like a click, leads to page 5. Only a click updates loginReady, so a
      // cancel reuses the last known value: after a click with p1 = 1, a later cancel with p1 set
      // still enables the login button.
      if (rec->code == kStoreNotifyCancel && !rec->p1) {
        StoreFrameEnterPage(this, 4);
        StoreFrameSetNext(this, 3);
        return;
      }
      if (click) loginReady = uint32_t(rec->p1 != 0);
      if (click || rec->code == kStoreNotifyCancel) {
        StoreFrameEnterPage(this, 5);
        loginReady ? StoreFrameSetNext(this, STORE_NEXT_OWN) : StoreFrameClearNext(this);
      }
      return;
    case STORE_CHILD_LOGIN_NEXT:
      if (click) StoreFrameSendLogin(this), StoreUiClickSound();
      return;
    case STORE_CHILD_LOGO:
    case STORE_CHILD_PROMO:
      if (click) StoreFrameOnLogo(this);
      return;
    case STORE_CHILD_PHONE_PAYMENT:
      // The window goes back only from the phone page that asked.
      if (click && s == 6) StoreFrameGoBack(this), StoreFrameShowPhoneError(this, rec->p1);
      return;
    case STORE_CHILD_NAV_BAR:
      if (rec->code == STORE_NAV_NOTIFY_CHECKOUT) {
        StoreFrameOnCheckout(this);
      } else if (rec->code == STORE_NAV_NOTIFY_LEAVE) {
        // With nothing in the cart there is nothing to lose, so the window closes without asking.
        if (!cart.lines.Count()) return StoreFrameClose(this);
        UiCtlOpenMsgDialog(frameId, STORE_CHILD_LEAVE_DIALOG, kStoreLeaveStyle, UiCtlMsgDlgProc,
                           TextFromId(kStoreLeaveText), {{kStoreDlgCaption2, kStoreTextYes}, {kStoreDlgCaption0, kStoreTextNo}});
      }
      return;
    case STORE_CHILD_STORE:
      // p2 is the address of four floats in the sender, filled with the cart's rectangle in the
      // store control's coordinates. Only the top-left corner is mapped, and width and height are
      // carried over: a rectangle from x 10 to 50 whose corner maps to 200 comes back as 200 to
      // 240. If either control is missing, the floats are left untouched.
      if (click && rec->p2) {
        const FrId nav = FrGetChild(frameId, STORE_CHILD_NAV_BAR), store = FrGetChild(frameId, STORE_CHILD_STORE);
        if (!nav || !store) return;
        FrRect r{};
        FrSendMsg(nav, STORE_NAV_MSG_CART_RECT, reinterpret_cast<uintptr_t>(&r), 0);
        const Vec2 at = FrMapPoint(nav, {r.x0, r.y0}, store);
        auto* out = reinterpret_cast<float*>(rec->p2);
        out[0] = at.x, out[1] = at.y, out[2] = at.x + (r.x1 - r.x0), out[3] = at.y + (r.y1 - r.y0);
      }
      return;
    case STORE_CHILD_LEAVE_DIALOG:
      if (rec->code == kStoreDlgYes) {
        // The cart is emptied before the bar is told, so a further leave notice from it finds no
        // lines and closes the window without asking again.
        StoreShopCartClear(&cart);
        if (const FrId nav = FrGetChild(frameId, STORE_CHILD_NAV_BAR)) FrSendMsg(nav, STORE_NAV_MSG_LEAVE, 0, 0);
      }
      return;
    case STORE_CHILD_NET_CANCEL:
      if (rec->code == kStoreNotifyCancel) StoreFrameClose(this);
      return;
    case STORE_CHILD_CANCELLED:
      if (rec->code == kStoreDlgOk) StoreFrameClose(this);
      return;
    case STORE_CHILD_ERROR_OPEN:
    case STORE_CHILD_ERROR_DATA:
    case STORE_CHILD_ERROR_PURCHASE:
    case STORE_CHILD_ERROR_BUSY:
    case STORE_CHILD_ERROR_PHONE:
      StoreFrameOnErrorButton(this, rec->childId, rec->code);
      return;
    default:
      return;
  }
}

// Brings the children in line with the current page and next. It has to run after either one
// changes, and may run again on the same page, since existing controls are reused. On page 4 the
// tested bit is 0x10: BtnCancel, with mask 0x30, is shown, and CreateLogin, with mask 0x04, is
// faded out and disabled if it exists.
void StoreFrameBuildPage(StoreFrame* f) {
  const int32_t s = f->pages.current;
  EDASSERTMSG(s >= 0 && s < int32_t(STORE_STATES), "StoreFrame.cpp: a page state outside 0-10");
  f->scene.state = uint32_t(s);
  StoreFrameSetTheme(&f->scene);
  const bool hasNext = UiInterfaceStateGetNext(&f->pages) != -1;
  for (int32_t id = 0; id < STORE_CHILD_ROWS; ++id) {
    const StoreFrameRow& row = kStoreFrameRows[id];
    FrId c = FrGetChild(f->frameId, id);
    if (!(row.mask & (1u << s))) {
      if (c) StoreFade(c, false), FrEnable(c, 0);
      continue;
    }
    if (c) StoreFade(c, true);
    else c = StoreMakeRow(f->frameId, id);
    if (!c) continue;
    // Focus moves only when it lies outside this control. Without the test, each rebuild caused by
    // a change of next would pull the focus out of the field being typed in.
    if (row.focus) {
      const FrId focus = FrGetFocus();
      if (!focus || !FrIsAncestor(c, focus)) FrSetFocus(c);
    }
    // Gated rows are visible but disabled until a next page is set.
    FrEnable(c, !row.nextGated || hasNext);
  }
  if (s == 4 || s == 5) FrBroadcastMsg(STORE_MSG_ACCOUNT_PAGE, 0, 0);
  // Forms go on after the loop, once the page's controls exist, and the page's own form follows
  // the base one so that it has the last word.
  FrApplyForm(f->frameId, u"Store-Base");
  if (kStoreForms[s]) FrApplyForm(f->frameId, kStoreForms[s]);
  FrInvalidate(f->frameId);
}

void StoreFrameEnterPage(StoreFrame* f, int32_t state) {
  if (UiInterfaceStateEnter(&f->pages, state)) StoreFrameBuildPage(f);
}

void StoreFrameSetNext(StoreFrame* f, int32_t state) {
  // A control may report the same readiness many times; returning here avoids a full rebuild for
  // each report.
  if (UiInterfaceStateGetNext(&f->pages) == state) return;
  UiInterfaceStateSetNext(&f->pages, state);
  StoreFrameBuildPage(f);
}

void StoreFrameClearNext(StoreFrame* f) {
  if (UiInterfaceStateGetNext(&f->pages) == -1) return;
  UiInterfaceStateSetNext(&f->pages, -1);
  StoreFrameBuildPage(f);
}

void StoreFrameGoBack(StoreFrame* f) {
  const int32_t s = UiInterfaceStateGoBack(&f->pages);
  StoreFrameBuildPage(f);
  // What follows a shop page depends on the cart and the link state, so it is worked out afresh on
  // arrival.
  if (s == 9 || s == 10) StoreFrameRefresh(f);
}

void StoreFrameGoForward(StoreFrame* f) {
  UiInterfaceStateGoForward(&f->pages);
  StoreFrameBuildPage(f);
}

// Page 9 gives 0 and page 10 gives 1. Other pages give no shop number: page 8 wraps to 0xFFFFFFFF,
// so a caller must check the page or treat values above 1 as no shop.
uint32_t StoreFrameGetShop(const StoreFrame* f) { return uint32_t(f->pages.current - 9); }

// Decides from the cart and link state whether checkout is possible and where it leads. A line
// with quantity 0 blocks it just as an empty cart does: quantities 2 and 0 give a count of 2 but
// still clear next and switch off the bar's checkout.
void StoreFrameRefresh(StoreFrame* f) {
  const FrId checkout = FrGetChild(f->frameId, STORE_CHILD_CHECKOUT);
  const FrId nav = FrGetChild(f->frameId, STORE_CHILD_NAV_BAR);
  const uint32_t count = f->cart.lines.Count();
  bool blocked = false;
  for (uint32_t i = 0; i < count; ++i) blocked = blocked || f->cart.lines[i].quantity == 0;
  // Read once on purpose: StoreFrameGoBack below changes the current page, and the later test must
  // still see that the call began on page 0. That step back may call this function again for a
  // shop page, but no deeper, as the page is then no longer 0.
  int32_t s = f->pages.current;
  const bool shopOrStart = s >= 8 && s <= 10;
  if (!count || blocked) {
    if (s == 0) {
      // Only an empty cart leaves the checkout page. A blocked one stays there with next cleared,
      // so the buy button does nothing.
      if (!count) StoreFrameGoBack(f);
      if (checkout) FrSendMsg(checkout, kStoreCtlCheckoutRefresh, 0, 0);
    }
    if (s == 0 || shopOrStart) {
      StoreFrameClearNext(f);
      if (nav) FrSendMsg(nav, STORE_NAV_MSG_CHECKOUT, 0, 0);
    }
    return;
  }
  if (s == 0 && checkout) FrSendMsg(checkout, kStoreCtlCheckoutRefresh, 0, 0);
  if (!shopOrStart) return;
  if (nav) FrSendMsg(nav, STORE_NAV_MSG_CHECKOUT, 1, 0);
  // Link state 2 goes directly to checkout; any other value must pass page 4 first, with the
  // earlier login readiness forgotten.
  if (f->linkState == 2) return StoreFrameSetNext(f, 0);
  f->loginReady = 0;
  if (const FrId link = FrGetChild(f->frameId, STORE_CHILD_LINK_EXISTING)) FrSendMsg(link, kStoreCtlLinkReset, 0, 0);
  StoreFrameSetNext(f, 4);
}

void StoreFrameOnCheckout(StoreFrame* f) {
  f->phoneRoute = 0;
  if (f->linkState == 2) {
    StoreFrameSetNext(f, 0);
    StoreFrameGoForward(f);
    // The control is looked up after going forward because that build may be what creates it.
    if (const FrId c = FrGetChild(f->frameId, STORE_CHILD_CHECKOUT)) FrSendMsg(c, kStoreCtlCheckoutRefresh, 0, 0);
    return;
  }
  f->loginReady = 0;
  StoreFrameSetNext(f, 4);
  StoreFrameGoForward(f);
}

void StoreFrameOnPayByPhone(StoreFrame* f) {
  // Without link state 2 both routes go to page 4, so this flag records which one was asked for.
  f->phoneRoute = 1;
  if (f->linkState == 2) {
    StoreFrameSetNext(f, 6);
    StoreFrameGoForward(f);
    return;
  }
  f->loginReady = 0;
  if (const FrId link = FrGetChild(f->frameId, STORE_CHILD_LINK_EXISTING)) FrSendMsg(link, kStoreCtlLinkReset, 0, 0);
  StoreFrameSetNext(f, 4);
  StoreFrameGoForward(f);
}

// On any other page the broadcast must neither count a purchase nor lock the window.
void StoreFrameOnPhoneWait(StoreFrame* f) {
  // The phone page's buy sends its purchase right after this broadcast.
  if (f->pages.current != 6) return;
  ++f->phonePurchases;
  FrEnable(f->frameId, 0);
  StoreFrameShowWait(f);
}

void StoreFrameShowShop(StoreFrame* f, uint32_t shop) {
  if (shop > 1) return;  // a broadcast from outside: no such shop
  // Leaving the promotion first means the shop is entered from the page behind it, 8 after
  // StoreFrameShowPromo, and not from page 7. Shop 1 then becomes page 10.
  if (f->pages.current == 7) UiInterfaceStateGoBack(&f->pages);
  StoreFrameEnterPage(f, int32_t(9 + shop));
  StoreFrameRefresh(f);
  FrBroadcastMsg(STORE_MSG_SHOP_SHOWN, shop, 0);
}

void StoreFrameShowPromo(StoreFrame* f) {
  UiInterfaceStateSet(&f->pages, 7);
  // The way back is set explicitly, so leaving the promotion leads to page 8 whatever page was
  // showing before.
  UiInterfaceStateSetBack(&f->pages, 7, 8);
  StoreFrameBuildPage(f);
}

void StoreFrameOnLogo(StoreFrame* f) {
  const int32_t s = f->pages.current;
  if (s == 7) StoreFrameGoBack(f);
  else if (s == 9 || s == 10) StoreFrameEnterPage(f, 8);
}

void StoreFrameClose(StoreFrame* f) {
  // Set first, because the window lives on while it fades: OnNetEvent and StoreFramePageHears both
  // use this flag to ignore what arrives meanwhile. The parent is told at once, not when the fade
  // ends.
  f->closing = true;
  FrEnable(f->frameId, 0);
  FrFadeTo(f->frameId, FR_FADE_RELEASE, 1, 0, kStoreFade);
  FrNotifyParent(f->frameId, STORE_NOTIFY_CLOSED, 0, 0);
}

void StoreFrameShowWait(StoreFrame* f) {
  const FrId wait = FrCreate(f->frameId, kStoreWaitStyle, STORE_CHILD_WAIT, CtlTextProc,
                             reinterpret_cast<uintptr_t>(TextFromId(kStoreWaitText)), nullptr);
  if (wait) FrAddHandler(wait, UiCtlDlgProc, 0);
}

// Tells a page control whether to act on a broadcast, which also reaches hidden pages. A page
// whose parent is not the live store window hears everything. The range checks must come before
// the table lookup and the shift.
bool StoreFramePageHears(FrId page, int32_t row) {
  const StoreFrame* f = StoreFrameOf(FrGetParent(page));
  if (!f) return true;
  const int32_t s = f->pages.current;
  if (f->closing || row < 0 || row >= STORE_CHILD_ROWS || s < 0 || s >= int32_t(STORE_STATES)) return false;
  return (kStoreFrameRows[row].mask & (1u << s)) != 0;
}

StoreFrame* StoreFrameOf(FrId frame) {
  // Frame 0 is refused first, so it can never match a window whose frameId is still 0.
  return frame && g_storeFrameLive && g_storeFrameLive->frameId == frame ? g_storeFrameLive : nullptr;
}

uint32_t StoreFrameProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<StoreFrame>(msg, p1, p2);
}

namespace {
// The comma expression exists to run the registration during static initialisation; the bool is
// only a carrier. Initialisation order between source files is not fixed, so other static
// initialisers cannot count on the entry being there.
[[maybe_unused]] const bool s_storeFrameFilled = (UiNeighbourFill({.storeFrameProc = StoreFrameProcOwn}), true);
}  // namespace
