// The character action queue: what the server reports a character doing
// becomes an action in its queue, what that does to others an effect in
// their lists attached to the action. The queue plays its actions one after
// another through the animation triggers; an action's effects run when its
// group ends, so numbers and bars change as the blow lands.
//
// Interim: the emote props' attachments do nothing; the skill records'
// attack sequence names and streak byte are not read yet, so skills animate
// with their slots' sequences and the default streaks.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Map/MapQueryApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Engine/Model/MdlServicesApi.h"
#include "AgentView/AvCharLookInternal.h"
#include "AgentView/AvGhostInternal.h"
#include "AgentView/CpsApi.h"

#include <bit>
#include <cmath>

using IAgentView::ActionChar;
using IAgentView::CTrigger;
using IAgentView::EffectChar;

namespace {

// Plays the reported actions of a character in order and holds back the effects tied to them until
// the matching blow, group end or projectile arrival. An action enters its view's queue and a list
// shared by all views; dispatch either handles and frees it or moves it to a trigger, whose
// handler later runs its effects and frees it. An open group blocks the view's queue for
// everything but further groups until a trigger handler, or a timeout in AvCharStepQueue, lifts
// the block. Callbacks can be deferred into the shared list and run once all actions ahead of them
// are gone.
constexpr uint8_t kAvActKindBits[AV_ACT_KINDS] = {
    AV_ACT_GROUP | AV_ACT_ON_BLOW, AV_ACT_GROUP7, 0, AV_ACT_ATTACK, 0, 0, 0, 0, 0, 0, 0, AV_ACT_GROUP, 0, 0, 0, 0, 0,
    AV_ACT_GROUP | AV_ACT_ON_BLOW, AV_ACT_GROUP7, 0, 0, AV_ACT_ATTACK, AV_ACT_GROUP, 0, 0, AV_ACT_ATTACK, 0, 0,
};

// One instance serves all views. The global list keeps actions in the order they were queued,
// whichever view they belong to, with deferred callbacks in between. The group fields tell which
// action newly queued effects join.
struct AvActState {
  List<ActionChar> global{uint32_t(offsetof(ActionChar, globalLink))};
  bool group = false;
  uint32_t groupAgent = 0, groupKind = 0;
  // The action that opened the group while it waits in its agent's queue:
  // remembered, not searched for, so that each effect notice costs the same
  // however long the queue.
  ActionChar* groupAction = nullptr;
  // A one-shot mark: AvCharTakeAlternate returns it and clears it.
  bool alternate = false;
  bool deferring = false;  // the deferred callbacks are running
  uint64_t freed = 0;      // actions freed so far: a catch-up round that frees none stops
};
AvActState s_avAct;

// These three are effect kinds. Action kinds use the numbers 2, 18 and 19 as well, with other
// handling, so the two must not be mixed.
constexpr uint32_t kAvActBlowKind = 2;
constexpr uint32_t kAvActStateKind = 18;
constexpr uint32_t kAvActKnockKind = 19;
constexpr uint32_t kAvActDeadBit = 0x10;
// In order of preference: the second link is used when the animation set lacks the first.
constexpr uint32_t kAvActProjectileLinks[2] = {0xAFF10225, 0x5F19EA9B};
constexpr uint32_t kAvActOwnProjectile = 143;  // the effect a bow held as type 36 flies itself
constexpr float kAvActProjectileDrop = 24;
constexpr float kAvActIncomingAfter = 0.25f;
constexpr uint32_t kAvActEmoteDeath = 0x43394F1D, kAvActEmoteFallback = 0x31939CBB;
constexpr uint32_t kAvActInterruptGhost = 22223;
constexpr uint32_t kAvActGradedGhosts[5] = {143808, 143811, 151825, 157995, 345363};
constexpr uint32_t kAvActCountedGhosts[12] = {344776, 344787, 344798, 344801, 344804, 344807,
                                              344810, 344813, 344816, 344819, 344822, 344825};
constexpr uint32_t kAvActProfGhosts[2] = {352171, 352174};

// Parameters are 32-bit words, and some carry the bits of a float: 0x3F800000 reads as 1.0.
float AvActFloat(uint32_t bits) { return std::bit_cast<float>(bits); }
uint32_t AvActPriority(const AvCharView* v) { return AvSlotPriority(v->animSlot); }
void AvActPlay(AvCharView* v, uint32_t slot) { AvCharPlaySlotFound(v, slot, AV_SEQ_NATURAL); }

bool AvActKnocks(const EffectChar* e) {
  return (e->kind == kAvActStateKind && (e->params[0] & kAvActDeadBit)) || e->kind == kAvActKnockKind;
}

void AvActRunDeferred() {
  AvActState& s = s_avAct;
  // A callback may free actions and so come back here through AvCharFreeAction. The outer loop
  // goes on after it, so the inner call has nothing to do.
  if (s.deferring) return;
  s.deferring = true;
  while (ActionChar* head = s.global.First()) {
    // The first ordinary action stops the run; callbacks behind it wait until it is freed.
    if (head->kind != AV_ACT_DEFERRED) break;
    s.global.Unlink(head);
    // Copied out because the node is freed before the call. The callback therefore finds the list
    // without its own entry.
    const AvAction callback = head->callback;
    AvFreeActionChar(head);
    if (callback) callback();
  }
  s.deferring = false;
}

void AvActMoveToTrigger(AvCharView* v, ActionChar* a, CTrigger* t) {
  AvCharQueueForget(a);  // out of the queue: later effects no longer join it
  // The global link is not touched here, so the action keeps its place in the shared list, and
  // holds back later callbacks, until it is freed.
  ListLinkUnlink(&a->queueLink);
  v->running.AddTail(a);
  ListLinkUnlink(&a->triggerLink);
  t->actions.AddTail(a);
}

void AvActOpenGroup(AvCharView* v, ActionChar* a) {
  // Kinds 0 and 17 wait for the blow to land, 11 and 22 for the group's end, and 1 and 18 for the
  // second blow.
  const uint32_t bits = AvCharActionBits(a->kind);
  const uint32_t kind = (bits & AV_ACT_GROUP) ? ((bits & AV_ACT_ON_BLOW) ? AV_TRIG_BLOW_LANDS : AV_TRIG_GROUP_END)
                                              : AV_TRIG_SECOND_BLOW;
  CTrigger* t = AvCharFindTrigger(v, kind);
  // With no such trigger pending, one without delay is added, so that the group still ends and its
  // effects run.
  if (!t) t = AvCharAddTrigger(v, 0, kind);
  AvActMoveToTrigger(v, a, t);
  AvCharEnterCombat(v);
  // Holds back all but group kinds in AvCharRunQueue. AvCharGroupEnd and AvCharSecondBlow lift it.
  v->animBits |= AV_ANIM_QUEUE_BLOCKED;
}

void AvActStopAttackTriggers(AvCharView* v) {
  if (AvCharFindTrigger(v, AV_TRIG_ATTACK_START)) AvCharStopTrigger(v, AV_TRIG_ATTACK_START);
  for (uint32_t kind : {AV_TRIG_AMMUNITION, AV_TRIG_SWING, AV_TRIG_BLOW_LANDS, AV_TRIG_GROUP_END, AV_TRIG_SECOND_BLOW})
    AvCharStopTrigger(v, kind);
}

void AvActSkillEnded(AvCharView* v) {
  // The record takes the skill number before the lines below clear it.
  GameEvtAvSkillRec rec{v->agentId, v->activationSkill};
  GameEvtSend<GameEvtAvSkillStopped>(&rec);
  v->streakKind = 0;
  v->activationSkill = 0;
}

void AvActCancelAttack(AvCharView* v) {
  v->nextActivation = 0;
  AvActStopAttackTriggers(v);
  // 41 to 44 are the slots AvActAttack picks from. An animation outside these and 35 is left to
  // play on.
  if (v->animSlot == 35 || (v->animSlot >= 41 && v->animSlot <= 44)) AvActPlay(v, AvCharIdleSlot(v));
  v->streakKind = 0;
  v->activationSkill = 0;
}

// The view's attack rates A and B. The rates notice may not have come yet:
// a zero rate would give an attack without time, so 1.0 stands in (logged
// once).
void AvActRates(AvCharView* v, float* A, float* B) {
  *A = v->attackFactorA;
  *B = v->attackFactorB;
  if (*A != 0 && *B != 0) return;
  if (!v->rateLogged) AvCharLog(v, 2, "attack before its rates; rate 1.0 used");
  v->rateLogged = true;
  if (*A == 0) *A = 1;
  if (*B == 0) *B = 1;
}

// Plays the attack of action `a`; the action's P1 byte and the view take
// the projectile streak kind, and the target enters combat.
void AvActPlayAttack(AvCharView* v, ActionChar* a, const AvCharAttack& at, float* duration, float* hit) {
  // The low byte goes in as the streak kind and is replaced by what the call leaves in it; the
  // upper 24 bits of the parameter are kept.
  uint32_t projectile = a->params[1] & 0xFF;
  AvCharPlayAttack(v, at, duration, hit, &projectile);
  a->params[1] = (a->params[1] & ~0xFFu) | (projectile & 0xFF);
  v->streakKind = uint8_t(projectile);
  // The parameter is tested too, because agent 0 means no target here while AvActViewOf(0) returns
  // the template view.
  if (AvCharView* target = AvActViewOf(a->params[0]); target && a->params[0]) AvCharEnterCombat(target);
}

void AvActAttack(AvCharView* v, ActionChar* a) {
  float A, B;
  AvActRates(v, &A, &B);
  const bool alternate = a->params[3] != 0;
  AvCharAttack at;
  // The first match wins: alternate 42, then a nonzero third parameter 43, then an attack
  // following another 44, else 41.
  at.slot = alternate ? 42 : a->params[2] ? 43 : (v->animBits & AV_ANIM_ATTACKING) ? 44 : 41;
  // Rates A = 2 and B = 0.75 give 1.5 s, and 1.875 s for the alternate hand.
  at.duration = B * A * (alternate ? 1.25f : 1.0f);
  at.offHand = alternate;
  at.weaponStreak = 1;
  at.projectileStreak = 2;
  // The same top byte that AvCharRefreshForms reads; value 2 changes the streaks of some main-hand
  // types.
  if (((v->shown.stateFlags >> 24) & 0x7F) == 2) {
    switch (v->mainHandType) {
      case 36: at.weaponStreak = at.projectileStreak = 10; break;
      case 27: at.weaponStreak = 10; break;
      case 35: at.weaponStreak = 9; break;
      case 15: at.weaponStreak = 11; break;
      default: break;
    }
  }
  // Set before the find, so the slot's own name stands if the find writes none.
  at.sequence = AvSlotGet(at.slot).name;
  AvAnimSetFind(AvCharAnimSet(v), v->stance, at.slot, &at.sequence, &at.variant);
  float duration = 0, hit = 0;
  AvActPlayAttack(v, a, at, &duration, &hit);
}

void AvActEmote(AvCharView* v, ActionChar* a) {
  // An emote gives way to any animation with a priority above 32.
  if (AvActPriority(v) > 32) return;
  uint32_t name = a->params[0];
  const uint32_t flags = a->params[1];
  const uint32_t slot = (flags & 0x10) ? 13 : 12;
  // Both bits together ask for a held emote. If it is already playing in that slot, it is left
  // alone instead of starting over.
  const bool keep = (flags & 0x10) && (flags & 0x8);
  if (keep && v->animSlot == slot && v->sequenceName == name) return;
  if (!(flags & 0x8)) AvCharRemoveDeathGhost(v->agentId);
  const uint32_t profession = AvCharGetProfession(v->agentId, 0);
  if (name == kAvActEmoteDeath) {
    // Professions 7 and 8 with bit 0x2 get a ghost and keep the death sequence, 9 and 10 with bit
    // 0x4 keep the sequence alone, and all others play the fallback.
    if ((profession == 7 || profession == 8) && (flags & 0x2)) AvCharSpawnDeathGhost(v);
    else if (!((profession == 9 || profession == 10) && (flags & 0x4))) name = kAvActEmoteFallback;
  } else if (flags & 0x1) {
    v->charFlags |= AV_CHAR_EMOTE_PROP;
  }
  const int32_t index = AvSeqPickIndex(v->model, name, a->params[2]);
  // -1 means no sequence was picked for the name; the character goes to idle and the restart flag
  // is not set.
  if (index == -1) return AvActPlay(v, AvCharIdleSlot(v));
  AvCharPlaySlot(v, slot, name, index, AV_SEQ_NATURAL);
  if (!(flags & 0x8)) v->charFlags |= AV_CHAR_RESTART_SEQUENCE;
}

void AvActPlayNamed(AvCharView* v, uint32_t name) {
  const int32_t index = AvSeqPickIndex(v->model, name, 0);
  if (index != -1) AvCharPlaySlot(v, 12, name, index, AV_SEQ_NATURAL);
}

void AvActProfessionEmote(AvCharView* v, ActionChar* a) {
  AvActPlayNamed(v, AvCharProfessionEmote(AvCharGetProfession(v->agentId, 0), (v->charFlags & AV_CHAR_SEX1) != 0));
  const uint32_t count = a->params[1];
  // A count of 0 shows no ghost, 1 the first and 2 or more the second.
  if (count >= 1) AvCharEffectGhost(v, kAvActProfGhosts[count >= 2 ? 1 : 0], 0);
}

void AvActGraded(AvCharView* v, ActionChar* a) {
  AvActPlayNamed(v, a->params[0]);
  if (a->kind == 7) {
    // The server's count, signed; widened so that the lowest one cannot overflow.
    const int64_t grade = (int64_t(int32_t(a->params[1])) - 3) / 3;
    // Counts up to 5 give grade 0, 6 to 8 give 1, 9 to 11 give 2, 12 to 14 give 3, and 15 or more
    // the last. A count of 0 makes -1, which is raised to 0.
    AvCharEffectGhost(v, kAvActGradedGhosts[grade < 0 ? 0 : grade > 3 ? 4 : grade], 0);
    return;
  }
  // Kind 8 has a ghost for each count from 1 to 12: 3 picks index 2, 15 is held to 12 and picks
  // index 11, and 0 shows none.
  const uint32_t count = a->params[1] > 12 ? 12 : a->params[1];
  if (count >= 1) AvCharEffectGhost(v, kAvActCountedGhosts[count - 1], 0);
}

void AvActProjectileWait(AvCharView* v, ActionChar* a) {
  // Taken out of the shared list, so that an action waiting for its projectile neither holds back
  // deferred callbacks nor counts as a stalled head.
  ListLinkUnlink(&a->globalLink);
  CTrigger* t = nullptr;
  // Looks for the pending trigger that AvCharLaunchProjectile added with the same key in valueA. A
  // trigger that has already fired would not pick the action up.
  for (CTrigger* p : v->triggers)
    if (p->type == AV_TRIG_PROJECTILE && !p->fired && p->valueA == a->params[0]) {
      t = p;
      break;
    }
  // Without a projectile in flight, a trigger with no delay lets the effects run all the same.
  if (!t) t = AvCharAddTrigger(v, 0, AV_TRIG_PROJECTILE, a->params[0]);
  AvActMoveToTrigger(v, a, t);
}

void AvActInterrupted(AvCharView* v, uint32_t kind) {
  v->nextActivation = 0;
  // Kind 19 ends a skill attack, which plays in slot 45; the other kind sent here, 23, ends a
  // cast.
  if (kind == 19) {
    AvActStopAttackTriggers(v);
    if (v->animSlot == 45) AvActPlay(v, AvCharIdleSlot(v));
  } else {
    // A cast may still be in its wait animation, with the cast slot scheduled. That start must go
    // too, or the cast would play after the interruption.
    if (AvCharFindTrigger(v, AV_TRIG_SLOT_START)) AvCharStopTrigger(v, AV_TRIG_SLOT_START);
    AvCharStopTrigger(v, AV_TRIG_GROUP_END);
    if (v->animBits & AV_ANIM_CASTING) AvActPlay(v, AvCharIdleSlot(v));
  }
  AvCharEffectGhost(v, kAvActInterruptGhost, 0);
  if (kind == 23) AvSoundSingle(0, v->position, (v->charFlags & AV_CHAR_DETAIL) ? 1 : 0);
  // Comes last, as it reports the activation skill and then clears it.
  AvActSkillEnded(v);
}

// Effect numbers from this one up are treated as no effect.
constexpr uint32_t kAvActNoEffect = 2077;
constexpr uint32_t kAvActSkillCount = 3422;
constexpr uint32_t kAvActSkillAttackType = 14, kAvActSkillSpiritType = 27, kAvActSkillCastType = 22;
constexpr uint32_t kAvActSkillSlowFlag = 0x100;
constexpr uint32_t kAvActSpiritGhosts[2] = {1587, 1588};  // effects: activation under 1.5 s, or longer
constexpr uint32_t kAvActAttackGhost = 620;

void AvActEffectGhost(AvCharView* v, uint32_t effect) { AvCharEffectGhost(v, AvCharEffectFile(effect), 0); }

void AvActSkillTiming(AvCharView* v, uint32_t skill, float hit, float duration) {
  GameEvtAvSkillTimingRec rec{v->agentId, skill, hit, duration};
  GameEvtSend<GameEvtAvSkillTiming>(&rec);
}

// What skill attacks and casts share: the skill becomes the activation, its
// effect models are read ahead and its ghosts appear. Null for a skill the
// table lacks (the number comes from the server).
const ConstSkillRec* AvActSkillBegins(AvCharView* v, uint32_t skill) {
  // The range is tested before the table is asked, so 3421 is the highest number looked up.
  const ConstSkillRec* s = skill < kAvActSkillCount ? ConstGetSkill(skill) : nullptr;
  if (!s) {
    AvCharLog(v, 2, "skill %u is in no table; its action is dropped", skill);
    return nullptr;
  }
  v->activationSkill = uint16_t(skill);
  // Effects 1 to 5 are read ahead here; effect 0 is shown at once further down.
  for (uint32_t k = 1; k < 6; ++k) {
    if (s->effects[k] >= kAvActNoEffect) continue;
    if (const uint32_t file = AvCharEffectFile(s->effects[k])) {
      wchar name[FILE_NAME_CHARS];
      FileIdToName(file, name);
      ModelPreloadFile(name);
    }
  }
  if (s->type == kAvActSkillSpiritType &&
      (v->IsPlayer() || (v->entryFlags & (AV_ENTRY_FOLLOWER | AV_ENTRY_HENCHMAN))))
    AvActEffectGhost(v, kAvActSpiritGhosts[s->activation >= 1.5f ? 1 : 0]);
  if (s->effects[0] < kAvActNoEffect) AvActEffectGhost(v, s->effects[0]);
  if (s->type == kAvActSkillAttackType) AvActEffectGhost(v, kAvActAttackGhost);
  return s;
}

void AvActSkillAttack(AvCharView* v, ActionChar* a) {
  // The skill is in the third parameter here; AvActCast finds it in the second.
  const uint32_t skill = a->params[2];
  const ConstSkillRec* s = AvActSkillBegins(v, skill);
  if (!s) return;
  // A skill of another type gets no attack animation from this action, but its timing is still
  // reported, with the activation as both hit and duration.
  if (s->type != kAvActSkillAttackType) return AvActSkillTiming(v, skill, s->activation, s->activation);
  const bool alternate = a->params[3] != 0;
  AvCharAttack at;
  // The sequence comes from the plain attack slots 41 or 42 but plays in slot 45, which is how
  // AvActInterrupted recognises it.
  const uint32_t from = alternate ? 42 : 41;
  at.sequence = AvSlotGet(from).name;
  AvAnimSetFind(AvCharAnimSet(v), v->stance, from, &at.sequence, &at.variant);
  at.slot = 45;
  at.offHand = alternate;
  float A, B;
  AvActRates(v, &A, &B);
  // The skill's activation stands in for rate A when it is not 0. Activation 2 with B = 0.5 gives
  // 1.0 s, and 1.25 s for the alternate hand.
  at.duration = (s->activation != 0 ? s->activation : A) * B * (alternate ? 1.25f : 1.0f);
  at.weaponStreak = 0;
  at.projectileStreak = 2;
  float duration = 0, hit = 0;
  AvActPlayAttack(v, a, at, &duration, &hit);
  AvActSkillTiming(v, skill, hit, duration);
}

void AvActCast(AvCharView* v, ActionChar* a) {
  const uint32_t skill = a->params[1];
  const ConstSkillRec* s = AvActSkillBegins(v, skill);
  if (!s) return;
  // An action of kind 24 can set the activation for the next cast. It is used once and cleared on
  // the next line, so it does not carry over to a later skill.
  float d = v->nextActivation != 0 ? v->nextActivation : s->activation;
  v->nextActivation = 0;
  // Shorter casts show no animation, but the group end and the timing event below still come.
  if (d >= 0.1f) {
    const bool target = a->params[0] != 0 && a->params[0] != v->agentId;
    const AvCharCastSlotPair slots =
        AvCharCastSlots(d, (s->flags & kAvActSkillSlowFlag) != 0, s->type == kAvActSkillCastType, target);
    uint32_t sequence = AvSlotGet(slots.cast).name;
    int32_t index = -1;
    AvAnimSetFind(AvCharAnimSet(v), v->stance, slots.cast, &sequence, &index);
    float r = AvSeqEventTime(v->model, index, 1);
    if (!std::isfinite(r)) r = 0;
    // r is when event 1 comes in the sequence. With time to spare, the wait slot plays first and
    // the cast starts at d - r, so the event falls at d: d = 2 and r = 0.6 start it at 1.4 s.
    if (d - r > 0.1f) {
      AvActPlay(v, slots.wait);
      const uint32_t variant = index < 0 ? 0xFFFF : uint32_t(index) & 0xFFFF;
      // Packs the variant into bits 0-15 (0xFFFF for none), the slot into 16-23 and the override
      // look into 24. Slot 49 with variant 2 and no override is 0x00310002.
      AvCharAddTrigger(v, d - r, AV_TRIG_SLOT_START, sequence,
                       (v->overrideLook ? 1u << 24 : 0) | (slots.cast << 16) | variant);
    } else {
      // Too little time to wait, so the whole sequence is scaled by d / r to bring the event to d.
      // A 2 s sequence with r = 1 plays in 1 s for d = 0.5.
      AvCharPlaySlot(v, slots.cast, sequence, index, AvSeqDuration(v->model, index) * d / r);
    }
  }
  // AvActOpenGroup finds this trigger for the skill's group, so those effects run when the cast is
  // done.
  AvCharAddTrigger(v, d, AV_TRIG_GROUP_END);
  AvActSkillTiming(v, skill, d, d);
}

// Handles the head; true when the action went on to a trigger.
bool AvActDispatch(AvCharView* v, ActionChar* a) {
  const uint32_t bits = AvCharActionBits(a->kind);
  // Groups go to a trigger before the switch is reached, which is why kinds such as 0, 1, 11, 17,
  // 18 and 22 have no case.
  if (bits & (AV_ACT_GROUP | AV_ACT_GROUP7)) {
    AvActOpenGroup(v, a);
    return true;
  }
  switch (a->kind) {
    case 2: AvActCancelAttack(v); break;
    case 3: AvActAttack(v, a); break;
    case 5: AvActEmote(v, a); break;
    case 6: AvActProfessionEmote(v, a); break;
    case 7:
    case 8: AvActGraded(v, a); break;
    // True tells AvCharRunQueue not to free the action, because a trigger now holds it.
    case 12: AvActProjectileWait(v, a); return true;
    case 13:
      if (AvActPriority(v) < 80) AvActPlay(v, 33);
      AvCharTriggerAtEvent(v, AV_TRIG_ITEMS_ARRIVE);
      break;
    case 19:
    case 23: AvActInterrupted(v, a->kind); break;
    case 20:
      if (AvActPriority(v) <= 272) AvActPlay(v, 40);
      break;
    case 24: v->nextActivation = AvActFloat(a->params[0]); break;
    case 21: AvActSkillAttack(v, a); break;
    case 25: AvActCast(v, a); break;
    case 9: AvCharEquip(v, a->params[0], a->params[1]); break;
    case 27: AvCharDropHand(v, a->params[0]); break;
    case 15: break;
    // After the assertion the action counts as handled and is freed, so an unknown kind does not
    // block the queue.
    default: EDASSERTMSG(false, "AvCharRunQueue: an action kind without a handler");
  }
  return false;
}

// Runs and frees the actions of a trigger.
void AvActRunTriggerActions(CTrigger* t) {
  while (ActionChar* a = t->actions.First()) {
    // The effects run before the action is freed, since its effect list goes with it.
    AvCharRunActionEffects(a);
    AvCharFreeAction(a);
  }
}

}  // namespace

uint32_t AvCharActionBits(uint32_t kind) { return kind < AV_ACT_KINDS ? kAvActKindBits[kind] : 0; }

void AvCharLimitReached(AvCharView* v, uint32_t list) {
  constexpr const char* kNames[3] = {"actions", "effects", "triggers"};
  constexpr uint32_t kLimits[3] = {AV_CHAR_ACTION_LIMIT, AV_CHAR_EFFECT_LIMIT, AV_CHAR_TRIGGER_LIMIT};
  // One bit per list, so each limit is logged once for a view.
  if (v->limitLogged & (1u << list)) return;
  v->limitLogged |= uint8_t(1u << list);
  AvCharLog(v, 2, "%u %s held, the most a view keeps; %s", kLimits[list], kNames[list],
            list == AV_CHAR_LIMIT_TRIGGERS ? "the oldest pending goes for each new one" : "more are dropped");
}

void AvCharSetGroup(uint32_t agent, uint32_t kind, ActionChar* action) {
  s_avAct.group = true;
  s_avAct.groupAgent = agent;
  s_avAct.groupKind = kind;
  s_avAct.groupAction = action;
}
void AvCharClearGroup() {
  s_avAct.group = false;
  s_avAct.groupAction = nullptr;
}
void AvCharQueueForget(const ActionChar* a) {
  // The group itself stays open. Effects queued from now on carry no action, and
  // AvCharRunDueEffects can run them without waiting.
  if (s_avAct.groupAction == a) s_avAct.groupAction = nullptr;
}
bool AvCharGroupOpen(uint32_t* agent, uint32_t* kind) {
  if (!s_avAct.group) return false;
  *agent = s_avAct.groupAgent;
  *kind = s_avAct.groupKind;
  return true;
}
void AvCharMarkAlternate() { s_avAct.alternate = true; }
bool AvCharTakeAlternate() {
  const bool was = s_avAct.alternate;
  s_avAct.alternate = false;
  return was;
}

ActionChar* AvCharQueueAction(AvCharView* v, uint32_t kind) {
  // Callers must be ready for null once the view holds its limit of actions.
  if (v->actionCount >= AV_CHAR_ACTION_LIMIT) {
    AvCharLimitReached(v, AV_CHAR_LIMIT_ACTIONS);
    return nullptr;
  }
  ActionChar* a = AvNewActionChar();
  a->kind = kind;
  a->agentId = v->agentId;
  // The age of an action is measured from here. AvCharStepQueue and AvCharQueueStalled compare it
  // with the same clock.
  a->time = float(AvTriggerClock());
  v->queue.AddTail(a);
  s_avAct.global.AddTail(a);
  a->tally = &v->actionCount;
  ++v->actionCount;
  return a;
}

EffectChar* AvCharQueueEffect(AvCharView* v, uint32_t kind) {
  if (v->effectCount >= AV_CHAR_EFFECT_LIMIT) {
    AvCharLimitReached(v, AV_CHAR_LIMIT_EFFECTS);
    return nullptr;
  }
  EffectChar* e = AvNewEffectChar();
  e->kind = kind;
  e->agentId = v->agentId;
  // The effect goes into the list of the view it happens to, while the action it joins below may
  // belong to another agent.
  v->effects.AddTail(e);
  e->tally = &v->effectCount;
  ++v->effectCount;
  if (s_avAct.group && s_avAct.groupAction) {
    e->action = s_avAct.groupAction;
    s_avAct.groupAction->effects.AddTail(e);
  }
  return e;
}

void AvDeferAction(AvAction action) {
  // With nothing queued there is nothing to wait for, so the callback runs before this function
  // returns.
  if (s_avAct.global.IsEmpty()) return action();
  ActionChar* a = AvNewActionChar();
  a->kind = AV_ACT_DEFERRED;
  a->time = float(AvTriggerClock());
  a->callback = action;
  // The callback belongs to no view and counts towards no view's limit; its place in the shared
  // list alone decides when it runs.
  s_avAct.global.AddTail(a);
}

void AvCharFreeAction(ActionChar* a) {
  AvFreeActionChar(a);
  ++s_avAct.freed;
  // The freed action may have been the last one ahead of a deferred callback. The count above
  // tells the catch-up loop in AvCharStepQueue that something moved.
  AvActRunDeferred();
}

const ActionChar* AvCharGlobalHead() { return s_avAct.global.First(); }

AvCharView* AvActViewOf(uint32_t agent) {
  // Agent 0 stands for the template view. The result can be null, and callers test for it.
  return agent ? static_cast<AvCharView*>(AvGetCharView(agent)) : AvCharTemplate();
}

void AvCharRunQueue(AvCharView* v) {
  uint32_t run = 0;
  while (ActionChar* a = v->queue.First()) {
    // While blocked, further group actions still pass, so they join the triggers already waiting;
    // the first other kind stops the run.
    if ((v->animBits & AV_ANIM_QUEUE_BLOCKED) && !(AvCharActionBits(a->kind) & (AV_ACT_GROUP | AV_ACT_GROUP7))) break;
    // A runaway queue stops here; the rest runs at the next update.
    if (run++ == AV_ACT_RUN_LIMIT) {
      if (!v->runLogged) AvCharLog(v, 2, "AvCharRunQueue: more than %u actions in one run", AV_ACT_RUN_LIMIT);
      v->runLogged = true;
      break;
    }
    // False means the action is finished. After true it belongs to a trigger and must not be freed
    // here.
    if (!AvActDispatch(v, a)) AvCharFreeAction(a);
  }
}

void AvCharStepQueue(AvCharView* v) {
  if (v->charFlags & AV_CHAR_DEATH_PENDING) {
    // The block is lifted so that the flush below can run what is still queued.
    v->animBits &= ~AV_ANIM_QUEUE_BLOCKED;
    v->charFlags &= ~AV_CHAR_DEATH_PENDING;
    AvCharLeaveCombat(v);
    v->charFlags |= AV_CHAR_DEAD;
    AvManagerApplyLabelFilters(v);
    AvCharFlushQueue(v);
    // Played after the flush, because a flushed action could start another animation over it.
    AvActPlay(v, AV_SLOT_DYING);
    v->SetViewFlags(0, false, true);
    AvSelectRechoose(v->agentId);
    return;
  }
  const ActionChar* head = v->queue.First();
  if (!head) return;
  const double now = AvTriggerClock();
  if (v->animBits & AV_ANIM_QUEUE_BLOCKED) {
    // A group that does not end would block the queue for good. Once the head is older than the
    // limit, the block is lifted by force.
    if (now - head->time <= AV_ACT_CONGESTION_SECONDS) return;
    AvCharLog(v, 2, "ActionChar queue congestion");
    v->animBits &= ~AV_ANIM_QUEUE_BLOCKED;
  }
  if (now - head->time < AV_ACT_CATCH_UP_SECONDS) return AvCharRunQueue(v);
  // Catching up: every pending trigger fires and the queue runs until its
  // head is recent, or until a round changes nothing (a head that waits on
  // nothing would hold the update for ever). A trigger that schedules
  // itself again (the idle timer) keeps firing: the rounds are bounded too,
  // the rest waits for the next update.
  for (uint32_t round = 0; (head = v->queue.First()) && now - head->time >= AV_ACT_CATCH_UP_UNTIL; ++round) {
    if (round == AV_ACT_FLUSH_ROUNDS) break;
    const uint64_t freed = s_avAct.freed;
    const bool fired = AvCharFireTriggers(v);
    AvCharRunQueue(v);
    if (!fired && freed == s_avAct.freed && v->queue.First() == head) break;
  }
}

void AvCharRunDueEffects(AvCharView* v) {
  while (EffectChar* e = v->effects.First()) {
    // An effect tied to an action waits for it, and those behind it wait as well, so effects on a
    // view keep their order.
    if (e->action) return;
    AvCharRunEffect(e);
  }
  if (!v->data) return;
  // Reached when no effect is pending. The shown values are then brought level with the view's
  // data; until that point they follow the effects.
  v->shown.energy.value = v->data->energy.Shown();
  v->shown.health.value = v->data->health.Shown();
}

void AvCharRunActionEffects(ActionChar* a) {
  while (EffectChar* e = a->effects.First()) {
    AvCharView* v = AvActViewOf(e->agentId);
    // The view is gone or no longer lists the effect, so it is freed without being run.
    if (!v || !v->effects.IsLinked(e)) {
      AvFreeEffectChar(e);
      continue;
    }
    EffectChar* blow = nullptr;
    // Looks at the list up to e and marks the latest blow before a knock. Kinds 2, 2, 19 mark the
    // second blow. This comes before the run below, which consumes those effects.
    for (EffectChar* x = v->effects.First(); x; x = x == e ? nullptr : v->effects.Next(x)) {
      if (x->kind == kAvActBlowKind) blow = x;
      else if (blow && AvActKnocks(x)) blow->params[4] |= AV_EFFECT_KNOCKS;
    }
    // Effects ahead of e run first, even those of other actions, to keep the order of the view's
    // list. The loop relies on AvCharRunEffect taking the effect off the list.
    while (EffectChar* x = v->effects.First()) {
      const bool last = x == e;
      AvCharRunEffect(x);
      if (last) break;
    }
  }
}

void AvCharFlushQueue(AvCharView* v) {
  if (!(v->animBits & AV_ANIM_QUEUE_BLOCKED)) AvCharRunQueue(v);
  uint32_t rounds = 0;
  // Firing triggers can queue more triggers and running actions can add them, so both are repeated
  // until the two lists are empty or the bound is met.
  while (!v->triggers.IsEmpty() || !v->queue.IsEmpty()) {
    if (rounds++ == AV_ACT_FLUSH_ROUNDS) {
      // What is still busy goes: the lists must be empty when the view does.
      AvCharLog(v, 2, "AvCharFlushQueue: still busy after %u rounds", AV_ACT_FLUSH_ROUNDS);
      break;
    }
    AvCharFlushTriggers(v);
    AvCharRunQueue(v);
  }
  // Whatever is left after the bound is fired once more; then remaining actions are freed without
  // their effects and remaining triggers are cancelled.
  AvCharFlushTriggers(v);
  while (ActionChar* a = v->running.First()) AvCharFreeAction(a);
  while (ActionChar* a = v->queue.First()) AvCharFreeAction(a);
  while (CTrigger* t = v->triggers.First()) AvTriggerCancel(t);
  v->animBits &= ~AV_ANIM_QUEUE_BLOCKED;
  EDASSERTMSG(v->queue.IsEmpty() && v->running.IsEmpty() && v->triggers.IsEmpty(),
              "AvCharFlushQueue: lists remain");
}

void AvCharView::FlushQueued() {
  while (EffectChar* e = effects.First()) AvCharRunEffect(e);
  // The effects have run by now, whether or not an action still held them, so the actions flushed
  // here have none of this view's left to apply.
  AvCharFlushQueue(this);
}

bool AvCharQueueStalled() {
  const ActionChar* head = s_avAct.global.First();
  const double now = AvTriggerClock();
  // The head of the shared list is its oldest entry, so testing that one is enough. The first
  // condition keeps the test quiet while the clock is still low.
  return head && now > AV_ACT_STALL_AFTER && now - head->time > AV_ACT_STALL_SECONDS;
}

void AvCharFlushCongestion() {
  if (AvCharView* t = AvCharTemplate()) t->FlushQueued();
}

void AvCharCompleteWorldAction(uint32_t key) {
  AvCharView* t = AvCharTemplate();
  if (!t) return;
  // The action may already wait on a trigger or still be in the queue, so both are searched for
  // the key. Freeing changes the list being walked, hence the return straight after the first
  // match.
  for (CTrigger* trigger : t->triggers)
    for (ActionChar* a : trigger->actions)
      if (a->kind == 12 && a->params[0] == key) {
        AvCharRunActionEffects(a);
        AvCharFreeAction(a);
        return;
      }
  for (ActionChar* a : t->queue)
    if (a->kind == 12 && a->params[0] == key) {
      AvCharRunActionEffects(a);
      AvCharFreeAction(a);
      return;
    }
}

// ---- Trigger handlers -----------------------------------------------------------------------

void AvCharGroupEnd(AvCharView* v, CTrigger* t) {
  v->animBits &= ~AV_ANIM_QUEUE_BLOCKED;
  // Noted before the loop empties the list; it decides below whether the activation is over.
  const bool had = !t->actions.IsEmpty();
  while (ActionChar* a = t->actions.First()) {
    EDASSERTMSG(a->kind != 1 && a->kind != 18, "AvCharGroupEnd: a second-blow group in a group end");
    // The projectile starts before this action's effects run, and it needs the action's
    // parameters, so it must come before the free.
    if (a->kind == 11) AvCharLaunchProjectile(v, a);
    // Sent while activationSkill still holds the skill; it may be cleared after the loop.
    if (a->kind == 17 || a->kind == 22) {
      GameEvtAvSkillRec rec{v->agentId, v->activationSkill};
      GameEvtSend<GameEvtAvSkillActivated>(&rec);
    }
    AvCharRunActionEffects(a);
    AvCharFreeAction(a);
  }
  // A pending second blow belongs to the same attack, so the streak and the skill stay until it is
  // done.
  if (had && !AvCharFindTrigger(v, AV_TRIG_SECOND_BLOW)) {
    v->streakKind = 0;
    v->activationSkill = 0;
  }
}

void AvCharSecondBlow(AvCharView* v, CTrigger* t) {
  // AvCharBlowLands stored the target here. Zero means that no blow was shown, so there is no
  // second hit to show.
  if (t->valueA)
    if (AvCharView* target = AvActViewOf(t->valueA)) AvCharShowHit(v, target, AV_EFFECT_KNOCKS);
  v->animBits &= ~AV_ANIM_QUEUE_BLOCKED;
  AvActRunTriggerActions(t);
}

void AvCharBlowLands(AvCharView* v, CTrigger* t) {
  // Without a loaded model no hit is shown, but the actions still move on to the group end below.
  if (v->model && ModelIsLoaded(v->model)) {
    EffectChar* blow = nullptr;
    bool knocks = false;
    for (ActionChar* a : t->actions)
      for (EffectChar* e : a->effects) {
        // The last blow among the trigger's actions is the one shown, while a knock anywhere among
        // their effects marks it.
        if (e->kind == kAvActBlowKind) blow = e;
        if (AvActKnocks(e)) knocks = true;
      }
    if (blow) {
      if (knocks) blow->params[4] |= AV_EFFECT_KNOCKS;
      if (AvCharView* target = AvActViewOf(blow->agentId)) AvCharShowHit(v, target, blow->params[4]);
      // Records on the effect itself that its hit has already been shown, for when it runs later.
      blow->params[4] |= AV_EFFECT_SHOWN;
      // Tells AvCharSecondBlow whom to hit.
      if (CTrigger* second = AvCharFindTrigger(v, AV_TRIG_SECOND_BLOW)) second->valueA = blow->agentId;
    }
  }
  if (t->actions.IsEmpty()) return;
  // The effects do not run yet: the actions pass to the group end, which also lifts the queue's
  // block. One without delay is added if none is pending.
  CTrigger* end = AvCharFindTrigger(v, AV_TRIG_GROUP_END);
  if (!end) end = AvCharAddTrigger(v, 0, AV_TRIG_GROUP_END);
  while (ActionChar* a = t->actions.First()) AvActMoveToTrigger(v, a, end);
}

void AvCharProjectileArrived(AvCharView*, CTrigger* t) { AvActRunTriggerActions(t); }

void AvCharLaunchProjectile(AvCharView* v, const ActionChar* a) {
  // Parameters 1, 3 and 4 hold float bits: the flight time and the target's x and y. Parameter 0
  // is the key that links the launch with its arrival.
  const float flight = AvActFloat(a->params[1]);
  const uint32_t effect = a->params[2];
  const uint32_t plane = a->params[5];
  Vec3 start = v->position;
  const uint32_t link = AvAnimSetHasLink(AvCharAnimSet(v), kAvActProjectileLinks[0]) ? kAvActProjectileLinks[0]
                                                                                     : kAvActProjectileLinks[1];
  if (v->model) {
    Array<Vec3> points{2};
    ModelApiGetLinkPositions(v->model, link, &points, nullptr);
    if (points.Count()) start = points[0];
  }
  const float ground = MapGetAltitude(PathPosition{start.x, start.y, int32_t(v->plane), nullptr}, 1);
  // Keeps the start at least 1 above the ground: with ground at -100, a start at -90 lies below it
  // and becomes -101.
  if (start.z > ground - 1) start.z = ground - 1;  // z grows downward
  const float x = AvActFloat(a->params[3]), y = AvActFloat(a->params[4]);
  const Vec3 end{x, y, MapGetAltitude(PathPosition{x, y, int32_t(plane), nullptr}, 1) - kAvActProjectileDrop};
  wchar name[FILE_NAME_CHARS] = {};
  HModel own = nullptr;
  // This type takes the file name of the model in the main hand; the handle is opened just for the
  // name and closed again.
  if (v->mainHandType == 36 && effect == kAvActOwnProjectile && v->composite)
    own = CpsGetSlotLinkModel(v->composite, 0);
  if (own) {
    ModelGetFileName(own, FILE_NAME_CHARS, name);
    HandleClose(own);
  } else if (const uint32_t file = AvCharEffectFile(effect)) {
    FileIdToName(file, name);
  }
  // Without a file name nothing is seen flying, but the arrival is still scheduled at the end.
  if (name[0]) {
    if (AvProjectile* p = AvProjLaunch(name, start, end, flight, 0); p && v->streakKind)
      AvProjSetStreak(p, v->streakKind);
  }
  if (v->stance == 4 && flight > kAvActIncomingAfter)
    AvSoundIncoming(start, end, flight, (v->charFlags & AV_CHAR_DETAIL) ? 1 : 0);
  // Carries the key in valueA, by which AvActProjectileWait finds this trigger and hangs the
  // arrival's action on it.
  AvCharAddTrigger(v, flight, AV_TRIG_PROJECTILE, a->params[0]);
}

AvCharCastSlotPair AvCharCastSlots(float d, bool slow, bool castType, bool target) {
  // A slow skill takes fixed slots, whatever its duration or target.
  if (slow) return castType ? AvCharCastSlotPair{38, 46} : AvCharCastSlotPair{39, 47};
  // The limits are exclusive: 1.5 s still counts as medium. With a target, 1.0 s gives wait slot
  // 37 and cast slot 51; 2.0 s without one gives 36 and 48. At 0.667 s or less the cast slot is 52
  // either way.
  const uint32_t cast = d > 1.5f ? (target ? 49 : 48) : d > 0.667f ? (target ? 51 : 50) : 52;
  return {target ? 37u : 36u, cast};
}

uint32_t AvCharProfessionEmote(uint32_t profession, bool sex1) {
  if (profession < 1 || profession > 10) return 0x3730E023;
  // Index 0 is padding, so that the profession indexes both tables directly; the range test above
  // keeps 0 from being read.
  constexpr uint32_t kSex1[11] = {0,          0x3730E013, 0x3730E013, 0x4EF90442, 0x352AB742, 0x4FA342D5,
                                  0x51A96BB6, 0x3730E015, 0x3730E015, 0xD18C4B39, 0xD559E6F2};
  constexpr uint32_t kOther[11] = {0,          0x3730E023, 0x3730E013, 0x51A96BA6, 0x3730E013, 0x352AB742,
                                   0x3730E013, 0x352AB742, 0x3730E015, 0xD18C4B3A, 0xD559E6F2};
  return sex1 ? kSex1[profession] : kOther[profession];
}

void AvCharQueueShutdown() {
  AvActState& s = s_avAct;
  // Callbacks still deferred run; other actions belong to views already gone.
  while (ActionChar* a = s.global.First()) {
    // Unlinked and freed before its callback runs. A callback that defers another one finds the
    // list either empty, and it runs at once, or still being drained by this loop.
    s.global.Unlink(a);
    const AvAction callback = a->kind == AV_ACT_DEFERRED ? a->callback : nullptr;
    AvFreeActionChar(a);
    if (callback) callback();
  }
  s.group = false;
  s.groupAction = nullptr;
  s.alternate = false;
}
