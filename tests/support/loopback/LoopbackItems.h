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
//   121 (accept all of a bag)         -> 334: each of its items into a free
//                                        slot of the backpack
//   125 (salvage an item with a kit)  -> 359: the item and, as its components,
//                                        up to three of the server's reserve of
//                                        type 11 (items the script sent, never placed)
//   128 / 129 (salvage the materials / a component)
//                                     -> 336: the item and the kit taken out;
//                                        129 also places the component (321)
//   134 (upgrade preview of an item)  -> 366: the reserve item of the item's type
//   133 (the component applied)       -> 365: the preview ready
//   136 (accept the upgrade)          -> 336 the item and the component taken
//                                        out, 321 the preview in the item's place
//   126, 135 (cancels)                -> nothing to change
// No test framework here.
#include "support/loopback/LoopbackScript.h"

#include <cstdint>
#include <map>
#include <utility>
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
  std::vector<std::vector<uint8_t>> AcceptAll(uint32_t bag);
  std::vector<uint8_t> Place(uint32_t item, uint32_t bag, uint32_t slot);
  std::vector<uint8_t> TakeOut(uint32_t item);
  // A free slot of the backpack; false when it is full.
  bool FreeBackpackSlot(uint32_t* slot) const;
  uint32_t Reserve(uint32_t type, uint32_t skip = 0) const;

  uint32_t owner_ = 0;
  // Where each placed item lies (bag id, slot), the bags' slot counts, each
  // item's type, and the backpack's bag id.
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> placed_;
  std::map<uint32_t, uint32_t> bagSlots_, types_;
  uint32_t backpack_ = 0;
  // The salvage and the upgrade under way.
  uint32_t salvageItem_ = 0, salvageKit_ = 0, components_[3] = {0, 0, 0};
  uint32_t upgradeItem_ = 0, upgradePreview_ = 0, upgradeComponent_ = 0;
  // The player's gold as the script left it and the answers moved it.
  uint32_t carried_ = 0, storage_ = 0;
};
