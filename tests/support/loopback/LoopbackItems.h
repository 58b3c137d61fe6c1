#pragma once
// The item responder of a loopback game server: once its script is done, a
// server whose script gave the player an inventory (327 with f2=0, the own
// one) answers the client's item requests as a game server does, so that
// a run's inventory windows see their moves and destroys carried out:
//   120 (move an item to a bag slot)  -> 334: the item placed there
//   111 (destroy an item)             -> 336: the item taken out
//   93 (equipment visibility)         -> 240: the visibility bits set
//   130 (carried and storage gold)    -> 323/338 and 324/339: the totals moved
//                                        there, when they keep the sum and the limits
// No test framework here.
#include "support/loopback/LoopbackScript.h"

#include <cstdint>
#include <vector>

class LoopbackItems {
 public:
  explicit LoopbackItems(const LoopbackScript& script);
  bool Active() const { return owner_ != 0; }
  static bool Answers(uint32_t id);
  // The records to send for a message of the client (none for the others).
  std::vector<std::vector<uint8_t>> Answer(const LoopbackMessage& m);

 private:
  std::vector<std::vector<uint8_t>> MoveGold(uint32_t carried, uint32_t storage);

  uint32_t owner_ = 0;
  // The player's gold as the script left it and the answers moved it.
  uint32_t carried_ = 0, storage_ = 0;
};
