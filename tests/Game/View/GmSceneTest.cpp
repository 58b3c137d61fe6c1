// The scene of `make run` through the real clients: the game server's script
// of scripts/run-loopback (read from its file) delivered on the protocol
// rig, the character views it makes over the agent view's map with the
// composite catalogue that the run's content carries, the player walking
// with movement input while the loopback walk responder answers its
// requests, the game camera following, and the server's environment fade.
// (Clicks, targets, the pointer, name plates and leaving:
// GmScenePlayTest.cpp.)
#include "Client/Character/ChCliInternal.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Environment/EnvApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Map/MapApi.h"
#include "AgentView/AvApi.h"
#include "Game/Camera/GmCamApi.h"
#include "Game/Camera/GmCamStateApi.h"
#include "Game/View/GmViewInternal.h"
#include "Game/View/GmWalkApi.h"
#include "Game/Windows/Notice/GmNoticeApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "support/LogLines.h"
#include "support/agentview/AvSceneKit.h"
#include "support/gameui/GmConstMapWhere.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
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
  // A drag with the right button looks around: the yaw goal turns by 0.08
  // degrees a pixel, and neither the look nor the zoom sends the server
  // anything.
  const float yaw = s.yawGoal;
  requests.clear();
  GmCamMouseDrag(FrMaskRight, 40, 0);
  EXPECT_NEAR(s.yawGoal, yaw - 40 * 0.0013962634f, 1e-5);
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
  ASSERT_GE(facing[0], 0.99f) << "the turn key did not turn the player";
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

// Party markers go over another player's character that has a view, on maps
// that allow them; never over the player's own, an agent without a view, or
// on maps that forbid them. A new marker replaces the old one.
TEST_F(GmSceneTest, PartyMarkersOverOtherPlayersWhereAllowed) {
  constexpr uint32_t kOther = 5, kViewless = 6, kViewlessAgent = 99;
  ChCliContext* ch = ChCliGetContext();
  ch->players.GrowToCount(kViewless + 1);
  ch->players[kOther].agentId = GM_SCENE_NPC_AGENT;  // the NPC's view stands in for another player's
  ch->players[kViewless].agentId = kViewlessAgent;
  MsCliContext* ms = MsCliGetContext();
  const uint32_t sceneMap = ms->mapId;
  auto markers = [this] {
    std::vector<uint32_t> agents;
    for (FrId c = FrGetRelative(ViewStandIn(), 1, 0); c; c = FrGetRelative(ViewStandIn(), 5, c)) {
      const uint32_t id = uint32_t(FrGetChildId(c));
      if (!FrIsDestroying(c) && id >= GM_CHILD_PARTY_BASE && id < GM_CHILD_PARTY_BASE + GM_CHILD_LABEL_SPAN)
        agents.push_back(id - GM_CHILD_PARTY_BASE);
    }
    return agents;
  };
  auto clear = [this] {
    for (uint32_t agent : {GM_SCENE_OWN_AGENT, GM_SCENE_NPC_AGENT, kViewlessAgent})
      while (const FrId m = FrGetChild(ViewStandIn(), int32_t(GmViewChildId(GM_CHILD_PARTY_BASE, agent)))) FrDestroy(m);
  };
  struct Case {
    const char* name;
    uint32_t map, instanceType;
    std::vector<uint32_t> markers;
  };
  const Case cases[] = {
      {"the scene's outpost", sceneMap, 0, {GM_SCENE_NPC_AGENT}},
      {"an explorable", sceneMap, 1, {}},
      {"a world-map row 1 map", GmConstMapWhere([](const uint32_t* w) { return w[MISSION_W_ZONE_CLASS] == 1; }), 0, {}},
      {"a map of kind 19", GmConstMapWhere([](const uint32_t* w) { return w[MISSION_W_KIND] == 19; }), 0, {}},
      {"a map of kind 13", GmConstMapWhere([](const uint32_t* w) { return w[MISSION_W_KIND] == 13; }), 0, {}},
      {"a map flagged without markers",
       GmConstMapWhere([](const uint32_t* w) { return w[MISSION_W_ZONE_CLASS] != 1 && (w[MISSION_W_FLAGS] & 0x80010); }),
       0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ms->mapId = c.map;
    ms->instanceType = c.instanceType;
    for (uint32_t character : {0u, GM_SCENE_PLAYER, kOther, kViewless, kOther})
      GmViewCreatePartyMarker(ViewStandIn(), character);
    EXPECT_EQ(markers(), c.markers);
    clear();
  }
  ms->mapId = sceneMap;
  ms->instanceType = 0;
}

// What the windows account's events show beside the figures comes with the
// run's content: each flag marker stands on the ground, the ring of the
// effect the script puts on the player (414) loads, and each quest-complete
// display finds its model with the sequence it plays.
TEST_F(GmSceneTest, TheMarkersEffectAndQuestModelsOfTheRunLoad) {
  LogLines log;
  const Vec2 spawn = Where(GM_SCENE_OWN_AGENT);
  for (uint32_t flag = 0; flag < 8; ++flag) {
    SCOPED_TRACE(flag);
    EXPECT_TRUE(AvFlagPlace(flag, spawn.x + 60.0f * float(flag), spawn.y + 200, 0)) << "no marker made";
  }
  for (uint32_t flag = 0; flag < 8; ++flag) AvFlagRemove(flag);
  wchar name[FILE_NAME_CHARS];
  FileIdToName(ConstGetEffect(414)->modelFile, name);
  const float origin[3] = {0, 0, 0};
  const HModel ring = ModelCreateFromFile(name, origin, 18, nullptr);
  EXPECT_NE(ring, nullptr) << "effect 414's model";
  if (ring) HandleClose(ring);
  GmNoticePeers peers;
  for (uint32_t event : {GameEvtCharQuestReward::kNumber, GameEvtCharValueList108::kNumber}) {
    SCOPED_TRACE(event);
    const GmQuestShow show = GmQuestChoose(event, {}, 0, 0);
    HModel model = nullptr;
    HandleRec* light = nullptr;
    float seconds = 0;
    ASSERT_TRUE(peers.ModelStart(show.file, show.sequence, &model, &light, &seconds)) << "file " << show.file;
    EXPECT_GT(seconds, 1.0f) << "the display shows its model for the sequence's length";
    peers.ModelClose(model, light);
  }
  EXPECT_FALSE(log.Has("makes no model"));
}

}  // namespace
