#pragma once
// The world-state kit's sessions against the loopback game server: the game
// connection entered for real (the connection layer's game rig), the
// session's sends and expects run as the server's script, its Do steps run
// inside the game context once their condition holds. The agent-view
// recorder and the world stub stand in as on the rig; frames are not started
// here, so the game events are not kept.
#include "support/fixtures/GcGameRig.h"
#include "support/worldstate/WsSession.h"
#include "support/worldstate/WsWorldStub.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

class WsLoopbackTest : public gcgame::GcGameRigTest {
 protected:
  void Run(const WsSession& session) { Run(session, nullptr); }
  // The same with `authMore` run by the authentication server after the
  // travel answer (requests and relays the session's steps make), to its end.
  void Run(const WsSession& session, const LoopbackScript* authMore) {
    game1.SetScript(session.Script());
    LoopbackScript authScript = TravelAnswer(1, "127.0.0.3", gcgame::kKey1, 300);
    if (authMore) authScript.Append(*authMore);
    StartServers(authScript);
    ASSERT_EQ(Connect(Travel(), 0, 0).result, 0u);
    for (const WsStep& s : session.Steps()) {
      if (s.kind != WsStep::kDo) continue;
      if (s.ready) ASSERT_TRUE(StepUntil(s.ready)) << "a step's condition never held";
      InContext(s.action);
    }
    // A session of Do steps alone gives the game server nothing to run.
    if (!session.Script().Steps().empty()) ExpectScriptRunsToItsEnd(game1.Log());
    if (authMore) ExpectScriptRunsToItsEnd(auth.Log());
    EXPECT_EQ(av->Broken(), std::vector<std::string>{}) << "agent-view calls that break its preconditions";
  }

  AvRecorderScope av;
  WsWorldStub world;
};
