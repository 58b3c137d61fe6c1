/*
 * Cuts the script files of two game servers into named stages and flattens their send steps into
 * one ordered list of messages. Each stage is parsed by itself, so a test can play the stages one
 * at a time; the message list is built from the same stages, with a hand-built stamps record put
 * in after the first one.
 */
#include "support/worldstate/WsRoad.h"

#include "support/loopback/LoopbackGameServer.h"

#include <cstring>
#include <fstream>
#include <utility>

bool WsRoadStages(const std::string& file, std::vector<WsRoadStage>* stages, std::string* error) {
  stages->clear();
  std::ifstream in(WS_ROAD_SCRIPTS + file);
  if (!in) return *error = file + ": cannot be read", false;
  // Each stage's text starts with as many empty lines as the file has before it.
  std::vector<std::pair<std::string, std::string>> texts;
  // `padding` gains a newline per line read: a stage marked on the file's fifth line starts with
  // four empty lines, so parse errors name the file's own line.
  std::string line, padding;
  while (std::getline(in, line)) {
    if (line.rfind("# stage: ", 0) == 0) texts.push_back({line.substr(9), padding});
    if (!texts.empty()) texts.back().second += line;
    for (auto& t : texts) t.second += '\n';
    padding += '\n';
  }
  for (auto& [name, text] : texts) {
    WsRoadStage s{name, {}};
    // On a failure the stages parsed before it stay in `stages`.
    if (!s.script.Parse(text, LoopbackGameProtocol(), error)) return *error = file + ": " + *error, false;
    stages->push_back(std::move(s));
  }
  return true;
}

WsRoadMsg WsRoadStamps() {
  std::vector<uint32_t> words = {420, 1, WS_ROAD_MAP, 0};
  words.resize(2 + 2 * 16);  // the record reserves room for 16 pairs
  // 34 words make 136 bytes; the pairs after the first stay zero.
  WsRoadMsg m{420, {}, std::vector<uint8_t>(words.size() * 4)};
  memcpy(m.record.data(), words.data(), m.record.size());
  return m;
}

std::vector<WsRoadMsg> WsRoadServerMessages(size_t* firstServer) {
  std::vector<WsRoadStage> first, second;
  std::string error;
  // A failed file gives an empty list and leaves `*firstServer` unwritten.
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
