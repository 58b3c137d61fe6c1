// The store's start page: a line of text, the banner chosen from the
// account's products, and the two shops' panels of product tiles side by
// side, each under a header that leads to its shop.
#include "Base/rtl/FileApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Store/StoreFrameApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>
#include <iterator>

namespace {

// The tiles stand in this order. The length must not exceed the 27 places that callers of
// StoreStartPanelItems provide.
constexpr uint32_t kStShop0Panel[27] = {67, 63, 64, 0, 1, 2, 3, 4, 5, 31, 32, 33, 34, 35,
                                        36, 65, 7, 8, 9, 10, 11, 12, 66, 14, 16, 17, 18};
constexpr uint32_t kStShopNames[2] = {73494, 73495};
constexpr uint32_t kStTextTop = 73491, kStTextHidden = 73493, kStTextShopAll = 73492;
constexpr uint32_t kStFileMark = 296979;
constexpr uint32_t kStTextStyle = 9, kStHeaderStyle = 8, kStLinkStyle = 1, kStMarkLayer = 1, kStMarkCombine = 7;
constexpr uint32_t kStMsgColour = 77, kStMsgFlags = 79, kStFlags = 64, kStWhite = 0xFFFFFFFFu;
constexpr uint32_t kStTileStyles[2] = {0x6300, 0x2300};
constexpr uint32_t kStViewStyle = 0x20300, kStPanelStyle = 0x300, kStLinkFrameStyle = 0x20300;
constexpr uint32_t kStFeatureBit = 0x20000, kStLinkClicked = 7;
constexpr float kStBannerHeight = 192, kStTextLeft = 40;

// A rule matches when its bit is in the product mask and, if feature is 1, the feature bit is
// clear.
struct StoreBannerRule {
  uint32_t bit;
  int32_t feature;  // 1: only without the feature bit, 0: either
  uint32_t value;
};
// The first match wins, so the order is the priority. Bit 0x100 stands here twice: with the
// feature bit clear it goes before 0x80, with it set after. A mask of 0x180 gives 10 in the first
// case and 9 in the second.
constexpr StoreBannerRule kStKinds[] = {{0x4, 0, 1},     {0x8, 0, 4},     {0x20, 0, 7},     {0x40, 0, 8},
                                        {0x40000, 0, 20}, {0x100, 1, 10},  {0x80, 0, 9},     {0x80000, 0, 21},
                                        {0x100, 0, 10},  {0x200, 0, 11},  {0x400, 0, 12},   {0x4000, 0, 16},
                                        {0x8000, 0, 17}, {0x10000, 0, 18}, {0x20000, 0, 19}};
// The product a click on the banner opens, looked up apart from the kind. Not each bit of kStKinds
// has a row here: 0x4 alone gives STORE_NO_ITEM.
constexpr StoreBannerRule kStProducts[] = {{0x20, 0, 73},   {0x8, 0, 61},    {0x40, 0, 76},  {0x40000, 0, 95},
                                           {0x100, 1, 17},  {0x80, 0, 79},   {0x80000, 0, 98}, {0x200, 0, 83},
                                           {0x400, 0, 87},  {0x20000, 0, 92}};

template <size_t N>
uint32_t StoreBannerFirst(const StoreBannerRule (&rules)[N], uint32_t mask, uint64_t feature, uint32_t none) {
  for (const StoreBannerRule& r : rules)
    if ((mask & r.bit) && !(r.feature && (feature & kStFeatureBit))) return r.value;
  return none;
}

StoreShopCart* StoreStartCart() {
  StoreShopCart* cart = nullptr;
  FrBroadcastMsg(STORE_MSG_GET_CART, reinterpret_cast<uintptr_t>(&cart), 0);
  return cart;
}

// Creates the white text children of this page; a null or empty text is not expected, as the text
// is looked up by id.
FrId StoreStartMl(FrId parent, uint32_t style, int32_t child, uint32_t textId, uint32_t textStyle) {
  const FrId t = FrCreate(parent, style, child, CtlTextMlProc, reinterpret_cast<uintptr_t>(TextFromId(textId)), nullptr);
  FrSetTextStyle(t, textStyle);
  CtlSendMsg(t, kStMsgColour, kStWhite);
  CtlSendMsg(t, kStMsgFlags, kStFlags);
  return t;
}

// The small mark a header and the start text paint (32 x 24 of a 32 x 32 texture).
void StoreStartMark(FrId frame, const FrPaintRec* rec, FrRect rect) {
  // Painting runs for several layers; only the pass that includes the mark's layer adds it.
  if (!rec || !(rec->mask & (1u << kStMarkLayer))) return;
  wchar name[FILE_NAME_CHARS];
  FileIdToName(kStFileMark, name);
  const uint32_t size[2] = {32, 32}, offset[2] = {0, 0}, used[2] = {32, 24};
  FrAddTexturedRect(frame, &rect, name, size, offset, used, kStMarkCombine, STORE_ART_STAGE_FLAGS, kStMarkLayer, nullptr);
}

// Tiles side by side: each at the sum of the widths before it.
void StoreStartPlaceRow(const Array<FrId>* items, const float* layout) {
  // Heights count upward, so taking each tile's height off the row's height lines up their tops.
  float x = 0;
  for (FrId item : *items) {
    const Vec2 s = FrGetPreferredSize(item, {0, layout[1]});
    FrSetRect(item, {x, layout[1] - s.y}, s);
    x += s.x;
  }
}
// Adds up the widths and takes the tallest tile, so a list with no tiles asks for 0 x 0.
// StoreShopPanel sizes its list from this answer.
void StoreStartSizeRow(const Array<FrId>* items, const FrPreferredSizeRec* rec) {
  float w = 0, h = 0;
  for (FrId item : *items) {
    const Vec2 s = FrGetPreferredSize(item, {0, 0});
    w += s.x;
    h = std::max(h, s.y);
  }
  if (rec->answer) *rec->answer = {w, h};
}

// The shop's name is child 1 and the link child 0. A left press on the header and a click on the
// link both end in Show, which asks for the shop by broadcast.
class StoreShopHeader : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    // Any datum but 1 means shop 0, which keeps the index inside the two-entry name table.
    shop_ = CtlCreationDatum(p) == 1 ? 1 : 0;
    const FrId name = StoreStartMl(frameId, 0, 1, kStShopNames[shop_], kStHeaderStyle);
    FrSetMouseMask(name, 0, ~0u);
    StoreStartMl(frameId, kStLinkFrameStyle, 0, kStTextShopAll, kStLinkStyle);
  }
  void OnPaint(uintptr_t p) override { StoreStartMark(frameId, reinterpret_cast<const FrPaintRec*>(p), {0, 0, 32, 24}); }
  void OnButtonDown(uintptr_t p) override {
    const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p);
    if (mouse && mouse->value == FrButtonLeft) Show();
  }
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (n && n->code == kStLinkClicked) Show();
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    const FrId name = FrGetChild(frameId, 1), link = FrGetChild(frameId, 0);
    const Vec2 n = FrGetPreferredSize(name, {0, 0}), l = FrGetPreferredSize(link, {0, 0});
    // The 40 on the left leave room for the mark, which is 32 wide.
    FrSetRect(name, {40, 0}, {n.x, size[1]});
    // The link keeps to the right edge but stays at least 20 clear of the name. With a name of 100
    // and a link of 60 it stands at x 340 in a width of 400; in a width of 200 it stands at 160
    // and runs past the edge.
    FrSetRect(link, {std::max(40 + n.x + 20, size[0] - l.x), 0}, {l.x, size[1]});
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    // One and a half lines, but at least 28: a line of 16 would give only 24 and is raised, a line
    // of 20 gives 30.
    if (rec && rec->answer) *rec->answer = {rec->availWidth, std::max(28.0f, FrGetLineHeight(frameId) * 1.5f)};
  }

 private:
  void Show() {
    FrBroadcastMsg(STORE_MSG_SHOW_SHOP, shop_, 0);
    StoreUiClickSound();
  }
  uint32_t shop_ = 0;
};

// Child 0 is the header and child 1 the list of tiles. The tiles are chosen once, in OnAttach,
// from the cart as it is then; later changes to the cart do not alter them here.
class StoreShopPanel : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    shop_ = CtlCreationDatum(p) == 1 ? 1 : 0;
    FrCreate(frameId, 0, 0, StoreShopHeaderProc, shop_, nullptr);
    const FrId list = FrCreate(frameId, 0, 1, CtlFrameListProc, 0, nullptr);
    // These two replace the list's way of placing and measuring its items, so the tiles run side
    // by side.
    CtlSendMsg82(list, reinterpret_cast<uintptr_t>(&StoreStartPlaceRow));
    CtlSendMsg83(list, reinterpret_cast<uintptr_t>(&StoreStartSizeRow));
    const StoreShopCart* cart = StoreStartCart();
    // Sized for the longer shop 0 panel; shop 1 fills only 6 places.
    uint32_t items[27];
    const uint32_t n = StoreStartPanelItems(shop_, cart ? cart->productMask : 0, items);
    const uint32_t region = StoreRegion();
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t item = items[i];
      // The id is checked before it is used to look up the item. Without a cart nothing can be
      // tested as offered, so the panel gets no tiles.
      if (item >= STORE_ITEMS || !cart) continue;
      const uint32_t cls = ConstGetStoreItem(item)->cls;
      // An item of class 0 passes in any region; another class must equal the account's region as
      // StoreRegion gives it.
      if ((cls != 0 && cls != region) || !StoreShopCartIsOffered(cart, item)) continue;
      CtlFrameListAddFrame(list, kStTileStyles[shop_], int32_t(item), StoreProductTileProc, item);
    }
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    const FrId header = FrGetChild(frameId, 0), list = FrGetChild(frameId, 1);
    const float hh = FrGetPreferredSize(header, {size[0], 0}).y;
    FrSetRect(header, {0, size[1] - hh}, {size[0], hh});
    const Vec2 l = FrGetPreferredSize(list, {0, 0});
    // The list hangs directly under the header: with a height of 300, a header of 28 and tiles of
    // 200 it stands at y 72. It is as wide as its tiles need, even beyond the panel.
    FrSetRect(list, {0, std::max(0.0f, size[1] - hh - l.y)}, {std::max(l.x, size[0]), l.y});
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    const Vec2 h = FrGetPreferredSize(FrGetChild(frameId, 0), {rec->availWidth, 0});
    const Vec2 l = FrGetPreferredSize(FrGetChild(frameId, 1), {0, 0});
    *rec->answer = {std::max(rec->availWidth, l.x), h.y + l.y};
  }

 private:
  uint32_t shop_ = 0;
};

// The text child is created hidden, so what this frame shows is the mark it paints itself.
class StoreStartText : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override { FrShow(StoreStartMl(frameId, 0, 0, kStTextHidden, kStTextStyle), 0); }
  void OnPaint(uintptr_t p) override { StoreStartMark(frameId, reinterpret_cast<const FrPaintRec*>(p), {0, 0, 32, 24}); }
};

// Child 4 is the top text, 1 the mark beside it, 0 the banner and 2 the view with the two shop
// panels. The banner and its product are fixed in OnAttach, and a click on the banner goes out as
// broadcasts to the rest of the store.
class StoreStartPage : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    StoreStartMl(frameId, 0, 4, kStTextTop, kStTextStyle);
    FrCreate(frameId, 0, 1, StoreStartTextProc, 0, nullptr);
    const StoreShopCart* cart = StoreStartCart();
    // Without a cart the mask is 0: the banner falls back to kind 12 and has no product.
    const uint32_t mask = cart ? cart->productMask : 0;
    const uint64_t feature = GcGetFeatureMask(0);
    product_ = StoreStartBannerProduct(mask, feature);
    FrCreate(frameId, 0, 0, StoreBannerProc, StoreStartBannerKind(mask, feature), nullptr);
    const FrId view = FrCreate(frameId, kStViewStyle, 2, CtlViewProc, 0, nullptr);
    CtlViewCreateContent(view, 0, CtlFrameListProc, 0);
    const FrId list = CtlViewGetContent(view);
    for (uint32_t shop = 0; shop < 2; ++shop)
      CtlFrameListAddFrame(list, kStPanelStyle, int32_t(shop), StoreShopPanelProc, shop);
    FrListen(frameId, FR_BCAST_TICK);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || n->childId != 0 || n->code != STORE_NOTIFY_CLICK) return;
    // Stops a click on a banner without a product, and guards the item lookup below.
    if (product_ >= STORE_ITEMS) return;
    // The shop must go out before the product. StoreShopView answers a new shop by showing its
    // first offered product, and the second broadcast then replaces that; the other way round the
    // banner's product would be lost.
    FrBroadcastMsg(STORE_MSG_SHOW_SHOP, ConstGetStoreItem(product_)->categoryQuantity & 0xFF, 0);
    FrBroadcastMsg(STORE_MSG_PRODUCT_SHOWN, product_, 0);
  }

  void OnTick(uintptr_t p) override {
    const FrId three = FrGetChild(frameId, 3);
    if (!three || !p) return;
    StoreGlideStep(&glide_, reinterpret_cast<const FrTickRec*>(p)->smoothed);
    FrRequestLayout(frameId);
  }

  // From the top: the text, the banner, then the shop panels filling the rest.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    const float gap = FrGetLineHeight(frameId) / 2;
    // top is the upper edge of the space still free, and each part lowers it by its height and a
    // gap. At height 600, with a line of 16 and a text of 24, the text stands at y 576, the banner
    // of 192 at 376, and the view keeps 368.
    float top = size[1];
    const FrId text = FrGetChild(frameId, 4);
    const float th = std::max(24.0f, FrGetPreferredSize(text, {std::max(0.0f, size[0] - kStTextLeft), 0}).y);
    FrSetRect(FrGetChild(frameId, 1), {0, top - th}, {32, 24});
    FrSetRect(text, {kStTextLeft, top - th}, {std::max(0.0f, size[0] - kStTextLeft), th});
    top -= th + gap;
    // On a low page the banner takes at most half of what the text leaves: at height 200 in the
    // same case, 84 instead of 192.
    const float bh = std::min(kStBannerHeight, std::max(0.0f, top / 2));
    FrSetRect(FrGetChild(frameId, 0), {0, top - bh}, {size[0], bh});
    top -= bh + gap;
    FrSetRect(FrGetChild(frameId, 2), {0, 0}, {size[0], std::max(1.0f, top)});
  }

 private:
  StoreGlide glide_;
  uint32_t product_ = STORE_NO_ITEM;
};

}  // namespace

// Starts from a default row and lets each matching rule write over it, so here the last match
// wins, unlike in the banner tables. A rule of count 5 leaves the sixth slot alone: 0x4000 by
// itself keeps the default 19 there, while 0x4800 keeps the 53 that the 0x800 rule wrote.
void StoreStartSlots(uint32_t m, uint32_t out[6]) {
  static constexpr uint32_t kStart[6] = {61, 58, 49, 87, 89, 19};
  struct Rule {
    uint32_t bit, count, items[6];
  };
  static constexpr Rule kRules[] = {{0x800, 6, {87, 49, 50, 51, 52, 53}},
                                    {0x1000, 6, {70, 79, 98, 100, 100, 100}},
                                    {0x2000, 6, {19, 61, 87, 89, 58, 49}},
                                    {0x4000, 5, {59, 58, 87, 89, 61, 0}},
                                    {0x10000, 6, {19, 87, 88, 89, 61, 58}}};
  std::copy(std::begin(kStart), std::end(kStart), out);
  for (const Rule& r : kRules)
    if (m & r.bit) std::copy(r.items, r.items + r.count, out);
}

// Returns how many ids were written. They are candidates only: StoreShopPanel still drops those of
// another region and those not offered. The product mask matters for shop 1 alone.
uint32_t StoreStartPanelItems(uint32_t shop, uint32_t productMask, uint32_t out[27]) {
  if (shop == 0) {
    std::copy(std::begin(kStShop0Panel), std::end(kStShop0Panel), out);
    return uint32_t(std::size(kStShop0Panel));
  }
  StoreStartSlots(productMask, out);
  return 6;
}

// A mask that matches no rule, such as 0, gives kind 12, the same as bit 0x400.
uint32_t StoreStartBannerKind(uint32_t productMask, uint64_t featureMask) {
  return StoreBannerFirst(kStKinds, productMask, featureMask, 12);
}

// STORE_NO_ITEM means the banner leads nowhere; test for it before looking the item up.
uint32_t StoreStartBannerProduct(uint32_t productMask, uint64_t featureMask) {
  return StoreBannerFirst(kStProducts, productMask, featureMask, STORE_NO_ITEM);
}

uint32_t StoreShopHeaderProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<StoreShopHeader>(msg, p1, p2);
}
uint32_t StoreShopPanelProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<StoreShopPanel>(msg, p1, p2);
}
uint32_t StoreStartTextProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<StoreStartText>(msg, p1, p2);
}
uint32_t StoreCtlStartPageProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<StoreStartPage>(msg, p1, p2);
}
