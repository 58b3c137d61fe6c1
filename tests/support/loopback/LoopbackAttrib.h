#pragma once
// The attribute responder of a loopback game server: a server whose script
// describes an agent's attributes (56 its points, 60 a rank) answers the
// client's raise and lower requests as a game server does, so that a run's
// attribute list sees its points spent and returned:
//   15 (raise {agent, change, attribute}) -> 55 (the change done), 60 (the new rank), 57 (the points left)
//   14 (lower, the same fields)           -> the same, one rank down
// A request the ranks or points do not allow is acknowledged alone: the
// client takes its own change back. No test framework here.
#include "support/loopback/LoopbackScript.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class LoopbackAttrib {
 public:
  explicit LoopbackAttrib(const LoopbackScript& script);
  bool Active() const { return !points_.empty(); }
  static bool Answers(uint32_t id);
  std::vector<std::vector<uint8_t>> Answer(const LoopbackMessage& m);

 private:
  struct Rank {
    uint32_t base = 0, effective = 0;
  };
  std::map<uint32_t, uint32_t> points_;                         // by agent
  std::map<std::pair<uint32_t, uint32_t>, Rank> ranks_;         // by agent and attribute
};
