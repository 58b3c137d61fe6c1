#pragma once
// The shared window helpers' neighbours as a test sets them (Game/Windows/
// Common): every answer a field of this object, every request and change
// recorded as a line "Name(arg, arg)". In force while it lives. No test
// framework.
//
//   GmWinStub w;
//   w.Rec(7).targetKind = 3;
//   w.bar[{w.player, 2}] = 7;
//   GmSkUseBarSlot(w.player, 2);
//   EXPECT_EQ(w.Take(), GmWinLines({"UseSkill(1, 2, 0, 0)"}));
#include "Client/Const/ConstApi.h"
#include "Game/Windows/Common/GmWinCommonInternal.h"

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using GmWinLines = std::vector<std::string>;

class GmWinStub : public GmWinPeers {
 public:
  GmWinStub();
  ~GmWinStub() override;
  GmWinStub(const GmWinStub&) = delete;
  GmWinStub& operator=(const GmWinStub&) = delete;

  // A skill record, made on first use as one with no title, attribute,
  // alternative or target, its texts 9000 + id (full) and 8000 + id (concise).
  ConstSkillRec& Rec(uint32_t id);
  // An agent's view, made on first use: a live character of stance 0.
  struct View {
    uint32_t kind = 219, state = 0, stance = 0, flag4 = 0, attachment = 0;
  };
  View& AgentView(uint32_t agent) { return views[agent]; }
  struct Item {
    uint32_t flags = 0, type = 0, quantity = 1, slotKind = 9, place = 21, second = 0, container = 0;
  };

  // The lines recorded since the last call.
  GmWinLines Take();

  // ---- Answers
  std::map<uint32_t, ConstSkillRec> skills;
  bool hasMission = true;
  ConstMissionRec mission{};
  std::map<uint32_t, uint32_t> prefBool, prefValue;
  uint32_t mapId = 100, instanceType = 1, mapType5 = 0, flag0 = 0, flag4 = 0, maskA = 0, maskB = 0;
  std::set<uint32_t> sealedMaps;
  std::set<std::tuple<uint32_t, uint32_t, uint32_t>> pool;  // skill, profession, flag 4
  uint32_t player = 1, flag11 = 0;
  bool canAct = true;
  std::map<uint32_t, uint32_t> professions;                    // 11 when absent
  std::map<std::pair<uint32_t, uint32_t>, int32_t> ranks;      // agent, attribute; no record when none listed
  std::map<uint32_t, uint32_t> heroBags;                       // hero agent -> bag
  std::vector<uint32_t> titles;                                // the tracks with a value, in order
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> tracks;    // title -> tier, divisor
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> tiers;     // tier -> flags, value
  std::map<uint32_t, uint32_t> bundles;
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> bar;       // agent, slot -> skill
  std::set<std::pair<uint32_t, uint32_t>> validTargets;        // kind, agent
  uint32_t useResult = 0;
  std::map<uint32_t, View> views;
  uint32_t chosen = 0, autoTarget = 0;
  std::set<uint32_t> heldActions;
  std::map<uint32_t, Item> items;
  uint32_t firstBag = 500, handItem = 0;
  std::map<uint32_t, uint32_t> bagOfIndex;

  // ---- GmWinPeers
  const ConstSkillRec* Skill(uint32_t skill) override;
  const ConstMissionRec* Mission(uint32_t map) override;
  uint32_t PrefBool(uint32_t id) override;
  uint32_t PrefValue(uint32_t id) override;
  uint32_t MapId() override { return mapId; }
  uint32_t InstanceType() override { return instanceType; }
  uint32_t MapIsType5() override { return mapType5; }
  uint32_t MissionFlag0() override { return flag0; }
  uint32_t MissionFlag4() override { return flag4; }
  uint32_t MaskA() override { return maskA; }
  uint32_t MaskB() override { return maskB; }
  bool IsSealedDeckMap(uint32_t map) override { return sealedMaps.count(map) != 0; }
  bool SealedPoolHas(uint32_t skill, uint32_t seed, uint32_t profession, uint32_t flag4) override;
  uint32_t PlayerAgent() override { return player; }
  uint32_t PlayerFlag11() override { return flag11; }
  uint32_t PrimaryProfession(uint32_t agent) override;
  bool PlayerCanAct() override { return canAct; }
  bool AttributeRank(uint32_t agent, uint32_t attribute, int32_t* rank) override;
  bool IsHero(uint32_t agent) override { return heroBags.count(agent) != 0; }
  uint32_t HeroBag(uint32_t agent) override;
  uint32_t HeroOfBag(uint32_t bag) override;
  int32_t NextTitle(uint32_t* cursor) override;
  void TitleTrack(uint32_t title, uint32_t* tier, uint32_t* divisor) override;
  bool TitleTier(uint32_t tier, uint32_t* flags, uint32_t* value) override;
  uint32_t BundleOf(uint32_t agent) override;
  uint32_t SlotSkill(uint32_t agent, uint32_t slot) override;
  uint32_t TargetValid(uint32_t kind, uint32_t agent) override;
  uint32_t UseSkill(uint32_t agent, uint32_t slot, uint32_t target, uint32_t announce) override;
  void CoreAction(uint32_t kind, uint32_t agent, uint32_t announce) override;
  void HudPing(uint32_t kind, uint32_t agent) override;
  uint32_t HasView(uint32_t agent) override { return views.count(agent) ? 1 : 0; }
  uint32_t ChosenTarget() override { return chosen; }
  uint32_t AutoTarget() override { return autoTarget; }
  void SetTarget(uint32_t agent) override;
  uint32_t AgentKind(uint32_t agent) override;
  uint32_t CharState(uint32_t agent) override;
  uint32_t Stance(uint32_t agent) override;
  uint32_t EntryFlag4(uint32_t agent) override;
  uint32_t Attachment(uint32_t agent) override;
  uint32_t ActionHeld(uint32_t action) override { return heldActions.count(action) ? 1 : 0; }
  void WalkTo(uint32_t agent) override;
  void TradeRequest(uint32_t agent) override;
  void PlaySound(uint32_t file) override;
  uint32_t FirstBag() override { return firstBag; }
  uint32_t HandItem() override { return handItem; }
  uint32_t BagOfIndex(uint32_t bagIndex) override;
  bool ItemExists(uint32_t item) override { return items.count(item) != 0; }
  uint32_t ItemFlags(uint32_t item) override;
  uint32_t ItemType(uint32_t item) override;
  uint32_t ItemQuantity(uint32_t item) override;
  uint32_t ItemSlotKind(uint32_t item) override;
  void ItemPlace(uint32_t item, uint32_t* slotKind, uint32_t* second) override;
  uint32_t ItemContainer(uint32_t item) override;
  void TakeOff(uint32_t item, uint32_t bagIndex, uint32_t slot) override;
  void MoveWhole(uint32_t item, uint32_t bagIndex, uint32_t slot) override;
  void MovePart(uint32_t item, uint32_t amount, uint32_t bagIndex, uint32_t slot) override;
  void SendUseOnPlayer(uint32_t item) override;
  void SendUseOnHero(uint32_t hero, uint32_t item) override;
  void SendMoveEquipment(uint32_t slotKind, uint32_t bagIndex, uint32_t slot) override;
  void SendMoveHeroEquipment(uint32_t hero, uint32_t slotKind, uint32_t bagIndex, uint32_t slot) override;

 private:
  void Note(const std::string& name, std::initializer_list<uint32_t> args);
  GmWinLines lines_;
};
