#pragma once
// The session of entering a map (tests/support/loopback/scripts): its script
// files cut into stages, and the servers' messages in the order the rig
// sends them (WsRoadKit.h). No test framework.
#include "support/loopback/LoopbackScript.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr const char* WS_ROAD_SCRIPTS = "tests/support/loopback/scripts/";
// The session's map: of kind 2, so it can be rejoined.
constexpr uint32_t WS_ROAD_MAP = 33;

struct WsRoadStage {
  std::string name;
  LoopbackScript script;
};
// A game server's script file cut at its "# stage: NAME" lines, each stage
// parsed alone with the file's line numbers kept; false with the reason.
bool WsRoadStages(const std::string& file, std::vector<WsRoadStage>* stages, std::string* error);

// A server message: fields in the script's notation, or a record built in C++.
struct WsRoadMsg {
  uint32_t id;
  std::vector<LoopbackFieldValue> fields;
  std::vector<uint8_t> record;
};
// Message 420 with the session's map at stamp 0 (a group: no script writes it).
WsRoadMsg WsRoadStamps();
// Every message the servers send on the rig, in order: the first server's
// entry, the stamps, the rest of its stages, then the second server's but its
// farewell (which ends a real connection). `firstServer`: how many are the
// first server's. Empty when a file does not parse.
std::vector<WsRoadMsg> WsRoadServerMessages(size_t* firstServer = nullptr);
