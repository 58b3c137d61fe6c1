#pragma once
// The sound instances behind HSound: what the sound scripts provide to them,
// and what tests read of them. The handle operations are in SndApi.h.
#include "Engine/Sound/SndCacheApi.h"

#include <cstdint>

// The script operations an instance that plays a sound script calls; the
// script module fills them. Empty slots: a script sound makes no context and
// ends at once.
struct SndScriptHooks {
  HSndScriptContext (*createContext)(HSndScriptCode code, const SndVec3* position,
                                     float distanceScale, uint32_t flags);
  // Runs the script; the delay in ms to its next run, 0 when it ended.
  uint32_t (*run)(HSndScriptContext context);
  void (*stop)(HSndScriptContext context, uint32_t fadeMs);
  void (*restart)(HSndScriptContext context);
  void (*setPosition)(HSndScriptContext context, const SndVec3* position);
  void (*setVolume)(HSndScriptContext context, float gain);
  void (*setSignal)(HSndScriptContext context, uint32_t key, uint32_t value);
  // Non-zero once after the script selected a reverb preset.
  int (*takeNotify)(HSndScriptContext context);
  float (*getInstanceValue)(HSndScriptContext context);
  // The reverb preset the script selected last.
  int32_t (*notifyValue)(HSndScriptContext context);
};
SndScriptHooks* SndGetScriptHooks();

// The voice limit: with this many instances in the playing queue a new one
// must steal the lowest-class one's place.
constexpr uint32_t SND_MAX_INSTANCES = 256;

// Priority classes, highest first: looping, categories 4, 3, 2, raised,
// category 1, others.
uint32_t SndPriorityClass(uint32_t flags);

// What tests read of the instances.
struct SndSoundStats {
  uint32_t playing;  // in the playing queue
  uint32_t waiting;  // script sounds
  uint32_t oneShots;
  uint32_t envelopes;
  uint32_t loops3d;
  uint32_t streams;
};
SndSoundStats SndSoundGetStats();
// What tests read of the instance behind a handle; false when there is none.
struct SndSoundState {
  SndVoiceDesc desc;
  SndVoice* voice;
  bool isVirtual;
  bool hasScript;
  uint32_t priorityClass;
  float distance2;
};
bool SndSoundGetState(HSound sound, SndSoundState* state);
