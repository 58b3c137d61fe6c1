// The store window's page states: routes through the pages as tables of
// steps, the controls each page shows and enables, refresh after cart
// changes, leaving, and the select screen's purchase panel opening it.
#include "Game/Store/StoreFrameApi.h"
#include "Main/ExeStartupApi.h"
#include "support/content/ContentStore.h"
#include "support/store/StoreKit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

enum class Step {
  Shop0, Shop1, Add, Empty, Block, NavCheckout, NavLeave, Cancel, Prev, Next, ShopPrev, Logo, Promo,
  LinkChoose, LinkLogin, LinkLoginReady, LeaveYes, Linked,
};

constexpr uint32_t kItem = 19;

class StoreFrameTest : public StoreKit {
 protected:
  void SetUp() override {
    StoreKit::SetUp();
    ContentStorePutArchive(&Archive());
    // The kit's host answers the store's queries as a window would: the
    // real window answers them here.
    FrUnlisten(storeHost, STORE_MSG_GET_CART);
    FrUnlisten(storeHost, STORE_MSG_GET_SHOP);
    Account(0x7, 0, {});
    // The language check asks for the install's territory.
    ExeDriverServices services = *ExeDriverGetServices();
    services.inGetTerritory = [] { return 0; };
    ExeDriverSetServices(&services);
  }
  void TearDown() override {
    if (FrExists(window)) FrDestroy(window);
    ExeDriverSetServices(nullptr);
    StoreKit::TearDown();
  }

  // The window opened and served as a guest store: the open answered with
  // 176, then the store data.
  StoreFrame* Open(uint32_t promo = 0) {
    StoreFrame* f = OpenUnanswered(promo);
    Reply(STORE_EVENT_REQUEST, 176);
    Data();
    Requests();
    return f;
  }
  StoreFrame* OpenUnanswered(uint32_t promo = 0) {
    words[2] = promo;
    window = FrCreate(host, 0x40, 4, StoreFrameProcOwn, reinterpret_cast<uintptr_t>(words), u"Store");
    return StoreFrameOf(window);
  }
  // A reply of the code alone (event 55), or a purchase's totals.
  void Reply(uint32_t kind, uint32_t code) {
    if (kind == STORE_EVENT_PURCHASE || kind == STORE_EVENT_PHONE_PURCHASE) {
      GcStoreTotalsRecord r{};
      r.result = code;
      r.words[1] = 2, r.words[2] = 1234567;
      const float amount = 9.99f;
      std::memcpy(&r.words[5], &amount, 4);
      PostConn(kind, 0, &r, sizeof r);
      return;
    }
    PostConn(kind, 0, &code, sizeof code);
  }
  void Data(const GcCatalogueRecord& r = StoreKitData()) { PostConn(STORE_EVENT_DATA, 0, &r, sizeof r); }

  void Notify(int32_t child, uint32_t code, uintptr_t value = 0) {
    const FrId c = FrGetChild(window, child);
    ASSERT_NE(c, 0u) << "child " << child;
    FrNotifyParent(c, code, value, 0);
  }

  void Run(StoreFrame* f, Step s) {
    switch (s) {
      case Step::Shop0: FrBroadcastMsg(STORE_MSG_SHOW_SHOP, 0, 0); break;
      case Step::Shop1: FrBroadcastMsg(STORE_MSG_SHOW_SHOP, 1, 0); break;
      case Step::Add: StoreShopCartAdd(&f->cart, kItem); break;
      case Step::Empty: StoreShopCartClear(&f->cart); break;
      case Step::Block: f->cart.lines[0].quantity = 0, StoreFrameRefresh(f); break;
      case Step::NavCheckout: Notify(STORE_CHILD_NAV_BAR, STORE_NAV_NOTIFY_CHECKOUT); break;
      case Step::NavLeave: Notify(STORE_CHILD_NAV_BAR, STORE_NAV_NOTIFY_LEAVE); break;
      case Step::Cancel: Notify(STORE_CHILD_BTN_CANCEL, STORE_NOTIFY_CLICK); break;
      case Step::Prev: Notify(STORE_CHILD_BTN_PREV, STORE_NOTIFY_CLICK); break;
      case Step::Next: Notify(STORE_CHILD_BTN_NEXT, STORE_NOTIFY_CLICK); break;
      case Step::ShopPrev: Notify(STORE_CHILD_BTN_SHOP_PREV, STORE_NOTIFY_CLICK); break;
      case Step::Logo: Notify(STORE_CHILD_LOGO, STORE_NOTIFY_CLICK); break;
      case Step::Promo: FrBroadcastMsg(STORE_MSG_SHOW_PROMO, 0, 0); break;
      case Step::LinkChoose: Notify(STORE_CHILD_LINK_EXISTING, 7, 0); break;
      case Step::LinkLogin: Notify(STORE_CHILD_LINK_EXISTING, STORE_NOTIFY_CLICK, 0); break;
      case Step::LinkLoginReady: Notify(STORE_CHILD_LINK_EXISTING, STORE_NOTIFY_CLICK, 1); break;
      case Step::LeaveYes: Notify(STORE_CHILD_LEAVE_DIALOG, 11); break;
      case Step::Linked: f->linkState = 2; break;
    }
  }

  // The rows shown once the fades are over, and those of them enabled.
  std::set<std::string> Shown(bool enabledOnly) {
    std::set<std::string> out;
    for (int32_t r = 0; r < STORE_CHILD_ROWS; ++r) {
      const FrId c = FrGetChild(window, r);
      if (!c || FrGetOpacity(c) < 0.5f) continue;
      if (enabledOnly && !FrIsEnabled(c)) continue;
      std::string name;
      for (const wchar* p = kStoreFrameRows[r].name; *p; ++p) name += char(*p);
      out.insert(name);
    }
    return out;
  }

  uint32_t words[3] = {0, 0, 0};
  FrId window = 0;
};

struct StoreRouteCase {
  const char* name;
  std::vector<Step> steps;
  int32_t state, next, back;
  std::set<std::string> enabled;  // shown and enabled
  std::set<std::string> gated;    // shown but waiting for a next link
};

const StoreRouteCase kStoreRoutes[] = {
    {"opened on the start page", {}, 8, -1, -1, {"NavBar", "StartPage", "TopBar"}, {}},
    {"the second shop", {Step::Shop1}, 10, -1, -1,
     {"BtnShopPrev", "Categories", "NavBar", "Store", "TopBar", "Logo", "Warning"}, {}},
    {"a line in the cart of a guest asks for the link page next", {Step::Shop0, Step::Add}, 9, 4, -1,
     {"BtnShopPrev", "Categories", "NavBar", "Store", "TopBar", "Logo", "Warning"}, {}},
    {"a linked account goes to checkout next", {Step::Linked, Step::Shop0, Step::Add}, 9, 0, -1,
     {"BtnShopPrev", "Categories", "NavBar", "Store", "TopBar", "Logo", "Warning"}, {}},
    {"an emptied cart clears next", {Step::Shop0, Step::Add, Step::Empty}, 9, -1, -1,
     {"BtnShopPrev", "Categories", "NavBar", "Store", "TopBar", "Logo", "Warning"}, {}},
    {"a line of quantity 0 blocks checkout", {Step::Shop0, Step::Add, Step::Block}, 9, -1, -1,
     {"BtnShopPrev", "Categories", "NavBar", "Store", "TopBar", "Logo", "Warning"}, {}},
    {"checkout as a guest: the link choice, next waiting", {Step::Shop0, Step::Add, Step::NavCheckout}, 4, -1, 9,
     {"BtnCancel", "LinkExisting", "Logo"}, {"BtnNext"}},
    {"choosing to create an account allows next", {Step::Shop0, Step::Add, Step::NavCheckout, Step::LinkChoose}, 4,
     3, 9, {"BtnCancel", "BtnNext", "LinkExisting", "Logo"}, {}},
    {"the login page waits for a filled form",
     {Step::Shop0, Step::Add, Step::NavCheckout, Step::LinkLogin}, 5, -1, 9, {"BtnCancel", "LinkExisting", "Logo"},
     {"LoginNext"}},
    {"a filled login form allows its own next",
     {Step::Shop0, Step::Add, Step::NavCheckout, Step::LinkLoginReady}, 5, STORE_NEXT_OWN, 9,
     {"BtnCancel", "LinkExisting", "LoginNext", "Logo"}, {}},
    {"create an account, then back", {Step::Shop0, Step::Add, Step::NavCheckout, Step::LinkChoose, Step::Next,
                                      Step::Prev}, 4, 3, 9, {"BtnCancel", "BtnNext", "LinkExisting", "Logo"}, {}},
    {"cancel returns to the shop", {Step::Shop1, Step::Add, Step::NavCheckout, Step::Cancel}, 10, 4, -1,
     {"BtnShopPrev", "Categories", "NavBar", "Store", "TopBar", "Logo", "Warning"}, {}},
    {"checkout when linked", {Step::Linked, Step::Shop0, Step::Add, Step::NavCheckout}, 0, -1, 9,
     {"BtnPrev", "Checkout", "Logo", "Warning"}, {"CheckoutNext"}},
    {"emptied on the checkout page steps back", {Step::Linked, Step::Shop0, Step::Add, Step::NavCheckout,
                                                 Step::Empty}, 9, -1, -1,
     {"BtnShopPrev", "Categories", "NavBar", "Store", "TopBar", "Logo", "Warning"}, {}},
    {"back to the start page from a shop", {Step::Shop0, Step::ShopPrev}, 8, -1, -1,
     {"NavBar", "StartPage", "TopBar"}, {}},
    {"the logo leads from a shop to the start page", {Step::Shop1, Step::Logo}, 8, -1, -1,
     {"NavBar", "StartPage", "TopBar"}, {}},
    {"the promotion", {Step::Promo}, 7, -1, 8, {"Categories", "Promo", "NavBar", "TopBar", "Logo"}, {}},
    {"the logo leaves the promotion", {Step::Promo, Step::Logo}, 8, -1, -1, {"NavBar", "StartPage", "TopBar"}, {}},
    {"a shop from the promotion", {Step::Promo, Step::Shop0}, 9, -1, -1,
     {"BtnShopPrev", "Categories", "NavBar", "Store", "TopBar", "Logo", "Warning"}, {}},
};

class StoreFrameRouteTest : public StoreFrameTest, public ::testing::WithParamInterface<StoreRouteCase> {};

TEST_P(StoreFrameRouteTest, PageStateAndControls) {
  const StoreRouteCase& c = GetParam();
  StoreFrame* f = Open();
  ASSERT_NE(f, nullptr);
  for (Step s : c.steps) Run(f, s);
  Frame(300), Frame(16);
  EXPECT_EQ(f->pages.current, c.state);
  EXPECT_EQ(UiInterfaceStateGetNext(&f->pages), c.next);
  EXPECT_EQ(UiInterfaceStateGetBack(&f->pages), c.back);
  EXPECT_EQ(Shown(true), c.enabled);
  std::set<std::string> all = c.enabled;
  all.insert(c.gated.begin(), c.gated.end());
  EXPECT_EQ(Shown(false), all);
  if (c.state == 9 || c.state == 10) {
    uint32_t shop = 7;
    FrBroadcastMsg(STORE_MSG_GET_SHOP, reinterpret_cast<uintptr_t>(&shop), 0);
    EXPECT_EQ(shop, uint32_t(c.state - 9));
  }
}

INSTANTIATE_TEST_SUITE_P(Routes, StoreFrameRouteTest, ::testing::ValuesIn(kStoreRoutes),
                         [](const auto& info) {
                           std::string n;
                           for (const char* p = info.param.name; *p; ++p)
                             n += std::isalnum(uint8_t(*p)) ? *p : '_';
                           return n;
                         });

TEST_F(StoreFrameTest, AHiddenPageKeepsItsControls) {
  StoreFrame* f = Open();
  Run(f, Step::Shop0);
  const FrId store = FrGetChild(window, STORE_CHILD_STORE), nav = FrGetChild(window, STORE_CHILD_NAV_BAR);
  Run(f, Step::Add), Run(f, Step::NavCheckout), Run(f, Step::Cancel);
  EXPECT_EQ(FrGetChild(window, STORE_CHILD_STORE), store);
  EXPECT_EQ(FrGetChild(window, STORE_CHILD_NAV_BAR), nav);
}

TEST_F(StoreFrameTest, OpenAtPromotion) {
  StoreFrame* f = Open(1);
  EXPECT_EQ(f->pages.current, 7);
  EXPECT_EQ(UiInterfaceStateGetBack(&f->pages), 8);
}

struct StoreLeaveCase {
  const char* name;
  std::vector<Step> steps;
  bool closed, asked;
};

TEST_F(StoreFrameTest, LeaveAsksOnlyWithLines) {
  const StoreLeaveCase cases[] = {
      {"empty cart closes at once", {Step::NavLeave}, true, false},
      {"lines ask first", {Step::Add, Step::NavLeave}, false, true},
      {"yes empties the cart and closes", {Step::Add, Step::NavLeave, Step::LeaveYes}, true, true},
  };
  for (const StoreLeaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    StoreFrame* f = Open();
    Run(f, Step::Shop0);
    UiKitNotes().clear();
    for (Step s : c.steps) Run(f, s);
    const bool closed = !UiKitNoteCodes(host, 46).empty();
    EXPECT_EQ(closed, c.closed);
    EXPECT_EQ(FrGetChild(window, STORE_CHILD_LEAVE_DIALOG) != 0, c.asked);
    if (c.closed) EXPECT_EQ(f->cart.lines.Count(), 0u);
    FrDestroy(window);
    Frame(16);
  }
}

}  // namespace
