// The session of entering a map as the loopback servers run it by hand: the
// three script files (tests/support/loopback/scripts) against the real
// connection layer and the real clients, from the sign-in to the second
// server's farewell. The player's steps (a walk, a chat line, an offer) run
// in the context once the client is where they need it.
#include "Base/rtl/PropApi.h"
#include "Client/Chat/CommCliApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Mission/MsCliInternal.h"
#include "Client/Party/PyCliInternal.h"
#include "Client/Trade/TrdCliInternal.h"
#include "Engine/Agent/AgentApi.h"
#include "Client/Item/ItCliInternal.h"
#include "Net/Connection/GcAccountApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/worldstate/WsLoopback.h"
#include "support/worldstate/WsRoad.h"

#include <optional>
#include <string>

namespace {

using namespace gcgame;

LoopbackScript RoadLoopScript(const std::string& file, const LoopbackProtocol& protocol) {
  LoopbackScript script;
  std::string error;
  EXPECT_TRUE(script.ParseFile(WS_ROAD_SCRIPTS + file, protocol, &error)) << file << ": " << error;
  return script;
}

class WsRoadLoopbackTest : public WsLoopbackTest {
 protected:
  void SetUp() override {
    MsCliStartup();
    PyCliInstallFactory();
    TrdCliInstallFactory();
    CommCliReset();  // the chat ring is the process's
    WsLoopbackTest::SetUp();
    prefs.emplace();
  }
  void TearDown() override {
    WsLoopbackTest::TearDown();
    CommCliReset();
    prefs.reset();
  }
  // The client of `slot` in the harnessed context, read from the test's side.
  template <class Client, class Base>
  Client* Slot(uint32_t slot) const {
    PropSet* block = harness.Context() ? harness.Context()->block : nullptr;
    return block ? dynamic_cast<Client*>(static_cast<Base*>(block->slots[slot])) : nullptr;
  }
  // Waits until `ready` holds, then runs `step` in the context.
  void When(const std::function<bool()>& ready, std::function<void()> step, const char* what) {
    ASSERT_TRUE(StepUntil(ready)) << what;
    InContext(std::move(step));
  }

  std::optional<PrDefaultsScope> prefs;  // the ready message reads two
};

TEST_F(WsRoadLoopbackTest, TheScriptsFromSignInToFarewell) {
  // The rig answers the greeting itself: the file's first four steps must be it.
  const LoopbackScript authFile = RoadLoopScript("auth.txt", LoopbackAuthProtocol());
  ASSERT_GT(authFile.Steps().size(), 4u);
  const uint32_t greeting[4][2] = {{LoopbackStep::kExpect, 1}, {LoopbackStep::kExpect, 2}, {LoopbackStep::kSend, 1},
                                   {LoopbackStep::kExpect, 35}};
  LoopbackScript authMore;
  for (size_t i = 0; i < authFile.Steps().size(); ++i) {
    const LoopbackStep& s = authFile.Steps()[i];
    if (i < 4) {
      EXPECT_EQ(uint32_t(s.kind), greeting[i][0]) << "step " << i;
      EXPECT_EQ(s.id, greeting[i][1]) << "step " << i;
      continue;
    }
    ASSERT_TRUE(s.kind == LoopbackStep::kExpect || s.kind == LoopbackStep::kSend) << "line " << s.line;
    if (s.kind == LoopbackStep::kExpect) authMore.Expect(s.id, s.fields);
    else authMore.Send(s.id, s.fields);
  }
  // The game servers' keys come from the scripts: the travel answer's and the redirect's.
  const LoopbackScript first = RoadLoopScript("game1.txt", LoopbackGameProtocol());
  game1.SetScript(first);
  game2.SetScript(RoadLoopScript("game2.txt", LoopbackGameProtocol()));
  ASSERT_NO_FATAL_FAILURE(StartServers(authMore));
  ASSERT_TRUE(LoopbackGameKeyIssued(kKey1) && LoopbackGameKeyIssued(kKey2));

  // Sign in, then travel as the mission client does.
  InContext([] {
    MsCliStartup();  // the connection events' handler, in this context
    AgSetMapBounds(0, 0, 12288, 12288);  // the demo map: 4 x 4 blocks
    static const uint8_t user[16] = {0x10}, token[16] = {0x20};
    GcLoginRequest(user, token, u"Acct", u"Yara", u"form");
  });
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_LOGIN));
  InContext([] {
    const uint8_t identity[16] = {0xB1};
    MsCliSetCharacterName(u"Yara");
    MsCliSetIdentity(identity);
    const uint8_t target[16] = {};
    MsCliRequestTravelTo(11, target);
  });

  // The player's steps, each once the client can take it.
  When([this] {
    const ChCliContext* c = Slot<ChCliContext, CharClient>(PROP_SLOT_CHAR_CLIENT);
    return c && c->ownObject;
  }, [] {
    const float north[2] = {0, 1};
    ChCliWalkDirection(north, 1, 100, 0, 1);
  }, "the own character never entered");
  When([this] { return game1.Log().Count(67) > 0; }, [] { CommCliSendChat(u"hello there", 0); },
       "the walk never reached the server");
  When([this] {
    const TrdCliContext* t = Slot<TrdCliContext, TrdClient>(PROP_SLOT_TRADE_CLIENT);
    return t && (t->flags & TRD_FLAG_OPEN);
  }, [] { EXPECT_EQ(TrdCliRequestAddItem(20, 1), 1); }, "the trade never opened");

  ExpectScriptRunsToItsEnd(auth.Log());
  ExpectScriptRunsToItsEnd(game1.Log());
  ExpectScriptRunsToItsEnd(game2.Log());
  // The first connection closes after its goodbye; the second is ended by
  // the server with code 7.
  ASSERT_TRUE(StepUntil([this] { return game1.Closed() == 1 && Count(GC_EVENT_GAME_LOST) == 2; }));
  EXPECT_EQ(Last<uint32_t>(GC_EVENT_GAME_LOST), 7u);
  EXPECT_LT(IndexOf(GC_EVENT_GAME_LOST), IndexOf(GC_EVENT_GAME_CONNECT, 2)) << "the old connection went first";
  auto ids = [this](const LoopbackScriptLog& log) {
    std::vector<uint32_t> out;
    for (const LoopbackMessage& m : log.Messages())
      if (&log != &auth.Log() || m.id != 0) out.push_back(m.id);  // heartbeats aside
    return out;
  };
  EXPECT_EQ(ids(auth.Log()), (std::vector<uint32_t>{1, 2, 35, 56, 15, 41}));
  EXPECT_EQ(ids(game1.Log()), (std::vector<uint32_t>{152, 153, 67, 106, 0, 2, 9}));
  EXPECT_EQ(ids(game2.Log()), (std::vector<uint32_t>{152, 153}));
  ASSERT_EQ(game2.Greetings().size(), 1u);
  EXPECT_EQ(U32(game2.Greetings()[0], 20), kKey2) << "the redirect's key";
  InContext([] {
    EXPECT_FALSE(MsCliGetContext()->instanceFlags & MS_CLI_FLAG_IN_GAME);
    EXPECT_EQ(ItCliInvFind(10), nullptr);
    EXPECT_EQ(ItCliItemFind(20), nullptr);
    EXPECT_EQ(PyCliGetPlayerPartyId(), 0u);
    EXPECT_EQ(ChCliGetContext()->ownObject, nullptr);
  });
}

}  // namespace
