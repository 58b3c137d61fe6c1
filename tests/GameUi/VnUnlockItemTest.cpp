// The item unlock page opened by the server half's notice 196 of kind 15:
// the items of message 133 grouped by profession, the chosen item's price
// against the reward points (counter 11), the unlock transaction the server
// half receives, the answers that end it and the replacement of an item.
#include "AcctProto.h"
#include "Base/rtl/ArrayApi.h"
#include "Client/Account/AcctCliApi.h"
#include "Client/Account/AcctCliInternal.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Game/Windows/Tips/GmTipsApi.h"
#include "Client/Item/ItCliApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmVendorKit.h"
#include "support/proto/GameMsgRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const wchar* kUItemName = u"\u0108\u0107Piece\u0001";
// Modifier words: the id in bits 20-29, a narrow value in bits 8-17, a wide one in the low 18 bits.
constexpr uint32_t UItemMod603(uint32_t value) { return (603u << 20) | (value << 8); }
constexpr uint32_t UItemMod614(uint32_t value) { return (614u << 20) | value; }

class VnUnlockItemTest : public GmVendorKit {
 protected:
  void SetUp() override {
    AcctCliInstallFactory();
    GmVendorKit::SetUp();
    prefs_ = std::make_unique<PrDefaultsScope>();
    sound.Start();
  }
  void TearDown() override {
    prefs_.reset();
    GmVendorKit::TearDown();
  }

  FrId Open() {
    Begin(11);
    Notice196(VN_PAGE_UNLOCK_ITEM, 0);
    return Page(VN_PAGE_UNLOCK_ITEM);
  }
  // An item of data type `type` in unlock category `category` of `profession`, priced `price`.
  void Item(uint32_t id, uint32_t category, uint32_t profession, uint32_t price, uint32_t type = 8,
            uint32_t quantity = 1) {
    Send(354, {{1, std::to_string(id)}, {2, "0x3E0FF"}, {3, std::to_string(type)}, {4, "0"}, {5, "0"}, {6, "0"},
               {7, "0"}, {8, "0"}, {9, "1"}});
    Send(356, {{1, std::to_string(id)}, {2, "0"}, {3, std::to_string(quantity)}, {4, "\"\\u0108\\u0107I" + std::to_string(id) + "\\u0001\""}});
    const uint32_t mods[2] = {UItemMod603(category), UItemMod614(price)};
    ASSERT_TRUE(ItCliItemSetDetails(id, 0, quantity, kUItemName, 2, mods));
    Send(350, {{1, std::to_string(id)}, {2, std::to_string(profession)}});
  }
  void List(const std::vector<uint32_t>& items) {
    if (!items.empty()) Send(132, {{2, LoopbackHexWords(items)}});
    Send(133, {{1, std::to_string(VN_PAGE_UNLOCK_ITEM)}});
  }
  void Points(uint32_t points) { Send(234, {{12, std::to_string(points)}}); }
  void Replace(uint32_t old, uint32_t now) { Send(207, {{1, std::to_string(old)}, {2, std::to_string(now)}}); }

  static FrId Groups(FrId page) { return CtlViewGetContent(FrGetChild(page, VN_UITEM_CHILD_GROUPS)); }
  static FrId Group(FrId page, uint32_t child) { return CtlFrameListGetItem(Groups(page), int32_t(child)); }
  static FrId Rows(FrId group) { return FrGetChild(group, VN_UITEM_GROUP_CHILD_ROWS); }
  // The children of a group's rows in order.
  static std::vector<uint32_t> RowIds(FrId group) {
    std::vector<uint32_t> out;
    int32_t child = 0;
    for (FrId row = CtlFrameListStep(Rows(group), CTL_FLIST_FIRST, 0, &child); row;
         row = CtlFrameListStep(Rows(group), CTL_FLIST_NEXT, child, &child))
      out.push_back(uint32_t(child));
    return out;
  }
  static uint32_t Selected(FrId group) {
    int32_t child = 0;
    return CtlFrameListGetSelection(Rows(group), &child) ? uint32_t(child) : 0;
  }
  // A click on the row of `item` in group `group`.
  static void Choose(FrId page, uint32_t group, uint32_t item) {
    FrNotifyParent(CtlFrameListGetItem(Rows(Group(page, group)), int32_t(item)), VN_ITEM_NOTIFY_CLICK, 0, 0);
  }
  static bool Enabled(FrId page, int32_t id) { return FrIsEnabled(FrGetChild(page, id)) != 0; }
  static bool Visible(FrId frame) { return frame && FrIsVisible(frame) != 0; }
  static uint32_t Shown(FrId page) {
    uint32_t item = 0;
    FrSendMsg(FrGetChild(page, VN_UITEM_CHILD_DETAIL), VN_ITEM_MSG_GET_ITEM, 0, reinterpret_cast<uintptr_t>(&item));
    return item;
  }
  // The transactions the server half got, as "<kind>: <given> | <received>x<quantity>"
  // (a received whole stack without its quantity).
  std::vector<std::string> Transactions() {
    std::vector<std::string> out;
    for (const std::vector<uint8_t>& rec : rig.Sent()) {
      std::vector<uint32_t> w(rec.size() / 4);
      std::memcpy(w.data(), rec.data(), w.size() * 4);
      if (w.empty() || (w[0] != 80 && w[0] != 83)) continue;
      std::string line = std::to_string(w[1]) + ": " + std::to_string(w[3]) + " |";
      const size_t received = w[0] == 83 ? 4 + 16 + 5 : 4 + 16;
      for (uint32_t i = 0; i < w[received + 1]; ++i) {
        line += " " + std::to_string(w[received + 2 + i]);
        if (w[0] == 83) line += "x" + std::to_string(rec[4 * (received + 2 + 16) + i]);
      }
      out.push_back(line);
    }
    return out;
  }

 private:
  std::unique_ptr<PrDefaultsScope> prefs_;
};

TEST_F(VnUnlockItemTest, ItemsOfCategoryZeroGroupByProfession) {
  OwnCharacterOf(5);
  const FrId page = Open();
  ASSERT_TRUE(page);
  Item(71, 0, 3, 500);
  Item(72, 0, 0, 500);
  Item(73, 0, 5, 500);
  Item(74, 0, 11, 500);   // no profession: with profession 0
  Item(75, 0, 3, 500, 9);  // not an unlockable piece: left out
  // A piece whose details have not come (no name, no category): left out.
  Send(354, {{1, "76"}, {2, "0x3E0FF"}, {3, "8"}, {4, "0"}, {5, "0"}, {6, "0"}, {7, "0"}, {8, "0"}, {9, "1"}});
  List({71, 72, 73, 74, 75, 76});
  struct Case {
    uint32_t profession;
    std::vector<uint32_t> rows;
    bool open;
  };
  const Case cases[] = {{3, {71}, false}, {0, {72, 74}, true}, {5, {73}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profession);
    const FrId group = Group(page, c.profession);
    ASSERT_TRUE(group);
    EXPECT_EQ(RowIds(group), c.rows);
    const FrId header = FrGetChild(group, VN_UITEM_GROUP_CHILD_HEADER);
    ASSERT_TRUE(header);
    uint32_t open = 2;
    FrSendMsg(header, 70, 0, reinterpret_cast<uintptr_t>(&open));
    EXPECT_EQ(open, c.open ? 1u : 0u);
    EXPECT_EQ(Visible(Rows(group)), c.open);
  }
  // Items of another category: one flat group without a header, the old groups gone.
  Item(81, 27, 3, 500);
  Item(82, 27, 0, 500);
  List({81, 82});
  const FrId flat = Group(page, 0);
  ASSERT_TRUE(flat);
  EXPECT_FALSE(FrGetChild(flat, VN_UITEM_GROUP_CHILD_HEADER));
  EXPECT_EQ(RowIds(flat), (std::vector<uint32_t>{81, 82}));
  EXPECT_FALSE(Group(page, 3));
}

// {unlock category} -> the reward-point mode; an unknown category is priced
// with no account feature covering it.
TEST_F(VnUnlockItemTest, TheModeFollowsTheUnlockCategory) {
  struct Case {
    uint32_t category, mode;
  };
  for (const Case& c : {Case{0, 0}, Case{2, 1}, Case{27, 1}, Case{35, 1}, Case{40, 1}, Case{41, 1}, Case{42, 4},
                        Case{3, 4}, Case{99, 4}})
    EXPECT_EQ(VnUnlockItemMode(c.category), c.mode) << c.category;
}

// {price, points} -> the price shown, the "unlocked" tag and the unlock button.
TEST_F(VnUnlockItemTest, TheChosenItemsPriceDecidesTheUnlockButton) {
  struct Case {
    const char* name;
    uint32_t price, points;
    bool priceShown, tag, enabled;
  };
  const Case cases[] = {
      {"lockable, enough points", 500, 2000, true, false, true},
      {"lockable, too few points", 500, 100, true, false, false},
      {"unlocked", 0, 2000, false, true, false},
  };
  const FrId page = Open();
  ASSERT_TRUE(page);
  uint32_t id = 90;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++id;
    Item(id, 27, 0, c.price);
    List({id});
    Points(c.points);
    EXPECT_FALSE(Visible(FrGetChild(page, VN_UITEM_CHILD_DETAIL))) << "nothing chosen yet";
    Choose(page, 0, id);
    EXPECT_EQ(Shown(page), id);
    EXPECT_TRUE(Visible(FrGetChild(page, VN_UITEM_CHILD_DETAIL)));
    EXPECT_EQ(Visible(FrGetChild(page, VN_UITEM_CHILD_PRICE)), c.priceShown);
    const FrId row = CtlFrameListGetItem(Rows(Group(page, 0)), int32_t(id));
    EXPECT_EQ(Visible(FrGetChild(row, VN_UITEM_ROW_CHILD_TAG)), c.tag);
    EXPECT_EQ(Enabled(page, VN_UITEM_CHILD_UNLOCK), c.enabled);
  }
}

// The unlock goes as a transaction of kind 15 receiving the item once; the
// page waits for the answer of its own kind.
TEST_F(VnUnlockItemTest, AnUnlockWaitsForTheAnswerOfItsKind) {
  const FrId page = Open();
  ASSERT_TRUE(page);
  Points(5000);
  Item(61, 27, 0, 500, 8, 3);  // one of a stack of three
  Item(62, 27, 0, 500);
  List({61, 62});
  Choose(page, 0, 61);
  Transactions();
  Press(page, VN_UITEM_CHILD_UNLOCK);
  EXPECT_EQ(Transactions(), (std::vector<std::string>{"15: 0 | 61x1"}));
  EXPECT_FALSE(Enabled(page, VN_UITEM_CHILD_UNLOCK));
  Choose(page, 0, 62);
  EXPECT_FALSE(Enabled(page, VN_UITEM_CHILD_UNLOCK)) << "another choice while waiting";
  Send(199, {{1, "16"}, {2, "1"}});
  EXPECT_FALSE(Enabled(page, VN_UITEM_CHILD_UNLOCK)) << "a refusal for the skill page";
  Send(199, {{1, "15"}, {2, "1"}});
  EXPECT_TRUE(FrGetChild(page, VN_UITEM_CHILD_BOX));
  EXPECT_TRUE(Enabled(page, VN_UITEM_CHILD_UNLOCK));
  // A double click on a row presses the unlock button, which acts only when enabled.
  const FrId row = CtlFrameListGetItem(Rows(Group(page, 0)), 62);
  FrNotifyParent(row, VN_ITEM_NOTIFY_DOUBLE, 0, 0);
  EXPECT_EQ(Transactions(), (std::vector<std::string>{"15: 0 | 62"}));
  FrNotifyParent(row, VN_ITEM_NOTIFY_DOUBLE, 0, 0);
  EXPECT_TRUE(Transactions().empty()) << "pending: the button is disabled";
  EXPECT_FALSE(sound.Played(VN_SOUND_UNLOCK));
  Send(205, {{1, "15"}});
  EXPECT_TRUE(sound.Played(VN_SOUND_UNLOCK));
  EXPECT_TRUE(Enabled(page, VN_UITEM_CHILD_UNLOCK));
  // A request the sender refused leaves the page idle.
  GmOwnCharacter(kGmVendorKitOwnAgent, kGmVendorKitOwnPlayer, 0x10);
  Press(page, VN_UITEM_CHILD_UNLOCK);
  EXPECT_TRUE(Transactions().empty());
  EXPECT_TRUE(Enabled(page, VN_UITEM_CHILD_UNLOCK));
}

// {old, new} -> the rows after the replacement and what stays selected
// (42 is chosen first).
TEST_F(VnUnlockItemTest, AReplacedItemKeepsItsPlaceAndSelection) {
  struct Case {
    const char* name;
    uint32_t old, now;
    std::vector<uint32_t> rows;
    uint32_t selected;
  };
  const Case cases[] = {
      {"the chosen one, in the middle", 42, 49, {41, 49, 43}, 49},
      {"a row before the chosen one", 41, 49, {49, 42, 43}, 42},
      {"the chosen one, gone", 42, 0, {41, 43}, 0},
      {"another one", 43, 49, {41, 42, 49}, 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FrId page = Open();
    ASSERT_TRUE(page);
    for (uint32_t id : {41u, 42u, 43u, 49u}) Item(id, 27, 0, 500);
    List({41, 42, 43});
    Choose(page, 0, 42);
    Replace(c.old, c.now);
    const FrId group = Group(page, 0);
    EXPECT_EQ(RowIds(group), c.rows);
    EXPECT_EQ(Selected(group), c.selected);
    EXPECT_EQ(Shown(page), c.selected) << "the detail box follows";
    EXPECT_EQ(Visible(FrGetChild(page, VN_UITEM_CHILD_DETAIL)), c.selected != 0);
  }
}

// A replacement naming a piece whose details have not come, or one that is
// not an unlockable piece, removes the old row and adds none: run on the real
// fatal path, where reading such a piece's price would end the program.
using VnUnlockItemDeathTest = VnUnlockItemTest;
TEST_F(VnUnlockItemDeathTest, AReplacementThatCannotBeListedIsLeftOut) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        XQ_REAL_ASSERTS();
        const FrId page = Open();
        for (uint32_t id : {41u, 42u}) Item(id, 27, 0, 500);
        Item(44, 27, 0, 500, 9);
        Send(354, {{1, "43"}, {2, "0x3E0FF"}, {3, "8"}, {4, "0"}, {5, "0"}, {6, "0"}, {7, "0"}, {8, "0"}, {9, "1"}});
        List({41, 42});
        Choose(page, 0, 42);
        Replace(42, 43);
        Replace(41, 44);
        std::_Exit(RowIds(Group(page, 0)).empty() && Shown(page) == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(VnUnlockItemTest, ASelectionInAnotherGroupClearsTheFirst) {
  const FrId page = Open();
  ASSERT_TRUE(page);
  Item(51, 0, 0, 500);
  Item(52, 0, 2, 500);
  List({51, 52});
  Choose(page, 0, 51);
  Choose(page, 2, 52);
  EXPECT_EQ(Selected(Group(page, 0)), 0u);
  EXPECT_EQ(Selected(Group(page, 2)), 52u);
  EXPECT_EQ(Shown(page), 52u);
}

// A category button clears the list and asks for its category.
TEST_F(VnUnlockItemTest, ACategoryButtonAsksForItsList) {
  const FrId page = Open();
  ASSERT_TRUE(page);
  const uint32_t order[] = {0, 27, 2, 15, 5, 26, 32, 35, 36, 12, 22, 40};
  for (int32_t child = VN_UITEM_CHILD_CATEGORY_FIRST; child <= VN_UITEM_CHILD_CATEGORY_LAST; ++child) {
    uint32_t category = 99;
    FrSendMsg(FrGetChild(page, child), VN_PROFESSION_MSG_GET, reinterpret_cast<uintptr_t>(&category), 0);
    EXPECT_EQ(category, order[child - VN_UITEM_CHILD_CATEGORY_FIRST]);
  }
  Item(51, 0, 0, 500);
  List({51});
  Choose(page, 0, 51);
  Requests(65);
  FrNotifyParent(FrGetChild(page, VN_UITEM_CHILD_CATEGORY_FIRST + 1), CTL_NOTIFY_BTN_CHECKED, 0, 0);
  const auto sent = Requests(65);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].at(0), 0x0F00001Bu);
  EXPECT_FALSE(Group(page, 0)) << "the old list is gone";
  EXPECT_FALSE(Visible(FrGetChild(page, VN_UITEM_CHILD_DETAIL)));
}

// Page heights from tall to short with a feature held and an item chosen:
// the summary goes first, then the detail box, and both come back.
TEST_F(VnUnlockItemTest, TheSummaryGivesWayFirstThenTheDetailBox) {
  AcctClient* account = AcctClientGet();
  ASSERT_NE(account, nullptr);
  const FrId page = OpenLonePage(VN_PAGE_UNLOCK_ITEM, VnUnlockItemProc, u"VnUnlockItem");
  ASSERT_TRUE(page);
  account->AcctCliRecvMsg16(5, 3, 0);
  Item(41, 27, 0, 500);
  List({41});
  Choose(page, 0, 41);
  int phase = 0;  // 0 both shown, 1 the detail box alone, 2 neither
  bool sawDetailAlone = false;
  for (float height = 900; height >= 100; height -= 10) {
    FrSetRect(page, Vec2{4, 4}, Vec2{500, height});
    Frame();
    const bool summary = Visible(FrGetChild(page, VN_UITEM_CHILD_SUMMARY));
    const bool detail = Visible(FrGetChild(page, VN_UITEM_CHILD_DETAIL));
    ASSERT_FALSE(summary && !detail) << height << ": the summary outlived the detail box";
    const int now = summary ? 0 : detail ? 1 : 2;
    ASSERT_GE(now, phase) << height;
    if (height == 900) EXPECT_EQ(now, 0) << "room for both";
    sawDetailAlone = sawDetailAlone || now == 1;
    phase = now;
  }
  EXPECT_TRUE(sawDetailAlone);
  EXPECT_EQ(phase, 2) << "no room for either";
  FrSetRect(page, Vec2{4, 4}, Vec2{500, 900});
  Frame();
  EXPECT_TRUE(Visible(FrGetChild(page, VN_UITEM_CHILD_SUMMARY)));
  EXPECT_TRUE(Visible(FrGetChild(page, VN_UITEM_CHILD_DETAIL)));
}

// The twelve category buttons stand in one row inside the page at any width:
// at their own 32 x 32 where it fits, shrunk alike (and square) where the
// row would run past the page's right edge, as the vendor window's page did.
TEST_F(VnUnlockItemTest, TheCategoryRowStaysInsideThePage) {
  const FrId page = OpenLonePage(VN_PAGE_UNLOCK_ITEM, VnUnlockItemProc, u"VnUnlockItem");
  ASSERT_TRUE(page);
  const struct {
    float width;
    float side;  // each button's width and height
  } cases[] = {{500, 32}, {428, 32}, {380, (380.0f - 44) / 12}, {200, (200.0f - 44) / 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "page " << c.width << " wide");
    FrSetRect(page, Vec2{4, 4}, Vec2{c.width, 600});
    Frame();
    float right = 0;
    for (int32_t child = VN_UITEM_CHILD_CATEGORY_FIRST; child <= VN_UITEM_CHILD_CATEGORY_LAST; ++child) {
      Vec2 pos{}, size{};
      FrGetGeometry(FrGetChild(page, child), &pos, &size, nullptr, nullptr);
      EXPECT_GE(pos.x, 0) << child;
      EXPECT_NEAR(size.x, c.side, 0.01f) << child;
      EXPECT_NEAR(size.y, c.side, 0.01f) << child;
      EXPECT_GT(pos.x, right - 0.01f) << child << " overlaps the button before it";
      right = pos.x + size.x;
    }
    EXPECT_LE(right, c.width + 0.01f) << "the row runs past the page";
  }
}

// What the tooltip of `owner` shows once the mouse rests on it: the text
// source of the tooltip frame's child `child`, as GmTextSpy prints it.
std::string TipShown(FrId owner, int32_t child) {
  FrTipSetActive(FrGetRecord(owner));
  const FrId open = FrGetChild(0, FR_CHILD_TOOLTIP);
  Array<wchar> source;
  if (open) CtlTextMlGetSourceText(FrGetChild(open, child), &source);
  FrTipSetActive(nullptr);
  return !open ? "none" : source.IsEmpty() ? "empty" : GmTextSpy(source.Data());
}

// Each category button names the item types it asks for: category 40 and 12
// by their own texts, the others by their item types' two names (swapped
// for category 0), one name where a type has only one.
TEST_F(VnUnlockItemTest, TheCategoryButtonsNameTheirItemTypes) {
  const FrId page = Open();
  ASSERT_TRUE(page);
  struct Case {
    uint32_t category;
    std::string tip;
  };
  const Case cases[] = {
      {40, "54505{10:39906{}}"},
      {12, "54506{10:54505{10:39659{}},11:54505{10:39661{}}}"},
      {0, "54506{10:54505{10:8629{}},11:54505{10:53717{}}}"},
      {27, "54506{10:54505{10:8628{}},11:54505{10:8640{}}}"},
      {22, "54505{10:39660{}}"},
  };
  const uint32_t order[] = {0, 27, 2, 15, 5, 26, 32, 35, 36, 12, 22, 40};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category);
    const int32_t child = VN_UITEM_CHILD_CATEGORY_FIRST + int32_t(std::find(order, std::end(order), c.category) - order);
    ASSERT_LE(child, VN_UITEM_CHILD_CATEGORY_LAST);
    EXPECT_EQ(TipShown(FrGetChild(page, child), 0), c.tip);
  }
  // A category no item type names: no tooltip at all.
  const FrId button = FrGetChild(page, VN_UITEM_CHILD_CATEGORY_FIRST);
  FrSendMsg(button, VN_PROFESSION_MSG_SET, 44, 0);
  EXPECT_FALSE(FrHasTooltip(button));
  EXPECT_EQ(TipShown(button, 0), "none");
}

// A row's tooltip is the item's own, with the item's name as the item
// client composes it for the tooltip's flags.
TEST_F(VnUnlockItemTest, ARowsTooltipIsItsItem) {
  const FrId page = Open();
  ASSERT_TRUE(page);
  Item(51, 0, 0, 500);
  Item(52, 0, 0, 0);
  List({51, 52});
  Frame();
  for (uint32_t id : {51u, 52u}) {
    SCOPED_TRACE(id);
    const wchar* name = nullptr;
    const wchar* text = nullptr;
    ItCliGetItemTexts(id, 95, 0, 0, &name, &text);
    ASSERT_TRUE(name);
    EXPECT_EQ(TipShown(CtlFrameListGetItem(Rows(Group(page, 0)), int32_t(id)), GM_TIPITEM_CHILD_NAME), GmTextSpy(name));
  }
}

}  // namespace
