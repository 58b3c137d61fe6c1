// The store's price text (the currency's text, the decimal mark, a sale
// beside its regular price, the two currencies side by side) and the
// category tabs on the store kit.
#include "Base/rtl/ArrayApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Store/StoreApi.h"
#include "support/store/StoreKit.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

// Checks price texts against expected strings built from the same text ids, then the price
// control, the category tabs and the shop title as frames under the host. One list of cases serves
// two tests, once in the current locale and once in a locale with a decimal comma, and must give
// the same texts both times. The tabs and the title are driven by messages and broadcasts,
// followed by frames that let them react. The tabs are tested in both directions: what a press
// announces, and how they follow a shop announced by others.
struct StorePriceCase {
  const char* what;
  StorePriceRecord record;
  std::u16string want;
};

std::vector<StorePriceCase> StorePriceCases() {
  // Only the number is written out by hand; the currency's own text comes from the id. The
  // arguments after an id are pairs of a code and a value, closed by 0.
  const auto lit = [](uint32_t id, const char16_t* number) {
    return std::u16string(TextFormatId(id, 7, number, 0));
  };
  // The kind is the index of the price used: kind 2 reads the third entry, and kind 4 is one past
  // the end. Kind 0 shows entries 2 and 3 side by side and ignores the first two. The last member
  // is the regular price, placed before the sale price when it is not 0. Prices are rounded to two
  // places, so 12345.678 gives 12345.68.
  std::vector<StorePriceCase> cases = {
      {"kind 2: a decimal comma", {{0, 0, 4.5f, 0}, 2, 0}, lit(34889, u"4,50")},
      {"kind 3", {{0, 0, 0, 4.5f}, 3, 0}, lit(34891, u"4.50")},
      {"kind 1", {{0, 4.5f, 0, 0}, 1, 0}, lit(33142, u"4.50")},
      {"kind 1, a large price", {{0, 12345.678f, 0, 0}, 1, 0}, lit(33142, u"12345.68")},
      {"kind 2 on sale",
       {{0, 0, 4.49f, 0}, 2, 8.99f},
       std::u16string(TextFormatId(78936, 10, TextFormatId(34889, 7, u"8,99", 0), 11,
                                   TextFormatId(34889, 7, u"4,49", 0), 0))},
      {"kind 0: kinds 2 and 3",
       {{1, 1, 9.99f, 7.99f}, 0, 0},
       std::u16string(TextConcat(TextAppendId(TextFormatId(34889, 7, u"9,99", 0), 2),
                                 TextFormatId(34891, 7, u"7.99", 0)))},
      {"a kind past the record", {{1, 2, 3, 4}, 4, 0}, std::u16string(TextFromId(TextIdEmpty))},
  };
  return cases;
}

class StorePriceTest : public StoreKit {
 protected:
  // Turns a position and size into edges, so that gaps between frames can be compared: x 900 with
  // width 50 gives x1 950.
  static FrRect RectOf(FrId frame) {
    Vec2 pos = {}, size = {};
    FrGetGeometry(frame, &pos, &size, nullptr, nullptr);
    return {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
  }
};

TEST_F(StorePriceTest, PriceTexts) {
  for (const StorePriceCase& c : StorePriceCases()) EXPECT_EQ(std::u16string(StorePriceText(c.record)), c.want) << c.what;
}

TEST_F(StorePriceTest, TheLocaleDoesNotMoveTheDecimalMark) {
  // Kept as a copy, because the string setlocale returns may be overwritten by a later call.
  const std::string old = std::setlocale(LC_NUMERIC, nullptr);
  bool comma = false;
  // Systems spell the same locale differently. A name that is not installed returns null and
  // leaves the locale unchanged, so the next can be tried.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8", "de_DE"})
    if (std::setlocale(LC_NUMERIC, name)) {
      comma = true;
      break;
    }
  // Nothing has been changed when this skips, so there is nothing to restore.
  if (!comma) GTEST_SKIP() << "no locale with a decimal comma on this system";
  for (const StorePriceCase& c : StorePriceCases()) EXPECT_EQ(std::u16string(StorePriceText(c.record)), c.want) << c.what;
  // The locale belongs to the whole process and would carry over into later tests. The checks
  // above use EXPECT, so a mismatch still reaches this line.
  std::setlocale(LC_NUMERIC, old.c_str());
}

TEST_F(StorePriceTest, PriceControlTakesItsRecordAndAnother) {
  // The two differ in kind as well as in price, so the control has to take over the currency's
  // text along with the number.
  const StorePriceRecord first = {{0, 0, 4.5f, 0}, 2, 0}, second = {{0, 0, 0, 7.25f}, 3, 0};
  const FrId price = FrCreate(host, 0, 5, StorePriceTextProc, reinterpret_cast<uintptr_t>(&first), nullptr);
  const auto source = [price] {
    Array<wchar> text;
    FrSendMsg(price, 73, 0, reinterpret_cast<uintptr_t>(&text));
    // The length is counted up to the terminator, so a closing zero in the array does not become
    // part of the string.
    return std::u16string(text.Data(), std::char_traits<char16_t>::length(text.Data()));
  };
  EXPECT_EQ(source(), std::u16string(StorePriceText(first)));
  FrSendMsg(price, STORE_PRICE_MSG_SET, reinterpret_cast<uintptr_t>(&second), 0);
  EXPECT_EQ(source(), std::u16string(StorePriceText(second)));
}

TEST_F(StorePriceTest, TabsSelectAndShowTheirShop) {
  const FrId tabs = FrCreate(host, 0, 6, StoreCtlCategoriesProc, 0, nullptr);
  FrSetRect(tabs, {0, 0}, {1000, 48});
  Frame();
  const FrId tab0 = FrGetChild(tabs, 0), tab1 = FrGetChild(tabs, 1);
  EXPECT_EQ(StoreButtonLook(FrTestStyle(tab0, STORE_BTN_STYLE_LOOKS)), 4u);
  EXPECT_EQ(StoreButtonLook(FrTestStyle(tab1, STORE_BTN_STYLE_LOOKS)), 0u);
  // At the strip's right end: tab 0 50 units in, tab 1 50 units left of tab 0.
  const FrRect r0 = RectOf(tab0), r1 = RectOf(tab1);
  // The strip is 1000 wide, which puts the right edge of tab 0 at 950.
  EXPECT_FLOAT_EQ(r0.x1, 950);
  EXPECT_FLOAT_EQ(r1.x1, r0.x0 - 50);
  EXPECT_FLOAT_EQ(r0.y1 - r0.y0, 48);

  struct Case {
    FrId tab;
    uintptr_t shop;
    bool selected0;
  } cases[] = {{tab0, 1, true}, {tab1, 0, false}, {tab0, 1, true}};
  for (const Case& c : cases) {
    Heard();
    CtlSendMsg(c.tab, STORE_MSG_PRESS, 0);
    Frame();
    // The whole list is compared, so a second message from one press would fail as well.
    EXPECT_EQ(Heard(), (std::vector<StoreKitHeard>{{STORE_MSG_SHOW_SHOP, c.shop, 0}})) << c.shop;
    EXPECT_EQ(StoreButtonStateOf(tab0).selected, c.selected0);
    EXPECT_EQ(StoreButtonStateOf(tab1).selected, !c.selected0);
  }
}

// A shop shown without a tab click (a start-page tile, a header's "See all")
// lights that shop's tab; a broadcast naming no shop leaves the tabs alone.
TEST_F(StorePriceTest, TabsFollowAShopShownFromElsewhere) {
  const FrId tabs = FrCreate(host, 0, 6, StoreCtlCategoriesProc, 0, nullptr);
  FrSetRect(tabs, {0, 0}, {1000, 48});
  Frame();
  const FrId tab0 = FrGetChild(tabs, 0), tab1 = FrGetChild(tabs, 1);
  struct Case {
    uintptr_t shop;
    bool selected0, selected1;
  } cases[] = {{0, false, true}, {2, false, true}, {1, true, false}, {7, true, false}, {0, false, true}};
  for (const Case& c : cases) {
    FrBroadcastMsg(STORE_MSG_SHOP_SHOWN, c.shop, 0);
    Frame();
    EXPECT_EQ(StoreButtonStateOf(tab0).selected, c.selected0) << c.shop;
    EXPECT_EQ(StoreButtonStateOf(tab1).selected, c.selected1) << c.shop;
  }
}

TEST_F(StorePriceTest, ShopTitleFadesInWithTheShopAndOut) {
  const FrId title = FrCreate(host, 0, 7, StoreShopPageTitleProc, 0, nullptr);
  FrSetRect(title, {0, 0}, {600, 60});
  Frame();
  const FrId text = FrGetChild(title, 0);
  EXPECT_EQ(FrGetOpacity(text), 0.0f) << "unseen at first";
  struct Step {
    uintptr_t shop;
    uint32_t textId;  // 0: the text stays
    // Shop 2 has no title, so the text fades out and keeps its old words, which would otherwise be
    // seen changing during the fade.
    float opacity;
  } steps[] = {{1, 32944, 1}, {2, 0, 0}, {0, 32943, 1}};
  for (const Step& s : steps) {
    CtlSendMsg(title, STORE_TITLE_MSG_SHOP, s.shop);
    // One frame of 60 lands inside the fade; the ten frames of 30 further down add 300 and
    // complete it.
    Frame(60);
    const float half = FrGetOpacity(text);
    EXPECT_GT(half, 0.05f) << s.shop << ": fading, not jumping";
    EXPECT_LT(half, 0.95f) << s.shop;
    for (int i = 0; i < 10; ++i) Frame(30);
    EXPECT_FLOAT_EQ(FrGetOpacity(text), s.opacity) << s.shop;
    if (s.textId) {
      Array<wchar> source;
      FrSendMsg(text, 70, 0, reinterpret_cast<uintptr_t>(&source));
      EXPECT_EQ(std::u16string(source.Data()), std::u16string(TextFromId(s.textId))) << s.shop;
    }
  }
}

}  // namespace
