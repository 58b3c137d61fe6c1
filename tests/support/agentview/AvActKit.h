#pragma once
// The fixture of the character's triggers and action queue: the slot kit
// with the action character, a model holding every looked-up slot's name
// in stance 'u' (stance 0), 1 s each, except
//   slot 41 (attack)        1 s, the blow (event 1) at 0.3 s;
//   slot 42 (second attack) 1.2 s, the blow at 0.6 s;
//   slot 56 (falling)       0.8 s;  slot 58 (getting up) 0.6 s;
//   slot 17 (walk)          footsteps: event 2 at 0.2 s, event 6 at 0.6 s;
// and sequences of its own for the attack timing (AV_ACT_KIT_*), the idle
// variation AV_ACT_KIT_IDLE, the special emote and its stand-in and the
// first pose's name. The trigger clock starts at 0; every trigger, ghost
// and projectile goes with the test.
#include "AgentView/AvCharActInternal.h"
#include "support/agentview/AvSlotKit.h"

#include <utility>
#include <vector>

constexpr uint32_t AV_KIT_ACT_FILE = 0x3F0B9;
constexpr uint32_t AV_ACT_KIT_EARLY = 0x100;   // 1 s, blow at 0.3 s
constexpr uint32_t AV_ACT_KIT_LATE = 0x101;    // 1.2 s, blow at 0.6 s
constexpr uint32_t AV_ACT_KIT_SECOND = 0x102;  // 1 s, blow at 0.6 s, second blow (21) at 0.7 s
constexpr uint32_t AV_ACT_KIT_BOW = 0x103;     // 1 s, blow at 0.3 s, release (19) at 0.2 s
constexpr uint32_t AV_ACT_KIT_PLAIN = 0x104;   // 1 s, no event
constexpr uint32_t AV_ACT_KIT_EMOTE = 0x105;   // 1 s, two variants
constexpr uint32_t AV_ACT_KIT_IDLE = 0x3036F616;
constexpr uint32_t AV_ACT_KIT_DEATH_EMOTE = 0x43394F1D;  // the special emote and its stand-in
constexpr uint32_t AV_ACT_KIT_DEATH_STAND_IN = 0x31939CBB;

ContentModel AvKitActCharacter();

// Seconds in the model's time units (0.00001 s).
uint32_t AvKitUnits(float seconds);
// A sequence of a built model: `copies` variants of the id, each `seconds`
// long with its events (code and time in units, in time order).
struct AvKitSequence {
  uint32_t id;
  float seconds;
  std::vector<AvSlotKitEvent> events;
  uint32_t copies = 1;
};
// The model with these sequences in place of its own, sorted by id.
ContentModel AvKitSequenced(ContentModel model, std::vector<AvKitSequence> list);

class AvActKit : public AvSlotKit {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A character view of a new agent on the flat ground wearing the action
  // character (or, with `file`, another model of the kits).
  AvCharView* ActChar(uint32_t id, uint32_t file = AV_KIT_ACT_FILE);
  // The index of the slot's sequence in stance 'u'; -1 when the model lacks it.
  static int32_t SlotIndex(const AvCharView* view, uint32_t slot);
  // A pending trigger of a view: its kind, the time until it fires and its parameters.
  struct Pending {
    uint32_t kind;
    float in;
    uint32_t p1, p2;
  };
  static std::vector<Pending> PendingOf(const AvCharView* view);
  // The time until the first pending trigger of the kind fires; -1 when none.
  static float Due(const AvCharView* view, uint32_t kind);
  // How many triggers of the kind are pending.
  static uint32_t CountOf(const AvCharView* view, uint32_t kind);
  // The actor (agent 4, rates 1) and the target (agent 5) of the queue's tests.
  void Pair();
  // An attack of the view on `on` (the variant and alternate flags clear).
  static IAgentView::ActionChar* Attack(AvCharView* view, uint32_t on);
  // A blow of `delta` on the target, queued as the notice does: the data
  // changes at once, the effect waits in the current group.
  IAgentView::EffectChar* Blow(float delta);
  // One frame: the pair's updates (effects, queues), then the triggers.
  void Frame(float dt);
  // The kinds and times of the view's pending triggers, in scheduling order,
  // against those wanted.
  static void ExpectSchedule(const AvCharView* view, const std::vector<std::pair<uint32_t, float>>& want);
  // Archive files that ghosts may be made of (the test character's model).
  void PutGhostFiles(const std::vector<uint32_t>& files);
  // The archive files of the live ghosts, oldest first.
  static std::vector<uint32_t> GhostFiles();

  AvCharView* actor = nullptr;
  AvCharView* target = nullptr;
};
