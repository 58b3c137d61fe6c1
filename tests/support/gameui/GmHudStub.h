#pragma once
// The HUD bars' neighbours as a test sets them (Game/Windows/Hud): every
// answer a field of this object, every request recorded as a line
// "Name(arg, arg)". In force while it lives. No test framework.
//
//   GmHudStub h;
//   h.Put(h.player, 2, 7);              // slot 2 of the player's bar holds skill 7
//   ... click slot 2 ...
//   EXPECT_EQ(h.Take(), GmHudLines({"UseBarSlot(1, 2)"}));
#include "Client/Const/ConstApi.h"
#include "Game/Windows/Hud/GmHudInternal.h"

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using GmHudLines = std::vector<std::string>;

class GmHudStub : public GmHudPeers {
 public:
  GmHudStub();
  ~GmHudStub() override;
  GmHudStub(const GmHudStub&) = delete;
  GmHudStub& operator=(const GmHudStub&) = delete;

  // A skill record, made on first use: no alternative, no flags, recharge 0x7FFFFFFF.
  ConstSkillRec& Rec(uint32_t id);
  // One bar slot.
  struct Slot {
    uint32_t skill = 0, copy = 0, charge = 0, disabled = 0, activeSkill = 0, active = 0, rechargeMs = 0;
  };
  Slot& At(uint32_t agent, uint32_t slot) { return bars[{agent, slot}]; }
  // Puts a skill (and its copy) into a slot; the skill's record is made.
  void Put(uint32_t agent, uint32_t slot, uint32_t skill, uint32_t copy = 0);

  // The lines recorded since the last call.
  GmHudLines Take();

  // ---- Answers
  std::map<uint32_t, ConstSkillRec> skills;
  std::map<uint32_t, uint32_t> prefBool, prefValue;
  uint32_t mapId = 100, instanceType = 1;
  std::set<uint32_t> sealedMaps;
  std::set<std::tuple<uint32_t, uint32_t, uint32_t>> pool;  // skill, profession, flag 4
  uint32_t player = 1;
  std::set<uint32_t> heroes;
  std::map<std::pair<uint32_t, uint32_t>, Slot> bars;
  std::map<uint32_t, uint32_t> owned;
  std::set<uint32_t> unlocked;
  // BarSet and BarSwap change `bars` as the client would.
  bool applyRequests = true;
  uint32_t target = 0, selectHeld = 0, announceHeld = 0;
  std::set<uint32_t> unavailable;
  uint32_t activeSet = 0;
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> weaponSets;  // set -> weapon, off-hand
  std::map<uint32_t, uint32_t> bundles, itemClasses;

  // ---- GmHudPeers
  const ConstSkillRec* Skill(uint32_t skill) override;
  uint32_t PrefBool(uint32_t id) override;
  uint32_t PrefValue(uint32_t id) override;
  uint32_t MapId() override { return mapId; }
  uint32_t InstanceType() override { return instanceType; }
  bool IsSealedDeckMap(uint32_t map) override { return sealedMaps.count(map) != 0; }
  bool SealedPoolHas(uint32_t skill, uint32_t seed, uint32_t profession, uint32_t flag4) override;
  uint32_t PlayerAgent() override { return player; }
  bool IsHero(uint32_t agent) override { return heroes.count(agent) != 0; }
  uint32_t SlotSkill(uint32_t agent, uint32_t slot, uint32_t* copy) override;
  uint32_t SlotCharge(uint32_t agent, uint32_t slot) override { return At(agent, slot).charge; }
  uint32_t SlotDisabled(uint32_t agent, uint32_t slot) override { return At(agent, slot).disabled; }
  uint32_t SlotActiveSkill(uint32_t agent, uint32_t slot) override { return At(agent, slot).activeSkill; }
  uint32_t SlotIsActive(uint32_t agent, uint32_t slot) override { return At(agent, slot).active; }
  uint32_t SlotRechargeMs(uint32_t agent, uint32_t slot) override { return At(agent, slot).rechargeMs; }
  uint32_t OwnedCopies(uint32_t skill) override;
  bool HeroSkillUnlocked(uint32_t skill) override { return unlocked.count(skill) != 0; }
  void BarSet(uint32_t agent, uint32_t slot, uint32_t skill, uint32_t copy) override;
  void BarSwap(uint32_t agent, uint32_t slotA, uint32_t slotB) override;
  void SendSlot28(uint32_t agent, uint32_t slot) override { Note("SendSlot28", {agent, slot}); }
  void SendUse32(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t target) override {
    Note("SendUse32", {agent, skill, copy, target});
  }
  void SendStop33(uint32_t agent, uint32_t skill, uint32_t copy) override { Note("SendStop33", {agent, skill, copy}); }
  void HudPing(uint32_t kind, uint32_t agent) override { Note("HudPing", {kind, agent}); }
  void PostText(uint32_t channel, const wchar* text) override;
  uint32_t Target() override { return target; }
  uint32_t SelectHeld() override { return selectHeld; }
  uint32_t SkillAvailable(uint32_t skill) override { return unavailable.count(skill) ? 0 : 1; }
  uint32_t UseBarSlot(uint32_t agent, uint32_t slot) override {
    Note("UseBarSlot", {agent, slot});
    return 0;
  }
  uint32_t AnnounceKeyHeld() override { return announceHeld; }
  uint32_t ActiveWeaponSet() override { return activeSet; }
  void WeaponSet(uint32_t set, uint32_t out[2]) override;
  void RequestWeaponSet(uint32_t set) override { Note("RequestWeaponSet", {set}); }
  void SendMsg52() override { Note("SendMsg52", {}); }
  uint32_t HeldBundle(uint32_t agent) override;
  void AnnounceWeaponSet(uint32_t agent, uint32_t weapon, uint32_t offhand) override {
    Note("AnnounceWeaponSet", {agent, weapon, offhand});
  }
  uint32_t ItemClass(uint32_t item) override;
  HGrTexture ItemIcon(uint32_t) override { return nullptr; }

 private:
  void Note(const std::string& name, std::initializer_list<uint32_t> args);
  GmHudLines lines_;
};
