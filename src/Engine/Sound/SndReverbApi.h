#pragma once
// Reverb that follows the player: the presets of the reverb preset file, the
// sounds whose scripts selected one (blended into the listener reverb), each
// 3D sound's reverb and occlusion record with its line-of-sight test against
// the map, and the global occlusion ceiling.
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/ListApi.h"
#include "Engine/Sound/SndApi.h"

// A listener reverb environment; every blend result lies in the ranges noted.
struct SndReverbPreset {
  int32_t roomEffect;          // mB, -10000..0
  int32_t roomEffectHF;        // mB, -10000..0
  int32_t roomEffectLF;        // mB, -10000..0
  float roomRolloffFactor;     // 0..10
  float decayTime;             // s, 0.1..20.1
  float decayHFRatio;          // 0.1..2
  float decayLFRatio;          // 0.1..2
  int32_t reflections;         // mB, -10000..1000
  float reflectionsDelay;      // s, 0..0.3
  SndVec3 reflectionsPan;      // -1..1 each
  float echoTime;              // s, 0.075..0.25
  float echoDepth;             // 0..1
  float modulationTime;        // s, 0.04..4
  float modulationDepth;       // 0..1
  int32_t reverb;              // mB, -10000..2000
  float reverbDelay;           // s, 0..1
  SndVec3 reverbPan;           // -1..1 each
  float environmentDiffusion;  // 0..1
  float airAbsorptionHF;       // mB, -100..0
};
static_assert(sizeof(SndReverbPreset) == 23 * 4, "23 fields of 32 bits");

// A sound's own reverb and occlusion, as the device applies it to its voice.
struct SndSourceReverbProps {
  int32_t direct;              // mB, -10000..1000
  int32_t directHF;            // mB, -10000..0
  int32_t room;                // mB, -10000..1000
  int32_t roomHF;              // mB, -10000..0
  float roomRolloffFactor;     // 0..10
  int32_t obstruction;         // mB, -10000..0
  float occlusionRoomRatio;    // not clamped
  float obstructionLFRatio;    // 0..1
  int32_t occlusion;           // mB, -10000..0
  float occlusionLFRatio;      // 0..1
  int32_t exclusion;           // mB, -10000..0
  float exclusionLFRatio;      // 0..1
};
static_assert(sizeof(SndSourceReverbProps) == 12 * 4, "12 fields of 32 bits");

// ---- Presets and the listener reverb --------------------------------------------------------

// Appends the presets of the file (a path or an encoded archive name); 1 when
// at least one preset is loaded, 0 otherwise.
int SndLoadEaxPresets(const wchar* fileName);
uint32_t SndReverbPresetCount();
const SndReverbPreset* SndReverbGetPreset(uint32_t index);
// What a preset key that is absent or not a number gives.
const SndReverbPreset* SndReverbDefaultPreset();
void SndReverbFreePresets();

// A sound that selected a preset: the sound instance embeds one and answers
// the two questions the blend asks of it.
struct SndReverbSource;
struct SndReverbSourceOps {
  int32_t (*presetIndex)(const SndReverbSource* source);  // the preset its script chose
  int32_t (*volumeMb)(const SndReverbSource* source);     // the sound's own volume
};
struct SndReverbSource {
  ListLink link;  // in the source list, most recent first
  const SndReverbSourceOps* ops;
};
// Puts the source at the front of the list (moving it when it is there).
void SndReverbAddSource(SndReverbSource* source);
// Takes it out (a sound being destroyed); a source not in the list is fine.
void SndReverbRemoveSource(SndReverbSource* source);

// Blends the newest sources' presets into the listener reverb and sends it
// when the device does not have it yet and EAX is on.
void SndReverbUpdate();
// Sends the no-reverb setting.
void SndReverbSetOff();
// The last blend result.
const SndReverbPreset* SndReverbGetListener();

// ---- Each 3D sound's reverb and occlusion -----------------------------------------------------

void SndSourceReverbInit(SndSourceReverbProps* props);
// The per-frame update of a playing 3D sound: its room level from the
// category's Effects, and its occlusion from a line-of-sight test every 1.5
// to 2 s. `nextCheckMs` (sound clock ticks, 0 until the first test) and
// `targetGain` belong to the sound.
void SndSourceReverbUpdate(const SndVec3* position, int32_t effectsMb, SndSourceReverbProps* props,
                           uint32_t* nextCheckMs, float* targetGain);

// The global occlusion ceiling: starts a fade to the gain over timeMs.
void SndOcclusionFade(uint32_t timeMs, float gain);
// Once per sound update: advances the fade and allows three more tests.
void SndOcclusionFrame();
int32_t SndOcclusionCeilingMb();
int SndOcclusionFadeActive();

// The map's sight test as sound reaches it; the map fills it. While a slot
// is empty there is no map, so no occlusion test runs.
constexpr uint32_t SND_SIGHT_FLAGS = 0x1C;  // sight data and terrain
struct SndMapSight {
  int (*mapExists)();
  // Non-zero on a hit, with the nearest hit's fraction along the segment.
  int (*intersectSight)(const SndVec3* from, const SndVec3* to, uint32_t flags, float* fraction);
};
SndMapSight* SndGetMapSight();

// Test seams: the ceiling at 0 mB and no tests made this frame; and that
// with no presets, sources or listener setting.
void SndOcclusionTestReset();
void SndReverbTestReset();
