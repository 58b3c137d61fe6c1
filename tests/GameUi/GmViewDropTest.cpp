// What things dragged onto the game view's world do: the drop query's
// answers by drag kind, the drops of gold and items with their dialogs, and
// the item events of windows.
#include "Base/rtl/TimeApi.h"
#include "Engine/Text/TextApi.h"
#include "Client/Item/ItCliInternal.h"
#include "support/gameui/GmSeamRecorder.h"
#include "support/gameui/GmViewMouseKit.h"

#include <gtest/gtest.h>

namespace {

// Item ids are offsets from kDropTestItem: +1 is a second item that some tests create, and +9 is
// never created, so 709 stands for an item that is gone.
constexpr uint32_t kDropTestAgent = 50;
constexpr uint32_t kDropTestItem = 700;

using DropTestWords = std::vector<std::vector<uint32_t>>;

// The helpers skip the mouse: Query and Drop hand a finished drag record straight to the view's
// functions, and Notify plays a dialog's part by sending its code to the view. What a drop caused
// is then read from SentOf or from which child is open.
class GmViewDropTest : public GmViewMouseKit {
 protected:
  // An item of the item client with a quantity and flag word.
  static void Item(uint32_t id, uint32_t quantity, uint32_t flags = 0) {
    // The flag word goes in here and the quantity with the next call, so an item needs both before
    // a drop can be judged.
    ItCliItemSet(id, 1, 2, 0, 0, 0, 0, flags, 0, nullptr);
    ItCliItemSetDetails(id, 0, quantity, TextFromId(5000), 0, nullptr);
  }
  static int32_t Query(uint32_t kind, const void* payload) {
    // The preset shows through when the view writes no answer, which is how the tables expect -1.
    int32_t answer = -1;
    // The record carries the address of a local, so the answer has to be written before
    // GmViewDropQuery returns.
    const FrDragMsgRec rec{0.1f, 0.2f, kind, payload, reinterpret_cast<uintptr_t>(&answer), 0, 0};
    GmViewDropQuery(GmViewGetFrame(), &rec);
    return answer;
  }
  // The caller chooses the answer the query is supposed to have given: 5 for an accepted drop, 0
  // for a refused one. Nothing runs the query first.
  static void Drop(uint32_t kind, const void* payload, int32_t answer) {
    const FrDragMsgRec rec{0.1f, 0.2f, kind, payload, reinterpret_cast<uintptr_t>(&answer), 0, 0};
    GmViewDrop(GmViewGetFrame(), &rec);
  }
  // The id itself travels as the pointer value, 700 as address 700, so such a payload must never
  // be dereferenced.
  static const void* Object(uint32_t id) { return reinterpret_cast<const void*>(uintptr_t(id)); }
  // The view's child `id` notifies it.
  void Notify(uint32_t id, uint32_t code, uintptr_t p1) {
    // A fatal assertion leaves only this helper. A missing dialog fails here without notifying
    // frame 0, and the calling test runs on.
    ASSERT_NE(Child(id), 0u);
    FrNotifyParent(Child(id), code, p1, 0);
  }
};

// ---- Drops ---------------------------------------------------------------------------------

TEST_F(GmViewDropTest, TheDropQueryAnswersByDragKindAndPlace) {
  Item(kDropTestItem, 1);
  Item(kDropTestItem + 1, 1, 0x100);
  // Only the last word differs: 3 gives answer 5 in an outpost, 8 leaves -1. The cases keep
  // pointers to these arrays, so they must outlive the loop.
  const uint32_t skillOffBar[3] = {12, kOwnAgent, 3}, skillOutside[3] = {12, kOwnAgent, 8};
  struct Case {
    const char* name;
    uint32_t kind;
    const void* payload;
    uint32_t instanceType;
    bool cinematic;
    int32_t answer;
  } cases[] = {
      {"kind 0", 0, nullptr, 0, false, 1},
      {"gold explorable", 3, nullptr, 1, false, 5},
      {"gold in an outpost", 3, nullptr, 0, false, 0},
      {"gold in a cinematic", 3, nullptr, 1, true, 0},
      {"item explorable", 5, Object(kDropTestItem), 1, false, 5},
      {"item with flag 0x100", 5, Object(kDropTestItem + 1), 1, false, 0},
      {"item in an outpost", 5, Object(kDropTestItem), 0, false, 0},
      {"an item that is gone", 5, Object(kDropTestItem + 9), 1, false, 0},
      {"equipped item", 6, Object(kDropTestItem), 1, false, 5},
      {"equipped item in an outpost", 6, Object(kDropTestItem), 0, false, 0},
      {"kind 7", 7, nullptr, 0, false, 5},
      {"skill off a bar in an outpost", 8, skillOffBar, 0, false, 5},
      {"skill from outside a bar", 8, skillOutside, 0, false, -1},
      {"skill off a bar explorable", 8, skillOffBar, 1, false, -1},
      {"kind 9", 9, nullptr, 0, false, 9},
      {"kind 10", 10, nullptr, 0, false, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Map type and cinematic are both set for every case, so none inherits them from the one
    // before.
    OnMap(kGmViewKitMap, c.instanceType);
    world().cinematic = c.cinematic;
    EXPECT_EQ(Query(c.kind, c.payload), c.answer);
  }
}

// A drop of kind 0 goes on to the compass with its record.
uint32_t g_dropTestCompassDrops = 0;
// Kept for comparing addresses only; the record lives on the test's stack.
const void* g_dropTestCompassRecord = nullptr;
uint32_t GmDropTestCompassProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // The comma keeps both assignments under the if, so other messages change neither global.
  if (msg->message == 70) ++g_dropTestCompassDrops, g_dropTestCompassRecord = reinterpret_cast<const void*>(p1);
  return GmViewPlaceholderProc(msg, p1, p2);
}

TEST_F(GmViewDropTest, AKindZeroDropGoesToTheCompass) {
  // The child id has to be free, so that a lookup of the compass finds the counting frame created
  // next.
  if (const FrId compass = Child(GM_CHILD_COMPASS)) FrDestroy(compass);
  FrCreate(gameView(), 0, int32_t(GM_CHILD_COMPASS), GmDropTestCompassProc, 0, nullptr);
  // Reset after the frame is created, so only messages from the drop itself count.
  g_dropTestCompassDrops = 0;
  int32_t answer = 1;
  // Built here and not through Drop, because the test compares the record's own address.
  const FrDragMsgRec rec{0.1f, 0.2f, 0, nullptr, reinterpret_cast<uintptr_t>(&answer), 0, 0};
  GmViewDrop(gameView(), &rec);
  EXPECT_EQ(g_dropTestCompassDrops, 1u);
  EXPECT_EQ(g_dropTestCompassRecord, &rec);
}

// Kind 15 picks the agent under the cursor with the drop filter: only a
// kind-512 agent with its flag 0x4 takes it.
TEST_F(GmViewDropTest, KindFifteenIsTakenOnlyByAnAgentThatTakesDrops) {
  Agent(kDropTestAgent);
  struct Case {
    uint32_t pick, kind, gadgetFlags;
    int32_t answer;
  } cases[] = {{kDropTestAgent, 512, 0x4, 15}, {kDropTestAgent, 512, 0x2, 0}, {kDropTestAgent, 219, 0x4, 0},
               {0, 512, 0x4, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // Clears earlier calls, so the check below sees this query's pick alone.
    world().lines.clear();
    world().pick = c.pick, world().kind = c.kind;
    AvRecorder::Get().Edit(kDropTestAgent)->gadgetType = c.gadgetFlags;
    EXPECT_EQ(Query(15, Object(99)), c.answer);
    // The pick is made at the record's own position, and also when it finds nobody, as in the last
    // case, where the answer stays -1.
    EXPECT_EQ(world().Calls("AvPickAgentAt"), std::vector<std::string>({"AvPickAgentAt 0x2000200 (0.1, 0.2)"}));
    EXPECT_EQ(State().flags & (GM_VIEW_CURSOR_OVER_VIEW | GM_VIEW_DROP_PICKING),
              GM_VIEW_CURSOR_OVER_VIEW | GM_VIEW_DROP_PICKING);
  }
}

TEST_F(GmViewDropTest, AStackAsksHowManyAndDropsThatManyOnAnExplorableMap) {
  GmSeamRecorder seam({"GmItemSplitProc"});
  Item(kDropTestItem, 10);
  OnMap(kGmViewKitMap, 1);
  Drop(5, Object(kDropTestItem), 5);
  ASSERT_NE(Child(GM_CHILD_ITEM_AMOUNT), 0u);
  // SentOf also takes the messages out, so each later check covers only what was sent since the
  // previous one.
  EXPECT_TRUE(SentOf(50).empty());
  const GmItemSplitAnswer three{kDropTestItem, 3};
  Notify(GM_CHILD_ITEM_AMOUNT, 6, reinterpret_cast<uintptr_t>(&three));
  EXPECT_EQ(SentOf(50), DropTestWords({{kDropTestItem, 3}}));
  // Only on an explorable map, and only while the item is there.
  OnMap(kGmViewKitMap, 0);
  Notify(GM_CHILD_ITEM_AMOUNT, 6, reinterpret_cast<uintptr_t>(&three));
  OnMap(kGmViewKitMap, 1);
  const GmItemSplitAnswer gone{kDropTestItem + 9, 3};
  Notify(GM_CHILD_ITEM_AMOUNT, 6, reinterpret_cast<uintptr_t>(&gone));
  EXPECT_TRUE(SentOf(50).empty());
}

// A single item drops at once, unless a trade happened within the last
// minute (text 1112) or a trade window is busy (text 1111): then it asks, and
// the confirmation drops it.
TEST_F(GmViewDropTest, ASingleItemDropsAtOnceOrAsksAfterATrade) {
  Item(kDropTestItem, 1);
  OnMap(kGmViewKitMap, 1);
  // Puts a full minute on the clock, so the start of the test can't pass for a recent trade.
  AdvanceMs(60000);
  Drop(6, Object(kDropTestItem), 5);
  EXPECT_EQ(SentOf(50), DropTestWords({{kDropTestItem, 1}}));
  EXPECT_EQ(Child(GM_CHILD_DROP_CONFIRM), 0u);

  // 59 seconds ago is one second inside the minute, so the same item now asks.
  State().lastTradePromptMs = TimeGetMs() - 59000;
  Drop(5, Object(kDropTestItem), 5);
  EXPECT_TRUE(SentOf(50).empty());
  ASSERT_NE(Child(GM_CHILD_DROP_CONFIRM), 0u);
  // The confirmation's notification carries no item, so the dialog's app value has to hold it.
  EXPECT_EQ(FrGetAppValue(Child(GM_CHILD_DROP_CONFIRM)), kDropTestItem);
  Notify(GM_CHILD_DROP_CONFIRM, 9, 0);
  EXPECT_TRUE(SentOf(50).empty()) << "the other button only closes";
  Notify(GM_CHILD_DROP_CONFIRM, 11, 0);
  EXPECT_EQ(SentOf(50), DropTestWords({{kDropTestItem, 1}}));
}

// A trade window that answers message 71 with a non-zero word is busy.
uint32_t GmDropTestBusyTradeProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == 71 && p1) *reinterpret_cast<uint32_t*>(p1) = 1;
  return GmViewPlaceholderProc(msg, p1, p2);
}

TEST_F(GmViewDropTest, ABusyTradeWindowMakesADropAsk) {
  Item(kDropTestItem, 1);
  OnMap(kGmViewKitMap, 1);
  // Rules out the recent trade as the reason for asking, which leaves the busy window.
  AdvanceMs(60000);
  FrCreate(gameView(), 0, int32_t(GM_CHILD_WINDOW_FIRST + 53), GmDropTestBusyTradeProc, 0, nullptr);
  Drop(5, Object(kDropTestItem), 5);
  EXPECT_TRUE(SentOf(50).empty());
  EXPECT_NE(Child(GM_CHILD_DROP_CONFIRM), 0u);
}

// Gold: none carried drops nothing, 1 drops at once, more asks how much.
TEST_F(GmViewDropTest, GoldDropsOneAtOnceAndAsksForMore) {
  GmSeamRecorder seam({"GmGoldSplitProc"});
  OnMap(kGmViewKitMap, 1);
  ASSERT_TRUE(ItCliInvCreate(1, 0));
  struct Case {
    uint32_t carried;
    DropTestWords sent;
    bool asks;
  } cases[] = {{0, {}, false}, {1, {{1}}, false}, {2, {}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.carried);
    CInventory* inv = ItCliInvFind(1);
    // Adds the difference to what is carried now: from 1 to 2 it adds 1. The signed casts let the
    // difference be negative.
    ItCliInvAddCarriedGold(inv, int32_t(c.carried) - int32_t(ItCliGetCarriedGold()));
    Drop(3, nullptr, 5);
    Drop(3, nullptr, 0);  // refused by the query: nothing
    EXPECT_EQ(SentOf(53), c.sent);
    // The asking case must come last: its dialog stays open and is answered after the loop.
    EXPECT_EQ(Child(GM_CHILD_GOLD_AMOUNT) != 0, c.asks);
  }
  // Here the amount itself is the parameter, not a pointer to a GmItemSplitAnswer as with items.
  Notify(GM_CHILD_GOLD_AMOUNT, 6, 2);
  EXPECT_EQ(SentOf(53), DropTestWords({{2}}));
  ItCliInvDestroy(1);
}

// ---- Item events ----------------------------------------------------------------------------

TEST_F(GmViewDropTest, ItemEventsUseMoveOrAskForTheAmount) {
  GmSeamRecorder seam({"GmItemUseOnAgent", "GmItemMove", "GmItemSplitProc"});
  Item(kDropTestItem, 10);
  Item(kDropTestItem + 1, 1);
  GameEvtGmItemUseRec use{kDropTestItem, kOwnAgent};
  GameEvtSend<GameEvtGmItemUse>(&use);
  // Rule 1: other windows may send an item that went meanwhile.
  GameEvtGmItemUseRec none{0, kOwnAgent};
  GameEvtSend<GameEvtGmItemUse>(&none);
  EXPECT_EQ(seam.CallsOf("GmItemUseOnAgent"), std::vector<std::string>({"700, 30"}));

  struct Case {
    const char* name;
    uint32_t item, split;
    const char* moved;
    bool asks;
  } cases[] = {
      {"whole stack", kDropTestItem, 0, "700, 10, 2, 5", false},
      {"a stack of one with the split flag", kDropTestItem + 1, 1, "701, 1, 2, 5", false},
      {"an item that is gone", kDropTestItem + 9, 1, "", false},
      {"split", kDropTestItem, 1, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seam.calls.clear();
    GameEvtGmItemMoveRec move{c.item, 2, 5, c.split};
    GameEvtSend<GameEvtGmItemMove>(&move);
    // An empty string expects no move. A move without a split carries the whole quantity, 10 for
    // item 700, then the destination 2, 5.
    EXPECT_EQ(seam.CallsOf("GmItemMove"), *c.moved ? std::vector<std::string>{c.moved} : std::vector<std::string>{});
    EXPECT_EQ(Child(GM_CHILD_MOVE_AMOUNT) != 0, c.asks);
  }
  EXPECT_EQ(seam.CallsOf("GmItemSplitProc").back(), "71") << "the dialog holds the destination";
  seam.calls.clear();
  const GmItemSplitAnswer four{kDropTestItem, 4};
  Notify(GM_CHILD_MOVE_AMOUNT, 6, reinterpret_cast<uintptr_t>(&four));
  // The answer names only item and amount. The 2, 5 must have been kept since the event, whose
  // record went out of scope with the loop.
  EXPECT_EQ(seam.CallsOf("GmItemMove"), std::vector<std::string>({"700, 4, 2, 5"}));
}

}  // namespace
