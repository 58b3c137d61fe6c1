#pragma once
// The sound system's front: start and stop, the output device, the per-frame
// update, the sound clock, the listener, the five categories with their
// volumes and fades, the quality level, the options, sound variables and
// script callbacks. The modules below it (instances, cache and decode thread,
// music, scripts, categories and reverb, devices) fill hook slots.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/HandleApi.h"

#include <cstddef>
#include <cstdint>

struct SndVec3 {
  float x, y, z;
};

// The platform's 18-byte wave format, as devices receive it.
#pragma pack(push, 1)
struct SndWaveFormat {
  uint16_t formatTag;
  uint16_t channels;
  uint32_t samplesPerSec;
  uint32_t avgBytesPerSec;
  uint16_t blockAlign;
  uint16_t bitsPerSample;
  uint16_t extraSize;
};
#pragma pack(pop)
static_assert(sizeof(SndWaveFormat) == 18, "the wave format is 18 bytes");
static_assert(offsetof(SndWaveFormat, samplesPerSec) == 4);
static_assert(offsetof(SndWaveFormat, avgBytesPerSec) == 8);
static_assert(offsetof(SndWaveFormat, blockAlign) == 12);
static_assert(offsetof(SndWaveFormat, extraSize) == 16);

// Play flags that devices read (the low four bits are the category).
constexpr uint32_t SND_PLAY_CATEGORY_MASK = 0xF;
constexpr uint32_t SND_PLAY_LOOP = 0x10;
constexpr uint32_t SND_PLAY_UNIQUE = 0x20;  // not while the cached sound has an instance
constexpr uint32_t SND_PLAY_NO_HANDLE = 0x40;
constexpr uint32_t SND_PLAY_KEEP_ENVELOPE = 0x80;  // keep the descriptor's envelopeMb
constexpr uint32_t SND_PLAY_PAN = 0x100;
constexpr uint32_t SND_PLAY_PITCH = 0x200;
constexpr uint32_t SND_PLAY_3D = 0x400;
constexpr uint32_t SND_PLAY_POSITIONAL = 0x800;  // accepts position updates
constexpr uint32_t SND_PLAY_OWN_SCALE = 0x1000;
constexpr uint32_t SND_PLAY_RAISED = 0x2000;
constexpr uint32_t SND_PLAY_TIMED = 0x4000;
constexpr uint32_t SND_PLAY_FILTERED = 0x10000;
constexpr uint32_t SND_PLAY_HAS_CATEGORY = 0x40000;
constexpr uint32_t SND_PLAY_VOLUME_ENVELOPE = 0x80000;
constexpr uint32_t SND_PLAY_PITCH_ENVELOPE = 0x100000;
constexpr uint32_t SND_PLAY_PAN_ENVELOPE = 0x200000;
constexpr uint32_t SND_PLAY_ENVELOPES = 0x380000;
constexpr uint32_t SND_PLAY_COUNTED = 0x20000000;  // counted in its category object
constexpr uint32_t SND_PLAY_STREAM = 0x40000000;
constexpr uint32_t SND_PLAY_HANDLELESS = 0x80000000;

// The play parameters that Play reads.
struct SndVoiceDesc {
  uint32_t flags;
  int32_t envelopeMb;
  int32_t volumeMb;
  int32_t finalMb;  // the volume handed to the device
  float pan;        // -1..1
  float pitch;      // frequency ratio
  float distanceScale;
  uint32_t durationMs;
  SndVec3 position;
  uint32_t categoryId;
};

// One point of an envelope: a volume in millibels, or a pitch ratio or pan,
// at a time from the envelope's start.
struct SndEnvelopePoint {
  union {
    int32_t mb;
    float value;
  };
  uint32_t timeMs;
};
struct SndEnvelope {
  Array<SndEnvelopePoint> points{32};
  uint32_t index = 0;      // the current point
  uint32_t elapsedMs = 0;  // since the envelope's start
};
inline void SndEnvelopeAddMb(SndEnvelope& e, int32_t mb, uint32_t timeMs) {
  SndEnvelopePoint p{};
  p.mb = mb;
  p.timeMs = timeMs;
  e.points.Add(p);
}
inline void SndEnvelopeAddValue(SndEnvelope& e, float value, uint32_t timeMs) {
  SndEnvelopePoint p{};
  p.value = value;
  p.timeMs = timeMs;
  e.points.Add(p);
}
// The value at the envelope's elapsed time: linear between the current and
// the next point, the last point's value past the end.
inline float SndEnvelopeValue(const SndEnvelope& e, bool millibels) {
  const SndEnvelopePoint& a = e.points[e.index];
  float va = millibels ? static_cast<float>(a.mb) : a.value;
  if (e.index + 1 >= e.points.Count()) return va;
  const SndEnvelopePoint& b = e.points[e.index + 1];
  float vb = millibels ? static_cast<float>(b.mb) : b.value;
  uint32_t span = b.timeMs - a.timeMs;
  if (span == 0) return vb;
  float t = static_cast<float>(e.elapsedMs - a.timeMs) / static_cast<float>(span);
  return va + t * (vb - va);
}

// Moves the envelope by `ms`; true once it reached its last point.
inline bool SndEnvelopeAdvance(SndEnvelope& e, uint32_t ms) {
  EDASSERTMSG(e.points.Count() > 0, "SndEnvelope: an envelope in use has no points");
  e.elapsedMs += ms;
  while (e.index + 1 < e.points.Count() && e.elapsedMs >= e.points[e.index + 1].timeMs) ++e.index;
  return e.index + 1 >= e.points.Count();
}

enum SndEnvelopeKind : uint32_t { SND_ENV_VOLUME = 0, SND_ENV_PITCH = 1, SND_ENV_PAN = 2 };

// What every sound and music stream is made from; `SndPlayDesc desc{}` is
// the zeroed start.
struct SndPlayDesc {
  SndVoiceDesc voice;
  SndEnvelope envelopes[3];  // by SndEnvelopeKind
};

// A device's handle to one playable buffer: each device derives its own voice
// from this empty base and casts back in its operations (one definition for
// every device, which the program links together).
struct SndVoice {};
// The listener reverb and a sound's reverb record (SndReverbApi.h).
struct SndReverbPreset;
struct SndSourceReverbProps;

constexpr int32_t SND_SILENT_MB = -10000;

// Speaker layout codes.
enum SndSpeakerLayout : uint32_t {
  SND_SPEAKERS_STEREO = 0,
  SND_SPEAKERS_QUAD = 1,
  SND_SPEAKERS_SURROUND = 2,
  SND_SPEAKERS_5_1 = 3,
  SND_SPEAKERS_7_1 = 4,
};

// An output device: 33 operations in this fixed order. Each device is one
// process-wide object; its state is module-wide.
struct SndDevice {
  void (*AddRef)(SndVoice* voice);
  SndVoice* (*CreateSound)(uint32_t flags, const SndWaveFormat* format, uint32_t bytes,
                           const void* data);
  void (*Shutdown)();
  SndVoice* (*Duplicate)(SndVoice* voice);
  int (*HasFailed)();
  uint32_t (*GetHardwareBufferCount)();
  const char* (*GetName)();
  uint32_t (*GetReverbLevel)();
  uint32_t (*Get2dHardwareVoices)();
  uint32_t (*Get3dHardwareVoices)();
  int (*GetPosition)(SndVoice* voice, uint32_t* position);
  uint32_t (*GetSpeakerLayout)();
  const char* (*GetVendor)();
  int (*Init)();
  int (*Lock)(SndVoice* voice, uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* size1,
              void** ptr2, uint32_t* size2);
  void (*Play)(const SndVoiceDesc* desc, const SndWaveFormat* format, SndVoice* voice);
  int (*IsPlaying)(SndVoice* voice);
  void (*Release)(SndVoice* voice);
  void (*SetMaxReverbLevel)(uint32_t level);
  void (*SetMaxHardwareBuffers)(uint32_t count);
  void (*SetOption)(uint32_t value);
  void (*Set3dDefaults)(float rolloff, float minFactor, float maxFactor, float defaultScale);
  void (*ClearFailure)();
  void (*StopLooping)(SndVoice* voice);
  void (*Update)();
  void (*SetFrequency)(SndVoice* voice, uint32_t samplesPerSec);
  void (*SetListener)(const SndVec3* position, const SndVec3* forward);
  void (*SetListenerReverb)(const SndReverbPreset* preset);
  void (*SetPan)(SndVoice* voice, float pan);
  void (*SetPosition)(SndVoice* voice, const SndVec3* position);
  void (*SetVoiceReverb)(SndVoice* voice, const SndSourceReverbProps* props);
  void (*SetVolume)(SndVoice* voice, int32_t millibels);
  void (*Unlock)(SndVoice* voice, void* ptr1, uint32_t size1, void* ptr2, uint32_t size2);
};
static_assert(sizeof(SndDevice) == 33 * sizeof(void*), "33 operations");

// The device that is current while sound is off, and the mute device.
SndDevice* SndNullDevice();
SndDevice* SndMuteDevice();
// The device on the host's software mixer; it fills the factory slot
// `fmodDevice` at static initialisation.
SndDevice* SndFModDevice();
// Test seam: stops that device and forgets its names, levels, options, 3D
// defaults and that its crash-report section was added.
void SndFModTestReset();
// Test seam: that device's mixer system, null while it is stopped.
struct HaSystem;
HaSystem* SndFModTestSystem();
// The device on the host's buffer API (hardware voices, reverb property
// sets); it fills the factory slot `dsoundDevice` at static initialisation.
SndDevice* SndDsDevice();
// Test seams: stops that device and forgets its names, levels, caps, 3D
// defaults, failure and that its device information was gathered; and its
// reverb level in force (the detected level capped at 3).
void SndDsTestReset();
uint32_t SndDsTestReverbInForce();

// ---- Start, stop, update --------------------------------------------------------------

enum SndDeviceType : uint32_t {
  SND_DEVICE_AUTO = 0,
  SND_DEVICE_FMOD = 1,
  SND_DEVICE_DSOUND = 2,
  SND_DEVICE_MUTE = 3,
  SND_DEVICE_NONE = 4,
};

void SndSetWindow(void* window);
void SndSetDeviceType(uint32_t type);
uint32_t SndGetDeviceType();
void SndInit(uint32_t seed);
void SndReinit();
void SndShutdown();
void SndUpdate();
SndDevice* SndGetDevice();
uint32_t SndGetNowMs();
float SndGetNowSeconds();
uint32_t SndGetFrameMs();
float SndGetFrameSeconds();

// ---- Options ---------------------------------------------------------------------------

constexpr int SND_QUALITY_LEVELS = 5;
struct SndQualitySettings {
  uint32_t maxPendingDecodes;
  uint32_t updateIntervalMs;
  uint32_t listenerIntervalSoftMs;
  uint32_t listenerIntervalHardMs;
  uint32_t decodeStepsPerPass;
  float moveThreshold2;  // squared world units
  float turnCosine;
  uint32_t voiceLimit;  // not copied into the current settings
};
extern const SndQualitySettings kSndQualityTable[SND_QUALITY_LEVELS];
// The settings of the current level.
const SndQualitySettings* SndGetQualitySettings();

void SndSetQuality(int level);
int SndGetQuality();
void SndSetUseHardware(uint32_t flag);
uint32_t SndGetUseHardware();
void SndSetUseEax(uint32_t flag);
uint32_t SndGetUseEax();
void SndSetPrefFlag(uint32_t flag);
uint32_t SndGetPrefFlag();
void SndSetDeviceOption(uint32_t value);
uint32_t SndGetDeviceOption();
uint32_t SndGetDeviceMode();
int SndDeviceHasManyVoices();
int SndDeviceCapFlag();
uint32_t SndDeviceCapValue();
void SndResetOptions();
void SndSetActiveState(int active);
int SndGetActiveState();
uint32_t SndGetStat(uint32_t kind);
void SndSelectDevice();
void SndUpdateVoiceLimit();
uint32_t SndGetVoiceLimit();

// ---- Volumes and categories ---------------------------------------------------------------

constexpr uint32_t SND_CATEGORIES = 5;
constexpr uint32_t SND_CATEGORY_MUSIC = 3;

struct SndCategoryFade {
  float master;
  float fadeFrom;
  float fadeTo;
  uint32_t fadeStartMs;
  uint32_t fadeEndMs;
  int32_t currentMb;
  uint32_t changed;
};
// One step of a fade at nowMs: the current millibels along the way, and at
// the end the target with `changed` cleared.
void SndFadeStep(SndCategoryFade* fade, uint32_t nowMs);

void SndSetMasterVolume(float gain);
void SndSetCategoryVolume(uint32_t index, float gain);
float SndGetCategoryVolume(uint32_t index);
void SndSetCategoryGain(uint32_t index, uint32_t fadeMs, float gain);
int32_t SndCategoryMillibels(uint32_t index);
const SndCategoryFade* SndGetCategoryFade(uint32_t index);
float SndGetCrowdGain();

// ---- Listener and 3D -----------------------------------------------------------------------

void SndSetListener(const SndVec3* position, const SndVec3* forward);
void Snd3dSetDefaults(float rolloff, float minFactor, float maxFactor, float defaultScale);
SndVec3 SndGetListenerPosition();
SndVec3 SndGetListenerForward();
float SndGetMaxDistance2();
float SndGetDefaultDistance2();
int SndListenerMoved();
int SndSpatialUpdateDue();
// A sound moved or started: the next update runs the 3D pass.
void SndSetSpatialUpdateDue();

// ---- Variables and callbacks ----------------------------------------------------------------

constexpr uint32_t SND_VAR_MUSIC_AREA = 0x4DD95B92;
constexpr uint32_t SND_VAR_MAP = 0x9F0460BA;
constexpr uint32_t SND_VAR_MUSIC_STATE = 0x9735747C;
constexpr uint32_t SND_VAR_FASTBUF = 0x636FFF0F;
constexpr uint32_t SND_VAR_WINMM = 0x30311CD0;
constexpr uint32_t SND_VAR_ASIO = 0x30027BEA;
constexpr uint32_t SND_VAR_STARTED = 0x30001F5E;

// Distinct variable ids kept at most; a new id past it is logged and dropped
// (the SND_VAR_ ids above are always kept).
constexpr uint32_t SND_MAX_VARS = 4096;
void SndSetVar(uint32_t id, uint32_t value);
uint32_t SndGetVar(uint32_t id);
uint32_t SndGetFixedVar();
void SndSetMapVar(uint32_t value);
void SndMusicPlayVars(uint32_t area, uint32_t state);

using SndCallbackProc = void (*)(uintptr_t userValue);
void SndRegisterCallback(SndCallbackProc proc, uint32_t id, uintptr_t userValue);
void SndUnregisterCallback(uint32_t id);
void SndInvokeCallback(uint32_t id);
uint32_t SndGetMusicPluginState();
void SndInitCategories(const wchar* fileName);
void SndInitEax(const wchar* fileName);

// ---- Conversions ------------------------------------------------------------------------

int32_t SndGainToMillibels(float gain);
float SndMillibelsToGain(int32_t millibels);

// ---- Sounds and their handles ---------------------------------------------------------------

// A playing sound as callers hold it (access key "asnd"); 0 with
// SND_PLAY_NO_HANDLE. Closing its last reference stops a looping or script
// sound and lets a one-shot play on.
using HSound = HandleRec*;
constexpr uint32_t SND_HANDLE_KEY = HandleKey("asnd");

HSound SndCreate(const wchar* fileName, uint32_t flags);
HSound SndCreate3d(const wchar* fileName, uint32_t flags, const SndVec3* position,
                   float distanceScale);
HSound SndPlay(const wchar* fileName, const SndPlayDesc* desc);
bool SndIsPlaying(HSound sound);
// 1, or 0 when the handle has no sound any more.
int SndSetPosition(HSound sound, const SndVec3* position);
void SndSetVolume(HSound sound, float gain);
// Stops the sound (fading its voice out over fadeMs); the handle stays open.
void SndClose(HSound sound, uint32_t fadeMs);
// Lets the sound play to its natural end without the handle.
void SndDetach(HSound sound);
inline void SndStop(HSound sound) { SndDetach(sound); }
float SndGetInstanceValue(HSound sound);
void SndScriptSignal(HSound sound, uint32_t key, uint32_t value);
void SndStopAll(uint32_t fadeMs);

// ---- Hook slots of the modules below the front ----------------------------------------
// Each slot is filled by its module at static initialisation; an empty slot
// does nothing (or counts 0, or fails a start that needs it). The front calls
// them in its own fixed order, never in the order they were filled.
struct SndHooks {
  // Update steps.
  void (*reapDecodes)();
  void (*playListStep)();
  void (*cacheStep)();
  void (*timedScriptStep)();
  void (*reverbUpdate)();    // blend the reverb sources into the listener reverb
  void (*voicePass3d)();
  void (*envelopeStep)();
  void (*occlusionFrame)();
  void (*reverbStep)();
  void (*musicUpdate)();
  void (*cacheEvict)();
  void (*categoriesUpdate)();
  // Volume re-applications.
  void (*reapplyCategory)(uint32_t index);  // the sounds of one category
  void (*reapplyMusic)();
  void (*reapplyAll)();  // every playing sound
  // Start and stop.
  void (*scriptSeedRandom)(uint32_t seed);
  void (*setCacheBudget)();
  int (*decodeThreadStart)();  // non-zero on success; empty counts as started
  void (*decodeThreadStop)();
  void (*destroyInstances)();
  void (*destroyMusic)();
  void (*stopMusic)();  // stop every piece, fading the current one
  void (*cachePurge)();    // drop entries that do not hold a script
  void (*cacheDestroy)();
  void (*destroyQueues)();
  void (*reverbFreePresets)();
  void (*categoriesDestroyAll)();
  void (*reverbSetOff)();
  void (*loadCategories)(const wchar* fileName);
  void (*loadReverbPresets)(const wchar* fileName);
  // Counts and states.
  uint32_t (*playingSounds)();
  uint32_t (*playingStreams)();
  uint32_t (*waitingScripts)();
  uint32_t (*pendingDecodes)();
  uint32_t (*musicPluginState)();
  void (*musicPluginParam)(uint32_t id, uint32_t value);
  // Device factories; an empty one fails the start.
  SndDevice* (*fmodDevice)();
  SndDevice* (*dsoundDevice)();
};
SndHooks* SndGetHooks();

void* SndGetWindow();
// Test seam: stops sound and puts every setting, the clock, the listener,
// the categories, variables and callbacks back to their first values. The
// hook slots stay filled.
void SndTestReset();
