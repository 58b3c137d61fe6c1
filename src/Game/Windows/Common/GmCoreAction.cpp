// The core actions: the default one the game view performs on a click, the
// list the target's menu offers, what performing each sends, and whether
// the player wants an action announced.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Common/GmWinCommonInternal.h"

namespace {

// Works out which of the core actions 0 to 5 fit an agent and sends the chosen one.
// GmCoreActionKindOwn gives the single default, while GmCoreActionListFor puts that default first
// and adds the other kinds from GmCaKindSet; GmCoreActionPerformOwn carries a kind out. Nothing is
// remembered between calls: each answer is asked of GmWinPeers anew, so a kind picked earlier is
// checked against the agent's view again when performed.
constexpr uint32_t kGmCaKindCharacter = 219, kGmCaKindB = 512, kGmCaKindC = 1024;
constexpr uint32_t kGmCaStateDead = 0x10;
constexpr uint32_t kGmCaItemFlagCarry = 0x2000000;
constexpr uint32_t kGmCaPingWalk = 3;
// The order the menu lists kinds in after the default.
constexpr uint32_t kGmCaListOrder[] = {0, 3, 5, 1, 2, 4};

bool GmCaIsLiveCharacter(GmWinPeers& p, uint32_t agent) {
  return p.AgentKind(agent) == kGmCaKindCharacter && !(p.CharState(agent) & kGmCaStateDead);
}

// The kinds a subject offers, as bits.
uint32_t GmCaKindSet(GmWinPeers& p, uint32_t agent) {
  const uint32_t kind = p.AgentKind(agent);
  // Bit n stands for kind n, so this set is 0x22, kinds 1 and 5. Every path sets bit 1.
  if (kind == kGmCaKindB) return 1u << 1 | 1u << 5;
  if (kind == kGmCaKindC) return 1u << 1 | 1u << 3;
  if (kind != kGmCaKindCharacter) return 1u << 1;
  const uint32_t stance = p.Stance(agent);
  uint32_t set = 1u << 1;
  if (!(p.CharState(agent) & kGmCaStateDead)) {
    // These conditions match the ones in GmCoreActionKindOwn. Change both together, because the
    // list leaves out a default whose bit is not set here.
    if ((stance == 2 || stance == 3) && GmCoreActionHeldItem()) set |= 1u << 0;
    if (stance == 6) set |= 1u << 2;
    if ((stance == 1 || stance == 4 || stance == 5) && p.InstanceType() == 0 && p.EntryFlag4(agent))
      set |= 1u << 2;
  }
  // This stands outside the test for death, so a dead character with an attachment still offers
  // kind 4.
  if (p.Attachment(agent) && stance != 3) set |= 1u << 4;
  return set;
}

}  // namespace

uint32_t GmAnnounceKeyHeldOwn() {
  GmWinPeers& p = GmWinPeersGet();
  // The mission flag wins over the key, even while it is held.
  if (p.MissionFlag4()) return 0;
  return p.ActionHeld(GM_ANNOUNCE_ACTION) ? 1 : 0;
}

uint32_t GmCoreActionHeldItem() {
  GmWinPeers& p = GmWinPeersGet();
  const uint32_t item = p.HandItem();
  if (!item || !(p.ItemFlags(item) & kGmCaItemFlagCarry)) return 0;
  return p.BundleOf(p.PlayerAgent()) ? 0 : 1;
}

uint32_t GmCoreActionKindOwn(uint32_t agent) {
  GmWinPeers& p = GmWinPeersGet();
  if (!p.HasView(agent)) {
    LogMsg(2, "GmCoreActionKind (agent %u): no view", agent);
    return GM_CORE_ACTION_NONE;
  }
  const uint32_t kind = p.AgentKind(agent);
  if (kind != kGmCaKindCharacter) {
    if (kind == kGmCaKindB) return 5;
    if (kind == kGmCaKindC) return 3;
    // Such an agent has no default, though GmCaKindSet still gives it kind 1 for the menu.
    return GM_CORE_ACTION_NONE;
  }
  if (p.CharState(agent) & kGmCaStateDead) return 1;
  switch (p.Stance(agent)) {
    case 2:
    case 3: return GmCoreActionHeldItem() ? 0 : 1;
    case 6: return 2;
    case 1:
    case 4:
    case 5: return (p.InstanceType() != 0 || !p.EntryFlag4(agent)) ? 1 : 2;
    default: return GM_CORE_ACTION_NONE;
  }
}

void GmCoreActionPerformOwn(uint32_t kind, uint32_t agent, uint32_t quiet) {
  EDASSERTMSG(kind <= 5, "GmCoreActionPerform: kind above 5");
  GmWinPeers& p = GmWinPeersGet();
  // The agent may have left between the click (or the menu's filling) and now.
  if (!p.HasView(agent)) {
    LogMsg(2, "GmCoreActionPerform (kind %u, agent %u): no view", kind, agent);
    return;
  }
  const uint32_t announce = !quiet && GmAnnounceKeyHeldOwn() ? 1 : 0;
  switch (kind) {
    case 0:
      // Only instance type 1 sends the action; the target step below runs in either case.
      if (p.InstanceType() == 1) p.CoreAction(0, agent, announce);
      if (p.AutoTarget() == agent) p.SetTarget(agent);
      break;
    case 1:
      // Leaving here also skips the ping, so nothing is announced that the player could not start.
      if (!p.PlayerCanAct()) break;
      // The action goes out with announce 0 because the ping below serves both branches.
      if (GmCaIsLiveCharacter(p, agent))
        p.CoreAction(1, agent, 0);
      else
        p.WalkTo(agent);
      if (announce) p.HudPing(kGmCaPingWalk, agent);
      break;
    case 4: p.TradeRequest(agent); break;
    default: p.CoreAction(kind, agent, announce); break;
  }
}

void GmCoreActionListFor(uint32_t agent, Array<uint32_t>* out) {
  GmWinPeers& p = GmWinPeersGet();
  // Nothing is added here, not even the ping. Entries are appended to `out`, so the caller empties
  // it first.
  if (!agent || !p.HasView(agent) || p.MissionFlag4()) return;
  const uint32_t player = p.PlayerAgent();
  uint32_t set = 0;
  // For the player itself, or while the player is dead, the set stays empty and the ping is the
  // only entry.
  if (agent != player && !(p.CharState(player) & kGmCaStateDead)) set = GmCaKindSet(p, agent);
  const uint32_t first = set ? GmCoreActionKindOwn(agent) : GM_CORE_ACTION_NONE;
  // The range test comes before the shift so that GM_CORE_ACTION_NONE is not used as a bit number.
  // A living character of stance 6 with an attachment has the set 0x16 and default 2, so the list
  // reads 2, 1, 4, ping.
  if (first < GM_CORE_ACTION_NONE && (set >> first & 1)) out->Add(GM_CORE_ACTION_ITEM_FIRST + first);
  for (uint32_t k : kGmCaListOrder)
    if (k != first && (set >> k & 1)) out->Add(GM_CORE_ACTION_ITEM_FIRST + k);
  out->Add(GM_CORE_ACTION_ITEM_PING);
}

void GmCoreActionList(const GmCoreActionMenu* menu, Array<uint32_t>* out) {
  EDASSERT(menu && out);
  GmCoreActionListFor(menu->agent, out);
}

uint32_t GmCoreActionItemText(uint32_t item, uint32_t agent) {
  switch (item) {
    case GM_CORE_ACTION_ITEM_PING: return 38888;
    case 24: return 38887;
    // This text depends on the agent's present state, so a character's death changes it from 38890
    // to 38891.
    case 25: return GmCaIsLiveCharacter(GmWinPeersGet(), agent) ? 38890 : 38891;
    case 26: return 38892;
    case 27: return 38893;
    case 28: return 38894;
    case 29: return 38895;
    default: EDASSERTMSG(false, "GmCoreActionItemText: no such menu item"); return 3;
  }
}
