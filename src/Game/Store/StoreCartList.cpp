// The cart's lines as a list: one line per cart line with its name, a
// quantity field, a remove button, a small picture and the line's price. The
// nav bar's drop-down holds it in cart style (with checkout and close
// buttons); the checkout page holds it in checkout style.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Store/StoreApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>
#include <cstdio>

namespace {

// Keeps a list of line controls in step with the shop cart. Neither control stores the cart
// pointer; each asks for the cart by broadcast when needed. Edits travel from a line into the
// cart, and the cart's broadcasts travel back: additions and removals reach both the list, which
// creates or fades lines, and the lines, which reprice themselves. Quantity changes reach the list
// alone, which passes them to the right line. The free functions at the end hold the rules for
// checkout readiness and line prices.
constexpr uint32_t kClListCheckoutStyle = 0x1000;
constexpr uint32_t kClViewStyleCheckout = 0x20300, kClViewStyleCart = 0xA0300, kClFrameListStyle = 0x300;
constexpr uint32_t kClBtnStyle = 0x20300, kClBtnStyleDisabled = 0x20302;
constexpr uint32_t kClTextCheckout = 38536, kClTextClose = 40, kClTextRemove = 40824, kClTextQuantity = 34888;
constexpr uint32_t kClQuantityEditStyle = 0x800000, kClQuantityChars = 2;
constexpr uint32_t kClPriceStyle = 0x8300;
constexpr uint32_t kClNameColour = 0xFFF0F0F0u, kClNameColourZero = 0xFF0000FFu;
constexpr uint32_t kClCtlTextColourMsg = 74;
constexpr float kClLineFade = 0.25f, kClListMargin = 10, kClLinePicture = 16, kClGap = 6, kClRemoveWidth = 96,
                kClQuantityEdit = 36;
// Child ids count per parent: 0 is the view under the list, but the remove button under a line.
constexpr int32_t kClView = 0, kClCheckoutBtn = 1, kClCloseBtn = 2;
constexpr int32_t kClRemove = 0, kClQuantity = 1, kClName = 2, kClPrice = 3, kClPicture = 4;
constexpr uint32_t kClNoItem = 0xFFFFFFFFu;

// The broadcast carries the address of the local pointer for a listener to fill in. With no answer
// it stays null, so callers test the result.
StoreShopCart* StoreCartOf() {
  StoreShopCart* cart = nullptr;
  FrBroadcastMsg(STORE_MSG_GET_CART, reinterpret_cast<uintptr_t>(&cart), 0);
  return cart;
}

// Items promoted at half price, their full price shown as the regular one.
bool StoreCartLineHalved(uint32_t item) {
  // Membership alone halves nothing: StoreCartLinePrice asks only after the cart has called the
  // item promoted. Item 12 is in the set, 13 is not.
  return (item >= 7 && item <= 12) || item == 14 || item == 17 || (item >= 31 && item <= 36) || item == 63;
}

// One cart line. It finds its data by item number, not by position, so the number may be swapped
// in place while the control and its quantity field stay.
class StoreCartLineCtl : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const uintptr_t datum = CtlCreationDatum(p);
    // An item number out of range becomes kClNoItem, which makes ShowName, Price and OnChildNotify
    // do nothing, so no table is read with a bad index.
    item_ = datum < STORE_ITEMS ? uint32_t(datum) : kClNoItem;
    FrCreate(frameId, kClBtnStyle, kClRemove, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextFromId(kClTextRemove)), nullptr);
    const UiCtlLabelledEditDesc desc = {kClQuantityEditStyle, TextFromId(kClTextQuantity)};
    const FrId field = FrCreate(frameId, 0, kClQuantity, UiCtlLabelledEditProc, reinterpret_cast<uintptr_t>(&desc), nullptr);
    FrSendMsg(field, CTL_EDIT_MSG_SET_MAX, kClQuantityChars + 1, 0);
    FrAddHandler(FrGetChild(field, 0), StoreEditFilterProc, 0);
    const FrId name = FrCreate(frameId, 0, kClName, CtlTextProc, 0, nullptr);
    FrSetMouseMask(name, 0, ~0u);
    // An all-zero price stands in until Price() runs below, and remains if there is no cart or
    // item.
    const StorePriceRecord none = {};
    FrCreate(frameId, kClPriceStyle, kClPrice, StorePriceTextProc, reinterpret_cast<uintptr_t>(&none), nullptr);
    const FrId picture = FrCreate(frameId, 0, kClPicture, CtlImgProc, 0, nullptr);
    wchar file[FILE_NAME_CHARS];
    FileIdToName(STORE_FILE_CART_LINE, file);
    // Without a material the picture child still exists, so OnLayout can place it. The handle
    // opened here is closed here, after the image control has been given it.
    if (HGrMaterial material = StoreMakePictureMaterial(file, false)) {
      CtlImgSetImage(picture, material, {kClLinePicture, kClLinePicture}, {1, 1}, {0, 0});
      HandleClose(material);
    }
    // STORE_MSG_CART_CHANGED is left out on purpose of these: the list hears it and sends
    // STORE_CART_LINE_MSG_QUANTITY to the one line concerned.
    for (uint32_t m : {STORE_MSG_CART_ADDED, STORE_MSG_CART_REMOVED, STORE_MSG_CART_REPLACED}) FrListen(frameId, m);
    ShowName();
    Price();
    const StoreShopCart* cart = StoreCartOf();
    SetQuantity(cart && item_ != kClNoItem ? StoreShopCartQuantity(cart, item_) : 0);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case STORE_CART_LINE_MSG_ITEM:
        // A fading line answers kClNoItem, so the list's LineOf passes over it even when the same
        // item is back in the cart on a newer line.
        if (p) *reinterpret_cast<uint32_t*>(p) = gone_ ? kClNoItem : item_;
        return 0;
      case STORE_CART_LINE_MSG_GONE:
        gone_ = true;
        return 0;
      case STORE_CART_LINE_MSG_QUANTITY:
        SetQuantity(uint32_t(p));
        return 0;
      case STORE_MSG_CART_ADDED:
      case STORE_MSG_CART_REMOVED:
        // Every line reprices, whichever item came or went, because promotion and regular price
        // are worked out from the cart as a whole.
        Price();
        return 0;
      case STORE_MSG_CART_REPLACED:
        if (const auto* rec = reinterpret_cast<const StoreCartReplacedRec*>(p);
            rec && rec->oldItem == item_ && rec->newItem < STORE_ITEMS) {
          // The number must change before Price and ShowName, which both read it. The range check
          // above protects the item lookup in ShowName.
          item_ = rec->newItem;
          Price();
          ShowName();
        }
        return 0;
      default:
        return 0;
    }
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || item_ == kClNoItem) return;
    StoreShopCart* cart = StoreCartOf();
    // setting_ screens out the change notices caused by SetQuantity's own write, which would
    // otherwise be taken for typing and sent to the cart again.
    if (n->childId == kClQuantity && n->code == CTL_NOTIFY_EDIT_CHANGED && !setting_) {
      // At most three characters: the field takes two, a paste may bring more.
      wchar text[4] = {};
      CtlEditGetText(FrGetChild(frameId, kClQuantity), 4, text);
      uint32_t quantity = 0;
      // Reading stops at the first character that is no digit: "12" gives 1 * 10 + 2 = 12, "7a"
      // gives 7, and an empty field gives 0.
      for (uint32_t i = 0; i < 3 && text[i] >= u'0' && text[i] <= u'9'; ++i) quantity = quantity * 10 + (text[i] - u'0');
      if (!cart || StoreShopCartFind(cart, item_) < 0) return;
      // The cart cuts the quantity and announces it; the field shows what it kept.
      StoreShopCartSetQuantity(cart, item_, quantity);
      SetQuantity(StoreShopCartQuantity(cart, item_));
    } else if (n->childId == kClRemove && n->code == CTL_NOTIFY_BTN_CLICKED) {
      // The line stays on screen while it fades, so both inputs are disabled before the removal
      // and a second click cannot ask for it again.
      FrEnable(FrGetChild(frameId, kClRemove), 0);
      FrEnable(FrGetChild(frameId, kClQuantity), 0);
      if (cart && StoreShopCartFind(cart, item_) >= 0) StoreShopCartRemove(cart, item_);
      StoreUiClickSound();
    }
  }

  // Top row: the picture, the name, the remove button at the right; bottom
  // row: the quantity field, the price at the right.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    // Heights count from the bottom, so the top row starts at y = row. For a 300 by 60 line, row
    // is 30, the remove button is 96 wide at x 204, and the name gets 300 - 96 - 16 - 12 = 176
    // from x 22.
    const float w = size[0], row = size[1] / 2;
    const FrId remove = FrGetChild(frameId, kClRemove), field = FrGetChild(frameId, kClQuantity),
               name = FrGetChild(frameId, kClName), price = FrGetChild(frameId, kClPrice),
               picture = FrGetChild(frameId, kClPicture);
    const float removeW = std::min(w / 3, kClRemoveWidth);
    FrSetRect(remove, {w - removeW, row + 2}, {removeW, row - 4});
    FrSetRect(picture, {0, row + (row - kClLinePicture) / 2}, {kClLinePicture, kClLinePicture});
    FrSetRect(name, {kClLinePicture + kClGap, row}, {std::max(0.0f, w - removeW - kClLinePicture - 2 * kClGap), row});
    // The field takes at most half the line and the price gets what is left. With w 300 and a
    // queried x of 60, the field is 96 wide and the price starts at 16 + 12 + 96 = 124.
    const float fieldW = std::min(w / 2, CtlQueryMsg82Pair(field).x + kClQuantityEdit);
    FrSetRect(field, {kClLinePicture + kClGap, 2}, {fieldW, row - 4});
    const float priceX = kClLinePicture + 2 * kClGap + fieldW;
    FrSetRect(price, {priceX, 0}, {std::max(0.0f, w - priceX), row});
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    // Two rows of at least 24 each, plus 4: a line height of 18 gives 52, which OnLayout splits
    // into rows of 26.
    if (rec && rec->answer) *rec->answer = {rec->availWidth, 2 * std::max(FrGetLineHeight(frameId), 24.0f) + 4};
  }

 private:
  void ShowName() {
    const FrId name = FrGetChild(frameId, kClName);
    if (item_ != kClNoItem) CtlTextSetText(name, TextFromId(ConstGetStoreItem(item_)->nameId));
  }

  // The line's price: set 1's prices in the cart's currency; a promoted line
  // shows its sale price beside the regular one.
  void Price() {
    const StoreShopCart* cart = StoreCartOf();
    if (!cart || item_ == kClNoItem) return;
    const StorePriceRecord r = StoreCartLinePrice(cart, item_);
    CtlSendMsg(FrGetChild(frameId, kClPrice), STORE_PRICE_MSG_SET, reinterpret_cast<uintptr_t>(&r));
  }

  // Shows a quantity without telling the cart; callers pass what the cart holds or has announced.
  void SetQuantity(uint32_t quantity) {
    quantity_ = quantity;
    wchar digits[12];
    uint32_t n = 0;
    char narrow[12];
    const int len = std::snprintf(narrow, sizeof narrow, "%u", quantity);
    // The digits are plain ASCII, so each widens by a cast. The largest uint32_t has 10 digits and
    // fits with its terminator.
    for (; n < uint32_t(len) && n < 11; ++n) digits[n] = wchar(narrow[n]);
    digits[n] = 0;
    const FrId field = FrGetChild(frameId, kClQuantity);
    wchar shown[4] = {};
    CtlEditGetText(field, 4, shown);
    bool same = true;
    // The terminator is compared too, so "5" differs from "57". A matching field is left alone
    // while the user types; "05" is rewritten as "5", and an emptied field as "0".
    for (uint32_t i = 0; i <= n && i < 4; ++i) same = same && shown[i] == digits[i];
    if (!same) {
      setting_ = true;
      CtlEditSetText(field, digits);
      setting_ = false;
    }
    // The zero colour marks the lines that make StoreCartReady refuse the cart.
    CtlSendMsg(FrGetChild(frameId, kClName), kClCtlTextColourMsg, quantity ? kClNameColour : kClNameColourZero);
  }

  uint32_t item_ = kClNoItem;
  uint32_t quantity_ = 0;
  bool setting_ = false;
  bool gone_ = false;  // fading out: no longer the item's line
};

// Owns the line controls and, in cart style, the two buttons. It acts on no click itself but
// passes checkout and close to its parent.
class StoreCartListCtl : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    checkout_ = FrTestStyle(frameId, kClListCheckoutStyle) != 0;
    const FrId view = FrCreate(frameId, checkout_ ? kClViewStyleCheckout : kClViewStyleCart, kClView, CtlViewProc, 0, nullptr);
    CtlViewCreateContent(view, kClFrameListStyle, CtlFrameListProc, 0);
    const StoreShopCart* cart = StoreCartOf();
    if (!checkout_) {
      // This only covers the empty cart; EnableCheckout at the end of OnAttach applies the full
      // rule, including lines of quantity 0.
      const bool empty = !cart || !cart->lines.Count();
      FrCreate(frameId, empty ? kClBtnStyleDisabled : kClBtnStyle, kClCheckoutBtn, UiCtlBtnProc,
               reinterpret_cast<uintptr_t>(TextFromId(kClTextCheckout)), nullptr);
      FrCreate(frameId, kClBtnStyle, kClCloseBtn, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextFromId(kClTextClose)),
               nullptr);
    }
    // STORE_MSG_CART_REPLACED is not needed here, since the line concerned switches its own item
    // and LineOf then finds it under the new number.
    for (uint32_t m : {STORE_MSG_CART_ADDED, STORE_MSG_CART_REMOVED, STORE_MSG_CART_CHANGED}) FrListen(frameId, m);
    FrAddHandler(frameId, StoreFrameBorderHook, checkout_ ? 0 : 1);
    if (cart)
      for (const StoreCartLine& line : cart->lines) AddLine(line.item->index);
    EnableCheckout(cart);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case STORE_MSG_CART_ADDED: {
        AddLine(uint32_t(p));
        const StoreShopCart* cart = StoreCartOf();
        // An addition is reported to the parent in cart style only, a removal in both styles. The
        // value is 1 while the cart has lines, otherwise 0.
        if (!checkout_) FrNotifyParent(frameId, STORE_CART_LIST_NOTIFY_LINES, cart && cart->lines.Count() ? 1 : 0, 0);
        EnableCheckout(cart);
        return 0;
      }
      case STORE_MSG_CART_REMOVED: {
        if (const FrId line = LineOf(uint32_t(p))) {
          // Marked before the fade starts, so that from here on LineOf no longer finds this line.
          CtlSendMsg(line, STORE_CART_LINE_MSG_GONE, 0);
          FrFadeTo(line, FR_FADE_RELEASE, 1, 0, kClLineFade);
        }
        const StoreShopCart* cart = StoreCartOf();
        FrNotifyParent(frameId, STORE_CART_LIST_NOTIFY_LINES, cart && cart->lines.Count() ? 1 : 0, 0);
        EnableCheckout(cart);
        return 0;
      }
      case STORE_MSG_CART_CHANGED:
        if (const auto* rec = reinterpret_cast<const StoreCartChangedRec*>(p)) {
          if (const FrId line = LineOf(rec->item)) CtlSendMsg(line, STORE_CART_LINE_MSG_QUANTITY, rec->quantity);
        }
        // A quantity going to or from 0 changes whether the cart is ready, even though no line
        // came or went.
        EnableCheckout(StoreCartOf());
        return 0;
      default:
        return 0;
    }
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || n->code != CTL_NOTIFY_BTN_CLICKED) return;
    if (n->childId == kClCheckoutBtn) {
      FrNotifyParent(frameId, STORE_CART_LIST_NOTIFY_CHECKOUT, 0, 0);
      StoreUiClickSound();
    } else if (n->childId == kClCloseBtn) {
      FrNotifyParent(frameId, STORE_CART_LIST_NOTIFY_CLOSE, 0, 0);
      StoreUiClickSound();
    }
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    const float w = std::max(0.0f, size[0] - 2 * kClListMargin);
    const FrId view = FrGetChild(frameId, kClView);
    if (checkout_) {
      FrSetRect(view, {kClListMargin, kClListMargin}, {w, std::max(1.0f, size[1] - 2 * kClListMargin)});
      return;
    }
    // The two buttons share the bottom row, checkout at the right.
    const float buttonW = std::max(0.0f, (w - kClListMargin) / 2);
    // Buttons are placed from the right edge leftwards. For a width of 220 each is 95 wide:
    // checkout at x 115, then right drops to 105 and close lands at x 10.
    float right = size[0] - kClListMargin, buttonsH = 0;
    for (int32_t id : {kClCheckoutBtn, kClCloseBtn}) {
      const FrId b = FrGetChild(frameId, id);
      const float h = FrGetPreferredSize(b, {buttonW, 0}).y;
      FrSetRect(b, {right - buttonW, kClListMargin}, {buttonW, h});
      right -= buttonW + kClListMargin;
      buttonsH = std::max(buttonsH, h);
    }
    // The view sits above the taller button: a height of 24 gives 10 + 24 + 10 = 44.
    const float bottom = kClListMargin + buttonsH + kClListMargin;
    FrSetRect(view, {kClListMargin, bottom}, {w, std::max(1.0f, size[1] - bottom - kClListMargin)});
  }

 private:
  FrId List() const { return CtlViewGetContent(FrGetChild(frameId, kClView)); }

  // The item number travels as the creation datum, which the line reads in OnAttach. Each line
  // takes a fresh id, so a new one cannot collide with one still fading.
  void AddLine(uint32_t item) {
    const FrId line = CtlFrameListAddFrame(List(), checkout_ ? kClListCheckoutStyle : 0, next_++, StoreCartLineProc, item);
    if (line) FrFadeTo(line, FR_FADE_FROM_START, 0, 1, kClLineFade);
  }

  // The first line of the item that is not fading out.
  FrId LineOf(uint32_t item) const {
    const FrId list = List();
    // Ids are never reused, so the scan covers all handed out so far and skips those without a
    // frame. If item 5 left id 1 and came back as id 3, a fading id 1 answers kClNoItem and id 3
    // is returned.
    for (int32_t id = 0; id < next_; ++id) {
      const FrId line = CtlFrameListGetItem(list, id);
      if (!line) continue;
      uint32_t of = kClNoItem;
      CtlSendMsg(line, STORE_CART_LINE_MSG_ITEM, reinterpret_cast<uintptr_t>(&of));
      if (of == item) return line;
    }
    return 0;
  }

  void EnableCheckout(const StoreShopCart* cart) {
    // In checkout style the button was never created, so there is nothing to enable.
    if (const FrId b = FrGetChild(frameId, kClCheckoutBtn)) FrEnable(b, cart && StoreCartReady(cart));
  }

  bool checkout_ = false;
  int32_t next_ = 0;
};

}  // namespace

// A single line of quantity 0 blocks the whole cart, as does a null or empty one.
bool StoreCartReady(const StoreShopCart* cart) {
  if (!cart || !cart->lines.Count()) return false;
  for (const StoreCartLine& line : cart->lines)
    if (line.quantity == 0) return false;
  return true;
}

// The cart must not be null here; Price() checks before calling. For an item without promotion the
// regular price stays 0.
StorePriceRecord StoreCartLinePrice(const StoreShopCart* cart, uint32_t item) {
  StorePriceRecord r = {};
  StoreShopCartPrices(item, 1, r.prices);
  r.currency = cart->currency;
  if (!StoreShopCartPromoted(cart, item, true)) return r;
  // An unknown currency falls back to index 0, which keeps the array reads below in range.
  const uint32_t k = cart->currency < STORE_CURRENCIES ? cart->currency : 0;
  if (StoreCartLineHalved(item)) {
    // The full price is saved before the halving: 10 becomes a regular price of 10 and a sale
    // price of 5. All currencies are halved, not just the cart's.
    r.regular = r.prices[k];
    for (float& price : r.prices) price /= 2;
  } else {
    // Here the listed price is already the sale price, so it stays and the cart works out the
    // regular one from it.
    r.regular = StoreShopCartRegularPrice(cart, r.prices[k]);
  }
  return r;
}

uint32_t StoreCartLineProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<StoreCartLineCtl>(msg, p1, p2);
}

// The checkout page creates its cart list through this procedure too; the style bits read in
// OnAttach decide which form it takes.
uint32_t StoreCartListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<StoreCartListCtl>(msg, p1, p2);
}
