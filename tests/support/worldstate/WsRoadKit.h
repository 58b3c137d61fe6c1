#pragma once
// The session of entering a map on the world-state kit's rig (the mission
// client's fixture, MsCliKit.h): the connection layer's events posted to
// the mission client and its requests recorded, the game servers' script
// stages (WsRoad.h) sent through the real packer and parser, the game
// view's camera answer, the process-wide friends list and chat history
// started. With `strict` off the clients' answers are not checked, and
// `extras` puts duplicates before the servers' messages (Serve).
#include "Client/Account/AcctCliInternal.h"
#include "Client/Account/AcctTemplateApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Chat/CommCliApi.h"
#include "Client/Chat/CtChatEditApi.h"
#include "Client/Chat/FriendApi.h"
#include "Client/Cinematic/CiCliInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Guild/GuCliInternal.h"
#include "Client/Mission/MsCliInternal.h"
#include "Client/Party/PyCliInternal.h"
#include "Client/Trade/TrdCliInternal.h"
#include "Engine/Agent/AgentInternal.h"
#include "Client/Item/ItCliInternal.h"
#include "Net/Connection/GcGameApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Platform/Evt/EvtInternal.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/worldstate/MsCliKit.h"
#include "support/worldstate/MsConnRecorder.h"
#include "support/worldstate/WsRoad.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class WsRoadKit : public MsCliKit {
 protected:
  // The demo map: 4 x 4 blocks of 3,072 units from (0, 0).
  static constexpr float kMapSide = 12288;
  static constexpr uint32_t kConnecting = 0x1000010F, kResult = 0x10000110, kEntered = 0x10000096,
                            kClosed = 0x1000010E;

  void SetUp() override {
    PyCliInstallFactory();  // a neighbour's test may have left its own factory, or none
    TrdCliInstallFactory();
    MsCliKit::SetUp();
    CommCliReset();  // the chat ring is the process's: a test before may have left lines
    FriendStart();
    FriendAdd(u"CharAnn", u"Ann", 3);  // a local entry: the list is the process's
    CtChatEditStart();
    camera = FrCreate(FrGetRoot(), 0, 0, CameraAnswer, 0, u"WsRoadCamera");
    FrListen(camera, GameEvtCameraQuery::kNumber);
    g_msConnCalls.clear();
    MsCliSetConnProcs(&kMsConnRecorder);
    prefs.emplace();
    AgSetMapBounds(0, 0, kMapSide, kMapSide);
    std::string error;
    ASSERT_TRUE(WsRoadStages("game1.txt", &first, &error)) << error;
    ASSERT_TRUE(WsRoadStages("game2.txt", &second, &error)) << error;
  }
  void TearDown() override {
    prefs.reset();
    MsCliSetConnProcs(nullptr);
    FrDestroy(camera);
    CtChatEditStop();
    FriendStop();
    CommCliReset();
    AcctTemplateForget(ACCT_TEMPLATE_SKILL);  // the session scans the store
    MsCliKit::TearDown();
  }

  // The session: the first server until the trade (WsRoadTest.cpp), then
  // from the cinematic to the close and the rejoin (WsRoadLeaveTest.cpp).
  void Road() {
    RoadToTheTrade();
    if (!HasFatalFailure()) RoadToTheClose();
  }
  void RoadToTheTrade();
  void RoadToTheClose();

  // Game server 127.0.0.`last`; the port as the loopback scripts write it
  // (the client puts its own port in).
  static SockAddr Server(uint8_t last) {
    SockAddr a{};
    a.family = SOCK_ADDR_FAMILY_INET;
    a.port = 0x0100;
    a.addr = 0x0000007Fu | uint32_t(last) << 24;
    return a;
  }
  void Travelled(uint32_t map, uint8_t server, uint32_t key) {
    GcTravelRecord r{};
    r.result = 0, r.wordA = 1, r.wordB = map, r.wordC = 1, r.address = Server(server), r.key = key;
    Post(GC_EVENT_TRAVEL, &r, sizeof r);
  }
  void Connected(uint8_t server) {
    GcConnectRecord r{};
    r.result = 0, r.address = Server(server);
    Post(GC_EVENT_GAME_CONNECT, &r, sizeof r);
  }
  void Closed(uint32_t code) { Post(GC_EVENT_GAME_LOST, &code, sizeof code); }

  void Deliver(const WsRoadMsg& m) {
    if (m.record.empty()) Send(m.id, m.fields);
    else rig.Deliver(m.record);
  }
  // The servers' next message, after the duplicates placed before it.
  void Serve(const WsRoadMsg& m) {
    if (served < extras.size())
      for (const WsRoadMsg& e : extras[served]) Deliver(e);
    ++served;
    Deliver(m);
  }
  // The next stage of `stages`, which must be `name`: its sends and, when
  // strict, its expects; `after` runs after each message sent.
  void Stage(const std::vector<WsRoadStage>& stages, size_t* next, const std::string& name,
             const std::function<void(uint32_t)>& after = nullptr) {
    ASSERT_LT(*next, stages.size()) << "no stage " << name;
    ASSERT_EQ(stages[*next].name, name);
    SCOPED_TRACE("stage " + name);
    for (const LoopbackStep& s : stages[(*next)++].script.Steps()) {
      if (s.kind == LoopbackStep::kSend) {
        Serve({s.id, s.fields, {}});
        if (after) after(s.id);
      } else if (s.kind == LoopbackStep::kExpect) {
        if (strict) Expect(s.id, s.fields);
      } else {
        FAIL() << "line " << s.line << ": only sends and expects run on the rig";
      }
      ASSERT_FALSE(HasFatalFailure());
    }
    if (strict) rig.ExpectNothingMore();
    else rig.Sent();  // whatever the duplicates made the clients answer
  }
  std::vector<uint32_t> EventNumbers(std::initializer_list<uint32_t> only) const {
    std::vector<uint32_t> numbers;
    for (const GameEvtKept& e : events.Events())
      if (std::find(only.begin(), only.end(), e.Number()) != only.end()) numbers.push_back(e.Number());
    return numbers;
  }
  static uint32_t Camera(float seconds) {
    Vec3 p, l;
    float fov = 0;
    uint32_t flags = 0xFF;
    CiCliGetCamera(&p, &l, seconds, &fov, &flags);
    return flags;
  }
  static void ExpectAt(uint32_t agent, float x, float y, float within = 0.5f) {
    AgPos p;
    AgGetAgentPosition4(&p, agent);
    EXPECT_NEAR(p.x, x, within) << "agent " << agent;
    EXPECT_NEAR(p.y, y, within) << "agent " << agent;
  }
  // The game view's answer to the cinematic's camera query.
  static uint32_t CameraAnswer(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    if (msg->message != GameEvtCameraQuery::kNumber) return 0;
    auto* rec = GameEvtRecordOf<GameEvtCameraQuery>(p1);
    *rec->position = Vec3{6144, 6000, 100};
    *rec->lookAt = Vec3{6144, 6144, 0};
    *rec->fieldOfView = 1.0f;
    return 0;
  }

  std::optional<PrDefaultsScope> prefs;  // the ready message reads two
  FrId camera = 0;
  bool strict = true;
  size_t served = 0;                           // servers' messages delivered, duplicates aside
  std::vector<std::vector<WsRoadMsg>> extras;  // [k]: the duplicates sent before message k
  // The session's place: the stages of both servers and the next of each.
  std::vector<WsRoadStage> first, second;
  size_t at = 0, at2 = 0;
  // What outlives the map, as the first half left it.
  uint32_t questBits = 0, labelCells = 0;
};
