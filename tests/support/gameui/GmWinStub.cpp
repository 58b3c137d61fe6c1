/*
 * Answers the window helpers' questions from tables a test fills, and turns requests into lines of
 * text that pile up in call order until Take. Most questions about an id with no entry get a fixed
 * fallback and leave the tables unchanged. Requests leave the tables unchanged too, apart from
 * SetTarget, which also updates the chosen target.
 */
#include "support/gameui/GmWinStub.h"

#include "support/gameui/GmStubLines.h"

// Two stubs must not overlap in lifetime: whichever is destroyed first sets the peers to null for
// both.
GmWinStub::GmWinStub() { GmWinTestSetPeers(this); }
GmWinStub::~GmWinStub() { GmWinTestSetPeers(nullptr); }

// The defaults are written only when try_emplace has just made the record, so a test's changes
// survive later calls for the same id. Rec(7) starts with descId 9007 and word152 8007. The
// reference stays valid while other ids are added, since map nodes do not move.
ConstSkillRec& GmWinStub::Rec(uint32_t id) {
  auto [it, made] = skills.try_emplace(id);
  if (made) {
    ConstSkillRec& r = it->second;
    r.id = id;
    r.title = 48;
    r.attribute = 51;
    r.counterpart = 3422;
    r.type = 3;
    r.descId = 9000 + id;
    r.word152 = 8000 + id;
  }
  return it->second;
}

GmWinLines GmWinStub::Take() { return std::exchange(lines_, {}); }

void GmWinStub::Note(const std::string& name, std::initializer_list<uint32_t> args) {
  lines_.push_back(GmStubLine(name, args));
}

// Unlike Rec this never makes a record: a skill the test has not set up gives null.
const ConstSkillRec* GmWinStub::Skill(uint32_t skill) {
  auto it = skills.find(skill);
  return it == skills.end() ? nullptr : &it->second;
}
const ConstMissionRec* GmWinStub::Mission(uint32_t) { return hasMission ? &mission : nullptr; }
uint32_t GmWinStub::PrefBool(uint32_t id) { return GmStubFind(prefBool, id, 0); }
uint32_t GmWinStub::PrefValue(uint32_t id) { return GmStubFind(prefValue, id, 0); }
// The second argument is ignored, and a nonzero flag4 is folded to 1. Entries in pool must
// therefore hold 0 or 1: a call with flag4 = 4 finds {skill, profession, 1}, never {skill,
// profession, 4}.
bool GmWinStub::SealedPoolHas(uint32_t skill, uint32_t, uint32_t profession, uint32_t flag4) {
  return pool.count({skill, profession, flag4 ? 1u : 0u}) != 0;
}
uint32_t GmWinStub::PrimaryProfession(uint32_t agent) {
  auto it = professions.find(agent);
  return it == professions.end() ? 11 : it->second;
}
// On false *rank is left as the caller had it.
bool GmWinStub::AttributeRank(uint32_t agent, uint32_t attribute, int32_t* rank) {
  auto it = ranks.find({agent, attribute});
  if (it == ranks.end()) return false;
  *rank = it->second;
  return true;
}
uint32_t GmWinStub::HeroBag(uint32_t agent) {
  auto it = heroBags.find(agent);
  return it == heroBags.end() ? 0 : it->second;
}
// The reverse of HeroBag by linear search. If two heroes share a bag, the lowest agent id wins, as
// the map is walked in key order.
uint32_t GmWinStub::HeroOfBag(uint32_t bag) {
  for (const auto& [hero, b] : heroBags)
    if (b == bag) return hero;
  return 0;
}
// The cursor is an index into titles that the caller starts and keeps. With titles {5, 9} and a
// cursor of 0, the calls give 5, 9, then -1, and the cursor stays at 2.
int32_t GmWinStub::NextTitle(uint32_t* cursor) {
  if (*cursor >= titles.size()) return -1;
  return int32_t(titles[(*cursor)++]);
}
void GmWinStub::TitleTrack(uint32_t title, uint32_t* tier, uint32_t* divisor) {
  // Indexing adds a zero pair for an unlisted title, so both outputs are always written.
  const auto t = tracks[title];
  *tier = t.first;
  *divisor = t.second;
}
bool GmWinStub::TitleTier(uint32_t tier, uint32_t* flags, uint32_t* value) {
  auto it = tiers.find(tier);
  if (it == tiers.end()) return false;
  *flags = it->second.first;
  *value = it->second.second;
  return true;
}
uint32_t GmWinStub::BundleOf(uint32_t agent) {
  auto it = bundles.find(agent);
  return it == bundles.end() ? 0 : it->second;
}
uint32_t GmWinStub::SlotSkill(uint32_t agent, uint32_t slot) {
  auto it = bar.find({agent, slot});
  return it == bar.end() ? 0 : it->second;
}
// The question itself is recorded, so expected lines must include it ahead of any request that
// follows.
uint32_t GmWinStub::TargetValid(uint32_t kind, uint32_t agent) {
  Note("TargetValid", {kind, agent});
  return validTargets.count({kind, agent}) ? 1 : 0;
}
uint32_t GmWinStub::UseSkill(uint32_t agent, uint32_t slot, uint32_t target, uint32_t announce) {
  Note("UseSkill", {agent, slot, target, announce});
  return useResult;
}
void GmWinStub::CoreAction(uint32_t kind, uint32_t agent, uint32_t announce) {
  Note("CoreAction", {kind, agent, announce});
}
void GmWinStub::HudPing(uint32_t kind, uint32_t agent) { Note("HudPing", {kind, agent}); }
// Later ChosenTarget calls answer with this agent, whether or not it has a view.
void GmWinStub::SetTarget(uint32_t agent) {
  Note("SetTarget", {agent});
  chosen = agent;
}
// The count check comes first because indexing views would insert a default View, after which
// HasView would answer 1 for an agent the test never made. The item getters guard items, and so
// ItemExists, in the same way.
uint32_t GmWinStub::AgentKind(uint32_t agent) { return views.count(agent) ? views[agent].kind : 0; }
uint32_t GmWinStub::CharState(uint32_t agent) { return views.count(agent) ? views[agent].state : 0; }
uint32_t GmWinStub::Stance(uint32_t agent) { return views.count(agent) ? views[agent].stance : 0; }
uint32_t GmWinStub::EntryFlag4(uint32_t agent) { return views.count(agent) ? views[agent].flag4 : 0; }
uint32_t GmWinStub::Attachment(uint32_t agent) { return views.count(agent) ? views[agent].attachment : 0; }
void GmWinStub::WalkTo(uint32_t agent) { Note("WalkTo", {agent}); }
void GmWinStub::TradeRequest(uint32_t agent) { Note("TradeRequest", {agent}); }
void GmWinStub::PlaySound(uint32_t file) { Note("PlaySound", {file}); }
uint32_t GmWinStub::BagOfIndex(uint32_t bagIndex) {
  auto it = bagOfIndex.find(bagIndex);
  return it == bagOfIndex.end() ? 0 : it->second;
}
uint32_t GmWinStub::ItemFlags(uint32_t item) { return items.count(item) ? items[item].flags : 0; }
uint32_t GmWinStub::ItemType(uint32_t item) { return items.count(item) ? items[item].type : 0; }
uint32_t GmWinStub::ItemQuantity(uint32_t item) { return items.count(item) ? items[item].quantity : 0; }
uint32_t GmWinStub::ItemSlotKind(uint32_t item) { return items.count(item) ? items[item].slotKind : 9; }
// An unknown item reads as place 21 and second 0, the same as a default Item.
void GmWinStub::ItemPlace(uint32_t item, uint32_t* slotKind, uint32_t* second) {
  *slotKind = items.count(item) ? items[item].place : 21;
  *second = items.count(item) ? items[item].second : 0;
}
uint32_t GmWinStub::ItemContainer(uint32_t item) { return items.count(item) ? items[item].container : 0; }
// Moves are only recorded: items keeps its old place and quantity, so a test that needs the result
// must set it itself.
void GmWinStub::TakeOff(uint32_t item, uint32_t bagIndex, uint32_t slot) { Note("TakeOff", {item, bagIndex, slot}); }
void GmWinStub::MoveWhole(uint32_t item, uint32_t bagIndex, uint32_t slot) {
  Note("MoveWhole", {item, bagIndex, slot});
}
void GmWinStub::MovePart(uint32_t item, uint32_t amount, uint32_t bagIndex, uint32_t slot) {
  Note("MovePart", {item, amount, bagIndex, slot});
}
// The four senders record a message number instead of their method name, as in "Msg54(30)" for
// item 30.
void GmWinStub::SendUseOnPlayer(uint32_t item) { Note("Msg54", {item}); }
void GmWinStub::SendUseOnHero(uint32_t hero, uint32_t item) { Note("Msg55", {hero, item}); }
void GmWinStub::SendMoveEquipment(uint32_t slotKind, uint32_t bagIndex, uint32_t slot) {
  Note("Msg85", {slotKind, bagIndex, slot});
}
void GmWinStub::SendMoveHeroEquipment(uint32_t hero, uint32_t slotKind, uint32_t bagIndex, uint32_t slot) {
  Note("Msg86", {hero, slotKind, bagIndex, slot});
}
