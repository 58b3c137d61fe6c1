#pragma once
// The world-state test kit: the fixture of the tests of the world-state,
// item, party, guild, mission and chat clients. The kit's core (WsKitCore.h:
// the frame kit, the protocol rig, the game events, the log lines, the sound
// devices) and:
//   av       the agent-view recorder (the binary links XqAvRecorder);
//   world    the map stub and the download recorder behind the world
//            services table.
// A call that broke an agent-view precondition fails the test.
//
//   class ChatTest : public WsKit {};
//   TEST_F(ChatTest, X) {
//     Send(106, {{1, "3"}, {2, "\"hi\""}});
//     ASSERT_EQ(events.Of<GameEvtChatLine>().size(), 1u);
//   }
#include "support/loopback/LoopbackGameServer.h"
#include "support/proto/GameMsgRig.h"
#include "support/worldstate/WsKitCore.h"
#include "support/worldstate/WsSession.h"
#include "support/worldstate/WsWorldStub.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

class WsKit : public WsKitCore {
 protected:
  void TearDown() override {
    WsKitCore::TearDown();
    EXPECT_EQ(av->Broken(), std::vector<std::string>{}) << "agent-view calls that break its preconditions";
  }

  AvRecorderScope av;
  WsWorldStub world;
};
