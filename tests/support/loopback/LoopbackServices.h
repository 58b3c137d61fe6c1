#pragma once
// The vendor services responder of a loopback game server: a scripted
// server cannot know which service the player will use, so after the script
// and during its waits it answers the player's vendor requests as a game
// server does. No test framework here.
//   80, 83 (a transaction of page kind k)  -> 205 {k}: the transaction is done
#include "support/loopback/LoopbackScript.h"

#include <cstdint>
#include <vector>

class LoopbackServices {
 public:
  // Whether `id` is a request the responder answers.
  static bool Answers(uint32_t id);
  // The records to send for a message of the client (none for the others).
  static std::vector<std::vector<uint8_t>> Answer(const LoopbackMessage& m);
};
