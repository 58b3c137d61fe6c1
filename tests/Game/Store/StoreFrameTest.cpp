// The store window's page states: routes through the pages as tables of
// steps, the controls each page shows and enables, refresh after cart
// changes, leaving, and the select screen's purchase panel opening it.
#include "Base/rtl/LogApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/Store/StoreFrameApi.h"
#include "Main/EdApi.h"
#include "Main/ExeStartupApi.h"
#include "support/LogLines.h"
#include "support/TestAssert.h"
#include "support/content/ContentStore.h"
#include "support/fakes/AllocCounter.h"
#include "support/store/StoreKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>
#include <string>

namespace {

// A route is a list of these, carried out by Run(). Most act as a control or a broadcast would;
// Add, Empty, Block and Linked reach straight into the cart or the frame's state instead.
enum class Step {
  Shop0, Shop1, Add, Empty, Block, NavCheckout, NavLeave, Cancel, Prev, Next, ShopPrev, Logo, Promo,
  LinkChoose, LinkLogin, LinkLoginReady, LeaveYes, Linked,
};

// The one item the tests buy, by cart or by phone. Expected product fields are derived from it
// with StoreProductIdOf, so no test writes a product id out.
constexpr uint32_t kItem = 19;

// Fixture for one store window created under the kit's host. A test drives it with Run() or
// Notify(), answers it with Reply() or Data(), and reads what it sent through the kit's
// Requests(); a call whose result is dropped clears the requests sent so far.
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
    // The services in force are copied first, so only the territory query is replaced; it answers
    // 0 in every test. TearDown passes null to undo this.
    services.inGetTerritory = [] { return 0; };
    ExeDriverSetServices(&services);
  }
  void TearDown() override {
    // Tests that loop over cases destroy the window themselves and leave the old id in the member,
    // and a test may open none at all. The window has to go before the kit beneath it is torn
    // down.
    if (FrExists(window)) FrDestroy(window);
    ExeDriverSetServices(nullptr);
    StoreKit::TearDown();
  }

  // The window opened and served as a guest store: the open answered with
  // 176, then the store data.
  StoreFrame* Open(uint32_t promo = 0) {
    StoreFrame* f = OpenUnanswered(promo);
    // 176 keeps the link state at 0 and makes the window ask for the guest data; a reply of 0
    // would make it a linked account, as OpenReplies shows.
    Reply(STORE_EVENT_REQUEST, 176);
    Data();
    // Drops the open request and the data request, so the next read of the requests holds only
    // what the test's own steps sent.
    Requests();
    return f;
  }
  StoreFrame* OpenUnanswered(uint32_t promo = 0) {
    // Assigned on each open, because the array keeps its values between the windows that one test
    // opens in a loop.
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
      // The record holds its amounts as the bits of a float inside a word, so the value is copied
      // byte by byte; a plain assignment to the word would convert the number and lose the
      // fraction.
      const float amount = 9.99f;
      std::memcpy(&r.words[5], &amount, 4);
      PostConn(kind, 0, &r, sizeof r);
      return;
    }
    PostConn(kind, 0, &code, sizeof code);
  }
  void Data(const GcCatalogueRecord& r = StoreKitData()) { PostConn(STORE_EVENT_DATA, 0, &r, sizeof r); }

  // Sends the notice from the child itself, so the window sees it as coming from that control. The
  // ASSERT returns from this helper only: a missing child marks the test as failed, but the caller
  // runs on.
  void Notify(int32_t child, uint32_t code, uintptr_t value = 0) {
    const FrId c = FrGetChild(window, child);
    ASSERT_NE(c, 0u) << "child " << child;
    FrNotifyParent(c, code, value, 0);
  }

  // Carries out one step without running a frame, so fades and timers have not moved when it
  // returns. A caller that looks at opacity or timed requests runs Frame() afterwards.
  void Run(StoreFrame* f, Step s) {
    switch (s) {
      case Step::Shop0: FrBroadcastMsg(STORE_MSG_SHOW_SHOP, 0, 0); break;
      case Step::Shop1: FrBroadcastMsg(STORE_MSG_SHOW_SHOP, 1, 0); break;
      // Goes to the cart directly and not through the store page's controls, so it works on
      // whatever page is current. The route table then expects the window to have followed the
      // change by itself.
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
      // The value tells the window whether the login form is filled. Both lead to page 5, but 0
      // leaves its next link at -1 while 1 sets it to STORE_NEXT_OWN.
      case Step::LinkLogin: Notify(STORE_CHILD_LINK_EXISTING, STORE_NOTIFY_CLICK, 0); break;
      case Step::LinkLoginReady: Notify(STORE_CHILD_LINK_EXISTING, STORE_NOTIFY_CLICK, 1); break;
      case Step::LeaveYes: Notify(STORE_CHILD_LEAVE_DIALOG, 11); break;
      // Puts the frame straight into the state a finished login leaves, with no request sent. It
      // only writes the field, so the routes use it first and let later steps work out the links
      // from it.
      case Step::Linked: f->linkState = 2; break;
    }
  }

  // The rows shown once the fades are over, and those of them enabled.
  std::set<std::string> Shown(bool enabledOnly) {
    std::set<std::string> out;
    // A row's index in kStoreFrameRows is also the child id of its control, which is how a control
    // gets its name here.
    for (int32_t r = 0; r < STORE_CHILD_ROWS; ++r) {
      const FrId c = FrGetChild(window, r);
      // Being there is not enough: a page that was left keeps its controls, only faded out. Half
      // opacity separates the two once the fades have ended.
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

// One route: the steps run on a freshly opened guest window, then the page, its links and its
// controls are compared.
struct StoreRouteCase {
  const char* name;
  std::vector<Step> steps;
  // Pages are numbered by the window: 0 checkout, 1 confirmation, 2 and 3 the two account pages, 4
  // the link choice, 5 login, 6 pay by phone, 7 the promotion, 8 the start page, 9 and 10 the two
  // shops. In next and back, -1 means there is no link.
  int32_t state, next, back;
  std::set<std::string> enabled;  // shown and enabled
  std::set<std::string> gated;    // shown but waiting for a next link
};

// Example: Shop0 goes to page 9; Add gives a guest's cart a line, so next becomes 4; NavCheckout
// follows that link, and page 4 then has back 9 and no next until a choice is made. With Linked in
// front, the same steps give next 0 and end on checkout.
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
  // Lets the fades between pages run out, since Shown() judges by opacity.
  Frame(300), Frame(16);
  EXPECT_EQ(f->pages.current, c.state);
  EXPECT_EQ(UiInterfaceStateGetNext(&f->pages), c.next);
  EXPECT_EQ(UiInterfaceStateGetBack(&f->pages), c.back);
  EXPECT_EQ(Shown(true), c.enabled);
  // Everything visible must be the enabled controls plus the gated ones. A gated control that is
  // already enabled fails the comparison above, and one that is not shown fails the one below.
  std::set<std::string> all = c.enabled;
  all.insert(c.gated.begin(), c.gated.end());
  EXPECT_EQ(Shown(false), all);
  if (c.state == 9 || c.state == 10) {
    // 7 is no shop's index, so a query that nobody answers fails the check. SetUp took the kit's
    // own answer away, so the value must come from the window: page 9 gives 0 and page 10 gives 1.
    uint32_t shop = 7;
    FrBroadcastMsg(STORE_MSG_GET_SHOP, reinterpret_cast<uintptr_t>(&shop), 0);
    EXPECT_EQ(shop, uint32_t(c.state - 9));
  }
}

INSTANTIATE_TEST_SUITE_P(Routes, StoreFrameRouteTest, ::testing::ValuesIn(kStoreRoutes),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so "the
                           // second shop" becomes the_second_shop. Two case names must not differ
                           // in punctuation alone, or their test names would be the same.
                           std::string n;
                           for (const char* p = info.param.name; *p; ++p)
                             n += std::isalnum(uint8_t(*p)) ? *p : '_';
                           return n;
                         });

// Goes from the shop to the link page and back. Equal ids prove that the controls were hidden and
// shown again; a page built anew would have new ones.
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
    // The close is read from the notes the host received, so notes left by opening the window or
    // by an earlier case are cleared first.
    UiKitNotes().clear();
    for (Step s : c.steps) Run(f, s);
    // The window still exists after it has asked to close, because it fades out first. The host's
    // note with code 46 is therefore the sign of closing, not the window being gone.
    const bool closed = !UiKitNoteCodes(host, 46).empty();
    EXPECT_EQ(closed, c.closed);
    // The dialog is expected to be there even after its yes was pressed: the window that holds it
    // is closing, and the dialog stays with it.
    EXPECT_EQ(FrGetChild(window, STORE_CHILD_LEAVE_DIALOG) != 0, c.asked);
    if (c.closed) EXPECT_EQ(f->cart.lines.Count(), 0u);
    // The next case creates its window as the same child 4 of the same host, so this one is
    // destroyed and a frame runs before the loop goes on.
    FrDestroy(window);
    Frame(16);
  }
}

}  // namespace

namespace {

// ---- Requests and replies ----

using Fields = std::vector<std::u16string>;

// Stand-ins for the pages' side of the window's messages that are not built
// yet: the checkout page's card data and the confirmation.
std::u16string s_loginName = u"kit.player";
// These are at file level because the frame procs below are plain functions with no pointer to the
// fixture. They outlive a test, so StoreLinkTest::SetUp resets them.
GcStoreTotalsRecord s_confirmed{};
bool s_confirmedSeen = false;
// Read at each fill of the checkout record and not once, so a test can switch it between a
// purchase and its retry and get a different payment kind the second time.
bool s_bankRoute = false;
std::vector<std::u16string> s_logLines;
void CollectLog(int, const wchar* text) { s_logLines.push_back(text ? text : u""); }

// Copies the characters only, with no terminator and no length check: the field must be longer
// than the text and already zero behind it.
void PutText(wchar* to, const std::u16string& text) { std::copy(text.begin(), text.end(), to); }

// After the page's own fill (the cart's lines, the empty forms), the card.
uint32_t CheckoutCardProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // Installed in front of the checkout page's own proc. Only a fill that brings a record is
  // handled here; other messages, and a fill with a null record, go on unchanged.
  if (msg->message != STORE_CTL_FILL || !p1) return FrCallNextProc(msg, p1, p2);
  const uint32_t answer = FrCallNextProc(msg, p1, p2);
  auto* r = reinterpret_cast<StorePurchaseRecord*>(p1);
  // These values come back as fields of the purchase request: 8, 3, 1 and 24 are its fields 1 to 4
  // in PurchaseSendsTheCardInsideTheBlock.
  r->paymentKind = 8, r->issueNumber = 3, r->startMonth = 1, r->startYear = 24;
  PutText(r->nameOnCard, u"A Vale"), PutText(r->street, u"1 Road"), PutText(r->city, u"Town");
  PutText(r->stateCode, u"Ot"), PutText(r->countryCode, u"GB"), PutText(r->cardNumber, u"4111111111111111");
  PutText(r->postalCode, u"AB1"), PutText(r->expiry, u"7/27"), PutText(r->stateText, u"Shire");
  PutText(r->provinceText, u"P"), PutText(r->securityCode, u"9735");
  if (s_bankRoute) {
    // Replaces the card's kind 8, while the card fields stay filled. In the request the kind is
    // field 1 and the first bank field is field 16.
    r->paymentKind = 12;
    PutText(r->bankField1, u"BANKF1-9931"), PutText(r->bankField2, u"BANKF2-7710"), PutText(r->bankField3, u"BF3-55");
  }
  return answer;
}

uint32_t ConfirmProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // Keeps a copy of the totals the window hands over and ends the message here. The flag is
  // separate because a record full of zeros would look the same as one that never came.
  if (msg->message == STORE_CTL_FILL && p1) {
    s_confirmed = *reinterpret_cast<const GcStoreTotalsRecord*>(p1);
    s_confirmedSeen = true;
    return 0;
  }
  return FrCallNextProc(msg, p1, p2);
}

// Adds helpers that bring the window to the point just before or just after a request, so each
// test starts from the exchange it is about.
class StoreLinkTest : public StoreFrameTest {
 protected:
  void SetUp() override {
    StoreFrameTest::SetUp();
    s_loginName = u"kit.player";
    s_confirmed = {};
    s_confirmedSeen = false;
    s_bankRoute = false;
  }
  // Looks at each byte of the record, padding included, so a single character left in any of its
  // fields is found.
  template <typename T>
  static bool AllZero(const T& block) {
    const auto* p = reinterpret_cast<const uint8_t*>(&block);
    return std::all_of(p, p + sizeof block, [](uint8_t b) { return b == 0; });
  }
  // Goes by the host's notes since they were last cleared, so a test that opens several windows
  // has to clear UiKitNotes() in each round.
  bool Closed() { return !UiKitNoteCodes(host, 46).empty(); }
  bool Has(int32_t child) { return FrGetChild(window, child) != 0; }
  // A guest at the login page with a filled form, by checkout or by phone.
  StoreFrame* AtLogin(bool phone) {
    StoreFrame* f = Open();
    Run(f, Step::Shop0), Run(f, Step::Add);
    // Both ways lead a guest to the same link page; the window remembers which one it was and goes
    // on to page 6 or page 0 after the login.
    if (phone) FrBroadcastMsg(STORE_MSG_PAY_BY_PHONE, kItem, 0);
    else Run(f, Step::NavCheckout);
    // The kit applies no forms: the page is placed as the store's forms place it.
    const FrId link = FrGetChild(window, STORE_CHILD_LINK_EXISTING);
    // Click() and Type() act as a player does, so the page needs a real place in the window, and
    // the fades have to be over before the first click.
    FrSetRect(link, {162, 160}, {700, 480});
    Frame(300);
    Click(FrGetChild(link, 1));
    Type(FrGetChild(FrGetChild(link, 3), 0), s_loginName);
    Type(FrGetChild(FrGetChild(link, 4), 0), kUiKitPassword);
    return f;
  }
  // The account pages as the player fills them: "CreateNew" (the owner) on
  // page state 3, then "CreateLogin" on state 2.
  void FillCreateNew() {
    const FrId page = FrGetChild(window, STORE_CHILD_CREATE_NEW);
    Click(FrGetChild(page, 6));
    const std::pair<int32_t, const char16_t*> texts[] = {
        {8, u"Ada"}, {9, u"Vale"}, {10, u"1 Road"}, {11, u"Flat 2"}, {12, u"Town"}, {13, u"AB1 2CD"},
        {15, u"0123 456 789"}, {16, u"ada@example.com"}};
    for (auto [child, text] : texts) Fill(page, child, text);
    // The kit's clock stands in 2001: the years run to 1988.
    const std::pair<int32_t, int32_t> picks[] = {{4, 1980 - 1900}, {2, 6}, {3, 13}};
    // The lists count items from 0, so the picks are sent as different numbers: item 80 of the
    // years from 1900 is 1980, item 6 of the months is 7 and item 13 of the days is 14.
    for (auto [child, item] : picks) Pick(FrGetChild(page, child), item);
    const FrId countries = FrGetChild(page, 1);
    // The position of a country in the list is not relied on: each item's data is turned into its
    // country code and compared. The code may be null, so that is tested before the comparison.
    for (uint32_t i = 0; i < CtlDropListGetCount(countries); ++i) {
      const char* code = ConstGetCountryCode(CtlDropListGetItemData(countries, int32_t(i)));
      if (code && !std::strcmp(code, "FR")) Pick(countries, int32_t(i));
    }
  }
  void FillCreateLogin() {
    const FrId page = FrGetChild(window, STORE_CHILD_CREATE_LOGIN);
    Click(FrGetChild(page, 1));
    // Fields 3 and 4 are the password and its repetition. They must be equal, or the page does not
    // offer its next link.
    const std::pair<int32_t, const char16_t*> texts[] = {
        {2, u"newbuyer"}, {3, kUiKitNewPassword}, {4, kUiKitNewPassword}, {5, u"First pet?"}, {6, u"Rex"}};
    for (auto [child, text] : texts) Fill(page, child, text);
  }
  // The text set, then the edit's own change notice (a set text sends none).
  void Fill(FrId page, int32_t child, const char16_t* text) {
    // The numbered child of the page is a field around the edit; the edit itself is that field's
    // child 0.
    const FrId edit = FrGetChild(FrGetChild(page, child), 0);
    CtlEditSetText(edit, text);
    FrNotifyParent(edit, CTL_NOTIFY_EDIT_CHANGED, 0, 0);
  }
  void Pick(FrId list, int32_t item) {
    // Picks the item by message and then sends the list's notice separately, so that the page
    // learns of the change as it would from a player's pick.
    CtlSendMsg(list, 81, uint32_t(item));
    FrNotifyParent(list, 6, uintptr_t(item), 0);
  }
  // From a guest's cart through both account pages, Next enabled on each.
  StoreFrame* ThroughTheAccountPages() {
    StoreFrame* f = Open();
    for (Step s : {Step::Shop0, Step::Add, Step::NavCheckout, Step::LinkChoose, Step::Next}) Run(f, s);
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(f->pages.current, 3);
    FillCreateNew();
    EXPECT_EQ(UiInterfaceStateGetNext(&f->pages), 2) << "the owner's page complete";
    Run(f, Step::Next);
    EXPECT_EQ(f->pages.current, 2);
    FillCreateLogin();
    EXPECT_EQ(UiInterfaceStateGetNext(&f->pages), STORE_NEXT_OWN) << "the login page complete";
    return f;
  }
  // A linked account on the checkout page with the card filled in.
  StoreFrame* AtCheckout() {
    StoreFrame* f = Open();
    for (Step s : {Step::Linked, Step::Shop0, Step::Add, Step::NavCheckout}) Run(f, s);
    FrAddHandler(FrGetChild(window, STORE_CHILD_CHECKOUT), CheckoutCardProc, 0);
    FrCreate(window, 0, STORE_CHILD_CONFIRM, ConfirmProc, 0, u"Confirm");
    Heard();
    return f;
  }
  // The player's confirmation on a checkout page that reports itself ready.
  void Buy() {
    // The order matters: the value 1 reports the page as ready, and only then does the click on
    // the next button send the purchase. Without the report that click sends nothing.
    Notify(STORE_CHILD_CHECKOUT, STORE_NOTIFY_CLICK, 1);
    Notify(STORE_CHILD_CHECKOUT_NEXT, STORE_NOTIFY_CLICK);
  }
  // A linked account on the pay-by-phone page, its buy pressed: the panel's
  // wait broadcast, then the phone purchase.
  StoreFrame* PhoneBought() {
    StoreFrame* f = Open();
    for (Step s : {Step::Linked, Step::Shop0}) Run(f, s);
    // With a linked account this goes straight to page 6; a guest would be led to the link page
    // first, as in AtLogin(true).
    FrBroadcastMsg(STORE_MSG_PAY_BY_PHONE, kItem, 0);
    EXPECT_EQ(f->pages.current, 6);
    FrBroadcastMsg(STORE_MSG_PHONE_WAIT, 0, 0);
    Requests();
    Heard();
    return f;
  }
  // The kit gives request fields as text, so expected numbers are turned into UTF-16 decimal
  // digits.
  static std::u16string Num(uint32_t n) {
    std::u16string s;
    for (char c : std::to_string(n)) s += char16_t(c);
    return s;
  }
};

// One answer to the open request, with what the window must ask for, show and remember afterwards.
struct StoreOpenCase {
  const char* name;
  uint32_t code;
  std::vector<uint32_t> next;  // the requests the reply sends
  uint32_t linkState;
  int32_t dialog;  // -1 none
};

TEST_F(StoreLinkTest, OpenReplies) {
  const StoreOpenCase cases[] = {
      {"a linked account asks for its data", 0, {39}, 2, -1},
      {"a guest store asks for the guest data", 176, {48}, 0, -1},
      {"busy", 11, {}, 0, STORE_CHILD_ERROR_BUSY},
      {"refused", 5, {}, 0, STORE_CHILD_ERROR_OPEN},
  };
  for (const StoreOpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    words[0] = 77;
    StoreFrame* f = OpenUnanswered();
    const std::vector<StoreKitRequest> open = Requests();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].message, 29u);
    // The open request carries one field, the first of the creation words: 77 comes out as "77".
    EXPECT_EQ(open[0].fields, Fields{u"77"});
    EXPECT_TRUE(Has(STORE_CHILD_NET_CANCEL));
    Reply(STORE_EVENT_REQUEST, c.code);
    EXPECT_FALSE(Has(STORE_CHILD_NET_CANCEL));
    EXPECT_EQ(RequestIds(), c.next);
    EXPECT_EQ(f->linkState, c.linkState);
    // Exactly the expected dialog may be there; with -1 neither of them may, because no child has
    // that id.
    for (int32_t d : {STORE_CHILD_ERROR_OPEN, STORE_CHILD_ERROR_BUSY}) EXPECT_EQ(Has(d), d == c.dialog) << d;
    if (c.dialog == -1) {
      Data();
      EXPECT_EQ(f->pages.current, 8);
      // The data alone links nobody: 0 stays 0 and 2 stays 2. Only a login under way, state 1, is
      // moved on by it, as LoginLeadsToCheckoutOrThePhonePage shows.
      EXPECT_EQ(f->linkState, c.linkState);
      EXPECT_TRUE(FrIsEnabled(window));
    } else {
      // Page 4 is where the pages stand before any data has come, so a failed open leaves them
      // there.
      EXPECT_EQ(f->pages.current, 4);
    }
    FrDestroy(window);
    Frame(16);
    Requests();
  }
}

TEST_F(StoreLinkTest, OpenAtPromotionAfterTheData) {
  StoreFrame* f = OpenUnanswered(1);
  EXPECT_EQ(f->pages.current, 4) << "nothing shown before the data";
  Reply(STORE_EVENT_REQUEST, 0);
  Data();
  EXPECT_EQ(f->pages.current, 7);
  EXPECT_EQ(UiInterfaceStateGetBack(&f->pages), 8);
  // The wish to open at the promotion is used up once it has been carried out.
  EXPECT_EQ(f->openAtPromotion, 0u);
}

// A login (link state 1) refused or busy leaves no link behind; one whose
// data is refused asks for the linked data again, not the guest's.
TEST_F(StoreLinkTest, ALoginsLinkFollowsItsReplies) {
  struct Case {
    const char* name;
    uint32_t code;
    uint32_t linkState;
  } cases[] = {{"refused", 5, 0}, {"busy", 11, 0}, {"granted, until its data", 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreFrame* f = OpenUnanswered();
    Reply(STORE_EVENT_REQUEST, 176);
    Data();
    Requests();
    f->linkState = 1;  // as the login request leaves it
    Reply(STORE_EVENT_REQUEST, c.code);
    EXPECT_EQ(f->linkState, c.linkState);
    if (c.code == 0) {
      // This variant of the kit's data is one the cart refuses. The login was granted but its data
      // failed, so the link state is still 1 and the retry must choose request 39 over the guest's
      // 48.
      Data(StoreKitData(4, 0));
      ASSERT_TRUE(Has(STORE_CHILD_ERROR_DATA));
      Requests();
      Notify(STORE_CHILD_ERROR_DATA, 7);
      EXPECT_EQ(RequestIds(), (std::vector<uint32_t>{39}));
    }
    FrDestroy(window);
    Frame(16);
    Requests();
  }
}

struct StoreErrorCase {
  const char* name;
  uint32_t openCode;
  bool badData;  // the data reply the cart refuses
  int32_t dialog;
  uint32_t button;
  std::vector<uint32_t> sent;
  bool closed, enabled;
};

// Button 7 is the retry and repeats the request that failed, picked by which dialog is up and by
// the link state. Button 6 gives up: it closes the window after a failed open or refused data, but
// only gives the window back when the server was busy.
TEST_F(StoreLinkTest, ErrorDialogButtons) {
  const StoreErrorCase cases[] = {
      {"a failed open closes on the first button", 5, false, STORE_CHILD_ERROR_OPEN, 6, {}, true, false},
      {"a failed open is sent again", 5, false, STORE_CHILD_ERROR_OPEN, 7, {29}, false, true},
      {"refused data closes", 176, true, STORE_CHILD_ERROR_DATA, 6, {}, true, false},
      {"refused guest data is asked again", 176, true, STORE_CHILD_ERROR_DATA, 7, {48}, false, true},
      {"refused linked data is asked again", 0, true, STORE_CHILD_ERROR_DATA, 7, {39}, false, true},
      {"busy enables the window", 11, false, STORE_CHILD_ERROR_BUSY, 6, {}, false, true},
  };
  for (const StoreErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    OpenUnanswered();
    Reply(STORE_EVENT_REQUEST, c.openCode);
    if (c.badData) Data(StoreKitData(4, 0));
    ASSERT_TRUE(Has(c.dialog));
    Requests();
    UiKitNotes().clear();
    Notify(c.dialog, c.button);
    EXPECT_EQ(RequestIds(), c.sent);
    EXPECT_EQ(Closed(), c.closed);
    // Once the window is closing, its enabled state is not compared, so that column counts only in
    // rows that stay open.
    if (!c.closed) EXPECT_EQ(FrIsEnabled(window), c.enabled);
    FrDestroy(window);
    Frame(16);
    Requests();
  }
}

TEST_F(StoreLinkTest, LoginLeadsToCheckoutOrThePhonePage) {
  const struct {
    const char* name;
    bool phone;
    std::u16string typed, sent;
    int32_t page;
  } cases[] = {
      {"checkout", false, u"kit.player", u"kit.player", 0},
      {"by phone", true, u"kit.player", u"kit.player", 6},
      {"a name filling its field is cut", false, std::u16string(40, u'n'), std::u16string(35, u'n'), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to be set before AtLogin(), which types the name into the form. A name of 40 characters
    // is sent as its first 35.
    s_loginName = c.typed;
    StoreFrame* f = AtLogin(c.phone);
    ASSERT_EQ(f->pages.current, 5);
    Notify(STORE_CHILD_LOGIN_NEXT, STORE_NOTIFY_CLICK);
    const std::vector<StoreKitRequest> sent = Requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].message, 36u);
    EXPECT_EQ(sent[0].fields, (Fields{c.sent, kUiKitPassword}));
    // The link state moves in two stages: 1 from sending the login, still 1 when the server
    // accepts it and request 39 goes out, and 2 only when the data is in.
    EXPECT_EQ(f->linkState, 1u);
    EXPECT_TRUE(Has(STORE_CHILD_LOGIN_WAIT));
    EXPECT_FALSE(FrIsEnabled(window));
    Reply(STORE_EVENT_REQUEST, 0);
    EXPECT_FALSE(Has(STORE_CHILD_LOGIN_WAIT));
    EXPECT_EQ(RequestIds(), std::vector<uint32_t>{39});
    EXPECT_EQ(f->linkState, 1u) << "linked once the data arrives";
    Data();
    EXPECT_EQ(f->pages.current, c.page);
    // Back leads to the start page and not to the login page the player came through, so a linked
    // player cannot step back into the login form.
    EXPECT_EQ(UiInterfaceStateGetBack(&f->pages), 8);
    EXPECT_EQ(f->linkState, 2u);
    EXPECT_TRUE(FrIsEnabled(window));
    FrDestroy(window);
    Frame(16);
    Requests();
  }
}

TEST_F(StoreLinkTest, FailedLoginIsSentAgain) {
  AtLogin(false);
  Notify(STORE_CHILD_LOGIN_NEXT, STORE_NOTIFY_CLICK);
  Requests();
  Reply(STORE_EVENT_REQUEST, 5);
  ASSERT_TRUE(Has(STORE_CHILD_ERROR_OPEN));
  Notify(STORE_CHILD_ERROR_OPEN, 7);
  EXPECT_EQ(RequestIds(), std::vector<uint32_t>{36});
}

TEST_F(StoreLinkTest, AccountCreationSendsTheRecordInOrder) {
  StoreFrame* f = ThroughTheAccountPages();
  Requests();
  Notify(STORE_CHILD_NEW_NEXT, STORE_NOTIFY_CLICK);
  const std::vector<StoreKitRequest> sent = Requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].message, 31u);
  // The order is the request's own, not that of the pages: the date, the login name, password,
  // question and answer come before the owner's name and address, though the owner's page is
  // filled first. The password is sent once, although it was entered twice.
  EXPECT_EQ(sent[0].fields, (Fields{u"1980", u"7", u"14", u"1", u"1", u"newbuyer", kUiKitNewPassword,
                                    u"First pet?", u"Rex", u"Ada", u"Vale", u"1 Road", u"Flat 2", u"Town", u"Ot", u"",
                                    u"FR", u"", u"AB1 2CD", u"0123 456 789", u"ada@example.com"}));
  EXPECT_EQ(f->linkState, 1u);
  EXPECT_TRUE(Has(STORE_CHILD_LOGIN_WAIT));
  // A refusal offers creating it again.
  Reply(STORE_EVENT_REQUEST, 5);
  Notify(STORE_CHILD_ERROR_OPEN, 7);
  EXPECT_EQ(RequestIds(), std::vector<uint32_t>{31});
}

TEST_F(StoreLinkTest, PurchaseSendsTheCardInsideTheBlock) {
  StoreFrame* f = AtCheckout();
  ASSERT_EQ(f->pages.current, 0);
  Requests();
  Notify(STORE_CHILD_CHECKOUT_NEXT, STORE_NOTIFY_CLICK);
  EXPECT_TRUE(Requests().empty()) << "a page not ready to buy sends nothing";
  Buy();
  const std::vector<StoreKitRequest> sent = Requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].message, 54u);
  const std::u16string product = Num(StoreProductIdOf(kItem));
  // The card number and security code travel as one field joined by a colon, with the number's
  // last four digits repeated in the next. The expiry 7/27 is padded to 07/27. Fields 16 to 18 are
  // the bank fields, empty for a card, and the cart's line closes the request.
  EXPECT_EQ(sent[0].fields, (Fields{u"0", u"8", u"3", u"1", u"24", u"4111111111111111:9735", u"1111", u"A Vale",
                                    u"1 Road", u"Town", u"Ot", u"GB", u"AB1", u"07/27", u"Shire", u"P", u"", u"",
                                    u"", u"1", product, u"1", u"1"}));
  EXPECT_TRUE(Has(STORE_CHILD_WAIT));
  EXPECT_FALSE(FrIsEnabled(window));
}

// Runs the purchase against replies that are good, refused or damaged. The result code alone does
// not decide: with code 0, an amount that is not finite or is negative still counts as a failure.
TEST_F(StoreLinkTest, PurchaseReplies) {
  const struct {
    const char* name;
    uint32_t code, currency;
    int32_t page;
    uint32_t done, shownCurrency;
    uint32_t badWord = 0;  // an amount word (3-7) made no amount, 0 none
    float badValue = 0;
  } cases[] = {
      {"bought", 0, 2, 1, 1, 2},
      {"an unknown currency kind is shown in the cart's", 0, 9, 1, 1, 0},
      {"refused", 12, 2, 0, 0, 0},
      {"a subtotal that is not a number", 0, 2, 0, 0, 0, 3, std::numeric_limits<float>::quiet_NaN()},
      {"an infinite amount", 0, 2, 0, 0, 0, 5, std::numeric_limits<float>::infinity()},
      {"a negative total", 0, 2, 0, 0, 0, 7, -5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once for the whole table, so the flag is cleared for each case, or the first
    // bought case would hide a confirmation missing later.
    s_confirmedSeen = false;
    StoreFrame* f = AtCheckout();
    Buy();
    const std::vector<StoreKitRequest> first = Requests();
    GcStoreTotalsRecord r{};
    r.result = c.code;
    r.words[1] = c.currency, r.words[2] = 1234567;
    const float amount = 9.99f;
    std::memcpy(&r.words[5], &amount, 4);
    // Laid over the good record, so exactly one amount is wrong. The amounts left at zero pass the
    // window's check.
    if (c.badWord) std::memcpy(&r.words[c.badWord], &c.badValue, 4);
    PostConn(STORE_EVENT_PURCHASE, 0, &r, sizeof r);
    EXPECT_FALSE(Has(STORE_CHILD_WAIT));
    EXPECT_EQ(f->pages.current, c.page);
    std::vector<StoreKitHeard> done;
    for (const StoreKitHeard& h : Heard())
      if (h.msg == STORE_MSG_PURCHASE_DONE) done.push_back(h);
    // One notice and only one is due in each case, failures included; its argument tells bought,
    // 1, from not bought, 0.
    EXPECT_EQ(done, (std::vector<StoreKitHeard>{{STORE_MSG_PURCHASE_DONE, c.done, 0}}));
    EXPECT_EQ(s_confirmedSeen, c.code == 0 && !c.badWord);
    if (c.code == 0 && !c.badWord) {
      EXPECT_EQ(UiInterfaceStateGetNext(&f->pages), STORE_NEXT_OWN);
      EXPECT_EQ(s_confirmed.words[2], 1234567u);
      // Currency 9 is not known to the window, so the totals are handed on with the cart's
      // currency, 0 here, and the purchase still counts.
      EXPECT_EQ(s_confirmed.words[1], c.shownCurrency);
      EXPECT_EQ(f->cart.purchased, 1u);
      EXPECT_TRUE(FrIsEnabled(window));
    } else if (c.badWord) {
      // Damaged: whether the server charged is unknown, so its retry buys
      // nothing again; the cart and the page stay for the player.
      ASSERT_TRUE(Has(STORE_CHILD_ERROR_PURCHASE));
      EXPECT_EQ(f->cart.purchased, 0u);
      EXPECT_EQ(f->cart.lines.Count(), 1u);
      Notify(STORE_CHILD_ERROR_PURCHASE, 7);
      EXPECT_TRUE(Requests().empty());
      EXPECT_TRUE(FrIsEnabled(window));
    } else {
      // The retry asks the checkout page again and sends the same purchase.
      ASSERT_TRUE(Has(STORE_CHILD_ERROR_PURCHASE));
      EXPECT_EQ(f->cart.lines.Count(), 1u);
      Notify(STORE_CHILD_ERROR_PURCHASE, 7);
      const std::vector<StoreKitRequest> again = Requests();
      ASSERT_EQ(again.size(), 1u);
      EXPECT_EQ(again[0].fields, first[0].fields);
    }
    FrDestroy(window);
    Frame(16);
    Requests();
  }
}

TEST_F(StoreLinkTest, RefusedPhonePurchaseSendsNoCardPurchase) {
  StoreFrame* f = PhoneBought();
  EXPECT_FALSE(FrIsEnabled(window));
  EXPECT_TRUE(Has(STORE_CHILD_WAIT));
  Reply(STORE_EVENT_PHONE_PURCHASE, 12);
  ASSERT_TRUE(Has(STORE_CHILD_ERROR_PURCHASE));
  EXPECT_FALSE(Has(STORE_CHILD_WAIT));
  // Card and phone purchases share this dialog, so the retry has to know which kind failed. For
  // the phone it only gives the window back and sends nothing.
  Notify(STORE_CHILD_ERROR_PURCHASE, 7);
  EXPECT_EQ(RequestIds(), std::vector<uint32_t>{});
  EXPECT_TRUE(FrIsEnabled(window));
  EXPECT_EQ(f->pages.current, 6);
}

// A purchase reply that answers no purchase on its way buys, confirms and
// changes nothing (one log line), and leaves no retry that would buy.
TEST_F(StoreLinkTest, PurchaseRepliesNobodyAskedForAreDropped) {
  const struct {
    const char* name;
    int setup;  // 0 the shop with a line, 1 checkout visited with a card and left, 2 a card purchase answered
    uint32_t kind, code;
  } cases[] = {
      {"a refusal after checkout was left with a card typed", 1, STORE_EVENT_PURCHASE, 12},
      {"a success on the shop page", 0, STORE_EVENT_PURCHASE, 0},
      {"a phone success on the shop page", 0, STORE_EVENT_PHONE_PURCHASE, 0},
      {"a phone refusal on the checkout page", 1, STORE_EVENT_PHONE_PURCHASE, 12},
      {"a second reply to one purchase", 2, STORE_EVENT_PURCHASE, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    s_confirmedSeen = false;
    StoreFrame* f = nullptr;
    if (c.setup == 0) {
      f = Open();
      Run(f, Step::Shop0), Run(f, Step::Add);
    } else {
      f = AtCheckout();
      Notify(STORE_CHILD_CHECKOUT, STORE_NOTIFY_CLICK, 1);  // ready to buy, not bought
      // Only the card refusal leaves the checkout page first. The phone refusal is meant to arrive
      // while checkout is still open, and so keeps that page.
      if (c.setup == 1 && c.kind == STORE_EVENT_PURCHASE) Run(f, Step::Prev);
      // The first reply settles the purchase and leaves its refusal dialog open; the reply posted
      // further down is then the second one to the same purchase.
      if (c.setup == 2) Buy(), Reply(STORE_EVENT_PURCHASE, 12);
    }
    // The fades and the traffic of the setup are finished before the state is noted, so a
    // difference found afterwards comes from the reply alone.
    Frame(300);
    Requests();
    Heard();
    const int32_t page = f->pages.current;
    const bool enabled = FrIsEnabled(window), refusal = Has(STORE_CHILD_ERROR_PURCHASE);
    LogLines log;
    Reply(c.kind, c.code);
    EXPECT_EQ(log.Count("no purchase on its way"), 1u);
    EXPECT_EQ(f->pages.current, page);
    EXPECT_EQ(FrIsEnabled(window), enabled);
    EXPECT_EQ(Has(STORE_CHILD_ERROR_PURCHASE), refusal);
    EXPECT_FALSE(Has(STORE_CHILD_WAIT));
    EXPECT_FALSE(s_confirmedSeen);
    EXPECT_EQ(f->cart.purchased, 0u);
    EXPECT_EQ(f->cart.lines.Count(), 1u);
    EXPECT_EQ(Heard(), std::vector<StoreKitHeard>{}) << "no purchase done";
    // With a dialog already up, the refusal belongs to the purchase that was answered, and its
    // retry would rightly buy again. Only the cases without one try the button.
    if (!refusal) {
      // Not even a retry pressed on a dialog 29 would send a purchase now.
      StoreFrameOnErrorButton(f, STORE_CHILD_ERROR_PURCHASE, 7);
      EXPECT_TRUE(FrIsEnabled(window));
    }
    EXPECT_TRUE(Requests().empty()) << "nothing sent";
    FrDestroy(window);
    Frame(16);
    Requests();
  }
}

// A refused phone information request takes the window back from the phone
// page that asked, once; a page left before its reply acts on none.
TEST_F(StoreLinkTest, APhoneRefusalGoesBackOnlyFromThePhonePage) {
  const struct {
    const char* name;
    bool leave;  // back to the shop before the reply
    int replies;
    bool dialog;
  } cases[] = {
      {"refused on the phone page, twice", false, 2, true},
      {"refused after the phone page was left", true, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreFrame* f = Open();
    for (Step s : {Step::Linked, Step::Shop0}) Run(f, s);
    FrBroadcastMsg(STORE_MSG_PAY_BY_PHONE, kItem, 0);
    ASSERT_EQ(f->pages.current, 6);
    // The item has no first-route price: its second route is asked at once.
    EXPECT_EQ(RequestIds(), std::vector<uint32_t>{52});
    if (c.leave) Run(f, Step::Prev);
    GcCheckoutRecord refused{};
    refused.result = 9;
    // The first refusal takes the window from page 6 back to 9, so the second finds it on the shop
    // page and must not go back once more.
    for (int i = 0; i < c.replies; ++i) PostConn(STORE_EVENT_PHONE_INFO, 0, &refused, sizeof refused);
    // Both cases end on page 9, the first through the refusal and the second through the player's
    // own Prev. Only the dialog tells them apart.
    EXPECT_EQ(f->pages.current, 9);
    EXPECT_EQ(Has(STORE_CHILD_ERROR_PHONE), c.dialog);
    FrDestroy(window);
    Frame(16);
    Requests();
  }
}

// Once closing, the window fades out as it is: a reply still on its way
// neither enables it nor builds a page.
TEST_F(StoreLinkTest, RepliesAfterTheCloseAreIgnored) {
  StoreFrame* f = OpenUnanswered();
  Reply(STORE_EVENT_REQUEST, 176);
  // Closed between the answer to the open and the data, so the data request is still waiting for
  // its reply.
  StoreFrameClose(f);
  Data();
  EXPECT_FALSE(FrIsEnabled(window));
  EXPECT_EQ(f->pages.current, 4);
  EXPECT_EQ(FrGetChild(window, STORE_CHILD_START_PAGE), 0u);
}

TEST_F(StoreLinkTest, ShortRepliesFail) {
  const struct {
    const char* name;
    uint32_t kind;
    int32_t dialog, page;
  } cases[] = {
      {"store data", STORE_EVENT_DATA, STORE_CHILD_ERROR_DATA, 8},
      {"card purchase", STORE_EVENT_PURCHASE, STORE_CHILD_ERROR_PURCHASE, 0},
      {"phone purchase", STORE_EVENT_PHONE_PURCHASE, STORE_CHILD_ERROR_PURCHASE, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A reply is only acted on when the window waits for it, so each kind gets a window in the
    // matching state; otherwise a purchase reply would be dropped before its length mattered.
    StoreFrame* f = c.kind == STORE_EVENT_DATA ? Open() : c.kind == STORE_EVENT_PHONE_PURCHASE ? PhoneBought() : AtCheckout();
    if (c.kind == STORE_EVENT_PURCHASE) Buy();
    // Eight zero bytes are too short for these records. A result of 0 means success, so a window
    // that skipped the length check would take this for a bought cart.
    const uint32_t zero[2] = {0, 0};
    PostConn(c.kind, 0, zero, sizeof zero);
    EXPECT_TRUE(Has(c.dialog));
    EXPECT_EQ(f->pages.current, c.page);
    FrDestroy(window);
    Frame(16);
    Requests();
  }
}

TEST_F(StoreLinkTest, TheDestructorSendsTheCloseRequest) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    bool answered;
  } cases[] = {
      {"before any reply", {}, false},
      {"a guest on the start page", {}, true},
      {"linked, at checkout", {Step::Linked, Step::Shop0, Step::Add, Step::NavCheckout}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreFrame* f = c.answered ? Open() : OpenUnanswered();
    for (Step s : c.steps) Run(f, s);
    Requests();
    FrDestroy(window);
    Frame(16);
    // The close request is the only one sent, and it goes out even when the server has not
    // answered the open yet.
    EXPECT_EQ(RequestIds(), std::vector<uint32_t>{45});
  }
}


TEST_F(StoreLinkTest, CheckoutAsksForAQuoteUntilItIsReady) {
  StoreFrame* f = Open();
  for (Step s : {Step::Linked, Step::Shop0, Step::Add, Step::Add, Step::NavCheckout}) Run(f, s);
  Requests();
  // The window's refresh on entering checkout asks for the quote in a second.
  Frame(1100), Frame(16);
  std::vector<StoreKitRequest> sent = Requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].message, 43u);
  // The expected quantity is read from the cart, so the check holds however the two Adds were
  // counted.
  EXPECT_EQ(sent[0].fields, (Fields{u"1", Num(StoreProductIdOf(kItem)), u"1", Num(f->cart.lines[0].quantity)}));
  GcCartRecord notReady{};
  // 34 means the quote is not ready yet. It makes the page ask again, but only after another wait
  // of a second, which the two reads below tell apart.
  notReady.result = 34;
  PostConn(60, 0, &notReady, sizeof notReady);
  Frame(16);
  EXPECT_EQ(RequestIds(), std::vector<uint32_t>{}) << "not at once";
  Frame(1100), Frame(16);
  EXPECT_EQ(RequestIds(), std::vector<uint32_t>{43});
  GcCartRecord ready{};
  PostConn(60, 0, &ready, sizeof ready);
  // Runs past the time at which a retry would be due: a ready quote must have ended the asking.
  Frame(1100), Frame(16);
  EXPECT_EQ(RequestIds(), std::vector<uint32_t>{});
}


// A server that never gets the quote ready is asked a bounded number of
// times, then no more, with one log line.
TEST_F(StoreLinkTest, TheQuoteIsNotAskedForever) {
  StoreFrame* f = Open();
  for (Step s : {Step::Linked, Step::Shop0, Step::Add, Step::NavCheckout}) Run(f, s);
  Frame(1100);  // the page's first quote goes a second after it opens
  LogLines log;
  uint32_t asked = 0;
  // Each pass collects what the last frame sent and then answers not ready. Answers 1 to 10 each
  // bring a retry, answer 11 ends the asking with its log line, and answers 12 to 30 are the 19
  // that belong to no quote.
  for (int i = 0; i < 30; ++i) {
    asked += uint32_t(RequestIds().size());
    GcCartRecord notReady{};
    notReady.result = 34;
    PostConn(60, 0, &notReady, sizeof notReady);
    Frame(1100), Frame(16);
  }
  // The loop reads the requests at its head, so one sent by the last pass would be missed without
  // this.
  asked += uint32_t(RequestIds().size());
  EXPECT_EQ(asked, 11u) << "the first quote and ten retries";
  EXPECT_EQ(log.Count("not ready"), 1u) << "the answer to the last retry";
  EXPECT_EQ(log.Count("nobody asked for"), 19u) << "the answers past it answer no quote";
}

// Every posted event reaches the window; only the store's replies take
// storage for their records.
TEST_F(StoreLinkTest, OtherPostedEventsTakeNoStorage) {
  StoreFrame* f = Open();
  for (uint32_t kind : {0u, 54u, 57u, 60u, 190u, 0xFFFFFFFFu}) {
    const uint32_t word = 7;
    // Built before the counter starts and handed straight to the window's handler, so only
    // allocations made by the handler itself are counted.
    const FrPostedRec posted{{kind, 0, sizeof word}, &word};
    AllocCounter counter;
    StoreFrameOnServerEvent(f, posted);
    EXPECT_EQ(counter.Stop().allocs, 0u) << kind;
  }
  EXPECT_EQ(f->pages.current, 8);
}

// The same refusal after the phone page was left, on the real fatal path:
// the window must not try to go back from the shop page.
using StoreLinkDeathTest = StoreLinkTest;
TEST_F(StoreLinkDeathTest, APhoneRefusalOnAHiddenPhonePageIsNotFatal) {
  // The threadsafe style starts the test program afresh for the child process instead of going on
  // from a fork, so threads of the parent cannot disturb it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in a child process. It reports through its exit code: 0 if the window stayed on
  // the shop page and 2 if it moved, while a fatal assertion ends the child in another way and
  // fails the match. Leaving by _Exit skips the teardown there.
  EXPECT_EXIT(
      {
        XQ_REAL_ASSERTS();
        StoreFrame* f = Open();
        for (Step s : {Step::Linked, Step::Shop0}) Run(f, s);
        FrBroadcastMsg(STORE_MSG_PAY_BY_PHONE, kItem, 0);
        Run(f, Step::Prev);
        GcCheckoutRecord refused{};
        refused.result = 9;
        PostConn(STORE_EVENT_PHONE_INFO, 0, &refused, sizeof refused);
        std::_Exit(f->pages.current == 9 ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

// What the crash reporter would put in a report now: the kept log lines (its
// "Error Logs"), the added crash texts and the crash dialog's texts.
std::string StoreCrashReportTexts() {
  std::string text;
  LogVisitKept(
      [](void* user, int, const wchar* line) {
        // Narrowed to seven bits per character, which keeps ASCII text as it is, so the secrets
        // can be searched for as plain strings. A null line adds only its line break.
        for (const wchar* c = line; c && *c; ++c) static_cast<std::string*>(user)->push_back(char(*c & 0x7F));
        static_cast<std::string*>(user)->push_back('\n');
      },
      &text);
  if (const char* extra = EdTestExtraText()) text += extra;
  for (uint32_t i = 0; i < ED_CRASH_TEXT_COUNT; ++i)
    if (const char* t = EdGetCrashText(i)) text += t;
  return text;
}

// Login, account creation and two card purchases (a card with an issue
// number, then a bank route), the passwords and the card typed as a player
// types them while an event recording runs: afterwards no log line, nothing
// the crash report would carry and nothing in the recording holds a
// password, the card number, the security code or a bank field, and each
// record read back is zero once its request was queued.
TEST_F(StoreLinkTest, NoPaymentDataIsLeftBehind) {
  s_logLines.clear();
  LogAddSink(CollectLog);
  StoreKitRecording recording;
  // Places the page so that it can be typed into, empties the edit and then types. The typing has
  // to go through the input path, because text put in by CtlEditSetText is not typed and would
  // never reach the recording.
  const auto typeInto = [this](FrId page, int32_t child, const std::u16string& text) {
    FrSetRect(page, {24, 128}, {976, 568});
    Frame(16);
    const FrId edit = FrGetChild(FrGetChild(page, child), 0);
    CtlEditSetText(edit, u"");
    Type(edit, text);
  };

  StoreFrame* f = AtLogin(false);
  Notify(STORE_CHILD_LOGIN_NEXT, STORE_NOTIFY_CLICK);
  EXPECT_TRUE(AllZero(f->login));
  Reply(STORE_EVENT_REQUEST, 5);
  FrDestroy(window);
  Frame(16);

  f = ThroughTheAccountPages();
  // FillCreateLogin() only set the passwords as text, so both are entered again as key input for
  // the recording to meet them.
  for (int32_t child : {3, 4}) typeInto(FrGetChild(window, STORE_CHILD_CREATE_LOGIN), child, kUiKitNewPassword);
  ASSERT_EQ(UiInterfaceStateGetNext(&f->pages), STORE_NEXT_OWN) << "the typed passwords match";
  Notify(STORE_CHILD_NEW_NEXT, STORE_NOTIFY_CLICK);
  EXPECT_TRUE(AllZero(f->account));
  FrDestroy(window);
  Frame(16);

  f = AtCheckout();
  constexpr int32_t kPaymentForm = 1;  // the checkout page's child under its cart list
  const FrId payment = FrGetChild(FrGetChild(window, STORE_CHILD_CHECKOUT), kPaymentForm);
  // Nothing is typed here: the call is made for its placing of the checkout page, before the loop
  // types into the fields of the payment form inside it.
  typeInto(FrGetChild(window, STORE_CHILD_CHECKOUT), kPaymentForm, u"");
  const std::pair<int32_t, std::u16string> card[] = {{1, u"4111111111111111"}, {2, u"9735"}};
  for (const auto& [child, text] : card) typeInto(payment, child, text);
  Requests();  // the page's quote
  Buy();
  EXPECT_TRUE(AllZero(f->purchase));
  Reply(STORE_EVENT_PURCHASE, 12);
  // The retry fills the purchase record anew from the page, so switching here makes the second
  // purchase a bank one without leaving the dialog.
  s_bankRoute = true;
  Notify(STORE_CHILD_ERROR_PURCHASE, 7);
  EXPECT_TRUE(AllZero(f->purchase));
  const std::vector<StoreKitRequest> sent = Requests();
  ASSERT_EQ(sent.size(), 2u) << "the two purchases";
  EXPECT_EQ(sent.back().fields[1], u"12");
  EXPECT_EQ(sent.back().fields[16], u"BANKF1-9931");
  // Four bytes cannot hold the totals record, so the handling of an unreadable reply is part of
  // what gets logged.
  const uint32_t shortReply = 0;
  PostConn(STORE_EVENT_PURCHASE, 0, &shortReply, sizeof shortReply);
  FrDestroy(window);
  Frame(16);
  // Taken out before the collected lines are walked, so nothing can be added to the vector during
  // the loop.
  LogRemoveSink(CollectLog);

  const std::u16string secrets[] = {u"4111111111111111", u"9735", u"BANKF1-9931", u"BANKF2-7710", u"BF3-55",
                                    kUiKitPassword, kUiKitNewPassword};
  // Without a line to look at, the search below would pass for nothing; the check on the report
  // further down is there for the same reason.
  EXPECT_FALSE(s_logLines.empty()) << "the sink heard the store's lines";
  for (const std::u16string& line : s_logLines)
    for (const std::u16string& secret : secrets)
      EXPECT_EQ(line.find(secret), std::u16string::npos) << "a log line holds a secret";
  const std::string report = StoreCrashReportTexts();
  EXPECT_NE(report.find("StoreReplyRead"), std::string::npos) << "the report's log lines are the store's";
  for (const std::u16string& secret : secrets)
    EXPECT_EQ(report.find(std::string(secret.begin(), secret.end())), std::string::npos)
        << "the crash report holds a secret";
  const std::u16string typed = recording.Stop().chars;
  // The least that must have been recorded: the login password once, the new password twice, and
  // 20 for the 16 digits of the card and the 4 of the security code. The login name comes on top,
  // hence at least and not equal.
  EXPECT_GE(typed.size(), std::u16string(kUiKitPassword).size() + 2 * std::u16string(kUiKitNewPassword).size() + 20)
      << "the typing was recorded";
  for (const std::u16string& secret : secrets)
    EXPECT_EQ(typed.find(secret), std::u16string::npos) << "the recording holds a secret";
  // The recording keeps how many characters were typed but not which, and this covers the login
  // name as well as the secrets.
  EXPECT_EQ(typed, std::u16string(typed.size(), u'\0')) << "every store field's characters are recorded as zeros";
}

}  // namespace
