// The account storage window and its material page: the pages and tabs the
// storage panes give, the gold buttons and the requests they send, drags
// over the window and its tabs, and the material page's elements, drops and
// events.
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Inventory/InvAccountApi.h"
#include "Game/Windows/Inventory/InvBagApi.h"
#include "Game/Windows/Inventory/InvElementApi.h"
#include "Client/Item/ItCliApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/content/ContentUi.h"
#include "support/gameui/InvKit.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Drives the account storage window and its material page with game messages, pointer input and
// frame messages, then checks the frames, the requests sent and the item moves raised. One fixture
// opens the whole window with its tabs and gold buttons, the other opens the material page alone.
// Tests fill the bags they need first and then open the frame, so that it starts from known
// contents. Spy handlers put on elements and their texts note messages in file-level maps, which
// outlive a test, so a test empties what it reads beforehand.
constexpr int32_t kIaChild = int32_t(GM_CHILD_WINDOW_FIRST) + 18;
constexpr uint32_t kIaMaterialBagId = 5, kIaMaterialSlots = 7;
constexpr uint32_t kIaWood = 60, kIaIron = 61, kIaSword = 62;

// The pictures the windows load, as the content has them: a picture loaded
// while missing would stay missing for the tests after this one.
void InvIaAddArt(MemArchive& archive) {
  // Files the fixture has already put in the archive keep their bytes; only ids it lacks are
  // added.
  for (const ContentUiFile& f : ContentUiWorldArt())
    if (!archive.Has(f.id, 0)) archive.Add(f.id, 0, f.bytes);
}

// A frame's rectangle in root coordinates: left, bottom, width, height.
std::vector<float> RootRect(FrId frame) {
  Vec2 pos{0, 0}, size{0, 0}, parent{0, 0};
  uint32_t flags = 0;
  FrGetGeometry(frame, &pos, &size, &parent, &flags);
  // Only the size is used from the geometry call. The corner comes from mapping the frame's own
  // (0, 0) to the root, so frames nested at different depths can be compared with each other and
  // with pointer positions.
  const Vec2 origin = FrMapPoint(frame, Vec2{0, 0}, 0);
  return {origin.x, origin.y, size.x, size.y};
}
Vec2 CentreOf(FrId frame) {
  // A frame at 174, 220 of 60 by 16 has its centre at 204, 228.
  const std::vector<float> r = RootRect(frame);
  return Vec2{r[0] + r[2] / 2, r[1] + r[3] / 2};
}

class InvAccountTest : public InvKit {
 protected:
  void SetUp() override {
    InvKit::SetUp();
    InvIaAddArt(archive_);
    // The page preference is kept outside the window, and both these tests and a tab click write
    // it. It is put back in TearDown, before the kit goes down, so no later test starts on a page
    // left here.
    prefBefore_ = PrGetValue(INV_ACCOUNT_PREF_PAGE);
  }
  void TearDown() override {
    PrSetValue(INV_ACCOUNT_PREF_PAGE, prefBefore_);
    InvKit::TearDown();
  }
  // Storage panes (bags 7 on) of 20 slots up to `panes`, and the material bag of seven.
  void Storage(uint32_t panes, bool materials = true) {
    // panes_ remembers how many panes were sent, so a later call adds only the missing ones.
    // Storage(1) followed by Storage(4) sends bags 8, 9 and 10 with ids 11, 12 and 13. A smaller
    // count removes nothing.
    for (; panes_ < panes; ++panes_) WsKitCore::Send(322, Fields({kInvKitOwner, 4, 7 + panes_, 10 + panes_, 20, 0}));
    if (materials && !materials_) WsKitCore::Send(322, Fields({kInvKitOwner, 5, 5, kIaMaterialBagId, kIaMaterialSlots, 0}));
    // Once sent, the material bag stays; a later call with false does not take it away.
    materials_ |= materials;
  }
  void Gold(uint32_t carried, uint32_t storage) {
    // Gold is set by sending the difference from what the client holds now. Going from 800 carried
    // to 100000 sends 323 with 99200, and from there to 99999 sends 338 with 1. The direction is
    // picked before subtracting because the amounts are unsigned; equal amounts send nothing.
    auto move = [this](uint32_t now, uint32_t want, uint32_t add, uint32_t subtract) {
      if (want > now) WsKitCore::Send(add, Fields({kInvKitOwner, want - now}));
      if (want < now) WsKitCore::Send(subtract, Fields({kInvKitOwner, now - want}));
    };
    move(ItCliGetCarriedGold(), carried, 323, 338);
    move(ItCliGetStorageGold(), storage, 324, 339);
    Frame();
  }
  // A material of a kind (modifier 592) and a quantity.
  void Material(uint32_t id, uint32_t kind, uint32_t quantity) {
    Item(id, {.type = 11, .quantity = quantity, .mods = {InvKitMod(592, kind)}});
  }
  FrId OpenWindow(bool materials = true, Vec2 size = {420, 460}) {
    // The second value of the record is the material flag. The window gets the record's address,
    // so it is a member of the fixture and stays valid after this call returns.
    record_[1] = materials ? 1 : 0;
    const FrId window = view().Open(kIaChild, InvAccountProc, reinterpret_cast<uintptr_t>(record_));
    FrSetRect(window, {100, 100}, size);
    Frame();
    return window;
  }
  static FrId Pages(FrId window) { return FrGetChild(window, INV_ACCOUNT_CHILD_PAGES); }
  // A tab's child id is the bitwise complement of its page: page 0 has tab -1 and page 14 has tab
  // -15.
  static FrId Tab(FrId window, uint32_t page) { return FrGetChild(Pages(window), ~int32_t(page)); }
  static FrId Page(FrId window, uint32_t page) { return CtlPageGetPage(Pages(window), int32_t(page)); }
  static uint32_t Current(FrId window) { return CtlGetMsg(Pages(window), 73, 0, 0); }
  // Each request holds the new carried total and then the new stored total. Reading takes them, so
  // the next check sees only what was sent since.
  std::vector<std::vector<uint32_t>> Gold130() { return SentOf(130); }

  uint32_t record_[3] = {0, 0, 0};
  uint32_t panes_ = 0;
  bool materials_ = false;
  uint32_t prefBefore_ = 0;
};

TEST_F(InvAccountTest, PanesAndTheMaterialFlagGiveThePagesAndTheirTabs) {
  struct Row {
    uint32_t panes;
    bool materials;
    uint32_t pref;
    std::vector<uint32_t> pages;
    bool tabs;
    uint32_t current;
  };
  // All rows share one set of bags and Storage can only add, so the pane count must not fall from
  // one row to the next.
  const Row rows[] = {
      {1, false, 0, {0}, false, 0},
      {1, true, 14, {0, 14}, true, 14},
      {4, true, 3, {0, 1, 2, 3, 14}, true, 3},
      // A page that does not exist selects nothing: the first stays.
      {4, false, 9, {0, 1, 2, 3}, true, 0},
      // The flag, not the bag, makes the material page.
      {4, false, 14, {0, 1, 2, 3}, true, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.panes << " panes, materials " << r.materials << ", pref " << r.pref);
    Storage(r.panes, r.materials);
    PrSetValue(INV_ACCOUNT_PREF_PAGE, r.pref);
    const FrId window = OpenWindow(r.materials);
    std::vector<uint32_t> pages;
    for (uint32_t p = 0; p <= INV_ACCOUNT_MATERIAL_PAGE; ++p)
      if (Page(window, p)) pages.push_back(p);
    EXPECT_EQ(pages, r.pages);
    EXPECT_EQ(FrIsVisible(Tab(window, 0)) != 0, r.tabs);
    EXPECT_EQ(Current(window), r.current);
    // With a single page there is no tab to name it, so the page's own title is checked instead.
    if (!r.tabs) EXPECT_EQ(Title(Page(window, 0)), "18434{}");
    // The window goes before the next row, which opens another under the same child id and needs
    // its pages built from that row's flag and preference.
    FrDestroy(window);
  }
}

TEST_F(InvAccountTest, AMissingStorageBagGetsNoPageAndATabClickIsRemembered) {
  WsKitCore::Send(322, Fields({kInvKitOwner, 4, 7, 10, 20, 0}));
  WsKitCore::Send(322, Fields({kInvKitOwner, 4, 9, 12, 20, 0}));
  PrSetValue(INV_ACCOUNT_PREF_PAGE, 0);
  const FrId window = OpenWindow(false);
  // Two panes counted, the second (bag 8) absent: pages 0 only, bag 9 lies beyond the count.
  EXPECT_NE(Page(window, 0), 0u);
  EXPECT_EQ(Page(window, 1), 0u);
  EXPECT_EQ(InvAccountTabText(14), 18435u);
  EXPECT_EQ(InvAccountTabIcon(13), 16u);
  FrDestroy(window);
  // The two bags above were sent without the helper, so panes_ is still 0 and bags 7, 8 and 9 are
  // all sent here, with ids 10, 11 and 12. Bag 8 is the new one.
  Storage(3, true);
  const FrId again = OpenWindow();
  // Message 70 acts as the click on the tab. It must both switch the page and store 14 in the
  // preference, which started at 0.
  FrSendMsg(Tab(again, 14), 70, 0, 0);
  EXPECT_EQ(Current(again), 14u);
  EXPECT_EQ(PrGetValue(INV_ACCOUNT_PREF_PAGE), 14u);
}

TEST_F(InvAccountTest, TheGoldButtonsFollowTheLimitsAndSendTheNewTotals) {
  Storage(1);
  struct Row {
    uint32_t carried, storage;
    bool deposit, withdraw;
  };
  // Carried gold stops at 100000 and stored gold at 1000000. A deposit needs gold in hand and room
  // in storage, a withdrawal the reverse. The rows take in turn nothing carried, nothing stored,
  // storage full, the purse full, and one below both limits, where either way is still open.
  const Row rows[] = {
      {0, 500, false, true},
      {800, 0, true, false},
      {800, 1000000, false, true},
      {100000, 500, true, false},
      {99999, 999999, true, true},
  };
  const FrId window = OpenWindow();
  for (const Row& r : rows) {
    Gold(r.carried, r.storage);
    EXPECT_EQ(FrIsEnabled(FrGetChild(window, INV_ACCOUNT_CHILD_DEPOSIT)) != 0, r.deposit) << r.carried << " " << r.storage;
    EXPECT_EQ(FrIsEnabled(FrGetChild(window, INV_ACCOUNT_CHILD_WITHDRAW)) != 0, r.withdraw) << r.carried << " " << r.storage;
  }
  SentIds();
  // One gold to move goes at once, either way.
  Gold(99999, 5);
  // Notification 6 is the button's click. The purse has room for 1 although 5 are stored, so 1
  // moves: 99999 + 1 and 5 - 1. The deposit below is held to 1 in the same way by the room in
  // storage, 1000000 - 999999, although 7 are carried.
  FrNotifyParent(FrGetChild(window, INV_ACCOUNT_CHILD_WITHDRAW), 6, 0, 0);
  EXPECT_EQ(Gold130(), (std::vector<std::vector<uint32_t>>{{100000, 4}}));
  Gold(7, 999999);
  FrNotifyParent(FrGetChild(window, INV_ACCOUNT_CHILD_DEPOSIT), 6, 0, 0);
  EXPECT_EQ(Gold130(), (std::vector<std::vector<uint32_t>>{{6, 1000000}}));
  EXPECT_EQ(FrGetChild(window, INV_ACCOUNT_CHILD_DEPOSIT_DIALOG), 0u);
  // More opens the dialog, whose amount sends the two new totals.
  Gold(5000, 20000);
  FrNotifyParent(FrGetChild(window, INV_ACCOUNT_CHILD_DEPOSIT), 6, 0, 0);
  const FrId deposit = FrGetChild(window, INV_ACCOUNT_CHILD_DEPOSIT_DIALOG);
  ASSERT_NE(deposit, 0u);
  EXPECT_TRUE(FrTestStyle(deposit, GM_GOLD_EDIT_STYLE_DEPOSIT));
  EXPECT_TRUE(Gold130().empty());
  // The dialog reports its amount in the first parameter: 5000 - 1200 = 3800 carried and 20000 +
  // 1200 = 21200 stored.
  FrNotifyParent(deposit, 6, 1200, 0);
  EXPECT_EQ(Gold130(), (std::vector<std::vector<uint32_t>>{{3800, 21200}}));
  // The deposit request was only recorded and nothing answered it, so the client still holds 5000
  // and 20000 when this dialog opens.
  FrNotifyParent(FrGetChild(window, INV_ACCOUNT_CHILD_WITHDRAW), 6, 0, 0);
  const FrId withdraw = FrGetChild(window, INV_ACCOUNT_CHILD_WITHDRAW_DIALOG);
  ASSERT_NE(withdraw, 0u);
  EXPECT_TRUE(FrTestStyle(withdraw, GM_GOLD_EDIT_STYLE_WITHDRAW));
  // An amount beyond what may move now is cut to it.
  FrNotifyParent(withdraw, 6, 50000, 0);
  // The purse could take 95000 more but only 20000 are stored, so 50000 becomes 20000: 5000 +
  // 20000 carried and nothing left in storage.
  EXPECT_EQ(Gold130(), (std::vector<std::vector<uint32_t>>{{25000, 0}}));
}

TEST_F(InvAccountTest, GoldDraggedOverTheWindowAndItemsOverTheTabs) {
  Storage(2);
  Material(kIaWood, 3, 25);
  // The sword has the same type and modifier as a material and differs only in its kind, 41, so a
  // refusal must come from the kind.
  Item(kIaSword, {.type = 11, .mods = {InvKitMod(592, 41)}});
  Place(kIaWood, kInvKitBackpack, 0);
  Place(kIaSword, kInvKitBackpack, 1);
  const FrId window = OpenWindow();
  const FrId source = MakeDragSource();
  Frame();
  // Beside the buttons, on the window itself.
  const std::vector<float> deposit = RootRect(FrGetChild(window, INV_ACCOUNT_CHILD_DEPOSIT));
  // The point is 10 in from the window's left edge and level with the deposit button, so the
  // window itself must answer for it.
  const Vec2 body{110, deposit[1] + 4};
  Gold(500, 20000);
  // A drag of type 3 is gold. It is taken, with answer 5, while storage has room, and refused with
  // 0 once storage is full, as the deposit button is.
  EXPECT_EQ(HeldOver(source, 3, 0, body), 5);
  Gold(500, 1000000);
  EXPECT_EQ(HeldOver(source, 3, 0, body), 0);
  // Items over tabs: any over a storage tab, only a material over the material tab.
  auto over = [&](uint32_t page) { return CentreOf(Tab(window, page)); };
  EXPECT_EQ(HeldOver(source, INV_DRAG_ITEM, kIaSword, over(1)), 5);
  EXPECT_EQ(HeldOver(source, INV_DRAG_ITEM, kIaSword, over(14)), 0);
  EXPECT_EQ(HeldOver(source, INV_DRAG_ITEM, kIaWood, over(14)), 5);
  EXPECT_EQ(HeldOver(source, 3, 0, over(1)), 0);
  // A drop on the material tab moves the stack into its element.
  events.Take();
  DroppedAt(source, INV_DRAG_ITEM, &kIaWood, sizeof kIaWood, over(14));
  std::vector<std::vector<uint32_t>> moves;
  for (const GameEvtKept& e : events.Take())
    if (const auto* m = e.RecordAs<GameEvtGmItemMove>()) moves.push_back({m->item, m->bag, m->slot, m->split});
  // The slot in bag 5 is the material's kind, here 3, and a split of 0 moves the whole stack.
  EXPECT_EQ(moves, (std::vector<std::vector<uint32_t>>{{kIaWood, 5, 3, 0}}));
}

TEST_F(InvAccountTest, ARestingDragOpensItsTabAndLeavingEarlierDoesNot) {
  Storage(3);
  PrSetValue(INV_ACCOUNT_PREF_PAGE, 0);
  Item(kIaSword, {.type = 11});
  const FrId window = OpenWindow();
  const FrId source = MakeDragSource();
  Frame();
  const Vec2 at = CentreOf(Tab(window, 2));
  // The window spans 100 to 520 across, so 525 is just beyond its right edge and the press touches
  // none of its tabs.
  input().Press(FrButtonLeft, {525, 525});
  const uint32_t payload = kIaSword;
  FrBeginDrag(source, FrButtonLeft, 0, INV_DRAG_ITEM, &payload, sizeof payload);
  input().Move(at);
  // 300 on the tab is too short to open it. Leaving must end the wait: the 600 that pass elsewhere
  // afterwards leave page 0 showing.
  Frame(300);
  input().Move({525, 525});
  Frame(300);
  Frame(300);
  EXPECT_EQ(Current(window), 0u);
  // Back on the tab, two frames of 300 are enough, so the wait is longer than 300 and no longer
  // than 600.
  input().Move(at);
  Frame(300);
  Frame(300);
  EXPECT_EQ(Current(window), 2u);
  // The drag is cancelled before the button goes up, so the release cannot turn into a drop.
  FrCancelDrag();
  input().Release(FrButtonLeft, {525, 525});
}

// ---- The material page ---------------------------------------------------------------------

class InvElementTest : public InvKit {
 protected:
  void SetUp() override {
    InvKit::SetUp();
    InvIaAddArt(archive_);
  }
  void MaterialBag() {
    // A test that places items before the page opens has already made the bag, and MakePage calls
    // this again; the slot count keeps the bag from being sent twice.
    if (!ItCliGetBagSlotCount(5)) WsKitCore::Send(322, Fields({kInvKitOwner, 5, 5, kIaMaterialBagId, kIaMaterialSlots, 0}));
  }
  FrId MakePage(Vec2 size = {208, 140}) {
    MaterialBag();
    // The parameter 5 is the bag whose slots the page shows.
    const FrId page = view().Open(60, InvBagElementProc, 5, INV_ELEMENT_STYLE_PLAIN);
    FrSetRect(page, {100, 100}, size);
    Frame();
    return page;
  }
  std::vector<std::vector<uint32_t>> Moves() {
    std::vector<std::vector<uint32_t>> out;
    for (const GameEvtKept& e : events.Take())
      if (const auto* m = e.RecordAs<GameEvtGmItemMove>()) out.push_back({m->item, m->bag, m->slot, m->split});
    return out;
  }
  void Material(uint32_t id, uint32_t kind, uint32_t quantity) {
    Item(id, {.type = 11, .quantity = quantity, .mods = {InvKitMod(592, kind)}});
  }
};

// What each element was told since the spies went on.
std::map<FrId, std::vector<uint32_t>> s_ieItems, s_ieLit;
// Notes the message under the element's frame and passes it on, so the element still acts as it
// would without the spy.
uint32_t InvIeSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == INV_ELEMENT_MSG_ITEM) s_ieItems[msg->frameId].push_back(uint32_t(p1));
  if (msg->message == INV_ELEMENT_MSG_HIGHLIGHT) s_ieLit[msg->frameId].push_back(uint32_t(p1));
  return FrCallNextProc(msg, p1, p2);
}
std::map<FrId, uint32_t> s_ieColour;
uint32_t InvIeTextSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // The count text is a child of its element, so the colour is filed under the parent. A later
  // colour replaces an earlier one.
  if (msg->message == 74) s_ieColour[FrGetParent(msg->frameId)] = uint32_t(p1);
  return FrCallNextProc(msg, p1, p2);
}

TEST_F(InvElementTest, SevenElementsLayOutInRowsOfThreeFromTheTop) {
  const FrId page = MakePage();
  // Seven elements need three rows and six need two, and each row adds 20 to the height.
  EXPECT_EQ(InvElementPreferredSize(7).y, 140.0f);
  EXPECT_EQ(InvElementPreferredSize(6).y, 120.0f);
  EXPECT_EQ(FrGetPreferredSize(page, {0, 0}).y, 140.0f);
  // Kinds 1, 4 and 5 have positions of their own: the second, fifth and
  // sixth elements made (kind order), so row 0 column 1 and row 1 columns 1 and 2.
  const std::vector<float> pageRect = RootRect(page);
  auto at = [&](uint32_t kind) {
    std::vector<float> r = RootRect(FrGetChild(page, InvElementChildOf(kind)));
    return std::vector<float>{r[0] - pageRect[0], r[1] - pageRect[1], r[2], r[3]};
  };
  // Columns are 70 apart and rows 20 apart. In a page 140 high the first row sits at 140 - 20 =
  // 120 and the second at 100.
  EXPECT_EQ(at(1), (std::vector<float>{74, 120, 60, 16}));
  EXPECT_EQ(at(4), (std::vector<float>{74, 100, 60, 16}));
  EXPECT_EQ(at(5), (std::vector<float>{144, 100, 60, 16}));
  // A taller page keeps the first row 20 below its top.
  FrSetRect(page, {100, 100}, {208, 200});
  Frame();
  EXPECT_EQ(at(1), (std::vector<float>{74, 180, 60, 16}));
}

TEST_F(InvElementTest, AMaterialGoesToItsOwnElementAndOthersAreRefused) {
  Material(kIaWood, 2, 25);
  Material(kIaIron, 4, 3);
  Item(kIaSword, {.type = 11, .mods = {InvKitMod(592, 41)}});
  // The three ids follow one another, so subtracting the first gives backpack slots 0, 1 and 2.
  for (uint32_t id : {kIaWood, kIaIron, kIaSword}) Place(id, kInvKitBackpack, id - kIaWood);
  const FrId page = MakePage();
  const FrId source = MakeDragSource();
  Frame();
  // This is 50, 50 within the page, below all three rows. The page itself is under the pointer, so
  // the element has to be picked by the item's kind and not by the position.
  const Vec2 on{150, 150};
  FrAddHandler(FrGetChild(page, InvElementChildOf(2)), InvIeSpy, 0);
  FrAddHandler(FrGetChild(page, InvElementChildOf(4)), InvIeSpy, 0);
  EXPECT_EQ(HeldOver(source, INV_DRAG_ITEM, kIaSword, on), 0);
  // The page answers 3 where the tabs answer 5. The same id carried as a bag drag is refused, so
  // the type of drag counts as well as the item.
  EXPECT_EQ(HeldOver(source, INV_DRAG_ITEM, kIaWood, on), 3);
  EXPECT_EQ(HeldOver(source, INV_DRAG_BAG, kIaWood, on), 0);
  // Moving from one kind to another switches the highlight; leaving clears it.
  s_ieLit.clear();
  input().Press(FrButtonLeft, {525, 525});
  const uint32_t wood = kIaWood, iron = kIaIron;
  FrBeginDrag(source, FrButtonLeft, 0, INV_DRAG_ITEM, &wood, sizeof wood);
  input().Move(on);
  // Wood's drag ends while still over the page, whereas iron's moves off first. Both elements must
  // end up lit once and cleared once.
  FrCancelDrag();
  input().Release(FrButtonLeft, on);
  input().Press(FrButtonLeft, {525, 525});
  FrBeginDrag(source, FrButtonLeft, 0, INV_DRAG_ITEM, &iron, sizeof iron);
  input().Move(on);
  input().Move({525, 525});
  FrCancelDrag();
  input().Release(FrButtonLeft, {525, 525});
  EXPECT_EQ(s_ieLit[FrGetChild(page, InvElementChildOf(2))], (std::vector<uint32_t>{1, 0}));
  EXPECT_EQ(s_ieLit[FrGetChild(page, InvElementChildOf(4))], (std::vector<uint32_t>{1, 0}));
  // Drops: the split only for a stack of two or more.
  events.Take();
  // The last argument, 4, asks for a split, which wood's 25 allow, giving 1. Iron is dropped
  // without it and gives 0, although its stack of 3 could be split. The slots 2 and 4 are the
  // kinds.
  DroppedAt(source, INV_DRAG_ITEM, &wood, sizeof wood, on, 4);
  DroppedAt(source, INV_DRAG_ITEM, &iron, sizeof iron, on);
  const InvSlotPlaceRec add{kIaIron, 1};
  FrSendMsg(page, INV_ELEMENT_MSG_ADD, reinterpret_cast<uintptr_t>(&add), 0);
  // An item that is not a material raises no move, so three moves are expected from the four
  // attempts.
  const InvSlotPlaceRec notMaterial{kIaSword, 0};
  FrSendMsg(page, INV_ELEMENT_MSG_ADD, reinterpret_cast<uintptr_t>(&notMaterial), 0);
  EXPECT_EQ(Moves(), (std::vector<std::vector<uint32_t>>{{kIaWood, 5, 2, 1}, {kIaIron, 5, 4, 0}, {kIaIron, 5, 4, 1}}));
  // An element's place request and its drag's end.
  view().TakeCodes();
  const InvSlotPlaceRec placed{kIaWood, 0};
  // Kind 0's element sends the request, yet the move goes to slot 2: the page takes the slot from
  // the item, not from the sender.
  FrNotifyParent(FrGetChild(page, InvElementChildOf(0)), INV_ELEMENT_NOTIFY_PLACE, reinterpret_cast<uintptr_t>(&placed), 0);
  EXPECT_EQ(Moves(), (std::vector<std::vector<uint32_t>>{{kIaWood, 5, 2, 0}}));
  FrNotifyParent(FrGetChild(page, InvElementChildOf(0)), INV_ELEMENT_NOTIFY_DRAG_ENDED, 0, 0);
  EXPECT_EQ(view().TakeCodes(), std::vector<uint32_t>{INV_ELEMENT_NOTIFY_PAGE_DRAG_ENDED});
}

TEST_F(InvElementTest, ElementsFollowTheBagAndACompactionOrResizeRefetchesThemAll) {
  Material(kIaWood, 2, 25);
  Material(kIaIron, 4, 3);
  MaterialBag();
  Place(kIaWood, kIaMaterialBagId, 2);
  const FrId page = MakePage();
  const FrId wood = FrGetChild(page, InvElementChildOf(2)), iron = FrGetChild(page, InvElementChildOf(4));
  s_ieItems.clear();
  FrAddHandler(wood, InvIeSpy, 0);
  FrAddHandler(iron, InvIeSpy, 0);
  Place(kIaIron, kIaMaterialBagId, 4);
  EXPECT_EQ(s_ieItems[iron], std::vector<uint32_t>{kIaIron});
  EXPECT_TRUE(s_ieItems[wood].empty());
  // Another bag's placement changes nothing.
  GameEvtInvItemSlotRec elsewhere{kInvKitOwner, kIaWood, 0, 4};
  // Slot 4 is iron's slot in the material bag, but the record names bag 0. A page that looked only
  // at the slot would set iron's element again.
  GameEvtSend<GameEvtInvItemPlaced>(&elsewhere);
  EXPECT_EQ(s_ieItems[iron], std::vector<uint32_t>{kIaIron});
  // A changed item sets its element again.
  GameEvtSend<GameEvtItemChanged>(kIaWood);
  EXPECT_EQ(s_ieItems[wood], std::vector<uint32_t>{kIaWood});
  for (uint32_t event : {GameEvtInvBagCompacted::kNumber, GameEvtInvBagResized::kNumber}) {
    s_ieItems.clear();
    GameEvtInvBagResizedRec rec{kInvKitOwner, 5, kIaMaterialSlots};
    // Both events go straight to the page by number with the same record, which names bag 5. Each
    // must set both elements again, including the one whose item did not change.
    FrSendMsg(page, event, reinterpret_cast<uintptr_t>(&rec), 0);
    EXPECT_EQ(s_ieItems[wood], std::vector<uint32_t>{kIaWood}) << std::hex << event;
    EXPECT_EQ(s_ieItems[iron], std::vector<uint32_t>{kIaIron}) << std::hex << event;
  }
}

TEST_F(InvElementTest, TheCountsColourFollowsTheHighlightAndTheCount) {
  Material(kIaWood, 2, 25);
  MaterialBag();
  Place(kIaWood, kIaMaterialBagId, 2);
  const FrId page = MakePage();
  struct Row {
    uint32_t kind;
    bool lit;
    uint32_t colour;
    uint32_t count;
  };
  // The highlight outranks the count: a lit element has the same colour with 0 as with 25. Only
  // when unlit does the count choose between held and empty.
  const Row rows[] = {
      {2, false, INV_ELEMENT_COLOUR_HELD, 25},
      {4, false, INV_ELEMENT_COLOUR_EMPTY, 0},
      {4, true, INV_ELEMENT_COLOUR_LIT, 0},
      {2, true, INV_ELEMENT_COLOUR_LIT, 25},
  };
  for (const Row& r : rows) {
    const FrId element = FrGetChild(page, InvElementChildOf(r.kind));
    // The element is brought to the row's state before the spy goes on. Flipping the highlight and
    // setting it back then makes the text take its colour anew, and the last colour noted is the
    // one for this row.
    FrSendMsg(element, INV_ELEMENT_MSG_HIGHLIGHT, r.lit, 0);
    Frame();
    const FrId text = FrGetChild(element, INV_ELEMENT_CHILD_COUNT);
    ASSERT_NE(text, 0u);
    FrAddHandler(text, InvIeTextSpy, 0);
    s_ieColour.erase(element);
    FrSendMsg(element, INV_ELEMENT_MSG_HIGHLIGHT, !r.lit, 0);
    Frame();
    FrSendMsg(element, INV_ELEMENT_MSG_HIGHLIGHT, r.lit, 0);
    Frame();
    Frame();
    EXPECT_EQ(s_ieColour[element], r.colour) << r.kind << " " << r.lit;
    // The count text's source: string 4 with the count.
    Array<wchar> source;
    // For a text, message 70 fills the given array with its source, unlike the same number sent to
    // a tab. The contents are compared, not the pointers.
    FrSendMsg(text, 70, 0, reinterpret_cast<uintptr_t>(&source));
    const wchar* want = TextFormatId(4, 1, r.count, 0);
    EXPECT_EQ(std::u16string(source.Data()), std::u16string(want)) << r.kind << " " << r.lit;
    FrSendMsg(element, INV_ELEMENT_MSG_HIGHLIGHT, 0, 0);
  }
  // The three picture lists live while an element does.
  for (uint32_t list = 0; list < INV_ELEMENT_LISTS; ++list) EXPECT_NE(InvElementImageList(list), nullptr);
  // No other element may be alive here, since the lists must be gone once the page is.
  FrDestroy(page);
  for (uint32_t list = 0; list < INV_ELEMENT_LISTS; ++list) EXPECT_EQ(InvElementImageList(list), nullptr);
}

TEST_F(InvElementTest, AnElementDragsItsStackOutWithTheCursorFeedback) {
  Material(kIaWood, 2, 25);
  MaterialBag();
  Place(kIaWood, kIaMaterialBagId, 2);
  const FrId page = MakePage();
  const FrId element = FrGetChild(page, InvElementChildOf(2));
  const Vec2 at = CentreOf(element);
  input().Press(FrButtonLeft, at);
  // Drops whatever the press itself caused, so that the next check sees only the moves.
  peers.Take();
  // Under 3 units nothing starts; at 3 the drag runs, taken by its own page,
  // then over nothing that takes it.
  input().Move({at.x + 1, at.y + 1});
  input().Move({at.x + 2, at.y});
  EXPECT_TRUE(peers.Take().empty());
  input().Move({at.x + 3, at.y});
  input().Move({600, 600});
  // Read once after both moves, so the order of the two cursors is checked as well.
  const std::vector<std::string> lines = peers.Take();
  EXPECT_EQ(lines, (std::vector<std::string>{"cursor 9075 0 0", "cursor 8957 0 0", "name 89820"}));
  input().Release(FrButtonLeft, {600, 600});
  // The drag's end gives the stack its own cursor back.
  EXPECT_EQ(peers.Take(), std::vector<std::string>{"cursor 134684 7 14"});
}

TEST_F(InvAccountTest, TheSeamAnswersWithTheWindow) {
  // The shared table of windows must hold this window's own procedure, as callers that go through
  // the table would otherwise open something else.
  EXPECT_EQ(GmWindows().InvAccountProc, InvAccountProcOwn);
}

}  // namespace
