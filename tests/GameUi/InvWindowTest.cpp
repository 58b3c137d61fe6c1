// The inventory window and its equipment pane: which bag is open and how it
// changes (preference, messages, keys, drags, bag events), the layout, the
// requests passed to the game view, the pane's slots for the player and a
// hero, and the visibility selectors' options and requests.
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Controls/GmCtlItemImageApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Game/Windows/Inventory/InvBagApi.h"
#include "Game/Windows/Inventory/InvBagsApi.h"
#include "Game/Windows/Inventory/InvEquipSetApi.h"
#include "Game/Windows/Inventory/InvEquipmentApi.h"
#include "Game/Windows/Inventory/InvWindowApi.h"
#include "Client/Item/ItCliApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/gameui/GmOwnCharacter.h"
#include "support/gameui/InvKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// Carried bags: the backpack (index 0) and bags at indices 1, 2 and 4.
constexpr uint32_t kIwPouch = 60, kIwBag = 61, kIwQuiver = 62;
// Worn: a sword (slot 0), a helm (slot 4), a shield; loose in the backpack: another sword.
constexpr uint32_t kIwSword = 70, kIwHelm = 71, kIwSpare = 72, kIwShield = 73;
constexpr uint32_t kIwPlayer = 3, kIwAgent = 30, kIwHero = 77;

class InvWindowTest : public InvKit {
 protected:
  void SetUp() override {
    InvKit::SetUp();
    Item(kIwPouch, {.type = 3});
    Bag(kIwPouch, 1, 9, 5);
    Item(kIwBag, {.type = 3});
    Bag(kIwBag, 2, 11, 10);
    Item(kIwQuiver, {.type = 3});
    Bag(kIwQuiver, 4, 12, 5);
    Item(kIwSword, {.type = 2});
    Place(kIwSword, kInvKitEquipment, 0);
    Item(kIwSpare, {.type = 2});
    Place(kIwSpare, kInvKitBackpack, 0);
    // The player's own character (player 3 on agent 30).
    WsKitCore::Send(89, {{1, "3"}, {2, "30"}, {3, "0x100000"}, {4, "0"}, {5, "0"}, {6, "99"}, {7, "\"Hero\""}});
    playerBefore_ = MsCliGetContext()->playerNumber;
    MsCliGetContext()->playerNumber = kIwPlayer;
    prefBefore_ = PrGetValue(INV_WIN_PREF_BAG);
  }
  void TearDown() override {
    GmOwnCharacterForget();
    PrSetValue(INV_WIN_PREF_BAG, prefBefore_);
    MsCliGetContext()->playerNumber = playerBefore_;
    view().aggregateOpen = 0;
    InvKit::TearDown();
  }

  FrId Open(uint32_t pref, uint32_t aggregate = 0) {
    PrSetValue(INV_WIN_PREF_BAG, pref);
    view().aggregateOpen = aggregate;
    view().TakeCodes();
    window = view().Open(GmViewStandIn::kInventoryChild, InvProc);
    FrSetRect(window, {100, 40}, {300, 700});
    Frame();
    return window;
  }
  // The bag whose frame shows (21: none), and the frames alive in all.
  uint32_t Shown() const {
    for (uint32_t b = 0; b < INV_WIN_BAGS; ++b)
      if (const FrId f = FrGetChild(window, int32_t(b)); f && FrIsVisible(f)) return b;
    return INV_WIN_NO_BAG;
  }
  uint32_t Alive() const {
    uint32_t n = 0;
    for (uint32_t b = 0; b < INV_WIN_BAGS; ++b) n += FrGetChild(window, int32_t(b)) ? 1 : 0;
    return n;
  }
  // The codes the window sent the game view, without its aggregate queries.
  std::vector<uint32_t> Codes() {
    std::vector<uint32_t> codes = view().TakeCodes();
    codes.erase(std::remove(codes.begin(), codes.end(), INV_WIN_NOTIFY_QUERY_AGGREGATE), codes.end());
    return codes;
  }
  void Key(uint32_t code) {
    input().Action(code);
    Frame();
  }
  void FromChild(int32_t child, uint32_t code, uintptr_t data) {
    FrNotifyParent(FrGetChild(window, child), code, data, 0);
  }
  FrId Pane() const { return FrGetChild(window, INV_WIN_CHILD_EQUIPMENT); }

  FrId window = 0;

 private:
  uint32_t playerBefore_ = 0, prefBefore_ = 0;
};

TEST_F(InvWindowTest, OpensTheRememberedBagUnlessTheAggregateWindowIsOpen) {
  struct Row {
    const char* what;
    uint32_t pref, aggregate;
    uint32_t shown, prefAfter;
    std::vector<uint32_t> codes;
  };
  const Row rows[] = {
      {"bag 2 remembered", 3, 0, 2, 3, {INV_WIN_NOTIFY_OPENED}},
      {"nothing remembered", 0, 0, INV_WIN_NO_BAG, 0, {}},
      {"the aggregate window open: bag 4", 3, 1, 4, 5, {INV_WIN_NOTIFY_OPENED}},
      {"a remembered bag the inventory lacks", 4, 0, INV_WIN_NO_BAG, 4, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Open(r.pref, r.aggregate);
    EXPECT_EQ(Shown(), r.shown);
    EXPECT_EQ(PrGetValue(INV_WIN_PREF_BAG), r.prefAfter);
    EXPECT_EQ(Codes(), r.codes);
    FrDestroy(window);
  }
}

TEST_F(InvWindowTest, MessagesAndKeysOpenToggleAndSwitchBags) {
  Open(0);
  FrSendMsg(window, INV_WIN_MSG_OPEN, 1, 0);
  EXPECT_EQ(Shown(), 1u);
  FrSendMsg(window, INV_WIN_MSG_TOGGLE, 1, 0);
  EXPECT_EQ(Shown(), INV_WIN_NO_BAG);
  FrSendMsg(window, INV_WIN_MSG_TOGGLE, 2, 0);
  EXPECT_EQ(Shown(), 2u);
  // A bag the inventory lacks closes the open one.
  FrSendMsg(window, INV_WIN_MSG_TOGGLE, 3, 0);
  EXPECT_EQ(Shown(), INV_WIN_NO_BAG);
  EXPECT_EQ(Alive(), 0u);
  // While the aggregate window is open, 72 and 73 change nothing.
  FrSendMsg(window, INV_WIN_MSG_OPEN, 1, 0);
  view().aggregateOpen = 1;
  FrSendMsg(window, INV_WIN_MSG_OPEN, 2, 0);
  FrSendMsg(window, INV_WIN_MSG_TOGGLE, 1, 0);
  EXPECT_EQ(Shown(), 1u);
  // The aggregate window opening keeps to bag 4; closing reopens the remembered bag.
  FrSendMsg(window, INV_WIN_MSG_AGGREGATE_OPENED, 0, 0);
  EXPECT_EQ(Shown(), 4u);
  EXPECT_EQ(Alive(), 1u);
  view().aggregateOpen = 0;
  PrSetValue(INV_WIN_PREF_BAG, 2);
  FrSendMsg(window, INV_WIN_MSG_AGGREGATE_CLOSED, 0, 0);
  EXPECT_EQ(Shown(), 1u);
  // The hotkey of bag 2 closes the aggregate window first, then opens it;
  // the open bag's hotkey keeps it open; a key of no bag does nothing.
  Codes();
  Key(INV_BAGS_KEY_FIRST + 2);
  EXPECT_EQ(Shown(), 2u);
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{INV_WIN_NOTIFY_CLOSE_AGGREGATE, INV_WIN_NOTIFY_OPENED}));
  Key(INV_BAGS_KEY_FIRST + 2);
  EXPECT_EQ(Shown(), 2u);
  Key(INV_BAGS_KEY_FIRST + 3);
  EXPECT_EQ(Shown(), 2u);
  Codes();
  // The bag bar's click: bag 4 does not close the aggregate window, others do.
  FromChild(INV_WIN_CHILD_BAGS, INV_BAGS_NOTIFY_OPEN, 4);
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{INV_WIN_NOTIFY_OPENED}));
  FromChild(INV_WIN_CHILD_BAGS, INV_BAGS_NOTIFY_OPEN, 1);
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{INV_WIN_NOTIFY_CLOSE_AGGREGATE, INV_WIN_NOTIFY_OPENED}));
  EXPECT_EQ(Shown(), 1u);
  EXPECT_EQ(PrGetValue(INV_WIN_PREF_BAG), 2u);
}

TEST_F(InvWindowTest, ADragSwitchesBagsAndKeepsItsSourceUntilItEnds) {
  Open(1);
  ASSERT_EQ(Shown(), 0u);
  const FrId source = FrGetChild(window, 0);
  FromChild(INV_WIN_CHILD_BAGS, INV_BAGS_NOTIFY_HOVER, 2);
  EXPECT_EQ(Shown(), 2u);
  EXPECT_EQ(FrGetChild(window, 0), source);
  EXPECT_FALSE(FrIsVisible(source));
  // Hovering the open bag, or any while the aggregate window is open, changes nothing.
  FromChild(INV_WIN_CHILD_BAGS, INV_BAGS_NOTIFY_HOVER, 2);
  view().aggregateOpen = 1;
  FromChild(INV_WIN_CHILD_BAGS, INV_BAGS_NOTIFY_HOVER, 1);
  view().aggregateOpen = 0;
  EXPECT_EQ(Shown(), 2u);
  EXPECT_EQ(Alive(), 2u);
  // Hovering back over the hidden bag shows its own frame again.
  FromChild(INV_WIN_CHILD_BAGS, INV_BAGS_NOTIFY_HOVER, 0);
  EXPECT_EQ(Shown(), 0u);
  EXPECT_EQ(FrGetChild(window, 0), source);
  FromChild(INV_WIN_CHILD_BAGS, INV_BAGS_NOTIFY_HOVER, 1);
  // The drag's end (the source bag reports it) destroys the hidden frames.
  FrNotifyParent(source, INV_BAG_NOTIFY_DRAG_ENDED, 0, 0);
  Frame();
  EXPECT_EQ(Shown(), 1u);
  EXPECT_EQ(Alive(), 1u);
}

TEST_F(InvWindowTest, BagEventsCloseTheOpenBagOnlyWhenTheyNameIt) {
  struct Row {
    const char* what;
    uint32_t message, owner, a, b;
    uint32_t shown;
  };
  const Row rows[] = {
      {"a swap naming it first", GameEvtInvBagsSwapped::kNumber, kInvKitOwner, 2, 1, INV_WIN_NO_BAG},
      {"a swap naming it second", GameEvtInvBagsSwapped::kNumber, kInvKitOwner, 1, 2, INV_WIN_NO_BAG},
      {"a swap of other bags", GameEvtInvBagsSwapped::kNumber, kInvKitOwner, 1, 4, 2},
      {"another inventory's swap", GameEvtInvBagsSwapped::kNumber, kInvKitOwner + 1, 2, 1, 2},
      {"its removal", GameEvtInvBagRemoved::kNumber, kInvKitOwner, 2, 0, INV_WIN_NO_BAG},
      {"another bag's removal", GameEvtInvBagRemoved::kNumber, kInvKitOwner, 1, 0, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Open(3);
    if (r.message == GameEvtInvBagsSwapped::kNumber) {
      GameEvtInvBagsSwappedRec rec{r.owner, r.a, r.b};
      FrSendMsg(window, r.message, reinterpret_cast<uintptr_t>(&rec), 0);
    } else {
      GameEvtInvBagRec rec{r.owner, r.a};
      FrSendMsg(window, r.message, reinterpret_cast<uintptr_t>(&rec), 0);
    }
    EXPECT_EQ(Shown(), r.shown);
    FrDestroy(window);
  }
}

TEST_F(InvWindowTest, StacksItsChildrenFromTheTopAndMeasuresWhatItPlaces) {
  Open(3);
  FrSetRect(window, {100, 40}, {400, 800});
  Frame();
  auto rect = [this](int32_t id) {
    Vec2 pos{}, size{};
    FrGetGeometry(FrGetChild(window, id), &pos, &size, nullptr, nullptr);
    return std::vector<float>{pos.x, pos.y, size.x, size.y};
  };
  // From the top: the roster (47.25 high), 2, the separator (8), the pane
  // (330), 5, the bag bar (56), 8, the pouch centred; all in the width of
  // the widest of the bar, the pane and the separator (252), not the window's.
  EXPECT_EQ(rect(INV_WIN_CHILD_ROSTER), (std::vector<float>{0, 752.75f, 252, 47.25f}));
  EXPECT_EQ(rect(INV_WIN_CHILD_SEPARATOR), (std::vector<float>{0, 742.75f, 252, 8}));
  EXPECT_EQ(rect(INV_WIN_CHILD_EQUIPMENT), (std::vector<float>{0, 412.75f, 252, 330}));
  EXPECT_EQ(rect(INV_WIN_CHILD_BAGS), (std::vector<float>{0, 351.75f, 252, 56}));
  EXPECT_EQ(rect(2), (std::vector<float>{20.5f, 217.75f, 211, 126}));
  // The measure is the placed extent.
  const Vec2 measured = FrGetPreferredSize(window, Vec2{400, 0});
  EXPECT_EQ((std::vector<float>{measured.x, measured.y}), (std::vector<float>{252, 800 - 217.75f}));
}

class InvEquipmentTest : public InvWindowTest {
 protected:
  // The last option word and empty cell each equipment slot got.
  static std::vector<uint32_t> Last(FrId pane, uint32_t message) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < INV_EQUIP_SLOTS; ++i)
      out.push_back(s_last[{FrGetChild(pane, INV_EQUIP_CHILD_FIRST_SLOT + int32_t(i)), message}]);
    return out;
  }
  static void Spy(FrId pane) {
    for (uint32_t i = 0; i < INV_EQUIP_SLOTS; ++i)
      FrAddHandler(FrGetChild(pane, INV_EQUIP_CHILD_FIRST_SLOT + int32_t(i)), SpyProc, 0);
  }
  static std::vector<uint32_t> Items(FrId pane) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < INV_EQUIP_SLOTS; ++i) {
      uint32_t item = 0;
      FrSendMsg(FrGetChild(pane, INV_EQUIP_CHILD_FIRST_SLOT + int32_t(i)), GM_ITIMG_GET_ITEM, 0,
                reinterpret_cast<uintptr_t>(&item));
      out.push_back(item);
    }
    return out;
  }
  std::vector<bool> PlayerOnlyShown() const {
    std::vector<bool> out;
    for (int32_t id : std::initializer_list<int32_t>{INV_EQUIP_CHILD_SETS, INV_EQUIP_CHILD_GOLD, INV_EQUIP_CHILD_CAPE, INV_EQUIP_CHILD_FIRST_SLOT + 7,
                       INV_EQUIP_CHILD_FIRST_SLOT + 8, INV_EQUIP_CHILD_FIRST_VISIBILITY + 1,
                       INV_EQUIP_CHILD_FIRST_VISIBILITY + 2, INV_EQUIP_CHILD_FIRST_VISIBILITY + 3})
      out.push_back(FrIsVisible(FrGetChild(Pane(), id)) != 0);
    return out;
  }
  std::vector<std::string> Uses() {
    std::vector<std::string> out;
    for (const GameEvtKept& e : events.Events())
      if (const auto* use = e.RecordAs<GameEvtGmItemUse>())
        out.push_back(std::to_string(use->item) + " on " + std::to_string(use->agent));
    events.Take();
    return out;
  }

 protected:
  static uint32_t SpyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    // The slots' options and empty cells; a drop menu's option (75).
    if (msg->message == INV_SLOT_MSG_OPTIONS || msg->message == INV_SLOT_MSG_EMPTY_IMAGE || msg->message == 75)
      s_last[{msg->frameId, msg->message}] = uint32_t(p1);
    return FrCallNextProc(msg, p1, p2);
  }
  static inline std::map<std::pair<FrId, uint32_t>, uint32_t> s_last;
};

TEST_F(InvEquipmentTest, ShowsThePlayersOrAHerosEquipmentWithTheirRules) {
  // Under a two-handed sword the off hand's shield is not shown: its slot is marked unavailable.
  Item(kIwHelm, {.type = 16});
  Place(kIwHelm, kInvKitEquipment, 4);
  Item(kIwShield, {.type = 24});
  Place(kIwShield, kInvKitEquipment, 1);
  Item(kIwSword, {.type = 2, .flags = IT_ITEM_FLAG_TWO_HANDED});
  Open(0);
  const FrId pane = Pane();
  Spy(pane);
  struct Row {
    const char* what;
    uint32_t agent;
    std::vector<uint32_t> items, options, cells;
    bool shown;
    std::string title;
  };
  const Row rows[] = {
      {"no agent", 0, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0x80, 0x80, 0, 0, 0, 0, 0, 0, 0}, {6, 7, 1, 3, 0, 5, 2, 14, 9},
       false, "849{}"},
      // A hero of no bag known: empty slots; armour and costumes locked.
      {"a hero", kIwHero, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0x80, 0x80, 0x100, 0x100, 0x100, 0x100, 0x100, 0x100, 0x100},
       {6, 7, 1, 3, 0, 5, 2, 14, 9}, false, "51772{10:849{},11:3{}}"},
      {"the player",
       kIwAgent,
       {kIwSword, kIwShield, 0, 0, kIwHelm, 0, 0, 0, 0},
       {0x80, 0x88, 0, 0, 0, 0, 0, 0, 0},
       {16, 16, 1, 3, 16, 5, 2, 14, 9},
       true,
       "51772{10:849{},11:3{}}"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    FromChild(INV_WIN_CHILD_ROSTER, 6, r.agent);
    Frame();
    EXPECT_EQ(Items(pane), r.items);
    EXPECT_EQ(Last(pane, INV_SLOT_MSG_OPTIONS), r.options);
    EXPECT_EQ(Last(pane, INV_SLOT_MSG_EMPTY_IMAGE), r.cells);
    EXPECT_EQ(PlayerOnlyShown(), std::vector<bool>(8, r.shown));
    EXPECT_EQ(Title(window), r.title);
  }
}

TEST_F(InvEquipmentTest, ClassDropsEquipTheShownAgentAndItemEventsRefreshTheirSlots) {
  Open(0);
  const FrId pane = Pane();
  FromChild(INV_WIN_CHILD_ROSTER, 6, kIwAgent);
  events.Take();
  const FrId hand = FrGetChild(pane, INV_EQUIP_CHILD_FIRST_SLOT);
  // Another item dropped on the hand is equipped; the worn one again is not.
  FrNotifyParent(hand, INV_SLOT_NOTIFY_EQUIP, kIwSpare, 0);
  FrNotifyParent(hand, INV_SLOT_NOTIFY_EQUIP, kIwSword, 0);
  EXPECT_EQ(Uses(), (std::vector<std::string>{"72 on 30"}));
  // The game view's question which agent the item windows equip.
  GameEvtGmEquipTargetRec target{0};
  GameEvtSend<GameEvtGmEquipTarget>(&target);
  EXPECT_EQ(target.agent, kIwAgent);
  // The spare sword worn in the off hand: only that slot takes it.
  MoveTo(kIwSpare, kInvKitEquipment, 1);
  Frame();
  EXPECT_EQ(Items(pane), (std::vector<uint32_t>{kIwSword, kIwSpare, 0, 0, 0, 0, 0, 0, 0}));
  // The pane's buttons reach the game view through the window.
  Codes();
  FrNotifyParent(FrGetChild(pane, INV_EQUIP_CHILD_SETS), 6, 0, 0);
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{INV_WIN_NOTIFY_SETS}));
  FrNotifyParent(pane, INV_EQUIP_NOTIFY_PVP, 0, 0);
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{INV_WIN_NOTIFY_PVP}));
  // Without character flag 11 there is no PvP button.
  EXPECT_EQ(FrGetChild(pane, INV_EQUIP_CHILD_PVP), 0u);
}

TEST_F(InvEquipmentTest, TheCapeSlotFollowsTheOwnGuildsState) {
  GuCliInstallFactory();
  const std::string key = "hex:" + std::string(32, '1');
  WsKitCore::Send(283, {{1, "0"}, {2, key}, {3, "3"}});  // the player joins the guild at index 0
  Open(0);
  const FrId cape = FrGetChild(Pane(), INV_EQUIP_CHILD_CAPE);
  const FrId selector = FrGetChild(Pane(), INV_EQUIP_CHILD_FIRST_VISIBILITY);
  FrAddHandler(cape, SpyProc, 0);
  struct Row {
    const char* what;
    uint32_t index, state;
    bool shown;
    uint32_t cell;
  };
  const Row rows[] = {
      {"no guild cape yet", 0, 19, false, INV_EQUIP_CELL_NO_CAPE},
      {"the cape exists from state 20", 0, 20, true, INV_EQUIP_CELL_CAPE},
      {"another guild's state changes nothing", 2, 5, true, INV_EQUIP_CELL_CAPE},
      {"the own guild's falling back", 0, 3, false, INV_EQUIP_CELL_NO_CAPE},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    WsKitCore::Send(292, {{1, std::to_string(r.index)}, {2, key}, {3, "\"Quill\""}, {4, "\"Q\""}, {5, "40"}});
    WsKitCore::Send(297, {{1, std::to_string(r.index)}, {2, std::to_string(r.state)}});
    Frame();
    EXPECT_EQ(FrIsVisible(selector) != 0, r.shown);
    EXPECT_EQ((s_last[{cape, INV_SLOT_MSG_EMPTY_IMAGE}]), r.cell);
  }
}

TEST_F(InvWindowTest, TheEquipmentSetBoxesShowAndStoreTheirPreferences) {
  uint32_t before[INV_EQUIP_SET_COUNT];
  const uint32_t stored[INV_EQUIP_SET_COUNT] = {0, 1, 1, 0};
  for (uint32_t i = 0; i < INV_EQUIP_SET_COUNT; ++i) {
    before[i] = PrGetBool(INV_EQUIP_SET_PREF_BASE + 1 + i);
    PrSetBool(INV_EQUIP_SET_PREF_BASE + 1 + i, stored[i]);
  }
  const FrId sets = view().Open(int32_t(GM_CHILD_WINDOW_FIRST) + 21, InvEquipSetProc);
  Frame();
  auto checked = [sets] {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < INV_EQUIP_SET_COUNT; ++i)
      out.push_back(CtlGetMsg(FrGetChild(sets, INV_EQUIP_SET_CHILD_FIRST_CHECK + int32_t(i)), 72, 0, 0));
    return out;
  };
  EXPECT_EQ(checked(), (std::vector<uint32_t>{0, 1, 1, 0}));
  // Unchecking F3 stores false in 15, checking F1 true in 13; other notifications store nothing.
  FrNotifyParent(FrGetChild(sets, INV_EQUIP_SET_CHILD_FIRST_CHECK + 2), CTL_NOTIFY_BTN_UNCHECKED, 0, 0);
  FrNotifyParent(FrGetChild(sets, INV_EQUIP_SET_CHILD_FIRST_CHECK), CTL_NOTIFY_BTN_CHECKED, 0, 0);
  FrNotifyParent(FrGetChild(sets, INV_EQUIP_SET_CHILD_FIRST_CHECK + 1), CTL_NOTIFY_BTN_CLICKED, 0, 0);
  FrNotifyParent(FrGetChild(sets, INV_EQUIP_SET_CHILD_TEXT), CTL_NOTIFY_BTN_UNCHECKED, 0, 0);
  std::vector<uint32_t> prefs;
  for (uint32_t i = 0; i < INV_EQUIP_SET_COUNT; ++i) prefs.push_back(PrGetBool(INV_EQUIP_SET_PREF_BASE + 1 + i));
  EXPECT_EQ(prefs, (std::vector<uint32_t>{1, 1, 0, 0}));
  EXPECT_EQ(Title(sets), "1161{}");
  FrDestroy(sets);
  for (uint32_t i = 0; i < INV_EQUIP_SET_COUNT; ++i) PrSetBool(INV_EQUIP_SET_PREF_BASE + 1 + i, before[i]);
}

TEST(InvVisibility, TheWordGivesEachKindItsOptionAndText) {
  struct Row {
    uint32_t kind, word;
    uint32_t option, text;
  };
  const Row rows[] = {
      {1, 12, 0, 812},  {1, 4, 2, 813},      {1, 8, 4, 814},  {1, 0xF3, 3, 816},
      {0, 0, 6, 817},   {0, 2, 5, 815},      {0, 3, 0, 812},  {2, 16, 2, 813},
      {2, 48, 1, 89054}, {3, 128 | 16, 4, 814}, {3, 0, 3, 816}, {9, 0, INV_VISIBILITY_NONE, 100298},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(InvVisibilityOption(r.kind, r.word), r.option) << r.kind << " " << r.word;
    EXPECT_EQ(InvVisibilityOptionText(InvVisibilityOption(r.kind, r.word)), r.text) << r.kind << " " << r.word;
  }
  // The icons: the pair for 1 and 2, the single picture for 3; 4 and 5 by the state's group.
  struct Icon {
    uint32_t option, state, list, cell;
  };
  const Icon icons[] = {
      {1, 5, 2, 1}, {2, 5, 2, 0}, {3, 1, 3, 0}, {4, 0, 1, 1}, {5, 2, 1, 2}, {4, 4, 1, 5},
      {5, 3, 1, 6}, {4, 6, 1, 7}, {5, 7, 0, 0}, {0, 1, 0, 0}, {6, 1, 0, 0},
  };
  for (const Icon& i : icons) {
    const InvVisibilityCell cell = InvVisibilityIconCell(i.option, i.state);
    EXPECT_EQ(std::vector<uint32_t>({cell.list, cell.cell}), std::vector<uint32_t>({i.list, i.cell}))
        << i.option << " " << i.state;
  }
}

TEST_F(InvEquipmentTest, AVisibilitySelectorAsksForItsFieldAndFollowsTheAnswer) {
  WsKitCore::Send(240, {{1, "12"}, {2, "255"}});
  GmOwnCharacter(kIwAgent, kIwPlayer, 0);
  Open(0);
  const FrId helm = FrGetChild(Pane(), INV_EQUIP_CHILD_FIRST_VISIBILITY + 1);
  const FrId menu = FrGetChild(helm, 0);
  FrAddHandler(menu, SpyProc, 0);
  SentIds();
  // The current option sends nothing; "combat areas only" asks for bit 8 under the helm's mask.
  FrNotifyParent(menu, 7, 0, 0);
  EXPECT_TRUE(SentOf(93).empty());
  FrNotifyParent(menu, 7, 4, 0);
  EXPECT_EQ(SentOf(93), (std::vector<std::vector<uint32_t>>{{8, 12}}));
  // The answer sets the menu's option; a change of the cape's field leaves it.
  WsKitCore::Send(240, {{1, "8"}, {2, "12"}});
  EXPECT_EQ((s_last[{menu, 75}]), 4u);
  s_last[{menu, 75}] = 99;
  WsKitCore::Send(240, {{1, "1"}, {2, "3"}});
  EXPECT_EQ((s_last[{menu, 75}]), 99u);
}

}  // namespace
