#pragma once
// The session of entering a map (tests/support/loopback/scripts): its script
// files cut into stages, and the servers' messages in the order the rig
// sends them (WsRoadKit.h). No test framework; header only, as the kit's
// library goes into binaries without the loopback servers.
#include "support/loopback/LoopbackGameServer.h"
#include "support/loopback/LoopbackScript.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

constexpr const char* WS_ROAD_SCRIPTS = "tests/support/loopback/scripts/";
// The session's map: an outpost (kind 7), entered as type 0; the redirect says it can be rejoined.
constexpr uint32_t WS_ROAD_MAP = 33;

struct WsRoadStage {
  std::string name;
  LoopbackScript script;
};
// A game server's script file cut at its "# stage: NAME" lines, each stage
// parsed alone with the file's line numbers kept; false with the reason.
inline bool WsRoadStages(const std::string& file, std::vector<WsRoadStage>* stages, std::string* error) {
  stages->clear();
  std::ifstream in(WS_ROAD_SCRIPTS + file);
  if (!in) return *error = file + ": cannot be read", false;
  // Each stage's text starts with as many empty lines as the file has before it.
  std::vector<std::pair<std::string, std::string>> texts;
  std::string line, padding;
  while (std::getline(in, line)) {
    if (line.rfind("# stage: ", 0) == 0) texts.push_back({line.substr(9), padding});
    if (!texts.empty()) texts.back().second += line;
    for (auto& t : texts) t.second += '\n';
    padding += '\n';
  }
  for (auto& [name, text] : texts) {
    WsRoadStage s{name, {}};
    if (!s.script.Parse(text, LoopbackGameProtocol(), error)) return *error = file + ": " + *error, false;
    stages->push_back(std::move(s));
  }
  return true;
}

// A server message: fields in the script's notation, or a record built in C++.
struct WsRoadMsg {
  uint32_t id;
  std::vector<LoopbackFieldValue> fields;
  std::vector<uint8_t> record;
};
// Message 420 with the session's map at stamp 0 (a group: no script writes it).
// A script of the scripts folder, parsed as the game server reads it; a
// parse error is left in `error` (empty otherwise).
inline LoopbackScript WsRoadScript(const std::string& file, std::string* error) {
  LoopbackScript script;
  error->clear();
  script.ParseFile(WS_ROAD_SCRIPTS + file, LoopbackGameProtocol(), error);
  return script;
}

// Whether two steps are the same: kind, id, value and the named fields.
inline bool WsRoadSameStep(const LoopbackStep& a, const LoopbackStep& b) {
  if (a.kind != b.kind || a.id != b.id || a.value != b.value || a.fields.size() != b.fields.size()) return false;
  for (size_t i = 0; i < a.fields.size(); ++i)
    if (a.fields[i].field != b.fields[i].field || a.fields[i].value != b.fields[i].value) return false;
  return true;
}

inline WsRoadMsg WsRoadStamps() {
  std::vector<uint32_t> words = {420, 1, WS_ROAD_MAP, 0};
  words.resize(2 + 2 * 16);  // the record reserves room for 16 pairs
  WsRoadMsg m{420, {}, std::vector<uint8_t>(words.size() * 4)};
  memcpy(m.record.data(), words.data(), m.record.size());
  return m;
}
// Every message the servers send on the rig, in order: the first server's
// entry, the stamps, the rest of its stages, then the second server's but its
// farewell (which ends a real connection). `firstServer`: how many are the
// first server's. Empty when a file does not parse.
inline std::vector<WsRoadMsg> WsRoadServerMessages(size_t* firstServer = nullptr) {
  std::vector<WsRoadStage> first, second;
  std::string error;
  if (!WsRoadStages("game1.txt", &first, &error) || !WsRoadStages("game2.txt", &second, &error)) return {};
  std::vector<WsRoadMsg> all;
  auto add = [&all](const WsRoadStage& stage) {
    for (const LoopbackStep& s : stage.script.Steps())
      if (s.kind == LoopbackStep::kSend) all.push_back({s.id, s.fields, {}});
  };
  for (size_t i = 0; i < first.size(); ++i) {
    add(first[i]);
    if (i == 0) all.push_back(WsRoadStamps());
  }
  if (firstServer) *firstServer = all.size();
  for (const WsRoadStage& stage : second)
    if (stage.name != "farewell") add(stage);
  return all;
}
