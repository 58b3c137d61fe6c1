// The game view's interaction with a selected agent: the core action it
// performs, the attack flag, the key interaction's ping, the quick-click hint;
// and what things dragged onto the world do: the drop query's answers, the
// drops of gold and items with their dialogs, and the item events of windows.
#include "Base/rtl/TimeApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Text/TextApi.h"
#include "Item/ItCliInternal.h"
#include "support/gameui/GmSeamRecorder.h"
#include "support/gameui/GmViewMouseKit.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kInteractAgent = 50;
constexpr uint32_t kInteractItem = 700;

using InteractWords = std::vector<std::vector<uint32_t>>;

class GmViewInteractTest : public GmViewMouseKit {
 protected:
  void SetUp() override {
    GmViewMouseKit::SetUp();
    Agent(kInteractAgent);
  }
  void Select(uint32_t flags, uint32_t agent = kInteractAgent) {
    GameEvtGmSelectAgentRec rec{flags, agent};
    GameEvtSend<GameEvtGmSelectAgent>(&rec);
  }
  // An item of the item client with a quantity and flag word.
  static void Item(uint32_t id, uint32_t quantity, uint32_t flags = 0) {
    ItCliItemSet(id, 1, 2, 0, 0, 0, 0, flags, 0, nullptr);
    ItCliItemSetDetails(id, 0, quantity, TextFromId(5000), 0, nullptr);
  }
  static int32_t Query(uint32_t kind, const void* payload) {
    int32_t answer = -1;
    const FrDragMsgRec rec{0.1f, 0.2f, kind, payload, reinterpret_cast<uintptr_t>(&answer), 0, 0};
    GmViewDropQuery(GmViewGetFrame(), &rec);
    return answer;
  }
  static void Drop(uint32_t kind, const void* payload, int32_t answer) {
    const FrDragMsgRec rec{0.1f, 0.2f, kind, payload, reinterpret_cast<uintptr_t>(&answer), 0, 0};
    GmViewDrop(GmViewGetFrame(), &rec);
  }
  static const void* Object(uint32_t id) { return reinterpret_cast<const void*>(uintptr_t(id)); }
  // The view's child `id` notifies it.
  void Notify(uint32_t id, uint32_t code, uintptr_t p1) {
    ASSERT_NE(Child(id), 0u);
    FrNotifyParent(Child(id), code, p1, 0);
  }
  // A map of the constant tables whose mission record counts quick clicks.
  static uint32_t ClickCountingMap() {
    for (uint32_t map = 1; map <= 876; ++map)
      if (const ConstMissionRec* m = ConstGetMission(map))
        if ((m->words[2] == 7 || m->words[2] == 11) && !(m->words[4] & 0x40000)) return map;
    return 0;
  }
};

// Interaction as a table: what a click or a key interaction with the agent
// does, by the agent's kind, stance, core action kind and the attack flag.
TEST_F(GmViewInteractTest, InteractingPerformsTheCoreActionOrPings) {
  struct Case {
    const char* name;
    uint32_t flags;  // of the selection; 0x100 marks an attack through GmViewInteract
    uint32_t kind, stance, core, announce, dead;
    const char* perform;  // "kind, agent, quiet", or "" for none
    InteractWords pings;
  } cases[] = {
      {"click on a character of stance 2 only selects", 2, 219, 2, 0, 0, 0, "", {}},
      {"click on a character of stance 3 interacts", 2, 219, 3, 2, 0, 0, "2, 50, 1", {}},
      {"click on another kind ignores the stance", 2, 512, 2, 2, 0, 0, "2, 50, 1", {}},
      {"key interaction is not quiet", 0, 219, 2, 3, 0, 0, "3, 50, 0", {}},
      {"modifier without a click is a key interaction", 1, 219, 2, 3, 0, 0, "3, 50, 0", {}},
      {"attack turns kind 0 into 1", 0x100, 0, 0, 0, 0, 0, "1, 50, 0", {}},
      {"attack turns kind 5 into 1", 0x100, 0, 0, 5, 0, 0, "1, 50, 0", {}},
      {"attack keeps kind 4", 0x100, 0, 0, 4, 0, 0, "4, 50, 0", {}},
      {"kind 6 by click does nothing", 2, 0, 0, 6, 1, 0, "", {}},
      {"kind 6 by key without the announce key does nothing", 0, 0, 0, 6, 0, 0, "", {}},
      {"kind 6 by key pings the agent", 0, 0, 0, 6, 1, 0, "", {{10, 50}}},
      {"kind 6 by key pings a dead agent with kind 0", 0, 0, 0, 6, 1, 1, "", {{0, 50}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GmSeamRecorder seam({"GmCoreActionKind", "GmCoreActionPerform", "GmAnnounceKeyHeld"});
    seam.Answer("GmCoreActionKind", c.core);
    seam.Answer("GmAnnounceKeyHeld", c.announce);
    world().kind = c.kind, world().stance = c.stance;
    AvRecorder::Get().Edit(kInteractAgent)->charState = c.dead ? 0x10 : 0;
    (void)SentOf(40);
    if (c.flags & 0x100)
      GmViewInteract(gameView(), kInteractAgent, 1, 0);
    else
      Select(c.flags);
    EXPECT_EQ(seam.CallsOf("GmCoreActionPerform"),
              *c.perform ? std::vector<std::string>{c.perform} : std::vector<std::string>{});
    EXPECT_EQ(SentOf(40), c.pings);
  }
}

// No interaction while the player's own character is dead, for its own
// agent, or with "click only targets" for a click; a key interaction then
// goes on to the ping.
TEST_F(GmViewInteractTest, TheOwnCharacterAndClickTargetingStopTheCoreAction) {
  struct Case {
    const char* name;
    uint32_t flags, agent, ownState, viewFlags;
    bool performs;
  } cases[] = {
      {"alive", 2, kInteractAgent, 0, 0, true},
      {"own character dead", 2, kInteractAgent, 0x10, 0, false},
      {"the own agent", 2, kOwnAgent, 0, 0, false},
      {"click only targets", 2, kInteractAgent, 0, GM_VIEW_CLICK_TARGETS_ONCE, false},
      {"key with click only targets", 0, kInteractAgent, 0, GM_VIEW_CLICK_TARGETS_ONCE, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GmSeamRecorder seam({"GmCoreActionPerform", "GmAnnounceKeyHeld"});
    seam.Answer("GmAnnounceKeyHeld", 1);
    AvRecorder::Get().Edit(kOwnAgent)->charState = c.ownState;
    State().flags = (State().flags & ~GM_VIEW_CLICK_TARGETS_ONCE) | c.viewFlags;
    (void)SentOf(40);
    Select(c.flags, c.agent);
    EXPECT_EQ(seam.CallsOf("GmCoreActionPerform").size(), c.performs ? 1u : 0u);
    EXPECT_EQ(SentOf(40).size(), !c.performs && !(c.flags & 2) ? 1u : 0u) << "a key interaction pings instead";
  }
}

// Five quick interactions of the default kind on a map that counts them
// suggest text 2243 once and start counting again; not while the hint frame
// is hidden by preference.
TEST_F(GmViewInteractTest, QuickClicksOnACountingMapShowTheHintOnce) {
  const uint32_t map = ClickCountingMap();
  ASSERT_NE(map, 0u);
  OnMap(map, 1);
  GmSeamRecorder seam({"GmCoreActionPerform"});
  for (int i = 0; i < 9; ++i) Select(GM_SELECT_CLICK);
  const auto hints = events.Of<GameEvtCharNotice122>();
  ASSERT_EQ(hints.size(), 1u);
  const auto* hint = hints[0]->RecordAs<GameEvtCharNotice122>();
  EXPECT_EQ(hint->first, 0x10000000u);
  EXPECT_EQ(hint->third, 0u);
  EXPECT_EQ(hint->millis, 15000u);
  EXPECT_EQ(hint->fourth, 18u);
  EXPECT_FLOAT_EQ(State().clickCounter, 4.0f);

  // The counter decays by the seconds of every tick.
  GmViewSimulate(gameView(), 3.5f, 3.5f);
  EXPECT_FLOAT_EQ(State().clickCounter, 0.5f);

  events.Take();
  State().clickCounter = 4;
  GmViewSetChildHidden(gameView(), GM_CHILD_HINT, 0, GM_HIDE_PREFERENCE);
  Select(GM_SELECT_CLICK);
  EXPECT_TRUE(events.Of<GameEvtCharNotice122>().empty());
  EXPECT_FLOAT_EQ(State().clickCounter, 0.0f);

  // A map that does not count leaves the counter alone.
  OnMap(kGmViewKitMap, 1);
  Select(GM_SELECT_CLICK);
  EXPECT_FLOAT_EQ(State().clickCounter, 0.0f);
}

// ---- Drops ---------------------------------------------------------------------------------

TEST_F(GmViewInteractTest, TheDropQueryAnswersByDragKindAndPlace) {
  Item(kInteractItem, 1);
  Item(kInteractItem + 1, 1, 0x100);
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
      {"item explorable", 5, Object(kInteractItem), 1, false, 5},
      {"item with flag 0x100", 5, Object(kInteractItem + 1), 1, false, 0},
      {"item in an outpost", 5, Object(kInteractItem), 0, false, 0},
      {"an item that is gone", 5, Object(kInteractItem + 9), 1, false, 0},
      {"equipped item", 6, Object(kInteractItem), 1, false, 5},
      {"equipped item in an outpost", 6, Object(kInteractItem), 0, false, 0},
      {"kind 7", 7, nullptr, 0, false, 5},
      {"skill off a bar in an outpost", 8, skillOffBar, 0, false, 5},
      {"skill from outside a bar", 8, skillOutside, 0, false, -1},
      {"skill off a bar explorable", 8, skillOffBar, 1, false, -1},
      {"kind 9", 9, nullptr, 0, false, 9},
      {"kind 10", 10, nullptr, 0, false, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnMap(kGmViewKitMap, c.instanceType);
    world().cinematic = c.cinematic;
    EXPECT_EQ(Query(c.kind, c.payload), c.answer);
  }
}

// A drop of kind 0 goes on to the compass with its record.
uint32_t g_interactCompassDrops = 0;
const void* g_interactCompassRecord = nullptr;
uint32_t GmInteractCompassProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == 70) ++g_interactCompassDrops, g_interactCompassRecord = reinterpret_cast<const void*>(p1);
  return GmViewPlaceholderProc(msg, p1, p2);
}

TEST_F(GmViewInteractTest, AKindZeroDropGoesToTheCompass) {
  if (const FrId compass = Child(GM_CHILD_COMPASS)) FrDestroy(compass);
  FrCreate(gameView(), 0, int32_t(GM_CHILD_COMPASS), GmInteractCompassProc, 0, nullptr);
  g_interactCompassDrops = 0;
  int32_t answer = 1;
  const FrDragMsgRec rec{0.1f, 0.2f, 0, nullptr, reinterpret_cast<uintptr_t>(&answer), 0, 0};
  GmViewDrop(gameView(), &rec);
  EXPECT_EQ(g_interactCompassDrops, 1u);
  EXPECT_EQ(g_interactCompassRecord, &rec);
}

// Kind 15 picks the agent under the cursor with the drop filter: only a
// kind-512 agent with its flag 0x4 takes it.
TEST_F(GmViewInteractTest, KindFifteenIsTakenOnlyByAnAgentThatTakesDrops) {
  struct Case {
    uint32_t pick, kind, gadgetFlags;
    int32_t answer;
  } cases[] = {{kInteractAgent, 512, 0x4, 15}, {kInteractAgent, 512, 0x2, 0}, {kInteractAgent, 219, 0x4, 0},
               {0, 512, 0x4, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    world().lines.clear();
    world().pick = c.pick, world().kind = c.kind;
    AvRecorder::Get().Edit(kInteractAgent)->gadgetType = c.gadgetFlags;
    EXPECT_EQ(Query(15, Object(99)), c.answer);
    EXPECT_EQ(world().Calls("AvPickAgentAt"), std::vector<std::string>({"AvPickAgentAt 0x2000200 (0.1, 0.2)"}));
    EXPECT_EQ(State().flags & (GM_VIEW_CURSOR_OVER_VIEW | GM_VIEW_DROP_PICKING),
              GM_VIEW_CURSOR_OVER_VIEW | GM_VIEW_DROP_PICKING);
  }
}

TEST_F(GmViewInteractTest, AStackAsksHowManyAndDropsThatManyOnAnExplorableMap) {
  GmSeamRecorder seam({"GmItemSplitProc"});
  Item(kInteractItem, 10);
  OnMap(kGmViewKitMap, 1);
  Drop(5, Object(kInteractItem), 5);
  ASSERT_NE(Child(GM_CHILD_ITEM_AMOUNT), 0u);
  EXPECT_TRUE(SentOf(50).empty());
  const GmItemSplitAnswer three{kInteractItem, 3};
  Notify(GM_CHILD_ITEM_AMOUNT, 6, reinterpret_cast<uintptr_t>(&three));
  EXPECT_EQ(SentOf(50), InteractWords({{kInteractItem, 3}}));
  // Only on an explorable map, and only while the item is there.
  OnMap(kGmViewKitMap, 0);
  Notify(GM_CHILD_ITEM_AMOUNT, 6, reinterpret_cast<uintptr_t>(&three));
  OnMap(kGmViewKitMap, 1);
  const GmItemSplitAnswer gone{kInteractItem + 9, 3};
  Notify(GM_CHILD_ITEM_AMOUNT, 6, reinterpret_cast<uintptr_t>(&gone));
  EXPECT_TRUE(SentOf(50).empty());
}

// A single item drops at once, unless a trade happened within the last
// minute (text 1112) or a trade window is busy (text 1111): then it asks, and
// the confirmation drops it.
TEST_F(GmViewInteractTest, ASingleItemDropsAtOnceOrAsksAfterATrade) {
  Item(kInteractItem, 1);
  OnMap(kGmViewKitMap, 1);
  AdvanceMs(60000);
  Drop(6, Object(kInteractItem), 5);
  EXPECT_EQ(SentOf(50), InteractWords({{kInteractItem, 1}}));
  EXPECT_EQ(Child(GM_CHILD_DROP_CONFIRM), 0u);

  State().lastTradePromptMs = TimeGetMs() - 59000;
  Drop(5, Object(kInteractItem), 5);
  EXPECT_TRUE(SentOf(50).empty());
  ASSERT_NE(Child(GM_CHILD_DROP_CONFIRM), 0u);
  EXPECT_EQ(FrGetAppValue(Child(GM_CHILD_DROP_CONFIRM)), kInteractItem);
  Notify(GM_CHILD_DROP_CONFIRM, 9, 0);
  EXPECT_TRUE(SentOf(50).empty()) << "the other button only closes";
  Notify(GM_CHILD_DROP_CONFIRM, 11, 0);
  EXPECT_EQ(SentOf(50), InteractWords({{kInteractItem, 1}}));
}

// A trade window that answers message 71 with a non-zero word is busy.
uint32_t GmInteractBusyTradeProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == 71 && p1) *reinterpret_cast<uint32_t*>(p1) = 1;
  return GmViewPlaceholderProc(msg, p1, p2);
}

TEST_F(GmViewInteractTest, ABusyTradeWindowMakesADropAsk) {
  Item(kInteractItem, 1);
  OnMap(kGmViewKitMap, 1);
  AdvanceMs(60000);
  FrCreate(gameView(), 0, int32_t(GM_CHILD_WINDOW_FIRST + 53), GmInteractBusyTradeProc, 0, nullptr);
  Drop(5, Object(kInteractItem), 5);
  EXPECT_TRUE(SentOf(50).empty());
  EXPECT_NE(Child(GM_CHILD_DROP_CONFIRM), 0u);
}

// Gold: none carried drops nothing, 1 drops at once, more asks how much.
TEST_F(GmViewInteractTest, GoldDropsOneAtOnceAndAsksForMore) {
  GmSeamRecorder seam({"GmGoldSplitProc"});
  OnMap(kGmViewKitMap, 1);
  ASSERT_TRUE(ItCliInvCreate(1, 0));
  struct Case {
    uint32_t carried;
    InteractWords sent;
    bool asks;
  } cases[] = {{0, {}, false}, {1, {{1}}, false}, {2, {}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.carried);
    CInventory* inv = ItCliInvFind(1);
    ItCliInvAddCarriedGold(inv, int32_t(c.carried) - int32_t(ItCliGetCarriedGold()));
    Drop(3, nullptr, 5);
    Drop(3, nullptr, 0);  // refused by the query: nothing
    EXPECT_EQ(SentOf(53), c.sent);
    EXPECT_EQ(Child(GM_CHILD_GOLD_AMOUNT) != 0, c.asks);
  }
  Notify(GM_CHILD_GOLD_AMOUNT, 6, 2);
  EXPECT_EQ(SentOf(53), InteractWords({{2}}));
  ItCliInvDestroy(1);
}

// ---- Item events ----------------------------------------------------------------------------

TEST_F(GmViewInteractTest, ItemEventsUseMoveOrAskForTheAmount) {
  GmSeamRecorder seam({"GmItemUseOnAgent", "GmItemMove", "GmItemSplitProc"});
  Item(kInteractItem, 10);
  Item(kInteractItem + 1, 1);
  GameEvtGmItemUseRec use{kInteractItem, kOwnAgent};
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
      {"whole stack", kInteractItem, 0, "700, 10, 2, 5", false},
      {"a stack of one with the split flag", kInteractItem + 1, 1, "701, 1, 2, 5", false},
      {"an item that is gone", kInteractItem + 9, 1, "", false},
      {"split", kInteractItem, 1, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seam.calls.clear();
    GameEvtGmItemMoveRec move{c.item, 2, 5, c.split};
    GameEvtSend<GameEvtGmItemMove>(&move);
    EXPECT_EQ(seam.CallsOf("GmItemMove"), *c.moved ? std::vector<std::string>{c.moved} : std::vector<std::string>{});
    EXPECT_EQ(Child(GM_CHILD_MOVE_AMOUNT) != 0, c.asks);
  }
  EXPECT_EQ(seam.CallsOf("GmItemSplitProc").back(), "71") << "the dialog holds the destination";
  seam.calls.clear();
  const GmItemSplitAnswer four{kInteractItem, 4};
  Notify(GM_CHILD_MOVE_AMOUNT, 6, reinterpret_cast<uintptr_t>(&four));
  EXPECT_EQ(seam.CallsOf("GmItemMove"), std::vector<std::string>({"700, 4, 2, 5"}));
}

}  // namespace
