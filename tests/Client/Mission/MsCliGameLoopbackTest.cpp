// The mission client on top of the real game connection, against the
// loopback authentication and game servers: a travel, the connect, the
// instance and the ready message on the first server, then the first
// server's redirect to the second one.
#include "Base/rtl/PropApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/worldstate/WsLoopback.h"

#include <optional>
#include <string>

namespace {

using namespace gcgame;

class MsCliGameLoopbackTest : public WsLoopbackTest {
 protected:
  void SetUp() override {
    MsCliStartup();
    WsLoopbackTest::SetUp();
    prefs.emplace();
  }
  void TearDown() override {
    WsLoopbackTest::TearDown();
    prefs.reset();
  }
  // The mission client of the harnessed context.
  MsCliContext* Client() const {
    PropSet* block = harness.Context() ? harness.Context()->block : nullptr;
    return block ? dynamic_cast<MsCliContext*>(static_cast<MsClient*>(block->slots[PROP_SLOT_MISSION_CLIENT])) : nullptr;
  }
  static uint32_t MapOfKindTwo() {
    for (uint32_t map = 0; map < MS_CLI_MAP_NONE; ++map) {
      if (ConstGetMission(map)->words[MISSION_W_KIND] == 2) return map;
    }
    ADD_FAILURE() << "the fixture data has no map of kind 2";
    return 0;
  }

  std::optional<PrDefaultsScope> prefs;  // the ready message reads two
};

TEST_F(MsCliGameLoopbackTest, TravelConnectReadyThenARedirectToTheSecondServer) {
  const uint32_t map = MapOfKindTwo();
  const std::vector<LoopbackFieldValue> instance = {{1, "3"}, {2, N(map)}, {3, "1"}, {4, "1"}, {5, "0"}};
  const SockAddr second = gcrig::Addr("127.0.0.4", 1);  // the client puts its own port in
  LoopbackScript first;
  first.Send(414, instance).Expect(152);
  first.Send(425, {{1, "3"}, {2, N(map)}, {7, "300"}, {12, "\"Yara\""}});
  first.Send(426, {{1, Hex(&second, sizeof second)}, {2, "11"}, {3, "253"}, {4, N(map)}, {5, "1"}, {6, N(kKey2)}});
  first.Expect(9);  // the goodbye
  game1.SetScript(first);
  game2.SetScript(LoopbackScript().Send(414, instance).Expect(152));
  LoopbackIssueGameKey(kKey2);  // the redirect's key, as the servers share it
  StartServers(TravelAnswer(1, "127.0.0.3", kKey1, map));

  InContext([] {
    MsCliStartup();  // the connection events' handler, in this context
    MsCliSetCharacterName(u"Yara");
    MsCliSetIdentity(kIdentity);
    const uint8_t target[16] = {};
    MsCliRequestTravelTo(11, target);
  });
  ExpectScriptRunsToItsEnd(auth.Log());
  ExpectScriptRunsToItsEnd(game1.Log());
  ExpectScriptRunsToItsEnd(game2.Log());
  ASSERT_TRUE(StepUntil([&] { return game1.Closed() == 1; }));
  ASSERT_EQ(game2.Greetings().size(), 1u);
  EXPECT_EQ(U32(game2.Greetings()[0], 12), 11u) << "the redirect's travel type";
  EXPECT_EQ(U32(game2.Greetings()[0], 16), map);
  EXPECT_EQ(U32(game2.Greetings()[0], 20), kKey2);
  // The first connection's loss (reason 1) came before the second's connect.
  const size_t lost = IndexOf(GC_EVENT_GAME_LOST);
  ASSERT_NE(lost, SIZE_MAX);
  EXPECT_LT(lost, IndexOf(GC_EVENT_GAME_CONNECT, 2));
  InContext([&] {
    MsCliContext* c = Client();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->connFlags, 0xC0u);
    EXPECT_TRUE(c->instanceFlags & MS_CLI_FLAG_IN_GAME);
    EXPECT_EQ(c->nextServer.serverValue, kKey2);
    EXPECT_EQ(c->nextServer.reconnectable, 1u);
    EXPECT_EQ(MsCliGetMapId(), map);
  });
}

}  // namespace
