#pragma once
// The walk responder of a loopback game server: a scripted server cannot
// know where the player will go, so once its script is done it answers the
// client's movement requests for the player's agent as a game server does,
// and keeps the server's clock going; it also answers while the script waits
// in a `delay` step once the agent has entered (the timed blocks of a run
// account's script). No test framework here.
//   67 (walk in a direction)  -> 42: move far along the direction
//   68 (walk to a point)      -> 42: move to the point
//   77 (stop at a point)      -> 41 stop, then 45 put at the stopping point
//   106 (the player's chat line) -> 93 the line (its pieces), 94 from the
//                                 player on the channel of all: the echo
//                                 that shows the line in the chat log
//   every 250 ms              -> 31 time step of 250 ms
// The player's agent, its place and its speed come from the script: the
// agent-entry message (33) of player `414 f1`'s character (0x30000000 +
// player). The responder keeps where the agent stands, moving it at its
// speed with each step, so that a stop lands where the client saw it.
#include "support/loopback/LoopbackScript.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class LoopbackWalk {
 public:
  static constexpr uint32_t kStepMs = 250;
  // Finds the player's agent in `script`; Active() is false when it has none.
  explicit LoopbackWalk(const LoopbackScript& script);
  bool Active() const { return agent_ != 0; }
  // The index of the script's step where the player's agent enters.
  size_t EntryStep() const { return entryStep_; }
  // Whether `id` is a movement request the responder answers.
  static bool Answers(uint32_t id);
  uint32_t Agent() const { return agent_; }
  float X() const { return x_; }
  float Y() const { return y_; }
  bool Moving() const { return moving_; }

  // The records to send for a message of the client (none for the others).
  std::vector<std::vector<uint8_t>> Answer(const LoopbackMessage& m);
  // The records of `ms` more milliseconds: a time step for each whole step.
  std::vector<std::vector<uint8_t>> Advance(uint32_t ms);
  // The next time step a whole step from now (the part of one counted so far dropped).
  void RestartSteps() { pendingMs_ = 0; }

 private:
  std::vector<uint8_t> Pack(uint32_t id, std::vector<LoopbackFieldValue> fields) const;
  std::vector<uint8_t> MoveTo(float x, float y);
  void Step(float seconds);

  uint32_t agent_ = 0, player_ = 0;
  size_t entryStep_ = 0;
  float x_ = 0, y_ = 0, speed_ = 0;
  float toX_ = 0, toY_ = 0;
  bool moving_ = false, direction_ = false;
  uint32_t pendingMs_ = 0;
};
