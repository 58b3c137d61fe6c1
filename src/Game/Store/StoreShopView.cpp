// The shop page of the store window: the shop's tiles slide in from the
// left, and the product shown stands in one of two detail views that take
// turns sliding in from the right; an added product's picture flies to the
// nav bar's cart button.
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Store/StoreFrameApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>
#include <iterator>

namespace {

// The order counts: Select opens the shop on the first id here that the cart offers.
constexpr uint32_t kSvShop0[25] = {17, 66, 14, 65, 7, 8, 9, 10, 11, 12, 64, 31, 32, 33, 34, 35, 36, 0, 1, 2, 3, 4, 5, 67, 63};
constexpr uint32_t kSvShop1[41] = {90, 91, 92, 87, 88, 89, 83, 86, 84, 80, 85, 81, 82, 76, 74, 75, 79, 77, 78, 73, 71,
                                   72, 70, 68, 69, 61, 58, 59, 60, 62, 56, 49, 54, 55, 37, 38, 39, 40, 41, 42, 19};
// kSvNone has no item table, so selecting it finds no product and the panel slides out.
constexpr uint32_t kSvNone = 2, kSvNoProduct = 0xFFFFFFFFu;
constexpr uint32_t kSvViewStyle = 0x20300, kSvPageStyle = 0x300, kSvFlyStyle = 32;
constexpr int32_t kSvFlyLayer = 3, kSvFly = 3;
constexpr float kSvViewGlide = 0.25f, kSvPanelGlide = 0.125f, kSvFade = 0.25f;
constexpr float kSvPanelW = 290, kSvPanelStep = 330, kSvPanelOff = 340, kSvPanelY = 66;

// The cart comes back through the pointer while the broadcast runs; it stays null when nobody
// answers.
StoreShopCart* StoreShopViewCart() {
  StoreShopCart* cart = nullptr;
  FrBroadcastMsg(STORE_MSG_GET_CART, reinterpret_cast<uintptr_t>(&cart), 0);
  return cart;
}

// Children are 0 the page, 1 and 2 the detail views, 3 the flying picture. Select and Show only
// set glide targets and start fades; OnDraw steps the glides and Place turns their values into
// rectangles.
class StoreShopView : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const FrId page = FrCreate(frameId, kSvPageStyle, 0, StoreShopPageProc, CtlCreationDatum(p), u"ShopPage");
    FrAddHandler(page, StoreFrameBorderHook, 0);
    for (int32_t v = 1; v <= 2; ++v) {
      const FrId view = FrCreate(frameId, kSvViewStyle, v, CtlViewProc, 0, nullptr);
      CtlViewCreateContent(view, 0, StoreProductDetailsProc, 0);
      FrAddHandler(view, StoreFrameBorderHook, 0);
      // Both views start fully faded out, so the first Show fades its view in from nothing.
      FrFadeTo(view, FR_FADE_FROM_START, 0, 0, 0);
    }
    views_[0].time = views_[1].time = kSvViewGlide;
    panel_.time = kSvPanelGlide;
    for (uint32_t m : {uint32_t(FR_BCAST_LAID_OUT), STORE_MSG_PRODUCT_SHOWN, STORE_MSG_SHOP_SHOWN}) FrListen(frameId, m);
    uint32_t shop = kSvNone;
    FrBroadcastMsg(STORE_MSG_GET_SHOP, reinterpret_cast<uintptr_t>(&shop), 0);
    // This comes last because Select may call Show, which fades and messages the views made above.
    Select(shop);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case STORE_SHOP_VIEW_MSG_RESET:
        // A reset slides the tile panel out but leaves the detail view as it is, since Select
        // calls Show only when it finds a product.
        Select(kSvNone);
        FrBroadcastMsg(STORE_MSG_SHOP_RESET, 0, 0);
        return 0;
      case STORE_MSG_SHOP_SHOWN:
        Select(uint32_t(p));
        return 0;
      case STORE_MSG_PRODUCT_SHOWN:
        Show(uint32_t(p));
        return 0;
      case STORE_SHOP_VIEW_MSG_STATE:
        if (p) *reinterpret_cast<StoreShopViewState*>(p) = {current_, shop_, product_, views_[0], views_[1], panel_};
        return 0;
      default:
        return 0;
    }
  }

  // A details pane's add (through its view): the picture flies from the
  // description to the cart button, whose place the store window answers.
  void OnChildNotify(uintptr_t p) override {
    auto* n = reinterpret_cast<FrNotifyRec*>(p);
    if (!n || (n->childId != 1 && n->childId != 2) || n->code != STORE_DETAILS_NOTIFY_ADD || !n->p1) return;
    const auto* add = reinterpret_cast<const StoreDetailsAddRec*>(n->p1);
    float to[4] = {};
    FrNotifyParent(frameId, STORE_NOTIFY_CLICK, 0, reinterpret_cast<uintptr_t>(to));
    const FrId details = CtlViewGetContent(FrGetChild(frameId, n->childId));
    // The pane scrolls inside its view, so the picture's place is mapped into this frame's
    // coordinates first.
    const Vec2 from = details ? FrMapPoint(details, add->pos, frameId) : add->pos;
    StoreFlyPictureRec rec{add->pictureFile, from.x, from.y, add->size.x, add->size.y, to[0], to[1], 0, to[2] - to[0]};
    // Child id 3 is reused: a second add ends a flight still under way and starts a new one.
    if (const FrId old = FrGetChild(frameId, kSvFly)) FrDestroy(old);
    if (const FrId fly = FrCreate(frameId, kSvFlyStyle, kSvFly, StoreFlyPictureProc, reinterpret_cast<uintptr_t>(&rec),
                                  nullptr))
      FrSetLayer(fly, kSvFlyLayer);
  }

  void OnDraw(uintptr_t p) override {
    const float dt = p ? *reinterpret_cast<const float*>(p) : 0;
    // The glides are stepped before Place, so the frames are put at this draw's values.
    StoreGlideStep(&views_[0], dt);
    StoreGlideStep(&views_[1], dt);
    StoreGlideStep(&panel_, dt);
    Place();
  }

  void OnLayout(uintptr_t) override { Place(); }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  void Select(uint32_t shop) {
    if (shop == shop_) return;
    shop_ = shop;
    const StoreShopCart* cart = StoreShopViewCart();
    uint32_t first = kSvNoProduct;
    const uint32_t* items = nullptr;
    const uint32_t n = cart ? StoreShopViewItems(shop, &items) : 0;
    for (uint32_t i = 0; i < n && first == kSvNoProduct; ++i)
      if (StoreShopCartIsOffered(cart, items[i])) first = items[i];
    // The panel slides in only for a shop with something on offer; without a cart the item count
    // is 0 and it slides out.
    panel_.target = first != kSvNoProduct ? 1.0f : 0.0f;
    if (first != kSvNoProduct) Show(first);
  }

  void Show(uint32_t product) {
    // Show's own broadcast may come back through OnControl; product_ is set before it is sent, so
    // the repeat ends here.
    if (product == product_) return;
    product_ = product;
    const uint32_t old = current_;
    // The views swap: the idle one takes the new product while the other keeps the old one as it
    // leaves.
    current_ = current_ == 1 ? 2 : 1;
    views_[current_ - 1].target = 1;
    views_[old - 1].target = 0;
    FrFadeTo(Child(int32_t(old)), 0, 1, 0, kSvFade);
    FrFadeTo(Child(int32_t(current_)), 0, 0, 1, kSvFade);
    if (product == kSvNoProduct) return;
    CtlSendMsg(CtlViewGetContent(Child(int32_t(current_))), STORE_DETAILS_MSG_SHOW, product);
    FrBroadcastMsg(STORE_MSG_PRODUCT_SHOWN, product, 0);
  }

  void Place() {
    Vec2 size{};
    FrGetGeometry(frameId, nullptr, &size, nullptr, nullptr);
    const float w = size.x, h = size.y;
    // A panel value of 0 puts x at -340, with the right edge at -50 and out of sight; a value of 1
    // puts x at -10.
    FrSetRect(Child(0), {panel_.value * kSvPanelStep - kSvPanelOff, kSvPanelY}, {kSvPanelW, std::max(0.0f, h - kSvPanelY)});
    // At 1000 x 700 a view is 660 x 515. Fully in, it stands at x 315, y 160, which leaves 25 at
    // the right and at the top; at glide value 0 it starts at x 1315, past the right edge.
    const Vec2 avail = {std::max(0.0f, w - kSvPanelW - 50), std::max(0.0f, h - 75 - 110)};
    for (int32_t v = 1; v <= 2; ++v) {
      // The scroll view takes the whole available area: the pane inside it
      // scrolls when it is taller.
      const Vec2 s = avail;
      FrSetRect(Child(v), {(1 - views_[v - 1].value) * w + kSvPanelW + 25, h - s.y - 25}, s);
    }
  }

  // current_ starts at 2 so that the first product lands in view 1. The initial shop_ equals no
  // shop and not kSvNone either, so the Select in OnAttach is not skipped.
  uint32_t current_ = 2, shop_ = 0xFFFFFFFFu, product_ = kSvNoProduct;
  StoreGlide views_[2], panel_;
};

}  // namespace

uint32_t StoreCtlStoreProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<StoreShopView>(msg, p1, p2);
}

// For any shop but 0 and 1 the pointer is set to null and the count is 0, so test the count before
// reading.
uint32_t StoreShopViewItems(uint32_t shop, const uint32_t** items) {
  *items = shop == 0 ? kSvShop0 : shop == 1 ? kSvShop1 : nullptr;
  return shop == 0 ? uint32_t(std::size(kSvShop0)) : shop == 1 ? uint32_t(std::size(kSvShop1)) : 0;
}

StoreShopViewState StoreShopViewStateOf(FrId view) {
  StoreShopViewState s{};
  FrSendMsg(view, STORE_SHOP_VIEW_MSG_STATE, reinterpret_cast<uintptr_t>(&s), 0);
  return s;
}
