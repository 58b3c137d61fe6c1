#pragma once
// make run's accounts whose game server plays a script of their own
// (tests/support/loopback/scripts/game-*.txt, scripts/run-loopback): the
// script read as the server reads it, its arrival checked against the plain
// account's (run.txt), and the client brought onto the demo map by a walking
// loopback game server that plays the script to the account's travel key.
#include "Net/Proto/MissionMsgApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/worldstate/WsLoopback.h"
#include "support/worldstate/WsRoad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class WsRunAccountTest : public WsLoopbackTest {
 protected:
  void SetUp() override {
    LoopbackGameRegisterServerSides();
    WsLoopbackTest::SetUp();
    prefs.emplace();
  }
  void TearDown() override {
    WsLoopbackTest::TearDown();
    prefs.reset();
  }

  static LoopbackScript Script(const std::string& file) {
    std::string error;
    LoopbackScript script = WsRoadScript(file, &error);
    EXPECT_EQ(error, "") << file;
    return script;
  }
  // The account's script begins with run.txt's steps, unchanged, so the
  // account reaches the demo map as the plain one does; the index of its
  // first own step.
  static size_t ExpectPlainArrival(const LoopbackScript& script, const std::string& file) {
    const LoopbackScript plain = Script("run.txt");
    EXPECT_GT(script.Steps().size(), plain.Steps().size());
    for (size_t i = 0; i < plain.Steps().size() && i < script.Steps().size(); ++i)
      EXPECT_TRUE(WsRoadSameStep(plain.Steps()[i], script.Steps()[i]))
          << file << " line " << script.Steps()[i].line << " differs from run.txt line " << plain.Steps()[i].line;
    return plain.Steps().size();
  }
  // The server plays the plain script but to the account whose travel key
  // the greeting carries, as make run's tool does; the client arrives. The
  // rig runs no mission client and has no map files: the test sends the
  // client's ready and its word that every file is in.
  // With `services` the server answers the player's vendor requests too
  // (the account's --game-services), with `guild` its guild requests
  // (--game-guild).
  void Arrive(const LoopbackScript& script, bool services = false, bool guild = false) {
    game1.SetScript(Script("run.txt"));
    LoopbackGameOptions options{.checkKey = true, .walk = true, .keyScripts = {{gcgame::kKey1, script}}};
    if (services) options.serviceKeys.insert(gcgame::kKey1);
    if (guild) options.guildKeys.insert(gcgame::kKey1);
    game1.SetOptions(options);
    ASSERT_NO_FATAL_FAILURE(StartServers(TravelAnswer(1, "127.0.0.3", gcgame::kKey1, WS_ROAD_MAP)));
    ASSERT_EQ(Connect(Travel(), 0, 0).result, 0u);
    ASSERT_TRUE(StepUntil([this] { return SentCount(414) == 1; }));
    InContext([] { EXPECT_EQ(MsCliMsgSend152(0, 0), 1); });
    ASSERT_TRUE(StepUntil([this] { return SentCount(412) == 1; }));
    InContext([] { EXPECT_EQ(MsCliMsgSend142(), 1); });
  }
  // The client's ready, sent by the test on its `connection`-th game
  // connection (the rig runs no mission client). The server greets a new
  // connection (414) as soon as it has the client's key, often before the
  // client has read the server's: a message sent before the client's connect
  // result would find the connection still keying and not go.
  void SendReady(size_t connection) {
    ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_GAME_CONNECT, connection));
    InContext([] { EXPECT_EQ(MsCliMsgSend152(0, 0), 1); });
  }
  // Steps until `check`, run inside the context, holds: the server having
  // sent a message does not mean the client has read it yet.
  bool StepUntilInContext(const std::function<bool()>& check) {
    return StepUntil([&] {
      bool holds = false;
      InContext([&] { holds = check(); });
      return holds;
    });
  }
  size_t SentCount(uint32_t id) {
    const std::vector<uint32_t> sent = game1.Log().Sent();
    return size_t(std::count(sent.begin(), sent.end(), id));
  }

  std::optional<PrDefaultsScope> prefs;  // the client's ready message reads two
};
