#pragma once
// The guild responder of a loopback game server: a scripted server cannot
// know what the player asks of the guild, so after the script and during its
// waits it answers the guild requests as a game server that grants them:
//   186-196, 198 (a request and its number)  -> 309 {number, 0}: done
//   186 (a member's removal)                 -> then 299 {name}: gone
//   191 (a promotion)                        -> then 304 {3}, 301 {name}: a member
//   189 of kind 2 (a member invitation)       -> then 283 {1, the key, 3}: joined
//   197 (the message of the day)             -> 306 {the text, "Hero"}: set
// No test framework here.
#include "support/loopback/LoopbackScript.h"

#include <cstdint>
#include <vector>

class LoopbackGuild {
 public:
  // Whether `id` is a request the responder answers.
  static bool Answers(uint32_t id);
  // The records to send for a message of the client (none for the others).
  static std::vector<std::vector<uint8_t>> Answer(const LoopbackMessage& m);
};
