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

}  // namespace

LoopbackItems::LoopbackItems(const LoopbackScript& script) {
  for (const LoopbackStep& step : script.Steps()) {
    if (step.kind != LoopbackStep::kSend || step.id != kItemsInventory) continue;
    uint32_t key = 0, foreign = 0;
    for (const LoopbackFieldValue& f : step.fields) {
      if (f.field == 1) key = uint32_t(strtoull(f.value.c_str(), nullptr, 0));
      if (f.field == 2) foreign = uint32_t(strtoull(f.value.c_str(), nullptr, 0));
    }
    if (key && !foreign) owner_ = key;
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
    uint32_t& total = step.id == kItemsCarriedAdd || step.id == kItemsCarriedSub ? carried_ : storage_;
    total = step.id == kItemsCarriedAdd || step.id == kItemsStorageAdd ? total + amount : total - std::min(total, amount);
  }
}

bool LoopbackItems::Answers(uint32_t id) {
  return id == kItemsMove || id == kItemsDestroy || id == kItemsVisibility || id == kItemsGold;
}

// A move that makes or loses gold, or passes a limit, is refused: nothing is sent.
std::vector<std::vector<uint8_t>> LoopbackItems::MoveGold(uint32_t carried, uint32_t storage) {
  if (uint64_t(carried) + storage != uint64_t(carried_) + storage_ || carried > kItemsCarriedLimit ||
      storage > kItemsStorageLimit)
    return {};
  const std::string owner = std::to_string(owner_);
  std::vector<std::vector<uint8_t>> out;
  auto change = [&](uint32_t now, uint32_t want, uint32_t add, uint32_t sub) {
    if (want > now) out.push_back(LoopbackGamePack(add, {{1, owner}, {2, std::to_string(want - now)}}));
    if (want < now) out.push_back(LoopbackGamePack(sub, {{1, owner}, {2, std::to_string(now - want)}}));
  };
  change(carried_, carried, kItemsCarriedAdd, kItemsCarriedSub);
  change(storage_, storage, kItemsStorageAdd, kItemsStorageSub);
  carried_ = carried, storage_ = storage;
  return out;
}

std::vector<std::vector<uint8_t>> LoopbackItems::Answer(const LoopbackMessage& m) {
  if (!Active()) return {};
  const std::string owner = std::to_string(owner_);
  uint32_t item = 0, bag = 0, slot = 0;
  if (m.id == kItemsMove && LoopbackGameWord(m, 1, &item) && LoopbackGameWord(m, 2, &bag) &&
      LoopbackGameWord(m, 3, &slot))
    return {LoopbackGamePack(kItemsMoved, {{1, owner}, {2, std::to_string(item)}, {3, std::to_string(bag)},
                                            {4, std::to_string(slot)}})};
  if (m.id == kItemsDestroy && LoopbackGameWord(m, 1, &item))
    return {LoopbackGamePack(kItemsTakenOut, {{1, owner}, {2, std::to_string(item)}})};
  uint32_t carried = 0, storage = 0;
  if (m.id == kItemsGold && LoopbackGameWord(m, 1, &carried) && LoopbackGameWord(m, 2, &storage))
    return MoveGold(carried, storage);
  uint32_t bits = 0, mask = 0;
  if (m.id == kItemsVisibility && LoopbackGameWord(m, 1, &bits) && LoopbackGameWord(m, 2, &mask))
    return {LoopbackGamePack(kItemsVisibilitySet, {{1, std::to_string(bits & mask)}, {2, std::to_string(mask)}})};
  return {};
}
