// The store's navigation bar: the cart, checkout and leave buttons, and the
// cart list that drops down below the bar when the cart button is pressed or
// the first line comes into the cart.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Store/StoreFrameApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>

namespace {

// Child ids, used to create the children, to find them again and to tell their notifications
// apart.
constexpr int32_t kNbCart = 0, kNbCheckout = 1, kNbLeave = 2, kNbList = 3;
constexpr uint32_t kNbCartStyle = 0x4300, kNbCheckoutStyle = 0x8300, kNbLeaveStyle = 0x2300, kNbListStyle = 0x300;
constexpr uint32_t kNbCartText = 32947, kNbCheckoutText = 38536, kNbLeaveText = 38551;
constexpr int32_t kNbListLayer = 2;
constexpr float kNbGlideTime = 0.25f, kNbFadeAt = 0.15f, kNbFade = 0.125f;

// The glide's target is the list's open or closed state: buttons, list and messages set only the
// target, and OnDraw moves the value towards it and resizes the list.
class StoreNavBar : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    glide_.time = kNbGlideTime;
    Button(kNbCart, kNbCartStyle, kNbCartText);
    // Checkout starts disabled; the list's lines notification enables it once the cart holds
    // something.
    FrEnable(Button(kNbCheckout, kNbCheckoutStyle, kNbCheckoutText), 0);
    Button(kNbLeave, kNbLeaveStyle, kNbLeaveText);
    const FrId list = FrCreate(frameId, kNbListStyle, kNbList, StoreCartListProc, CtlCreationDatum(p), u"CartList");
    // The list starts fully faded out, which is the state shown_ = false stands for.
    FrFadeTo(list, FR_FADE_FROM_START, 0, 0, 0);
    FrSetLayer(list, kNbListLayer);
    FrSetMouseMask(frameId, 0, ~0u);
    FrListen(frameId, FR_BCAST_LAID_OUT);
    FrListen(frameId, STORE_MSG_SHOP_RESET);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    (void)r;
    switch (message) {
      case STORE_NAV_MSG_CART_RECT:
        if (p) {
          const FrId cart = Child(kNbCart);
          Vec2 size{};
          FrGetGeometry(cart, nullptr, &size, nullptr, nullptr);
          // The button's origin is mapped into the bar's coordinates, so the rectangle is relative
          // to the bar: a 90 by 32 button at (600, 0) gives {600, 0, 690, 32}.
          const Vec2 at = FrMapPoint(cart, {0, 0}, frameId);
          *reinterpret_cast<FrRect*>(p) = {at.x, at.y, at.x + size.x, at.y + size.y};
        }
        return 0;
      case STORE_NAV_MSG_LEAVE:
        CtlSendMsg(Child(kNbLeave), STORE_MSG_PRESS, 0);
        return 0;
      case STORE_NAV_MSG_CHECKOUT:
        // The pulse goes to the cart button, not the checkout button, with the caller's parameter
        // passed through.
        CtlSendMsg(Child(kNbCart), STORE_MSG_PULSE, p);
        return 0;
      case STORE_NAV_MSG_GLIDE:
        if (p) *reinterpret_cast<StoreGlide*>(p) = glide_;
        return 0;
      case STORE_MSG_SHOP_RESET:
        glide_.target = 0;
        CtlSendMsg(Child(kNbCart), STORE_MSG_PULSE, 0);
        return 0;
      default:
        return 0;
    }
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    switch (n->childId) {
      case kNbCart:
        // The toggle tests the target, not the moving value, so a press halfway through opening
        // turns the list back at once. The exact comparison holds because the target is only ever
        // set to 0 or 1.
        if (n->code == STORE_NOTIFY_CLICK) glide_.target = glide_.target == 0 ? 1.0f : 0.0f;
        return;
      case kNbCheckout:
        if (n->code == STORE_NOTIFY_CLICK) FrNotifyParent(frameId, STORE_NAV_NOTIFY_CHECKOUT, 0, 0);
        return;
      case kNbLeave:
        if (n->code == STORE_NOTIFY_CLICK) FrNotifyParent(frameId, STORE_NAV_NOTIFY_LEAVE, 0, 0);
        return;
      case kNbList:
        if (n->code == STORE_CART_LIST_NOTIFY_CHECKOUT) {
          FrNotifyParent(frameId, STORE_NAV_NOTIFY_CHECKOUT, 0, 0);
        } else if (n->code == STORE_CART_LIST_NOTIFY_CLOSE) {
          glide_.target = 0;
          FrInvalidate(Child(kNbCart));
        } else if (n->code == STORE_CART_LIST_NOTIFY_LINES) {
          // A first parameter of 1 means the cart has lines: the cart button pulses, checkout is
          // enabled and the list opens. Other values undo all three.
          const bool lines = n->p1 == 1;
          CtlSendMsg(Child(kNbCart), STORE_MSG_PULSE, lines ? 1 : 0);
          FrEnable(Child(kNbCheckout), lines);
          FrInvalidate(Child(kNbCheckout));
          glide_.target = lines ? 1.0f : 0.0f;
        }
        return;
      default:
        return;
    }
  }

  void OnDraw(uintptr_t p) override {
    // Without a time record the step is 0, which leaves the glide as it is.
    StoreGlideStep(&glide_, p ? *reinterpret_cast<const float*>(p) : 0);
    PlaceList();
    const FrId list = Child(kNbList);
    // shown_ lets each fade start once, not on every draw. On closing, the fade waits until the
    // list is under 55.5 high; on opening, it starts once the list is past that.
    if (glide_.target == 0 && glide_.value < kNbFadeAt && shown_) {
      FrFadeTo(list, 0, 1, 0, kNbFade);
      shown_ = false;
    } else if (glide_.target == 1 && glide_.value > kNbFadeAt && !shown_) {
      FrFadeTo(list, 0, 0, 1, kNbFade);
      shown_ = true;
    }
  }

  // The buttons in one row at the right end: leave, cart, checkout from the right.
  void OnLayout(uintptr_t p) override {
    // Places from the right edge inwards. With a width of 1000, a gap of 8 and buttons 100, 120
    // and 140 wide, leave starts at 900, cart at 772 and checkout at 624.
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    const float gap = FrGetLineHeight(frameId) / 2;
    float right = size[0];
    for (int32_t id : {kNbLeave, kNbCart, kNbCheckout}) {
      const float w = ButtonWidth(id, size[1]);
      FrSetRect(Child(id), {right - w, 0}, {w, size[1]});
      right -= w + gap;
    }
    PlaceList();
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    // One line height covers the two half-line gaps OnLayout leaves between the three buttons.
    float w = FrGetLineHeight(frameId);
    for (int32_t id : {kNbLeave, kNbCart, kNbCheckout}) w += ButtonWidth(id, kNbHeight);
    *rec->answer = {w, kNbHeight};
  }

 private:
  static constexpr float kNbHeight = 32;

  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  FrId Button(int32_t id, uint32_t style, uint32_t text) {
    return FrCreate(frameId, style, id, StoreButtonProc, reinterpret_cast<uintptr_t>(TextFromId(text)), nullptr);
  }

  // A store button is its caption beside a square as wide as it is high.
  float ButtonWidth(int32_t id, float height) const {
    // Before the caption exists its width counts as 0. A caption 70 wide at height 32 asks for
    // 102, unless the button itself prefers more.
    const FrId button = Child(id), caption = FrGetChild(button, 0);
    const float text = caption ? FrGetPreferredSize(caption, {0, 0}).x : 0;
    return std::max(FrGetPreferredSize(button, {0, height}).x, text + height);
  }

  // Below the bar at its right end, as tall as the glide has opened it.
  void PlaceList() {
    Vec2 size{};
    FrGetGeometry(frameId, nullptr, &size, nullptr, nullptr);
    // Growing h lowers the origin by the same amount, so the top edge stays 61 below the bar and
    // the list opens downwards: h = 185 puts the origin at -246, h = 370 at -431, and both tops at
    // -61.
    const float h = glide_.value * STORE_NAV_LIST_HEIGHT;
    FrSetRect(Child(kNbList), {size.x - STORE_NAV_LIST_WIDTH - STORE_NAV_LIST_RIGHT, -h - STORE_NAV_LIST_BELOW},
              {STORE_NAV_LIST_WIDTH, h});
  }

  StoreGlide glide_;
  bool shown_ = false;
};

}  // namespace

uint32_t StoreCtlNavBarProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<StoreNavBar>(msg, p1, p2);
}

// The bar writes its glide into this local while the message is sent; if nothing answers, the
// caller gets the initial glide.
StoreGlide StoreNavBarGlide(FrId bar) {
  StoreGlide glide{};
  FrSendMsg(bar, STORE_NAV_MSG_GLIDE, reinterpret_cast<uintptr_t>(&glide), 0);
  return glide;
}
