// The pay-by-phone page on the store kit: the product chosen with and without
// its first route, the route choice and the server's reply (checked as the
// server reads the requests), the panel's reading of the reply, buying, the
// provider pages the panel opens, the instructions pop-up, and the glides.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Store/StoreFrameApi.h"
#include "support/LogLines.h"
#include "support/store/StoreKit.h"
#include "support/worldstate/WsSound.h"

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Fields = std::vector<std::u16string>;

// Drives the pay-by-phone page by hand: a test puts prices and a product in the cart, opens the
// page, sends the notification a route card would send, and posts the server's reply itself. What
// comes out is read from the kit's recorded requests and notes and from the page's state, so the
// recordings are emptied just before the step under test. Panels and their pop-up are also created
// without the page, to feed them replies directly. This map collects the marked-up texts by frame
// for those panel checks.
std::map<FrId, std::u16string> s_mlTexts;

// Records the marked-up texts (message 81) a control is given.
uint32_t MlRecorder(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // A later text replaces the earlier one, so the map holds the last text each frame was given.
  // The characters are copied, so an entry does not depend on the sender's buffer. The message
  // still goes on to the next handler, which lets the control work as usual.
  if (msg->message == 81 && p1) s_mlTexts[msg->frameId] = reinterpret_cast<const wchar*>(p1);
  return FrCallNextProc(msg, p1, p2);
}

// Request fields are UTF-16 strings, so expected numbers are spelled out the same way: 49 becomes
// u"49". Decimal digits are plain ASCII, so widening them one by one is exact.
std::u16string Num(uint32_t n) {
  std::u16string s;
  for (char c : std::to_string(n)) s += char16_t(c);
  return s;
}

// Builds a server reply; result 0 is a success and the tests use 9 for a refusal. Each loop stops
// at the terminator or at the field's width, so a text as long as its field, such as a 20-letter
// route1, is stored with no terminator after it. PanelReadsTheReply relies on that.
GcCheckoutRecord Info(uint32_t result, const char16_t* country, const char16_t* route1 = u"Phone line",
                      const char16_t* route0 = u"Text message") {
  GcCheckoutRecord r{};
  r.result = result;
  for (uint32_t i = 0; i < 4 && country[i]; ++i) r.code[i] = country[i];
  for (uint32_t i = 0; i < 20 && route1[i]; ++i) r.name[i] = route1[i];
  for (uint32_t i = 0; i < 16 && route0[i]; ++i) r.text[i] = route0[i];
  return r;
}

// Holds one page at a time in `page`. The order for a test is Price, then Open, then a route
// choice, then Reply, because the page decides from the prices whether to offer the route cards at
// all.
class StorePhoneTest : public StoreKit {
 protected:
  void SetUp() override {
    StoreKit::SetUp();
    Account(0x7, 0, {});
    // The map outlives a single test, so it is emptied at both ends; otherwise a text left under a
    // frame id could be taken for one from the current test.
    s_mlTexts.clear();
  }
  void TearDown() override {
    s_mlTexts.clear();
    StoreKit::TearDown();
  }
  // Prices of the item: set 1 9.99, set 2 4.99, set 3 `third` (0: no first route).
  void Price(uint32_t item, float third) {
    auto record = std::make_unique<GcCatalogueRecord>();
    // Zeroing the whole record leaves every entry that is not filled in below without a price.
    std::memset(record.get(), 0, sizeof *record);
    record->size[0] = 1, record->count = 1;
    record->values[0] = StoreProductIdOf(item);
    const float sets[3] = {9.99f, 4.99f, third};
    // The price is the same in every currency, so the outcome does not hang on which one the
    // account uses. The record stores the float's bits, not a rounded number: 9.99f goes in as
    // 0x411FD70A.
    for (uint32_t s = 0; s < 3; ++s)
      for (uint32_t c = 0; c < STORE_CURRENCIES; ++c) record->words[s][c][0] = std::bit_cast<uint32_t>(sets[s]);
    // ASSERT returns from this helper only; the calling test carries on with the failure recorded.
    ASSERT_TRUE(StoreShopCartSetPrices(&cart, *record));
  }
  // The product must be in the cart before the page is made, because the page acts on it during
  // opening: with no first route, request 52 for the product has already been sent when this
  // returns.
  FrId Open(uint32_t item) {
    cart.phoneProduct = item;
    page = FrCreate(host, 0, 14, StoreCtlPhonePaymentProc, 0, u"PhonePayment");
    FrSetRect(page, {0, 0}, {1200, 900});
    Frame();
    return page;
  }
  // Cards are children 0 and 1 and panels children 2 and 3, so route 1 has card 1 and panel 3. The
  // page's glides use the same numbering, which is why glides[2] goes with Panel(0).
  FrId Panel(int32_t route) const { return FrGetChild(page, 2 + route); }
  // Posts the record as the server's event, then runs one frame so that the page has handled it on
  // return. Only that single frame of the slide has passed by then.
  void Reply(const GcCheckoutRecord& r) {
    PostConn(STORE_EVENT_PHONE_INFO, 0, &r, sizeof r);
    Frame();
  }
  static Vec2 ScreenSize() { return FrGetScreenSize(); }
  FrId page = 0;
};

TEST_F(StorePhoneTest, ProductChosenWithAndWithoutTheFirstRoute) {
  struct Case {
    const char* what;
    uint32_t item;
    float third;
    // Tells whether the two route cards are expected, and through that whether a route is still
    // open after the page appears.
    bool cards;
    std::vector<StoreKitRequest> sent;
  } cases[] = {
      {"item 49 with a set-3 price: both cards, nothing asked", 49, 2.49f, true, {}},
      {"no set-3 price: route 1 at once", 49, 0, false, {{52, {Num(StoreProductIdOf(49)), u"0"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Price(c.item, c.third);
    // Drops requests recorded so far, so that the list read after Open holds only what opening
    // caused.
    Requests();
    Open(c.item);
    EXPECT_EQ(FrIsVisible(FrGetChild(page, 0)) != 0, c.cards);
    EXPECT_EQ(FrIsVisible(FrGetChild(page, 1)) != 0, c.cards);
    const std::vector<StoreKitRequest> sent = Requests();
    // The sizes must match before the loop, since it indexes both lists with the same i.
    ASSERT_EQ(sent.size(), c.sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(sent[i].message, c.sent[i].message);
      EXPECT_EQ(sent[i].fields, c.sent[i].fields);
    }
    // Without the cards the page has settled on route 1 by itself, and the request above carries
    // flag 0 for it. Route and flag are opposites: route 0 sends 1, route 1 sends 0.
    EXPECT_EQ(StorePhonePageStateOf(page).route, c.cards ? STORE_PHONE_ROUTE_NONE : 1u);
    FrDestroy(page);
    Frame();
  }
}

TEST_F(StorePhoneTest, ChoosingARouteAsksAndItsReplySlidesThePanelIn) {
  Price(49, 2.49f);
  Open(49);
  Requests();
  FrNotifyParent(FrGetChild(page, 0), STORE_PHONE_NOTIFY_CHOOSE, 0, 0);
  std::vector<StoreKitRequest> sent = Requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].message, 52u);
  EXPECT_EQ(sent[0].fields, (Fields{Num(StoreProductIdOf(49)), u"1"})) << "route 0 sends flag 1";
  // While a reply is due the page is disabled and has a wait child; both must be undone by the
  // reply, whether it is a success or a refusal.
  EXPECT_FALSE(FrIsEnabled(page));
  EXPECT_NE(FrGetChild(page, STORE_PHONE_CHILD_WAIT), 0u);
  FrNotifyParent(FrGetChild(page, 0), STORE_PHONE_NOTIFY_CHOOSE, 0, 0);
  EXPECT_TRUE(Requests().empty()) << "the chosen route again";

  Reply(Info(0, u"GB"));
  EXPECT_TRUE(FrIsEnabled(page));
  EXPECT_EQ(FrGetChild(page, STORE_PHONE_CHILD_WAIT), 0u);
  const StorePhoneState s = StorePhonePageStateOf(page);
  const Vec2 screen = ScreenSize(), panel = FrGetPreferredSize(Panel(0), {0, 0});
  // A glide holds the panel's corner, so centring takes half of the space left over: on a screen
  // 1000 wide, a panel 600 wide aims at x 200.
  EXPECT_FLOAT_EQ(s.glides[2].target.x, (screen.x - panel.x) / 2);
  EXPECT_FLOAT_EQ(s.glides[2].target.y, (screen.y - panel.y) / 2) << "the chosen panel aims at the centre";
  // y grows upwards here. With a screen 900 high and a panel 400 high the resting place is y 1300,
  // well past the top edge.
  EXPECT_FLOAT_EQ(s.glides[3].target.y, screen.y + panel.y) << "the other stays above the screen";
  for (int32_t c = 0; c < 2; ++c) EXPECT_FLOAT_EQ(s.glides[c].target.x, 10) << "the cards step aside";

  // A refusal goes to the store window with its record.
  FrNotifyParent(FrGetChild(page, 1), STORE_PHONE_NOTIFY_CHOOSE, 0, 0);
  // Choosing the other route sent a request of its own; it is discarded here, as only the reply
  // matters in this part.
  Requests();
  UiKitNotes().clear();
  Reply(Info(9, u"GB"));
  EXPECT_TRUE(FrIsEnabled(page));
  std::vector<uintptr_t> records;
  // Looks for notes the page itself sent to its parent, so that notifications from other frames do
  // not count.
  for (const UiKitNote& n : UiKitNotes())
    if (n.frame == host && n.from == page && n.msg == 46 && n.code == STORE_NOTIFY_CLICK) records.push_back(n.p1);
  ASSERT_EQ(records.size(), 1u);
  // The record's address is only compared with zero and not read through.
  EXPECT_NE(records[0], 0u);
}

TEST_F(StorePhoneTest, ShortReplyIsARefusal) {
  Price(49, 2.49f);
  Open(49);
  FrNotifyParent(FrGetChild(page, 0), STORE_PHONE_NOTIFY_CHOOSE, 0, 0);
  UiKitNotes().clear();
  // Zero would mean success in a full record, so a page that looked at the code without checking
  // the length would slide the panel in.
  const uint32_t code = 0;
  PostConn(STORE_EVENT_PHONE_INFO, 0, &code, sizeof code);
  Frame();
  bool refused = false;
  for (const UiKitNote& n : UiKitNotes())
    refused = refused || (n.from == page && n.msg == 46 && n.code == STORE_NOTIFY_CLICK);
  EXPECT_TRUE(refused) << "a reply too short for its record never reads as a success";
  // A glide whose target equals its value is at rest, so the panel has not been sent towards the
  // centre.
  EXPECT_EQ(StorePhonePageStateOf(page).glides[2].target.y, StorePhonePageStateOf(page).glides[2].value.y);
}

// Only the reply to the latest request is taken: one to a route chosen
// before the product was chosen again is dropped (the wait goes on), and one
// nobody asked for changes nothing.
TEST_F(StorePhoneTest, RepliesAnswerOnlyTheLatestRequest) {
  Price(49, 2.49f);
  Open(49);
  FrNotifyParent(FrGetChild(page, 0), STORE_PHONE_NOTIFY_CHOOSE, 0, 0);
  // Taking away the set 3 price removes the first route, so the broadcast below makes the page ask
  // for route 1 at once while the route 0 request is still unanswered.
  Price(49, 0);
  FrBroadcastMsg(STORE_MSG_PAY_BY_PHONE, 49, 0);
  EXPECT_EQ(RequestIds(), (std::vector<uint32_t>{52, 52})) << "route 0, then route 1 of the product chosen again";
  LogLines log;
  // The record does not say which request it answers, so replies are matched by order: the first
  // one belongs to the route 0 request and is dropped.
  Reply(Info(0, u"GB"));
  EXPECT_EQ(log.Count("earlier choice"), 1u);
  EXPECT_FALSE(FrIsEnabled(page)) << "still waiting for the latest";
  EXPECT_NE(FrGetChild(page, STORE_PHONE_CHILD_WAIT), 0u);
  const Vec2 screen = ScreenSize(), panel = FrGetPreferredSize(Panel(1), {0, 0});
  EXPECT_FLOAT_EQ(StorePhonePageStateOf(page).glides[3].target.y, screen.y + panel.y) << "nothing slid in";
  Reply(Info(0, u"DE"));
  EXPECT_TRUE(FrIsEnabled(page));
  EXPECT_EQ(FrGetChild(page, STORE_PHONE_CHILD_WAIT), 0u);
  EXPECT_FLOAT_EQ(StorePhonePageStateOf(page).glides[3].target.y, (screen.y - panel.y) / 2);
  // Provider 1 comes from the DE reply. Had the dropped GB reply reached this panel instead, the
  // provider would be 0.
  EXPECT_EQ(StorePhonePanelProviderOf(Panel(1)), 1u);
  UiKitNotes().clear();
  // Both requests are answered by now. A refusal is used because a page that took it would leave a
  // visible note to its parent.
  Reply(Info(9, u"GB"));
  EXPECT_EQ(log.Count("nobody asked for"), 1u);
  for (const UiKitNote& n : UiKitNotes()) EXPECT_FALSE(n.from == page && n.msg == 46) << "no refusal passed on";
}

TEST_F(StorePhoneTest, PanelReadsTheReply) {
  struct Case {
    const char* what;
    uint32_t route;
    GcCheckoutRecord reply;
    uint32_t provider;
    // Child 9 gets a text that differs by route: 77599 around the first name for route 1, 63045
    // around the second name for route 0.
    std::u16string line;
    bool link, banner;  // children 10 and 4 shown
  } cases[] = {
      {"GB, route 1", 1, Info(0, u"GB"), 0, TextFormatId(77599, 7, u"Phone line", 0), false, false},
      {"DE, route 0", 0, Info(0, u"DE"), 1, TextFormatId(63045, 7, u"Text message", 0), true, false},
      {"GB, route 0", 0, Info(0, u"GB"), 0, TextFormatId(63045, 7, u"Text message", 0), true, true},
      {"FR keeps the first provider", 0, Info(0, u"FR"), 0, TextFormatId(63045, 7, u"Text message", 0), true, true},
      {"a four-letter code is none of the two", 0, Info(0, u"GBGB"), 0, TextFormatId(63045, 7, u"Text message", 0),
       true, true},
      {"texts without a terminator stop at their field", 1,
       Info(0, u"GB", u"ABCDEFGHIJKLMNOPQRST", u"0123456789abcdef"), 0,
       TextFormatId(77599, 7, u"ABCDEFGHIJKLMNOPQRST", 0), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FrId panel = FrCreate(host, 0x300, 3, StorePhoneRoutePanelProc, c.route, nullptr);
    FrSetRect(panel, {0, 0}, {575, 406});
    // The recorder has to be in place before the reply is sent, since it only hears texts set
    // after that.
    FrAddHandler(FrGetChild(panel, 9), MlRecorder, 0);
    Frame();
    FrSendMsg(panel, STORE_PHONE_PANEL_MSG_REPLY, reinterpret_cast<uintptr_t>(&c.reply), 0);
    EXPECT_EQ(StorePhonePanelProviderOf(panel), c.provider);
    // Indexing the map adds an empty entry if no text was recorded, so a panel that set nothing
    // fails the comparison.
    EXPECT_EQ(s_mlTexts[FrGetChild(panel, 9)], c.line);
    EXPECT_EQ(FrIsVisible(FrGetChild(panel, 10)) != 0, c.link);
    // Across the cases the link goes with route 0, while the banner needs route 0 and provider 0
    // together: DE on route 0 has the link but no banner.
    EXPECT_EQ(FrIsVisible(FrGetChild(panel, 4)) != 0, c.banner);
    FrDestroy(panel);
    Frame();
  }
  // A panel keeps its provider from one reply to the next.
  const FrId panel = FrCreate(host, 0x300, 3, StorePhoneRoutePanelProc, 0, nullptr);
  const GcCheckoutRecord de = Info(0, u"DE"), fr = Info(0, u"FR");
  FrSendMsg(panel, STORE_PHONE_PANEL_MSG_REPLY, reinterpret_cast<uintptr_t>(&de), 0);
  FrSendMsg(panel, STORE_PHONE_PANEL_MSG_REPLY, reinterpret_cast<uintptr_t>(&fr), 0);
  // FR names no provider of its own. A new panel would stay at 0, but this one had DE before and
  // remains at 1.
  EXPECT_EQ(StorePhonePanelProviderOf(panel), 1u);
}

TEST_F(StorePhoneTest, BuySendsTheFirstSeventeenDigits) {
  Price(49, 2.49f);
  Open(49);
  FrNotifyParent(FrGetChild(page, 0), STORE_PHONE_NOTIFY_CHOOSE, 0, 0);
  Reply(Info(0, u"GB"));
  // Sixty frames of 16, 960 in all, let the panel finish its slide before it is used.
  for (int i = 0; i < 60; ++i) Frame(16);
  const FrId panel = Panel(0), buy = FrGetChild(panel, 0), edit = FrGetChild(panel, 6);
  EXPECT_FALSE(FrIsEnabled(buy)) << "no phone text yet";
  // 25 digits are typed and the request below must carry the first 17, so the last 8 are cut off.
  Type(edit, u"4477009001234567890123456");
  Frame();
  EXPECT_TRUE(FrIsEnabled(buy));
  // Both recordings are emptied so that the wait message and the purchase request are the first
  // entries after the click.
  Requests();
  Heard();
  FrNotifyParent(buy, CTL_NOTIFY_BTN_CLICKED, 0, 0);
  const std::vector<StoreKitHeard> heard = Heard();
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard[0].msg, STORE_MSG_PHONE_WAIT);
  const std::vector<StoreKitRequest> sent = Requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].message, 51u);
  EXPECT_EQ(sent[0].fields, (Fields{Num(StoreProductIdOf(49)), u"1", u"1", u"44770090012345678"}));
  EXPECT_FALSE(FrIsEnabled(buy));
  EXPECT_FALSE(FrIsEnabled(edit));
  FrBroadcastMsg(STORE_MSG_PURCHASE_DONE, 0, 0);
  EXPECT_TRUE(FrIsEnabled(edit));
  EXPECT_EQ(CtlEditGetTextLength(edit), 0u) << "emptied for another try";
  // The edit is usable again but empty, and an empty edit keeps the button disabled, just as
  // before typing.
  EXPECT_FALSE(FrIsEnabled(buy));
}

TEST_F(StorePhoneTest, ProviderPageAddresses) {
  // An address is picked by kind, provider, route and page together. The rows for provider 1 also
  // end in a language parameter that the provider 0 rows do not have.
  struct Case {
    int32_t kind;
    uint32_t provider, route, page;
    const char* want;
  } cases[] = {
      {1, 0, 0, STORE_PHONE_TERMS, "https://pay.xq.test/terms.aspx?PaywinID=921"},
      {0, 0, 1, STORE_PHONE_PRIVACY, "https://pay.xq.test/privacy.aspx?PaywinID=912"},
      {7, 1, 0, STORE_PHONE_SUPPORT, "https://pay.xq.test/support.aspx?PaywinID=2131&langID=2"},
      {1, 1, 1, STORE_PHONE_TERMS, "https://pay.xq.test/terms.aspx?PaywinID=941&langID=2"},
      {2, 0, 1, STORE_PHONE_TERMS, "https://pay.xq.test/terms.aspx?PaywinID=2102"},
      {2, 0, 0, STORE_PHONE_TERMS, ""},
      {7, 0, 0, STORE_PHONE_PRIVACY, ""},
      {-1, 0, 1, STORE_PHONE_TERMS, ""},
  };
  for (const Case& c : cases) {
    char address[128];
    StorePhonePageAddress(c.kind, c.provider, c.route, c.page, address, sizeof address);
    EXPECT_STREQ(address, c.want) << c.kind << "/" << c.provider << "/" << c.route << "/" << c.page;
  }
  // Sixteen bytes are fewer than the scheme and host alone take up, so no address can fit.
  char tiny[16];
  StorePhonePageAddress(1, 0, 0, STORE_PHONE_TERMS, tiny, sizeof tiny);
  EXPECT_STREQ(tiny, "") << "an address that does not fit is none, not a cut one";

  // Through a panel: the recording opener hears the address, or nothing for a none cell.
  struct Click {
    uint32_t item, route;
    int32_t link;
    std::vector<std::string> opened;
  } clicks[] = {
      {19, 1, 15, {"https://pay.xq.test/terms.aspx?PaywinID=911"}},
      {55, 0, 13, {}},
  };
  for (const Click& c : clicks) {
    // The panel takes its product from the cart, so this is set before it is created.
    cart.phoneProduct = c.item;
    const FrId panel = FrCreate(host, 0x300, 3, StorePhoneRoutePanelProc, c.route, nullptr);
    shell->opened.clear();
    FrNotifyParent(FrGetChild(panel, c.link), 7, 1, 0);
    EXPECT_EQ(shell->opened, c.opened) << c.item;
    FrDestroy(panel);
    Frame();
  }
}

// The panel's instructions link opens one pop-up naming the provider, fading
// in; its button fades it out and releases it, and the link opens it again.
TEST_F(StorePhoneTest, InstructionsPopUp) {
  Sound().Start();
  const FrId panel = FrCreate(host, 0x300, 3, StorePhoneRoutePanelProc, 0, nullptr);
  FrSetRect(panel, {0, 0}, {575, 406});
  const GcCheckoutRecord de = Info(0, u"DE");
  // The pop-up names the route by the text from the reply, so the panel needs one before its link
  // is used.
  FrSendMsg(panel, STORE_PHONE_PANEL_MSG_REPLY, reinterpret_cast<uintptr_t>(&de), 0);
  Frame();
  const auto source = [](FrId text) {
    Array<wchar> out(64);
    CtlTextMlGetSourceText(text, &out);
    // The count may include a closing zero, which is dropped: five entries holding "Text" and a
    // zero give four letters. An empty array is tested first, so there is no index before its
    // start.
    return std::u16string(out.Data(), out.Count() && !out[out.Count() - 1] ? out.Count() - 1 : out.Count());
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    FrNotifyParent(FrGetChild(panel, 10), 7, 1, 0);
    const FrId popup = FrGetChild(panel, STORE_PHONE_CHILD_INSTRUCTIONS);
    ASSERT_TRUE(popup);
    FrNotifyParent(FrGetChild(panel, 10), 7, 1, 0);
    EXPECT_EQ(FrGetChild(panel, STORE_PHONE_CHILD_INSTRUCTIONS), popup) << "a second click opens no second one";
    // A frame in which no time passes, so the opacity is still where the fade begins.
    Frame(0);
    EXPECT_LT(FrGetOpacity(popup), 0.1f) << "fading in from nothing";
    for (int i = 0; i < 30; ++i) Frame(16);
    EXPECT_EQ(FrGetOpacity(popup), 1.0f);
    EXPECT_EQ(source(FrGetChild(popup, 7)), std::u16string(TextFormatId(63377, 7, u"Text message", 0)));
    const uint32_t texts[5] = {63426, 63427, 63433, 63434, 63435};
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(source(FrGetChild(popup, 8 + i)), std::u16string(TextFromId(texts[i])));
    // Two rows of three pictures, the cells 150 units apart.
    Vec2 at[6];
    for (int32_t n = 0; n < 6; ++n) {
      Vec2 size{0, 0};
      ASSERT_TRUE(FrGetChild(popup, n));
      FrGetGeometry(FrGetChild(popup, n), &at[n], &size, nullptr, nullptr);
    }
    // Pictures n and n + 3 share a column. As y grows upwards, the greater y puts 0 to 2 in the
    // top row.
    for (int32_t n = 0; n < 3; ++n) {
      EXPECT_EQ(at[n].x, at[n + 3].x);
      EXPECT_GT(at[n].y, at[n + 3].y);
      if (n) EXPECT_EQ(at[n].x - at[n - 1].x, 150);
    }
    WsSound::Forget();
    FrNotifyParent(FrGetChild(popup, 14), CTL_NOTIFY_BTN_CLICKED, 0, 0);
    EXPECT_TRUE(WsSound::Played(STORE_FILE_CLICK_SOUND));
    // The pop-up lives on through its fade, so it is looked for only after 30 frames of 16. The
    // second round then shows that the link works again after the release.
    for (int i = 0; i < 30; ++i) Frame(16);
    EXPECT_FALSE(FrGetChild(panel, STORE_PHONE_CHILD_INSTRUCTIONS)) << "released once faded out";
  }
  FrDestroy(panel);
}

TEST_F(StorePhoneTest, GlidesReachTheirTargets) {
  Price(49, 2.49f);
  Open(49);
  const Vec2 screen = ScreenSize();
  for (int i = 0; i < 120; ++i) Frame(16);
  StorePhoneState s = StorePhonePageStateOf(page);
  const Vec2 card = FrGetPreferredSize(FrGetChild(page, 0), {0, 0});
  // The first card's centre sits at 0.33 of the width: on a screen 1000 wide, a card 200 wide ends
  // at x 230.
  EXPECT_NEAR(s.glides[0].value.x, 0.33f * screen.x - card.x / 2, 1);
  EXPECT_NEAR(s.glides[0].value.y, screen.y / 2 - card.y / 2, 1);
  FrNotifyParent(FrGetChild(page, 1), STORE_PHONE_NOTIFY_CHOOSE, 0, 0);
  Reply(Info(0, u"GB"));
  s = StorePhonePageStateOf(page);
  // Reply has run a single frame, so the value is still close to the start of the slide, although
  // the panel waited above the screen before it was chosen.
  EXPECT_LT(s.glides[3].value.y, -1000.0f) << "the chosen panel starts below the screen";
  for (int i = 0; i < 120; ++i) Frame(16);
  s = StorePhonePageStateOf(page);
  const Vec2 panel = FrGetPreferredSize(Panel(1), {0, 0});
  EXPECT_NEAR(s.glides[3].value.x, (screen.x - panel.x) / 2, 1);
  EXPECT_NEAR(s.glides[3].value.y, (screen.y - panel.y) / 2, 1);
}

}  // namespace
