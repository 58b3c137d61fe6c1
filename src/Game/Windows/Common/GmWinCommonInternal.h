#pragma once
// The shared window helpers' neighbours, one call each, so that a test sees
// and steers every answer the helpers read (the program's are in
// GmWinCommonPeers.cpp), and the type-text tables as a pure lookup.
#include "Client/Const/ConstApi.h"

#include <cstdint>

class GmWinPeers {
 public:
  virtual ~GmWinPeers() = default;

  // Constant data: null for an id beyond its table.
  virtual const ConstSkillRec* Skill(uint32_t skill);
  virtual const ConstMissionRec* Mission(uint32_t map);
  // Preferences: boolean 50 (concise skill texts), numeric 34 (the sealed-deck seed).
  virtual uint32_t PrefBool(uint32_t id);
  virtual uint32_t PrefValue(uint32_t id);

  // The mission client.
  virtual uint32_t MapId();
  virtual uint32_t InstanceType();
  virtual uint32_t MapIsType5();
  virtual uint32_t MissionFlag0();
  virtual uint32_t MissionFlag4();
  virtual uint32_t MaskA();
  virtual uint32_t MaskB();
  virtual bool IsSealedDeckMap(uint32_t map);
  virtual bool SealedPoolHas(uint32_t skill, uint32_t seed, uint32_t profession, uint32_t flag4);

  // The character client.
  virtual uint32_t PlayerAgent();
  virtual uint32_t PlayerFlag11();
  virtual uint32_t PrimaryProfession(uint32_t agent);
  // The player's own character object exists and may act (state flag 0x10 clear).
  virtual bool PlayerCanAct();
  // The agent's current rank in an attribute; false when it has no attribute record.
  virtual bool AttributeRank(uint32_t agent, uint32_t attribute, int32_t* rank);
  virtual bool IsHero(uint32_t agent);
  // The hero's equipment bag (0 for no hero), and the hero agent whose bag it is (0 for none).
  virtual uint32_t HeroBag(uint32_t agent);
  virtual uint32_t HeroOfBag(uint32_t bag);
  // Title tracks: the next one with a value from *cursor on (-1 at the end);
  // a track's tier record index and divisor; a tier's flag word and value
  // (false for an index beyond the tier table).
  virtual int32_t NextTitle(uint32_t* cursor);
  virtual void TitleTrack(uint32_t title, uint32_t* tier, uint32_t* divisor);
  virtual bool TitleTier(uint32_t tier, uint32_t* flags, uint32_t* value);
  virtual uint32_t BundleOf(uint32_t agent);
  // The bar: the slot's skill, the target filter, the use request.
  virtual uint32_t SlotSkill(uint32_t agent, uint32_t slot);
  virtual uint32_t TargetValid(uint32_t kind, uint32_t agent);
  virtual uint32_t UseSkill(uint32_t agent, uint32_t slot, uint32_t target, uint32_t announce);
  // Core action requests 0, 1, 2, 3 and 5 (each stops the player's movement
  // first and checks its own guards), the HUD ping.
  virtual void CoreAction(uint32_t kind, uint32_t agent, uint32_t announce);
  virtual void HudPing(uint32_t kind, uint32_t agent);

  // The agent view.
  virtual uint32_t HasView(uint32_t agent);
  virtual uint32_t ChosenTarget();
  virtual uint32_t AutoTarget();
  virtual void SetTarget(uint32_t agent);
  virtual uint32_t AgentKind(uint32_t agent);
  virtual uint32_t CharState(uint32_t agent);
  virtual uint32_t Stance(uint32_t agent);
  virtual uint32_t EntryFlag4(uint32_t agent);
  virtual uint32_t Attachment(uint32_t agent);

  // The game view and the UI: a held key-binding action, the walk to an
  // agent, the trade request's broadcast, a UI sound by file id.
  virtual uint32_t ActionHeld(uint32_t action);
  virtual void WalkTo(uint32_t agent);
  virtual void TradeRequest(uint32_t agent);
  virtual void PlaySound(uint32_t file);

  // The item client: 0 for the first bag without an inventory.
  virtual uint32_t FirstBag();
  virtual uint32_t HandItem();  // slot 0 of the first bag
  virtual uint32_t BagOfIndex(uint32_t bagIndex);
  virtual bool ItemExists(uint32_t item);
  virtual uint32_t ItemFlags(uint32_t item);
  virtual uint32_t ItemType(uint32_t item);
  virtual uint32_t ItemQuantity(uint32_t item);
  virtual uint32_t ItemSlotKind(uint32_t item);
  virtual void ItemPlace(uint32_t item, uint32_t* slotKind, uint32_t* second);
  virtual uint32_t ItemContainer(uint32_t item);
  virtual void TakeOff(uint32_t item, uint32_t bagIndex, uint32_t slot);
  virtual void MoveWhole(uint32_t item, uint32_t bagIndex, uint32_t slot);
  virtual void MovePart(uint32_t item, uint32_t amount, uint32_t bagIndex, uint32_t slot);
  // Client messages 54, 55, 85 and 86.
  virtual void SendUseOnPlayer(uint32_t item);
  virtual void SendUseOnHero(uint32_t hero, uint32_t item);
  virtual void SendMoveEquipment(uint32_t slotKind, uint32_t bagIndex, uint32_t slot);
  virtual void SendMoveHeroEquipment(uint32_t hero, uint32_t slotKind, uint32_t bagIndex, uint32_t slot);
};

// The peers in force (the program's until a test sets its own; null puts them back).
GmWinPeers& GmWinPeersGet();
void GmWinTestSetPeers(GmWinPeers* peers);

// ---- Type texts ---------------------------------------------------------------------------
struct GmSkTypeQuery {
  uint32_t skill;
  uint32_t type, flags, attackCompat, comboState, profession, title;
  uint32_t shortForm;
  uint32_t concisePref;  // boolean preference 50
  uint32_t mapType5;
};
// The type text id, 1 (no type) or 3 (no row covers it: logged).
uint32_t GmSkTypeTextIdOf(const GmSkTypeQuery& query);

// ---- Core actions -------------------------------------------------------------------------
// The item ids the menu offers for a subject agent.
void GmCoreActionListFor(uint32_t agent, Array<uint32_t>* out);
// The text id of menu item `item` for the subject agent.
uint32_t GmCoreActionItemText(uint32_t item, uint32_t agent);
