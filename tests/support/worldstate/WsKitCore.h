#pragma once
// The core of the world-state test kits: on the frame kit (FrKit: an
// interactive context with every registered slot constructed, the world-state
// clients' slots among them, the framework started, a fake context clock):
//   rig      the protocol rig's connection pair over every table of channel 0:
//            Send(id, fields) goes through the server's packer and the
//            client's parser into the clients of the slots; Expect(id,
//            fields) checks what the clients sent, as the server decoded it;
//   events   every game event, kept at its broadcast;
//   log      the log lines (LogLines);
//   sound    the recording sound devices in the device slots (sound.Start()
//            starts the sound system on them).
// It links no agent view: WsKit adds the recording one, the agent view's
// own fixture (support/agentview) the real one. The rig's and the sessions'
// headers are left to those who send (WsKit.h includes them): the core's
// code that needs them is in fixture/WsKitCore.cpp (XqWorldStateFixture).
#include "Base/rtl/PropApi.h"
#include "Engine/Agent/AgentApi.h"
#include "support/LogLines.h"
#include "support/frame/FrKit.h"
#include "support/worldstate/WsEventRecorder.h"
#include "support/worldstate/WsStandingAgent.h"
#include "support/worldstate/WsSound.h"

#include <memory>
#include <string>
#include <vector>

namespace gamemsg {
class GameMsgPair;
}
struct LoopbackFieldValue;
class WsSession;

// Little-endian words as a loopback array value ("hex:...").
inline std::string WsHexWords(const std::vector<uint32_t>& words) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s = "hex:";
  for (uint32_t w : words)
    for (int b = 0; b < 4; ++b) {
      const uint8_t byte = uint8_t(w >> (8 * b));
      s += kDigits[byte >> 4];
      s += kDigits[byte & 15];
    }
  return s;
}

// Bytes as a loopback array value ("hex:...").
inline std::string WsHexBytes(const uint8_t* bytes, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s = "hex:";
  for (size_t i = 0; i < n; ++i) {
    s += kDigits[bytes[i] >> 4];
    s += kDigits[bytes[i] & 15];
  }
  return s;
}

class WsKitCore : public FrKit {
 protected:
  WsKitCore();
  ~WsKitCore() override;

  void SetUp() override;
  void TearDown() override;

  void Send(uint32_t id);
  void Send(uint32_t id, const std::vector<LoopbackFieldValue>& fields);
  void Expect(uint32_t id);
  void Expect(uint32_t id, const std::vector<LoopbackFieldValue>& fields);
  // The words after the id of each message `id` the client sent since the
  // last call to this or the rig's Sent (the others are dropped).
  std::vector<std::vector<uint32_t>> SentOf(uint32_t id);
  // Every message the client sent since the last call to this, SentOf,
  // SentIds or the rig's Sent, as its words (the id first), in order.
  std::vector<std::vector<uint32_t>> SentWords();
  // The ids of every message the client sent since the last call to this,
  // SentOf or the rig's Sent, in order.
  std::vector<uint32_t> SentIds();
  // The session's steps in order; at the end the client has sent nothing more.
  void Run(const WsSession& session);
  // Creates an agent of `kind` from `kindValue` in both worlds, standing at
  // the origin, as the agent message makes one; its owner hears of it at the
  // next delivery.
  static void CreateAgent(uint32_t id, uint32_t kind, uint32_t kindValue) {
    AgAgentDesc d{};
    d.id = id;
    d.kind = kind;
    d.kindValue = kindValue;
    d.speedFactor = 1;
    d.facing[1] = 1;
    d.position = {0, 0, 0, 0};
    d.moveTarget = d.destination = AgPosUnset();
    AgCreateAgent(d);
  }
  // One frame of `ms` with the client world advanced by exactly `ms`, as if
  // the server's time step had just come (no lag to slow it, no lead to
  // hurry it). Tests of movement step with it; tests of pacing do not.
  static void ClientFrame(int32_t ms);
  // The value in property slot `slot` of the interactive context.
  static void* Slot(uint32_t slot) { return ExeGetContext()->slots[slot]; }

  LogLines log;
  WsSound sound;
  WsEventRecorder events;

 private:
  std::unique_ptr<gamemsg::GameMsgPair> rig_;

 protected:
  // The connection pair over every table of channel 0, as the loopback game
  // server knows them.
  gamemsg::GameMsgPair& rig;
};
