// The customize page opened by the vendor's notice (196 of kind 4 with the
// price), over the player's items from the server half: which items it
// lists, the grey customized ones, the button against the carried gold,
// the request the server half receives and the answers.
#include "Platform/Pr/PrApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmVendorKit.h"
#include "support/proto/GameMsgRig.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kVnCustBag = 100, kVnCustPrice = 100, kVnCustFlag = 0x2000000;

class VnCustomizeTest : public GmVendorKit {
 protected:
  void SetUp() override {
    GmVendorKit::SetUp();
    prefs_ = std::make_unique<PrDefaultsScope>();
    PrSetBool(VnBagPrefId(0), 1);
    Bag(0, kVnCustBag);
    sound.Start();
  }
  void TearDown() override {
    prefs_.reset();
    GmVendorKit::TearDown();
  }
  // An item in slot `slot` with its data flags, quantity and own text (null: none).
  void Item(uint32_t id, uint32_t flags, uint32_t quantity, const char* text, uint32_t slot) {
    Send(354, {{1, std::to_string(id)}, {2, "0x3E0FF"}, {3, "0"}, {4, "0"}, {5, "0"}, {6, "0"}, {7, "0"},
               {8, std::to_string(flags)}, {9, "5"}});
    Send(356, {{1, std::to_string(id)}, {2, "0"}, {3, std::to_string(quantity)},
               {4, "\"\\u0108\\u0107I" + std::to_string(id) + "\\u0001\""}});
    if (text) Inscribe(id, text);
    Send(321, {{1, std::to_string(kGmVendorKitPlayer)}, {2, std::to_string(id)}, {3, std::to_string(kVnCustBag)},
               {4, std::to_string(slot)}});
  }
  void Inscribe(uint32_t id, const char* text) {
    Send(317, {{1, std::to_string(id)}, {2, std::string("\"") + text + "\""}});
  }
  FrId Open() {
    Begin(11);
    Notice196(VN_PAGE_CUSTOMIZE, kVnCustPrice);
    return Page(VN_PAGE_CUSTOMIZE);
  }
  static FrId Pane(FrId page) { return FrGetChild(page, VN_CUSTOMIZE_CHILD_INVENTORY); }
  static FrId Row(FrId page, uint32_t item) {
    uint32_t row = 0;
    FrSendMsg(Pane(page), VN_INV_MSG_ROW, item, reinterpret_cast<uintptr_t>(&row));
    return FrId(row);
  }
  static bool Listed(FrId page, uint32_t item) {
    uint32_t shown = 0;
    FrSendMsg(Pane(page), VN_INV_MSG_SHOWN, item, reinterpret_cast<uintptr_t>(&shown));
    return shown != 0;
  }
  static void Choose(FrId page, uint32_t item) {
    const FrId row = Row(page, item);
    ASSERT_TRUE(row) << item;
    FrNotifyParent(row, VN_ITEM_NOTIFY_CLICK, 0, 0);
  }
  static bool Enabled(FrId page) { return FrIsEnabled(FrGetChild(page, VN_CUSTOMIZE_CHILD_CUSTOMIZE)) != 0; }

 private:
  std::unique_ptr<PrDefaultsScope> prefs_;
};

// {data flags, own text, quantity} -> listed: items of data flag 0x2000000
// that carry their own text already, or can take one (one piece, flag 0x80 clear).
TEST_F(VnCustomizeTest, ThePageListsItemsThatCanBeOrAreCustomized) {
  struct Case {
    const char* name;
    uint32_t flags, quantity;
    const char* text;
    bool listed;
  };
  const Case cases[] = {
      {"customizable", kVnCustFlag, 1, nullptr, true},
      {"without data flag 0x2000000", 0, 1, nullptr, false},
      {"customized already", kVnCustFlag, 1, "Mine", true},
      {"a stack of two", kVnCustFlag, 2, nullptr, false},
      {"a customized stack of two", kVnCustFlag, 2, "Ours", true},
      {"flag 0x80: never customized", kVnCustFlag | 0x80, 1, nullptr, false},
      {"flag 0x80, customized already", kVnCustFlag | 0x80, 1, "Old", true},
  };
  uint32_t item = 40;
  for (const Case& c : cases) {
    ++item;
    Item(item, c.flags, c.quantity, c.text, item - 41);
  }
  const FrId page = Open();
  ASSERT_TRUE(page);
  item = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++item;
    EXPECT_EQ(Listed(page, item), c.listed);
    EXPECT_EQ(VnCustomizeFilter(item, 0) == 0, c.listed);
  }
}

TEST_F(VnCustomizeTest, TheButtonFollowsTheGoldAndOneRequestGoesAtATime) {
  Item(41, kVnCustFlag, 1, nullptr, 0);
  Item(42, kVnCustFlag, 1, "Mine", 1);
  CarriedGold(kVnCustPrice);
  const FrId page = Open();
  ASSERT_TRUE(page);
  // A customized item: tagged, never affordable.
  const FrId done = Row(page, 42);
  EXPECT_TRUE(FrIsVisible(FrGetChild(done, VN_CUSTOMIZE_ROW_CHILD_TAG)));
  EXPECT_FALSE(FrIsVisible(FrGetChild(Row(page, 41), VN_CUSTOMIZE_ROW_CHILD_TAG)));
  Choose(page, 42);
  EXPECT_TRUE(FrIsVisible(FrGetChild(page, VN_CUSTOMIZE_CHILD_DETAIL)));
  EXPECT_FALSE(Enabled(page));
  // Gold equal to the price: enabled; one piece less: disabled, and back.
  Choose(page, 41);
  EXPECT_TRUE(Enabled(page));
  CarriedGold(kVnCustPrice - 1);
  EXPECT_FALSE(Enabled(page));
  CarriedGold(kVnCustPrice);
  EXPECT_TRUE(Enabled(page));
  // Another item and back: the button follows the row each time.
  Choose(page, 42);
  EXPECT_FALSE(Enabled(page));
  Choose(page, 41);
  EXPECT_TRUE(Enabled(page));

  // A double click on the chosen item presses the button: the price and the item go.
  Trades();
  FrNotifyParent(Pane(page), VN_INV_NOTIFY_ACTIVATED, 41, 0);
  Press(page, VN_CUSTOMIZE_CHILD_CUSTOMIZE);
  EXPECT_EQ(Trades(), (std::vector<std::string>{"80 4: 100 gold, 41 | 0 gold,"})) << "one at a time";
  EXPECT_FALSE(Enabled(page));
  // A refusal shows its text and enables the button again while the item is still affordable.
  Send(199, {{1, "4"}, {2, "3"}});
  EXPECT_TRUE(FrGetChild(page, VN_CUSTOMIZE_CHILD_BOX));
  EXPECT_TRUE(Enabled(page));
  // The sender refusing (the own character cannot act) leaves the page idle.
  GmOwnCharacter(kGmVendorKitOwnAgent, kGmVendorKitOwnPlayer, 0x10);
  Press(page, VN_CUSTOMIZE_CHILD_CUSTOMIZE);
  EXPECT_TRUE(Trades().empty());
  EXPECT_TRUE(Enabled(page));
  GmOwnCharacter(kGmVendorKitOwnAgent, kGmVendorKitOwnPlayer, 0);
  Press(page, VN_CUSTOMIZE_CHILD_CUSTOMIZE);
  Send(205, {{1, "3"}});
  EXPECT_FALSE(sound.Played(VN_SOUND_CUSTOMIZE)) << "another kind's answer";
  Send(205, {{1, "4"}});
  EXPECT_TRUE(sound.Played(VN_SOUND_CUSTOMIZE));
  // The item comes back customized: tagged, the button off.
  Inscribe(41, "Hero's");
  EXPECT_TRUE(FrIsVisible(FrGetChild(Row(page, 41), VN_CUSTOMIZE_ROW_CHILD_TAG)));
  EXPECT_FALSE(Enabled(page));
  EXPECT_EQ(Trades().size(), 1u);
}

}  // namespace
