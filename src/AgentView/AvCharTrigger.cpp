// The character's animation triggers: its list of pending triggers with the
// state bits they hold, what each kind does when it fires, and the timing
// built on them (attacks, knock-downs, idle variations, poses, footsteps).
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/RandomApi.h"
#include "Client/Cinematic/CiCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Map/MapQueryApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "AgentView/AvCharActInternal.h"
#include "AgentView/AvFootprintInternal.h"
#include "AgentView/AvGhostInternal.h"
#include "AgentView/AvShadowInternal.h"
#include "AgentView/CpsApi.h"

#include <bit>
#include <cmath>

using IAgentView::CTrigger;

namespace {

// A row's position is the trigger kind, so the rows must keep the order of the AV_TRIG_ values.
// The first number is the sequence event that AvCharTriggerAtEvent times the kind by, the second
// the state bits held while a trigger of the kind is pending. Each non-zero bit belongs to one
// row, which lets AvCharClearKindBits clear by kind alone.
constexpr AvCharTriggerKind kAvCharTrigKinds[AV_TRIGGER_TYPES] = {
    {1, 0},  {22, 0},    {19, 0}, {22, 0x40}, {22, 0x100}, {22, 0x200}, {1, 0},  {21, 0},
    {22, 0}, {22, 0},    {22, 0x80}, {22, 0}, {22, 0},     {22, 0},     {22, 0}, {1, 0},
    {1, 0},  {22, 0},    {18, 0}, {22, 0},    {22, 0},     {22, 0},
};

// The footstep ghosts of the surfaces that leave one.
struct AvCharStepGhost {
  uint32_t surface, file;
};
constexpr AvCharStepGhost kAvCharStepGhosts[4] = {{4, 9167}, {44, 51367}, {24, 74041}, {48, 153614}};
constexpr float kAvCharStepLead = 0.06f;  // seconds of velocity the ghost is placed ahead
constexpr uint32_t kAvCharHitFlashEffect = 8;
constexpr uint32_t kAvCharSwingImpact = 5;
constexpr uint32_t kAvCharKnockPriority = 513;
constexpr uint32_t kAvCharLiePriority = 512;
constexpr float kAvCharDeathShadowFade = 5;  // seconds the dead's shadow takes to go

// Template-view triggers go through a callback: the template is in no agent table.
void AvCharTemplateTrigger(CTrigger* t) {
  // Reached for triggers that AvCharAddTrigger made while the view's agentId was 0. With no
  // template view left the trigger is dropped.
  if (AvCharView* v = AvCharTemplate()) v->OnTrigger(t);
}

// The list can still hold triggers that have fired, so every search by kind has to pass over them.
bool AvCharPending(const CTrigger* t) { return !t->fired; }

// Trigger values are 32-bit integers. A float travels in one bit for bit, since a numeric
// conversion would cut 0.75 seconds to 0.
float AvCharBitsFloat(uint32_t bits) { return std::bit_cast<float>(bits); }
uint32_t AvCharFloatBits(float f) { return std::bit_cast<uint32_t>(f); }

void AvCharPlayNatural(AvCharView* v, uint32_t slot) { AvCharPlaySlotFound(v, slot, AV_SEQ_NATURAL); }

// The key goes into the search as the slot's own name and the index as -1. AvCharKnockDown hands
// both on to AvCharPlaySlot even after a miss, so they must be set before the search.
bool AvCharSetHas(AvCharView* v, uint32_t slot, uint32_t* key, int32_t* index) {
  *key = AvSlotGet(slot).name;
  *index = -1;
  return AvAnimSetFind(AvCharAnimSet(v), v->stance, slot, key, index);
}

// Bits belong to the kind, not to one trigger. With two triggers of kind 10 pending, the first to
// fire leaves 0x80 set because the other still holds it, and the second clears it. The trigger
// being fired is passed as the exception so that it does not count as a holder.
void AvCharClearKindBits(AvCharView* v, uint32_t kind, const CTrigger* except) {
  for (CTrigger* t : v->triggers)
    if (t != except && t->type == kind && AvCharPending(t)) return;
  v->animBits &= ~kAvCharTrigKinds[kind].stateBits;
}

// Decides what follows the slot that just ended; k is the slot stored in the trigger when the
// sequence was scheduled, not the view's present one. Slots 0 to 2, 35 to 40 and 57 start
// themselves again and so loop until something replaces them. A slot that matches no test starts
// nothing.
void AvCharAnimEnd(AvCharView* v, uint32_t k) {
  if (k <= 2 || (k >= 35 && k <= 40) || k == 57) return AvCharPlayNatural(v, k);
  if (k == 3) {
    // The draw is 0 to 7, so slot 3 repeats on 5, 6 and 7, three times in eight, and slot 7 plays
    // otherwise. Slot 7 leads back to 3 by the k - 4 rule below.
    if (v->charFlags & AV_CHAR_IN_COMBAT) return AvCharPlayNatural(v, (RandUint() & 7) > 4 ? 3 : 7);
    return AvCharPlayNatural(v, AvCharStandSlot(v));
  }
  // Variations return to their base slot: 4 to 0, 5 to 1, 6 to 2 and 7 to 3.
  if (k >= 4 && k <= 7) return AvCharPlayNatural(v, k - 4);
  if (k == 12 || k == 59 || k == 58) return AvCharPlayNatural(v, AvCharStandSlot(v));
  // These keep the sequence and index already chosen; a natural play by slot alone would not pass
  // that choice on.
  if (k == 13 || k == 60) return AvCharPlaySlot(v, k, v->sequenceName, v->sequenceIndex, AV_SEQ_NATURAL);
  if ((k >= 17 && k <= 20) || (k >= 24 && k <= 30))
    return AvCharSetSequence(v, v->sequenceName, v->sequenceIndex, AV_SEQ_NATURAL);
  if (k >= 41 && k <= 52) {
    // Combat is entered before the idle slot is asked for, so the slot is picked with the combat
    // flag already set and the leave timer restarted.
    AvCharEnterCombat(v);
    return AvCharPlayNatural(v, AvCharIdleSlot(v));
  }
  if ((k >= 8 && k <= 11) || (k >= 14 && k <= 16) || k == 33 || k == 34 || k == 55)
    return AvCharPlayNatural(v, AvCharIdleSlot(v));
  if (k == 56) {
    uint32_t key;
    int32_t index;
    // After the fall the character lies in slot 57, which loops until AvCharGetUp ends it. The
    // priority test keeps a stronger slot that took over in the meantime.
    if (AvSlotPriority(v->animSlot) <= kAvCharLiePriority && AvCharSetHas(v, 57, &key, &index))
      AvCharPlaySlot(v, 57, key, index, AV_SEQ_NATURAL);
    return;
  }
  // Dying has no following slot. The loop reads the queue's head anew each time, so it relies on
  // AvCharFreeAction taking the action off the queue.
  if (k == AV_SLOT_DYING) {
    // Dropped actions leave their effects to run at the next update.
    while (IAgentView::ActionChar* a = v->queue.First()) AvCharFreeAction(a);
    if (v->charFlags & AV_CHAR_DETAIL) GameEvtSend<GameEvtAvDetailDied>();
    if (v->shadow) AvShadowFade(v->shadow, kAvCharDeathShadowFade);
  }
}

// Kind 0 means no streak, and a character whose requested opacity is 0 gets none either.
void AvCharStartStreak(AvCharView* v, uint32_t kind, float seconds) {
  if (kind && v->requestedOpacity != 0 && v->model) AvStreakCreate(kind, v->model, seconds, AV_STREAK_FIRE_AND_FORGET);
}

// The packed word's variant of no sequence.
constexpr uint32_t kAvCharNoVariant = 0xFFFF;
// The low 16 bits hold the variant, with 0xFFFF standing for -1, so a real index has to stay below
// 0xFFFF.
int32_t AvCharUnpackVariant(uint32_t word) {
  const uint32_t v = word & 0xFFFF;
  return v == kAvCharNoVariant ? -1 : int32_t(v);
}

// Unpacks the word built by AvCharPlayAttack: slot in bits 24 to 31, look override in bit 23,
// streak in bits 16 to 22, variant in the low 16. For example 0x29850003 is slot 41 with the
// override, streak 5 and variant 3.
void AvCharAttackStart(AvCharView* v, const CTrigger* t) {
  const uint32_t word = t->valueB;
  const uint32_t slot = word >> 24, streak = (word >> 16) & 0x7F;
  const bool override = (word >> 23) & 1;
  // The sequence and variant were chosen for the look at scheduling time. If an override has come
  // or gone since, they no longer apply and the slot is resolved afresh.
  if (override != (v->overrideLook != 0)) AvCharPlayNatural(v, slot);
  else AvCharPlaySlot(v, slot, t->valueA, AvCharUnpackVariant(word), AV_SEQ_NATURAL);
  if (!streak) return;
  if (const CTrigger* end = AvCharFindTrigger(v, AV_TRIG_GROUP_END)) {
    // The streak lasts until the group's end, which is the hit. The subtraction is done in double
    // so that a large clock value does not swallow the small difference.
    const float left = float(double(end->fireTime) - AvTriggerClock());
    if (left > 0) AvCharStartStreak(v, streak, left);
  }
}

// The layout differs from the attack word: the override is bit 24, the slot is bits 16 to 23 and
// there is no streak. 0x010C0002 is slot 12 with the override and variant 2.
void AvCharSlotStart(AvCharView* v, const CTrigger* t) {
  const uint32_t word = t->valueB;
  const uint32_t slot = (word >> 16) & 0xFF;
  const bool override = (word >> 24) & 1;
  if (override == (v->overrideLook != 0)) AvCharPlaySlot(v, slot, t->valueA, AvCharUnpackVariant(word), AV_SEQ_NATURAL);
  else AvCharPlayNatural(v, slot);
}

// g is the rising time in seconds that AvCharKnockDown worked out. Nothing plays if the
// knocked-down bit is gone or a slot of higher priority has taken over; a set without slot 58 goes
// straight to standing.
void AvCharGetUp(AvCharView* v, float g) {
  if (!(v->animBits & AV_ANIM_KNOCKED_DOWN) || AvSlotPriority(v->animSlot) > kAvCharKnockPriority) return;
  uint32_t key;
  int32_t index;
  if (AvCharSetHas(v, 58, &key, &index)) AvCharPlaySlot(v, 58, key, index, g);
  else AvCharPlayNatural(v, AvCharStandSlot(v));
}

// Only the three standing slots get a variation; in any other slot the turn passes and the timer
// is set again. During a cinematic AvCharStartIdleTimer adds no trigger, so the chain stops until
// something calls it again.
void AvCharIdleVariation(AvCharView* v) {
  if (!CiCliIsActive()) {
    if (v->animSlot == AV_SLOT_STAND_2000) {
      AvCharPlayNatural(v, 5);
    } else if (v->animSlot == AV_SLOT_STAND_4000) {
      AvCharPlayNatural(v, 4);
    } else if (v->animSlot == AV_SLOT_STAND) {
      int32_t index = -1;
      uint32_t name = AV_SEQ_NONE;
      if (v->entryFlags & AV_CHAR_IDLE_ENTRY) {
        name = AvAnimSetRandomIdle(AvCharAnimSet(v));
        if (name != AV_SEQ_NONE) index = AvSeqPickIndex(v->model, name, 0);
      }
      // A set may name an idle that its model lacks: the plain variation plays.
      if (index != -1) AvCharPlaySlot(v, 12, name, index, AV_SEQ_NATURAL);
      else AvCharPlayNatural(v, 6);
    }
  }
  AvCharStartIdleTimer(v);
}

// foot is 0 or 1, as AvCharScheduleSequenceTriggers stores it. One step yields the ghost, the step
// sound, the body sound and the footprint, with the surface found once for the ghost and the step
// sound.
void AvCharFootstep(AvCharView* v, uint32_t foot) {
  const uint32_t detail = (v->charFlags & AV_CHAR_DETAIL) ? 1 : 0;
  uint32_t surface;
  if ((v->charFlags & AV_CHAR_IN_WATER) && MsCliGetMapId() != AV_CHAR_NO_SURFACE_MAP)
    surface = (v->charFlags & AV_CHAR_DEEP_WATER) ? 36 : 32;
  else
    surface = MapGetSurfacePropFlags(PathPosition{v->position.x, v->position.y, int32_t(v->plane), nullptr});
  if (detail) {
    // This runs before surface 0 is replaced below, so unmarked ground that later sounds like
    // surface 4 does not also get surface 4's ghost. At 300 units per second the ghost lands 18
    // units ahead.
    for (const AvCharStepGhost& g : kAvCharStepGhosts) {
      if (g.surface != surface) continue;
      const Vec3 at{v->position.x + kAvCharStepLead * v->velocity.x, v->position.y + kAvCharStepLead * v->velocity.y,
                    v->position.z};
      AvGhostCreateOnGround("AvCharFootstep", g.file, at.x, at.y, v->plane, 0);
    }
  }
  // Ground without a surface counts as 12 off the base plane and as 4 on it. Surface codes go in
  // steps of four, so the sound receives 3 or 1.
  if (surface == 0) surface = v->plane != 0 ? 12 : 4;
  AvSoundAction(v->model, foot, AvCharGetProfession(v->agentId, 0), surface / 4, v->position, detail);
  uint32_t body = 0;
  if (v->composite) body = CpsGetSlotClassFlags(v->composite, 2) | CpsGetSlotClassFlags(v->composite, 3);
  AvSoundBody(0, body, v->position, detail);
  // The print goes under the foot's link while part models give it, else under the position.
  Vec3 at = v->position;
  if (v->partCount && v->model) {
    // The array is static to reuse its storage from step to step. It is emptied before the call so
    // that point 0 can only come from this model.
    static Array<Vec3> s_avCharFootPoints{2};
    s_avCharFootPoints.SetCount(0);
    ModelSetSlotData(v->model, AV_FP_FOOT_LINKS[foot & 1], &s_avCharFootPoints, nullptr);
    // A link that is gone reads as a point at infinity.
    if (s_avCharFootPoints.Count() && std::isfinite(s_avCharFootPoints[0].x) &&
        std::isfinite(s_avCharFootPoints[0].y) && std::isfinite(s_avCharFootPoints[0].z))
      at = s_avCharFootPoints[0];
    s_avCharFootPoints.SetCount(0);
  }
  // Bit 0 is the foot and bit 1 the print's group: kinds 0 and 1, or 2 and 3. AvFootprintBuild
  // mirrors the texture on the first and picks its columns by the second.
  const uint32_t kind = ((v->charFlags & AV_CHAR_SEX1) ? 0 : 2) + (foot & 1);
  AvFootprintPlace(v->position.x, v->position.y, v->plane, at, v->facing, v->scale, kind);
}

void AvCharSwingSound(AvCharView* v) {
  if (!v->model || !ModelIsLoaded(v->model)) return;
  if (v->mainHandType == AV_CHAR_NO_WEAPON || !v->composite) {
    AvSoundImpact(v->model, kAvCharSwingImpact, v->position, 0);
    return;
  }
  // The link model comes as a handle that has to be closed here, while the view's own model, used
  // when there is none, must stay open.
  HModel weapon = CpsGetSlotLinkModel(v->composite, 0);
  AvSoundImpact(weapon ? weapon : v->model, kAvCharSwingImpact, v->position, 0);
  if (weapon) HandleClose(weapon);
}

}  // namespace

const AvCharTriggerKind& AvCharTriggerKindOf(uint32_t kind) {
  EDASSERTMSG(kind < AV_TRIGGER_TYPES, "AvCharTriggerKindOf: no such trigger kind");
  return kAvCharTrigKinds[kind];
}

// Adds a trigger that fires after delay seconds; p1 and p2 reach the handlers as valueA and
// valueB. The limit is soft: if no listed trigger is pending, nothing is evicted and the new one
// is still added.
CTrigger* AvCharAddTrigger(AvCharView* v, float delay, uint32_t kind, uint32_t p1, uint32_t p2) {
  if (v->triggerCount >= AV_CHAR_TRIGGER_LIMIT) {
    // Callers need the trigger they ask for: the oldest pending one makes
    // room (its actions go, their effects run as due ones).
    AvCharLimitReached(v, AV_CHAR_LIMIT_TRIGGERS);
    for (CTrigger* old : v->triggers) {
      if (!AvCharPending(old)) continue;
      const uint32_t oldKind = old->type;
      AvTriggerCancel(old);
      // The evicted kind's bits go before the new kind's are set below. In the other order,
      // evicting a trigger of the same kind would strip the bits the new one needs.
      AvCharClearKindBits(v, oldKind, nullptr);
      break;
    }
  }
  v->animBits |= AvCharTriggerKindOf(kind).stateBits;
  CTrigger* t = v->agentId ? AvTriggerAdd(kind, v->agentId, delay, p1, p2)
                           : AvTriggerAddCallback(kind, AvCharTemplateTrigger, delay, p1, p2);
  v->triggers.AddTail(t);
  // The trigger carries the address of the view's counter, which is raised by hand here. Linking a
  // trigger without both steps would put the limit test out of step with the list.
  t->tally = &v->triggerCount;
  ++v->triggerCount;
  return t;
}

CTrigger* AvCharTriggerAtEvent(AvCharView* v, uint32_t kind) {
  const uint32_t event = AvCharTriggerKindOf(kind).event;
  if (event == AV_TRIG_NO_EVENT) return nullptr;
  // Event times are for speed 1, so they are divided by the playing speed: an event at 0.6 seconds
  // at speed 1.5 fires after 0.4. A missing event counts as time 0, and a speed of 0 or less as 1,
  // which avoids dividing by zero. Kinds without an event return null instead of a trigger.
  float at = AvSeqEventTime(v->model, v->sequenceIndex, event);
  if (!std::isfinite(at)) at = 0;
  const float speed = v->animSpeed > 0 ? v->animSpeed : 1;
  return AvCharAddTrigger(v, at / speed, kind);
}

// Triggers are added at the tail, so this finds the pending one added first, which need not be the
// next to fire.
CTrigger* AvCharFindTrigger(const AvCharView* v, uint32_t kind) {
  for (CTrigger* t : v->triggers)
    if (t->type == kind && AvCharPending(t)) return t;
  return nullptr;
}

// Cancels at most one trigger and leaves those with actions attached, because the actions still
// wait on them. Such a trigger stays pending and so keeps the kind's bits set. AvCharEndTriggers
// does the same for all triggers of the kind.
void AvCharStopTrigger(AvCharView* v, uint32_t kind) {
  for (CTrigger* t : v->triggers) {
    if (t->type != kind || !AvCharPending(t) || !t->actions.IsEmpty()) continue;
    AvTriggerCancel(t);
    break;
  }
  AvCharClearKindBits(v, kind, nullptr);
}

void AvCharEndTriggers(AvCharView* v, uint32_t kind) {
  for (CTrigger* t : v->triggers)
    if (t->type == kind && AvCharPending(t) && t->actions.IsEmpty()) AvTriggerCancel(t);
  AvCharClearKindBits(v, kind, nullptr);
}

namespace {
template <class Each>
bool AvCharEachUpToLast(AvCharView* v, Each each) {
  CTrigger* last = v->triggers.Last();
  if (!last) return false;
  // Handlers schedule and cancel others: the walk restarts from the front
  // after each, taking only triggers that were there when it began.
  Array<uint64_t> orders{16};
  // Order numbers are kept rather than pointers because a handler may free a later trigger. A
  // number that is gone simply finds no match, where a pointer would dangle.
  for (CTrigger* t : v->triggers) orders.Add(t->order);
  for (uint64_t order : orders) {
    for (CTrigger* t : v->triggers) {
      if (t->order != order) continue;
      if (AvCharPending(t)) each(t);
      break;
    }
  }
  return true;
}
}  // namespace

// Kinds that AvTriggerFiresOnFlush names take effect now, ahead of their time; the rest are
// cancelled without running their handler.
void AvCharFlushTriggers(AvCharView* v) {
  AvCharEachUpToLast(v, [](CTrigger* t) {
    if (AvTriggerFiresOnFlush(t->type)) AvTriggerFireAndFree(t);
    else AvTriggerCancel(t);
  });
}

// Fires every pending trigger whatever its due time. False means the list was empty at the start.
bool AvCharFireTriggers(AvCharView* v) {
  return AvCharEachUpToLast(v, [](CTrigger* t) { AvTriggerFireAndFree(t); });
}

void AvCharView::OnTrigger(CTrigger* t) {
  // The bits go first, so handlers see the state without this trigger, and any bits they set by
  // scheduling the same kind again remain.
  AvCharClearKindBits(this, t->type, t);
  switch (t->type) {
    case AV_TRIG_LEAVE_COMBAT: return AvCharLeaveCombat(this);
    case AV_TRIG_ANIM_END: return AvCharAnimEnd(this, t->valueA);
    case AV_TRIG_ATTACK_START: return AvCharAttackStart(this, t);
    case AV_TRIG_SLOT_START: return AvCharSlotStart(this, t);
    case AV_TRIG_GROUP_END: return AvCharGroupEnd(this, t);
    case AV_TRIG_SECOND_BLOW: return AvCharSecondBlow(this, t);
    case AV_TRIG_BLOW_LANDS: return AvCharBlowLands(this, t);
    case AV_TRIG_IDLE: return AvCharIdleVariation(this);
    case AV_TRIG_FOOTSTEP: return AvCharFootstep(this, t->valueA);
    case AV_TRIG_HIT_FLASH_END:
      if (model) ModelRemoveEffect(model, kAvCharHitFlashEffect);
      charFlags &= ~AV_CHAR_HIT_FLASH;
      return;
    case AV_TRIG_PROJECTILE: return AvCharProjectileArrived(this, t);
    case AV_TRIG_SWING: return AvCharSwingSound(this);
    case AV_TRIG_GET_UP: return AvCharGetUp(this, AvCharBitsFloat(t->valueA));
    case AV_TRIG_FADED: return AvCharAttachFaded(this, t->valueA, t->valueB);
    case AV_TRIG_ITEMS_ARRIVE: return AvItemReleaseKept(agentId);
    // Interim: the ammunition comes with the appearance module.
    default: return;
  }
}

// ---- Combat ---------------------------------------------------------------------------------

void AvCharEnterCombat(AvCharView* v) {
  // Each call restarts the countdown, so combat ends AV_CHAR_COMBAT_SECONDS after the latest one.
  // The manager is told only when the flag changes, matching the single AvManagerDisengage in
  // AvCharLeaveCombat.
  if (v->charFlags & AV_CHAR_IN_COMBAT) {
    AvCharStopTrigger(v, AV_TRIG_LEAVE_COMBAT);
  } else {
    v->charFlags |= AV_CHAR_IN_COMBAT;
    if (v->charFlags & AV_CHAR_PARTY) AvManagerEngage();
    if (v->animSlot == AV_SLOT_STAND || v->animSlot == 6) AvCharPlayNatural(v, AV_SLOT_COMBAT_STAND);
  }
  AvCharAddTrigger(v, AV_CHAR_COMBAT_SECONDS, AV_TRIG_LEAVE_COMBAT);
}

void AvCharLeaveCombat(AvCharView* v) {
  if (!(v->charFlags & AV_CHAR_IN_COMBAT)) return;
  v->charFlags &= ~AV_CHAR_IN_COMBAT;
  if (v->charFlags & AV_CHAR_PARTY) AvManagerDisengage();
  if (v->animSlot == AV_SLOT_COMBAT_STAND || v->animSlot == AV_SLOT_COMBAT_STAND_B)
    AvCharPlayNatural(v, AV_SLOT_STAND);
}

// ---- Attack timing --------------------------------------------------------------------------

void AvCharPlayAttack(AvCharView* v, const AvCharAttack& a, float* duration, float* hit,
                      uint32_t* projectileStreak) {
  // The blow lands at half the attack's duration, or at 0.4 of it for the off hand. With a
  // main-hand T of 1.5, the swing sound comes at 0.65, the blow at 0.70 and the group's end at
  // 0.75.
  const float k = a.offHand ? 0.4f : 0.5f;
  const float T = a.duration;
  float h = AvSeqEventTime(v->model, a.variant, 1);
  // A tiny time rather than 0 stands in for a missing hit event, because h is a divisor below.
  if (!std::isfinite(h)) h = 0.001f;
  // A time that is not finite means no such trigger. Scaling or shifting leaves it so, and the
  // tests at the end drop it.
  float r = INFINITY;
  // The streak is written only for these two weapon types, so the caller must set a value
  // beforehand.
  if (v->mainHandType == 5 || v->mainHandType == 28) *projectileStreak = a.projectileStreak;
  if (v->mainHandType == 5) r = AvSeqEventTime(v->model, a.variant, 19);
  const float swing = k * T - 0.1f, land = k * T - 0.05f, hitAt = k * T;
  float e = AvSeqEventTime(v->model, a.variant, 21);
  if (!std::isfinite(e) && a.offHand) e = 0.3f * T + hitAt;
  float wanted;
  // If the sequence's own hit comes too late, or less than 0.05 early, the whole sequence is
  // scaled: with hitAt 0.75 and h 1.0, a 2-second sequence plays in 1.5. Otherwise it keeps its
  // pace and starts late: with h 0.4, slot 35 loops for 0.35 seconds first.
  if (hitAt <= h + 0.05f) {
    const float scale = hitAt / h;
    wanted = AvSeqDuration(v->model, a.variant) * scale;
    AvCharPlaySlot(v, a.slot, a.sequence, a.variant, wanted);
    r *= scale;
    e *= scale;
    AvCharStartStreak(v, a.weaponStreak, hitAt);
  } else {
    const float d = hitAt - h;
    r += d;
    e += d;
    AvCharPlayNatural(v, 35);
    const uint32_t variant = a.variant < 0 ? kAvCharNoVariant : uint32_t(a.variant) & 0xFFFF;
    // The fields must fit their widths, 8 bits for the slot and 7 for the streak.
    // AvCharAttackStart reads this same layout, so the two change together.
    const uint32_t word = (a.slot << 24) | (v->overrideLook ? 1u << 23 : 0) | ((a.weaponStreak & 0x7F) << 16) | variant;
    AvCharAddTrigger(v, d, AV_TRIG_ATTACK_START, a.sequence, word);
    wanted = T;
  }
  AvCharAddTrigger(v, swing, AV_TRIG_SWING);
  AvCharAddTrigger(v, land, AV_TRIG_BLOW_LANDS);
  AvCharAddTrigger(v, hitAt, AV_TRIG_GROUP_END);
  if (std::isfinite(r)) AvCharAddTrigger(v, r, AV_TRIG_AMMUNITION);
  if (std::isfinite(e)) {
    AvCharAddTrigger(v, e - 0.05f > 0 ? e - 0.05f : 0, AV_TRIG_SWING);
    AvCharAddTrigger(v, e, AV_TRIG_SECOND_BLOW);
  }
  *duration = wanted;
  *hit = hitAt;
}

// ---- Knock-down, idle, poses, state flags -----------------------------------------------------

void AvCharKnockDown(AvCharView* v, float D) {
  if (AvSlotPriority(v->animSlot) > kAvCharKnockPriority) return;
  uint32_t fallKey, upKey;
  int32_t fall, up;
  const bool hasFall = AvCharSetHas(v, 56, &fallKey, &fall), hasUp = AvCharSetHas(v, 58, &upKey, &up);
  // Without both a fall and a rise, slot 58 alone is stretched over the whole time.
  if (!hasFall || !hasUp) {
    AvCharPlaySlot(v, 58, upKey, up, D);
    return;
  }
  float f = AvSeqDuration(v->model, fall), g = AvSeqDuration(v->model, up);
  // A short knock-down shrinks both parts alike: 1.5 and 1.5 seconds in D = 2 become 1 and 1, with
  // no time lying. With D = 5 they keep their length and the rise starts at 3.5.
  if (f + g > D) {
    const float s = D / (f + g);
    f *= s;
    g *= s;
  }
  // A character already falling or lying does not fall again; its old get-up is replaced, so the
  // new D counts from now.
  const bool down = (v->animBits & AV_ANIM_KNOCKED_DOWN) && (v->animSlot == 56 || v->animSlot == 57);
  if (!down) AvCharPlaySlot(v, 56, fallKey, fall, f);
  else AvCharStopTrigger(v, AV_TRIG_GET_UP);
  AvCharAddTrigger(v, D - g, AV_TRIG_GET_UP, AvCharFloatBits(g));
}

void AvCharStartIdleTimer(AvCharView* v) {
  // Stopping the old timer first keeps repeated calls from piling up variations. For a draw of 0.5
  // the waits are 12.5 seconds for a player, 230 for an entry with its own idles and 10 for
  // others.
  AvCharStopTrigger(v, AV_TRIG_IDLE);
  if (CiCliIsActive()) return;
  const float r = RandFloat();
  float delay;
  if (v->IsPlayer()) delay = 5 + 15 * r;
  else if (v->entryFlags & AV_CHAR_IDLE_ENTRY) delay = 60 + 340 * r;
  else delay = 5 + 10 * r;
  AvCharAddTrigger(v, delay, AV_TRIG_IDLE);
}

void AvCharSetPose(AvCharView* v, bool on) {
  constexpr uint32_t kPoseSlot = 16;
  if (!on) {
    // A pose held since creation stays until another slot replaces it.
    if (!(v->charFlags & AV_CHAR_POSE)) AvCharPlayNatural(v, kPoseSlot);
    return;
  }
  v->charFlags |= AV_CHAR_POSE;
  const uint32_t p = v->shown.pose;
  // Poses count from 1, hence the p - 1. A pose outside 1 to 5, or one the model lacks, falls
  // through to the slot's natural sequence, with the pose flag set all the same.
  if (p >= 1 && p <= 5) {
    const uint32_t name = AV_CHAR_POSE_NAMES[p - 1];
    const int32_t index = AvSeqPickIndex(v->model, name, 0);
    if (index != -1) return AvCharPlaySlot(v, kPoseSlot, name, index, AV_SEQ_NATURAL);
  }
  AvCharPlayNatural(v, kPoseSlot);
}

void AvCharStateFlagChanged(AvCharView* v, uint32_t before, uint32_t after, uint32_t bit) {
  // Takes one flag per call, and the bit must really differ between the two states.
  EDASSERTMSG((before ^ after) & bit, "AvCharStateFlagChanged: the flag did not change");
  const bool on = (after & bit) != 0;
  switch (bit) {
    case AV_STATE_POSE:
      // Switching on plays slot 14 and does not go through AvCharSetPose, so AV_CHAR_POSE stays
      // unset and a later switch-off can play slot 16.
      if (on) AvCharPlayNatural(v, 14);
      else AvCharSetPose(v, false);
      return;
    case 0x2000: return AvCharPlayNatural(v, on ? 10 : 11);
    case 0x4000: return AvCharPlayNatural(v, on ? 8 : 9);
    default: EDASSERTMSG(false, "AvCharStateFlagChanged: no transition for the flag");
  }
}

// ---- The sequence's own triggers ----------------------------------------------------------------

void AvCharScheduleSequenceTriggers(AvCharView* v) {
  // Triggers left from the previous sequence would end or step the new one at the wrong time, so
  // they go before anything is added, even when the slot is out of range and nothing follows.
  AvCharEndTriggers(v, AV_TRIG_ANIM_END);
  AvCharEndTriggers(v, AV_TRIG_FOOTSTEP);
  if (v->animSlot >= AV_ANIM_SLOTS) return;
  const bool party = (v->charFlags & AV_CHAR_PARTY) && AvMapGetInstanceType() == 1;
  const bool own = (v->charFlags & AV_CHAR_OWN) && AvMapGetInstanceType() != 1;
  if (party || own) {
    const float left = AvSeqEventTime(v->model, v->sequenceIndex, 2);
    const float right = AvSeqEventTime(v->model, v->sequenceIndex, 6);
    if (std::isfinite(left)) AvCharAddTrigger(v, left, AV_TRIG_FOOTSTEP, 0);
    if (std::isfinite(right)) AvCharAddTrigger(v, right, AV_TRIG_FOOTSTEP, 1);
  }
  const float speed = v->animSpeed > 0 ? v->animSpeed : 1;
  // The slot is stored with the trigger because AvCharAnimEnd chooses by it. A 2.4-second sequence
  // at speed 1.2 ends after 2 seconds.
  AvCharAddTrigger(v, v->sequenceDuration / speed, AV_TRIG_ANIM_END, v->animSlot);
}
