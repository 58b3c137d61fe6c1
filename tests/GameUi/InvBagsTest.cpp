// The bag bar and the trash: the bar's slots follow the bags, its keys and
// the selected bag; drops on it become the bag requests or moves; the trash
// asks before it destroys, and never destroys what left meanwhile.
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/Controls/GmCtlItemImageApi.h"
#include "Game/Windows/Inventory/InvBagsApi.h"
#include "Client/Item/ItCliApi.h"
#include "support/TestAssert.h"
#include "support/gameui/InvKit.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

constexpr int32_t kBsChild = 52;
// Bag items: the pouch at bag slot 1 (empty), a bag at slot 2 (holding an
// item), a loose bag; items in the backpack; a shield worn (equipment slot 4).
constexpr uint32_t kBsPouch = 60, kBsBag = 61, kBsLoose = 62, kBsItem = 70, kBsStack = 71, kBsInBag = 72,
                   kBsWorn = 73;
constexpr uint32_t kBsPouchId = 9, kBsBagId = 11;

class InvBagsTest : public InvKit {
 protected:
  void SetUp() override {
    InvKit::SetUp();
    FrGetKeyMap(INV_BAGS_KEY_MAP, savedKeys_);
    Item(kBsPouch, {.type = 3});
    Bag(kBsPouch, 1, kBsPouchId, 5);
    Item(kBsBag, {.type = 3});
    Bag(kBsBag, 2, kBsBagId, 10);
    Item(kBsLoose, {.type = 3});
    Place(kBsLoose, kInvKitBackpack, 3);
    Item(kBsItem, {.type = 11});
    Place(kBsItem, kInvKitBackpack, 0);
    Item(kBsInBag, {.type = 11});
    Place(kBsInBag, kBsBagId, 0);
    Item(kBsStack, {.type = 11, .quantity = 4});
    Place(kBsStack, kInvKitBackpack, 1);
    Item(kBsWorn, {.type = 24});
    Place(kBsWorn, kInvKitEquipment, 4);
  }
  void TearDown() override {
    FrSetKeyMap(INV_BAGS_KEY_MAP, savedKeys_);
    InvKit::TearDown();
  }
  FrId MakeBar() {
    const FrId bar = view().Open(kBsChild, InvBagsProc);
    FrSetRect(bar, {100, 100}, {260, 56});
    Frame();
    for (uint32_t i = 0; i < INV_BAGS_SLOTS; ++i) FrAddHandler(FrGetChild(bar, int32_t(i)), Spy, 0);
    return bar;
  }
  static FrId SlotOf(FrId bar, uint32_t i) { return FrGetChild(bar, int32_t(i)); }
  static std::vector<uint32_t> Shown(FrId bar) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < INV_BAGS_SLOTS; ++i) {
      uint32_t item = 0;
      FrSendMsg(SlotOf(bar, i), GM_ITIMG_GET_ITEM, 0, reinterpret_cast<uintptr_t>(&item));
      out.push_back(item);
    }
    return out;
  }
  // The last value each bar slot got by `message` (since the spies went on).
  static std::vector<uint32_t> Last(FrId bar, uint32_t message) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < INV_BAGS_SLOTS; ++i) out.push_back(s_last[{SlotOf(bar, i), message}]);
    return out;
  }
  std::vector<std::string> Moves() {
    std::vector<std::string> out;
    for (const GameEvtKept& e : events.Events())
      if (const auto* move = e.RecordAs<GameEvtGmItemMove>())
        out.push_back(std::to_string(move->item) + " " + std::to_string(move->bag) + " " +
                      std::to_string(move->slot) + " " + std::to_string(move->split));
    events.Take();
    return out;
  }

 private:
  static uint32_t Spy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == INV_SLOT_MSG_EMPTY_IMAGE || msg->message == INV_SLOT_MSG_KEY)
      s_last[{msg->frameId, msg->message}] = uint32_t(p1);
    return FrCallNextProc(msg, p1, p2);
  }
  static inline std::map<std::pair<FrId, uint32_t>, uint32_t> s_last;
  uint32_t savedKeys_[INV_BAGS_KEY_MAP] = {};
};

TEST_F(InvBagsTest, SlotsFollowTheBagEventsKeysAndSelection) {
  const FrId bar = MakeBar();
  EXPECT_NE(FrGetChild(bar, INV_BAGS_CHILD_TRASH), 0u);
  EXPECT_EQ(Shown(bar), (std::vector<uint32_t>{0, kBsPouch, kBsBag, 0, 0}));
  // Swapped bags swap their slots; a removed bag empties its slot; an added one fills it.
  GameEvtInvBagsSwappedRec swap{kInvKitOwner, 1, 2};
  GameEvtSend<GameEvtInvBagsSwapped>(&swap);
  EXPECT_EQ(Shown(bar), (std::vector<uint32_t>{0, kBsBag, kBsPouch, 0, 0}));
  GameEvtInvBagRec removed{kInvKitOwner, 2};
  GameEvtSend<GameEvtInvBagRemoved>(&removed);
  GameEvtInvBagAttachedRec added{kInvKitOwner, 4, kBsLoose};
  GameEvtSend<GameEvtInvBagAttached>(&added);
  GameEvtInvBagAttachedRec foreign{kInvKitOwner + 1, 3, kBsLoose};
  GameEvtSend<GameEvtInvBagAttached>(&foreign);
  EXPECT_EQ(Shown(bar), (std::vector<uint32_t>{0, kBsBag, 0, 0, kBsLoose}));
  // The selected bag's slot shows cell 13; 21 selects none.
  FrSendMsg(bar, INV_BAGS_MSG_SELECTED, 2, 0);
  EXPECT_EQ(Last(bar, INV_SLOT_MSG_EMPTY_IMAGE), (std::vector<uint32_t>{10, 12, 13, 11, 12}));
  FrSendMsg(bar, INV_BAGS_MSG_SELECTED, INV_BAGS_NONE_SELECTED, 0);
  EXPECT_EQ(Last(bar, INV_SLOT_MSG_EMPTY_IMAGE), (std::vector<uint32_t>{10, 12, 11, 11, 12}));
  // Keys: the last entry mapping to each bag's code; none for 180; the fifth bag has no key.
  uint32_t keys[INV_BAGS_KEY_MAP] = {};
  keys[20] = 178, keys[30] = 178, keys[31] = 179, keys[40] = 181;
  FrSetKeyMap(INV_BAGS_KEY_MAP, keys);
  EXPECT_EQ(Last(bar, INV_SLOT_MSG_KEY), (std::vector<uint32_t>{30, 31, 0, 40, 0}));
  // A click asks the window to open the bag; a drag resting on a slot too.
  view().TakeCodes();
  FrNotifyParent(SlotOf(bar, 1), INV_SLOT_NOTIFY_CLICK, 0, 0);
  FrNotifyParent(SlotOf(bar, 3), INV_SLOT_NOTIFY_HOVER, 0, 0);
  EXPECT_EQ(view().TakeCodes(), (std::vector<uint32_t>{INV_BAGS_NOTIFY_OPEN, INV_BAGS_NOTIFY_HOVER}));
}

TEST_F(InvBagsTest, DropsBecomeBagRequestsOrMoves) {
  struct Row {
    const char* what;
    uint32_t item, slot, split;
    uint32_t request;           // message sent, 0 none
    std::vector<uint32_t> words;  // its words
    std::vector<std::string> moves;
  };
  const Row rows[] = {
      {"a placed bag on an empty slot: the bag slots swap", kBsPouch, 3, 0, 122, {1, 3}, {}},
      // Slot 255 ("anywhere") goes as 0: the byte holds the slot plus one, and
      // 256 fits no byte (the connection would refuse the message).
      {"a placed empty bag on an occupied slot: into that bag", kBsPouch, 2, 0, 131, {kBsPouch, kBsBagId, 0}, {}},
      {"a placed bag holding items on an occupied slot: swapped", kBsBag, 1, 0, 122, {2, 1}, {}},
      {"a loose bag on an empty slot: placed there", kBsLoose, 4, 0, 113, {kBsLoose, 5}, {}},
      {"a loose bag on an occupied slot: moved into the bag", kBsLoose, 1, 1, 0, {}, {"62 1 255 0"}},
      {"an item: moved into the bag", kBsItem, 2, 0, 0, {}, {"70 2 255 0"}},
      {"a stack with the split key", kBsStack, 2, 1, 0, {}, {"71 2 255 1"}},
      {"worn equipment: taken off into the bag", kBsWorn, 2, 0, 85, {4, 2, 255}, {}},
  };
  // The player's own character (player 3 on agent 30) holds the equipment.
  WsKitCore::Send(89, {{1, "3"}, {2, "30"}, {3, "0x100000"}, {4, "0"}, {5, "0"}, {6, "99"}, {7, "\"Hero\""}});
  MsCliContext* ms = MsCliGetContext();
  const uint32_t playerBefore = ms->playerNumber;
  ms->playerNumber = 3;
  const FrId bar = MakeBar();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    events.Take();
    SentIds();
    const InvSlotPlaceRec place{r.item, r.split};
    FrNotifyParent(SlotOf(bar, r.slot), INV_SLOT_NOTIFY_PLACE, reinterpret_cast<uintptr_t>(&place), 0);
    const std::vector<std::vector<uint32_t>> sent = r.request ? SentOf(r.request) : std::vector<std::vector<uint32_t>>{};
    if (r.request) {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(std::vector<uint32_t>(sent[0].begin(), sent[0].begin() + long(r.words.size())), r.words);
    }
    EXPECT_EQ(Moves(), r.moves);
  }
  ms->playerNumber = playerBefore;
}

class InvTrashTest : public InvBagsTest {
 protected:
  void SetUp() override {
    InvBagsTest::SetUp();
    source = MakeDragSource();
    trash = view().Open(kBsChild + 1, InvTrashProc);
    FrSetRect(trash, {100, 100}, {39, 48});
    Frame();
  }
  int32_t Over(uint32_t kind, uint32_t payload) { return HeldOver(source, kind, payload, {119, 124}); }
  void Drop(uint32_t kind, uint32_t payload) { DroppedAt(source, kind, &payload, sizeof payload, {119, 124}); }
  FrId Dialog() const { return FrGetChild(trash, INV_TRASH_CHILD_DIALOG); }
  // The player's answer: the dialog reports it and goes.
  void Answer(uint32_t result) {
    const FrId dialog = Dialog();
    FrNotifyParent(dialog, result, 0, 0);
    FrDestroy(dialog);
    Frame();
  }
  FrId source = 0, trash = 0;
};

TEST_F(InvTrashTest, TakesItemsAndEmptyBagsButNotTheBackpack) {
  EXPECT_EQ(LayerModels(trash, INV_TRASH_LAYER).size(), 1u);
  struct Row {
    const char* what;
    uint32_t kind, item;
    int32_t answer;
  };
  const Row rows[] = {
      {"an item", INV_DRAG_ITEM, kBsItem, 4},
      {"an empty placed bag", INV_DRAG_BAG, kBsPouch, 4},
      {"a loose bag", INV_DRAG_BAG, kBsLoose, 4},
      {"a bag holding items", INV_DRAG_BAG, kBsBag, 0},
      {"an apply drag", INV_DRAG_DYE, kBsItem, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(Over(r.kind, r.item), r.answer) << r.what;
}

TEST_F(InvTrashTest, DestroysOnlyWhatThePlayerConfirmed) {
  // The drop asks; OK destroys the stored item.
  Drop(INV_DRAG_ITEM, kBsItem);
  ASSERT_NE(Dialog(), 0u);
  EXPECT_EQ(FrGetAppValue(Dialog()), kBsItem);
  EXPECT_TRUE(SentOf(111).empty());
  Answer(DLG_MSG_RESULT_BUTTON5);
  EXPECT_EQ(SentOf(111), (std::vector<std::vector<uint32_t>>{{kBsItem}}));
  // Cancel sends nothing.
  Drop(INV_DRAG_ITEM, kBsStack);
  ASSERT_NE(Dialog(), 0u);
  Answer(DLG_MSG_RESULT_BUTTON2);
  EXPECT_TRUE(SentOf(111).empty());
  // The item leaving its slot meanwhile closes the question.
  Drop(INV_DRAG_ITEM, kBsStack);
  ASSERT_NE(Dialog(), 0u);
  MoveTo(kBsStack, kInvKitBackpack, 9);
  Frame();
  EXPECT_EQ(Dialog(), 0u);
  EXPECT_TRUE(SentOf(111).empty());
  // An item the item client no longer knows when OK comes: nothing sent, with a line.
  Drop(INV_DRAG_ITEM, kBsStack);
  ASSERT_NE(Dialog(), 0u);
  FrSetAppValue(Dialog(), 99);
  Answer(DLG_MSG_RESULT_BUTTON5);
  EXPECT_TRUE(SentOf(111).empty());
  EXPECT_TRUE(log.Has("InvTrash: item 99 is gone since the question; nothing destroyed"));
}

}  // namespace
