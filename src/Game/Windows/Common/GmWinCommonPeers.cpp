// The shared window helpers' neighbours as the program has them.
#include "Base/rtl/FileApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "AgentView/AvApi.h"
#include "Game/View/GmWalkApi.h"
#include "Game/Windows/Common/GmWinCommonInternal.h"
#include "Client/Item/ItCliApi.h"
#include "Net/Proto/CharMsgApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiGameWindowApi.h"

// Answers the shared window helpers' questions by forwarding them to the client, view, preference,
// item and message modules. The glue added here is small: range checks, null turned into 0, bools
// turned into words, and the cursors or buffers a call needs. The objects hold no data; the one
// piece of shared state is the pointer to the peers in force, which starts at a built-in instance.
// Helpers fetch it through GmWinPeersGet, and virtual dispatch then picks a test's override or the
// default defined here.
const ConstSkillRec* GmWinPeers::Skill(uint32_t skill) {
  return skill < CONST_SKILL_COUNT ? ConstGetSkill(skill) : nullptr;
}
// Valid ids run from 0 to CONST_MAP_COUNT - 1, so the count itself already gives null and callers
// must test the result.
const ConstMissionRec* GmWinPeers::Mission(uint32_t map) {
  return map < CONST_MAP_COUNT ? ConstGetMission(map) : nullptr;
}
// Before the preferences are loaded (the UI's start) every one reads as 0.
uint32_t GmWinPeers::PrefBool(uint32_t id) { return PrIsLoaded() ? PrGetBool(id) : 0; }
uint32_t GmWinPeers::PrefValue(uint32_t id) { return PrIsLoaded() ? PrGetValue(id) : 0; }

uint32_t GmWinPeers::MapId() { return MsCliGetMapId(); }
uint32_t GmWinPeers::InstanceType() { return MsCliGetInstanceType(); }
uint32_t GmWinPeers::MapIsType5() { return MsCliIsMapType5() ? 1 : 0; }
uint32_t GmWinPeers::MissionFlag0() { return MsCliTestMissionFlag0() ? 1 : 0; }
uint32_t GmWinPeers::MissionFlag4() { return MsCliTestMissionFlag4() ? 1 : 0; }
uint32_t GmWinPeers::MaskA() { return MsCliGetDerivedMaskA(); }
uint32_t GmWinPeers::MaskB() { return MsCliGetDerivedMaskB(); }
bool GmWinPeers::IsSealedDeckMap(uint32_t map) { return ConstIsSealedDeckMap(map); }
bool GmWinPeers::SealedPoolHas(uint32_t skill, uint32_t seed, uint32_t profession, uint32_t flag4) {
  return ConstSealedDeckPoolHas(skill, seed, profession, flag4);
}

uint32_t GmWinPeers::PlayerAgent() { return ChCliGetPlayerChar(); }
uint32_t GmWinPeers::PlayerFlag11() { return ChCliPlayerHasFlag11() ? 1 : 0; }
uint32_t GmWinPeers::PrimaryProfession(uint32_t agent) { return ChCliAgentSortedFindA(agent); }
bool GmWinPeers::PlayerCanAct() {
  constexpr uint32_t kGmWinPeersCannotAct = 0x10;
  // The record is tested first, so the flag query isn't made without a player character and the
  // answer is then false.
  return ChCliGetPlayerCharRecord() && !ChCliOwnObjectQuery(kGmWinPeersCannotAct);
}
// Writes *rank only when it returns true. On false the caller's variable keeps its old value, so
// the result must be tested before the rank is used.
bool GmWinPeers::AttributeRank(uint32_t agent, uint32_t attribute, int32_t* rank) {
  if (!ChCliHasAttributeRecord(agent)) return false;
  const AttribSlot* slot = ChCliGetAgentAttribute(agent, attribute);
  if (!slot) return false;
  *rank = slot->effective;
  return true;
}
bool GmWinPeers::IsHero(uint32_t agent) { return ChCliFindHeroByAgent(agent) != nullptr; }
// Returns 0 for an agent that is no hero. HeroOfBag goes the other way, from the inventory id back
// to the agent.
uint32_t GmWinPeers::HeroBag(uint32_t agent) {
  const ChCliActiveHero* hero = ChCliFindHeroByAgent(agent);
  return hero ? hero->inventoryId : 0;
}
uint32_t GmWinPeers::HeroOfBag(uint32_t bag) {
  uint32_t cursor = 0;
  // The cursor starts at 0 and is advanced by the call until it returns null. The first hero with
  // a matching bag ends the walk.
  while (const ChCliActiveHero* hero = ChCliGetHeroTable(&cursor))
    if (hero->inventoryId == bag) return hero->agentId;
  return 0;
}
int32_t GmWinPeers::NextTitle(uint32_t* cursor) { return ChCliNextTitleTrack(cursor); }
void GmWinPeers::TitleTrack(uint32_t title, uint32_t* tier, uint32_t* divisor) {
  *tier = ChCliGetTitleWord(title, 2);
  *divisor = ChCliGetTitleWord(title, 6);
}
bool GmWinPeers::TitleTier(uint32_t tier, uint32_t* flags, uint32_t* value) {
  // With 10 tiers, index 9 is the last one accepted. A refused index leaves both outputs
  // unwritten.
  if (tier >= ChCliGetTitleRankCount()) return false;
  ChCliGetTitleRankValues(tier, flags, value);
  return true;
}
uint32_t GmWinPeers::BundleOf(uint32_t agent) { return ChCliGetHeldBundle(agent); }
uint32_t GmWinPeers::SlotSkill(uint32_t agent, uint32_t slot) {
  // The query needs somewhere to put its second result, which is dropped here.
  uint32_t copy = 0;
  return ChCliSkillQuery(agent, slot, &copy);
}
uint32_t GmWinPeers::TargetValid(uint32_t kind, uint32_t agent) { return ChCliSkillTargetValid(kind, agent); }
uint32_t GmWinPeers::UseSkill(uint32_t agent, uint32_t slot, uint32_t target, uint32_t announce) {
  return ChCliUseSkillSlot(agent, slot, target, announce);
}
// Kind 1 takes no announce argument, so the value passed for it has no effect. Kind 4 has no
// request and lands in the assertion with the other unlisted kinds.
void GmWinPeers::CoreAction(uint32_t kind, uint32_t agent, uint32_t announce) {
  switch (kind) {
    case 0: ChCliCoreAction0(agent, announce); break;
    case 1: ChCliCoreAction1(agent); break;
    case 2: ChCliCoreAction2(agent, announce); break;
    case 3: ChCliCoreAction3(agent, announce); break;
    case 5: ChCliCoreAction5(agent, announce); break;
    default: EDASSERTMSG(false, "GmWinPeers::CoreAction: no request of this kind"); break;
  }
}
void GmWinPeers::HudPing(uint32_t kind, uint32_t agent) { ChCliSendHudPing(kind, agent); }

// Agent 0 means no agent and is answered here without asking the view.
uint32_t GmWinPeers::HasView(uint32_t agent) { return agent ? AvViewedAgentFlag(agent) : 0; }
uint32_t GmWinPeers::ChosenTarget() { return AvGetChosenTarget(); }
uint32_t GmWinPeers::AutoTarget() { return AvGetAutoTarget(); }
void GmWinPeers::SetTarget(uint32_t agent) { AvTargetSet(agent); }
uint32_t GmWinPeers::AgentKind(uint32_t agent) { return AvGetAgentKind(agent); }
uint32_t GmWinPeers::CharState(uint32_t agent) { return AvGetCharState(agent); }
uint32_t GmWinPeers::Stance(uint32_t agent) { return AvGetCharStance(agent); }
uint32_t GmWinPeers::EntryFlag4(uint32_t agent) { return AvCharEntryFlag4(agent); }
uint32_t GmWinPeers::Attachment(uint32_t agent) { return AvGetCharAttachment(agent); }

uint32_t GmWinPeers::ActionHeld(uint32_t action) { return GmWalkIsActionHeld(action); }
void GmWinPeers::WalkTo(uint32_t agent) {
  Vec3 p{0, 0, 0};
  AvGetAgentPos(agent, &p);
  // Only x and y reach the walk request. The height is dropped and the last two fields are 0.
  GmWalkGoTo(AgPos{p.x, p.y, 0, 0});
}
void GmWinPeers::TradeRequest(uint32_t agent) {
  // The record lives on this stack frame, so its address is good only until this function returns.
  GameEvtGmTradeRequestRec rec{agent};
  GameEvtSend<GameEvtGmTradeRequest>(&rec);
}
void GmWinPeers::PlaySound(uint32_t file) {
  // The sound is played by name, so the file id is first turned into one in this local buffer.
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  UiPlaySound(name, 0);
}

uint32_t GmWinPeers::FirstBag() { return ItCliHasPlayerInventory() ? ItCliGetFirstBag() : 0; }
uint32_t GmWinPeers::HandItem() {
  // Checked before the bag is read, so a player without an inventory gives 0, as in FirstBag.
  if (!ItCliHasPlayerInventory()) return 0;
  uint32_t visible = 0;
  return ItCliGetBagSlotItem(ItCliGetFirstBag(), 0, &visible);
}
uint32_t GmWinPeers::BagOfIndex(uint32_t bagIndex) { return ItCliInventoryFind(int32_t(bagIndex)); }
bool GmWinPeers::ItemExists(uint32_t item) { return ItCliItemExists(item); }
// A result of 0 means either no item data or no flags set; ItemExists tells the two apart.
uint32_t GmWinPeers::ItemFlags(uint32_t item) {
  const ItCliItemData* data = ItCliGetItemData(item);
  return data ? data->flags : 0;
}
uint32_t GmWinPeers::ItemType(uint32_t item) {
  const ItCliItemData* data = ItCliGetItemData(item);
  return data ? data->type : 0;
}
uint32_t GmWinPeers::ItemQuantity(uint32_t item) { return ItCliGetItemQuantity(item); }
uint32_t GmWinPeers::ItemSlotKind(uint32_t item) { return ItCliGetItemSlotKind(item); }
void GmWinPeers::ItemPlace(uint32_t item, uint32_t* slotKind, uint32_t* second) {
  ItCliGetItemEquipPlace(item, slotKind, second);
}
uint32_t GmWinPeers::ItemContainer(uint32_t item) { return ItCliGetItemContainer(item); }
void GmWinPeers::TakeOff(uint32_t item, uint32_t bagIndex, uint32_t slot) { ItCliGetAgentItem(item, bagIndex, slot); }
void GmWinPeers::MoveWhole(uint32_t item, uint32_t bagIndex, uint32_t slot) {
  // Message 120 carries no amount and moves the whole item; MovePart sends 123, which does carry
  // one.
  ItCliSendMsg120(item, int32_t(bagIndex), slot);
}
void GmWinPeers::MovePart(uint32_t item, uint32_t amount, uint32_t bagIndex, uint32_t slot) {
  ItCliSendMsg123(item, amount, int32_t(bagIndex), slot);
}
void GmWinPeers::SendUseOnPlayer(uint32_t item) { CharSendMsg54(item); }
void GmWinPeers::SendUseOnHero(uint32_t hero, uint32_t item) { CharSendMsg55(hero, item); }
// Names no agent, since the message concerns the player; the hero variant sends the hero's id
// first.
void GmWinPeers::SendMoveEquipment(uint32_t slotKind, uint32_t bagIndex, uint32_t slot) {
  ChCliSendMsg85(slotKind, bagIndex, slot);
}
void GmWinPeers::SendMoveHeroEquipment(uint32_t hero, uint32_t slotKind, uint32_t bagIndex, uint32_t slot) {
  ChCliSendMsg86(hero, slotKind, bagIndex, slot);
}

namespace {
GmWinPeers s_gmWinProgramPeers;
// The address of a static object is a constant, so this pointer is set before dynamic initialisers
// run and is not null from then on.
GmWinPeers* s_gmWinPeers = &s_gmWinProgramPeers;
}  // namespace

// Fetch the peers afresh for each use: a reference kept across GmWinTestSetPeers still names the
// old ones.
GmWinPeers& GmWinPeersGet() { return *s_gmWinPeers; }
// The pointer is borrowed, not owned. A test must keep its peers alive until it passes null, and
// nothing here guards against a swap from another thread.
void GmWinTestSetPeers(GmWinPeers* peers) { s_gmWinPeers = peers ? peers : &s_gmWinProgramPeers; }
