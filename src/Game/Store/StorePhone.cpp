// The pay-by-phone page: two payment routes as cards; a chosen route asks the
// server for its provider's details and slides that route's panel in, where
// the player types a phone text and buys; the panel opens the provider's
// terms, privacy and support pages and an instructions pop-up.
#include "Base/rtl/BaseOsApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Store/StoreFrameApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// Runs a page with four gliding children: cards 0 and 1 and panels 2 and 3, one of each per route.
// A pressed card notifies the page, which sends an information request and disables itself under a
// wait text. The reply arrives as a posted event, is copied into a record and goes to the chosen
// panel, which keeps the provider for its texts and links. A purchase travels up from the panel to
// the page, which sends it. Replies are matched to requests by count alone, so the counters must
// change with each request and reply.
constexpr uint32_t kPhCardPictures[2] = {329731, 329733}, kPhCardTexts[2] = {71949, 71950};
constexpr uint32_t kPhFileLine = 200559, kPhFileBanner = 329737, kPhFileLogo = 329735, kPhFilePhone = 329739,
                   kPhFileSteps = 327195;
constexpr uint32_t kPhBtnStyle = 0x20300, kPhEditStyle = 0x800300, kPhPopupBtnStyle = 0x26300, kPhWaitStyle = 48;
constexpr uint32_t kPhTextBuy = 31, kPhTextWait = 41250, kPhTextClose = 40;
constexpr uint32_t kPhTextRoute1 = 77599, kPhTextRoute0 = 63045, kPhTextHint = 63046;
// Pairs of panel child id and text id; the ids must agree with those the panel's layout and
// notifications use.
constexpr uint32_t kPhPanelTexts[5][2] = {{10, 63256}, {11, 78153}, {13, 63437}, {14, 68152}, {15, 63436}};
constexpr uint32_t kPhPopupTexts[5] = {63426, 63427, 63433, 63434, 63435};
constexpr uint32_t kPhPopupTitle = 63377, kPhTextStyle = 7, kPhParamLiteral = 7, kPhLinkClicked = 7;
// Page and panel both answer this message but write different things: the page a StorePhoneState,
// the panel a single uint32_t. The sender must pass a buffer that fits the frame it asks.
constexpr uint32_t kPhMsgState = 90;
constexpr float kPhGlideTime = 0.25f, kPhFade = 0.25f, kPhBelow = -1500, kPhAbove = -100;
constexpr float kPhPanelW = 575, kPhPanelH = 406, kPhCardW = 128, kPhStepW = 83, kPhStepH = 60, kPhCell = 150;

// Whoever holds the cart writes its address through the pointer in the broadcast. With no answer
// the result stays null, so callers test it.
StoreShopCart* StorePhoneCart() {
  StoreShopCart* cart = nullptr;
  FrBroadcastMsg(STORE_MSG_GET_CART, reinterpret_cast<uintptr_t>(&cart), 0);
  return cart;
}

// An image child of a fixed texture file, `extent` and `offset` the part of
// the texture it shows (fractions).
FrId StorePhoneImage(FrId parent, int32_t child, uint32_t file, Vec2 size, Vec2 extent = {1, 1},
                     Vec2 offset = {0, 0}) {
  const FrId image = FrCreate(parent, 0, child, CtlImgProc, 0, nullptr);
  FrSetMouseMask(image, 0, ~0u);
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  // Without a material the image stays blank, but the child exists and the layouts still find it
  // by its id.
  if (HGrMaterial material = StoreMakePictureMaterial(name, false)) {
    CtlImgSetImage(image, material, size, extent, offset);
    HandleClose(material);
  }
  return image;
}

FrId StorePhoneMlText(FrId parent, int32_t child, const wchar* text) {
  const FrId t = FrCreate(parent, 0, child, CtlTextMlProc, reinterpret_cast<uintptr_t>(text), nullptr);
  FrSetTextStyle(t, kPhTextStyle);
  return t;
}

// A text within its field of `n` units, terminated there whatever the reply held.
template <size_t N>
void StorePhoneField(const wchar (&field)[N], wchar (&out)[N + 1]) {
  size_t i = 0;
  // The bound is tested before the read, so a field filled to its last unit is not read past its
  // end; the extra unit of the output takes the terminator.
  for (; i < N && field[i]; ++i) out[i] = field[i];
  out[i] = 0;
}

// The price record of the item for a route: route 0 the third price set, route 1 the second.
StorePriceRecord StorePhonePrice(const StoreShopCart* cart, uint32_t item, uint32_t route) {
  StorePriceRecord r = {};
  StoreShopCartPrices(item, route == 0 ? 3 : 2, r.prices);
  // Without a cart the currency is 0, while the prices are still asked for by item.
  r.currency = cart ? cart->currency : 0;
  return r;
}

// ---- Instructions pop-up ----
class StorePhoneInstructions : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* provider = reinterpret_cast<const wchar*>(CtlCreationDatum(p));
    // The six pictures are cells of one 512 by 64 strip, each 83 wide, so picture 2 starts at
    // 166/512 of the width. All six take 498 of the 512.
    for (int32_t n = 0; n < 6; ++n)
      StorePhoneImage(frameId, n, kPhFileSteps, {kPhStepW, kPhStepH}, {kPhStepW / 512, kPhStepH / 64},
                      {kPhStepW * float(n) / 512, 0});
    StorePhoneMlText(frameId, 7, TextFormatId(kPhPopupTitle, kPhParamLiteral, provider ? provider : u"", 0));
    // Captions are children 8 to 12. There are five for six pictures, so the last picture stands
    // without one.
    for (int32_t i = 0; i < 5; ++i) StorePhoneMlText(frameId, 8 + i, TextFromId(kPhPopupTexts[i]));
    FrCreate(frameId, kPhPopupBtnStyle, 14, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextFromId(kPhTextClose)),
             nullptr);
    FrAddHandler(frameId, UiCtlDlgProc, 0);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || n->childId != 14 || n->code != CTL_NOTIFY_BTN_CLICKED) return;
    StoreUiClickSound();
    FrFadeTo(frameId, FR_FADE_RELEASE, 1, 0, kPhFade);
  }

  // The title at the top, then two rows of three cells (a picture over its
  // caption), the button at the bottom.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    const float line = FrGetLineHeight(frameId);
    float top = size[1] - line;
    const FrId title = FrGetChild(frameId, 7);
    FrSetRect(title, {0, top - 2 * line}, {size[0], 2 * line});
    top -= 3 * line;
    // At the preferred width of 490 the three cells of 150 leave 20 on either side; a narrower
    // frame starts them at 0.
    const float left = std::max(0.0f, (size[0] - 3 * kPhCell) / 2);
    for (int32_t n = 0; n < 6; ++n) {
      // Y grows upwards, so the second row is subtracted from the top. Picture 4 falls in column 1
      // of row 1. A row takes the picture, two lines of caption and one line of space.
      const float x = left + kPhCell * float(n % 3), rowTop = top - float(n / 3) * (kPhStepH + 3 * line);
      FrSetRect(FrGetChild(frameId, n), {x + (kPhCell - kPhStepW) / 2, rowTop - kPhStepH}, {kPhStepW, kPhStepH});
      if (n < 5) FrSetRect(FrGetChild(frameId, 8 + n), {x, rowTop - kPhStepH - 2 * line}, {kPhCell, 2 * line});
    }
    const FrId button = FrGetChild(frameId, 14);
    const float bw = std::min(size[0], 160.0f), bh = FrGetPreferredSize(button, {bw, 0}).y;
    FrSetRect(button, {(size[0] - bw) / 2, line / 2}, {bw, bh});
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    // The title and its margins take 4 lines and the two rows 6 lines besides the pictures, so 4
    // of the 14 lines are left for the button. Changes to the layout's spacing must be carried
    // over here.
    if (rec && rec->answer) *rec->answer = {3 * kPhCell + 40, 2 * kPhStepH + 14 * FrGetLineHeight(frameId)};
  }
};

// ---- Route card ----
class StorePhoneCard : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    // A creation value other than 1 means route 0, so the route can index the two-entry tables.
    route_ = CtlCreationDatum(p) == 1 ? 1 : 0;
    FrAddHandler(frameId, StoreFrameBorderHook, 0);
    StorePhoneImage(frameId, 0, kPhCardPictures[route_], {kPhCardW, kPhCardW});
    FrAddHandler(frameId, StoreHoverBorderHook, 0);
    const FrId name =
        FrCreate(frameId, 0, 1, CtlTextProc, reinterpret_cast<uintptr_t>(TextFromId(kPhCardTexts[route_])), nullptr);
    FrSetMouseMask(name, 0, ~0u);
    // The price child starts from a zeroed record; the page sends the real one with the card's
    // price message.
    const StorePriceRecord none = {};
    const FrId price = FrCreate(frameId, 0, 2, StorePriceTextProc, reinterpret_cast<uintptr_t>(&none), nullptr);
    FrSetMouseMask(price, 0, ~0u);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    // The record is handed on by pointer and lives on the page's stack, so the price child has to
    // use it before the send returns.
    if (message == STORE_PHONE_CARD_MSG_PRICE && p) CtlSendMsg(FrGetChild(frameId, 2), STORE_PRICE_MSG_SET, p);
    return 0;
  }

  void OnButtonDown(uintptr_t p) override {
    const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p);
    // Reacts to the press itself, and to the left button only. The page decides whether the choice
    // changes anything.
    if (!mouse || mouse->value != FrButtonLeft) return;
    FrNotifyParent(frameId, STORE_PHONE_NOTIFY_CHOOSE, 0, 0);
    FrInvalidate(frameId);
    StoreUiClickSound();
  }

  // The picture at the top, the name and the price under it.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    const float h = FrGetLineHeight(frameId) / 2;
    float top = size[1];
    for (int32_t c = 0; c < 3; ++c) {
      const FrId child = FrGetChild(frameId, c);
      // Text heights are asked for at the card's width, since wrapping can change them; the
      // picture's height is fixed.
      const float ch = c == 0 ? kPhCardW : FrGetPreferredSize(child, {size[0], 0}).y;
      FrSetRect(child, {0, top - ch}, {size[0], ch});
      top -= ch + h;
    }
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    // Allows for the three half-line gaps the layout puts under the picture, the name and the
    // price.
    float h = kPhCardW + 3 * FrGetLineHeight(frameId) / 2;
    for (int32_t c = 1; c < 3; ++c) h += FrGetPreferredSize(FrGetChild(frameId, c), {kPhCardW, 0}).y;
    *rec->answer = {kPhCardW, h};
  }

 private:
  uint32_t route_ = 0;
};

// ---- Route panel ----
class StorePhonePanel : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    route_ = CtlCreationDatum(p) == 1 ? 1 : 0;
    FrAddHandler(frameId, StoreFrameBorderHook, 0);
    // The buy button starts disabled; CheckBuy enables it once the edit holds text.
    FrEnable(FrCreate(frameId, kPhBtnStyle, 0, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextFromId(kPhTextBuy)),
                      nullptr),
             0);
    const FrId edit = FrCreate(frameId, kPhEditStyle, 6, UiCtlEditProc, 0, nullptr);
    FrAddHandler(edit, StoreEditFilterProc, 0);
    const StorePriceRecord none = {};
    FrSetTextStyle(FrCreate(frameId, 0, 7, StorePriceTextProc, reinterpret_cast<uintptr_t>(&none), nullptr),
                   kPhTextStyle);
    // Children 8 and 9 start without text: the price message fills in the product's name, and the
    // provider's reply fills in child 9.
    StorePhoneMlText(frameId, 8, nullptr);
    for (const auto& t : kPhPanelTexts) StorePhoneMlText(frameId, int32_t(t[0]), TextFromId(t[1]));
    StorePhoneImage(frameId, 1, kPhFileLine, {16, 16});
    StorePhoneImage(frameId, 2, kPhFileLine, {16, 16});
    StorePhoneImage(frameId, 4, kPhFileBanner, {222, 27});
    StorePhoneImage(frameId, 5, kPhFileLogo, {128, 44});
    StorePhoneImage(frameId, 3, kPhFilePhone, {128, 128});
    StorePhoneMlText(frameId, 9, nullptr);
    StorePhoneMlText(frameId, 12, TextFromId(kPhTextHint));
    // Both panels listen, so the end of a purchase resets the hidden one as well.
    FrListen(frameId, STORE_MSG_PURCHASE_DONE);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      case STORE_PHONE_PANEL_MSG_RESET:
      // A finished purchase is handled as a reset, which enables the phone edit again after Buy
      // disabled it.
      case STORE_MSG_PURCHASE_DONE:
        Reset();
        return 0;
      case STORE_PHONE_PANEL_MSG_REPLY:
        if (p) Reply(*reinterpret_cast<const GcCheckoutRecord*>(p));
        return 0;
      case STORE_PHONE_PANEL_MSG_PRICE: {
        if (p) CtlSendMsg(Child(7), STORE_PRICE_MSG_SET, p);
        // The message carries only the price, so the name comes from the cart, which must already
        // hold the new product. With no cart or an item out of range the old name stays.
        const StoreShopCart* cart = StorePhoneCart();
        if (cart && cart->phoneProduct < STORE_ITEMS)
          CtlTextMlSetText(Child(8), TextFromId(ConstGetStoreItem(cart->phoneProduct)->nameId));
        return 0;
      }
      case kPhMsgState:
        if (r) *reinterpret_cast<uint32_t*>(r) = provider_;
        return 0;
      default:
        return 0;
    }
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    if (n->childId == 6 && n->code == CTL_NOTIFY_EDIT_CHANGED) {
      CheckBuy();
    } else if (n->childId == 0 && n->code == CTL_NOTIFY_BTN_CLICKED) {
      Buy();
    } else if (n->childId == 10 && n->code == kPhLinkClicked) {
      // The existing child is the only sign that the pop-up is open; a second click then makes
      // just the sound.
      if (!Child(STORE_PHONE_CHILD_INSTRUCTIONS)) {
        const FrId popup = FrCreate(frameId, kPhWaitStyle, STORE_PHONE_CHILD_INSTRUCTIONS, StorePhoneInstructionsProc,
                                    reinterpret_cast<uintptr_t>(providerText_), nullptr);
        if (popup) FrFadeTo(popup, FR_FADE_FROM_START, 0, 1, kPhFade);
      }
      StoreUiClickSound();
    } else if (n->code == kPhLinkClicked && n->childId >= 13 && n->childId <= 15) {
      // In the order of the link children: 13 privacy, 14 support, 15 terms.
      static constexpr uint32_t kPages[3] = {STORE_PHONE_PRIVACY, STORE_PHONE_SUPPORT, STORE_PHONE_TERMS};
      const StoreShopCart* cart = StorePhoneCart();
      // Without a cart the kind is -1, for which StorePhonePageAddress leaves the address empty.
      const int32_t kind = cart ? StorePhoneProductKind(cart->phoneProduct) : -1;
      char address[128];
      StorePhonePageAddress(kind, provider_, route_, kPages[n->childId - 13], address, sizeof address);
      // An empty cell of the table opens nothing.
      if (address[0]) BaseOs().shellOpen(address);
      StoreUiClickSound();
    }
  }

  // The provider's picture and line at the top, the product's name and price,
  // the phone edit with the buy button, the links at the bottom.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    const float w = size[0], line = FrGetLineHeight(frameId), gap = line / 2, inner = std::max(0.0f, w - 2 * gap);
    float top = size[1] - gap;
    FrSetRect(Child(5), {gap, top - 44}, {128, 44});
    FrSetRect(Child(4), {w - gap - 222, top - 27}, {222, 27});
    top -= 44 + gap;
    FrSetRect(Child(3), {gap, top - 128}, {128, 128});
    const float textX = 2 * gap + 128, textW = std::max(0.0f, w - textX - gap);
    float textTop = top;
    // Listed from top to bottom: product name, price, the provider's text, then texts 11 and 12,
    // each as tall as it needs at this width.
    for (int32_t id : {8, 7, 9, 11, 12}) {
      const float h = FrGetPreferredSize(Child(id), {textW, 0}).y;
      FrSetRect(Child(id), {textX, textTop - h}, {textW, h});
      textTop -= h + gap;
    }
    // Goes on below whichever reaches lower, the 128 high picture or the text column, so long
    // texts push the edit row down.
    top = std::min(top - 128, textTop) - gap;
    const float editH = line + 8, buyW = 120;
    FrSetRect(Child(1), {gap, top - editH + (editH - 16) / 2}, {16, 16});
    // The 22 holds the 16 wide picture and a space of 6; the 28 is that 22 and another 6 before
    // the buy button.
    FrSetRect(Child(6), {gap + 22, top - editH}, {std::max(0.0f, inner - buyW - 28), editH});
    FrSetRect(Child(0), {w - gap - buyW, top - editH}, {buyW, editH});
    top -= editH + gap;
    FrSetRect(Child(2), {gap, top - line + (line - 16) / 2}, {16, 16});
    const float linkW = (inner - 22) / 4;
    float x = gap + 22;
    for (int32_t id : {10, 13, 14, 15}) {
      FrSetRect(Child(id), {x, top - line}, {linkW, line});
      x += linkW;
    }
    // The pop-up is a child of the panel and exists only while open, so it is centred here when
    // present.
    if (const FrId popup = Child(STORE_PHONE_CHILD_INSTRUCTIONS)) {
      const Vec2 s = FrGetPreferredSize(popup, {0, 0});
      FrSetRect(popup, {(w - s.x) / 2, (size[1] - s.y) / 2}, s);
    }
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (rec && rec->answer) *rec->answer = {kPhPanelW, kPhPanelH};
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  void Reset() {
    FrEnable(Child(0), 0);
    // The edit must be enabled before CheckBuy runs, because CheckBuy reads its state. The emptied
    // text then keeps the buy button disabled.
    FrEnable(Child(6), 1);
    CtlEditSetText(Child(6), u"");
    CheckBuy();
  }

  // Needs an enabled edit as well as some text, so a change notice during a purchase cannot bring
  // the button back.
  void CheckBuy() { FrEnable(Child(0), FrIsEnabled(Child(6)) && CtlEditGetTextLength(Child(6)) != 0); }

  void Reply(const GcCheckoutRecord& r) {
    // The provider is settled first, since the banner below depends on it. A code that is neither
    // GB nor DE keeps the provider of the last reply.
    provider_ = StorePhoneProvider(r.code, provider_);
    StorePhoneProviderText(r, route_, providerText_);
    if (route_ == 1) {
      CtlTextMlSetText(Child(9), TextFormatId(kPhTextRoute1, kPhParamLiteral, providerText_, 0));
      // Route 1 hides the instructions link and the banner. Route 0 shows the link, and the banner
      // for provider 0 only.
      FrShow(Child(10), 0);
      FrShow(Child(4), 0);
    } else {
      CtlTextMlSetText(Child(9), TextFormatId(kPhTextRoute0, kPhParamLiteral, providerText_, 0));
      FrShow(Child(10), 1);
      FrShow(Child(4), provider_ == 0);
    }
    // The new text can have another height, and the rows under it are placed from that height.
    FrRequestLayout(frameId);
  }

  void Buy() {
    StoreUiClickSound();
    FrBroadcastMsg(STORE_MSG_PHONE_WAIT, 0, 0);
    FrEnable(Child(0), 0);
    // Edit and button stay disabled until a reset or purchase-done message arrives, so one press
    // sends one purchase.
    FrEnable(Child(6), 0);
    wchar phone[STORE_PHONE_TEXT_CHARS + 1] = {};
    CtlEditGetText(Child(6), std::size(phone), phone);
    // The text is on this stack and the page passes the same pointer on, so it must be used before
    // this call returns. It is wiped right after, so the typed text does not linger there.
    FrNotifyParent(frameId, STORE_PHONE_NOTIFY_BUY, reinterpret_cast<uintptr_t>(phone), 0);
    MemWipe(phone, sizeof phone);
  }

  uint32_t route_ = 0, provider_ = 0;
  wchar providerText_[STORE_PHONE_PROVIDER_CHARS] = {};
};

// ---- Page ----
class StorePhonePage : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    for (int32_t c = 0; c < 2; ++c) FrCreate(frameId, 0x300, c, StorePhoneRouteCardProc, uintptr_t(c), nullptr);
    for (int32_t c = 0; c < 2; ++c) FrCreate(frameId, 0x300, 2 + c, StorePhoneRoutePanelProc, uintptr_t(c), nullptr);
    FrListen(frameId, FR_BCAST_LAID_OUT);
    FrListen(frameId, FR_BCAST_POSTED);
    FrListen(frameId, STORE_MSG_PAY_BY_PHONE);
    for (StoreGlide3& g : glides_) g.time = kPhGlideTime;
    // Reset asks the panels for their size, so the children have to be created before it.
    Reset();
    FrSetMouseMask(frameId, 0, ~0u);
    const StoreShopCart* cart = StorePhoneCart();
    // STORE_ITEMS stands for no product: it leaves productId_ as it was.
    ProductChosen(cart ? cart->phoneProduct : STORE_ITEMS);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      case STORE_MSG_PAY_BY_PHONE:
        ProductChosen(uint32_t(p));
        return 0;
      case kPhMsgState:
        if (r) {
          // The caller's pointer must be to a StorePhoneState; all four glides are copied with the
          // route and product.
          auto* s = reinterpret_cast<StorePhoneState*>(r);
          s->route = route_, s->productId = productId_;
          std::copy(std::begin(glides_), std::end(glides_), s->glides);
        }
        return 0;
      default:
        return 0;
    }
  }

  void OnNetEvent(uintptr_t p) override {
    const auto* posted = reinterpret_cast<const FrPostedRec*>(p);
    if (!posted || posted->words[0] != STORE_EVENT_PHONE_INFO) return;
    // Replies come in the order their requests were sent; only the one to
    // the latest request (the route and product chosen now) is taken.
    if (!pending_) return (void)LogMsg(1, "StorePhonePage: a phone information reply nobody asked for; dropped");
    // The wait ends with the reply to the last request on its way.
    if (!--pending_) {
      // The page is enabled only when no reply is outstanding, even if the last one is dropped
      // below as stale.
      FrEnable(frameId, 1);
      if (const FrId wait = Child(STORE_PHONE_CHILD_WAIT)) FrDestroy(wait);
    }
    // Say a request is out and the product changes, then a route is chosen: pending_ is 2 and
    // stale_ 1. The first reply brings them to 1 and 0 and is dropped; the second ends the wait
    // and is taken.
    if (stale_) {
      --stale_;
      return (void)LogMsg(1, "StorePhonePage: a phone information reply to an earlier choice; dropped");
    }
    // A hidden page acts on no reply: it forgets the route, so that the
    // player's next choice asks again.
    if (!StoreFramePageHears(frameId, STORE_CHILD_PHONE_PAYMENT)) {
      route_ = STORE_PHONE_ROUTE_NONE;
      Reset();
      CardTargets();
      return;
    }
    GcCheckoutRecord reply{};
    StorePhoneInfoRead(*posted, &reply);
    // A failed reply goes up to the parent as a whole record and no panel moves. The record is
    // local, so the parent must use it during the call.
    if (reply.result != 0) {
      FrNotifyParent(frameId, STORE_NOTIFY_CLICK, reinterpret_cast<uintptr_t>(&reply), 0);
      return;
    }
    if (route_ > 1) return;  // no route asked for: nothing to slide in
    // Brings in the panel and resets it before it gets the record. Both steps use route_ as an
    // index, which is why the test above must come first.
    RouteChosenTargets();
    FrSendMsg(Child(2 + int32_t(route_)), STORE_PHONE_PANEL_MSG_REPLY, reinterpret_cast<uintptr_t>(&reply), 0);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    if (n->childId == 0 || n->childId == 1) {
      // Besides the choice, a card can send code 6 to ask whether it is the chosen one; the
      // answer, 1 or 0, is written through p1.
      const uint32_t route = uint32_t(n->childId);
      if (n->code == STORE_PHONE_NOTIFY_CHOOSE) Choose(route);
      else if (n->code == 6 && n->p1) *reinterpret_cast<uint32_t*>(n->p1) = route_ == route ? 1 : 0;
    } else if ((n->childId == 2 || n->childId == 3) && n->code == STORE_PHONE_NOTIFY_BUY && n->p1) {
      // The route comes from the panel that sent the notice, not from route_.
      const uint32_t route = uint32_t(n->childId - 2);
      // The request's flag runs against the route number: route 0 sends 1 and route 1 sends 0, as
      // in the information request.
      GcStoreRequestPhonePurchase(productId_, route == 0 ? 1 : 0, 1, reinterpret_cast<const wchar*>(n->p1));
    }
  }

  void OnDraw(uintptr_t p) override {
    // A draw without a time steps the glides by 0. Sizes are asked for anew on each draw, so a
    // child that has grown gets its new size at once.
    const float dt = p ? *reinterpret_cast<const float*>(p) : 0;
    for (int32_t c = 0; c < 4; ++c) {
      StoreGlideStep(&glides_[c], dt);
      const Vec2 s = Size(c);
      FrSetRect(Child(c), {glides_[c].value.x, glides_[c].value.y}, s);
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  Vec2 Size(int32_t c) const { return FrGetPreferredSize(Child(c), {0, 0}); }
  static Vec2 Screen() { return FrGetScreenSize(); }
  // Puts a child in place without motion: value and target agree and the speed is zero. Aim
  // changes the target alone, so a child already moving carries on from where it is.
  static void Stand(StoreGlide3* g, float x, float y) {
    g->value = g->target = {x, y, 0};
    g->velocity = {0, 0, 0};
  }
  static void Aim(StoreGlide3* g, float x, float y) { g->target = {x, y, 0}; }

  void Reset() {
    const Vec2 screen = Screen();
    // The x here is not centred on the card as in CardTargets: on a screen 1000 wide, a card 128
    // wide starts at 330 and glides to 266.
    Stand(&glides_[0], 0.33f * screen.x, kPhAbove);
    Stand(&glides_[1], 0.66f * screen.x, kPhAbove);
    for (int32_t c = 2; c < 4; ++c) {
      const Vec2 s = Size(c);
      // Y counts upwards, so a panel parked at the screen's height plus its own is out of sight
      // above the top.
      Stand(&glides_[c], (screen.x - s.x) / 2, screen.y + s.y);
    }
  }

  void CardTargets() {
    const Vec2 screen = Screen();
    for (int32_t c = 0; c < 2; ++c) {
      const Vec2 s = Size(c);
      Aim(&glides_[c], (c == 0 ? 0.33f : 0.66f) * screen.x - s.x / 2, screen.y / 2 - s.y / 2);
    }
  }

  void RouteChosenTargets() {
    const Vec2 screen = Screen();
    // The cards move to the left edge, one at a third and one at two thirds of the height, and
    // leave the middle to the panel.
    for (int32_t c = 0; c < 2; ++c) Aim(&glides_[c], 10, (c == 0 ? 0.33f : 0.66f) * screen.y - Size(c).y / 2);
    const int32_t chosen = 2 + int32_t(route_), other = chosen == 2 ? 3 : 2;
    const Vec2 so = Size(other), sc = Size(chosen);
    Aim(&glides_[other], (screen.x - so.x) / 2, screen.y + so.y);
    // The chosen panel is first set down far below the screen, wherever it was, and then rises to
    // the centre. With a 1024 by 768 screen and a 575 by 406 panel that is x 224.5, y 181.
    Stand(&glides_[chosen], (screen.x - sc.x) / 2, kPhBelow);
    Aim(&glides_[chosen], (screen.x - sc.x) / 2, (screen.y - sc.y) / 2);
    FrShow(Child(chosen), 1);
    FrSendMsg(Child(chosen), STORE_PHONE_PANEL_MSG_RESET, 0, 0);
  }

  void ProductChosen(uint32_t item) {
    const StoreShopCart* cart = StorePhoneCart();
    const bool offered = cart && StoreProductPhoneOffered(cart, item);
    // Set before Choose below, which sends productId_ with its request.
    if (item < STORE_ITEMS) productId_ = StoreProductIdOf(item);
    // Forgetting the route lets Choose(1) go through even when route 1 was chosen already;
    // otherwise no details would be asked for the new product.
    route_ = STORE_PHONE_ROUTE_NONE;
    // Replies still on their way belong to the earlier product, so all of them become stale.
    stale_ = pending_;
    Reset();
    CardTargets();
    // A product not offered for the choice skips the cards: route 1 is taken at once and both
    // cards are hidden.
    if (!offered) Choose(1);
    FrShow(Child(0), offered);
    FrShow(Child(1), offered);
    for (uint32_t r = 0; r < 2; ++r) {
      const StorePriceRecord price = StorePhonePrice(cart, item, r);
      CtlSendMsg(Child(int32_t(r)), STORE_PHONE_CARD_MSG_PRICE, reinterpret_cast<uintptr_t>(&price));
      CtlSendMsg(Child(2 + int32_t(r)), STORE_PHONE_PANEL_MSG_PRICE, reinterpret_cast<uintptr_t>(&price));
    }
  }

  void Choose(uint32_t route) {
    // Pressing the chosen card again sends no second request.
    if (route == route_) return;
    route_ = route;
    if (route == STORE_PHONE_ROUTE_NONE) {
      Reset();
      CardTargets();
      return;
    }
    // Taken before the count goes up, so the earlier requests are stale and the new one is not.
    stale_ = pending_;
    ++pending_;
    GcStoreRequestPhoneInfo(productId_, route == 0 ? 1 : 0);
    FrEnable(frameId, 0);
    // A wait text left from an earlier request is replaced, so there is only one under this id.
    if (const FrId old = Child(STORE_PHONE_CHILD_WAIT)) FrDestroy(old);
    const FrId wait = FrCreate(frameId, kPhWaitStyle, STORE_PHONE_CHILD_WAIT, CtlTextProc,
                               reinterpret_cast<uintptr_t>(TextFromId(kPhTextWait)), nullptr);
    if (wait) FrAddHandler(wait, UiCtlDlgProc, 0);
  }

  // Indexed by child id: the two cards, then the two panels.
  StoreGlide3 glides_[4];
  uint32_t productId_ = 78;
  uint32_t route_ = STORE_PHONE_ROUTE_NONE;
  uint32_t pending_ = 0;  // information requests sent whose replies are still to come
  uint32_t stale_ = 0;    // the oldest of them, for an earlier route or product
};

// The provider pages' ids by product kind: provider 0 route 0, provider 0
// route 1, provider 1 (0: none).
constexpr uint32_t kPhPageIds[8][3] = {{922, 912, 942},  {921, 911, 941},  {0, 2102, 2105}, {0, 2122, 2123},
                                       {0, 2124, 2125}, {0, 2126, 2127}, {0, 2128, 2129}, {0, 2130, 2131}};
// Indexed by the page number, so the STORE_PHONE_ page constants the panel passes must follow this
// order.
constexpr const char* kPhPages[3] = {"terms.aspx", "privacy.aspx", "support.aspx"};

}  // namespace

int32_t StorePhoneProductKind(uint32_t item) {
  if (item == 19) return 1;
  if (item >= 37 && item <= 42) return 0;
  if (item == 55) return 2;
  // Items 49 to 53 give kinds 3 to 7, the last five rows of kPhPageIds; -1 means no row.
  if (item >= 49 && item <= 53) return int32_t(item - 46);
  return -1;
}

void StorePhonePageAddress(int32_t kind, uint32_t provider, uint32_t route, uint32_t page, char* out, uint32_t size) {
  if (!out || !size) return;
  // Emptied first, so each refusal below leaves an empty string, which the panel takes as nothing
  // to open.
  out[0] = 0;
  if (kind < 0 || kind > 7 || provider > 1 || route > 1 || page > 2) return;
  // Provider 1 has one column for both routes. Kind 1 with provider 0 and route 1 gives 911; kind
  // 3 with provider 1 gives 2123, and the language is added to its address.
  const uint32_t id = kPhPageIds[kind][provider == 1 ? 2 : route];
  if (!id) return;
  const int n = std::snprintf(out, size, "%s%s?PaywinID=%u%s", STORE_PHONE_PROVIDER_HOST, kPhPages[page], id,
                              provider == 1 ? "&langID=2" : "");
  // An address cut short by the buffer is emptied instead of being returned in part.
  if (n < 0 || uint32_t(n) >= size) out[0] = 0;
}

uint32_t StorePhoneProvider(const wchar (&code)[4], uint32_t current) {
  wchar c[5];
  StorePhoneField(code, c);
  // The terminator is part of the match, so a longer code such as "GBR" keeps the current
  // provider.
  if (c[0] == u'G' && c[1] == u'B' && c[2] == 0) return 0;
  if (c[0] == u'D' && c[1] == u'E' && c[2] == 0) return 1;
  return current;
}

void StorePhoneInfoRead(const FrPostedRec& posted, GcCheckoutRecord* out) {
  *out = GcCheckoutRecord{};
  // A longer reply is accepted and only the record's size is copied from it. A shorter one leaves
  // the record zeroed but for its result.
  if (posted.words[2] >= sizeof *out && posted.rest) {
    MemCopy(out, posted.rest, sizeof *out);
    return;
  }
  LogMsg(1, "StorePhonePage: a phone information reply of %u bytes, too short", posted.words[2]);
  out->result = STORE_REPLY_SHORT;
}

uint32_t StorePhoneProviderText(const GcCheckoutRecord& r, uint32_t route, wchar (&out)[STORE_PHONE_PROVIDER_CHARS]) {
  uint32_t n = 0;
  if (route == 1) {
    // Bounded by the field's size, since the reply may fill it without a terminator. The output
    // must hold the longer of the two fields and one unit more.
    for (; n < std::size(r.name) && r.name[n]; ++n) out[n] = r.name[n];
  } else {
    for (; n < std::size(r.text) && r.text[n]; ++n) out[n] = r.text[n];
  }
  out[n] = 0;
  return n;
}

uint32_t StorePhoneInstructionsProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<StorePhoneInstructions>(msg, p1, p2);
}

uint32_t StorePhoneRouteCardProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<StorePhoneCard>(msg, p1, p2);
}

uint32_t StorePhoneRoutePanelProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<StorePhonePanel>(msg, p1, p2);
}

uint32_t StoreCtlPhonePaymentProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<StorePhonePage>(msg, p1, p2);
}

StorePhoneState StorePhonePageStateOf(FrId page) {
  StorePhoneState s{};
  // The record starts zeroed, so a frame that does not answer gives zeros. The frame must be the
  // page, not a panel, as the panel writes only a number.
  FrSendMsg(page, kPhMsgState, 0, reinterpret_cast<uintptr_t>(&s));
  return s;
}

uint32_t StorePhonePanelProviderOf(FrId panel) {
  uint32_t provider = 0;
  FrSendMsg(panel, kPhMsgState, 0, reinterpret_cast<uintptr_t>(&provider));
  return provider;
}
