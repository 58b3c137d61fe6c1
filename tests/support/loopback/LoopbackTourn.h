#pragma once
// The tournament responder of a loopback game server: a server whose script
// sends groups' parties (381 records, each run closed by 382 {tournament,
// group, data version}) answers the client's group request as a game server
// does, so that a run's tournament window keeps its party list while it asks
// again every few seconds:
//   157 ({tournament, group, the version the client holds}) -> the group's 381 records, then its 382
// A group the script never sent is answered with nothing. No test framework here.
#include "support/loopback/LoopbackScript.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class LoopbackTourn {
 public:
  explicit LoopbackTourn(const LoopbackScript& script);
  bool Active() const { return !groups_.empty(); }
  static bool Answers(uint32_t id);
  std::vector<std::vector<uint8_t>> Answer(const LoopbackMessage& m) const;

 private:
  std::map<std::pair<uint32_t, uint32_t>, std::vector<std::vector<uint8_t>>> groups_;  // by tournament and group
};
