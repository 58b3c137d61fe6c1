// The scene of `make run` through the real clients: the game server's script
// of scripts/run-loopback (read from its file) delivered on the protocol
// rig, the character views it makes over the agent view's map with the
// composite catalogue that the run's content carries, and the player walking
// with movement input while the loopback walk responder answers its requests.
#include "Base/rtl/TimeApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Game/AgentView/AvApi.h"
#include "Game/AgentView/AvInternal.h"
#include "Game/AgentView/CpsApi.h"
#include "Game/Camera/GmCamApi.h"
#include "Game/View/GmWalkApi.h"
#include "Game/View/GmWalkInternal.h"
#include "Platform/Evt/EvtInternal.h"
#include "support/agentview/CpsKit.h"
#include "support/content/ContentCompositeCatalogue.h"
#include "support/gameui/GmCamKit.h"
#include "support/gameui/GmScene.h"
#include "support/proto/GameMsgRig.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The messages of the script that make the scene: the characters, their
// records and composites, the agents and the own agent's report. The map's
// and the instance's messages are the road's, which this fixture stands in
// for with the agent view's map and the mission client's player number.
bool GmSceneCharacterMessage(uint32_t id) { return id == 86 || id == 87 || id == 89 || id == 33 || id == 35; }

class GmSceneTest : public CpsKit {
 protected:
  void SetUp() override {
    CpsKit::SetUp();  // with the mission client, whose player number the character client reads
    if (!AvCharTemplate()) AvCharCreateTemplate();
    // The run's content carries the catalogue the world shows.
    GrTextureSetUnpackBudget(0);
    PutCatalogue(ContentCompositeCatalogueForWorld());
    ASSERT_EQ(CpsLoadData(), 1);
    ASSERT_TRUE(scene.Load()) << scene.Error();
    MsCliGetContext()->playerNumber = GM_SCENE_PLAYER;
    const std::vector<std::vector<uint8_t>> sends = scene.Sends(GmSceneCharacterMessage);
    ASSERT_FALSE(sends.empty()) << scene.Error();
    for (const std::vector<uint8_t>& record : sends) ASSERT_NO_FATAL_FAILURE(rig.Deliver(record));
    EvtGetContext()->contextMs = TimeGetMs();
    GmWalkTestForget();
    GmWalkTestSetPeers(nullptr);  // the program's own neighbours
    GmWalkSetPlayer(GM_SCENE_PLAYER);
    // The game camera follows the player's agent, as the game view makes it
    // on arrival: movement input walks along its view.
    GmCamKitRestart();
    GmCamSetFollowed(GM_SCENE_OWN_AGENT);
    rig.Sent();
  }
  void TearDown() override {
    GmWalkTestForget();
    GmCamKitRestart();
    AvManagerShutdown();
    CpsShutdown();
    CpsKit::TearDown();
  }

  // One frame of `ms`: movement input ticks, what the client sent is
  // recorded and answered by the walk responder, the server's clock moves
  // and the client world follows it.
  void Frame(uint32_t ms) {
    AdvanceMs(ms);
    EvtContext* c = EvtGetContext();
    c->contextMs = TimeGetMs();
    EvtTimerRunDue(&c->timers, c->contextMs);
    GmCamFrame(&eye, &target, float(ms) / 1000.0f, &fov);
    GmWalkTick(float(ms) / 1000.0f);
    for (const std::vector<uint8_t>& record : rig.Sent()) {
      requests.push_back(record);
      for (const std::vector<uint8_t>& answer : scene.Answer(record)) rig.Deliver(answer);
    }
    for (const std::vector<uint8_t>& answer : scene.Walk().Advance(ms)) rig.Deliver(answer);
    ClientFrame(int32_t(ms));
  }
  void Frames(uint32_t count, uint32_t ms) {
    for (uint32_t i = 0; i < count; ++i) Frame(ms);
  }
  static Vec2 Where(uint32_t agent) {
    AgPos p{};
    AgGetAgentPosition4(&p, agent);
    return Vec2{p.x, p.y};
  }
  // The ids of the recorded requests, in order.
  std::vector<uint32_t> RequestIds() const {
    std::vector<uint32_t> ids;
    for (const std::vector<uint8_t>& r : requests) {
      uint32_t id = 0;
      std::memcpy(&id, r.data(), 4);
      ids.push_back(id);
    }
    return ids;
  }
  static float Word(const std::vector<uint8_t>& record, uint32_t index) {
    uint32_t w = 0;
    std::memcpy(&w, record.data() + 4 * index, 4);
    return std::bit_cast<float>(w);
  }

  GmScene scene;
  Vec3 eye{0, 0, 0}, target{0, 0, 0};
  float fov = 0;
  std::vector<std::vector<uint8_t>> requests;  // the client's messages, as the server parsed them
};

// The player, the friendly NPC and the three monsters stand where the script
// puts them, each a character view with its allegiance; the others with
// their names and models made from the catalogue's parts.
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
    auto* view = dynamic_cast<AvCharView*>(AvGetAgentView(c.agent));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(AvGetCharAllegiance(c.agent), c.allegiance);
    if (c.agent == GM_SCENE_OWN_AGENT) continue;
    EXPECT_TRUE(view->model && ModelIsLoaded(view->model)) << "no model from the catalogue";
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

}  // namespace
