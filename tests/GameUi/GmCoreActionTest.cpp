// The core actions: an agent's default kind, the list its menu offers,
// what performing each kind sends, and the drop menu's subject.
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Common/GmWinCommonInternal.h"
#include "support/gameui/GmUiKit.h"
#include "support/gameui/GmWinStub.h"

#include <gtest/gtest.h>

namespace {

// Runs the core action functions against a stubbed game state. A table row writes the target's
// view and a few switches into the stub, calls one function, and compares the returned kind, item
// list or recorded lines. The stub lives through a whole test, so each loop must rewrite what its
// rows depend on before the call. Agent 1 is the player and agent 70 the target, and the checks
// after the loops build on the state that the last row left.
constexpr uint32_t kCaPlayer = 1, kCaOther = 70;

class GmCoreActionTest : public GmUiKit {
 protected:
  std::vector<uint32_t> List(uint32_t agent) {
    // The filled array is copied into a vector so that a comparison covers length and order as
    // well as content.
    Array<uint32_t> items(32);
    GmCoreActionListFor(agent, &items);
    return std::vector<uint32_t>(items.Data(), items.Data() + items.Count());
  }
  // The player holds an item of the carry kind (flag 0x2000000) without a bundle.
  void HoldItem() {
    // The id in handItem and the key in items have to match, and undoing this means resetting
    // both.
    w.handItem = 900;
    w.items[900].flags = 0x2000000;
  }
  GmWinStub w;
};

TEST_F(GmCoreActionTest, DefaultKind) {
  struct Case {
    const char* what;
    // This flag4 goes into the fourth field of the agent's view. It is not the stub's own w.flag4,
    // the mission flag that other tests set.
    uint32_t kind, state, stance, instance, flag4;
    bool held;
    uint32_t expected;
  };
  // State 0x10 outranks the stance: stance 6 alone gives 2, but with that state it gives 1.
  const Case cases[] = {
      {"kind 512", 512, 0, 0, 0, 0, false, 5},
      {"kind 1024", 1024, 0, 0, 0, 0, false, 3},
      {"another kind", 7, 0, 0, 0, 0, false, 6},
      {"a dead character", 219, 0x10, 6, 0, 0, false, 1},
      {"stance 0", 219, 0, 0, 0, 0, false, 6},
      {"stance 7", 219, 0, 7, 0, 0, false, 6},
      {"stance 2 with the held item", 219, 0, 2, 0, 0, true, 0},
      {"stance 3 without", 219, 0, 3, 0, 0, false, 1},
      {"stance 6", 219, 0, 6, 0, 0, false, 2},
      {"stance 1, instance 0, entry flag 4", 219, 0, 1, 0, 1, false, 2},
      {"stance 4, instance 1", 219, 0, 4, 1, 1, false, 1},
      {"stance 5, flag 4 clear", 219, 0, 5, 0, 0, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this reset the item from the stance 2 row would still be in hand for the stance 3
    // row, which is meant to run without it.
    w.items.clear();
    w.handItem = 0;
    if (c.held) HoldItem();
    GmWinStub::View& v = w.AgentView(kCaOther);
    v = GmWinStub::View{c.kind, c.state, c.stance, c.flag4, 0};
    w.instanceType = c.instance;
    EXPECT_EQ(GmCoreActionKind(kCaOther), c.expected);
  }
  // The held item needs the carry flag and no bundle.
  HoldItem();
  // Stance 2 gave 0 with the item in the table, so a 1 here means the item did not count. First
  // the bundle rules it out, then, with the bundles cleared, the flag 0x1000000 in place of
  // 0x2000000.
  w.AgentView(kCaOther) = GmWinStub::View{219, 0, 2, 0, 0};
  w.bundles[kCaPlayer] = 5;
  EXPECT_EQ(GmCoreActionKind(kCaOther), 1u);
  w.bundles.clear();
  w.items[900].flags = 0x1000000;
  EXPECT_EQ(GmCoreActionKind(kCaOther), 1u);
  // A missing view gives the same 6 as a plain other kind, so only the log line tells the two
  // apart.
  EXPECT_EQ(GmCoreActionKind(999), 6u) << "no view";
  EXPECT_TRUE(log.Has("GmCoreActionKind (agent 999): no view"));
}

TEST_F(GmCoreActionTest, MenuList) {
  // The result is dropped: the call is there to give the player a view, whose state is changed
  // further down.
  w.AgentView(kCaPlayer);
  struct Case {
    const char* what;
    GmWinStub::View view;
    uint32_t instance;
    bool held;
    std::vector<uint32_t> items;
  };
  // The order is fixed: the item for the default action, then 25, then 28, then 3. Default kinds
  // 0, 2, 3 and 5 lead with 24, 26, 27 and 29, while kinds 1 and 6 add no item of their own. The
  // attachment brings 28 in stance 6, even for a dead character, but not in stance 3.
  const Case cases[] = {
      {"stance 6", {219, 0, 6, 0, 0}, 1, false, {26, 25, 3}},
      {"stance 6 with an attachment", {219, 0, 6, 0, 4}, 1, false, {26, 25, 28, 3}},
      {"stance 3 with an attachment", {219, 0, 3, 0, 4}, 1, false, {25, 3}},
      {"stance 2 holding", {219, 0, 2, 0, 0}, 1, true, {24, 25, 3}},
      {"stance 1, instance 0, flag 4", {219, 0, 1, 1, 0}, 0, false, {26, 25, 3}},
      {"stance 1, instance 1", {219, 0, 1, 1, 0}, 1, false, {25, 3}},
      {"a dead character", {219, 0x10, 6, 0, 4}, 1, false, {25, 28, 3}},
      {"stance 0", {219, 0, 0, 0, 0}, 1, false, {25, 3}},
      {"kind 512", {512, 0, 0, 0, 0}, 1, false, {29, 25, 3}},
      {"kind 1024", {1024, 0, 0, 0, 0}, 1, false, {27, 25, 3}},
      {"another kind", {3, 0, 0, 0, 0}, 1, false, {25, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.items.clear();
    w.handItem = 0;
    if (c.held) HoldItem();
    w.AgentView(kCaOther) = c.view;
    w.instanceType = c.instance;
    EXPECT_EQ(List(kCaOther), c.items);
  }
  EXPECT_EQ(List(kCaPlayer), std::vector<uint32_t>{3}) << "the player's own character: the ping";
  // The target still has the last row's view, which listed 25 and 3, so losing 25 is due to the
  // player's state alone.
  w.AgentView(kCaPlayer).state = 0x10;
  EXPECT_EQ(List(kCaOther), std::vector<uint32_t>{3}) << "a dead player";
  // The player is alive again before the flag is set, so the empty list can only come from the
  // flag.
  w.AgentView(kCaPlayer).state = 0;
  w.flag4 = 1;
  EXPECT_EQ(List(kCaOther), std::vector<uint32_t>{}) << "mission flag 4";
  w.flag4 = 0;
  EXPECT_EQ(List(555), std::vector<uint32_t>{}) << "no view";
}

TEST_F(GmCoreActionTest, Performing) {
  struct Case {
    const char* what;
    uint32_t kind;
    GmWinStub::View view;
    uint32_t instance, quiet;
    bool held, canAct;
    uint32_t autoTarget;
    GmWinLines lines;
  };
  // For kind 0, SetTarget follows when the automatic target is the agent itself, and instance 0
  // drops the CoreAction line. For kind 2, the last argument is 1 only when the announce key is
  // held and quiet is 0.
  const Case cases[] = {
      {"kind 0 on instance 1", 0, {219, 0, 2, 0, 0}, 1, 0, false, true, 0, {"CoreAction(0, 70, 0)"}},
      {"kind 0 promotes the automatic target", 0, {219, 0, 2, 0, 0}, 1, 0, false, true, 70,
       {"CoreAction(0, 70, 0)", "SetTarget(70)"}},
      {"kind 0 elsewhere: only the target", 0, {219, 0, 2, 0, 0}, 0, 0, false, true, 70, {"SetTarget(70)"}},
      {"kind 1 on a live character", 1, {219, 0, 4, 0, 0}, 1, 0, false, true, 0, {"CoreAction(1, 70, 0)"}},
      {"kind 1 announced pings", 1, {219, 0, 4, 0, 0}, 1, 0, true, true, 0,
       {"CoreAction(1, 70, 0)", "HudPing(3, 70)"}},
      {"kind 1 on a dead one walks", 1, {219, 0x10, 4, 0, 0}, 1, 0, false, true, 0, {"WalkTo(70)"}},
      {"kind 1 on another kind walks", 1, {3, 0, 0, 0, 0}, 1, 0, true, true, 0, {"WalkTo(70)", "HudPing(3, 70)"}},
      {"kind 1 while the player cannot act", 1, {3, 0, 0, 0, 0}, 1, 0, true, false, 0, {}},
      {"kind 2 announced", 2, {219, 0, 6, 0, 0}, 1, 0, true, true, 0, {"CoreAction(2, 70, 1)"}},
      {"kind 2 quiet", 2, {219, 0, 6, 0, 0}, 1, 1, true, true, 0, {"CoreAction(2, 70, 0)"}},
      {"kind 3", 3, {1024, 0, 0, 0, 0}, 1, 0, false, true, 0, {"CoreAction(3, 70, 0)"}},
      {"kind 4 broadcasts the trade request", 4, {219, 0, 6, 0, 1}, 1, 0, true, true, 0, {"TradeRequest(70)"}},
      {"kind 5", 5, {512, 0, 0, 0, 0}, 1, 0, false, true, 0, {"CoreAction(5, 70, 0)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.AgentView(kCaOther) = c.view;
    w.instanceType = c.instance;
    w.heldActions.clear();
    if (c.held) w.heldActions.insert(148);
    w.canAct = c.canAct;
    w.autoTarget = c.autoTarget;
    // Lines still pending are taken out first, so the second Take compares only what this row
    // sent.
    w.Take();
    GmCoreActionPerform(c.kind, kCaOther, c.quiet);
    EXPECT_EQ(w.Take(), c.lines);
  }
  // The last row left canAct true, so the empty result comes from the missing view.
  w.views.erase(kCaOther);
  GmCoreActionPerform(2, kCaOther, 0);
  EXPECT_EQ(w.Take(), GmWinLines{}) << "the agent lost its view";
  EXPECT_TRUE(log.Has("GmCoreActionPerform (kind 2, agent 70): no view"));
}

TEST_F(GmCoreActionTest, AnnounceKey) {
  EXPECT_EQ(GmAnnounceKeyHeld(), 0u);
  w.heldActions = {148};
  EXPECT_EQ(GmAnnounceKeyHeld(), 1u);
  EXPECT_EQ(GmIsAnnounceKeyDown(), 1u);
  // Action 148 is still held, so the 0 comes from the flag.
  w.flag4 = 1;
  EXPECT_EQ(GmAnnounceKeyHeld(), 0u);
}

TEST_F(GmCoreActionTest, ItemTexts) {
  w.AgentView(kCaOther) = GmWinStub::View{219, 0, 4, 0, 0};
  // Pairs of item and text id. 38891 is absent because item 25 has two texts: 38890 for a live
  // character and 38891 otherwise.
  const uint32_t expected[][2] = {{3, 38888},  {24, 38887}, {25, 38890}, {26, 38892},
                                  {27, 38893}, {28, 38894}, {29, 38895}};
  for (const auto& e : expected) EXPECT_EQ(GmCoreActionItemText(e[0], kCaOther), e[1]) << e[0];
  w.AgentView(kCaOther).state = 0x10;
  EXPECT_EQ(GmCoreActionItemText(25, kCaOther), 38891u) << "not a live character";
  w.AgentView(kCaOther) = GmWinStub::View{512, 0, 0, 0, 0};
  EXPECT_EQ(GmCoreActionItemText(25, kCaOther), 38891u);
}

}  // namespace
