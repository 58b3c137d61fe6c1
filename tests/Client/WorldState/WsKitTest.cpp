// The world-state kit end to end, with a throw-away protocol block on the
// game channel: its incoming message reaches its operation through the real
// packer and parser; the operation broadcasts a game event, calls the agent
// view, asks the map and requests a file; completing the download sends the
// reply, which the server decodes. The same session runs on the rig and
// against the loopback game server.
#include "Archive/DnApi.h"
#include "Client/Event/GameEventApi.h"
#include "GdProtoFake.h"
#include "Net/Connection/GcGameApi.h"
#include "Net/Proto/GameSendApi.h"
#include "WsProbeProto.h"
#include "support/loopback/LoopbackGameServer.h"
#include "support/worldstate/WsKit.h"
#include "support/worldstate/WsLoopback.h"

#include <gtest/gtest-spi.h>

#include <cmath>

int WsProbeSendReply(uint32_t agent, uint32_t distance, uint32_t obstacle) {
  return GameSendWords(600, agent, distance, obstacle);
}

namespace {

constexpr uint32_t kProbeFile = 4711;

// The block joins the game channel and the loopback game server's tables.
struct WsProbeJoin {
  WsProbeJoin() {
    GcGameAddRows(WsProbeProtoRegister);
    LoopbackGameAddTable(g_WsProbeRows, g_WsProbeRowCount, WsProbeProtoRegisterServer);
  }
} s_wsProbeJoin;

// The block's client: the one operation does everything a world-state
// operation may do, and the download's completion answers the server.
class WsProbeOps : public WsProbeClient {
 public:
  explicit WsProbeOps(WsWorldStub* world) : world_(world) { s_ops = this; }
  ~WsProbeOps() override { s_ops = nullptr; }

  void WsProbeRecv(uint32_t agent, uint32_t x, uint32_t y, const wchar* name) override {
    GameEvtCinematicTextLineRec line{name, agent};
    GameEvtSend<GameEvtCinematicTextLine>(&line);
    AvCharSetLevel(agent, 20);  // before the view: kept for it
    AvCreateCharView(agent, 0x30000000u | agent);
    const MapRect rect = WorldSvcGet().MapGetRect();
    const Vec2 at{float(x), float(y)};
    agent_ = agent;
    inside_ = at.x >= rect.x0 && at.x <= rect.x1 && at.y >= rect.y0 && at.y <= rect.y1;
    distance_ = uint32_t(std::lround(world_->map.PathDistance(Vec2{0, 0}, at)));
    obstacle_ = uint32_t(world_->map.ObstacleAt(at) + 1);
    WorldSvcGet().DnRequestFiles(1, &kProbeFile, DN_REQ_KEEP);
    WorldSvcGet().DnWhenReady(Ready, DN_WAIT_COMPLETE);
  }

  static int Ready() {
    if (s_ops && s_ops->inside_) WsProbeSendReply(s_ops->agent_, s_ops->distance_, s_ops->obstacle_);
    return 1;
  }

 private:
  static inline WsProbeOps* s_ops = nullptr;
  WsWorldStub* world_;
  uint32_t agent_ = 0, distance_ = 0, obstacle_ = 0;
  bool inside_ = false;
};

// The session: agent 5 named "Scout" at (30, 40), an obstacle there; the
// reply carries the distance from the origin (50) and obstacle 1.
WsSession WsProbeSession(WsWorldStub* world) {
  world->map.obstacles = {{{30, 40}, 5}};
  WsSession s;
  s.Send(600, {{1, "5"}, {2, "30"}, {3, "40"}, {4, "\"Scout\""}});
  s.Do([world] { world->downloads.Complete(0); }, [world] { return !world->downloads.waits.empty(); });
  s.Expect(600, {{1, "5"}, {2, "50"}, {3, "1"}});
  return s;
}

class WsKitTest : public WsKit {
 protected:
  void SetUp() override {
    WsKit::SetUp();
    WsProbeClientSet(&ops);
  }
  void TearDown() override {
    WsProbeClientSet(nullptr);
    WsKit::TearDown();
  }
  WsProbeOps ops{&world};
};

TEST_F(WsKitTest, AThrowAwayBlockReachesEveryPartOfTheKitAndItsReplyIsDecoded) {
  const WsSession session = WsProbeSession(&world);
  // Step by step, to look between the steps.
  Send(600, session.Steps()[0].fields);
  const auto lines = events.Of<GameEvtCinematicTextLine>();
  ASSERT_EQ(lines.size(), 1u);
  const auto* line = lines[0]->RecordAs<GameEvtCinematicTextLine>();
  EXPECT_EQ(std::u16string(line->text), u"Scout");
  EXPECT_EQ(line->milliseconds, 5u);
  const MsgRecordedCall* level = av->ViewValue(5, "AvCharSetLevel");
  ASSERT_NE(level, nullptr) << "the level kept before the view was not handed to it";
  EXPECT_EQ(level->args[1].u32, 20u);
  EXPECT_EQ(av->Pending(5, "AvCharSetLevel"), nullptr);
  ASSERT_EQ(world.downloads.requests.size(), 1u);
  EXPECT_EQ(world.downloads.requests[0].ids, std::vector<uint32_t>{kProbeFile});
  EXPECT_EQ(world.downloads.requests[0].flags, DN_REQ_KEEP);
  ASSERT_EQ(world.downloads.waits.size(), 1u);
  rig.ExpectNothingMore();  // nothing until the file is there
  ASSERT_TRUE(world.downloads.Complete(0));
  Expect(600, session.Steps()[2].fields);
  rig.ExpectNothingMore();
}

TEST_F(WsKitTest, TheSessionRunsWholeOnTheRig) { Run(WsProbeSession(&world)); }

TEST_F(WsKitTest, AnExpectOfTheWrongFieldValueFails) {
  WsSession wrong = WsProbeSession(&world);
  WsSession s;
  s.Send(600, wrong.Steps()[0].fields).Do([this] { world.downloads.Complete(0); }).Expect(600, {{2, "51"}});
  EXPECT_NONFATAL_FAILURE(Run(s), "600: ");
}

TEST_F(WsKitTest, SoundStartsOnTheRecordingDevice) {
  sound.Start();
  const std::vector<std::string>& ops = WsSound::Log();
  EXPECT_NE(std::find(ops.begin(), ops.end(), "first.Init()"), ops.end());
  EXPECT_EQ(SndGetDevice(), RecordingSndDevice(RecordingSndKind::First));
}

// A block's client made by its factory for the kit's context, in its slot:
// the server's message reaches it there.
using WsKitMadeGadget = gcgame::MadeClient<GdClient, GdClientRecorder, GdClientFactory, GdClientSetFactory>;
class WsKitSlotTest : public WsKit {
 protected:
  void SetUp() override {
    WsKitMadeGadget::Install(true);
    WsKit::SetUp();
  }
  void TearDown() override {
    WsKit::TearDown();
    WsKitMadeGadget::Install(false);
  }
};

TEST_F(WsKitSlotTest, AMessageReachesTheClientInItsSlot) {
  ASSERT_NE(WsKitMadeGadget::fake, nullptr);
  EXPECT_EQ(Slot(14), static_cast<GdClient*>(WsKitMadeGadget::fake));
  Send(267, {{1, "9"}});
  ASSERT_EQ(WsKitMadeGadget::Calls(), 1u);
  EXPECT_EQ(gamemsg::Check(WsKitMadeGadget::fake->calls.list[0], "GdCliTypeMark", {gamemsg::U(9)}), "");
}

class WsKitLoopbackTest : public WsLoopbackTest {
 protected:
  void SetUp() override {
    WsLoopbackTest::SetUp();
    WsProbeClientSet(&ops);
  }
  void TearDown() override {
    WsProbeClientSet(nullptr);
    WsLoopbackTest::TearDown();
  }
  WsProbeOps ops{&world};
};

TEST_F(WsKitLoopbackTest, TheSameSessionPassesAgainstTheLoopbackGameServer) {
  Run(WsProbeSession(&world));
  EXPECT_NE(av->View(5), nullptr);
  EXPECT_EQ(game1.Log().Count(600), 1u);
}

}  // namespace
