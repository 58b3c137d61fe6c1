// What a character's effects show when they run: the damage numbers of
// blows, the hit flash, hit sounds and impact ghosts, avoided blows,
// floating texts, record changes, effect ghosts on the character or the
// ground, the server's state flags bit by bit with death and resurrection,
// and the stance the weapons in hand give.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/RandomApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvCharLookInternal.h"
#include "AgentView/AvGhostInternal.h"
#include "AgentView/AvShadowInternal.h"
#include "Client/Item/ItCliApi.h"

#include <bit>
#include <cmath>

using IAgentView::EffectChar;

namespace {

constexpr uint32_t kAvEffHitFlashEffect = 8;
constexpr float kAvEffHitFlashSeconds = 0.15f;
constexpr uint32_t kAvEffGlowEffect = 3;
constexpr uint32_t kAvEffBraceBit = 0x4000;
constexpr uint32_t kAvEffHeavyHit = 0x1;  // a blow's flag: the stronger reaction
constexpr uint32_t kAvEffReaction = 53, kAvEffBraceReaction = 54;
constexpr uint32_t kAvEffStateModelBit = 0x200;
// Changes to bits outside this mask send no state flags event.
constexpr uint32_t kAvEffStateEventMask = 0x80008892;
constexpr uint32_t kAvEffPlusText = 1149;
constexpr uint32_t kAvEffNumberText = 1150;
constexpr uint32_t kAvEffHurtColour = 0xFFFF8080;
constexpr uint32_t kAvEffEnemyColour = 0xFFFFFF00;
constexpr uint32_t kAvEffHealColour = 0xFF00FFFF;
constexpr uint32_t kAvEffDefaultMod587 = 14;  // the item client's default
constexpr float kAvEffShakeAmplitude = 16.0f;
constexpr float kAvEffShakeSeconds = 0.25f;
constexpr uint32_t kAvEffImpactFiles[3] = {9172, 284021, 80843};
constexpr float kAvEffImpactHeight = 0.45f;
constexpr uint32_t kAvEffHitByValue = 0x80000;  // the hit index from the value
constexpr uint32_t kAvEffHitSilent = 0x40000;
constexpr float kAvEffDetailHitRange = 2000;
constexpr uint32_t kAvEffAvoidTexts[5] = {471, 473, 475, 476, 478};
constexpr uint32_t kAvEffAvoidOtherText = 480;
constexpr uint32_t kAvEffAvoidColour = 0xFFFFFF00;
constexpr uint32_t kAvEffHealthGhost = 9185, kAvEffHurtGhost = 9182;
constexpr uint32_t kAvEffWorldPlaneMask = 0xFFFF;

// Effect parameters are 32-bit words, and a fraction travels as its bit pattern: 0x3F800000 reads
// as 1.0. A numeric conversion would give a huge number instead.
float AvEffFloat(uint32_t bits) { return std::bit_cast<float>(bits); }

// Agent 0 and agents without a view count as not own.
bool AvEffIsOwn(uint32_t agent) {
  const AvCharView* v = agent ? static_cast<AvCharView*>(AvGetCharView(agent)) : nullptr;
  return v && (v->charFlags & AV_CHAR_OWN);
}

void AvEffFloatText(AvCharView* v, uint32_t textId, uint32_t number, uint32_t colour) {
  v->ShowFloatingText(2, TextFormatId(textId, 1, number, 0), colour, 8, 0);
}

void AvEffStartHitFlash(AvCharView* v) {
  // A flash already running is neither restarted nor lengthened. The flag thus pairs each added
  // model effect with one removal.
  if ((v->charFlags & AV_CHAR_HIT_FLASH) || !v->model || v->requestedOpacity == 0) return;
  v->charFlags |= AV_CHAR_HIT_FLASH;
  ModelAddEffect(v->model, kAvEffHitFlashEffect);
  AvCharAddTrigger(v, kAvEffHitFlashSeconds, AV_TRIG_HIT_FLASH_END);
}

}  // namespace

// Can also be called before the time is up, as on death. The pending trigger is then dropped,
// since it could otherwise cut short a later flash.
void AvCharEndHitFlash(AvCharView* v) {
  if (!(v->charFlags & AV_CHAR_HIT_FLASH)) return;
  if (v->model) ModelRemoveEffect(v->model, kAvEffHitFlashEffect);
  v->charFlags &= ~AV_CHAR_HIT_FLASH;
  AvCharEndTriggers(v, AV_TRIG_HIT_FLASH_END);
}

namespace {

// Record 0 is energy; any other number is health.
AvCharLevel* AvEffRecord(AvCharView* v, uint32_t record) { return record ? &v->shown.health : &v->shown.energy; }

// Accepts null, so callers can pass the view of an agent that may not be there.
bool AvEffDetail(const AvCharView* v) { return v && (v->charFlags & AV_CHAR_DETAIL); }

// The impact ghost of `type` (0-2) on the target, half its radius toward the
// actor and 0.45 of its height above its feet.
void AvEffImpactGhost(const AvCharView* target, const AvCharView* actor, uint32_t type) {
  Vec3 at = target->position;
  const float dx = actor->position.x - at.x, dy = actor->position.y - at.y;
  const float d = std::sqrt(dx * dx + dy * dy);
  const float r = target->PickBound().radius * 0.5f;
  // With the actor 30 and 40 units away in x and y and a radius of 20, the distance is 50 and r is
  // 10, so the point moves by 6 and 8. When both stand on the same spot there is no direction to
  // divide out, and the ghost stays at the centre.
  if (d > 0) at = {at.x + dx / d * r, at.y + dy / d * r, at.z};
  // Smaller z is higher: a height of 80 lifts the ghost by 36.
  at.z -= target->PickBound().height * kAvEffImpactHeight;
  wchar name[FILE_NAME_CHARS] = {};
  FileIdToName(kAvEffImpactFiles[type], name);
  AvGhostCreateFromFile(name, 0, 0, at, 0);
}

// A blow avoided (type: block, evade, miss...): sound, ghost and the text
// the own player sees.
void AvEffAvoided(AvCharView* v, const EffectChar* e) {
  // The source is optional. Without one, sound index 0 is used and there is no ghost or text.
  AvCharView* source = e->params[0] ? AvActViewOf(e->params[0]) : nullptr;
  const uint32_t type = e->params[1];
  AvCharEnterCombat(v);
  if (source) AvCharEnterCombat(source);
  AvSoundSpell(source ? source->hitSoundIndex : 0, AvCharPartSurface(v, AvCharRandomBodyPart()), type,
               v->position, AvEffDetail(v) || AvEffDetail(source));
  if (type == 0 && source) AvEffImpactGhost(v, source, 1);
  // The text floats over the character that avoided the blow, and just when the blow came from the
  // player's own character. Types of 5 and above share one text.
  if (source && (source->charFlags & AV_CHAR_OWN))
    v->ShowFloatingText(2, TextFormatId(type < 5 ? kAvEffAvoidTexts[type] : kAvEffAvoidOtherText, 0),
                        kAvEffAvoidColour, 8, 0);
}

// An effect's model on the ground at a map point for a few seconds.
void AvEffWorldGhost(const EffectChar* e) {
  const uint32_t file = AvCharEffectFile(e->params[1]);
  if (!file) return;
  // One word holds three values: the plane in the low 16 bits, then 8 bits passed on as a float,
  // then 8 bits of tint. 0x80100002 means plane 2, 16.0 and tint 128; a tint of 0 leaves the ghost
  // untinted.
  const uint32_t packed = e->params[4];
  AvGhost* g = AvGhostCreateOnGround("AvCharWorldEffect", file, AvEffFloat(e->params[2]), AvEffFloat(e->params[3]),
                                     packed & kAvEffWorldPlaneMask, float(packed >> 16 & 0xFF));
  if (g && (packed >> 24)) AvGhostTint(g, packed >> 24);
}

// The health or energy ghost of a record change, following the character.
void AvEffRecordGhost(AvCharView* v, uint32_t file, uint32_t source) {
  wchar name[FILE_NAME_CHARS] = {};
  FileIdToName(file, name);
  IAgentView::PendingGhost* g = AvCharRequestGhost(v, name, 0, 0, AV_SPAWN_SCALE | AV_SPAWN_FOLLOW);
  const AvCharView* from = source ? AvActViewOf(source) : nullptr;
  // The detail flag has to be set between the request and the submission. Either side of the
  // change being a detail character is enough.
  if (AvEffDetail(v) || AvEffDetail(from)) g->ghostFlags |= AV_GHOST_DETAIL;
  AvCharSubmitGhost(g);
}

// The blow display: the number, the flash and combat on both sides.
void AvEffBlow(AvCharView* v, const EffectChar* e) {
  const float delta = AvEffFloat(e->params[1]);
  // A working copy: the heal flag added below affects just the number shown, while the hit display
  // further down reads the effect's own word.
  uint32_t flags = e->params[4];
  if (!(flags & AV_CHAR_DAMAGE_HEAL) && delta > 0) {
    // A healing blow without its flag: shown as the heal it is.
    AvCharLog(v, 2, "blow display: delta %g without the heal flag; shown as a heal", double(delta));
    flags |= AV_CHAR_DAMAGE_HEAL;
  }
  AvCharShowDamage(v, e->params[0], delta, AvEffFloat(e->params[2]), e->params[3],
                   (flags & AV_CHAR_DAMAGE_HEAL) ? AV_CHAR_DAMAGE_HEAL : AV_CHAR_DAMAGE_BLOW);
  AvEffStartHitFlash(v);
  AvCharEnterCombat(v);
  // The actor comes from the action, and may differ from the damage source in params[0] or be
  // missing.
  AvCharView* actor = e->action && e->action->agentId ? AvActViewOf(e->action->agentId) : nullptr;
  if (actor) AvCharEnterCombat(actor);
  if (delta < 0 && v->model) {
    // The heavier the loss, the higher the index: -0.1 gives 2, -0.3 gives 3 and -0.6 gives 4.
    // Exactly -0.25 and -0.5 fall to the heavier side.
    const uint32_t index = delta > -0.25f ? 2 : delta > -0.5f ? 3 : 4;
    // The chance grows with the loss: -0.1 is tested against 0.2 and -0.4 against 0.8.
    if (RandFloat() < -2 * delta) AvSoundImpact(v->model, index, v->position, AvEffDetail(v));
  }
  // The exclusive or is set when exactly one of the two is in the party, so blows within the party
  // or between outsiders do not touch the music.
  if (actor && ((actor->charFlags ^ v->charFlags) & AV_CHAR_PARTY)) AvMusicResetCombatTimer();
  if (!(e->params[4] & AV_EFFECT_SHOWN)) {
    uint32_t hitFlags = e->params[4], value = 0;
    // Action kind 22 drops just the hit sound; the ghost and the reaction remain. Kind 12 takes
    // the sound from the action's second parameter, not from the actor's weapon.
    if (e->action && e->action->kind == 22) hitFlags |= kAvEffHitSilent;
    if (e->action && e->action->kind == 12) hitFlags |= kAvEffHitByValue, value = e->action->params[1];
    AvCharShowHit(actor, v, hitFlags, value);
  }
}

// params[2] decides the number, the ghost and the direction, while params[3] is the amount applied
// to the record. Flag 0x1 leaves out both the number and the record's change, because for health
// AvCharShowDamage does the two together. The flash, combat and ghost still happen.
void AvEffRecordChange(AvCharView* v, const EffectChar* e) {
  const float delta = AvEffFloat(e->params[2]);
  const uint32_t flags = e->params[5];
  if (e->params[1] == 1) {
    if (delta < 0) {
      AvCharEnterCombat(v);
      AvEffStartHitFlash(v);
    }
    if (!(flags & 0x1))
      AvCharShowDamage(v, e->params[0], delta, AvEffFloat(e->params[3]), e->params[4],
                       delta > 0 ? AV_CHAR_DAMAGE_HEAL : 0);
    if (delta != 0) AvEffRecordGhost(v, delta > 0 ? kAvEffHealthGhost : kAvEffHurtGhost, e->params[0]);
    return;
  }
  if (!(flags & 0x1)) {
    AvCharLevel& energy = v->shown.energy;
    // The value on display is stored first, so the change is added to what the player sees now.
    energy.value = energy.Shown();
    AvCharLevelAdd(&energy, AvEffFloat(e->params[3]));
  }
  if (delta != 0) AvEffRecordGhost(v, kAvEffHealthGhost, e->params[0]);
}

}  // namespace

// Maps weapon types to a stance and a hit sound index, in that order. mod598 matters just for type
// 6, where any nonzero value gives stance 3 and not 6; mod587 matters for types 22 and 26, where
// it picks the hit sound.
AvCharStance AvCharWeaponStance(uint32_t mainType, uint32_t offType, uint32_t mod598, uint32_t mod587) {
  AvCharStance s;
  switch (mainType) {
    case 2: s = {2, 2}; break;
    case 5: s = {4, 1}; break;
    case 6: s = {mod598 ? 3u : 6u, 0}; break;
    case 15: s = {3, 3}; break;
    case 22: s = {7, AvSoundWeaponHitIndex(mod587)}; break;
    case 26: s = {8, AvSoundWeaponHitIndex(mod587)}; break;
    case 27: s = {2, 7}; break;
    case 28:
    case 42: s = {5, 0}; break;
    case 32: s = {9, 4}; break;
    case 35: s = {10, 5}; break;
    case 36: s = {11, 6}; break;
    default: s = {0, 0}; break;
  }
  // Off-hand type 24 changes the stance but keeps the main weapon's hit sound: main type 2 with it
  // gives stance 1 and hit index 2. Main types 22 and 36 keep their own stance.
  if (offType == 24 && mainType != 22 && mainType != 36) s.stance = 1;
  return s;
}

// An item number the client does not know is treated as an empty hand. The call must be repeated
// once the item's details arrive, since the modifiers can change both the stance and the sound.
void AvCharSetWeapons(AvCharView* v, uint32_t mainItem, uint32_t offItem) {
  const ItCliItemData* main = mainItem && ItCliItemExists(mainItem) ? ItCliGetItemData(mainItem) : nullptr;
  const ItCliItemData* off = offItem && ItCliItemExists(offItem) ? ItCliGetItemData(offItem) : nullptr;
  v->mainHandItem = uint16_t(main ? mainItem : 0);
  v->offHandItem = uint16_t(off ? offItem : 0);
  v->mainHandType = main ? main->type : AV_CHAR_NO_WEAPON;
  v->offHandType = off ? off->type : AV_CHAR_NO_WEAPON;
  // The modifiers come with the item's details; until then their defaults.
  const bool complete = main && (ItCliGetItemState(mainItem) & IT_STATE_COMPLETE);
  const AvCharStance s =
      AvCharWeaponStance(v->mainHandType, v->offHandType, complete ? ItCliGetItemMod598(mainItem) : 0,
                         complete ? ItCliGetItemMod587(mainItem) : kAvEffDefaultMod587);
  // Set before the early return, because two weapons can share a stance and still sound different:
  // types 2 and 27 both give stance 2, with hit indices 2 and 7.
  v->hitSoundIndex = uint8_t(s.hitIndex);
  if (s.stance == v->stance) return;
  v->stance = uint8_t(s.stance);
  // Just the standing slots depend on the new stance at once; a sequence in any other slot is left
  // to play on.
  if (v->animSlot == AV_SLOT_STAND || v->animSlot == AV_SLOT_COMBAT_STAND)
    AvCharPlaySlotFound(v, AvCharStandSlot(v), AV_SEQ_NATURAL);
}

bool AvCharDamageMissionRule(const AvCharView* v) {
  return (v->charFlags & AV_CHAR_DETAIL) && MsCliTestMissionFlag4();
}

// Returns 0 when no number is to be shown, which is when neither the victim nor the source is the
// player's own character and the mission rule does not apply. Healing is tested before the hurt
// colours, so it has one colour for everyone.
uint32_t AvCharDamageColour(const AvCharView* v, uint32_t source, uint32_t flags) {
  const bool mission = AvCharDamageMissionRule(v);
  if (!(v->charFlags & AV_CHAR_OWN) && !mission && !AvEffIsOwn(source)) return 0;
  if (flags & AV_CHAR_DAMAGE_HEAL) return kAvEffHealColour;
  return mission || v->allegiance != 3 ? kAvEffHurtColour : kAvEffEnemyColour;
}

// `fraction` gives the points to display and `change` the amount applied to the health record.
// With a maximum of 480, a fraction of -0.125 shows as -60 and the event carries 60. A nonzero
// `value` selects the skill form of the number.
void AvCharShowDamage(AvCharView* v, uint32_t source, float fraction, float change, uint32_t value,
                      uint32_t flags) {
  const int32_t points = int32_t(std::lround(float(v->shown.health.maximum) * fraction));
  if (const uint32_t colour = AvCharDamageColour(v, source, flags)) {
    const bool mission = AvCharDamageMissionRule(v);
    // A loss of zero points is reported too, unless it is a heal that rounded to nothing.
    if ((mission || colour == kAvEffHurtColour) &&
        (points < 0 || (points == 0 && !(flags & AV_CHAR_DAMAGE_HEAL)))) {
      GameEvtAvDamageRec rec{-points, value};
      GameEvtSend<GameEvtAvDamage>(&rec);
    }
    // There is no number over a character requested fully transparent. Outside the mission rule, a
    // blow in the hurt colour then sends the flash event instead.
    if (v->requestedOpacity != 0) {
      if (value) v->ShowSkillNumber(value, points, source, 0);
      else v->ShowFloatingNumber(points, source, 0);
    } else if (!mission && colour == kAvEffHurtColour) {
      GameEvtAvDamageFlashRec rec{colour, 1};
      GameEvtSend<GameEvtAvDamageFlash>(&rec);
    }
  }
  // The number is still shown for the dead, but their health no longer moves.
  if (v->Dead()) return;
  AvCharLevel& health = v->shown.health;
  health.value = health.Shown();
  AvCharLevelAdd(&health, change);
}

// Acts just on the bits that differ, so repeating the same flags does nothing. The stored flags
// stay at their old value until the death, model and single-bit steps are done, and are updated
// before the last weapon refresh and the event.
void AvCharSetStateFlags(AvCharView* v, uint32_t flags) {
  const uint32_t before = v->shown.stateFlags;
  const uint32_t changed = before ^ flags;
  if ((changed & AV_STATE_GLOW) && v->model) {
    if (flags & AV_STATE_GLOW) ModelAddEffect(v->model, kAvEffGlowEffect);
    else ModelRemoveEffect(v->model, kAvEffGlowEffect);
  }
  // Comes before the state model below: a character that revives and gains that model in one call
  // must be alive first, or AvCharAttach refuses it.
  if (changed & AV_STATE_DEAD) AvCharDeathChange(v, (flags & AV_STATE_DEAD) != 0);
  if (changed & kAvEffStateModelBit) {
    if (flags & kAvEffStateModelBit) AvCharAttach(v, AV_ATTACH_STATE_MODEL, 0, AV_ATTACH_STATE_FILE, 1, 0);
    else AvCharDetach(v, AV_ATTACH_STATE_MODEL, 0);
  }
  for (const uint32_t bit : {0x1000u, 0x2000u, 0x4000u})
    if (changed & bit) AvCharStateFlagChanged(v, before, flags, bit);
  v->shown.stateFlags = flags;
  if (changed & (AV_STATE_FORMS | AV_STATE_HOLSTER)) AvCharRefreshWeaponModels(v);
  if (changed & kAvEffStateEventMask) {
    // Both words are cut to the mask, so listeners do not see the other bits.
    GameEvtAvStateFlagsRec rec{v->agentId, flags & kAvEffStateEventMask, changed & kAvEffStateEventMask};
    GameEvtSend<GameEvtAvStateFlags>(&rec);
  }
}

void AvCharDeathChange(AvCharView* v, bool dead) {
  if (dead) {
    // The rates are cleared along with the values, or the bars could creep up again on a dead
    // character.
    for (AvCharLevel* r : {&v->shown.energy, &v->shown.health}) {
      r->value = 0;
      r->valueRate = 0;
    }
    if (v->allegiance != 1) AvSelectForget(v);
    // Auras stay on the body. The other models stop emitting and go when their particles have died
    // out.
    AvCharDetachAllBut(v, false, AV_ATTACH_AURA);
    AvCharEndHitFlash(v);
    // Non-players lose what they hold, and the resurrection branch equips them again from the
    // agent's slots. Players are left out of both steps.
    if (!v->IsPlayer())
      for (uint32_t hand : {0u, 1u}) AvCharDropHand(v, hand);
    AvItemReleaseKept(v->agentId);
    v->animBits &= ~AV_ANIM_QUEUE_BLOCKED;
    // Marks the death as pending; AV_CHAR_DEAD itself is not set here, though the resurrection
    // clears both.
    v->charFlags |= AV_CHAR_DEATH_PENDING;
    AvCharWaterLeave(v);
  } else {
    if (v->shown.health.value != 0) AvCharLog(v, 2, "Health non-zero on resurrect");
    // Alive first: models are not attached to the dead.
    v->charFlags &= ~(AV_CHAR_DEAD | AV_CHAR_DEATH_PENDING);
    if (!v->IsPlayer())
      for (uint32_t hand : {0u, 1u}) AvCharEquip(v, hand, ChCliGetAgentSlotValue(v->agentId, hand));
    // Death detached everything but auras, so in these two mission types a player's map model has
    // to be attached again.
    const uint32_t missionType = AvMapGetMissionType();
    if (v->IsPlayer() && (missionType == 3 || missionType == 19))
      AvCharAttach(v, AV_LOOK_MAP_KIND, 0, AV_LOOK_MAP_FILE, 1, 0);
    // The label and bar colour are worked out after the dead flags are cleared, so they reflect
    // the living character.
    AvManagerApplyLabelFilters(v);
    v->bar.SetColour(AvCharGetColor(v, false));
    if (v->shadow) AvShadowFade(v->shadow, 0);
    AvCharPlaySlotFound(v, AV_SLOT_RESURRECT, AV_SEQ_NATURAL);
    if (v->charFlags & AV_CHAR_DETAIL) GameEvtSend<GameEvtAvDetailRevived>();
    v->SetViewFlags(0, false, true);
    AvSelectRefresh(v->agentId);
  }
  AvCharRefreshWeaponModels(v);
}

// Plays the sound and ghost of a hit and then the target's flinch. Without an actor the sound and
// ghost are skipped, but the target still reacts.
void AvCharShowHit(AvCharView* actor, AvCharView* target, uint32_t flags, uint32_t value) {
  if (actor) {
    const bool detail = AvEffDetail(actor);
    // The longer range is for detail characters in stances 4, 7 and 8; everyone else passes 0.
    const float range =
        detail && (actor->stance == 4 || actor->stance == 7 || actor->stance == 8) ? kAvEffDetailHitRange : 0;
    const uint32_t hit = (flags & kAvEffHitByValue) ? AvSoundWeaponHitIndex(value) : actor->hitSoundIndex;
    // AvEffBlow applies the damage before calling this, so the test for zero health can pick out
    // the blow that killed.
    if (!(flags & kAvEffHitSilent))
      AvSoundHit(target->model, hit, AvCharPartSurface(target, AvCharRandomBodyPart()), target->position, range, 1,
                 target->shown.health.Shown() == 0, detail || AvEffDetail(target));
    AvEffImpactGhost(target, actor, (flags & kAvEffHeavyHit) ? 2 : 0);
  }
  // A blow marked as knocking gets its sound and ghost but no flinch. The knocked down, the dead
  // and characters without a model do not flinch either.
  if (flags & AV_EFFECT_KNOCKS) return;
  if ((target->animBits & AV_ANIM_KNOCKED_DOWN) || target->Dead() || !target->model) return;
  // The brace bit selects another reaction slot, and the target's stance decides which sequence
  // fills it. A set without one gives no reaction.
  const uint32_t slot = (target->shown.stateFlags & kAvEffBraceBit) ? kAvEffBraceReaction : kAvEffReaction;
  uint32_t key = 0;
  int32_t index = -1;
  if (!AvAnimSetFind(AvCharAnimSet(target), target->stance, slot, &key, &index) || index < 0) return;
  // Laid over the current sequence: the slot itself does not change.
  const bool heavy = (flags & kAvEffHeavyHit) != 0;
  // A heavy hit passes 0.4, 0.1, 0.3 and 0.8 to the model, a normal one 0.25, 0.05, 0.2 and 0.5.
  const float a = heavy ? 0.8f : 0.5f, b = heavy ? 0.1f : 0.05f, x = heavy ? 0.3f : 0.2f;
  ModelSetSequenceTiming(target->model, uint32_t(index), 0, x + b, b, x, a);
}

// Takes ownership of the effect and frees it at the end, also when the agent has no view or the
// kind is unknown. A case must therefore leave by break, not return, and callers must not use the
// effect afterwards.
void AvCharRunEffect(EffectChar* e) {
  AvCharView* v = AvActViewOf(e->agentId);
  const uint32_t* p = e->params;
  if (v) {
    switch (e->kind) {
      case 0: AvCharSetAura(v, p[0], p[1] != 0); break;
      case 1: {
        GameEvtCharAgentNoticeRec rec{kAvEffShakeAmplitude, kAvEffShakeSeconds, v->agentId};
        GameEvtSend<GameEvtCharAgentNotice>(&rec);
        break;
      }
      case 2: AvEffBlow(v, e); break;
      case 3: {
        // The view is updated before the event goes out, so a listener that reads it back finds
        // the new value. The level case below keeps the same order.
        v->displayState = uint8_t(p[0]);
        GameEvtAvCharValueRec rec{v->agentId, p[0]};
        GameEvtSend<GameEvtAvDisplayState>(&rec);
        break;
      }
      case 4: AvEffFloatText(v, kAvEffPlusText, p[0], 0xFF00FF00); break;
      case 5: {
        constexpr uint32_t kColours[4] = {0xFF0000FF, 0xFFFF0000, 0xFFFADC46, 0xFF7D6E96};
        // Colour numbers of 4 and above fall back to white.
        AvEffFloatText(v, kAvEffNumberText, p[1], p[0] < 4 ? kColours[p[0]] : 0xFFFFFFFF);
        break;
      }
      case 6: {
        v->shown.level = uint8_t(p[0]);
        GameEvtAvCharValueRec rec{v->agentId, p[0]};
        GameEvtSend<GameEvtAvLevel>(&rec);
        break;
      }
      case 7: AvEffAvoided(v, e); break;
      case 8:
        v->allegiance = uint8_t(p[0]);
        // The bar's colour is fetched after the new allegiance is stored.
        v->bar.SetColour(AvCharGetColor(v, false));
        break;
      case 9: AvCharEffectGhost(v, AvCharEffectFile(p[1]), p[0]); break;
      case 10: AvEffWorldGhost(e); break;
      case 11: AvEffRecordChange(v, e); break;
      case 12: {
        AvCharLevel* r = AvEffRecord(v, p[0]);
        // Sets the ceiling and its rate and leaves the record's value alone; kind 14 sets the
        // maximum and kind 15 the value's own rate.
        r->ceiling = AvEffFloat(p[1]);
        r->ceilingRate = AvEffFloat(p[2]);
        break;
      }
      case 13: v->ShowFloatingNumber(int32_t(p[1]), 0, 0); break;
      case 14: AvCharLevelSetMax(AvEffRecord(v, p[0]), p[1]); break;
      case 15: AvEffRecord(v, p[0])->valueRate = AvEffFloat(p[1]); break;
      case 16: AvCharLevelAdd(&v->shown.energy, AvEffFloat(p[1])); break;
      // Applies to energy whatever p[0] says, unlike the record kinds above.
      case 17:
      // Both kinds carry the complete set of flags, not just the changed bits; AvCharSetStateFlags
      // works out the difference.
      case 18: AvCharSetStateFlags(v, p[0]); break;
      case 19: AvCharKnockDown(v, AvEffFloat(p[0])); break;
      default: break;
    }
  }
  AvFreeEffectChar(e);
}
