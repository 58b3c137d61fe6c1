#pragma once
// The scene of `make run` for the game view's scenario tests: the game
// server's script that scripts/run-loopback gives its server
// (tests/support/loopback/scripts/run.txt, read from the same file so that
// the two cannot drift apart), its messages packed as the server sends them,
// and the walk responder over it, driven by what the client sent. No test
// framework here.
#include "support/loopback/LoopbackScript.h"
#include "support/loopback/LoopbackWalk.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The script's file, from the top of the source tree (tests run there).
constexpr const char* GM_SCENE_SCRIPT = "tests/support/loopback/scripts/run.txt";

// The script's agents: the player's own (player 3's character), the
// friendly NPC and the three monsters near the spawn point.
constexpr uint32_t GM_SCENE_PLAYER = 3;
constexpr uint32_t GM_SCENE_OWN_AGENT = 10;
constexpr uint32_t GM_SCENE_NPC_AGENT = 11;
constexpr uint32_t GM_SCENE_MONSTER_AGENTS[3] = {12, 13, 14};

class GmScene {
 public:
  // Parses the script; false with the reason (Error()).
  bool Load();
  const std::string& Error() const { return error_; }
  const LoopbackScript& Script() const { return script_; }

  // The records of the script's send steps whose id `keep` accepts, in order
  // (the id first, as the server packs them); empty with Error() set when
  // one does not pack.
  std::vector<std::vector<uint8_t>> Sends(const std::function<bool(uint32_t id)>& keep);

  // The walk responder over the script (made by Load).
  LoopbackWalk& Walk() { return *walk_; }
  // The records the responder answers to a message of the client, `record`
  // as the server parsed it (the id first).
  std::vector<std::vector<uint8_t>> Answer(const std::vector<uint8_t>& record);

 private:
  std::string error_;
  LoopbackScript script_;
  std::unique_ptr<LoopbackWalk> walk_;
};
