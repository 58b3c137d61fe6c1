// The item windows' shared functions: equipment bags and their agents,
// equipment slot masks, and the player's item gestures as requests.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Common/GmWinCommonInternal.h"

namespace {

// Checks the player's item gestures against the present state and passes them on as requests
// through GmWinPeers. Zero ids are asserted as caller errors, while items or agents that have
// since gone are logged and dropped. GmItemMoveOwn sorts a drag by kind of item and hands
// equipment to GmItemMoveEquipmentOwn, after finding the holder with GmItemBagOwnerOwn. The
// player's character and heroes take separate requests throughout.
constexpr uint32_t kGmItemSlotMaskAll = 0x1FF, kGmItemSlotMaskFirstTwo = 0x3;
constexpr uint32_t kGmItemBagIndexLast = 20;
constexpr uint32_t kGmItemNotOnAgent = 21, kGmItemNotEquipment = 9, kGmItemSlotKindLast = 8;
constexpr uint32_t kGmItemSoundUse = 91608, kGmItemSoundMove = 91625;
constexpr uint32_t kGmItemFlagNoDye = 0x200, kGmItemTypeNoDye = 10;

}  // namespace

// Tells whether any of bits 2 to 8 is set: 0x3 gives 0, 0x5 gives 1. GmItemSlotMaskFirstTwo also
// gives 1 for 0x5, so the two answers do not exclude each other.
uint32_t GmItemSlotMaskOthers(uint32_t mask) {
  EDASSERTMSG(!(mask & ~kGmItemSlotMaskAll), "GmItemSlotMaskOthers: a bit above slot 8");
  return (mask & ~kGmItemSlotMaskFirstTwo) ? 1 : 0;
}

uint32_t GmItemSlotMaskFirstTwo(uint32_t mask) {
  EDASSERTMSG(!(mask & ~kGmItemSlotMaskAll), "GmItemSlotMaskFirstTwo: a bit above slot 8");
  return (mask & kGmItemSlotMaskFirstTwo) ? 1 : 0;
}

uint32_t GmItemAgentBagOwn(uint32_t agent) {
  EDASSERTMSG(agent, "GmItemAgentBag: no agent");
  GmWinPeers& p = GmWinPeersGet();
  if (agent == p.PlayerAgent()) return p.FirstBag();
  return p.HeroBag(agent);
}

// The reverse of GmItemAgentBagOwn. Callers must be ready for 0, as GmItemMoveOwn is.
uint32_t GmItemBagOwnerOwn(uint32_t bag) {
  EDASSERTMSG(bag, "GmItemBagOwner: no bag");
  GmWinPeers& p = GmWinPeersGet();
  if (bag == p.FirstBag()) return p.PlayerAgent();
  return p.HeroOfBag(bag);
}

void GmItemUseOnAgentOwn(uint32_t item, uint32_t agent) {
  EDASSERTMSG(item && agent, "GmItemUseOnAgent: no item or no agent");
  GmWinPeers& p = GmWinPeersGet();
  const bool player = agent == p.PlayerAgent();
  // A hero may have left the party since the gesture began.
  if (!player && !p.IsHero(agent)) {
    LogMsg(2, "GmItemUseOnAgent (item %u, agent %u): neither the player's character nor a hero", item, agent);
    return;
  }
  // Played only after the agent has passed the check, so a refused gesture is silent.
  p.PlaySound(kGmItemSoundUse);
  if (player)
    p.SendUseOnPlayer(item);
  else
    p.SendUseOnHero(agent, item);
}

void GmItemMoveEquipmentOwn(uint32_t agent, uint32_t slotKind, uint32_t bag, uint32_t slot) {
  EDASSERTMSG(agent, "GmItemMoveEquipment: no agent");
  GmWinPeers& p = GmWinPeersGet();
  const bool player = agent == p.PlayerAgent();
  if (!player && !p.IsHero(agent)) {
    LogMsg(2, "GmItemMoveEquipment (agent %u, slot kind %u): neither the player's character nor a hero", agent,
           slotKind);
    return;
  }
  p.PlaySound(kGmItemSoundMove);
  if (player)
    p.SendMoveEquipment(slotKind, bag, slot);
  else
    p.SendMoveHeroEquipment(agent, slotKind, bag, slot);
}

void GmItemMoveOwn(uint32_t item, uint32_t amount, uint32_t bag, uint32_t slot) {
  EDASSERTMSG(item && amount, "GmItemMove: no item or no amount");
  EDASSERTMSG(bag <= kGmItemBagIndexLast, "GmItemMove: bag index above 20");
  GmWinPeers& p = GmWinPeersGet();
  // The server may have taken the item away since the drag began.
  if (!p.ItemExists(item)) {
    LogMsg(2, "GmItemMove (item %u, amount %u, bag %u, slot %u): no such item", item, amount, bag, slot);
    return;
  }
  // Starts as "not on an agent", so that answer stands if ItemPlace leaves it unwritten.
  uint32_t place = kGmItemNotOnAgent, second = 0;
  p.ItemPlace(item, &place, &second);
  const bool onAgent = place != kGmItemNotOnAgent;
  if (onAgent && second != 0) return;
  const uint32_t slotKind = p.ItemSlotKind(item);
  const uint32_t quantity = p.ItemQuantity(item);
  // Anything but equipment may be split: 20 of 50 goes through MovePart, 50 of 50 through
  // MoveWhole. Taking an item off an agent ignores the amount.
  if (slotKind == kGmItemNotEquipment) {
    if (onAgent)
      p.TakeOff(item, bag, slot);
    else if (amount == quantity)
      p.MoveWhole(item, bag, slot);
    else
      p.MovePart(item, amount, bag, slot);
    return;
  }
  // Equipment moves whole: a count the server changed since the drag began is refused.
  if (amount != quantity) {
    LogMsg(2, "GmItemMove (item %u, amount %u, bag %u, slot %u): equipment of %u moves whole", item, amount, bag, slot,
           quantity);
    return;
  }
  // Container 0 must not reach GmItemBagOwnerOwn, nor owner 0 GmItemMoveEquipmentOwn: both assert
  // on zero.
  const uint32_t container = p.ItemContainer(item);
  const uint32_t owner = container ? GmItemBagOwnerOwn(container) : 0;
  if (!owner) {
    LogMsg(2, "GmItemMove (item %u, bag %u, slot %u): its bag %u has no holder", item, bag, slot, container);
    return;
  }
  GmItemMoveEquipmentOwn(owner, slotKind, bag, slot);
}

// Gives 1 only for an existing item in the player's first bag that neither its flags nor its type
// exclude; an item in a hero's bag gives 0.
uint32_t GmItemCanDye(uint32_t item) {
  GmWinPeers& p = GmWinPeersGet();
  if (!item || !p.ItemExists(item)) return 0;
  if ((p.ItemFlags(item) & kGmItemFlagNoDye) || p.ItemType(item) == kGmItemTypeNoDye) return 0;
  // The dye preview takes slot kinds 0-8 only.
  if (p.ItemSlotKind(item) > kGmItemSlotKindLast) return 0;
  const uint32_t bag = p.ItemContainer(item);
  // The test for a nonzero bag keeps an item without a container from matching when FirstBag is 0
  // too.
  return bag && bag == p.FirstBag() ? 1 : 0;
}
