#pragma once
// What a character does at a later time and in order: its animation
// triggers with the attack, knock-down, idle and pose timing
// (AvCharTrigger.cpp), and its action queue with the effects attached to
// the actions (AvCharQueue.cpp). Game thread only.
#include "AgentView/AvSeqInternal.h"

#include <cstdint>

// ---- Trigger kinds -------------------------------------------------------------------------

enum : uint32_t {
  AV_TRIG_LEAVE_COMBAT = 1,
  AV_TRIG_AMMUNITION = 2,
  AV_TRIG_ANIM_END = 3,      // parameter 1: the slot that ends
  AV_TRIG_ATTACK_START = 4,  // sequence, packed word
  AV_TRIG_SLOT_START = 5,    // sequence, packed word
  AV_TRIG_GROUP_END = 6,
  AV_TRIG_SECOND_BLOW = 7,   // parameter 1: the target once the blow landed
  AV_TRIG_BLOW_LANDS = 8,
  AV_TRIG_IDLE = 9,
  AV_TRIG_FOOTSTEP = 10,     // parameter 1: the foot
  AV_TRIG_HIT_FLASH_END = 13,
  AV_TRIG_PROJECTILE = 14,   // parameter 1: the projectile key
  AV_TRIG_ITEMS_ARRIVE = 16,
  AV_TRIG_SWING = 18,
  AV_TRIG_GET_UP = 19,       // parameter 1: the get-up's duration (float bits)
  AV_TRIG_FADED = 21,
};
constexpr uint32_t AV_TRIG_NO_EVENT = 22;

struct AvCharTriggerKind {
  uint32_t event;      // the sequence event whose time places it; 22 none
  uint32_t stateBits;  // set in the view's animation bits while one is pending
};
const AvCharTriggerKind& AvCharTriggerKindOf(uint32_t kind);

// Schedules a trigger of the view and sets its kind's state bits.
IAgentView::CTrigger* AvCharAddTrigger(AvCharView* view, float delay, uint32_t kind, uint32_t p1 = 0,
                                       uint32_t p2 = 0);
// At the time of the kind's event in the playing sequence (0 without it),
// divided by the speed; none for a kind without event.
IAgentView::CTrigger* AvCharTriggerAtEvent(AvCharView* view, uint32_t kind);
// The first pending trigger of the kind; null when none.
IAgentView::CTrigger* AvCharFindTrigger(const AvCharView* view, uint32_t kind);
// Cancels the first pending trigger of the kind without actions (Stop) or
// every one (End); the bits stay while one of the kind remains.
void AvCharStopTrigger(AvCharView* view, uint32_t kind);
void AvCharEndTriggers(AvCharView* view, uint32_t kind);
// Fires or cancels (by kind) each pending trigger up to the last one of now.
void AvCharFlushTriggers(AvCharView* view);
// Fires every pending trigger up to the last one of now, whatever its kind.
// False when there was none.
bool AvCharFireTriggers(AvCharView* view);

// ---- Timing --------------------------------------------------------------------------------

void AvCharEnterCombat(AvCharView* view);
void AvCharLeaveCombat(AvCharView* view);
struct AvCharAttack {
  uint32_t slot = 41;
  uint32_t sequence = 0;
  int32_t variant = -1;
  bool offHand = false;
  float duration = 1;  // T
  uint32_t weaponStreak = 0;
  uint32_t projectileStreak = 0;
};
// Starts the attack (or its wait) and schedules its triggers. Out: the
// wanted duration, the hit time and, for main-hand types 5 and 28, the
// projectile streak kind (left alone otherwise).
void AvCharPlayAttack(AvCharView* view, const AvCharAttack& attack, float* duration, float* hit,
                      uint32_t* projectileStreak);
void AvCharKnockDown(AvCharView* view, float duration);
void AvCharStartIdleTimer(AvCharView* view);
void AvCharSetPose(AvCharView* view, bool on);
// State flag `bit` (0x1000, 0x2000 or 0x4000) changed between the words.
void AvCharStateFlagChanged(AvCharView* view, uint32_t before, uint32_t after, uint32_t bit);
// The sequence changed: the end-of-animation and footstep triggers follow it.
void AvCharScheduleSequenceTriggers(AvCharView* view);

// Sequence names of the poses 1-5 and the idle variation's slot.
constexpr uint32_t AV_CHAR_POSE_NAMES[5] = {0xB0C99972, 0xD5AA4667, 0x592F606E, 0x3597DD74, 0x34EEBC0B};
constexpr uint32_t AV_CHAR_NO_SURFACE_MAP = 677;  // a map whose water has no water footsteps
constexpr uint32_t AV_CHAR_IDLE_ENTRY = 0x200;    // entry flag: rare idle variations from the set
constexpr float AV_CHAR_COMBAT_SECONDS = 4.0f;

// ---- Actions and effects -------------------------------------------------------------------

// The kind table's bits.
enum : uint32_t {
  AV_ACT_GROUP = 0x1,     // opens a group ended by trigger 6 (or 8)
  AV_ACT_GROUP7 = 0x2,    // opens a group ended by trigger 7
  AV_ACT_ON_BLOW = 0x4,   // trigger 8 rather than 6
  AV_ACT_ATTACK = 0x8,
};
constexpr uint32_t AV_ACT_KINDS = 28;
constexpr uint32_t AV_ACT_DEFERRED = 16;
uint32_t AvCharActionBits(uint32_t kind);

// The current group, opened by `action` (null: it was dropped at its
// queue's bound): effects queued while it is set attach to that action while
// it waits in its agent's queue.
void AvCharSetGroup(uint32_t agent, uint32_t kind, IAgentView::ActionChar* action);
void AvCharClearGroup();
bool AvCharGroupOpen(uint32_t* agent, uint32_t* kind);
// An action record going: the group forgets it.
void AvCharQueueForget(const IAgentView::ActionChar* action);
// The alternate-attack mark, consumed by the next attack.
void AvCharMarkAlternate();
bool AvCharTakeAlternate();

// A new action at the end of the view's queue, or a new effect in its list;
// null (logged once for the view) when the list is at its bound.
IAgentView::ActionChar* AvCharQueueAction(AvCharView* view, uint32_t kind);
IAgentView::EffectChar* AvCharQueueEffect(AvCharView* view, uint32_t kind);
// Unlinks, detaches its effects, frees it; then the deferred callbacks at
// the global head run.
void AvCharFreeAction(IAgentView::ActionChar* action);
void AvCharStepQueue(AvCharView* view);
void AvCharRunQueue(AvCharView* view);
void AvCharRunDueEffects(AvCharView* view);
void AvCharRunActionEffects(IAgentView::ActionChar* action);
void AvCharFlushQueue(AvCharView* view);
// An effect runs on its view by its kind (AvCharEffect.cpp) and is freed.
void AvCharRunEffect(IAgentView::EffectChar* effect);
void AvCharCompleteWorldAction(uint32_t key);
// The trigger handlers of the queue.
void AvCharGroupEnd(AvCharView* view, IAgentView::CTrigger* trigger);
void AvCharSecondBlow(AvCharView* view, IAgentView::CTrigger* trigger);
void AvCharBlowLands(AvCharView* view, IAgentView::CTrigger* trigger);
void AvCharProjectileArrived(AvCharView* view, IAgentView::CTrigger* trigger);
// Action 11 at its group's end: flies the projectile and schedules its arrival.
void AvCharLaunchProjectile(AvCharView* view, const IAgentView::ActionChar* action);
// The wait and cast slots of a cast lasting `d` seconds: a skill flagged
// 0x100 (of the cast type 22 or not), or by the time and whether it aims
// at another agent.
struct AvCharCastSlotPair {
  uint32_t wait, cast;
};
AvCharCastSlotPair AvCharCastSlots(float d, bool slow, bool castType, bool target);
// The profession emote's sequence name.
uint32_t AvCharProfessionEmote(uint32_t profession, bool sex1);
// The character view of an agent; the template view for agent 0; null when none.
AvCharView* AvActViewOf(uint32_t agent);
// The global list's head (null when empty): the oldest live action.
const IAgentView::ActionChar* AvCharGlobalHead();
// Runs what is still deferred, frees stray actions, forgets the group.
void AvCharQueueShutdown();

// Bounds of a view's lists that no real fight reaches (a view holds a few
// actions and triggers and some dozens of effects, even for the six seconds
// a blocked queue waits): past them a flood from the server is dropped. At
// the trigger bound the oldest pending trigger goes to make room.
constexpr uint32_t AV_CHAR_ACTION_LIMIT = 1024;   // queued and running actions
constexpr uint32_t AV_CHAR_EFFECT_LIMIT = 4096;
constexpr uint32_t AV_CHAR_TRIGGER_LIMIT = 512;
enum : uint32_t { AV_CHAR_LIMIT_ACTIONS, AV_CHAR_LIMIT_EFFECTS, AV_CHAR_LIMIT_TRIGGERS };
// The view's list reached its bound: one line for the view and list.
void AvCharLimitReached(AvCharView* view, uint32_t list);
constexpr float AV_ACT_CONGESTION_SECONDS = 6.0f;
constexpr float AV_ACT_CATCH_UP_SECONDS = 2.0f;
constexpr float AV_ACT_CATCH_UP_UNTIL = 0.05f;
constexpr uint32_t AV_ACT_RUN_LIMIT = 500;
constexpr uint32_t AV_ACT_FLUSH_ROUNDS = 100;
constexpr float AV_ACT_STALL_SECONDS = 5.0f, AV_ACT_STALL_AFTER = 30.0f;
// Effect flags of a blow.
constexpr uint32_t AV_EFFECT_KNOCKS = 0x10000;
constexpr uint32_t AV_EFFECT_SHOWN = 0x20000;

// ---- Effects and weapons (AvCharEffect.cpp) ---------------------------------------------------

// Display flags of AvCharShowDamage.
constexpr uint32_t AV_CHAR_DAMAGE_BLOW = 0x1;
constexpr uint32_t AV_CHAR_DAMAGE_HEAL = 0x2;
constexpr uint32_t AV_SLOT_RESURRECT = 34;
struct AvCharStance {
  uint32_t stance = 0;
  uint32_t hitIndex = 0;  // passed to the hit sounds
};
// The stance and hit sound index of the weapons in hand (46: none); the
// main-hand item's modifiers 598 and 587 where its type reads them.
AvCharStance AvCharWeaponStance(uint32_t mainType, uint32_t offType, uint32_t mod598, uint32_t mod587);
// The hands hold these items (0 none; an item the item client does not know
// counts as none); a changed stance replays the stand in it.
void AvCharSetWeapons(AvCharView* view, uint32_t mainItem, uint32_t offItem);
// The colour of a blow's number on the view from `source`; 0 when it does
// not show (neither the own character nor the observed one is involved).
uint32_t AvCharDamageColour(const AvCharView* view, uint32_t source, uint32_t flags);
// The number of a blow or heal of `fraction` of the health maximum from
// `source` (skill `value`, 0 none), and the shown health's change.
void AvCharShowDamage(AvCharView* view, uint32_t source, float fraction, float change, uint32_t value,
                      uint32_t flags);
// A blow of the actor (null when it has no view) on the target: the hit
// sound (none with flag 0x40000; the hit index from `value` with 0x80000)
// and the impact ghost toward the actor, then the target's reaction laid
// over its current sequence, stronger with flag 0x1; no reaction for a
// knock-down blow (0x10000), or while the target is down or dead.
void AvCharShowHit(AvCharView* actor, AvCharView* target, uint32_t flags, uint32_t value = 0);
// The server's state flags become `flags`, each changed bit shown.
void AvCharSetStateFlags(AvCharView* view, uint32_t flags);
// The hit flash ends (nothing when it is off).
void AvCharEndHitFlash(AvCharView* view);
void AvCharDeathChange(AvCharView* view, bool dead);

// ---- Attachments (AvCharAttach.cpp) -----------------------------------------------------------

constexpr uint32_t AV_ATTACH_KINDS = 12;
constexpr uint32_t AV_ATTACH_AURA = 1;
constexpr uint32_t AV_ATTACH_STATE_MODEL = 6;  // state flag 0x200
constexpr uint32_t AV_ATTACH_STATE_FILE = 195371;
constexpr uint32_t AV_ATTACH_KEPT = 11;        // survives rebuilds
// AvCharAttach flags: no duplicate of a live one of the same kind and key;
// made even when the file is not loaded yet.
constexpr uint32_t AV_ATTACH_ONCE = 0x1;
constexpr uint32_t AV_ATTACH_ANY_TIME = 0x2;
// Links the model file (two models for the paired kinds 4, 5 and 7) to the
// kind's bone, or the own one's, falling back to 0x8EBF where the set lists
// neither. False when nothing was made: a dead character, an unloaded file,
// a duplicate, a kind outside 0-11.
bool AvCharAttach(AvCharView* view, uint32_t kind, uint32_t key, uint32_t file, float scale, uint32_t flags);
// Removes the live attachments of the kind and key; those whose particles
// still live fade first (trigger 21).
void AvCharDetach(AvCharView* view, uint32_t kind, uint32_t key);
// The same for every key of the kind but `keptKey`.
void AvCharDetachKind(AvCharView* view, uint32_t kind, uint32_t keptKey = UINT32_MAX);
// The same for every kind but `kept`; at once when `immediate`.
void AvCharDetachAllBut(AvCharView* view, bool immediate, uint32_t kept);
// Trigger 21: the fading attachments of the kind and key go.
void AvCharAttachFaded(AvCharView* view, uint32_t kind, uint32_t key);
// Every attachment goes at once (the view ending).
void AvCharReleaseAttachments(AvCharView* view);
// Effect kind 0: the aura's model on the character, scaled to its radius.
void AvCharSetAura(AvCharView* view, uint32_t aura, bool on);
