// The bag control: its title, its slots following the bag's events, its slots' reports
// become moves, book requests and uses, and its grid's columns and offsets.
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/Controls/GmCtlItemImageApi.h"
#include "Game/Windows/Inventory/InvBagApi.h"
#include "Client/Item/ItCliApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/TestAssert.h"
#include "support/gameui/InvKit.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

constexpr int32_t kBgChild = 50;
constexpr uint32_t kBgItemA = 30, kBgItemB = 31;
constexpr uint32_t kBgKeyFirstBag = 178;  // the key code of bag 0; bag i has 178 + i

class InvBagTest : public InvKit {
 protected:
  // The bag control of bag index `bag` under the game view, laid out.
  FrId MakeBag(uint32_t bag = 0, uint32_t style = INV_BAG_STYLE_PLAIN, Vec2 size = {211, 206}) {
    const FrId frame = view().Open(kBgChild, InvBagProc, bag, style);
    FrSetRect(frame, {100, 100}, size);
    Frame();
    return frame;
  }
  static FrId SlotOf(FrId bag, uint32_t slot) { return FrGetChild(bag, int32_t(slot) + INV_BAG_CHILD_FIRST_SLOT); }
  // The item each slot shows, by asking its icon.
  static std::vector<uint32_t> Shown(FrId bag, uint32_t slots) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < slots; ++i) {
      uint32_t item = 0;
      FrSendMsg(SlotOf(bag, i), GM_ITIMG_GET_ITEM, 0, reinterpret_cast<uintptr_t>(&item));
      out.push_back(item);
    }
    return out;
  }
  // The moves and uses broadcast since the last call, as text.
  std::vector<std::string> Asked() {
    std::vector<std::string> out;
    for (const GameEvtKept& e : events.Events()) {
      if (const auto* move = e.RecordAs<GameEvtGmItemMove>())
        out.push_back("move " + std::to_string(move->item) + " " + std::to_string(move->bag) + " " +
                      std::to_string(move->slot) + " " + std::to_string(move->split));
      if (const auto* use = e.RecordAs<GameEvtGmItemUse>())
        out.push_back("use " + std::to_string(use->item) + " " + std::to_string(use->agent));
    }
    events.Take();
    return out;
  }
};

TEST_F(InvBagTest, SlotsFollowTheBagsEvents) {
  Item(kBgItemA, {.type = 11});
  Item(kBgItemB, {.type = 11});
  Place(kBgItemA, kInvKitBackpack, 0);
  const FrId bag = MakeBag();
  ASSERT_NE(SlotOf(bag, 19), 0u);
  EXPECT_EQ(SlotOf(bag, 20), 0u);
  EXPECT_EQ(Shown(bag, 3), (std::vector<uint32_t>{kBgItemA, 0, 0}));
  Place(kBgItemB, kInvKitBackpack, 2);
  MoveTo(kBgItemA, kInvKitBackpack, 1);  // leaves slot 0
  EXPECT_EQ(Shown(bag, 3), (std::vector<uint32_t>{0, kBgItemA, kBgItemB}));
  // Another owner's events, or another bag's, change nothing.
  GameEvtInvItemSlotRec foreign{kInvKitOwner + 1, kBgItemB, 0, 0};
  GameEvtSend<GameEvtInvItemPlaced>(&foreign);
  GameEvtInvItemSlotRec otherBag{kInvKitOwner, kBgItemB, 3, 0};
  GameEvtSend<GameEvtInvItemPlaced>(&otherBag);
  EXPECT_EQ(Shown(bag, 3), (std::vector<uint32_t>{0, kBgItemA, kBgItemB}));
  // A slot beyond the bag's copy: fetched again and made again, with a line.
  view().TakeCodes();
  GameEvtInvItemSlotRec beyond{kInvKitOwner, kBgItemB, 0, 25};
  GameEvtSend<GameEvtInvItemPlaced>(&beyond);
  EXPECT_TRUE(log.Has("InvBag item placed (item 31, bag 0, slot 25): a slot beyond the bag's 20; fetched again"));
  EXPECT_EQ(view().TakeCodes(), std::vector<uint32_t>{INV_BAG_NOTIFY_REBUILT});
  EXPECT_EQ(Shown(bag, 3), (std::vector<uint32_t>{0, kBgItemA, kBgItemB}));
  // Removing the bag ends the control.
  GameEvtInvBagRec removedOther{kInvKitOwner, 1};
  GameEvtSend<GameEvtInvBagRemoved>(&removedOther);
  EXPECT_TRUE(FrExists(bag));
  GameEvtInvBagRec removed{kInvKitOwner, 0};
  GameEvtSend<GameEvtInvBagRemoved>(&removed);
  EXPECT_FALSE(FrExists(bag));
}

// What each slot was told since the spies went on: its item (82), its
// highlight (83) and its paints.
struct InvBgSlotLog {
  std::vector<uint32_t> items, highlights;
  uint32_t paints = 0;
};
std::map<FrId, InvBgSlotLog> s_invBgLog;
uint32_t InvBgSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  InvBgSlotLog& log = s_invBgLog[msg->frameId];
  if (msg->message == INV_SLOT_MSG_ITEM) log.items.push_back(uint32_t(p1));
  if (msg->message == INV_SLOT_MSG_HIGHLIGHT) log.highlights.push_back(uint32_t(p1));
  if (msg->message == FR_MSG_PAINT_LAYERS) ++log.paints;
  return FrCallNextProc(msg, p1, p2);
}

TEST_F(InvBagTest, TheEventTable) {
  Item(kBgItemA, {.type = 11});
  Item(kBgItemB, {.type = 11});
  Place(kBgItemA, kInvKitBackpack, 0);
  Place(kBgItemB, kInvKitBackpack, 5);
  const FrId bag = MakeBag();
  auto spy = [&] {
    s_invBgLog.clear();
    for (uint32_t i = 0; i < kInvKitBackpackSlots; ++i) FrAddHandler(SlotOf(bag, i), InvBgSpy, 0);
  };
  auto told = [&](uint32_t slot) -> InvBgSlotLog& { return s_invBgLog[SlotOf(bag, slot)]; };
  spy();
  // An item changed: only the slots holding it are set again.
  GameEvtSend<GameEvtItemChanged>(kBgItemB);
  EXPECT_EQ(told(5).items, std::vector<uint32_t>{kBgItemB});
  EXPECT_TRUE(told(0).items.empty());
  // The bag compacted: every slot set again.
  GameEvtInvBagRec compacted{kInvKitOwner, 0};
  GameEvtSend<GameEvtInvBagCompacted>(&compacted);
  EXPECT_EQ(told(0).items.size(), 1u);
  EXPECT_EQ(told(19).items, std::vector<uint32_t>{0});
  // Trade highlights on and off, for the slots of that item only.
  GameEvtTradeItemRec offered{kBgItemA};
  GameEvtSend<GameEvtTradeItemAdded>(&offered);
  GameEvtSend<GameEvtTradeItemRemoved>(&offered);
  EXPECT_EQ(told(0).highlights, (std::vector<uint32_t>{1, 0}));
  EXPECT_TRUE(told(5).highlights.empty());
  // Preference 88 repaints every slot; another preference none.
  Frame();
  s_invBgLog.clear();
  PrSetBool(87, PrGetBool(87) ? 0 : 1);
  PrSetBool(87, PrGetBool(87) ? 0 : 1);
  Frame();
  EXPECT_EQ(told(3).paints, 0u);
  PrSetBool(88, PrGetBool(88) ? 0 : 1);
  Frame();
  for (uint32_t slot : {0u, 7u, 19u}) EXPECT_GT(told(slot).paints, 0u) << slot;
  // Resized: the slots made again and the parent told (code 7).
  view().TakeCodes();
  const FrId before = SlotOf(bag, 0);
  GameEvtInvBagResizedRec resized{kInvKitOwner, 0, kInvKitBackpackSlots};
  GameEvtSend<GameEvtInvBagResized>(&resized);
  EXPECT_NE(SlotOf(bag, 0), before);
  EXPECT_EQ(view().TakeCodes(), std::vector<uint32_t>{INV_BAG_NOTIFY_REBUILT});
  EXPECT_EQ(Shown(bag, 6), (std::vector<uint32_t>{kBgItemA, 0, 0, 0, 0, kBgItemB}));
}

// The nine-grid background on layer 5, except in a continuous grid.
TEST_F(InvBagTest, TheBackgroundIsOnLayer5OutsideAContinuousGrid) {
  const FrId plain = MakeBag();
  EXPECT_EQ(LayerModels(plain, 5).size(), 1u);
  FrDestroy(plain);
  const FrId grid = MakeBag(0, INV_BAG_STYLE_PLAIN | INV_BAG_STYLE_CONTINUOUS);
  EXPECT_EQ(LayerModels(grid, 5).size(), 0u);
}

TEST_F(InvBagTest, SwappingTheBagEndsIt) {
  const FrId bag = MakeBag();
  GameEvtInvBagsSwappedRec swap{kInvKitOwner, 2, 0};
  GameEvtSend<GameEvtInvBagsSwapped>(&swap);
  EXPECT_FALSE(FrExists(bag));
}

// A carried bag's title is its bag item's name, with the name of the key
// mapped to 178 + its index beside it; every key map (63) sets both again:
// an unbound key leaves the name alone, a renamed bag shows its new name.
TEST_F(InvBagTest, TheTitleIsTheBagsNameAndItsKey) {
  Item(kBgItemA, {.type = 3});
  Bag(kBgItemA, 1, 9, 5);
  BindKey(kBgKeyFirstBag + 1, 0);
  const FrId bag = MakeBag(1);
  const std::string name = Title(bag);
  EXPECT_FALSE(name.empty());
  EXPECT_EQ(TitleKey(bag), "") << "no key for bag 1 yet";

  const std::string renamed = "\"\\u0102\"";
  struct Step {
    const char* what;
    uint32_t code, key;  // the key map's change: `key` bound to `code`, or the code's keys unbound
    bool rename;         // the bag item renamed first
    uint32_t shown;      // the key whose name shows, 0 none
  } steps[] = {
      {"a key for bag 1", kBgKeyFirstBag + 1, 40, false, 40},
      {"another key for bag 1", kBgKeyFirstBag + 1, 41, false, 41},
      {"a key for bag 0: bag 1 keeps its own", kBgKeyFirstBag, 42, false, 41},
      {"bag 1's key unbound", kBgKeyFirstBag + 1, 0, false, 0},
      {"renamed, then a key again", kBgKeyFirstBag + 1, 43, true, 43},
  };
  for (const Step& k : steps) {
    SCOPED_TRACE(k.what);
    if (k.rename) {
      std::vector<LoopbackFieldValue> details = Fields({kBgItemA, 0, 1});
      details.push_back({4, renamed});
      WsKitCore::Send(356, details);
    }
    BindKey(k.code, k.key);
    EXPECT_EQ(Title(bag), k.rename ? std::string("2{}") : name);
    EXPECT_EQ(TitleKey(bag), k.shown ? GmTextSpy(ConstGetKeyName(k.shown)) : "");
  }
}

TEST_F(InvBagTest, SlotReportsBecomeMovesAndRequests) {
  Item(kBgItemA, {.type = 11, .quantity = 1});
  Item(kBgItemB, {.type = 11, .quantity = 2});
  const FrId bag = MakeBag();
  events.Take();
  struct Row {
    uint32_t item, split;
    std::string asked;
  };
  const Row rows[] = {
      {kBgItemA, 0, "move 30 0 4 0"},
      {kBgItemA, 1, "move 30 0 4 0"},
      {kBgItemB, 0, "move 31 0 4 0"},
      {kBgItemB, 1, "move 31 0 4 1"},
  };
  for (const Row& r : rows) {
    const InvSlotPlaceRec place{r.item, r.split};
    FrNotifyParent(SlotOf(bag, 4), INV_SLOT_NOTIFY_PLACE, reinterpret_cast<uintptr_t>(&place), 0);
    EXPECT_EQ(Asked(), std::vector<std::string>{r.asked}) << r.item << " split " << r.split;
  }
  const InvSlotPlaceRec anywhere{kBgItemB, 1};
  FrSendMsg(bag, INV_BAG_MSG_ADD, reinterpret_cast<uintptr_t>(&anywhere), 0);
  EXPECT_EQ(Asked(), std::vector<std::string>{"move 31 0 255 1"});
  // A book page taken out to slot 6, and a drag that ended.
  const InvBookDragRec page{kBgItemA, 3};
  FrNotifyParent(SlotOf(bag, 6), INV_SLOT_NOTIFY_BOOK, reinterpret_cast<uintptr_t>(&page), 0);
  ASSERT_EQ(SentOf(109).size(), 1u);
  EXPECT_EQ(SentOf(109).size(), 0u);
  view().TakeCodes();
  FrNotifyParent(SlotOf(bag, 6), INV_SLOT_NOTIFY_DRAG_ENDED, 0, 0);
  EXPECT_EQ(view().TakeCodes(), std::vector<uint32_t>{INV_BAG_NOTIFY_DRAG_ENDED});
}

TEST_F(InvBagTest, DoubleClicksUseTheItemByItsKind) {
  const uint32_t kUse = 0x1000000;
  struct Row {
    const char* what;
    InvKitItem item;
    std::vector<std::string> asked;
    uint32_t request;         // a message sent to the server, 0 none
    std::string sound;        // "" none
    bool drag;
  };
  const Row rows[] = {
      {"an item of a class: equipped on the answered agent", {.type = 2}, {"use 40 44"}, 0, "", false},
      {"a loose bag: into the first free bag slot", {.type = 3}, {}, 113, "", false},
      {"a consumable", {.type = 9, .flags = kUse}, {}, 132, "", false},
      {"a component: its apply drag", {.type = 8, .flags = kUse}, {}, 0, "", true},
      {"a dye of a colour: its cursor tinted", {.type = 10, .flags = kUse}, {}, 0, "sound 91633", true},
      {"a type-21 item", {.type = 21, .flags = kUse}, {}, 0, "", true},
      {"a kit of 606 = 1", {.type = 29, .flags = kUse, .mods = {InvKitMod(606, 1)}}, {}, 0, "sound 91621", true},
      {"a salvage kit of 606 = 2", {.type = 29, .flags = kUse, .mods = {InvKitMod(606, 2)}}, {}, 0, "sound 91621", true},
      {"a salvage kit", {.type = 29, .flags = kUse, .mods = {InvKitMod(606, 3)}}, {}, 0, "sound 91621", true},
      {"a salvage kit of 606 = 6", {.type = 29, .flags = kUse, .mods = {InvKitMod(606, 6)}}, {}, 0, "sound 91621", true},
      {"a kit of another value", {.type = 29, .flags = kUse, .mods = {InvKitMod(606, 4)}}, {}, 0, "sound 91621", true},
      {"a dye of the default colour (an empty dye list)", {.type = 10, .flags = kUse | 0x20000000}, {}, 0, "sound 91633", true},
      {"a kit of 606 = 7: used", {.type = 29, .flags = kUse, .mods = {InvKitMod(606, 7)}}, {}, 132, "", false},
      {"a kit without 606: nothing", {.type = 29, .flags = kUse}, {}, 0, "", false},
      {"something else", {.type = 11}, {}, 0, "", false},
  };
  view().equipTarget = 44;
  uint32_t id = 40, slot = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Item(id, r.item);
    Place(id, kInvKitBackpack, slot);
    const FrId bag = MakeBag();
    events.Take();
    SentIds();
    peers.Take();
    FrNotifyParent(SlotOf(bag, slot), INV_SLOT_NOTIFY_DOUBLE, 0, 0);
    input().Move({600, 600});  // a running drag shows its cursor feedback
    std::vector<std::string> asked = r.asked;
    for (std::string& s : asked) s.replace(s.find("40"), 2, std::to_string(id));
    EXPECT_EQ(Asked(), asked);
    const std::vector<uint32_t> sent = SentIds();
    EXPECT_EQ(sent, r.request ? std::vector<uint32_t>{r.request} : std::vector<uint32_t>{});
    std::vector<std::string> sounds;
    bool dragged = false;
    for (const std::string& line : peers.Take()) {
      if (line.rfind("sound", 0) == 0) sounds.push_back(line);
      dragged |= line.rfind("cursor", 0) == 0 && line != "cursor 134684 7 14";
    }
    EXPECT_EQ(sounds, r.sound.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.sound});
    EXPECT_EQ(dragged, r.drag);
    FrCancelDrag();
    FrDestroy(bag);
    ++id, ++slot;
  }
}

TEST_F(InvBagTest, TheGridsColumnsOffsetsAndSizes) {
  EXPECT_EQ(InvBagColumns(0, 500), 5u);
  EXPECT_EQ(InvBagColumns(INV_BAG_STYLE_FIT, 200), 5u);
  EXPECT_EQ(InvBagColumns(INV_BAG_STYLE_FIT, 300), 7u);
  const FrId bag = MakeBag(0, INV_BAG_STYLE_PLAIN, {211, 206});
  // Slots at (4 + 41 c, y), 39 x 48, rows 50 apart from the top less the margin of 4.
  EXPECT_FLOAT_EQ(GmPosIn(SlotOf(bag, 0)).x, 4);
  EXPECT_FLOAT_EQ(GmPosIn(SlotOf(bag, 0)).y, 206 - 4 - 48);
  EXPECT_FLOAT_EQ(GmPosIn(SlotOf(bag, 6)).x, 45);
  EXPECT_FLOAT_EQ(GmPosIn(SlotOf(bag, 6)).y, 206 - 4 - 48 - 50);
  EXPECT_FLOAT_EQ(GmSizeOf(SlotOf(bag, 6)).x, 39);
  EXPECT_FLOAT_EQ(GmSizeOf(SlotOf(bag, 6)).y, 48);
  const Vec2 preferred = InvBagPreferredSize(INV_BAG_STYLE_PLAIN, 0, 20, 500);
  EXPECT_FLOAT_EQ(preferred.x, 41 * 5 + 6);
  EXPECT_FLOAT_EQ(preferred.y, 50 * 4 + 6);
  EXPECT_FLOAT_EQ(InvBagPreferredSize(0, 0, 0, 500).y, 1) << "no slots";
  // A continuous grid: bags of 20 and 5 slots in 7 columns.
  Item(kBgItemA, {.type = 3});
  Bag(kBgItemA, 1, 9, 5);
  const uint32_t grid = INV_BAG_STYLE_FIT | INV_BAG_STYLE_CONTINUOUS;
  EXPECT_EQ(InvBagOffset(grid, 1, 7), 6u);
  EXPECT_EQ(InvBagOffset(INV_BAG_STYLE_FIT, 1, 7), 0u);
  const Vec2 second = InvBagPreferredSize(grid, 1, 5, 300);
  EXPECT_FLOAT_EQ(second.x, 41 * 7 + 6);
  EXPECT_FLOAT_EQ(second.y, 50) << "one row, no margins";
  FrDestroy(bag);
  const FrId continued = MakeBag(1, INV_BAG_STYLE_PLAIN | grid, {293, 50});
  EXPECT_FLOAT_EQ(GmPosIn(SlotOf(continued, 0)).x, 4 + 41 * 6) << "column 6 of the row before";
  EXPECT_FLOAT_EQ(GmPosIn(SlotOf(continued, 1)).x, 4);
}

}  // namespace
