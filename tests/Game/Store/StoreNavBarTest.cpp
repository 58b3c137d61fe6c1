// The nav bar and its drop-down cart list on the store kit: the list's glide
// and fades, the bar's buttons and messages; the cart list and its lines
// following the cart (added, quantities typed and cut, removed, replaced)
// and a line's price.
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Store/StoreFrameApi.h"
#include "support/store/StoreKit.h"

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

std::map<FrId, uint32_t> s_colours;
std::map<FrId, std::u16string> s_texts;
std::map<FrId, StorePriceRecord> s_prices;

// Records the colours (74), texts (76) and price records (78) a control is given.
uint32_t Recorder(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == 74) s_colours[msg->frameId] = uint32_t(p1);
  if (msg->message == 76 && p1) s_texts[msg->frameId] = reinterpret_cast<const wchar*>(p1);
  if (msg->message == STORE_PRICE_MSG_SET && p1) s_prices[msg->frameId] = *reinterpret_cast<const StorePriceRecord*>(p1);
  return FrCallNextProc(msg, p1, p2);
}

constexpr float kBarWidth = 1200;

class StoreNavBarTest : public StoreKit {
 protected:
  void SetUp() override {
    StoreKit::SetUp();
    Account(0x7, 0, {});
    s_colours.clear(), s_texts.clear(), s_prices.clear();
  }
  void TearDown() override {
    s_colours.clear(), s_texts.clear(), s_prices.clear();
    StoreKit::TearDown();
  }
  FrId Open() {
    bar = FrCreate(host, 0, 0, StoreCtlNavBarProc, 0, u"NavBar");
    FrSetRect(bar, {0, 800}, {kBarWidth, 44});
    Frame();
    return bar;
  }
  FrId List() const { return FrGetChild(bar, 3); }
  FrId Lines() const { return CtlViewGetContent(FrGetChild(List(), 0)); }
  // The line of the n-th line added, with the recorder on its name and price.
  FrId Line(int32_t n) {
    const FrId line = CtlFrameListGetItem(Lines(), n);
    if (line && !watched[line]) {
      watched[line] = true;
      FrAddHandler(FrGetChild(line, 2), Recorder, 0);
      FrAddHandler(FrGetChild(line, 3), Recorder, 0);
    }
    return line;
  }
  static FrId Edit(FrId line) { return FrGetChild(FrGetChild(line, 1), 0); }
  // The player empties the quantity field and types `text`.
  void TypeQuantity(FrId line, const std::u16string& text) {
    Run(30);  // the list open, so its field takes the focus
    CtlEditSetText(Edit(line), u"");
    Type(Edit(line), text);
    Frame();
  }
  static std::u16string Field(FrId line) {
    wchar text[8] = {};
    CtlEditGetText(FrGetChild(line, 1), 8, text);
    return text;
  }
  void Press(int32_t button) {
    CtlSendMsg(FrGetChild(bar, button), STORE_MSG_PRESS, 0);
    Frame();
  }
  std::vector<uintptr_t> BarNotes(uint32_t code) {
    std::vector<uintptr_t> values;
    for (const UiKitNote& n : UiKitNotes())
      if (n.frame == host && n.from == bar && n.msg == 46 && n.code == code) values.push_back(n.p1);
    return values;
  }
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) Frame(16);
  }
  // Set 1's price of the item in every currency.
  void Price(uint32_t item, float price, uint32_t currency) {
    auto record = std::make_unique<GcCatalogueRecord>();
    std::memset(record.get(), 0, sizeof *record);
    record->size[0] = currency, record->count = 1;
    record->values[0] = StoreProductIdOf(item);
    for (uint32_t c = 0; c < STORE_CURRENCIES; ++c) record->words[0][c][0] = std::bit_cast<uint32_t>(price);
    ASSERT_TRUE(StoreShopCartSetPrices(&cart, *record));
  }

  FrId bar = 0;
  std::map<FrId, bool> watched;
};

TEST_F(StoreNavBarTest, CartButtonGlidesTheListInAndOut) {
  Open();
  EXPECT_EQ(UiKitOpacityTarget(List()), 0.0f) << "hidden at first";
  Press(0);
  EXPECT_EQ(StoreNavBarGlide(bar).target, 1.0f);
  bool fadedIn = false;
  for (int i = 0; i < 40; ++i) {
    // A frame lays out the place the draw before it gave: the glide's value then.
    const StoreGlide g = StoreNavBarGlide(bar);
    Frame(16);
    Vec2 pos{}, size{};
    FrGetGeometry(List(), &pos, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(pos.x, kBarWidth - 385);
    EXPECT_NEAR(size.y, g.value * 370, 0.01f);
    EXPECT_NEAR(pos.y, -(g.value * 370) - 61, 0.01f);
    EXPECT_EQ(size.x, 375.0f);
    const float now = StoreNavBarGlide(bar).value;
    if (now > 0.15f) fadedIn = fadedIn || UiKitOpacityTarget(List()) == 1.0f;
    else EXPECT_EQ(UiKitOpacityTarget(List()), 0.0f) << "not before 0.15, value " << now;
  }
  EXPECT_TRUE(fadedIn);
  EXPECT_GT(StoreNavBarGlide(bar).value, 0.95f);
  Press(0);
  EXPECT_EQ(StoreNavBarGlide(bar).target, 0.0f);
  Run(40);
  EXPECT_LT(StoreNavBarGlide(bar).value, 0.15f);
  EXPECT_EQ(UiKitOpacityTarget(List()), 0.0f);
  // The shop reset closes an open list.
  Press(0);
  Run(5);
  FrBroadcastMsg(STORE_MSG_SHOP_RESET, 0, 0);
  EXPECT_EQ(StoreNavBarGlide(bar).target, 0.0f);
}

TEST_F(StoreNavBarTest, MessagesAndButtons) {
  Open();
  const FrId cartButton = FrGetChild(bar, 0);
  EXPECT_FALSE(FrIsEnabled(FrGetChild(bar, 1))) << "checkout waits for a line";
  FrSendMsg(bar, STORE_NAV_MSG_CHECKOUT, 1, 0);
  EXPECT_TRUE(StoreButtonStateOf(cartButton).pulsing);
  FrBroadcastMsg(STORE_MSG_SHOP_RESET, 0, 0);
  EXPECT_FALSE(StoreButtonStateOf(cartButton).pulsing);
  FrSendMsg(bar, STORE_NAV_MSG_LEAVE, 0, 0);
  EXPECT_EQ(BarNotes(STORE_NAV_NOTIFY_LEAVE).size(), 1u) << "leave pressed again";
  // The cart button's rectangle, in the bar's coordinates.
  FrRect r{};
  FrSendMsg(bar, STORE_NAV_MSG_CART_RECT, reinterpret_cast<uintptr_t>(&r), 0);
  Vec2 pos{}, size{};
  FrGetGeometry(cartButton, &pos, &size, nullptr, nullptr);
  EXPECT_FLOAT_EQ(r.x1 - r.x0, size.x);
  EXPECT_GT(r.x0, kBarWidth / 2) << "at the right end";
  // Leave is rightmost, then cart, then checkout.
  float x[3];
  for (int32_t c = 0; c < 3; ++c) {
    FrGetGeometry(FrGetChild(bar, c), &pos, nullptr, nullptr, nullptr);
    x[c] = pos.x;
  }
  EXPECT_LT(x[1], x[0]);
  EXPECT_LT(x[0], x[2]);
}

TEST_F(StoreNavBarTest, ListFollowsTheCart) {
  Open();
  StoreShopCartAdd(&cart, 16);
  Frame();
  EXPECT_EQ(BarNotes(STORE_NAV_NOTIFY_CHECKOUT).size(), 0u);
  EXPECT_EQ(StoreNavBarGlide(bar).target, 1.0f) << "the first line opens the list";
  EXPECT_TRUE(FrIsEnabled(FrGetChild(bar, 1)));
  EXPECT_TRUE(FrIsEnabled(FrGetChild(List(), 1))) << "the list's checkout: the cart is ready";
  const FrId line = Line(0);
  ASSERT_NE(line, 0u);
  EXPECT_EQ(Field(line), u"1");

  // Quantity 0: the name turns blue and the cart cannot go to checkout.
  TypeQuantity(line, u"0");
  EXPECT_EQ(StoreShopCartQuantity(&cart, 16), 0u);
  EXPECT_EQ(s_colours[FrGetChild(line, 2)], 0xFF0000FFu);
  EXPECT_FALSE(FrIsEnabled(FrGetChild(List(), 1)));
  TypeQuantity(line, u"3");
  EXPECT_EQ(StoreShopCartQuantity(&cart, 16), 3u);
  EXPECT_EQ(s_colours[FrGetChild(line, 2)], 0xFFF0F0F0u);
  EXPECT_TRUE(FrIsEnabled(FrGetChild(List(), 1)));

  // The list's own buttons: checkout tells the window, close closes the list.
  FrNotifyParent(FrGetChild(List(), 1), CTL_NOTIFY_BTN_CLICKED, 0, 0);
  EXPECT_EQ(BarNotes(STORE_NAV_NOTIFY_CHECKOUT).size(), 1u);
  FrNotifyParent(FrGetChild(List(), 2), CTL_NOTIFY_BTN_CLICKED, 0, 0);
  EXPECT_EQ(StoreNavBarGlide(bar).target, 0.0f);

  // Removing the last line closes the list and disables checkout.
  Press(0);
  FrNotifyParent(FrGetChild(line, 0), CTL_NOTIFY_BTN_CLICKED, 0, 0);
  Frame();
  EXPECT_EQ(StoreShopCartFind(&cart, 16), -1);
  EXPECT_EQ(StoreNavBarGlide(bar).target, 0.0f);
  EXPECT_FALSE(FrIsEnabled(FrGetChild(bar, 1)));
  EXPECT_FALSE(FrIsEnabled(FrGetChild(List(), 1)));
  Run(30);
  EXPECT_EQ(CtlFrameListGetItem(Lines(), 0), 0u) << "the line faded out and went";
}

TEST_F(StoreNavBarTest, QuantityIsCutToWhatMayBeBought) {
  Open();
  // Item 0: fewer than nine more may be bought.
  Account(0, 0, {});
  const uint32_t item = 0;
  StoreShopCartAdd(&cart, item);
  const uint32_t most = StoreShopCartRemaining(&cart, item, false);
  ASSERT_GT(most, 1u);
  ASSERT_LT(most, 9u);
  const std::u16string mostText(1, char16_t(u'0' + most));
  Frame();
  const FrId line = Line(0);
  TypeQuantity(line, u"9");
  EXPECT_EQ(StoreShopCartQuantity(&cart, item), most);
  EXPECT_EQ(Field(line), mostText) << "the field shows what the cart kept";
  // The field takes two digits; the cart cuts them.
  TypeQuantity(line, u"1234");
  EXPECT_EQ(StoreShopCartQuantity(&cart, item), most);
  EXPECT_EQ(Field(line), mostText);
}

TEST_F(StoreNavBarTest, ReplacedLineShowsTheNewItem) {
  Open();
  StoreShopCartAdd(&cart, 16);
  Frame();
  const FrId line = Line(0);
  const StoreCartReplacedRec other{17, 19}, mine{16, 19};
  FrBroadcastMsg(STORE_MSG_CART_REPLACED, reinterpret_cast<uintptr_t>(&other), 0);
  EXPECT_TRUE(s_texts.empty()) << "another item's replacement";
  FrBroadcastMsg(STORE_MSG_CART_REPLACED, reinterpret_cast<uintptr_t>(&mine), 0);
  EXPECT_EQ(s_texts[FrGetChild(line, 2)], std::u16string(TextFromId(ConstGetStoreItem(19)->nameId)));
  EXPECT_EQ(s_prices.count(FrGetChild(line, 3)), 1u) << "the price again";
  uint32_t item = 0;
  CtlSendMsg(line, STORE_CART_LINE_MSG_ITEM, reinterpret_cast<uintptr_t>(&item));
  EXPECT_EQ(item, 19u);
}

TEST_F(StoreNavBarTest, LinePrices) {
  struct Case {
    const char* what;
    uint32_t item, mask;
    float price;
    float shown, regular;
  } cases[] = {
      {"item 7 promoted: half price, the full one regular", 7, 16, 9.0f, 4.5f, 9.0f},
      {"item 63 promoted", 63, 16, 8.0f, 4.0f, 8.0f},
      {"item 19 on sale: the regular price it stands for", 19, 8192, 4.49f, 4.49f, 8.99f},
      {"not promoted: no regular price", 7, 0, 9.0f, 9.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoreShopCartInit(&cart);
    StoreShopCartSetProducts(&cart, c.mask);
    Price(c.item, c.price, 2);
    const StorePriceRecord r = StoreCartLinePrice(&cart, c.item);
    EXPECT_EQ(r.currency, 2u);
    EXPECT_FLOAT_EQ(r.prices[2], c.shown);
    EXPECT_FLOAT_EQ(r.regular, c.regular);
  }
}

}  // namespace
