// The shop page: the offered items of the shown shop as tiles under the
// shop's title, in a fixed display order. A new shop slides the list out and
// back in with the new tiles; cart changes rebuild it where it was scrolled.
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Store/StoreApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

namespace {

// Shows the tiles in two ways. A new shop is first only remembered while the slide heads for 0;
// once it is nearly there, the draw handler rebuilds the list and turns the slide back towards 1.
// Cart messages rebuild at once. Both paths meet in one rebuild that reads the remembered shop and
// highlight, and the list orders the tiles by this table, indexed by store item, lower ranks
// first: item 18 has rank 0 and so comes before item 0 with rank 2.
constexpr uint8_t kStoreDisplayRank[STORE_ITEMS] = {
    2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0,  10, 99, 99, 99, 99, 99,
    99, 99, 38, 39, 40, 41, 2,  3,  4,  5,  6,  7,  50, 50, 50, 50, 50, 50, 48, 49, 50, 51, 52, 53, 54,
    55, 56, 57, 58, 59, 60, 29, 50, 20, 21, 22, 11, 61, 1,  2,  3,  4,  1,  30, 31, 0,  36, 37, 0,  45,
    46, 0,  32, 33, 0,  40, 41, 42, 0,  43, 44, 0,  23, 24, 25, 38, 39, 0,  47, 48, 0,  34, 35, 0,  0};
constexpr uint32_t kStoreShopNone = 2, kStoreNoHighlight = 0xFFFFFFFFu;
constexpr float kStoreShopSlideTime = 0.125f, kStoreShopSlideDrop = 16, kStoreShopInset = 10;
constexpr uint32_t kStoreShopViewStyle = CTL_VIEW_VERT | 0x300;
constexpr uint32_t kStoreEvtCartResolve = 0x10000006;

// Answers 1 when a belongs after b, and 0 for equal ranks. The child ids are the store item
// indexes given when the tiles were added; an id outside the table gets 255, behind the table's
// highest rank of 99.
int StoreShopRankAfter(FrId a, FrId b) {
  const int32_t ia = FrGetChildId(a), ib = FrGetChildId(b);
  const uint32_t ra = ia >= 0 && ia < int32_t(STORE_ITEMS) ? kStoreDisplayRank[ia] : 255;
  const uint32_t rb = ib >= 0 && ib < int32_t(STORE_ITEMS) ? kStoreDisplayRank[ib] : 255;
  return ra > rb ? 1 : 0;
}

class StoreShopPage : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    slide_.time = kStoreShopSlideTime;
    // Value and target start equal, so the page opens in place without a slide.
    slide_.value = slide_.target = 1;
    const FrId view = FrCreate(frameId, kStoreShopViewStyle, 0, CtlViewProc, 0, nullptr);
    CtlViewCreateExtraFrame(view, 0, StoreShopPageTitleProc, 0);
    CtlViewCreateContent(view, 0, CtlFrameListProc, 0);
    CtlSendMsg84(CtlViewGetContent(view), reinterpret_cast<uintptr_t>(&StoreShopRankAfter));
    for (uint32_t m : {STORE_MSG_SHOP_SHOWN, STORE_MSG_PRODUCT_SHOWN, STORE_MSG_CART_ADDED, STORE_MSG_CART_REMOVED,
                       STORE_MSG_CART_CHANGED, STORE_MSG_CART_RESOLVED, kStoreEvtCartResolve,
                       uint32_t(FR_BCAST_LAID_OUT)})
      FrListen(frameId, m);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case STORE_MSG_SHOP_SHOWN:
        if (p != shop_) {
          shop_ = uint32_t(p);
          // If the list is already sliding out, replacing the shop is enough: the rebuild at the
          // end of the slide reads the latest one, so several quick changes share one slide.
          if (slide_.target != 0) {
            slide_.target = 0;
            // A value of 2 is no shop to the title, which makes it fade out along with the list.
            CtlSendMsg(Title(), STORE_TITLE_MSG_SHOP, kStoreShopNone);
          }
        }
        break;
      case STORE_MSG_PRODUCT_SHOWN:
        highlight_ = uint32_t(p);
        break;
      case STORE_MSG_CART_ADDED:
      case STORE_MSG_CART_REMOVED:
      case STORE_MSG_CART_CHANGED:
      case kStoreEvtCartResolve:
        RebuildKeepingScroll();
        break;
      case STORE_MSG_CART_RESOLVED:
        Rebuild();
        break;
      default:
        break;
    }
    return 0;
  }

  void OnDraw(uintptr_t p) override {
    const float dt = p ? *reinterpret_cast<const float*>(p) : 0;
    StoreGlideStep(&slide_, dt);
    // The glide counts as finished just short of 0. Setting the target back to 1 starts the way in
    // and also keeps this branch from running again on the next draw.
    if (slide_.target == 0 && slide_.value < 0.01f) {
      slide_.target = 1;
      Rebuild();
    }
    Place();
  }

  void OnLayout(uintptr_t) override { Place(); }

 private:
  FrId View() const { return FrGetChild(frameId, 0); }
  FrId List() const { return CtlViewGetContent(View()); }
  FrId Title() const { return CtlViewGetExtraFrame(View()); }

  // Up to 16 units below its place while the slide runs.
  void Place() {
    Vec2 size = {0, 0};
    FrGetGeometry(frameId, nullptr, &size, nullptr, nullptr);
    const float w = size.x > 2 * kStoreShopInset ? size.x - 2 * kStoreShopInset : 0;
    // Negative y is lower: a slide value of 1 gives 0, 0.5 gives -8 and 0 gives -16.
    FrSetRect(View(), {kStoreShopInset, (slide_.value - 1) * kStoreShopSlideDrop}, {w, size.y});
  }

  void Rebuild() {
    const FrId list = List();
    CtlSendMsg(list, 70, 0);
    CtlViewSetScrollPosV(View(), 0);
    // Until a shop has been shown there is nothing to list, and the title is left alone.
    if (shop_ >= kStoreShopNone) return;
    StoreShopCart* cart = nullptr;
    FrBroadcastMsg(STORE_MSG_GET_CART, reinterpret_cast<uintptr_t>(&cart), 0);
    const ConstStoreItemRec* const* first = nullptr;
    const ConstStoreItemRec* const* last = nullptr;
    ConstGetStoreShop(shop_, &first, &last);
    // A null range, null entries and an unanswered cart request all just add no tiles; the title
    // still gets its shop below.
    for (const ConstStoreItemRec* const* e = first; e && e != last; ++e)
      if (*e && cart && StoreShopCartIsOffered(cart, (*e)->index))
        CtlFrameListAddFrame(list, 0, int32_t((*e)->index), StoreProductTileProc, (*e)->index);
    // New tiles, after a cart change too: the shown item's keeps its highlight.
    for (int32_t i = 0; i < int32_t(STORE_ITEMS); ++i)
      if (const FrId tile = CtlFrameListGetItem(list, i)) CtlSendMsg(tile, STORE_TILE_MSG_HIGHLIGHT, highlight_);
    CtlSendMsg(Title(), STORE_TITLE_MSG_SHOP, shop_);
  }

  void RebuildKeepingScroll() {
    // Must be read before the rebuild, which scrolls to 0.
    const int32_t position = CtlViewGetScrollV(View()).position;
    Rebuild();
    CtlViewSetScrollPosV(View(), position);
  }

  // 1 is in place and 0 is fully out; the target tells which way the list is moving.
  StoreGlide slide_;
  uint32_t shop_ = kStoreShopNone;
  uint32_t highlight_ = kStoreNoHighlight;
};

}  // namespace

uint32_t StoreShopPageProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<StoreShopPage>(msg, p1, p2);
}

// Gives the same 255 for an unknown item as the list's comparison does.
uint32_t StoreShopDisplayRank(uint32_t item) { return item < STORE_ITEMS ? kStoreDisplayRank[item] : 255; }
