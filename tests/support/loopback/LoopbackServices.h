#pragma once
// The vendor services responder of a loopback game server: a scripted
// server cannot know which service the player will use, so after the script
// and during its waits it answers the player's vendor requests as a game
// server does. No test framework here.
//   80, 83 (a transaction of page kind k)  -> the goods moved, then 205 {k}: the transaction is done.
//                                            The player's inventory (327 with f2=0) as the script
//                                            built it: gold given out (338) and received (323);
//                                            items given taken out (336) or, part of a stack,
//                                            its rest (316); items received (the vendor's, never
//                                            placed) as new items of the player's (354, 356, from
//                                            kServicesFirstBoughtItem) in a free backpack slot (321).
//                                            A customize (4) and an unlock (15) move gold only.
//   82 (a trader's price inquiry, flag 1)    -> 132 the items, 250 their prices, 134 {k}
//   82 (a quote, flag 0)                     -> 248 {the item, the price}
//   81 (a quote cancelled)                   -> nothing
//   62 (a guild cape bought)                 -> 205 {9}
//   58 (a guild service bought)              -> 205 {5}
//   59 (faction points given)                -> 205 {6}, then the player's counters (234: counter 1
//                                               less the gift) and the guild (292: f15 more by it),
//                                               as the script last sent them
//   84 (an account name chosen)              -> 205 {0}
//   65 (a skill unlock, 0x1000xxxx)          -> 205 {16}
//   65 (a profession's skills, 0x10pp0000)   -> 225 the lists, 226 {16}
//   65 (an item category, 0x0Fcccccc)        -> 132 its pieces, 133 {15}
//   65 (a skill learnt, 0x0A00ssss)          -> 221 {s, 1 copy}, 205 {10}
//   80, 83 of kind 15 (a piece unlocked)     -> 356 the piece at price 0, 205 {15}
//   139 (a bag's template asked)             -> 352 kServicesBagTemplate for that bag
//   140 (a PvP item made)                    -> 354, 356 the new item; 321 into the backpack (the
//                                               player's own inventory only); 352 the template again
//   18 (a quest abandoned)                   -> 82 {the quest}: removed
//   19 (a quest's details asked)             -> 76 {the quest, kServicesQuestDescription, no objectives}
//   22 (a quest with a marker made active)   -> 83 {the quest, kServicesQuestMarker, map 33}
//   22 (a quest without a marker), 20        -> nothing: the client holds the change itself
// Every price is kServicesTraderPrice.
#include "support/loopback/LoopbackScript.h"

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

constexpr uint32_t kServicesTraderPrice = 40;
// The quest answers' description (an encoded literal, as a script writes it)
// and marker (2,000 units north of the demo map's spawn point).
inline const char* const kServicesQuestDescription = "\"\\u0108\\u0107A task from the notice board.\\u0001\"";
inline const char* const kServicesQuestMarker = "-1024.0,3536.0";
// The skill unlocker's lists, as game-vendor.txt sends them first.
inline const std::vector<uint32_t> kServicesSkillsUnlocked = {1, 2};
inline const std::vector<uint32_t> kServicesSkillsLockable = {3, 4, 5};
// The item unlocker's pieces, as game-vendor.txt makes them: the item, its
// unlock category and its name (an encoded literal, as a script writes it).
struct LoopbackUnlockPiece {
  uint32_t item, category;
  const char* name;
};
inline const std::vector<LoopbackUnlockPiece> kServicesUnlockPieces = {
    {61, 0, "\"\\u0108\\u0107Warrior's insignia\\u0001\""},
    {62, 0, "\"\\u0108\\u0107Worn insignia\\u0001\""},
    {63, 0, "\"\\u0108\\u0107Traveller's insignia\\u0001\""},
    {64, 0, "\"\\u0108\\u0107Ranger's insignia\\u0001\""},
    {65, 27, "\"\\u0108\\u0107Crested shield\\u0001\""},
    {66, 27, "\"\\u0108\\u0107Round shield\\u0001\""},
};

// The bag template the server answers every request with: entries of
// {slot, PvP item, upgrade count, three upgrades, dye}.
using LoopbackTemplateEntry = std::array<uint32_t, 7>;
inline const std::vector<LoopbackTemplateEntry> kServicesBagTemplate = {{0, 20, 2, 30, 32, 0, 3},
                                                                         {2, 28, 1, 35, 0, 0, 0}};
// Where the responder places a made PvP item in the player's own inventory
// (owner 10): the backpack (bag id 1), from this slot on; the items' ids,
// counted in each session.
constexpr uint32_t kServicesPvpOwner = 10, kServicesPvpBackpack = 1, kServicesPvpFirstSlot = 4,
                   kServicesPvpFirstItem = 900;
// Message 352's record (its group laid out whole, as a script cannot).
std::vector<uint8_t> LoopbackBagTemplateRecord(uint32_t owner, const std::vector<LoopbackTemplateEntry>& entries);

// The ids of the items a session's purchases make.
constexpr uint32_t kServicesFirstBoughtItem = 1000;

// One per game session: the PvP items it makes are numbered from
// kServicesPvpFirstItem in that session, whatever other sessions made.
class LoopbackServices {
 public:
  LoopbackServices() = default;
  // Reads the player's inventory, the vendors' goods, the counters and the
  // guild from the script's sends, for the transactions' answers.
  explicit LoopbackServices(const LoopbackScript& script);
  // Whether `id` is a request the responder answers.
  static bool Answers(uint32_t id);
  // The records to send for a message of the client (none for the others).
  std::vector<std::vector<uint8_t>> Answer(const LoopbackMessage& m);

 private:
  std::vector<std::vector<uint8_t>> MoveGoods(const MsgRowDesc& in, const LoopbackMessage& m, uint32_t kind);
  std::vector<std::vector<uint8_t>> GiveFactionPoints(uint32_t amount);
  bool FreeBackpackSlot(uint32_t* slot) const;

  uint32_t pvpMade_ = 0;
  uint32_t owner_ = 0, backpack_ = 0, bought_ = 0;
  std::map<uint32_t, std::vector<LoopbackFieldValue>> items_, details_;  // 354, 356 by item
  std::map<uint32_t, uint32_t> quantity_;                              // by item
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> placed_;          // item: bag id, slot
  std::map<uint32_t, uint32_t> bagSlots_;                              // bag id: slots
  std::vector<LoopbackFieldValue> counters_, guild_;                   // the last 234 and 292
};
