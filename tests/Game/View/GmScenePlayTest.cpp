// The scene of `make run` played through the game view's own handlers (its
// stand-in in AvSceneKit): clicks on a monster and on the NPC perform their
// default core actions, the target keys cycle the monsters, the pointer
// sets the cursor, name plates show, fade and take clicks, and leaving ends
// the view.
#include "Client/Event/GameEventApi.h"
#include "Engine/Frame/FrApi.h"
#include "AgentView/AvApi.h"
#include "Game/Camera/GmCamInternal.h"
#include "Game/Label/AtApi.h"
#include "Game/View/GmViewInternal.h"
#include "Game/View/GmWalkApi.h"
#include "support/agentview/AvSceneKit.h"
#include "support/gameui/GmInputDriver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class GmScenePlayTest : public AvSceneKit {};

// The words of a recorded request (the id first).
std::vector<uint32_t> GmSceneWords(const std::vector<uint8_t>& record) {
  std::vector<uint32_t> words(record.size() / 4);
  std::memcpy(words.data(), record.data(), words.size() * 4);
  return words;
}

// A click on a monster or on the NPC, while the player walks to a ground
// click, picks it as the game view picks, makes it the chosen target and
// performs its default core action: the own character stops (0x1000004F),
// then the action's request goes: a foe (stance 3, no item held) is attacked
// with message 57 {agent}, the friendly NPC (stance 6) talked to with message
// 63 {agent, not announced}. Neither is the player's nor in the party: no
// selection message 72 or 74.
TEST_F(GmScenePlayTest, AClickOnAMonsterOrTheNpcPerformsItsDefaultCoreAction) {
  struct Case {
    uint32_t agent;
    std::vector<uint32_t> request;
    Vec2 ground;  // where the player walks to first
  };
  const Case cases[] = {
      {GM_SCENE_MONSTER_AGENTS[0], {57, GM_SCENE_MONSTER_AGENTS[0]}, {0.3f, 0.1f}},
      {GM_SCENE_NPC_AGENT, {63, GM_SCENE_NPC_AGENT, 0}, {-0.3f, 0.1f}},
  };
  Frames(30, 50);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.agent);
    AvTargetSet(0);
    Look(eye, target);
    GmWalkClickGround(c.ground);
    GmWalkLeftRelease();
    Frames(3, 50);
    ASSERT_TRUE(scene.Walk().Moving());
    requests.clear();
    events.Take();
    ClickAgent(c.agent);
    Frames(1, 50);
    ASSERT_EQ(requests.size(), 1u) << "first request " << (requests.empty() ? 0 : GmSceneWords(requests[0])[0]);
    EXPECT_EQ(GmSceneWords(requests[0]), c.request);

    std::vector<uint32_t> order;
    for (const GameEvtKept& e : events.Events())
      if (e.Number() == GameEvtGmSelectAgent::kNumber || e.Number() == GameEvtAvTargets::kNumber ||
          e.Number() == GameEvtCharOwnStopped::kNumber)
        order.push_back(e.Number());
    EXPECT_EQ(order, (std::vector<uint32_t>{GameEvtGmSelectAgent::kNumber, GameEvtAvTargets::kNumber,
                                            GameEvtCharOwnStopped::kNumber}));
    const auto* select = events.Of<GameEvtGmSelectAgent>()[0]->RecordAs<GameEvtGmSelectAgent>();
    EXPECT_EQ(select->flags, GM_SELECT_CLICK);
    EXPECT_EQ(select->agent, c.agent);
    const auto* targets = events.Of<GameEvtAvTargets>()[0]->RecordAs<GameEvtAvTargets>();
    EXPECT_EQ(targets->chosen, c.agent);
    EXPECT_EQ(AvGetChosenTarget(), c.agent);
    Frames(40, 50);  // the walk ends
  }
}


// The target keys: action 147 takes the nearest foe ahead, 149 steps to the
// next and wraps, 227 clears; each change is one 0x10000020 with the chosen
// target. On the script's outpost the keys target allies only, and the
// scene has none but the player. Targeting sends the server nothing.
TEST_F(GmScenePlayTest, TheTargetKeysCycleTheMonstersOnAnExplorable) {
  const uint32_t* m = GM_SCENE_MONSTER_AGENTS;
  struct Case {
    bool explorable;
    std::vector<uint32_t> chosen;  // after each action
  };
  const Case cases[] = {
      {false, {0, 0, 0, 0, 0, 0}},
      {true, {m[0], m[2], m[1], m[0], m[2], 0}},
  };
  Frames(30, 50);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.explorable);
    if (c.explorable) AsExplorable();
    events.Take();
    requests.clear();
    std::vector<uint32_t> chosen, announced;
    for (uint32_t action : {147u, 149u, 149u, 149u, 149u, 227u}) {
      Action(action);
      Frames(1, 50);
      chosen.push_back(AvGetChosenTarget());
    }
    EXPECT_EQ(chosen, c.chosen);
    for (const GameEvtKept* e : events.Of<GameEvtAvTargets>()) announced.push_back(e->RecordAs<GameEvtAvTargets>()->chosen);
    EXPECT_EQ(announced, c.explorable ? c.chosen : std::vector<uint32_t>{});
    EXPECT_EQ(RequestIds(), std::vector<uint32_t>{});
  }
}

// The pointer over a monster: within four drawn frames the view makes it
// the hovered agent and sets its cursor to the foe's image (archive 9077, a
// character of stance 3); over open ground the cursor is cleared and nothing
// is hovered.
TEST_F(GmScenePlayTest, ThePointerOverAnAgentSetsTheCursorWithinFourFrames) {
  struct Case {
    uint32_t agent;  // 0: the ground to the left of the player
    uint32_t cursor;
  };
  const Case cases[] = {
      {GM_SCENE_MONSTER_AGENTS[1], 9077},
      {0, 0},
      {GM_SCENE_MONSTER_AGENTS[1], 9077},
  };
  Frames(30, 50);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.agent);
    cursors.clear();
    uint32_t frames = 0;
    while (cursors.empty() && frames < 8) {
      // The pointer stays over the agent (the stacks as the view's pick reads them).
      Look(eye, target);
      Collect();
      PointAt(c.agent ? ScreenOf(c.agent) : Vec2{-0.6f, -0.5f});
      DrawnFrame(33);
      ++frames;
    }
    EXPECT_LE(frames, 4u);
    EXPECT_EQ(cursors, std::vector<uint32_t>{c.cursor});
    EXPECT_EQ(AvGetHoverAgent(), c.agent);
  }
}

// The name plate of an agent, as the game view keeps it; null when none.
AtAttachment* GmScenePlate(FrId view, uint32_t agent) {
  const FrId plate = FrGetChild(view, int32_t(GmViewChildId(GM_CHILD_NAME_BASE, agent)));
  return plate ? AtFindAttachment(plate) : nullptr;
}

// While the key of action 148 is held on an explorable, the monsters carry
// name plates: each over its monster (left to right as they stand), none
// overlapping another, the farther one (Wolf) fainter than the nearer two;
// letting go takes them away.
TEST_F(GmScenePlayTest, TheMonstersNamePlatesShowWhileTheNamesKeyIsHeld) {
  const uint32_t* m = GM_SCENE_MONSTER_AGENTS;
  AsExplorable();
  Frames(30, 50);
  DrawnFrame(33);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(GmScenePlate(ViewStandIn(), m[i]), nullptr) << m[i];
  Press(148);
  for (int i = 0; i < 3; ++i) DrawnFrame(33);
  AtAttachment* plates[3] = {};
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(m[i]);
    plates[i] = GmScenePlate(ViewStandIn(), m[i]);
    ASSERT_NE(plates[i], nullptr);
    EXPECT_TRUE(FrIsVisible(plates[i]->frame));
    EXPECT_FALSE(plates[i]->flags & AT_FLAG_HIDDEN);
  }
  // Grub (west), Wolf (ahead, farther) and Imp (east).
  EXPECT_LT(plates[0]->anchor.x, plates[1]->anchor.x);
  EXPECT_LT(plates[1]->anchor.x, plates[2]->anchor.x);
  for (uint32_t i = 0; i < 3; ++i)
    for (uint32_t j = i + 1; j < 3; ++j) {
      const FrRect& a = plates[i]->rect;
      const FrRect& b = plates[j]->rect;
      EXPECT_TRUE(a.x1 <= b.x0 || b.x1 <= a.x0 || a.y1 <= b.y0 || b.y1 <= a.y0) << m[i] << " and " << m[j] << " overlap";
    }
  const float grub = FrGetOpacity(plates[0]->frame), wolf = FrGetOpacity(plates[1]->frame),
              imp = FrGetOpacity(plates[2]->frame);
  EXPECT_LT(wolf, grub);
  EXPECT_FLOAT_EQ(grub, imp);
  EXPECT_GE(wolf, 0.55f);
  EXPECT_LE(grub, 1.0f);

  Release(148);
  for (int i = 0; i < 2; ++i) DrawnFrame(33);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(GmScenePlate(ViewStandIn(), m[i]), nullptr) << m[i];
}

// The NPC's name plate, on the outpost while the key of action 137 is held
// (the names of allies and NPCs): the pointer
// over it names the NPC to the view (0x10000185 {NPC}, then {0} when it
// leaves) and never tells the friends list (0x100000A8); a left click selects
// it as a click on the NPC does ({2, NPC}): it becomes the chosen target and
// the view talks to it (message 63 {NPC, not announced}).
TEST_F(GmScenePlayTest, AClickOnTheNpcsNamePlateSelectsAndTalksToIt) {
  Frames(30, 50);
  Press(137);
  for (int i = 0; i < 3; ++i) DrawnFrame(33);
  AtAttachment* plate = GmScenePlate(ViewStandIn(), GM_SCENE_NPC_AGENT);
  ASSERT_NE(plate, nullptr);
  Vec2 pos{}, size{};
  FrGetGeometry(plate->frame, &pos, &size, nullptr, nullptr);
  const Vec2 inside{pos.x + 3, pos.y + size.y - 3};  // the name's corner
  events.Take();
  requests.clear();
  {
    GmInputDriver input;
    input.Move(Vec2{5, 5});
    DrawnFrame(33);
    input.Move(inside);
    DrawnFrame(33);
    input.Click(FrButtonLeft, inside);
    DrawnFrame(33);
    input.Move(Vec2{5, 5});
    DrawnFrame(33);
  }
  std::vector<uint32_t> hovered, selected;
  for (const GameEvtKept* e : events.Of<GameEvtGmLabelHover>()) hovered.push_back(e->RecordAs<GameEvtGmLabelHover>()->agent);
  EXPECT_EQ(hovered, (std::vector<uint32_t>{GM_SCENE_NPC_AGENT, 0}));
  EXPECT_TRUE(events.Of<GameEvtFriendAdded>().empty());
  for (const GameEvtKept* e : events.Of<GameEvtGmSelectAgent>()) {
    const auto* rec = e->RecordAs<GameEvtGmSelectAgent>();
    selected.push_back(rec->flags), selected.push_back(rec->agent);
  }
  EXPECT_EQ(selected, (std::vector<uint32_t>{GM_SELECT_CLICK, GM_SCENE_NPC_AGENT}));
  EXPECT_EQ(AvGetChosenTarget(), GM_SCENE_NPC_AGENT);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(GmSceneWords(requests[0]), (std::vector<uint32_t>{63, GM_SCENE_NPC_AGENT, 0}));
}

// Leaving the map destroys the game view: its end plays the leaving sound
// (archive 265626), tells the UI (0x1000009B, back to character selection)
// and takes the name plates and the camera's controller with it.
TEST_F(GmScenePlayTest, LeavingTheMapEndsTheViewWithItsPlatesAndCamera) {
  constexpr uint32_t kLeaveSound = 265626, kLeaveSoundFlags = 65;
  sound.Start();
  AsExplorable();
  Frames(30, 50);
  Press(148);
  for (int i = 0; i < 3; ++i) DrawnFrame(33);
  ASSERT_EQ(AtAttachmentCount(), 3u);
  ASSERT_NE(GmCamGet()->controller, nullptr);
  events.Take();
  ASSERT_FALSE(sound.Played(kLeaveSound, kLeaveSoundFlags));
  Leave();
  EXPECT_TRUE(sound.Played(kLeaveSound, kLeaveSoundFlags));
  EXPECT_EQ(events.Of<GameEvtUiLeaveGame>().size(), 1u);
  EXPECT_EQ(AtAttachmentCount(), 0u);
  EXPECT_EQ(GmCamGet()->controller, nullptr);
  EXPECT_EQ(GmViewGetFrame(), 0u);
  Frames(3, 50);  // the world goes on without a view
  EXPECT_EQ(RequestIds(), std::vector<uint32_t>{});
}

// The view's own per-frame work, its handlers of messages 61, 60 and 67,
// drives the scene: once 120 frames have settled it (a walk and a stop among
// them) it allocates nothing while the player walks and stops again, the
// monsters' plates show and the pointer rests on one of them.
TEST_F(GmScenePlayTest, TheViewsPerFrameWorkAllocatesNothingOnceSettled) {
  AsExplorable();
  ViewDrives();
  Press(148);
  uint32_t handled = 0;
  const auto walkAndStop = [&](MemTestCounts* counts) {
    GmWalkAction(GM_WALK_FORWARD, &handled);
    ViewFrames(30, 33, counts);
    GmWalkActionRelease(GM_WALK_FORWARD, &handled);
    ViewFrames(30, 33, counts);
  };
  ViewFrames(60, 33);
  walkAndStop(nullptr);
  ASSERT_GT(fov, 0.0f) << "the view's camera did not run";
  ASSERT_EQ(AtAttachmentCount(), 3u) << "the monsters' plates";
  const Vec2 start = Where(GM_SCENE_OWN_AGENT);
  requests.clear();
  MemTestCounts counts{};
  walkAndStop(&counts);
  EXPECT_EQ(counts.allocs, 0u);
  EXPECT_EQ(counts.reallocs, 0u);
  EXPECT_EQ(counts.frees, 0u);
  // The frames did the work: the player walked and stopped, the pointer's
  // monster is hovered.
  EXPECT_GT(Where(GM_SCENE_OWN_AGENT).y, start.y + 100);
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(RequestIds().back(), 77u);
}

}  // namespace
