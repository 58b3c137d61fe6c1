// The game view's mouse: presses by button and held buttons, releases, the
// wheel, the click that picks an agent or walks to the ground, and the
// selection that the select events make.
#include "Client/Mission/MsCliApi.h"
#include "support/gameui/GmSeamRecorder.h"
#include "support/gameui/GmViewMouseKit.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr uint32_t kMouseTestAgent = 50;
constexpr Vec2 kMouseTestPoint{0.5f, -0.25f};

class GmViewMouseTest : public GmViewMouseKit {
 protected:
  std::vector<std::string> Picks() { return world().Calls("AvPickAgentAt"); }
  void Select(uint32_t flags, uint32_t agent) {
    GameEvtGmSelectAgentRec rec{flags, agent};
    GameEvtSend<GameEvtGmSelectAgent>(&rec);
  }
  // The selections broadcast since the last call, as "{flags, agent}".
  std::vector<std::string> Selections() {
    std::vector<std::string> out;
    for (const GameEvtKept* e : events.Of<GameEvtGmSelectAgent>()) {
      const auto* r = e->RecordAs<GameEvtGmSelectAgent>();
      out.push_back("{" + std::to_string(r->flags) + ", " + std::to_string(r->agent) + "}");
    }
    events.Take();
    return out;
  }
  bool WalkedThere() {
    const bool marker = !wire().Lines("marker").empty();
    const bool sent = !SentOf(68).empty();
    wire().Take();
    return marker && sent;
  }
};

// The ground under a plain left click: the player walks there (the marker
// and message 68) and the camera hears of a move order.
TEST_F(GmViewMouseTest, ALeftClickOnTheGroundWalksThePlayerThere) {
  ASSERT_TRUE(wire().ready);
  Cam().sinceMoveOrder = 9;
  input().Click(FrButtonLeft, Root(kMouseTestPoint));
  EXPECT_EQ(Picks(), std::vector<std::string>({"AvPickAgentAt 0x60026DB (0.5, -0.25)"}));
  EXPECT_EQ(wire().Lines("marker"), std::vector<std::string>({"marker (0.50,-0.25,2)"}));
  EXPECT_EQ(SentOf(68).size(), 1u);
  EXPECT_EQ(Cam().sinceMoveOrder, 0);
}

// Presses as a table over the button and the button already held.
TEST_F(GmViewMouseTest, PressesTurnTheCameraPickOrWalkByButton) {
  struct Case {
    const char* name;
    uint32_t first;  // pressed before, and held (FrButtonCount: none)
    uint32_t button;
    bool lookAround, picks, mouseWalk;
  } cases[] = {
      {"right alone", FrButtonCount, FrButtonRight, true, false, false},
      {"middle alone", FrButtonCount, FrButtonMiddle, true, false, false},
      {"right with middle held", FrButtonMiddle, FrButtonRight, false, false, false},
      {"middle with right held", FrButtonRight, FrButtonMiddle, false, false, false},
      {"left alone", FrButtonCount, FrButtonLeft, false, true, false},
      {"left with right held", FrButtonRight, FrButtonLeft, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FrId npc = FrCreate(gameView(), 0, int32_t(GM_CHILD_WINDOW_FIRST + 25), GmViewPlaceholderProc, 0, nullptr);
    if (c.first != FrButtonCount) input().Press(c.first, Root(kMouseTestPoint));
    GmCamSetRequest(GM_CAM_REQ_MOUSE_HELD, 0);
    world().lines.clear();
    input().Press(c.button, Root(kMouseTestPoint));
    EXPECT_EQ(GmCamGetRequest(GM_CAM_REQ_MOUSE_HELD), c.lookAround ? 1u : 0u);
    EXPECT_EQ(Picks().size(), c.picks ? 1u : 0u);
    EXPECT_EQ((GmWalkTestState().mouseWalk & GM_WALK_MOUSE_LEFT) != 0 && !c.picks, c.mouseWalk);
    // The mouse walk closes the NPC windows; so does the pick.
    EXPECT_EQ(FrExists(npc), !(c.picks || c.mouseWalk));
    if (FrExists(npc)) FrDestroy(npc);
    input().Release(c.button, Root(kMouseTestPoint));
    if (c.first != FrButtonCount) input().Release(c.first, Root(kMouseTestPoint));
    // Releases lower the look-around and end the walk.
    EXPECT_EQ(GmCamGetRequest(GM_CAM_REQ_MOUSE_HELD), 0u);
    EXPECT_EQ(GmWalkTestState().mouseWalk & GM_WALK_MOUSE_LEFT, 0u);
  }
}

// Over the fully shown world map or during a cinematic the mouse does nothing
// to the world; the wheel zooms two notches per 240 otherwise.
TEST_F(GmViewMouseTest, TheWorldMapAndCinematicsKeepTheMouseAndWheelAway) {
  GmCamSetFollowed(kOwnAgent);
  struct Case {
    const char* name;
    bool worldMap, cinematic;
  } cases[] = {{"world map", true, false}, {"cinematic", false, true}, {"neither", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    State().flags = c.worldMap ? (State().flags | GM_VIEW_WORLD_MAP_SHOWN) : (State().flags & ~GM_VIEW_WORLD_MAP_SHOWN);
    world().cinematic = c.cinematic;
    world().lines.clear();
    Cam().distanceGoal = Cam().distance = Cam().maxDistance;
    const bool ignored = c.worldMap || c.cinematic;
    input().Wheel(240, Root(kMouseTestPoint));
    EXPECT_FLOAT_EQ(Cam().distanceGoal, Cam().maxDistance - (ignored ? 0.0f : 2 * 93.75f));
    input().Click(FrButtonLeft, Root(kMouseTestPoint));
    input().Press(FrButtonRight, Root(kMouseTestPoint));
    EXPECT_EQ(Picks().size(), ignored ? 0u : 1u);
    EXPECT_EQ(GmCamGetRequest(GM_CAM_REQ_MOUSE_HELD), ignored ? 0u : 1u);
    input().Release(FrButtonRight, Root(kMouseTestPoint));
  }
}

// While a button holds the view, motion tracks the cursor for the hover pick
// and captured motion turns the camera.
TEST_F(GmViewMouseTest, MotionTracksTheCursorAndCapturedMotionTurnsTheCamera) {
  input().Press(FrButtonRight, Root(Vec2{0, 0}));
  State().flags &= ~(GM_VIEW_CURSOR_MOVED | GM_VIEW_CURSOR_OVER_VIEW);
  input().Move(Root(kMouseTestPoint));
  EXPECT_FLOAT_EQ(State().cursorPoint.x, kMouseTestPoint.x);
  EXPECT_FLOAT_EQ(State().cursorPoint.y, kMouseTestPoint.y);
  EXPECT_EQ(State().flags & (GM_VIEW_CURSOR_MOVED | GM_VIEW_CURSOR_OVER_VIEW | GM_VIEW_DROP_PICKING),
            GM_VIEW_CURSOR_MOVED | GM_VIEW_CURSOR_OVER_VIEW);
  // The same point again is no new cursor point.
  State().flags &= ~GM_VIEW_CURSOR_MOVED;
  input().Move(Root(kMouseTestPoint));
  EXPECT_EQ(State().flags & GM_VIEW_CURSOR_MOVED, 0u);
  Cam().sinceInput = 9;
  input().CapturedMove(Vec2{30, 0});
  EXPECT_EQ(Cam().sinceInput, 0);
  input().Release(FrButtonRight, Root(kMouseTestPoint));
}

TEST_F(GmViewMouseTest, AClickPicksAnAgentWithAViewAndSelectsIt) {
  Agent(kMouseTestAgent);
  world().pick = kMouseTestAgent;
  input().Click(FrButtonLeft, Root(kMouseTestPoint));
  input().MouseModifiers(1);
  input().Click(FrButtonLeft, Root(kMouseTestPoint));
  EXPECT_EQ(Selections(), std::vector<std::string>({"{2, 50}", "{3, 50}"}));
  EXPECT_TRUE(wire().Lines("marker").empty()) << "an agent is no ground to walk to";

  // An agent without a character view is not selected: the ground is.
  world().pick = kMouseTestAgent + 1;
  input().MouseModifiers(0);
  input().Click(FrButtonLeft, Root(kMouseTestPoint));
  EXPECT_TRUE(Selections().empty());
  EXPECT_TRUE(WalkedThere());

  // A point off the view picks nothing.
  world().lines.clear();
  GmViewClickPick(gameView(), Vec2{std::numeric_limits<float>::infinity(), 0}, 0);
  EXPECT_TRUE(Picks().empty());
}

// All three modifiers in the map client's second mode pick a character for
// the camera to follow, and select nothing.
TEST_F(GmViewMouseTest, ThreeModifiersInTheSecondModeMakeTheCameraFollowTheCharacter) {
  Agent(kMouseTestAgent);
  world().pick = kMouseTestAgent;
  MsCliGetContext()->instanceFlags |= MS_CLI_FLAG_PATH_1;
  input().MouseModifiers(7);
  input().Click(FrButtonLeft, Root(kMouseTestPoint));
  EXPECT_EQ(Picks(), std::vector<std::string>({"AvPickAgentAt 0xDB (0.5, -0.25)"}));
  EXPECT_EQ(GmCamGet()->followed, kMouseTestAgent);
  EXPECT_TRUE(Selections().empty());
  MsCliGetContext()->instanceFlags &= ~MS_CLI_FLAG_PATH_1;
}

TEST_F(GmViewMouseTest, SomeStatesKeepAGroundClickFromWalking) {
  struct Case {
    const char* name;
    bool observing;
    uint32_t viewFlags, map;
    bool walks;
  } cases[] = {
      {"plain", false, 0, kGmViewKitMap, true},
      {"observing", true, 0, kGmViewKitMap, false},
      {"select only (action 208 held)", false, GM_VIEW_SELECT_ONLY, kGmViewKitMap, false},
      {"no ground moves (preference 23)", false, GM_VIEW_NO_GROUND_MOVE, kGmViewKitMap, false},
      {"map 467", false, 0, 467, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Observing(c.observing);
    OnMap(c.map, 0);
    State().flags = (State().flags & ~(GM_VIEW_SELECT_ONLY | GM_VIEW_NO_GROUND_MOVE)) | c.viewFlags;
    world().lines.clear();
    input().Click(FrButtonLeft, Root(kMouseTestPoint));
    EXPECT_EQ(Picks(), std::vector<std::string>(
                           {c.observing ? "AvPickAgentAt 0x40026DB (0.5, -0.25)" : "AvPickAgentAt 0x60026DB (0.5, -0.25)"}));
    EXPECT_EQ(WalkedThere(), c.walks);
  }
  Observing(false);
}

// ---- Selection ----------------------------------------------------------------------------

TEST_F(GmViewMouseTest, SelectingTargetsTheAgentAndReportsOwnAndPartySelections) {
  GmSeamRecorder seam({"GmCoreActionPerform"});
  Agent(kMouseTestAgent);
  struct Case {
    const char* name;
    bool byPlayer;  // 0x100000B2 with the player number, else 0x100000B1 with the agent
    uint32_t who, target;
    uint32_t message;  // 74, 72 or 0 for none
    std::vector<uint32_t> words;
  } cases[] = {
      {"the own character by agent", false, kOwnAgent, kOwnAgent, 74, {kOwnPlayer}},
      {"the own character by player number", true, kOwnPlayer, kOwnAgent, 74, {kOwnPlayer}},
      {"another agent", false, kMouseTestAgent, kMouseTestAgent, 0, {}},
      {"an unknown player", true, 9, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AvTargetSet(0);
    (void)SentOf(72), (void)SentOf(74);
    if (c.byPlayer) {
      GameEvtGmSelectCharRec rec{GM_SELECT_ONLY, c.who};
      GameEvtSend<GameEvtGmSelectChar>(&rec);
    } else {
      Select(GM_SELECT_ONLY, c.who);
    }
    EXPECT_EQ(AvRecorder::Get().Target(), c.target);
    EXPECT_EQ(SentOf(74), c.message == 74 ? std::vector<std::vector<uint32_t>>{c.words} : std::vector<std::vector<uint32_t>>{});
    EXPECT_TRUE(SentOf(72).empty());
  }
  // An own agent that is no player's character is reported by agent.
  AvRecorder::Get().Edit(kOwnAgent)->playerNumber = 0;
  Select(GM_SELECT_ONLY, kOwnAgent);
  EXPECT_EQ(SentOf(72), std::vector<std::vector<uint32_t>>({{kOwnAgent}}));
  EXPECT_TRUE(seam.calls.empty()) << "select only: no interaction";
}

TEST_F(GmViewMouseTest, ClickSelectionsTellTheCameraAndSelectOnlyStopsAfterTheTarget) {
  GmSeamRecorder seam({"GmCoreActionPerform", "GmCoreActionKind"});
  seam.Answer("GmCoreActionKind", 0);
  Agent(kMouseTestAgent);
  Cam().sinceAgentOrder = 9;
  Select(GM_SELECT_CLICK, kMouseTestAgent);
  EXPECT_EQ(Cam().sinceAgentOrder, 0);
  EXPECT_EQ(seam.CallsOf("GmCoreActionPerform"), std::vector<std::string>({"0, 50, 1"}));

  // With action 208 held the selection only targets: no report, no interaction.
  seam.calls.clear();
  AvTargetSet(0);
  State().flags |= GM_VIEW_SELECT_ONLY;
  Select(GM_SELECT_CLICK, kOwnAgent);
  EXPECT_EQ(AvRecorder::Get().Target(), kOwnAgent);
  EXPECT_TRUE(SentOf(74).empty());
  EXPECT_TRUE(seam.calls.empty());
}

}  // namespace
