#pragma once
// The creation responder of a loopback game server: a scripted server cannot
// know how often the player changes the profession during character
// creation, so it answers the creation requests as a game server that grants
// them, during the script's waits and after it:
//   102 (the profession of a chapter)  -> 184 {the creation agent, profession},
//       and when the script gave the player an inventory (327, then its
//       first bag, 322): the starting armour of that profession in that bag
//       (354 composite items: flag 4, the world catalogue's pieces of the
//       profession as their file ids; 356, 321 at slots of the pieces'
//       kinds), the last profession's
//       freed first (353); profession 1 gets the steel set, 2 the
//       leather one, the others alternately
//   145 (create: the name and the appearance word) -> 397 {the character},
//       or 400 {31} for a name the account has
//   138 (a starting armour's dye: the item slot kind, the dye) -> 354 {the
//       piece of that kind again, its dye word the dye with the dye-list
//       flag}, 353 {the piece}: announced as added; nothing without a piece
//   184 (travel to a map, once created) -> 426: to this server again, with
//       the session's key (whose later sessions play the server's script)
// The creation agent is the one the script names as the player's (the f2 of
// its message 89). The character's data comes from the server's `made`
// callback, which also keeps the character on the account so that the play
// that follows finds it. No test framework here.
#include "support/loopback/LoopbackScript.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A created character: the session's key, the name (ASCII; any other character as '?'), the
// appearance word; the callback answers the character's identity (16 bytes)
// and its summary bytes, or false to refuse the name.
struct LoopbackCreated {
  uint32_t key = 0;  // the session's greeting key: whose account
  std::string name;
  uint32_t appearance = 0;
  uint32_t profession = 0;  // the last one the session's profession requests chose
};
using LoopbackCreateMade =
    std::function<bool(const LoopbackCreated& created, std::vector<uint8_t>* identity, std::vector<uint8_t>* data)>;

class LoopbackCreate {
 public:
  LoopbackCreate(const LoopbackScript& script, uint32_t key, LoopbackCreateMade made,
                 std::array<uint8_t, 4> address = {127, 0, 0, 1});
  static bool Answers(uint32_t id);
  // The records to send for a message of the client (none for the others).
  std::vector<std::vector<uint8_t>> Answer(const LoopbackMessage& m);
  // The creation request's fields out of the client's record; false when it
  // is too short.
  static bool Read(const LoopbackMessage& m, LoopbackCreated* out);

 private:
  // The profession's starting armour into the first bag, the items given
  // before taken out.
  void StartingItems(uint32_t profession, std::vector<std::vector<uint8_t>>* out);
  // Message 354's fields of the current profession's piece.
  std::vector<LoopbackFieldValue> PieceFields(uint32_t piece, uint32_t dye, uint32_t flags) const;
  // The answer to a dye request.
  std::vector<std::vector<uint8_t>> Dye(uint32_t kind, uint32_t dye) const;

  uint32_t agent_ = 0;
  uint32_t key_ = 0;
  uint32_t owner_ = 0, bag_ = 0;  // the script's own inventory and its first bag
  std::vector<uint32_t> given_;   // the starting items the player holds, by piece
  uint32_t profession_ = 0;       // theirs
  LoopbackCreateMade made_;
  std::array<uint8_t, 4> address_;
};
