// The store's look drawn through the whole chain into pixels: the scene of
// state 9 with two background models mid-blend under the overlay and its
// band, a row of store buttons in looks 0 to 4 (the tab selected, the
// action button pulsing) and the spring-sale banner with its label; the
// checkout page's payment form (payment kind 8) and billing form (a country
// chosen); the category tabs over shop 1's tiles, one of them highlighted;
// the store window's start page (with and without the cart list dropped down
// holding two lines) and its promotion page; the pay-by-phone page with a
// route's panel in.
#include "Client/Const/ConstApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Store/StoreApi.h"
#include "Game/Store/StoreFrameApi.h"
#include "Main/ExeStartupApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "support/Png.h"
#include "support/content/ContentGameUi.h"
#include "support/content/ContentSkImage.h"
#include "support/content/ContentUi.h"
#include "support/content/ContentStore.h"
#include "support/store/StoreKit.h"
#include "support/ui/UiGoldenKit.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <cstring>
#include <memory>

namespace {

class StoreGoldenBackdrop;
StoreGoldenBackdrop* g_storeGoldenBackdrop = nullptr;

// The scene behind a window of its own, as the store window will hold it.
class StoreGoldenBackdrop : public UiCtlInstance {
 public:
  StoreGoldenBackdrop() { g_storeGoldenBackdrop = this; }
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_CLASS_QUERY) *reinterpret_cast<const FrClassQueryRec*>(p1)->style |= FR_STYLE_CLIP;
    return FrCallNextProc(msg, p1, p2);
  }
  void OnAttach(uintptr_t) override {
    StoreSceneCreate(&scene);
    FrListen(frameId, FR_MSG_CUSTOM_RENDER);
  }
  ~StoreGoldenBackdrop() override {
    StoreSceneDestroy(&scene);
    g_storeGoldenBackdrop = nullptr;
  }
  void OnPaint(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p);
    StoreFramePaint(&scene, frameId, rec->mask, rec->height);
  }
  void OnCustomRender(uintptr_t p) override {
    StoreFrameRenderScene(&scene, frameId, *reinterpret_cast<const FrCustomRenderRec*>(p));
  }
  StoreScene scene;
};

class StoreGoldenTest : public UiGoldenKit {
 protected:
  void SetUp() override {
    UiGoldenKit::SetUp();
    UseUiWords();
    UseUiFonts();
    ContentStorePutArchive(&Archive());
  }
  // The pages ask the store window for the cart: a frame answers with `cart`
  // as the window does.
  FrId AnswerCart(StoreShopCart* cart) {
    s_cart = cart;
    const FrId answer = FrCreate(host, 0, 30, CartProc, 0, nullptr);
    FrListen(answer, STORE_MSG_GET_CART);
    return answer;
  }

  // Frames of `ms` until the screen has not changed for ten of them (at most 400).
  void FrameUntilStill(uint32_t ms) {
    PngImage last;
    for (int i = 0, same = 0; i < 400 && same < 10; ++i) {
      Frame(ms);
      usleep(2000);
      PngImage now = GrChain::Screen(FrGetDevice());
      same = now.rgb == last.rgb ? same + 1 : 0;
      last = std::move(now);
    }
  }

 private:
  static uint32_t CartProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == STORE_MSG_GET_CART && p1) {
      *reinterpret_cast<StoreShopCart**>(p1) = s_cart;
      return 0;
    }
    return FrCallNextProc(msg, p1, p2);
  }
  static inline StoreShopCart* s_cart = nullptr;
};

TEST_F(StoreGoldenTest, SceneButtonsAndBanner) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  const FrId backdrop = FrCreate(host, 0, 20, UiCtlInstanceProc<StoreGoldenBackdrop>, 0, nullptr);
  FrSetRect(backdrop, {0, 0}, {800, 600});
  ASSERT_TRUE(g_storeGoldenBackdrop);
  StoreScene& scene = g_storeGoldenBackdrop->scene;
  // The start page's blue pillars fully in, then the shop state's golden
  // cones fading in over them.
  scene.state = 0;
  StoreFrameSetTheme(&scene);
  for (int i = 0; i < 60; ++i) StoreFrameTick(&scene, 0.05f);
  scene.state = 9;
  StoreFrameSetTheme(&scene);
  StoreFrameTick(&scene, 0.12f);

  const uint32_t looks[5] = {STORE_BTN_STYLE_LOOK0, STORE_BTN_STYLE_LOOK1, STORE_BTN_STYLE_LOOK2,
                             STORE_BTN_STYLE_LOOK3, STORE_BTN_STYLE_LOOK4};
  const char16_t* captions[5] = {u"Home", u"Back", u"Next", u"Cart", u"Buy"};
  FrId buttons[5] = {};
  for (int i = 0; i < 5; ++i) {
    buttons[i] = FrCreate(backdrop, looks[i], 30 + i, StoreButtonProc,
                          reinterpret_cast<uintptr_t>(TextEncodedOrLiteral(captions[i])), nullptr);
    FrSetRect(buttons[i], {24 + i * 152.0f, 24}, {144, 40});
  }
  CtlSendMsg(buttons[0], STORE_MSG_SELECT, 1);
  CtlSendMsg(buttons[4], STORE_MSG_PULSE, 1);
  const FrId banner = FrCreate(backdrop, 0, 40, StoreBannerProc, 2, nullptr);
  FrSetRect(banner, {0, 300}, {800, 192});
  MouseAt(EVT_MOUSE_MOVE, 1150, 850, 0);
  // Until the picture holds still: the models' textures arrive in their own
  // time, which a busy machine stretches.
  PngImage last;
  const auto loaded = [&scene] {
    for (HModel m : scene.models)
      if (!ModelIsLoaded(m)) return false;
    return true;
  };
  for (int i = 0, same = 0; i < 1000 && (same < 10 || !loaded()); ++i) {
    Frame(0);
    usleep(2000);
    PngImage now = GrChain::Screen(FrGetDevice());
    same = now.rgb == last.rgb ? same + 1 : 0;
    last = std::move(now);
  }
  const float w0 = scene.weights[0].value, w1 = scene.weights[1].value;
  EXPECT_GT(w0, 0.2f);
  EXPECT_GT(w1, 0.2f);
  ExpectCorner("tests/Game/Store/data/StoreSceneControls.png", 800, 600);
}

TEST_F(StoreGoldenTest, PaymentAndBillingForms) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  // The lists' years follow the kit's clock, which stands still.
  const FrId pay = FrCreate(host, 0, 1, StorePaymentFormProc, 0, nullptr);
  const FrId bill = FrCreate(host, 0, 2, StoreBillingAddressProc, 0, nullptr);
  FrSetRect(pay, {16, 40}, {440, 520});
  FrSetRect(bill, {476, 40}, {308, 520});
  StoreCartReply reply{};
  reply.count = 2;
  reply.items[0] = 1, reply.counts[0] = uint32_t(-1);
  reply.items[1] = 8, reply.counts[1] = 7;
  FrSendMsg(pay, STORE_PAY_MSG_METHODS, reinterpret_cast<uintptr_t>(&reply), 0);
  const std::pair<int32_t, const char16_t*> payText[] = {{0, u"A Buyer"}, {1, u"4111111111111111"}, {2, u"123"},
                                                         {6, u"2"}};
  for (auto [child, text] : payText) CtlEditSetText(FrGetChild(FrGetChild(pay, child), 0), text);
  const std::pair<int32_t, const char16_t*> billText[] = {
      {0, u"1 Main Street"}, {2, u"Springfield"}, {5, u"12345"}};
  for (auto [child, text] : billText) CtlEditSetText(FrGetChild(FrGetChild(bill, child), 0), text);
  const FrId countries = FrGetChild(bill, 9);
  for (uint32_t i = 0; i < CtlDropListGetCount(countries); ++i) {
    const char* code = ConstGetCountryCode(CtlDropListGetItemData(countries, int32_t(i)));
    if (code && !std::strcmp(code, "CA")) {
      CtlSendMsg(countries, 81, i);
      FrNotifyParent(countries, 6, i, 0);
      break;
    }
  }
  FrSetFocus(0);
  MouseAt(EVT_MOUSE_MOVE, 1150, 850, 0);
  FrameUntilStill(0);
  ExpectCorner("tests/Game/Store/data/StoreCheckoutForms.png", 800, 600);
}

TEST_F(StoreGoldenTest, TabsAndShopPage) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  StoreOfferSwitchSetForTest(1);
  StoreShopCart cart;
  StoreShopCartInit(&cart);
  const FrId answer = AnswerCart(&cart);
  const ConstStoreItemRec* const* first = nullptr;
  const ConstStoreItemRec* const* end = nullptr;
  ConstGetStoreShop(1, &first, &end);
  uint32_t shown = 100;
  for (auto e = first; e != end; ++e)
    if (StoreShopCartIsOffered(&cart, (*e)->index) && (*e)->pictureFiles[0]) {
      Archive().Add((*e)->pictureFiles[0], 0, ContentStoreTilePicture((*e)->index));
      if (shown == 100) shown = (*e)->index;
    }
  // The store window's scene stands behind its pages and covers every frame:
  // a plain backdrop here, so that the names' slide leaves no trail.
  struct Backdrop {
    static uint32_t Proc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
      if (msg->message == FR_MSG_PAINT_LAYERS) {
        const auto* paint = reinterpret_cast<const FrPaintRec*>(p1);
        if (paint && (paint->mask & 1)) {
          HGrMaterial m = GrBuildSolidMaterial(0xFF101820u, 0x3E0, 0);
          const FrRect all{0, 0, paint->width, paint->height};
          FrAddSolidRect(msg->frameId, &all, m, Vec2{1, 1}, Vec2{0, 0}, 0, nullptr);
          HandleClose(m);
        }
      }
      return FrCallNextProc(msg, p1, p2);
    }
  };
  const FrId backdrop = FrCreate(host, 0, 33, Backdrop::Proc, 0, nullptr);
  FrSetRect(backdrop, {0, 0}, {800, 600});
  FrSetMouseMask(backdrop, 0, ~0u);
  const FrId tabs = FrCreate(host, 0, 31, StoreCtlCategoriesProc, 0, nullptr);
  FrSetRect(tabs, {0, 552}, {800, 48});
  const FrId page = FrCreate(host, 0, 32, StoreShopPageProc, 0, nullptr);
  FrSetRect(page, {0, 0}, {800, 544});
  CtlSendMsg(FrGetChild(tabs, 0), STORE_MSG_PRESS, 0);
  FrBroadcastMsg(STORE_MSG_SHOP_SHOWN, 1, 0);
  FrBroadcastMsg(STORE_MSG_PRODUCT_SHOWN, shown, 0);
  MouseAt(EVT_MOUSE_MOVE, 1150, 850, 0);
  PngImage last;
  // The slide runs on the draw's own clock: frames until well past its end.
  for (int i = 0, same = 0; i < 1200 && (i < 300 || same < 10); ++i) {
    Frame(16);
    usleep(2000);
    PngImage now = GrChain::Screen(FrGetDevice());
    same = now.rgb == last.rgb ? same + 1 : 0;
    last = std::move(now);
  }
  ExpectCorner("tests/Game/Store/data/StoreTabsShopPage.png", 800, 600);
  FrDestroy(page);
  FrDestroy(tabs);
  FrDestroy(backdrop);
  FrDestroy(answer);
  StoreFileCacheClear();
  StoreOfferSwitchSetForTest(-1);
}

TEST_F(StoreGoldenTest, DetailsPane) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  StoreOfferSwitchSetForTest(1);
  StoreShopCart cart;
  StoreShopCartInit(&cart);
  const FrId answer = AnswerCart(&cart);
  // Item 19 lays out with its large picture (kind 3).
  const ConstStoreItemRec* rec = ConstGetStoreItem(19);
  ASSERT_EQ(rec->layoutKind, 3u);
  for (uint32_t f = 0; f < 4; ++f)
    if (rec->pictureFiles[f]) Archive().Add(rec->pictureFiles[f], 0, ContentStoreTilePicture(19));
  const FrId pane = FrCreate(host, 0, 32, StoreProductDetailsProc, 0, nullptr);
  FrSetRect(pane, {40, 40}, {720, 420});
  CtlSendMsg(pane, STORE_DETAILS_MSG_SHOW, 19);
  MouseAt(EVT_MOUSE_MOVE, 1150, 850, 0);
  FrameUntilStill(16);
  ExpectCorner("tests/Game/Store/data/StoreDetailsPane.png", 800, 600);
  FrDestroy(pane);
  FrDestroy(answer);
  StoreFileCacheClear();
  StoreOfferSwitchSetForTest(-1);
}

// Item 49's pane with its skill list open: the sections' headers with their
// small pictures, the skills two to a row, each icon in its frame (an elite
// one in its second frame too) and the names sorted.
TEST_F(StoreGoldenTest, DetailsPaneWithItsSkillList) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  StoreOfferSwitchSetForTest(1);
  StoreShopCart cart;
  StoreShopCartInit(&cart);
  const FrId answer = AnswerCart(&cart);
  const ConstStoreItemRec* rec = ConstGetStoreItem(49);
  for (uint32_t f = 0; f < 4; ++f)
    if (rec->pictureFiles[f]) Archive().Add(rec->pictureFiles[f], 0, ContentStoreTilePicture(49));
  // The list's panel, the check button and the icons' frame sheet as the run draws them.
  for (const std::vector<ContentUiFile>& files : {ContentUiArtFiles(ContentUiArtStyle::kPlain), ContentGameUiHudArt()})
    for (const ContentUiFile& f : files)
      Archive().Add(f.id, 0, f.bytes);
  for (uint32_t skill = 1; skill < CONST_SKILL_COUNT; ++skill) {
    const ConstSkillRec* s = ConstGetSkill(skill);
    if (s->campaign == 0 && s->profession < 7 && s->iconFile) Archive().Add(s->iconFile, 0, ContentSkImageIcon(s->iconFile));
  }
  const FrId pane = FrCreate(host, 0, 32, StoreProductDetailsProc, 0, nullptr);
  FrSetRect(pane, {40, 40}, {720, 520});
  CtlSendMsg(pane, STORE_DETAILS_MSG_SHOW, 49);
  Frame(16);
  Click(FrGetChild(pane, 8));
  MouseAt(EVT_MOUSE_MOVE, 1150, 850, 0);
  FrameUntilStill(16);
  ExpectCorner("tests/Game/Store/data/StoreDetailsSkillList.png", 800, 600);
  FrDestroy(pane);
  FrDestroy(answer);
  StoreFileCacheClear();
  StoreOfferSwitchSetForTest(-1);
}

}  // namespace

namespace {

class StoreWindowGoldenTest : public StoreGoldenTest {
 protected:
  void SetUp() override {
    StoreGoldenTest::SetUp();
    UseUiForms();
    // The UI buttons' art ("Back", "Add to cart", the cart list's), as the run has it.
    for (const ContentUiFile& f : ContentUiArtFiles(ContentUiArtStyle::kPlain)) Archive().Add(f.id, 0, f.bytes);
    // The language check asks for the install's territory.
    ExeDriverServices services = *ExeDriverGetServices();
    services.inGetTerritory = [] { return 0; };
    ExeDriverSetServices(&services);
    StoreKitServeStart();
  }
  void TearDown() override {
    StoreKitServeStop();
    ExeDriverSetServices(nullptr);
    StoreGoldenTest::TearDown();
  }
  // The window over the whole corner, a guest store: the open answered with
  // 176, then its store data.
  FrId Open(uint32_t atPromotion) {
    StoreOfferSwitchSetForTest(1);
    open_[2] = atPromotion;
    const FrId window = FrCreate(host, 0x40, 4, StoreFrameProcOwn, reinterpret_cast<uintptr_t>(open_), u"Store");
    FrSetRect(window, {0, 0}, {1200, 900});
    EXPECT_TRUE(StoreFrameOf(window));
    const uint32_t guest = 176;
    PostConn(55, 0, &guest, sizeof guest);
    const GcCatalogueRecord data = StoreKitData();
    PostConn(56, 0, &data, sizeof data);
    return window;
  }
  // The pages' fades over, the scene's theme glided fully in and its models
  // loaded, the screen the same ten times running.
  void Settle(FrId window) {
    StoreFrame* f = StoreFrameOf(window);
    MouseAt(EVT_MOUSE_MOVE, 1150, 850, 0);
    for (int i = 0; i < 30; ++i) Frame(16);
    for (int i = 0; i < 80; ++i) StoreFrameTick(&f->scene, 0.05f);
    PngImage last;
    const auto loaded = [f] {
      for (HModel m : f->scene.models)
        if (!ModelIsLoaded(m)) return false;
      return true;
    };
    for (int i = 0, same = 0; i < 1000 && (same < 10 || !loaded()); ++i) {
      Frame(0);
      usleep(2000);
      PngImage now = GrChain::Screen(FrGetDevice());
      same = now.rgb == last.rgb ? same + 1 : 0;
      last = std::move(now);
    }
  }
  void Close(FrId window) {
    FrDestroy(window);
    Frame(16);
    StoreFileCacheClear();
    StoreOfferSwitchSetForTest(-1);
  }

 private:
  uint32_t open_[3] = {0, 0, 0};
};

TEST_F(StoreWindowGoldenTest, StartPage) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  const FrId window = Open(0);
  ASSERT_EQ(StoreFrameOf(window)->pages.current, 8);
  Settle(window);
  ExpectCorner("tests/Game/Store/data/StoreWindowStartPage.png", 1200, 900);
  Close(window);
}

// The nav bar's cart list dropped down over the start page with two lines.
TEST_F(StoreWindowGoldenTest, StartPageWithTheCartOpen) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  const FrId window = Open(0);
  StoreFrame* f = StoreFrameOf(window);
  auto prices = std::make_unique<GcCatalogueRecord>();
  std::memset(prices.get(), 0, sizeof *prices);
  prices->size[0] = 2, prices->count = 2;
  prices->values[0] = StoreProductIdOf(16), prices->values[1] = StoreProductIdOf(0);
  for (uint32_t c = 0; c < STORE_CURRENCIES; ++c) {
    prices->words[0][c][0] = std::bit_cast<uint32_t>(4.99f);
    prices->words[0][c][1] = std::bit_cast<uint32_t>(12.5f);
  }
  ASSERT_TRUE(StoreShopCartSetPrices(&f->cart, *prices));
  StoreShopCartAdd(&f->cart, 16);
  StoreShopCartAdd(&f->cart, 0);
  ASSERT_EQ(f->cart.lines.Count(), 2u);
  Settle(window);
  ExpectCorner("tests/Game/Store/data/StoreWindowStartPageCart.png", 1200, 900);
  Close(window);
}

// Shop 0's page: its tiles at the left under the logo, the first offered
// product's details whole at the right. The logo stands clear of the tiles'
// frame.
TEST_F(StoreWindowGoldenTest, ShopPage) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  const FrId window = Open(0);
  FrBroadcastMsg(STORE_MSG_SHOW_SHOP, 0, 0);
  ASSERT_EQ(StoreFrameOf(window)->pages.current, 9);
  // The tiles and the details slide in on the draw's clock: well past their glides.
  for (int i = 0; i < 90; ++i) Frame(16);
  Settle(window);
  // The tiles' frame draws its line above their rectangle, by the border's
  // widening at the top less the clear band of its picture.
  const FrId logo = FrGetChild(window, STORE_CHILD_LOGO), tiles = FrGetChild(FrGetChild(window, STORE_CHILD_STORE), 0);
  ASSERT_TRUE(logo && tiles);
  Vec2 tilesSize{};
  FrGetGeometry(tiles, nullptr, &tilesSize, nullptr, nullptr);
  const float logoBottom = FrMapPoint(logo, {0, 0}, window).y;
  const float tilesTop = FrMapPoint(tiles, {0, tilesSize.y - STORE_BORDER_MARGIN}, window).y;
  const float line = tilesTop + STORE_BORDER_WIDEN[3] - float(kContentStorePageBorderClear);
  EXPECT_GE(logoBottom, line) << "the logo's lower edge overlaps the tiles' frame";
  ExpectCorner("tests/Game/Store/data/StoreWindowShopPage.png", 1200, 900);
  Close(window);
}

// Opened at the promotion: the promotion page of the cart's currency.
TEST_F(StoreWindowGoldenTest, PromotionPage) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  const FrId window = Open(1);
  ASSERT_EQ(StoreFrameOf(window)->pages.current, 7);
  Settle(window);
  ExpectCorner("tests/Game/Store/data/StoreWindowPromotion.png", 1200, 900);
  Close(window);
}

}  // namespace

namespace {

// The checkout page with two cart lines, both forms and the totals of a
// quote; the confirmation page of an order.
class StoreCheckoutGoldenTest : public StoreGoldenTest {
 protected:
  void SetUp() override {
    StoreGoldenTest::SetUp();
    StoreKitServeStart();
  }
  void TearDown() override {
    StoreKitServeStop();
    StoreGoldenTest::TearDown();
  }
  void Settle() {
    FrSetFocus(0);
    MouseAt(EVT_MOUSE_MOVE, 1150, 850, 0);
    for (int i = 0; i < 30; ++i) Frame(16);
    PngImage last;
    for (int i = 0, same = 0; i < 400 && same < 10; ++i) {
      Frame(0);
      usleep(2000);
      PngImage now = GrChain::Screen(FrGetDevice());
      same = now.rgb == last.rgb ? same + 1 : 0;
      last = std::move(now);
    }
  }
  StoreShopCart cart_;
  static StoreCartReply Totals() {
    StoreCartReply r{};
    r.totals[1] = 1;
    const float amounts[5] = {29.97f, 0, 0, 2.4f, 32.37f};
    std::memcpy(&r.totals[3], amounts, sizeof amounts);
    r.count = 2;
    r.items[0] = 1, r.counts[0] = uint32_t(-1);
    r.items[1] = 8, r.counts[1] = uint32_t(-1);
    return r;
  }
};

TEST_F(StoreCheckoutGoldenTest, CheckoutPage) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  StoreShopCart cart;
  StoreShopCartInit(&cart);
  cart.currency = 1;
  cart.lines.Add({ConstGetStoreItem(16), 2});
  cart.lines.Add({ConstGetStoreItem(19), 1});
  const FrId answer = AnswerCart(&cart);
  // Placed once the quote is in: the kit's screen keeps what a frame drew
  // where nothing draws again.
  const FrId page = FrCreate(host, 0, 1, StoreCtlCheckoutProc, 0, u"Checkout");
  Frame(16);
  const StoreCartReply reply = Totals();
  PostConn(60, 0, &reply, sizeof reply);
  FrSetRect(page, {16, 16}, {1100, 860});
  Settle();
  ExpectCorner("tests/Game/Store/data/StoreCheckoutPage.png", 1200, 900);
  FrDestroy(page);
  FrDestroy(answer);
  StoreFileCacheClear();
}

TEST_F(StoreCheckoutGoldenTest, ConfirmationPage) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  const FrId page = FrCreate(host, 0, 1, StoreCtlConfirmProc, 0, u"Confirm");
  FrSetRect(page, {50, 60}, {700, 480});
  FrAddHandler(page, StoreFrameBorderHook, 0);
  const StoreCartReply totals = Totals();
  GcStoreTotalsRecord rec{};
  std::memcpy(rec.words, totals.totals, sizeof rec.words);
  rec.words[2] = 1234567;
  FrSendMsg(page, STORE_CTL_FILL, reinterpret_cast<uintptr_t>(&rec), 0);
  Settle();
  ExpectCorner("tests/Game/Store/data/StoreConfirmPage.png", 800, 600);
  FrDestroy(page);
}

// The pay-by-phone page once the phone-bill route is chosen and the server
// named its provider: the cards stepped aside, the route's panel in the middle.
TEST_F(StoreCheckoutGoldenTest, PhonePaymentPage) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  StoreOfferSwitchSetForTest(1);
  StoreShopCartInit(&cart_);
  auto prices = std::make_unique<GcCatalogueRecord>();
  std::memset(prices.get(), 0, sizeof *prices);
  prices->size[0] = 1, prices->count = 1;
  prices->values[0] = StoreProductIdOf(49);
  const float sets[3] = {9.99f, 4.99f, 2.49f};
  for (uint32_t set = 0; set < 3; ++set)
    for (uint32_t c = 0; c < STORE_CURRENCIES; ++c) prices->words[set][c][0] = std::bit_cast<uint32_t>(sets[set]);
  ASSERT_TRUE(StoreShopCartSetPrices(&cart_, *prices));
  cart_.phoneProduct = 49;
  const FrId answer = AnswerCart(&cart_);
  // Placed once its glides are over: the kit's screen keeps what a frame
  // drew where nothing draws again.
  const FrId page = FrCreate(host, 0, 14, StoreCtlPhonePaymentProc, 0, u"PhonePayment");
  Frame(16);
  FrNotifyParent(FrGetChild(page, 1), STORE_PHONE_NOTIFY_CHOOSE, 0, 0);
  GcCheckoutRecord reply{};
  std::memcpy(reply.code, u"GB", 2 * sizeof(char16_t));
  std::memcpy(reply.name, u"Phone line", 10 * sizeof(char16_t));
  std::memcpy(reply.text, u"Text message", 12 * sizeof(char16_t));
  PostConn(STORE_EVENT_PHONE_INFO, 0, &reply, sizeof reply);
  for (int i = 0; i < 120; ++i) Frame(16);
  FrSetRect(page, {0, 0}, {1200, 900});
  Settle();
  ExpectCorner("tests/Game/Store/data/StorePhonePaymentPage.png", 1200, 900);
  FrDestroy(page);
  FrDestroy(answer);
  StoreFileCacheClear();
  StoreOfferSwitchSetForTest(-1);
}

}  // namespace
