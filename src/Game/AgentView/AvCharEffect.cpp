// What a character's effects show when they run: the damage numbers of
// blows, the hit flash, floating texts, record changes, the server's state
// flags bit by bit, and the stance the weapons in hand give.
//
// Interim: effect ghosts, the weapon models of forms and holsters and the
// hit's sound and impact ghost come with the appearance module; their
// effects only go.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/AgentView/AvCharActInternal.h"
#include "Item/ItCliApi.h"

#include <bit>
#include <cmath>

using IAgentView::EffectChar;

namespace {

// The same id goes to ModelAddEffect and ModelRemoveEffect, so the start and the end of a flash
// must keep sharing this constant.
constexpr uint32_t kAvEffHitFlashEffect = 8;
constexpr float kAvEffHitFlashSeconds = 0.15f;
constexpr uint32_t kAvEffGlowEffect = 3;
// Picks reaction 54 over 53 in AvCharShowHit; it is also one of the three bits AvCharSetStateFlags
// reports through AvCharStateFlagChanged.
constexpr uint32_t kAvEffBraceBit = 0x4000;
constexpr uint32_t kAvEffHeavyHit = 0x1;  // a blow's flag: the stronger reaction
constexpr uint32_t kAvEffReaction = 53, kAvEffBraceReaction = 54;
constexpr uint32_t kAvEffStateModelBit = 0x200;
// Bits 1, 4, 7, 11, 15 and 31 of the state word: a change in one of these sends the state event,
// and the event carries no other bits.
constexpr uint32_t kAvEffStateEventMask = 0x80008892;
constexpr uint32_t kAvEffPlusText = 1149;
constexpr uint32_t kAvEffNumberText = 1150;
constexpr uint32_t kAvEffHurtColour = 0xFFFF8080;
constexpr uint32_t kAvEffEnemyColour = 0xFFFFFF00;
constexpr uint32_t kAvEffHealColour = 0xFF00FFFF;
constexpr uint32_t kAvEffDefaultMod587 = 14;  // the item client's default
constexpr float kAvEffShakeAmplitude = 16.0f;
constexpr float kAvEffShakeSeconds = 0.25f;

// Effect parameters travel as 32-bit words, and some hold the bit pattern of a float: 0x3F800000
// reads as 1.0 here, where a plain conversion would give 1065353216.
float AvEffFloat(uint32_t bits) { return std::bit_cast<float>(bits); }

bool AvEffIsOwn(uint32_t agent) {
  const AvCharView* v = agent ? static_cast<AvCharView*>(AvGetCharView(agent)) : nullptr;
  return v && (v->charFlags & AV_CHAR_OWN);
}

void AvEffFloatText(AvCharView* v, uint32_t textId, uint32_t number, uint32_t colour) {
  v->ShowFloatingText(2, TextFormatId(textId, 1, number, 0), colour, 8, 0);
}

// AV_CHAR_HIT_FLASH marks a running flash. A second hit within the 0.15 seconds neither adds the
// effect twice nor extends the time.
void AvEffStartHitFlash(AvCharView* v) {
  if ((v->charFlags & AV_CHAR_HIT_FLASH) || !v->model || v->requestedOpacity == 0) return;
  v->charFlags |= AV_CHAR_HIT_FLASH;
  ModelAddEffect(v->model, kAvEffHitFlashEffect);
  AvCharAddTrigger(v, kAvEffHitFlashSeconds, AV_TRIG_HIT_FLASH_END);
}

// Also called on death, before the trigger is due, so it ends the trigger too. The flag is cleared
// even when the model has gone since the start.
void AvEffEndHitFlash(AvCharView* v) {
  if (!(v->charFlags & AV_CHAR_HIT_FLASH)) return;
  if (v->model) ModelRemoveEffect(v->model, kAvEffHitFlashEffect);
  v->charFlags &= ~AV_CHAR_HIT_FLASH;
  AvCharEndTriggers(v, AV_TRIG_HIT_FLASH_END);
}

// 0 is energy and other values are health. The pointer leads into the view itself, so callers
// change the shown record in place.
AvCharLevel* AvEffRecord(AvCharView* v, uint32_t record) { return record ? &v->shown.health : &v->shown.energy; }

// The blow display: the number, the flash and combat on both sides.
void AvEffBlow(AvCharView* v, const EffectChar* e) {
  // Parameters of a blow: 0 source agent, 1 the fraction of maximum health as a float, 2 the
  // change to the health level as a float, 3 the value shown with the number, 4 the flags.
  const float delta = AvEffFloat(e->params[1]);
  uint32_t flags = e->params[4];
  if (!(flags & AV_CHAR_DAMAGE_HEAL) && delta > 0) {
    // A healing blow without its flag: shown as the heal it is.
    AvCharLog(v, 2, "blow display: delta %g without the heal flag; shown as a heal", double(delta));
    // Changes the local copy; the hit reaction below still reads the effect's own flag word.
    flags |= AV_CHAR_DAMAGE_HEAL;
  }
  AvCharShowDamage(v, e->params[0], delta, AvEffFloat(e->params[2]), e->params[3],
                   (flags & AV_CHAR_DAMAGE_HEAL) ? AV_CHAR_DAMAGE_HEAL : AV_CHAR_DAMAGE_BLOW);
  AvEffStartHitFlash(v);
  AvCharEnterCombat(v);
  // An effect without an action, or whose acting agent has no view, brings just the struck
  // character into combat.
  AvCharView* actor = e->action && e->action->agentId ? AvActViewOf(e->action->agentId) : nullptr;
  if (actor) AvCharEnterCombat(actor);
  if (!(e->params[4] & AV_EFFECT_SHOWN)) AvCharShowHit(actor, v, e->params[4]);
}

// The parameters sit one place later than in a blow, because parameter 1 names the record. Flag
// 0x1 holds back the number and the level change, but a health loss still starts combat and the
// flash.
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
    return;
  }
  if (!(flags & 0x1)) {
    AvCharLevel& energy = v->shown.energy;
    // The value now shown becomes the stored one before the change is added, so the change counts
    // from what the player sees.
    energy.value = energy.Shown();
    AvCharLevelAdd(&energy, AvEffFloat(e->params[3]));
  }
}

}  // namespace

// Each pair is the stance and the hit sound index. Unlisted main types, an empty hand among them,
// give {0, 0}. For type 6 the modifier decides between stance 3 and stance 6.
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
  // Off-hand type 24 replaces the stance but keeps the hit index: main type 15 with it gives
  // stance 1 and index 3. Main types 22 and 36 keep their own stance.
  if (offType == 24 && mainType != 22 && mainType != 36) s.stance = 1;
  return s;
}

void AvCharSetWeapons(AvCharView* v, uint32_t mainItem, uint32_t offItem) {
  // An item the client does not know counts as an empty hand: its number is stored as 0 and its
  // type as AV_CHAR_NO_WEAPON.
  const ItCliItemData* main = mainItem && ItCliItemExists(mainItem) ? ItCliGetItemData(mainItem) : nullptr;
  const ItCliItemData* off = offItem && ItCliItemExists(offItem) ? ItCliGetItemData(offItem) : nullptr;
  v->mainHandItem = uint16_t(main ? mainItem : 0);
  v->offHandItem = uint16_t(off ? offItem : 0);
  v->mainHandType = main ? main->type : AV_CHAR_NO_WEAPON;
  v->offHandType = off ? off->type : AV_CHAR_NO_WEAPON;
  // The modifiers come with the item's details; until then their defaults.
  const bool complete = main && (ItCliGetItemState(mainItem) & IT_STATE_COMPLETE);
  // While the item is incomplete, a type 6 weapon gets stance 6, since its modifier counts as 0.
  // Another call once the details are there can turn that into 3.
  const AvCharStance s =
      AvCharWeaponStance(v->mainHandType, v->offHandType, complete ? ItCliGetItemMod598(mainItem) : 0,
                         complete ? ItCliGetItemMod587(mainItem) : kAvEffDefaultMod587);
  // Stored before the early return, because two weapons can share a stance and differ in sound:
  // types 2 and 27 both give stance 2, with indices 2 and 7.
  v->hitSoundIndex = uint8_t(s.hitIndex);
  if (s.stance == v->stance) return;
  v->stance = uint8_t(s.stance);
  // Just the two standing slots restart in the new stance; a character in another slot keeps its
  // current sequence.
  if (v->animSlot == AV_SLOT_STAND || v->animSlot == AV_SLOT_COMBAT_STAND)
    AvCharPlaySlotFound(v, AvCharStandSlot(v), AV_SEQ_NATURAL);
}

bool AvCharDamageMissionRule(const AvCharView* v) {
  return (v->charFlags & AV_CHAR_DETAIL) && MsCliTestMissionFlag4();
}

// Returns 0 when no number is to be shown: the character is not the player's own, the mission rule
// does not apply and the source is not the player's own either. Healing is tested before
// allegiance, so a heal has one colour for all.
uint32_t AvCharDamageColour(const AvCharView* v, uint32_t source, uint32_t flags) {
  const bool mission = AvCharDamageMissionRule(v);
  if (!(v->charFlags & AV_CHAR_OWN) && !mission && !AvEffIsOwn(source)) return 0;
  if (flags & AV_CHAR_DAMAGE_HEAL) return kAvEffHealColour;
  return mission || v->allegiance != 3 ? kAvEffHurtColour : kAvEffEnemyColour;
}

void AvCharShowDamage(AvCharView* v, uint32_t source, float fraction, float change, uint32_t value,
                      uint32_t flags) {
  // With a maximum of 480, a fraction of -0.25 gives -120 points; halves round away from zero.
  const int32_t points = int32_t(std::lround(float(v->shown.health.maximum) * fraction));
  if (const uint32_t colour = AvCharDamageColour(v, source, flags)) {
    const bool mission = AvCharDamageMissionRule(v);
    // The event carries the loss as a positive number, 120 for -120 points. A blow that rounds to
    // 0 is still reported, a heal of 0 is not.
    if ((mission || colour == kAvEffHurtColour) &&
        (points < 0 || (points == 0 && !(flags & AV_CHAR_DAMAGE_HEAL)))) {
      GameEvtAvDamageRec rec{-points, value};
      GameEvtSend<GameEvtAvDamage>(&rec);
    }
    // A character whose requested opacity is 0 gets no floating number; outside the mission rule,
    // a hurt one sends the flash event instead.
    if (v->requestedOpacity != 0) {
      if (value) v->ShowSkillNumber(value, points, source, 0);
      else v->ShowFloatingNumber(points, source, 0);
    } else if (!mission && colour == kAvEffHurtColour) {
      GameEvtAvDamageFlashRec rec{colour, 1};
      GameEvtSend<GameEvtAvDamageFlash>(&rec);
    }
  }
  // The number has been shown by now; a dead character's health level is left alone.
  if (v->Dead()) return;
  AvCharLevel& health = v->shown.health;
  health.value = health.Shown();
  AvCharLevelAdd(&health, change);
}

void AvCharSetStateFlags(AvCharView* v, uint32_t flags) {
  const uint32_t before = v->shown.stateFlags;
  // Acting on differences makes a repeated word harmless: from 0x200 to 0x4200 just 0x4000 has
  // changed, so the state model is not attached again.
  const uint32_t changed = before ^ flags;
  if ((changed & AV_STATE_GLOW) && v->model) {
    if (flags & AV_STATE_GLOW) ModelAddEffect(v->model, kAvEffGlowEffect);
    else ModelRemoveEffect(v->model, kAvEffGlowEffect);
  }
  if (changed & AV_STATE_DEAD) AvCharDeathChange(v, (flags & AV_STATE_DEAD) != 0);
  if (changed & kAvEffStateModelBit) {
    if (flags & kAvEffStateModelBit) AvCharAttach(v, AV_ATTACH_STATE_MODEL, 0, AV_ATTACH_STATE_FILE, 1, 0);
    else AvCharDetach(v, AV_ATTACH_STATE_MODEL, 0);
  }
  for (const uint32_t bit : {0x1000u, 0x2000u, 0x4000u})
    if (changed & bit) AvCharStateFlagChanged(v, before, flags, bit);
  // Stored after the handlers above, which therefore still find the old word in the view, and
  // before the event, whose receivers find the new one.
  v->shown.stateFlags = flags;
  if (changed & kAvEffStateEventMask) {
    GameEvtAvStateFlagsRec rec{v->agentId, flags & kAvEffStateEventMask, changed & kAvEffStateEventMask};
    GameEvtSend<GameEvtAvStateFlags>(&rec);
  }
}

// Death empties both records and stops their rates, so nothing refills them. AV_CHAR_DEATH_PENDING
// is set here, not AV_CHAR_DEAD; reviving clears both.
void AvCharDeathChange(AvCharView* v, bool dead) {
  if (dead) {
    for (AvCharLevel* r : {&v->shown.energy, &v->shown.health}) {
      r->value = 0;
      r->valueRate = 0;
    }
    AvCharDetachAllBut(v, false, AV_ATTACH_AURA);
    AvEffEndHitFlash(v);
    // Players keep their weapons in hand; others lose them, and the empty hands bring stance 0.
    if (!v->IsPlayer()) {
      v->mainHandItem = v->offHandItem = 0;
      AvCharSetWeapons(v, 0, 0);
    }
    v->animBits &= ~AV_ANIM_QUEUE_BLOCKED;
    v->charFlags |= AV_CHAR_DEATH_PENDING;
    return;
  }
  if (v->shown.health.value != 0) AvCharLog(v, 2, "Health non-zero on resurrect");
  v->charFlags &= ~(AV_CHAR_DEAD | AV_CHAR_DEATH_PENDING);
  v->bar.SetColour(AvCharGetColor(v, false));
  AvCharPlaySlotFound(v, AV_SLOT_RESURRECT, AV_SEQ_NATURAL);
  if (v->charFlags & AV_CHAR_DETAIL) GameEvtSend<GameEvtAvDetailRevived>();
}

void AvCharShowHit(AvCharView* actor, AvCharView* target, uint32_t flags) {
  (void)actor;  // the actor's hit sound and impact ghost are interim (see the file's head)
  if (flags & AV_EFFECT_KNOCKS) return;
  if ((target->animBits & AV_ANIM_KNOCKED_DOWN) || target->Dead() || !target->model) return;
  const uint32_t slot = (target->shown.stateFlags & kAvEffBraceBit) ? kAvEffBraceReaction : kAvEffReaction;
  uint32_t key = 0;
  int32_t index = -1;
  if (!AvAnimSetFind(AvCharAnimSet(target), target->stance, slot, &key, &index) || index < 0) return;
  // Laid over the current sequence: the slot itself does not change.
  const bool heavy = (flags & kAvEffHeavyHit) != 0;
  // A heavy hit passes 0.4, 0.1, 0.3 and 0.8 to the timing call, a light one 0.25, 0.05, 0.2 and
  // 0.5.
  const float a = heavy ? 0.8f : 0.5f, b = heavy ? 0.1f : 0.05f, x = heavy ? 0.3f : 0.2f;
  ModelSetSequenceTiming(target->model, uint32_t(index), 0, x + b, b, x, a);
}

// Takes over the effect and frees it on every path, also when the agent has no view, so the caller
// must not use it afterwards. What a parameter means depends on the kind.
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
        v->displayState = uint8_t(p[0]);
        GameEvtAvCharValueRec rec{v->agentId, p[0]};
        GameEvtSend<GameEvtAvDisplayState>(&rec);
        break;
      }
      case 4: AvEffFloatText(v, kAvEffPlusText, p[0], 0xFF00FF00); break;
      case 5: {
        constexpr uint32_t kColours[4] = {0xFF0000FF, 0xFFFF0000, 0xFFFADC46, 0xFF7D6E96};
        // Parameter 0 chooses the colour and parameter 1 is the number; an index of 4 or more
        // falls back to white instead of reading past the table.
        AvEffFloatText(v, kAvEffNumberText, p[1], p[0] < 4 ? kColours[p[0]] : 0xFFFFFFFF);
        break;
      }
      case 6: {
        v->shown.level = uint8_t(p[0]);
        GameEvtAvCharValueRec rec{v->agentId, p[0]};
        GameEvtSend<GameEvtAvLevel>(&rec);
        break;
      }
      case 8:
        v->allegiance = uint8_t(p[0]);
        v->bar.SetColour(AvCharGetColor(v, false));
        break;
      case 11: AvEffRecordChange(v, e); break;
      case 12: {
        AvCharLevel* r = AvEffRecord(v, p[0]);
        r->ceiling = AvEffFloat(p[1]);
        r->ceilingRate = AvEffFloat(p[2]);
        break;
      }
      // Shows the number alone; no record changes with it.
      case 13: v->ShowFloatingNumber(int32_t(p[1]), 0, 0); break;
      case 14: AvCharLevelSetMax(AvEffRecord(v, p[0]), p[1]); break;
      case 15: AvEffRecord(v, p[0])->valueRate = AvEffFloat(p[1]); break;
      case 16: AvCharLevelAdd(&v->shown.energy, AvEffFloat(p[1])); break;
      case 17:
      // Both kinds bring the whole new state word, not a difference.
      case 18: AvCharSetStateFlags(v, p[0]); break;
      case 19: AvCharKnockDown(v, AvEffFloat(p[0])); break;
      default: break;  // 7, 9, 10: interim (see the file's head)
    }
  }
  AvFreeEffectChar(e);
}
