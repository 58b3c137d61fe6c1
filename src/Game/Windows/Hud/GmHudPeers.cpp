// The HUD bars' neighbours as the program has them.
#include "Client/Account/AcctCliApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Chat/CommCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "AgentView/AvApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Hud/GmHudInternal.h"
#include "Client/Item/ItCliApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiIconApi.h"

// Passes each question and request of the HUD bars on to the client, view or helper that handles
// it, adding a guard where an answer may not exist yet. A skill id beyond the table gives null,
// and unloaded preferences or a missing inventory read as 0. Callers reach these methods through
// GmHudPeersGet; as they are virtual, a replacement object can override a few and inherit the
// rest. The class has no data members, so one static object serves all callers.
const ConstSkillRec* GmHudPeers::Skill(uint32_t skill) {
  return skill < CONST_SKILL_COUNT ? ConstGetSkill(skill) : nullptr;
}
// Before the preferences are loaded every one reads as 0.
uint32_t GmHudPeers::PrefBool(uint32_t id) { return PrIsLoaded() ? PrGetBool(id) : 0; }
uint32_t GmHudPeers::PrefValue(uint32_t id) { return PrIsLoaded() ? PrGetValue(id) : 0; }
uint32_t GmHudPeers::MapId() { return MsCliGetMapId(); }
uint32_t GmHudPeers::InstanceType() { return MsCliGetInstanceType(); }
bool GmHudPeers::IsSealedDeckMap(uint32_t map) { return ConstIsSealedDeckMap(map); }
bool GmHudPeers::SealedPoolHas(uint32_t skill, uint32_t seed, uint32_t profession, uint32_t flag4) {
  return ConstSealedDeckPoolHas(skill, seed, profession, flag4);
}

uint32_t GmHudPeers::PlayerAgent() { return ChCliGetPlayerChar(); }
// Agent 0 is answered without a lookup: no agent is no hero.
bool GmHudPeers::IsHero(uint32_t agent) { return agent && ChCliFindHeroByAgent(agent) != nullptr; }
uint32_t GmHudPeers::SlotSkill(uint32_t agent, uint32_t slot, uint32_t* copy) {
  return ChCliSkillQuery(agent, slot, copy);
}
uint32_t GmHudPeers::SlotCharge(uint32_t agent, uint32_t slot) { return ChCliSkillBarGetCharge(agent, slot); }
uint32_t GmHudPeers::SlotDisabled(uint32_t agent, uint32_t slot) { return ChCliSkillBarIsDisabled(agent, slot); }
// Asks a different client function from SlotIsActive below, although the names are close: here
// ChCliSkillBarIsActive, there ChCliIsActiveSkillSlot. Keep the pairing when editing either.
uint32_t GmHudPeers::SlotActiveSkill(uint32_t agent, uint32_t slot) { return ChCliSkillBarIsActive(agent, slot); }
uint32_t GmHudPeers::SlotIsActive(uint32_t agent, uint32_t slot) { return ChCliIsActiveSkillSlot(agent, slot); }
uint32_t GmHudPeers::SlotRechargeMs(uint32_t agent, uint32_t slot) { return ChCliSkillBarGetRecharge(agent, slot); }
uint32_t GmHudPeers::OwnedCopies(uint32_t skill) { return ChCliSkillQuery2(skill); }
bool GmHudPeers::HeroSkillUnlocked(uint32_t skill) {
  const BitArray* bits = nullptr;
  AcctUnlockedSkills(&bits);
  // One bit a skill in 32-bit words: skill 70 is bit 6 of word 2. The word index is checked before
  // the read, so an id past the end counts as locked, as does every skill while bits is still
  // null.
  return bits && skill / 32 < bits->Count() && ((*bits)[skill / 32] >> (skill % 32) & 1) != 0;
}
void GmHudPeers::BarSet(uint32_t agent, uint32_t slot, uint32_t skill, uint32_t copy) {
  ChCliSkillBarSet(agent, slot, skill, copy);
}
void GmHudPeers::BarSwap(uint32_t agent, uint32_t slotA, uint32_t slotB) { ChCliSkillBarSwap(agent, slotA, slotB); }
void GmHudPeers::SendSlot28(uint32_t agent, uint32_t slot) { ChCliSendSlotMsg28(agent, slot); }
void GmHudPeers::SendUse32(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t target) {
  ChCliSendMsg32(agent, skill, copy, target);
}
void GmHudPeers::SendStop33(uint32_t agent, uint32_t skill, uint32_t copy) { ChCliSendMsg33(agent, skill, copy); }
void GmHudPeers::HudPing(uint32_t kind, uint32_t agent) { ChCliSendHudPing(kind, agent); }
void GmHudPeers::PostText(uint32_t channel, const wchar* text) { CommCliPostText(channel, text); }

uint32_t GmHudPeers::Target() { return AvGetTarget(); }
uint32_t GmHudPeers::SelectHeld() {
  uint32_t held = 0;
  // The record carries the address of held, and a listener answers by writing through it. The
  // value is read straight after the send, so it stays 0 when no listener writes.
  GameEvtGmSelectHeldRec rec{&held};
  GameEvtSend<GameEvtGmSelectHeld>(&rec);
  return held;
}

uint32_t GmHudPeers::SkillAvailable(uint32_t skill) { return GmSkIsAvailable(skill); }
uint32_t GmHudPeers::UseBarSlot(uint32_t agent, uint32_t slot) { return GmSkUseBarSlot(agent, slot); }
uint32_t GmHudPeers::AnnounceKeyHeld() { return GmAnnounceKeyHeld(); }

// The HUD may come before the player's inventory: no sets yet, set 0 active.
uint32_t GmHudPeers::ActiveWeaponSet() { return ItCliHasPlayerInventory() ? ItCliGetActiveWeaponSet() : 0; }
void GmHudPeers::WeaponSet(uint32_t set, uint32_t out[2]) {
  // Cleared first, so the caller gets two zeros rather than leftover values when there is no
  // inventory.
  out[0] = out[1] = 0;
  if (ItCliHasPlayerInventory()) ItCliGetWeaponSet(set, out);
}
void GmHudPeers::RequestWeaponSet(uint32_t set) { ChCliRequestWeaponSet(set); }
void GmHudPeers::SendMsg52() { ChCliSendMsg52(); }
uint32_t GmHudPeers::HeldBundle(uint32_t agent) { return ChCliGetHeldBundle(agent); }
void GmHudPeers::AnnounceWeaponSet(uint32_t agent, uint32_t weapon, uint32_t offhand) {
  ChCliAnnounceWeaponSet(agent, weapon, offhand);
}
uint32_t GmHudPeers::ItemClass(uint32_t item) { return ItCliItemClassTest(item); }
HGrTexture GmHudPeers::ItemIcon(uint32_t item) { return UiIconGetItem(item); }

namespace {
GmHudPeers s_gmHudProgramPeers;
// Never null: it starts at the program's object and GmHudTestSetPeers turns null back into that.
// GmHudPeersGet therefore dereferences it without a test.
GmHudPeers* s_gmHudPeers = &s_gmHudProgramPeers;
}  // namespace

GmHudPeers& GmHudPeersGet() { return *s_gmHudPeers; }
// Only the pointer is stored, so the caller keeps ownership and its object must outlive its use
// here. Passing null before destroying it puts the program's peers back.
void GmHudTestSetPeers(GmHudPeers* peers) { s_gmHudPeers = peers ? peers : &s_gmHudProgramPeers; }
