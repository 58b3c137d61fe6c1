/*
 * Answers the HUD bars' questions from maps and fields that a test fills, and records what the
 * bars request. The constructor installs the object as the HUD's peers and the destructor removes
 * it, so it must outlive the bars' calls. Lookups of absent entries give 0 or null. Requests
 * become text lines that Take hands over, and BarSet and BarSwap also change the stored bars while
 * applyRequests is set.
 */
#include "support/gameui/GmHudStub.h"

#include "support/gameui/GmStubLines.h"
#include "support/gameui/GmUiSpy.h"

GmHudStub::GmHudStub() { GmHudTestSetPeers(this); }
GmHudStub::~GmHudStub() { GmHudTestSetPeers(nullptr); }

ConstSkillRec& GmHudStub::Rec(uint32_t id) {
  // The defaults are written only when the entry is new, so a later call keeps what the test
  // changed. Map nodes do not move, so the reference survives further insertions.
  auto [it, made] = skills.try_emplace(id);
  if (made) {
    ConstSkillRec& r = it->second;
    r.id = id;
    r.counterpart = 3422;
    r.recharge = 0x7FFFFFFF;
    r.nameId = 7000 + id;
  }
  return it->second;
}

void GmHudStub::Put(uint32_t agent, uint32_t slot, uint32_t skill, uint32_t copy) {
  // Skill 0 and ids from 3422 up get no record here, so Skill answers null for them unless the
  // test calls Rec itself.
  if (skill && skill < 3422) Rec(skill);
  Slot& s = At(agent, slot);
  s.skill = skill, s.copy = copy;
}

GmHudLines GmHudStub::Take() { return std::exchange(lines_, {}); }

void GmHudStub::Note(const std::string& name, std::initializer_list<uint32_t> args) {
  lines_.push_back(GmStubLine(name, args));
}

const ConstSkillRec* GmHudStub::Skill(uint32_t skill) {
  auto it = skills.find(skill);
  return it == skills.end() ? nullptr : &it->second;
}
uint32_t GmHudStub::PrefBool(uint32_t id) { return GmStubFind(prefBool, id, 0); }
uint32_t GmHudStub::PrefValue(uint32_t id) { return GmStubFind(prefValue, id, 0); }
bool GmHudStub::SealedPoolHas(uint32_t skill, uint32_t, uint32_t profession, uint32_t flag4) {
  return pool.count({skill, profession, flag4}) != 0;
}
uint32_t GmHudStub::SlotSkill(uint32_t agent, uint32_t slot, uint32_t* copy) {
  auto it = bars.find({agent, slot});
  // Clears the copy, then returns 0. Using find instead of At keeps a mere question from creating
  // the slot.
  if (it == bars.end()) return *copy = 0, 0;
  *copy = it->second.copy;
  return it->second.skill;
}
uint32_t GmHudStub::OwnedCopies(uint32_t skill) { return GmStubFind(owned, skill, 0); }
void GmHudStub::BarSet(uint32_t agent, uint32_t slot, uint32_t skill, uint32_t copy) {
  Note("BarSet", {agent, slot, skill, copy});
  if (applyRequests) Put(agent, slot, skill, copy);
}
void GmHudStub::BarSwap(uint32_t agent, uint32_t slotA, uint32_t slotB) {
  Note("BarSwap", {agent, slotA, slotB});
  // Whole slots change places, so charge, recharge and active state travel with the skill, whereas
  // Put replaces only the skill and its copy.
  if (applyRequests) std::swap(At(agent, slotA), At(agent, slotB));
}
void GmHudStub::PostText(uint32_t channel, const wchar* text) {
  lines_.push_back("PostText(" + std::to_string(channel) + ", " + GmTextSpy(text) + ")");
}
void GmHudStub::WeaponSet(uint32_t set, uint32_t out[2]) {
  const auto pair = GmStubFind(weaponSets, set, {0, 0});
  out[0] = pair.first, out[1] = pair.second;
}
uint32_t GmHudStub::HeldBundle(uint32_t agent) { return GmStubFind(bundles, agent, 0); }
uint32_t GmHudStub::ItemClass(uint32_t item) { return GmStubFind(itemClasses, item, 0); }
