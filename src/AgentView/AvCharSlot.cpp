// The character view's animation slots: starting a slot with its state
// bits, storing the sequence and its speed, handing it to the model at draw,
// and choosing the movement, stand and idle slots.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/RandomApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Model/MdlApi.h"
#include "AgentView/AvCharActInternal.h"

#include <cmath>

namespace {

constexpr float kAvSlotOctantNear = 0.92388f;  // cos 22.5 degrees
constexpr float kAvSlotOctantMid = 0.382683f;  // cos 67.5 degrees
constexpr float kAvSlotPlayerRun = 99225;      // speed 315, squared
constexpr float kAvSlotRun = 22500;            // speed 150, squared
constexpr uint32_t kAvSlotStateSlow = 0x8;     // server state flag: every move is a walk
constexpr uint32_t kAvSlotState4000 = 0x4000;
constexpr uint32_t kAvSlotState2000 = 0x2000;
constexpr uint32_t kAvSlotEntryRestless = 0x8000;  // entry flag: stands in combat now and then

// Movement slots by row and octant (0 ahead, 4 behind; 1-3 to one side, 5-7 to the other).
constexpr uint8_t kAvSlotMoveRows[5][8] = {
    {29, 29, 29, 20, 18, 19, 29, 29},  // state flag 0x8
    {30, 30, 26, 20, 18, 19, 25, 30},  // a player running
    {21, 23, 26, 20, 18, 19, 25, 22},  // running in combat
    {24, 28, 26, 20, 18, 19, 25, 27},  // running
    {17, 17, 17, 20, 18, 19, 17, 17},  // walking
};

constexpr uint8_t kAvSlotBodyParts[8] = {2, 2, 2, 3, 3, 4, 5, 6};

// The battle music's cue of a player's emote, while it plays.
void AvCharSlotEmoteCue(AvCharView* v, uint32_t name, bool on) {
  if (on) AvMusicAddCue(v->agentId, v->position, name);
  else AvMusicRemoveCue(v->agentId);
}

}  // namespace

AvAnimSet* AvCharAnimSet(const AvCharView* v) { return v->overrideAnimSet ? v->overrideAnimSet : v->animSet; }

uint32_t AvCharSlotBits(uint32_t bits, uint32_t current, uint32_t next) {
  const AvSlotRecord& s = AvSlotGet(next);
  // The old slot's bits go first: a walk followed by a run stays moving and
  // an attack after an attack stays attacking.
  if (current < AV_ANIM_SLOTS) bits &= ~AvSlotGet(current).whilePlaying;
  if (!s.keepsAttacking) bits &= ~AV_ANIM_ATTACKING;
  return bits | s.whilePlaying | s.untilReplaced;
}

void AvCharPlaySlot(AvCharView* v, uint32_t slot, uint32_t name, int32_t index, float wanted) {
  EDASSERTMSG(slot < AV_ANIM_SLOTS, "AvCharPlaySlot: no such animation slot");
  const uint32_t before = v->animBits;
  v->animBits = AvCharSlotBits(before, v->animSlot, slot);
  if (v->IsPlayer() && ((before ^ v->animBits) & AV_ANIM_EMOTE))
    AvCharSlotEmoteCue(v, name, (v->animBits & AV_ANIM_EMOTE) != 0);
  v->animSlot = slot;
  AvCharSetSequence(v, name, index, wanted);
}

void AvCharPlaySlotFound(AvCharView* v, uint32_t slot, float wanted) {
  uint32_t key = AvSlotGet(slot).name;
  int32_t index = -1;
  AvAnimSetFind(AvCharAnimSet(v), v->stance, slot, &key, &index);
  AvCharPlaySlot(v, slot, key, index, wanted);
}

void AvCharSetSequence(AvCharView* v, uint32_t name, int32_t index, float wanted) {
  v->charFlags |= AV_CHAR_SCHEDULE_SEQUENCE;
  if (index != v->sequenceIndex || !(v->animBits & AV_ANIM_LOOPING)) v->charFlags |= AV_CHAR_RESTART_SEQUENCE;
  float duration = 1, speed = 1;
  if (index != -1) {
    duration = AvSeqDuration(v->model, index);
    if (wanted != AV_SEQ_NATURAL) {
      // Attack and knock-down times come from server rates: a time that is
      // not positive would make a negative or infinite speed.
      speed = wanted > 0 ? duration / wanted : INFINITY;
      if (!(speed <= AV_SEQ_SPEED_LIMIT)) {
        AvCharLog(v, 2, "Animation scale limit exceeded");
        speed = 1;
      }
    }
  }
  v->sequenceName = name;
  v->sequenceIndex = index;
  v->sequenceDuration = duration;
  v->animSpeed = speed;
}

void AvCharApplySequence(AvCharView* v) {
  const uint32_t playFlags = v->animSlot < AV_ANIM_SLOTS ? AvSlotGet(v->animSlot).playFlags : 0;
  if ((v->charFlags & AV_CHAR_RESTART_SEQUENCE) && v->sequenceIndex != -1 && v->model) {
    // A model not yet drawn starts without a cross-fade.
    const uint32_t flags = playFlags | ((v->flags & AV_FLAG_DRAWN) ? 0u : uint32_t(MODEL_PLAY_NO_FADE));
    ModelPlaySequenceIndex(v->model, uint32_t(v->sequenceIndex), flags);
  }
  if (v->charFlags & AV_CHAR_SCHEDULE_SEQUENCE) {
    if (playFlags & MODEL_PLAY_CLAMP) v->animBits &= ~AV_ANIM_LOOPING;
    else v->animBits |= AV_ANIM_LOOPING;
    AvCharScheduleSequenceTriggers(v);
    if (AgDevIsOn()) AvCharReportAnimation(v);
  }
  v->charFlags &= ~(AV_CHAR_RESTART_SEQUENCE | AV_CHAR_SCHEDULE_SEQUENCE);
}

uint32_t AvCharMoveSlot(const AvCharView* v) {
  const float vx = v->velocity.x, vy = v->velocity.y;
  const float s2 = vx * vx + vy * vy;
  if (s2 == 0) {
    if (v->flags & AV_FLAG_TURN_UP) return AV_SLOT_TURN_UP;
    if (v->flags & AV_FLAG_TURN_DOWN) return AV_SLOT_TURN_DOWN;
    return AV_CHAR_NO_SLOT;
  }
  float fx = v->facing.x, fy = v->facing.y;
  const float facingLength = std::sqrt(fx * fx + fy * fy);
  if (!(facingLength > 0)) {
    fx = 1;
    fy = 0;
  } else {
    fx /= facingLength;
    fy /= facingLength;
  }
  const float c = (vx * fx + vy * fy) / std::sqrt(s2);
  const bool side = vy * fx - fy * vx >= 0;
  uint32_t octant;
  if (c > kAvSlotOctantNear) octant = 0;
  else if (c < -kAvSlotOctantNear) octant = 4;
  else if (c > kAvSlotOctantMid) octant = side ? 7 : 1;
  else if (c > -kAvSlotOctantMid) octant = side ? 6 : 2;
  else octant = side ? 5 : 3;
  uint32_t row = 4;
  if (v->shown.stateFlags & kAvSlotStateSlow) row = 0;
  else if (v->IsPlayer() && s2 >= kAvSlotPlayerRun) row = 1;
  else if (s2 >= kAvSlotRun && (v->charFlags & AV_CHAR_IN_COMBAT)) row = 2;
  else if (s2 >= kAvSlotRun) row = 3;
  return kAvSlotMoveRows[row][octant];
}

uint32_t AvCharStandSlot(const AvCharView* v) {
  if (v->Dead()) return AV_SLOT_DEAD;
  if (v->shown.stateFlags & kAvSlotState4000) return AV_SLOT_STAND_4000;
  if (v->shown.stateFlags & kAvSlotState2000) return AV_SLOT_STAND_2000;
  if ((v->charFlags & AV_CHAR_IN_COMBAT) || ((v->entryFlags & kAvSlotEntryRestless) && (RandUint() & 3) == 0))
    return (RandUint() & 7) < 5 ? AV_SLOT_COMBAT_STAND_B : AV_SLOT_COMBAT_STAND;
  return AV_SLOT_STAND;
}

uint32_t AvCharIdleSlot(const AvCharView* v) {
  if (v->Dead()) return AV_SLOT_DEAD;
  const uint32_t moving = AvCharMoveSlot(v);
  return moving != AV_CHAR_NO_SLOT ? moving : AvCharStandSlot(v);
}

int32_t AvCharPlayCinematic(AvCharView* v, uint32_t id, bool looping, uint32_t n) {
  if (AvSlotPriority(v->animSlot) > uint32_t(AV_CHAR_CINEMATIC_BUSY)) return AV_CHAR_CINEMATIC_BUSY;
  const int32_t index = AvSeqPickIndex(v->model, id, n);
  if (index == -1) return -1;
  AvCharPlaySlot(v, looping ? AV_SLOT_CINEMATIC_LOOP : AV_SLOT_CINEMATIC_ONCE, id, index, AV_SEQ_NATURAL);
  return 0;
}

void AvCharEndCinematic(AvCharView* v) {
  if (v->animSlot != AV_SLOT_CINEMATIC_LOOP) return;
  AvCharPlaySlotFound(v, AvCharIdleSlot(v), AV_SEQ_NATURAL);
}

uint32_t AvCharRandomBodyPart() { return kAvSlotBodyParts[RandUint() & 7]; }

void AvCharModelPlaySequence(AvCharView* v, uint32_t id, bool once) {
  if (v->model) ModelPlaySequenceEx(v->model, id, 1.0f, once ? MODEL_PLAY_CLAMP : MODEL_PLAY_CLAMP | MODEL_PLAY_FROZEN);
}

void AvCharModelStopSequence(AvCharView* v, uint32_t id) {
  if (v->model) ModelStopSequence(v->model, id);
}

void AvCharModelSetSequencePosition(AvCharView* v, uint32_t id, float fraction) {
  if (v->model) ModelSetSequencePosition(v->model, id, fraction);
}
