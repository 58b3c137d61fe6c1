/*
 * Answers a client's item requests from a small model of the player's inventory. The constructor
 * replays the script's sends to learn the owner, the bags, the item types, the places and the
 * gold. Answer then takes one request at a time, changes that model and returns the records that
 * tell the client of the change. Salvage and upgrade span several requests, so their items are
 * kept in members between calls, and a closing request without its opening one gets no records.
 */
#include "support/loopback/LoopbackItems.h"

#include "support/loopback/LoopbackGameServer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kItemsInventory = 327, kItemsMove = 120, kItemsDestroy = 111;
constexpr uint32_t kItemsMoved = 334, kItemsTakenOut = 336;
// The equipment's visibility: the request (bits, mask) and the character's new bits.
constexpr uint32_t kItemsVisibility = 93, kItemsVisibilitySet = 240;
// Gold: the request (new carried, new storage), the server's additions and
// subtractions (owner, amount), and the limits a character keeps to.
constexpr uint32_t kItemsGold = 130, kItemsCarriedAdd = 323, kItemsStorageAdd = 324, kItemsCarriedSub = 338,
                   kItemsStorageSub = 339;
constexpr uint32_t kItemsCarriedLimit = 100000, kItemsStorageLimit = 1000000;
// Bags (322: owner, kind, place, id, slots) and items (354: id, file, type;
// 321: owner, item, bag id, slot).
constexpr uint32_t kItemsBag = 322, kItemsItem = 354, kItemsPlaced = 321, kItemsBackpackKind = 1;
// Accepting a bag's items, salvaging, upgrading.
constexpr uint32_t kItemsAcceptAll = 121, kItemsSalvage = 125, kItemsCancelSalvage = 126,
                   kItemsSalvageMaterials = 128, kItemsSalvageComponent = 129, kItemsSalvageAnswer = 359;
constexpr uint32_t kItemsUpgradeApplied = 133, kItemsUpgradePreview = 134, kItemsUpgradeCancel = 135,
                   kItemsUpgradeAccept = 136, kItemsUpgradeReady = 365, kItemsPreviewAnswer = 366;
// The type a reserve item needs to be offered as a component of a salvage.
constexpr uint32_t kItemsComponentType = 11;

}  // namespace

// The owner is found in a pass of its own, because the later passes compare sends with it and a
// bag may stand before the inventory in the script. The last 327 with a key and a zero or absent
// field 2 wins.
LoopbackItems::LoopbackItems(const LoopbackScript& script) {
  for (const LoopbackStep& step : script.Steps()) {
    if (step.kind != LoopbackStep::kSend || step.id != kItemsInventory) continue;
    uint32_t key = 0, foreign = 0;
    for (const LoopbackFieldValue& f : step.fields) {
      // Base 0 lets a script write the number in decimal or as 0x hex; text that is no number
      // gives 0.
      if (f.field == 1) key = uint32_t(strtoull(f.value.c_str(), nullptr, 0));
      if (f.field == 2) foreign = uint32_t(strtoull(f.value.c_str(), nullptr, 0));
    }
    if (key && !foreign) owner_ = key;
  }
  // The script's bags, items and places of the own inventory.
  for (const LoopbackStep& step : script.Steps()) {
    if (step.kind != LoopbackStep::kSend) continue;
    // Types are kept whoever the item is for, as 354 carries no owner; an item that is never
    // placed becomes the reserve.
    if (step.id == kItemsItem) types_[LoopbackStepWord(step, 1)] = LoopbackStepWord(step, 3);
    if (owner_ && step.id == kItemsBag && LoopbackStepWord(step, 1) == owner_) {
      bagSlots_[LoopbackStepWord(step, 4)] = LoopbackStepWord(step, 5);
      // The backpack is the bag of kind 1 at place 0; other bags are known by their slot counts
      // alone.
      if (LoopbackStepWord(step, 2) == kItemsBackpackKind && LoopbackStepWord(step, 3) == 0) backpack_ = LoopbackStepWord(step, 4);
    }
    if (owner_ && step.id == kItemsPlaced && LoopbackStepWord(step, 1) == owner_)
      placed_[LoopbackStepWord(step, 2)] = {LoopbackStepWord(step, 3), LoopbackStepWord(step, 4)};
  }
  // The script's gold sends for the own inventory.
  for (const LoopbackStep& step : script.Steps()) {
    if (step.kind != LoopbackStep::kSend) continue;
    if (step.id != kItemsCarriedAdd && step.id != kItemsStorageAdd && step.id != kItemsCarriedSub &&
        step.id != kItemsStorageSub)
      continue;
    uint32_t key = 0, amount = 0;
    for (const LoopbackFieldValue& f : step.fields) {
      if (f.field == 1) key = uint32_t(strtoull(f.value.c_str(), nullptr, 0));
      if (f.field == 2) amount = uint32_t(strtoull(f.value.c_str(), nullptr, 0));
    }
    if (!owner_ || key != owner_) continue;
    // Replayed in script order: adding 500 and then subtracting 200 leaves 300. A subtraction
    // larger than the total stops at 0 instead of wrapping round.
    uint32_t& total = step.id == kItemsCarriedAdd || step.id == kItemsCarriedSub ? carried_ : storage_;
    total = step.id == kItemsCarriedAdd || step.id == kItemsStorageAdd ? total + amount : total - std::min(total, amount);
  }
}

// The cancels (126, 135) are claimed here too, although Answer has no records for them.
bool LoopbackItems::Answers(uint32_t id) {
  switch (id) {
    case kItemsMove: case kItemsDestroy: case kItemsVisibility: case kItemsGold: case kItemsAcceptAll:
    case kItemsSalvage: case kItemsCancelSalvage: case kItemsSalvageMaterials: case kItemsSalvageComponent:
    case kItemsUpgradeApplied: case kItemsUpgradePreview: case kItemsUpgradeCancel: case kItemsUpgradeAccept:
      return true;
    default: return false;
  }
}

// An item has one entry in placed_, so placing it again moves it. A placed item also stops being
// part of the reserve.
std::vector<uint8_t> LoopbackItems::Place(uint32_t item, uint32_t bag, uint32_t slot) {
  placed_[item] = {bag, slot};
  return LoopbackGamePack(kItemsPlaced, {{1, std::to_string(owner_)}, {2, std::to_string(item)},
                                         {3, std::to_string(bag)}, {4, std::to_string(slot)}});
}

std::vector<uint8_t> LoopbackItems::TakeOut(uint32_t item) {
  placed_.erase(item);
  return LoopbackGamePack(kItemsTakenOut, {{1, std::to_string(owner_)}, {2, std::to_string(item)}});
}

// Finds the lowest free slot: with three slots and 0 and 2 taken it gives 1. When it returns
// false, slot is left as it was.
bool LoopbackItems::FreeBackpackSlot(uint32_t* slot) const {
  const auto slots = bagSlots_.find(backpack_);
  if (!backpack_ || slots == bagSlots_.end()) return false;
  for (uint32_t s = 0; s < slots->second; ++s) {
    bool taken = false;
    for (const auto& [item, place] : placed_) taken |= place.first == backpack_ && place.second == s;
    if (!taken) return *slot = s, true;
  }
  return false;
}

// The reserve: items the script sent but never placed, in id order.
uint32_t LoopbackItems::Reserve(uint32_t type, uint32_t skip) const {
  // skip counts down on matching items alone, since it is tested last. With items 40, 41 and 45 of
  // the type and 41 placed, skip 0 gives 40, skip 1 gives 45 and skip 2 gives 0, for none.
  for (const auto& [item, t] : types_)
    if (t == type && !placed_.count(item) && skip-- == 0) return item;
  return 0;
}

// Each item of the bag, by slot, into the backpack's free slots (334: moved);
// what does not fit stays.
std::vector<std::vector<uint8_t>> LoopbackItems::AcceptAll(uint32_t bag) {
  // The items are copied out first: placed_ is ordered by item id, while they have to move in slot
  // order.
  std::vector<std::pair<uint32_t, uint32_t>> items;  // slot, item
  for (const auto& [item, place] : placed_)
    if (place.first == bag) items.push_back({place.second, item});
  std::sort(items.begin(), items.end());
  std::vector<std::vector<uint8_t>> out;
  for (const auto& [from, item] : items) {
    uint32_t slot = 0;
    if (!FreeBackpackSlot(&slot)) break;
    // Recorded before the next round, so that FreeBackpackSlot gives the next item another slot.
    placed_[item] = {backpack_, slot};
    out.push_back(LoopbackGamePack(kItemsMoved, {{1, std::to_string(owner_)}, {2, std::to_string(item)},
                                                 {3, std::to_string(backpack_)}, {4, std::to_string(slot)}}));
  }
  return out;
}

// A move that makes or loses gold, or passes a limit, is refused: nothing is sent.
std::vector<std::vector<uint8_t>> LoopbackItems::MoveGold(uint32_t carried, uint32_t storage) {
  // The sums are taken in 64 bits, so that a huge request can't wrap round to the right total.
  if (uint64_t(carried) + storage != uint64_t(carried_) + storage_ || carried > kItemsCarriedLimit ||
      storage > kItemsStorageLimit)
    return {};
  const std::string owner = std::to_string(owner_);
  std::vector<std::vector<uint8_t>> out;
  // Sends the difference, not the new total, and nothing for an equal amount. From 500 carried and
  // 0 stored, a request for 200 and 300 sends 338 with 300 and 324 with 300.
  auto change = [&](uint32_t now, uint32_t want, uint32_t add, uint32_t sub) {
    if (want > now) out.push_back(LoopbackGamePack(add, {{1, owner}, {2, std::to_string(want - now)}}));
    if (want < now) out.push_back(LoopbackGamePack(sub, {{1, owner}, {2, std::to_string(now - want)}}));
  };
  change(carried_, carried, kItemsCarriedAdd, kItemsCarriedSub);
  change(storage_, storage, kItemsStorageAdd, kItemsStorageSub);
  carried_ = carried, storage_ = storage;
  return out;
}

// Each branch reads the fields it needs as part of its condition, so a record too short for them
// falls through to the empty answer at the end.
std::vector<std::vector<uint8_t>> LoopbackItems::Answer(const LoopbackMessage& m) {
  if (!Active()) return {};
  const std::string owner = std::to_string(owner_);
  uint32_t item = 0, bag = 0, slot = 0;
  // The comma expression records the new place once all three words have been read, and its true
  // lets the condition pass.
  if (m.id == kItemsMove && LoopbackGameWord(m, 1, &item) && LoopbackGameWord(m, 2, &bag) &&
      LoopbackGameWord(m, 3, &slot) && (placed_[item] = {bag, slot}, true))
    return {LoopbackGamePack(kItemsMoved, {{1, owner}, {2, std::to_string(item)}, {3, std::to_string(bag)},
                                            {4, std::to_string(slot)}})};
  if (m.id == kItemsDestroy && LoopbackGameWord(m, 1, &item)) return {TakeOut(item)};
  if (m.id == kItemsAcceptAll && LoopbackGameWord(m, 1, &bag)) return AcceptAll(bag);
  uint32_t kit = 0;
  if (m.id == kItemsSalvage && LoopbackGameWord(m, 2, &kit) && LoopbackGameWord(m, 3, &item)) {
    // Nothing leaves the inventory yet: 128 or 129 takes out the item and the kit remembered here.
    salvageItem_ = item, salvageKit_ = kit;
    // The list is an array field: its words as little-endian hex bytes.
    std::string list;
    for (uint32_t i = 0; i < 3; ++i) {
      // All three entries are written each time, 0 where the reserve runs out, so no component of
      // an earlier salvage remains.
      components_[i] = Reserve(kItemsComponentType, i);
      // Lowest byte first: item 300 (0x12C) becomes 2c010000. An entry of 0 adds nothing to the
      // list.
      for (uint32_t b = 0; components_[i] && b < 4; ++b) {
        static const char kHex[] = "0123456789abcdef";
        const uint32_t byte = (components_[i] >> (8 * b)) & 0xFF;
        list += kHex[byte >> 4], list += kHex[byte & 15];
      }
    }
    std::vector<LoopbackFieldValue> fields{{1, "0"}, {2, std::to_string(item)}};
    // Without components the array field is left out altogether.
    if (!list.empty()) fields.push_back({4, "hex:" + list});
    return {LoopbackGamePack(kItemsSalvageAnswer, fields)};
  }
  uint32_t index = 0;
  if ((m.id == kItemsSalvageMaterials || (m.id == kItemsSalvageComponent && LoopbackGameWord(m, 1, &index))) &&
      salvageItem_) {
    // Both are taken out before a slot is sought, so a component can go into a slot of the
    // backpack that they held, even if it was full.
    std::vector<std::vector<uint8_t>> out{TakeOut(salvageItem_), TakeOut(salvageKit_)};
    uint32_t free = 0;
    // An index past the three, an empty entry or a full backpack still completes the salvage,
    // without a component.
    if (m.id == kItemsSalvageComponent && index < 3 && components_[index] && FreeBackpackSlot(&free))
      out.push_back(Place(components_[index], backpack_, free));
    // Ends the salvage, so a repeated 128 or 129 gets no answer.
    salvageItem_ = salvageKit_ = 0;
    return out;
  }
  // The item's type must be known from the script; testing it first also keeps types_[item] from
  // adding an entry.
  if (m.id == kItemsUpgradePreview && LoopbackGameWord(m, 2, &item) && types_.count(item)) {
    upgradeItem_ = item;
    upgradePreview_ = Reserve(types_[item]);
    // With no reserve item of the type there is no preview, and the 0 kept here makes 133 and 136
    // go unanswered.
    if (!upgradePreview_) return {};
    return {LoopbackGamePack(kItemsPreviewAnswer, {{1, "0"}, {2, std::to_string(upgradePreview_)}})};
  }
  if (m.id == kItemsUpgradeApplied && LoopbackGameWord(m, 2, &upgradeComponent_) && upgradePreview_)
    return {LoopbackGamePack(kItemsUpgradeReady, {{1, "0"}, {2, "0"}})};
  if (m.id == kItemsUpgradeAccept && upgradeItem_ && upgradePreview_ && placed_.count(upgradeItem_)) {
    // A copy of the place, not a reference: TakeOut erases the entry, and the preview needs its
    // bag and slot afterwards.
    const auto [where, at] = placed_[upgradeItem_];
    std::vector<std::vector<uint8_t>> out{TakeOut(upgradeItem_)};
    // The component is optional: an upgrade accepted without one takes out the item alone.
    if (upgradeComponent_) out.push_back(TakeOut(upgradeComponent_));
    out.push_back(Place(upgradePreview_, where, at));
    upgradeItem_ = upgradePreview_ = upgradeComponent_ = 0;
    return out;
  }
  uint32_t carried = 0, storage = 0;
  if (m.id == kItemsGold && LoopbackGameWord(m, 1, &carried) && LoopbackGameWord(m, 2, &storage))
    return MoveGold(carried, storage);
  uint32_t bits = 0, mask = 0;
  // Bits outside the mask are dropped: bits 12 with mask 6 are answered with 4 and 6.
  if (m.id == kItemsVisibility && LoopbackGameWord(m, 1, &bits) && LoopbackGameWord(m, 2, &mask))
    return {LoopbackGamePack(kItemsVisibilitySet, {{1, std::to_string(bits & mask)}, {2, std::to_string(mask)}})};
  return {};
}
