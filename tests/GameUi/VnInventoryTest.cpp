// The player inventory pane over an inventory from the server half: its
// headings and rows bag by bag, the page's filter, the selection and where
// it moves when its row goes away or its bag is hidden, the item events it
// follows and those it ignores, the row queries and the notifications.
#include "Platform/Pr/PrApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmVendorKit.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The pane's notifications as "<code>:<value>" (8 with the selected item or "none").
std::vector<std::string> s_vnInvNotes;
uint32_t VnInvTestHostProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
  if (msg->message == FR_MSG_CHILD_NOTIFY && n && n->code >= VN_INV_NOTIFY_ACTIVATED) {
    if (n->code == VN_INV_NOTIFY_SELECTED)
      s_vnInvNotes.push_back("8:" + (n->p1 ? std::to_string(*reinterpret_cast<const uint32_t*>(n->p1)) : "none"));
    else
      s_vnInvNotes.push_back(std::to_string(n->code) + ":" + std::to_string(n->p1));
  }
  return FrCallNextProc(msg, p1, p2);
}

// The page's filter: the items in the set are hidden; the context must be the page's.
constexpr uintptr_t kVnInvContext = 0x5A5A;
std::set<uint32_t> s_vnInvHidden;
uint32_t VnInvTestFilter(uint32_t item, uintptr_t context) {
  EXPECT_EQ(context, kVnInvContext);
  return s_vnInvHidden.count(item) ? 1 : 0;
}

constexpr uint32_t kVnInvEquipBag = 200;
constexpr uint32_t kVnInvPrefs[5] = {61, 62, 63, 64, 79};

class VnInventoryTest : public GmVendorKit {
 protected:
  void SetUp() override {
    GmVendorKit::SetUp();
    prefs_ = std::make_unique<PrDefaultsScope>();
    s_vnInvNotes.clear();
    s_vnInvHidden.clear();
    host_ = view().Open(5, VnInvTestHostProc, 0, 0, u"VnInvHost");
  }
  void TearDown() override {
    if (FrExists(host_)) FrDestroy(host_);
    prefs_.reset();
    GmVendorKit::TearDown();
  }

  // An item with a literal name and an item type.
  void Item(uint32_t id, uint32_t type = 0) {
    Send(354, {{1, std::to_string(id)}, {2, "0x3E0FF"}, {3, std::to_string(type)}, {4, "0"}, {5, "0"}, {6, "0"},
               {7, "0"}, {8, "0"}, {9, "0"}});
    Send(356, {{1, std::to_string(id)}, {2, "0"}, {3, "1"}, {4, "\"\\u0108\\u0107I" + std::to_string(id) + "\\u0001\""}});
  }
  // A carried bag at place `index` made from the bag item `bagItem`.
  void CarriedBag(uint32_t index, uint32_t bagId, uint32_t bagItem) {
    Item(bagItem);
    Send(322, {{1, std::to_string(kGmVendorKitPlayer)}, {2, "1"}, {3, std::to_string(index)},
               {4, std::to_string(bagId)}, {5, "10"}, {6, std::to_string(bagItem)}});
  }
  void Place(uint32_t item, uint32_t bagId, uint32_t slot) {
    Send(321, {{1, std::to_string(kGmVendorKitPlayer)}, {2, std::to_string(item)}, {3, std::to_string(bagId)},
               {4, std::to_string(slot)}});
  }
  // The scripted inventory: equipment in slots 0, 2 and 8; bag 0 with two
  // items and one of type 6; bag 1 with a shown and a hidden item; bag 2
  // with a hidden item only; bag 3 with one item; no bag 4.
  void Stock() {
    EquippedBag(kVnInvEquipBag);
    const struct {
      uint32_t item, bag, slot, type;
    } placed[] = {{11, kVnInvEquipBag, 0, 0}, {12, kVnInvEquipBag, 2, 0}, {13, kVnInvEquipBag, 8, 0},
                  {21, 100, 0, 0},            {22, 100, 3, 0},            {26, 100, 5, 6},
                  {23, 101, 0, 0},            {24, 101, 1, 0},            {27, 102, 4, 0},
                  {25, 103, 0, 0}};
    for (uint32_t index = 0; index < 4; ++index) CarriedBag(index, 100 + index, 90 + index);
    for (const auto& p : placed) {
      Item(p.item, p.type);
      Place(p.item, p.bag, p.slot);
    }
    s_vnInvHidden = {24, 27};
  }

  FrId Pane() {
    for (uint32_t pref : kVnInvPrefs) PrSetBool(pref, 1);
    s_vnInvNotes.clear();
    const VnPlayerInventoryParams params{VN_BAG_SELECT_STYLE_EQUIPPED, VnInvTestFilter, kVnInvContext, VnItemProc};
    return FrCreate(host_, 0, 1, VnPlayerInventoryProc, reinterpret_cast<uintptr_t>(&params), u"PlayerInventory");
  }
  static FrId Items(FrId pane) { return CtlViewGetContent(FrGetChild(pane, VN_INV_CHILD_LIST)); }
  static FrId List(FrId pane, int32_t slot) { return CtlFrameListGetItem(Items(pane), VnInvListId(slot)); }
  static FrId Row(FrId pane, int32_t slot, uint32_t item) { return CtlFrameListGetItem(List(pane, slot), int32_t(item)); }
  // A slot's rows in order, a hidden one in parentheses.
  static std::string Rows(FrId pane, int32_t slot) {
    std::string out;
    int32_t child = 0;
    for (FrId row = CtlFrameListStep(List(pane, slot), CTL_FLIST_FIRST, 0, &child); row;
         row = CtlFrameListStep(List(pane, slot), CTL_FLIST_NEXT, child, &child)) {
      if (!out.empty()) out += " ";
      out += FrIsVisible(row) ? std::to_string(child) : "(" + std::to_string(child) + ")";
    }
    return out;
  }
  static std::string Heading(FrId pane, int32_t slot) {
    Array<wchar> source;
    FrSendMsg(CtlFrameListGetItem(Items(pane), VnInvHeadingId(slot)), 70, 0, reinterpret_cast<uintptr_t>(&source));
    return source.Count() && source[0] ? GmTextSpy(source.Data()) : "";
  }
  static std::string BagName(uint32_t bagItem) { return GmTextSpy(ItCliGetItemName(bagItem, 2, 0)); }
  // The player clicks (7) or double-clicks (8) a row.
  static void Click(FrId pane, int32_t slot, uint32_t item, uint32_t code = VN_ITEM_NOTIFY_CLICK) {
    const FrId row = Row(pane, slot, item);
    ASSERT_TRUE(row) << item;
    FrNotifyParent(row, code, 0, 0);
  }
  static void ItemLeft(uint32_t owner, uint32_t item, uint32_t bag) {
    GameEvtInvItemSlotRec rec{owner, item, bag, 0};
    GameEvtSend<GameEvtInvItemLeft>(&rec);
  }
  static void ItemPlaced(uint32_t owner, uint32_t item, uint32_t bag) {
    GameEvtInvItemSlotRec rec{owner, item, bag, 0};
    GameEvtSend<GameEvtInvItemPlaced>(&rec);
  }
  static uint32_t Ask(FrId pane, uint32_t message, uint32_t item) {
    uint32_t answer = 0xFFFF;
    FrSendMsg(pane, message, item, reinterpret_cast<uintptr_t>(&answer));
    return answer;
  }
  std::vector<std::string> Notes() { return std::move(s_vnInvNotes); }

  FrId host_ = 0;

 private:
  std::unique_ptr<PrDefaultsScope> prefs_;
};

TEST_F(VnInventoryTest, TheBuildListsEachSlotUnderItsHeadingAndSelectsTheFirstShownRow) {
  Stock();
  const FrId pane = Pane();
  ASSERT_TRUE(pane);
  // Equipped items first, then the bags in order; type 6 never listed.
  EXPECT_EQ(Notes(), (std::vector<std::string>{"8:11", "7:11", "7:12", "7:13", "7:21", "7:22", "7:23", "7:24",
                                                "7:27", "7:25"}));
  EXPECT_EQ(Rows(pane, 21), "11 12 13");
  EXPECT_EQ(Rows(pane, 0), "21 22");
  EXPECT_EQ(Rows(pane, 1), "23 (24)");
  EXPECT_EQ(Rows(pane, 2), "(27)");
  EXPECT_EQ(Rows(pane, 3), "25");
  EXPECT_EQ(Rows(pane, 4), "");
  EXPECT_EQ(Heading(pane, 21), GmTextSpy(TextFromId(1042)));
  EXPECT_EQ(Heading(pane, 0), BagName(90));
  EXPECT_EQ(Heading(pane, 1), BagName(91));
  EXPECT_EQ(Heading(pane, 2), "1041{10:" + BagName(92) + "}") << "nothing shown";
  EXPECT_EQ(Heading(pane, 4), "") << "no bag: never set";
  // The gold line and the selector's style word.
  Array<wchar> gold;
  FrSendMsg(FrGetChild(pane, VN_INV_CHILD_GOLD_TEXT), 70, 0, reinterpret_cast<uintptr_t>(&gold));
  EXPECT_EQ(GmTextSpy(gold.Data()), GmTextSpy(TextFromId(1043)));
  EXPECT_EQ(FrSendMsg(FrGetChild(pane, VN_INV_CHILD_SELECTOR), VN_BAG_SELECT_MSG_TICKED, 21, 0), 1u);

  // Row queries find bag rows only; 71 tells whether the filter shows them.
  EXPECT_EQ(Ask(pane, VN_INV_MSG_ROW, 23), Row(pane, 1, 23));
  EXPECT_EQ(Ask(pane, VN_INV_MSG_SHOWN, 23), 1u);
  EXPECT_EQ(Ask(pane, VN_INV_MSG_SHOWN, 24), 0u);
  EXPECT_EQ(Ask(pane, VN_INV_MSG_ROW, 11), 0u) << "equipped items are not looked up";
  EXPECT_EQ(Ask(pane, VN_INV_MSG_SHOWN, 11), 0u);
  EXPECT_EQ(Ask(pane, VN_INV_MSG_ROW, 999), 0u);

  // A click selects; a double click activates; a click on the selection says nothing.
  Click(pane, 1, 23);
  Click(pane, 1, 23);
  Click(pane, 3, 25, VN_ITEM_NOTIFY_DOUBLE);
  EXPECT_EQ(Notes(), (std::vector<std::string>{"8:23", "6:25"}));
}

// {selected item, slots unticked before, then an item leaving or a slot
// unticked} -> the notifications: where the selection moves.
TEST_F(VnInventoryTest, TheSelectionMovesToTheNextShownItemOrToNothing) {
  struct Case {
    const char* name;
    int32_t slot;
    uint32_t item;
    std::vector<int32_t> unticked;
    uint32_t leaves;     // 0: none
    int32_t untickThen;  // -1: none
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {"the last of bag 0 sold: forward into bag 1", 0, 22, {}, 22, -1, {"8:23"}},
      {"the last row sold: backward past the hidden rows", 3, 25, {}, 25, -1, {"8:23"}},
      {"the last equipped item taken off: on to bag 0", 21, 13, {}, 13, -1, {"8:21"}},
      {"the middle of the equipped items: the next one", 21, 12, {}, 12, -1, {"8:13"}},
      {"nothing else shown", 1, 23, {21, 0, 2, 3}, 23, -1, {"8:none"}},
      {"another slot hidden: the selection stays", 1, 23, {}, 0, 3, {}},
      {"the selection's bag hidden: never into it", 0, 21, {}, 0, 0, {"8:23"}},
      {"the selection's bag hidden, the rest too", 3, 25, {21, 0, 1}, 0, 3, {"8:none"}},
  };
  Stock();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FrId pane = Pane();
    const FrId selector = FrGetChild(pane, VN_INV_CHILD_SELECTOR);
    Click(pane, c.slot, c.item);
    for (int32_t slot : c.unticked) Press(selector, slot);
    Notes();
    if (c.leaves && c.slot == VN_BAG_SLOT_EQUIPPED) {
      GameEvtInvUnequippedRec rec{ItCliGetPlayerOwnerKey(), c.leaves, 0};
      GameEvtSend<GameEvtInvUnequipped>(&rec);
    } else if (c.leaves) {
      ItemLeft(ItCliGetPlayerOwnerKey(), c.leaves, uint32_t(c.slot));
    }
    if (c.untickThen >= 0) Press(selector, c.untickThen);
    EXPECT_EQ(Notes(), c.notes);
    if (c.leaves) EXPECT_FALSE(Row(pane, c.slot, c.leaves)) << "the row went";
    FrDestroy(pane);
  }
}

TEST_F(VnInventoryTest, ItemEventsOfThePlayersBagsAloneChangeTheRows) {
  Stock();
  const FrId pane = Pane();
  Notes();
  const uint32_t own = ItCliGetPlayerOwnerKey();
  Item(30);
  ItemPlaced(own + 1, 30, 0);
  ItemPlaced(own, 30, 5);
  EXPECT_EQ(Rows(pane, 0), "21 22");
  EXPECT_TRUE(Notes().empty()) << "another owner, bag 5";
  ItemPlaced(own, 30, 0);
  EXPECT_EQ(Rows(pane, 0), "21 22 30");
  // A bag place without a bag keeps its heading.
  Item(31);
  ItemPlaced(own, 31, 4);
  EXPECT_EQ(Rows(pane, 4), "31");
  EXPECT_EQ(Heading(pane, 4), "");
  EXPECT_EQ(Notes(), (std::vector<std::string>{"7:30", "7:31"}));

  // The item data changed: a bag row is shown or hidden again by the filter,
  // its heading following; an equipped row never.
  s_vnInvHidden = {11, 27, 23};
  GameEvtSend<GameEvtItemChanged>(23);
  GameEvtSend<GameEvtItemChanged>(11);
  EXPECT_EQ(Rows(pane, 1), "(23) (24)");
  EXPECT_EQ(Heading(pane, 1), "1041{10:" + BagName(91) + "}");
  EXPECT_EQ(Rows(pane, 21), "11 12 13");
  s_vnInvHidden.clear();
  GameEvtSend<GameEvtItemChanged>(27);
  EXPECT_EQ(Rows(pane, 2), "27");
  EXPECT_EQ(Heading(pane, 2), BagName(92));

  // Another owner's item leaving or taken off changes nothing.
  ItemLeft(own + 1, 21, 0);
  GameEvtInvUnequippedRec other{own + 1, 11, 0};
  GameEvtSend<GameEvtInvUnequipped>(&other);
  EXPECT_EQ(Rows(pane, 0), "21 22 30");
  EXPECT_EQ(Rows(pane, 21), "11 12 13");
  EXPECT_TRUE(Notes().empty());
}

// Through the item client: an item moved from bag 3 to bag 0 by the server
// leaves one row and makes another; a ticked bag shows its slot.
TEST_F(VnInventoryTest, TheServersMovesAndATickedBagReachThePane) {
  Stock();
  const FrId pane = Pane();
  const FrId selector = FrGetChild(pane, VN_INV_CHILD_SELECTOR);
  Press(selector, 3);
  EXPECT_FALSE(FrIsVisible(List(pane, 3)));
  EXPECT_FALSE(FrIsVisible(CtlFrameListGetItem(Items(pane), VnInvHeadingId(3))));
  Notes();
  // 334: the server moves the item to another bag.
  Send(334, {{1, std::to_string(kGmVendorKitPlayer)}, {2, "25"}, {3, "100"}, {4, "7"}});
  EXPECT_EQ(Rows(pane, 3), "");
  EXPECT_EQ(Rows(pane, 0), "21 22 25");
  EXPECT_EQ(Notes(), (std::vector<std::string>{"7:25"}));
  Press(selector, 3);
  EXPECT_TRUE(FrIsVisible(List(pane, 3)));
  EXPECT_EQ(Heading(pane, 3), "1041{10:" + BagName(93) + "}");
  EXPECT_TRUE(Notes().empty()) << "a selection stands";
}

}  // namespace
