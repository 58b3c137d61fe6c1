// The scene of `make run` through the real clients: the game server's script
// of scripts/run-loopback (read from its file) delivered on the protocol
// rig, the character views it makes over the agent view's map with the
// composite catalogue that the run's content carries, the player walking
// with movement input while the loopback walk responder answers its
// requests, and the game camera following; clicks, target keys, the
// pointer, name plates, the server's environment fade and leaving, through
// the game view's own handlers.
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Game/AgentView/AvInternal.h"  // AvMapStartup
#include "Engine/Environment/EnvApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Map/MapApi.h"
#include "Game/AgentView/AvApi.h"
#include "Game/Camera/GmCamApi.h"
#include "Game/Camera/GmCamInternal.h"
#include "Game/Camera/GmCamStateApi.h"
#include "Game/View/GmViewInternal.h"
#include "Game/View/GmWalkApi.h"
#include "Game/Label/AtApi.h"
#include "support/agentview/AvSceneKit.h"
#include "support/gameui/GmInputDriver.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

class GmSceneTest : public AvSceneKit {};

// The player, the friendly NPC and the three monsters stand where the script
// puts them, each a character view with its allegiance; the others with
// their names and the catalogue's model.
TEST_F(GmSceneTest, TheSceneStandsAroundTheSpawnPoint) {
  EXPECT_EQ(ChCliGetPlayerAgentId(), GM_SCENE_OWN_AGENT);
  struct Case {
    uint32_t agent;
    const char16_t* name;
    uint32_t allegiance;
  };
  const Case cases[] = {
      {GM_SCENE_OWN_AGENT, nullptr, 1},
      {GM_SCENE_NPC_AGENT, u"Mira", 6},
      {GM_SCENE_MONSTER_AGENTS[0], u"Grub", 3},
      {GM_SCENE_MONSTER_AGENTS[1], u"Wolf", 3},
      {GM_SCENE_MONSTER_AGENTS[2], u"Imp", 3},
  };
  const Vec2 spawn = Where(GM_SCENE_OWN_AGENT);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.agent);
    ASSERT_TRUE(AvHasView(c.agent));
    EXPECT_EQ(AvGetCharAllegiance(c.agent), c.allegiance);
    if (c.agent == GM_SCENE_OWN_AGENT) continue;
    EXPECT_TRUE(ModelLoaded(c.agent)) << "no model from the catalogue";
    // A record's name is an encoded literal (string 8 with parameter 7).
    const wchar* name = ChCliGetAgentName(c.agent);
    EXPECT_EQ(std::u16string(name ? name : u"(none)"), u"\u0108\u0107" + std::u16string(c.name) + u"\u0001");
    // Ahead of the player (who faces north) and near enough for its name plate.
    const Vec2 at = Where(c.agent);
    EXPECT_GT(at.y, spawn.y + 200);
    EXPECT_LT(std::hypot(at.x - spawn.x, at.y - spawn.y), 1500.0f);
  }
}

// Two seconds of the forward key take the player about twice its speed
// along its facing, with the server's agreement; letting go sends the stop,
// and the player stands where the stop put it.
TEST_F(GmSceneTest, TheWalkResponderMovesThePlayer) {
  constexpr float kSpeed = 288, kStepUnits = kSpeed * LoopbackWalk::kStepMs / 1000;
  // The camera settles behind the player, looking north with it.
  Frames(30, 50);
  requests.clear();
  const Vec3 view = GmCamGetViewVector(0);
  EXPECT_GT(view.y, 10 * std::fabs(view.x)) << view.x << ", " << view.y;
  const Vec2 start = Where(GM_SCENE_OWN_AGENT);
  uint32_t handled = 0;
  GmWalkAction(GM_WALK_FORWARD, &handled);
  ASSERT_EQ(handled, 1u);
  Frames(40, 50);
  const Vec2 walked = Where(GM_SCENE_OWN_AGENT);
  EXPECT_NEAR(walked.x, start.x, 1.0f);
  EXPECT_NEAR(walked.y, start.y + 2 * kSpeed, kStepUnits);
  EXPECT_NEAR(scene.Walk().Y(), walked.y, kStepUnits) << "the server's agent walks beside the client's";

  GmWalkActionRelease(GM_WALK_FORWARD, &handled);
  Frames(10, 50);
  const Vec2 stopped = Where(GM_SCENE_OWN_AGENT);
  EXPECT_FALSE(scene.Walk().Moving());
  EXPECT_NEAR(scene.Walk().X(), stopped.x, 0.5f);
  EXPECT_NEAR(scene.Walk().Y(), stopped.y, 0.5f);
  Frames(10, 50);
  EXPECT_NEAR(Where(GM_SCENE_OWN_AGENT).y, stopped.y, 0.5f) << "the player walked on after the stop";

  // The requests: the direction move at the press (its walk vector north),
  // then the stop at the release, where the player stands; nothing else.
  const std::vector<uint32_t> ids = RequestIds();
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(ids.front(), 67u);
  EXPECT_EQ(ids.back(), 77u);
  for (size_t i = 0; i + 1 < ids.size(); ++i) EXPECT_EQ(ids[i], 67u) << "request " << i;
  EXPECT_NEAR(Word(requests.front(), 4), 0.0f, 1.0f);
  EXPECT_GT(Word(requests.front(), 5), 0.0f);
  EXPECT_NEAR(Word(requests.back(), 1), stopped.x, 0.5f);
  EXPECT_NEAR(Word(requests.back(), 2), stopped.y, 0.5f);
}

// The game camera over the scene: its first frames have a field of view,
// it settles behind the player at the follow distance and pitch goal;
// walking raises the walking request, which the release clears, and turning
// swings the camera behind the player's new facing. Two wheel notches
// bring the distance goal in; looking around and zooming send nothing.
TEST_F(GmSceneTest, TheCameraFollowsThePlayer) {
  for (int i = 0; i < 3; ++i) {
    Frame(33);
    EXPECT_GT(fov, 0.0f) << "frame " << i;
  }
  Frames(60, 33);
  const GmCamState& s = Camera();
  EXPECT_FLOAT_EQ(s.distanceGoal, 400.0f);
  EXPECT_FLOAT_EQ(s.pitchGoal, 0.224f);
  const Vec2 at = Where(GM_SCENE_OWN_AGENT);
  EXPECT_NEAR(std::hypot(eye.x - at.x, eye.y - at.y), 400 * std::cos(0.224f), 40.0f);
  EXPECT_LT(eye.y, at.y) << "the camera stands south of the player, who faces north";
  GmCamZoomSteps(2);
  EXPECT_FLOAT_EQ(s.distanceGoal, 212.5f);
  // A drag with the right button looks around: the yaw goal turns, and
  // neither the look nor the zoom sends the server anything.
  const float yaw = s.yawGoal;
  requests.clear();
  GmCamMouseDrag(FrMaskRight, 40, 0);
  EXPECT_NE(s.yawGoal, yaw);
  Frames(15, 33);
  EXPECT_EQ(RequestIds(), std::vector<uint32_t>{});

  uint32_t handled = 0;
  GmWalkAction(GM_WALK_FORWARD, &handled);
  Frame(33);
  EXPECT_NE(GmCamGetRequest(GM_CAM_REQ_WALK), 0u);
  GmWalkActionRelease(GM_WALK_FORWARD, &handled);
  Frames(5, 33);
  EXPECT_EQ(GmCamGetRequest(GM_CAM_REQ_WALK), 0u);

  // A quarter turn to the right: the player faces east, the camera ends west of it.
  GmWalkAction(GM_WALK_TURN_RIGHT, &handled);
  float facing[2] = {0, 1};
  for (int i = 0; i < 120 && facing[0] < 0.99f; ++i) {
    Frame(33);
    AgGetFacing(facing, GM_SCENE_OWN_AGENT);
  }
  GmWalkActionRelease(GM_WALK_TURN_RIGHT, &handled);
  Frames(90, 33);
  AgGetFacing(facing, GM_SCENE_OWN_AGENT);
  const Vec2 turned = Where(GM_SCENE_OWN_AGENT);
  const Vec2 back{eye.x - turned.x, eye.y - turned.y};
  const float length = std::hypot(back.x, back.y);
  ASSERT_GT(length, 0.0f);
  EXPECT_LT((back.x * facing[0] + back.y * facing[1]) / length, -0.9f) << "the camera is not behind the player";
}

// A click on the ground ahead sends the walk to the ray's hit on its plane;
// the responder walks the player there.
TEST_F(GmSceneTest, AGroundClickWalksThePlayerThere) {
  Frames(30, 50);
  Look(eye, target);  // the camera's view on the stacks the ray is cast from
  requests.clear();
  GmWalkClickGround(Vec2{0, 0.1f});  // a little above the middle: between the player and the horizon
  GmWalkLeftRelease();
  Frames(1, 50);
  ASSERT_EQ(RequestIds(), std::vector<uint32_t>{68});
  const Vec2 hit{Word(requests[0], 1), Word(requests[0], 2)};
  const Vec2 start = Where(GM_SCENE_OWN_AGENT);
  EXPECT_GT(hit.y, start.y + 50) << "the click lands ahead of the player";
  EXPECT_NEAR(hit.x, start.x, 50.0f);
  EXPECT_EQ(Word(requests[0], 3), std::bit_cast<float>(0u)) << "the ground's plane";
  const float seconds = std::hypot(hit.x - start.x, hit.y - start.y) / 288 + 1;
  Frames(uint32_t(seconds * 20), 50);
  const Vec2 there = Where(GM_SCENE_OWN_AGENT);
  EXPECT_NEAR(there.x, hit.x, 1.0f);
  EXPECT_NEAR(there.y, hit.y, 1.0f);
  EXPECT_FALSE(scene.Walk().Moving());
}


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
TEST_F(GmSceneTest, AClickOnAMonsterOrTheNpcPerformsItsDefaultCoreAction) {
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

}  // namespace
namespace {

// The scene's map as an explorable (instance type 1) instead of the script's
// outpost, as the program would start the agent view on one.
void GmSceneAsExplorable() {
  MsCliGetContext()->instanceType = 1;
  AvMapStartup();
}

// The target keys: action 147 takes the nearest foe ahead, 149 steps to the
// next and wraps, 227 clears; each change is one 0x10000020 with the chosen
// target. On the script's outpost the keys target allies only, and the
// scene has none but the player. Targeting sends the server nothing.
TEST_F(GmSceneTest, TheTargetKeysCycleTheMonstersOnAnExplorable) {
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
    if (c.explorable) GmSceneAsExplorable();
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

// The pointer over an agent: within four drawn frames the view makes it the
// hovered agent and sets its cursor, the foe's image (archive 9077) over a
// monster (a character of stance 3), the other one (9075) over the NPC; over
// open ground the cursor is cleared and nothing is hovered. (The image
// follows a change of the hovered agent's kind: from the ground, not
// straight from one character to another.)
TEST_F(GmSceneTest, ThePointerOverAnAgentSetsTheCursorWithinFourFrames) {
  struct Case {
    uint32_t agent;  // 0: the ground to the left of the player
    uint32_t cursor;
  };
  const Case cases[] = {
      {GM_SCENE_MONSTER_AGENTS[1], 9077},
      {0, 0},
      {GM_SCENE_NPC_AGENT, 9075},
  };
  Frames(30, 50);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.agent);
    Look(eye, target);
    PointAt(c.agent ? ScreenOf(c.agent) : Vec2{-0.6f, -0.5f});
    cursors.clear();
    uint32_t frames = 0;
    while (cursors.empty() && frames < 8) {
      DrawnFrame(33);
      ++frames;
    }
    EXPECT_LE(frames, 4u);
    EXPECT_EQ(cursors, std::vector<uint32_t>{c.cursor});
    EXPECT_EQ(AvGetHoverAgent(), c.agent);
  }
}

// The server's environment fade (message 404: target tag, source tag, time)
// reaches the map's own environment: the tagged region's settings land on
// the target, here the defaults (the map has no region of tag 9).
TEST_F(GmSceneTest, TheServersEnvironmentFadeReachesTheMap) {
  Frames(5, 50);
  const MapState* map = MapGetCurrent();
  ASSERT_TRUE(map && map->environment);
  ASSERT_NE(map->environment->defaults.s.fogStart, float(AV_KIT_TAGGED_FOG_START));
  Send(404, {{1, "9"}, {2, std::to_string(AV_KIT_ENV_TAG)}, {3, "1500"}});
  EXPECT_EQ(map->environment->defaults.s.fogStart, float(AV_KIT_TAGGED_FOG_START));
  Frames(5, 50);
  EXPECT_EQ(RequestIds(), std::vector<uint32_t>{});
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
TEST_F(GmSceneTest, TheMonstersNamePlatesShowWhileTheNamesKeyIsHeld) {
  const uint32_t* m = GM_SCENE_MONSTER_AGENTS;
  GmSceneAsExplorable();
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
TEST_F(GmSceneTest, AClickOnTheNpcsNamePlateSelectsAndTalksToIt) {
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

// Leaving the map destroys the game view: its end tells the UI
// (0x1000009B, back to character selection) and takes the name plates and
// the camera's controller with it.
TEST_F(GmSceneTest, LeavingTheMapEndsTheViewWithItsPlatesAndCamera) {
  GmSceneAsExplorable();
  Frames(30, 50);
  Press(148);
  for (int i = 0; i < 3; ++i) DrawnFrame(33);
  ASSERT_EQ(AtAttachmentCount(), 3u);
  ASSERT_NE(GmCamGet()->controller, nullptr);
  events.Take();
  Leave();
  EXPECT_EQ(events.Of<GameEvtUiLeaveGame>().size(), 1u);
  EXPECT_EQ(AtAttachmentCount(), 0u);
  EXPECT_EQ(GmCamGet()->controller, nullptr);
  EXPECT_EQ(GmViewGetFrame(), 0u);
  Frames(3, 50);  // the world goes on without a view
  EXPECT_EQ(RequestIds(), std::vector<uint32_t>{});
}

}  // namespace
