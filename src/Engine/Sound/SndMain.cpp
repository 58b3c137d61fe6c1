// The sound system's front: device choice, start and stop, the per-frame
// update, the sound clock, listener, categories, quality and options, sound
// variables and script callbacks.
#include "Engine/Sound/SndApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/RandomApi.h"
#include "Host/Audio/HostAudioApi.h"
#include "Platform/Exe/ExeTimeApi.h"
#include "Platform/Os/OsSystemInfoApi.h"

#include <cmath>
#include <unordered_map>

// Holds the one SndState behind the sound system and ties the game's settings to the current
// SndDevice and to other modules, reached through optional hooks. SndInit starts a device and the
// decode thread. SndUpdate then sets the frame's clock, steps the modules in a fixed order and
// advances fades and the crowd gain. SndShutdown, also used when a start or the device fails, goes
// back to the null device. Some changed settings restart the device through SndReinit.
const SndQualitySettings kSndQualityTable[SND_QUALITY_LEVELS] = {
    {6, 80, 200, 100, 4, 1296.0f, 0.970296f, 28},
    {8, 60, 150, 50, 6, 900.0f, 0.97437f, 36},
    {10, 40, 100, 0, 8, 576.0f, 0.978148f, 44},
    {12, 30, 50, 0, 10, 324.0f, 0.981627f, 60},
    {14, 20, 25, 0, 12, 144.0f, 0.984808f, 92},
};

namespace {

constexpr uint32_t kMaxFrameMs = 200;
constexpr float kDefaultCategoryGain = 0.8f;
constexpr float kCrowdDeadBand = 0.1f;
constexpr float kCrowdRisePerSec = 0.03f;
constexpr float kCrowdFallPerSec = 0.5f;

struct Callback {
  SndCallbackProc proc;
  uintptr_t user;
};

struct SndState {
  // Never null: the null device stands in when no sound runs, so the code calls through it without
  // a check and compares against it to see whether a device is live.
  SndDevice* device = SndNullDevice();
  bool deviceIsFmod = false;
  uint32_t deviceType = SND_DEVICE_AUTO;
  // Set by SndSelectDevice: 2 for software mixing, 0 for hardware with more than 27 2D voices, 1
  // for hardware with 27 or fewer.
  uint32_t deviceMode = 2;
  uint32_t deviceOption = 0;
  uint32_t useHardware = 0;
  uint32_t useEax = 0;
  uint32_t playInBackground = 0;
  int activeState = 1;
  int qualityLevel = 2;
  SndQualitySettings quality = kSndQualityTable[2];
  uint32_t voiceLimit = 32;
  float crowdGain = 1.0f;
  uint32_t nowMs = 0;
  uint32_t frameMs = 0;
  uint32_t prevMs = 0;
  bool firstUpdate = true;
  bool categoryTimeNoted = false;
  uint32_t lastCategoryMs = 0;
  SndVec3 listenerPos = {0, 0, 0};
  SndVec3 listenerFwd = {0, 1, 0};
  bool listenerMoved = false;
  bool spatialUpdateDue = false;
  uint32_t lastSpatialMs = 0;
  float defaultDistance2 = 0;
  float maxDistance2 = 0;
  void* window = nullptr;
  int32_t categoryVolumeMb[SND_CATEGORIES];
  SndCategoryFade categoryFade[SND_CATEGORIES];
  std::unordered_map<uint32_t, uint32_t> vars;
  std::unordered_map<uint32_t, Callback> callbacks;

  SndState() {
    for (uint32_t i = 0; i < SND_CATEGORIES; ++i) {
      categoryVolumeMb[i] = SndGainToMillibels(kDefaultCategoryGain);
      categoryFade[i] = {1.0f, 1.0f, 1.0f, 0, 0, 0, 0};
    }
  }
};

SndState& S() {
  static SndState s;
  return s;
}

// Entries are filled in by the modules that offer them and may be null, so each is tested before
// use.
SndHooks s_sndMainHooks{};

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// 32-bit ticks wrap; they are compared by the sign of their difference.
int32_t TickDiff(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }

void Call(void (*hook)()) {
  if (hook) hook();
}

bool StartDecodeThread() { return !s_sndMainHooks.decodeThreadStart || s_sndMainHooks.decodeThreadStart() != 0; }

// The device a factory slot makes, or null when its module is not built.
SndDevice* MakeDevice(bool fmod) {
  SndDevice* (*factory)() = fmod ? s_sndMainHooks.fmodDevice : s_sndMainHooks.dsoundDevice;
  return factory ? factory() : nullptr;
}

// Makes the device current and starts it; false when it could not start.
bool StartDevice(SndDevice* device, bool fmod) {
  SndState& s = S();
  if (!device) return false;
  // Made current before Init, so that after a failure SndShutdown reaches this device too.
  s.device = device;
  s.deviceIsFmod = fmod;
  // Has to precede Init, where the FMod device reads the option.
  device->SetOption(s.deviceOption);
  return device->Init() != 0;
}

// The device must have started, since the FMod one asserts that when given 3D defaults. The values
// give distances of 0.3 * 1080 = 324 and 100 * 1080 = 108000 for sounds without a scale of their
// own.
void ListenerAtOrigin() {
  SndVec3 origin = {0, 0, 0}, forward = {0, 1, 0};
  Snd3dSetDefaults(1.0f, 0.3f, 100.0f, 1080.0f);
  SndSetListener(&origin, &forward);
  S().spatialUpdateDue = true;
}

void ReapplyCategory(uint32_t index) {
  if (s_sndMainHooks.reapplyCategory) s_sndMainHooks.reapplyCategory(index);
  Call(s_sndMainHooks.reapplyMusic);
}

// Interpolates gain, not millibels. A fade from 1 to 0.5 over ticks 1000 to 1200 is at 0.75 at
// tick 1100, before master is applied. Past the end, or for a fade of no length, the other branch
// sets the target and clears changed, so SndUpdate stops visiting the category.
void FadeStep(SndCategoryFade& f, uint32_t nowMs) {
  if (TickDiff(nowMs, f.fadeEndMs) <= 0 && TickDiff(f.fadeStartMs, f.fadeEndMs) < 0) {
    uint32_t span = f.fadeEndMs - f.fadeStartMs;
    if (span <= 1) span = 1;
    float t = static_cast<float>(nowMs - f.fadeStartMs) / static_cast<float>(span);
    float gain = Clamp01(f.fadeFrom + t * (f.fadeTo - f.fadeFrom));
    f.currentMb = SndGainToMillibels(Clamp01(f.master * gain));
  } else {
    f.currentMb = SndGainToMillibels(Clamp01(f.fadeTo * f.master));
    f.changed = 0;
  }
}

// Lowers a common gain as voices fill up. With 24 of 32 playing the target is 0.25; from a gain of
// 1 the step of 0.75 is cut to 0.5 per second, so a 100 ms frame takes off 0.05. Rising is held to
// 0.03 per second, and the dead band keeps the gain from wavering.
void UpdateCrowdGain() {
  SndState& s = S();
  float playing = s_sndMainHooks.playingSounds ? static_cast<float>(s_sndMainHooks.playingSounds()) : 0.0f;
  float ratio = s.voiceLimit ? Clamp01(playing / static_cast<float>(s.voiceLimit))
                             : (playing > 0 ? 1.0f : 0.0f);
  float target = 1.0f - ratio;
  float secs = static_cast<float>(s.frameMs) / 1000.0f;
  if (target > s.crowdGain + kCrowdDeadBand) {
    float step = target - s.crowdGain;
    s.crowdGain += (step < kCrowdRisePerSec ? step : kCrowdRisePerSec) * secs;
  } else if (target < s.crowdGain - kCrowdDeadBand) {
    float step = s.crowdGain - target;
    s.crowdGain -= (step < kCrowdFallPerSec ? step : kCrowdFallPerSec) * secs;
  }
  s.crowdGain = Clamp01(s.crowdGain);
}

}  // namespace

SndHooks* SndGetHooks() { return &s_sndMainHooks; }

void SndFadeStep(SndCategoryFade* fade, uint32_t nowMs) { FadeStep(*fade, nowMs); }

// ---- Start, stop, update ----------------------------------------------------------------

void SndSetWindow(void* window) { S().window = window; }
void* SndGetWindow() { return S().window; }

void SndSetDeviceType(uint32_t type) {
  EDASSERT(type <= SND_DEVICE_NONE);
  S().deviceType = type;
}
uint32_t SndGetDeviceType() { return S().deviceType; }

void SndInit(uint32_t seed) {
  SndState& s = S();
  // A second start would orphan the running device's voices and thread.
  if (s.device != SndNullDevice()) SndShutdown();
  // Set before the category gains, whose fades start at nowMs.
  s.nowMs = ExeTimeGetMs();
  SndSetVar(SND_VAR_STARTED, 0);
  if (s_sndMainHooks.scriptSeedRandom) s_sndMainHooks.scriptSeedRandom(seed ? seed : RandUint());
  Call(s_sndMainHooks.setCacheBudget);
  for (uint32_t i = 0; i < SND_CATEGORIES; ++i) SndSetCategoryGain(i, 0, 1.0f);

  SndDevice* device = nullptr;
  bool fmod = false;
  switch (s.deviceType) {
    case SND_DEVICE_AUTO:
      fmod = s.deviceMode == 2;
      device = MakeDevice(fmod);
      break;
    case SND_DEVICE_FMOD:
      fmod = true;
      device = MakeDevice(true);
      break;
    case SND_DEVICE_DSOUND:
      device = MakeDevice(false);
      break;
    case SND_DEVICE_MUTE:
      device = SndMuteDevice();
      break;
    default:
      // Leaves the null device current and starts no decode thread.
      return;  // no sound wanted
  }
  if (!StartDevice(device, fmod)) {
    if (!HaAudioNoDevice()) LogMsg(2, "Sound failed to init");
    SndShutdown();
    return;
  }
  if (!StartDecodeThread()) {
    LogMsg(2, "Sound decode thread failed to init");
    SndShutdown();
    return;
  }
  // Waits for the start, which is when the FMod device learns its voice counts. SndSelectDevice
  // turns them into deviceMode, which SndUpdateVoiceLimit reads, so it goes first.
  SndSelectDevice();
  SndUpdateVoiceLimit();
  ListenerAtOrigin();
  SndDevice* d = s.device;
  OsSetSoundInfo(d->GetName(), d->GetVendor(),
                 OsSystemInfoPackSound(d->Get2dHardwareVoices(), d->Get3dHardwareVoices(),
                                       d->GetReverbLevel()));
  SndSetVar(SND_VAR_MUSIC_AREA, 0);
  SndSetVar(SND_VAR_MUSIC_STATE, 0);
  SndSetVar(SND_VAR_MAP, 0);
}

// Restarts the device without forgetting the session: unlike SndShutdown it keeps callbacks,
// variables and categories, and purges the cache instead of destroying it. Sounds, music and the
// decode thread are ended before the device they play through is shut down.
void SndReinit() {
  SndState& s = S();
  Call(s_sndMainHooks.destroyInstances);
  Call(s_sndMainHooks.destroyMusic);
  s.device->ClearFailure();
  Call(s_sndMainHooks.decodeThreadStop);
  Call(s_sndMainHooks.cachePurge);
  s.device->Shutdown();
  s.device = SndNullDevice();
  s.deviceIsFmod = false;

  bool fmod = !(s.deviceType == SND_DEVICE_DSOUND || s.deviceMode != 2);
  if (!StartDevice(MakeDevice(fmod), fmod)) {
    LogMsg(2, "Sound failed to re-initialize");
    SndShutdown();
    return;
  }
  if (!StartDecodeThread()) {
    LogMsg(2, "Sound decode thread failed to re-initialize");
    SndShutdown();
    return;
  }
  SndUpdateVoiceLimit();
  ListenerAtOrigin();
}

// Ends users before what they use: instances and music, the decode thread, the cache and queues,
// then the device. Volumes, quality and other options stay for the next SndInit. It also serves a
// half-finished start, since unset hooks are skipped and a device is always current.
void SndShutdown() {
  SndState& s = S();
  s.callbacks.clear();
  s.vars.clear();
  Call(s_sndMainHooks.destroyInstances);
  Call(s_sndMainHooks.destroyMusic);
  s.device->ClearFailure();
  Call(s_sndMainHooks.decodeThreadStop);
  Call(s_sndMainHooks.cacheDestroy);
  Call(s_sndMainHooks.destroyQueues);
  s.device->Shutdown();
  Call(s_sndMainHooks.reverbFreePresets);
  Call(s_sndMainHooks.categoriesDestroyAll);
  s.device = SndNullDevice();
  s.deviceIsFmod = false;
  // Clearing again drops variables a hook may have set on the way, and the swap also frees the
  // table's memory.
  std::unordered_map<uint32_t, uint32_t>().swap(s.vars);
}

void SndUpdate() {
  SndState& s = S();
  uint32_t now = ExeTimeGetMs();
  if (s.firstUpdate) {
    s.prevMs = now;
    s.firstUpdate = false;
  }
  s.nowMs = now;
  // Unsigned subtraction survives a tick wrap: from 0xFFFFFFF0 to 0x10 is 32 ms. A long stall is
  // then cut to 200 ms, so the crowd gain does not jump.
  s.frameMs = now - s.prevMs;
  if (s.frameMs > kMaxFrameMs - 1) s.frameMs = kMaxFrameMs;

  Call(s_sndMainHooks.reapDecodes);
  Call(s_sndMainHooks.playListStep);
  Call(s_sndMainHooks.cacheStep);
  Call(s_sndMainHooks.timedScriptStep);

  uint32_t sinceSpatial = now - s.lastSpatialMs;
  // In software mode at quality 0 or 1, a request made before the interval is up is withdrawn; at
  // higher levels, and in hardware modes, it stays due.
  if (s.deviceMode == 2) {
    if (sinceSpatial >= s.quality.listenerIntervalSoftMs) {
      s.spatialUpdateDue = true;
    } else if (s.qualityLevel <= 1) {
      s.spatialUpdateDue = false;
    }
  } else if (sinceSpatial >= s.quality.listenerIntervalHardMs) {
    s.spatialUpdateDue = true;
  }

  // The FMod device gets the listener each frame. Others wait until an update is due and the
  // listener has been set since the last one.
  if (s.deviceIsFmod || (s.spatialUpdateDue && s.listenerMoved)) {
    s.device->SetListener(&s.listenerPos, &s.listenerFwd);
    Call(s_sndMainHooks.reverbUpdate);
    Call(s_sndMainHooks.voicePass3d);
    s.spatialUpdateDue = false;
    s.listenerMoved = false;
    s.lastSpatialMs = now;
  }

  Call(s_sndMainHooks.envelopeStep);
  Call(s_sndMainHooks.occlusionFrame);
  Call(s_sndMainHooks.reverbStep);
  Call(s_sndMainHooks.musicUpdate);

  if (!s.categoryTimeNoted) {
    s.categoryTimeNoted = true;
    s.lastCategoryMs = now;
  } else if (now - s.lastCategoryMs >= s.quality.updateIntervalMs) {
    s.lastCategoryMs = now;
    for (uint32_t i = 0; i < SND_CATEGORIES; ++i) {
      if (!s.categoryFade[i].changed) continue;
      FadeStep(s.categoryFade[i], now);
      ReapplyCategory(i);
    }
  }

  Call(s_sndMainHooks.cacheEvict);
  UpdateCrowdGain();
  Call(s_sndMainHooks.categoriesUpdate);

  s.device->Update();
  if (s.device->HasFailed()) {
    LogMsg(2, "A serious sound error occurred, turning off sound.");
    SndShutdown();
  }
  s.prevMs = now;
}

SndDevice* SndGetDevice() { return S().device; }
// The clock moves only in SndInit and SndUpdate, so everything between two updates sees the same
// time.
uint32_t SndGetNowMs() { return S().nowMs; }
// A float holds every whole millisecond only up to 16,777,216, about 4.7 hours; beyond that the
// seconds grow coarser.
float SndGetNowSeconds() { return static_cast<float>(S().nowMs) * 0.001f; }
uint32_t SndGetFrameMs() { return S().frameMs; }
float SndGetFrameSeconds() { return static_cast<float>(S().frameMs) * 0.001f; }

// ---- Options ---------------------------------------------------------------------------

const SndQualitySettings* SndGetQualitySettings() { return &S().quality; }

// The voice limit follows the level at once, but the FMod device's buffer count uses the new level
// only at its next start.
void SndSetQuality(int level) {
  SndState& s = S();
  if (level == s.qualityLevel) return;
  if (level < 0) level = 0;
  if (level > SND_QUALITY_LEVELS - 1) level = SND_QUALITY_LEVELS - 1;
  s.qualityLevel = level;
  s.quality = kSndQualityTable[level];
  SndUpdateVoiceLimit();
}
int SndGetQuality() { return S().qualityLevel; }

// SndSelectDevice runs before SndReinit, which looks at deviceMode to pick the device for the new
// setting. With the null device current, the choice is only stored.
void SndSetUseHardware(uint32_t flag) {
  SndState& s = S();
  bool changed = s.useHardware != flag;
  s.useHardware = flag;
  SndSelectDevice();
  if (s.device != SndNullDevice() && changed) SndReinit();
}
uint32_t SndGetUseHardware() { return S().useHardware; }

void SndSetUseEax(uint32_t flag) {
  S().useEax = flag;
  if (!flag) Call(s_sndMainHooks.reverbSetOff);
}
uint32_t SndGetUseEax() { return S().useEax; }

void SndSetPrefFlag(uint32_t flag) { S().playInBackground = flag; }
uint32_t SndGetPrefFlag() { return S().playInBackground; }

// The FMod device reads the option only while starting, so a changed value restarts a running
// device.
void SndSetDeviceOption(uint32_t value) {
  SndState& s = S();
  bool changed = s.deviceOption != value;
  s.deviceOption = value;
  SndSelectDevice();
  if (s.device != SndNullDevice() && changed) SndReinit();
}
uint32_t SndGetDeviceOption() { return S().deviceOption; }
uint32_t SndGetDeviceMode() { return S().deviceMode; }

int SndDeviceHasManyVoices() { return S().device->Get3dHardwareVoices() > 15 ? 1 : 0; }
int SndDeviceCapFlag() { return S().device->GetReverbLevel() != 0 ? 1 : 0; }
uint32_t SndDeviceCapValue() { return S().device->GetSpeakerLayout(); }

void SndResetOptions() {
  SndState& s = S();
  s.playInBackground = 0;
  SndSetUseHardware(0);
  s.useEax = 0;
  SndSetQuality(2);
  s.deviceOption = 0;
  for (uint32_t i = 0; i < SND_CATEGORIES; ++i) SndSetCategoryVolume(i, kDefaultCategoryGain);
}

void SndSetActiveState(int active) {
  S().activeState = active;
  Call(s_sndMainHooks.reapplyAll);
  Call(s_sndMainHooks.reapplyMusic);
}
int SndGetActiveState() { return S().activeState; }

uint32_t SndGetStat(uint32_t kind) {
  uint32_t (*count)() = nullptr;
  switch (kind) {
    case 0: count = s_sndMainHooks.playingSounds; break;
    case 1: count = s_sndMainHooks.playingStreams; break;
    case 2: count = s_sndMainHooks.waitingScripts; break;
    case 4: count = s_sndMainHooks.pendingDecodes; break;
    default: break;
  }
  return count ? count() : 0;
}

// Chooses only the mode; switching devices is left to SndReinit. Software mode also turns EAX off.
void SndSelectDevice() {
  SndState& s = S();
  if (s.useHardware) {
    s.deviceMode = s.device->Get2dHardwareVoices() > 27 ? 0 : 1;
  } else {
    s.deviceMode = 2;
    SndSetUseEax(0);
  }
}

// Mode 0 takes the smaller of the hardware's 3D voices and the quality level's limit: 16 voices
// against a limit of 30 give 16. Mode 1 gets the lowest level's limit whatever the quality.
void SndUpdateVoiceLimit() {
  SndState& s = S();
  uint32_t levelLimit = kSndQualityTable[s.qualityLevel].voiceLimit;
  switch (s.deviceMode) {
    case 0: {
      uint32_t hw = s.device->Get3dHardwareVoices();
      s.voiceLimit = hw < levelLimit ? hw : levelLimit;
      break;
    }
    case 1: s.voiceLimit = kSndQualityTable[0].voiceLimit; break;
    default: s.voiceLimit = levelLimit; break;
  }
}
uint32_t SndGetVoiceLimit() { return S().voiceLimit; }

// ---- Volumes and categories ---------------------------------------------------------------

void SndSetMasterVolume(float gain) {
  gain = Clamp01(gain);
  // Nothing is heard yet: changed makes the next category pass in SndUpdate work the new master
  // into each category.
  for (SndCategoryFade& f : S().categoryFade) {
    f.master = gain;
    f.changed = 1;
  }
}

void SndSetCategoryVolume(uint32_t index, float gain) {
  EDASSERT(index < SND_CATEGORIES);
  int32_t mb = SndGainToMillibels(Clamp01(gain));
  // Compared as millibels, so a change too small to alter the converted value is not reapplied.
  if (mb == S().categoryVolumeMb[index]) return;
  S().categoryVolumeMb[index] = mb;
  ReapplyCategory(index);
}

float SndGetCategoryVolume(uint32_t index) {
  EDASSERT(index < SND_CATEGORIES);
  return Clamp01(SndMillibelsToGain(S().categoryVolumeMb[index]));
}

// Only records the fade; SndUpdate steps it. A fadeMs of 0 makes start and end equal, which
// FadeStep treats as already over, so the gain is reached in the next category pass.
void SndSetCategoryGain(uint32_t index, uint32_t fadeMs, float gain) {
  EDASSERT(index < SND_CATEGORIES);
  EDASSERT(gain >= 0.0f && gain <= 1.0f);
  SndState& s = S();
  SndCategoryFade& f = s.categoryFade[index];
  f.fadeStartMs = s.nowMs;
  f.fadeEndMs = s.nowMs + fadeMs;
  f.fadeFrom = Clamp01(SndMillibelsToGain(f.currentMb));
  f.fadeTo = gain;
  f.changed = 1;
}

int32_t SndCategoryMillibels(uint32_t index) {
  EDASSERT(index < SND_CATEGORIES);
  // Adding millibels multiplies gains: -600 and -200 make -800.
  return S().categoryFade[index].currentMb + S().categoryVolumeMb[index];
}

const SndCategoryFade* SndGetCategoryFade(uint32_t index) {
  EDASSERT(index < SND_CATEGORIES);
  return &S().categoryFade[index];
}

float SndGetCrowdGain() { return S().crowdGain; }

// ---- Listener and 3D -----------------------------------------------------------------------

void SndSetListener(const SndVec3* position, const SndVec3* forward) {
  SndState& s = S();
  s.listenerMoved = true;
  float dx = position->x - s.listenerPos.x, dy = position->y - s.listenerPos.y,
        dz = position->z - s.listenerPos.z;
  float dist2 = dx * dx + dy * dy + dz * dz;
  float dot = s.listenerFwd.x * forward->x + s.listenerFwd.y * forward->y +
              s.listenerFwd.z * forward->z;
  // Measured from the last stored position, not the last call, so slow drift adds up until it
  // counts. With a squared threshold of 576 a move of 24 units is ignored and one of 25, giving
  // 625, is stored. The dot product is a cosine only for unit-length directions.
  if (dist2 > s.quality.moveThreshold2 || std::fabs(dot) < s.quality.turnCosine) {
    s.listenerPos = *position;
    s.listenerFwd = *forward;
  }
}

void Snd3dSetDefaults(float rolloff, float minFactor, float maxFactor, float defaultScale) {
  EDASSERT(rolloff >= 0.0f && rolloff <= 10.0f);
  SndState& s = S();
  s.spatialUpdateDue = true;
  s.defaultDistance2 = maxFactor * maxFactor;
  float maxDistance = maxFactor * defaultScale;
  s.maxDistance2 = maxDistance * maxDistance;
  s.device->Set3dDefaults(rolloff, minFactor, maxFactor, defaultScale);
}

SndVec3 SndGetListenerPosition() { return S().listenerPos; }
SndVec3 SndGetListenerForward() { return S().listenerFwd; }
float SndGetMaxDistance2() { return S().maxDistance2; }
float SndGetDefaultDistance2() { return S().defaultDistance2; }
int SndListenerMoved() { return S().listenerMoved ? 1 : 0; }
int SndSpatialUpdateDue() { return S().spatialUpdateDue ? 1 : 0; }
void SndSetSpatialUpdateDue() { S().spatialUpdateDue = true; }

// ---- Variables and callbacks ----------------------------------------------------------------

// The program's own variables are always kept, however many scripts set.
static bool IsProgramVar(uint32_t id) {
  for (uint32_t v : {SND_VAR_MUSIC_AREA, SND_VAR_MAP, SND_VAR_MUSIC_STATE, SND_VAR_FASTBUF, SND_VAR_WINMM, SND_VAR_ASIO,
                     SND_VAR_STARTED})
    if (id == v) return true;
  return false;
}

void SndSetVar(uint32_t id, uint32_t value) {
  auto& vars = S().vars;
  auto it = vars.find(id);
  // A known id is updated even when the table is full; the limit applies to new ids only.
  if (it != vars.end()) {
    it->second = value;
  } else if (vars.size() < SND_MAX_VARS || IsProgramVar(id)) {
    vars.emplace(id, value);
  } else {  // scripts name the ids: a bad one must not grow the table without end
    LogMsg(2, "Sound variable %u dropped: %u variables already set", id, unsigned(SND_MAX_VARS));
    return;
  }
  if ((id == SND_VAR_MUSIC_AREA || id == SND_VAR_MAP) && s_sndMainHooks.musicPluginParam) {
    s_sndMainHooks.musicPluginParam(id, value);
  }
}

uint32_t SndGetVar(uint32_t id) {
  auto it = S().vars.find(id);
  // An unset variable reads as 0, the same as one set to 0.
  return it == S().vars.end() ? 0 : it->second;
}

uint32_t SndGetFixedVar() { return SndGetVar(SND_VAR_MUSIC_AREA); }
void SndSetMapVar(uint32_t value) { SndSetVar(SND_VAR_MAP, value); }

void SndMusicPlayVars(uint32_t area, uint32_t state) {
  SndSetVar(SND_VAR_MUSIC_AREA, area);
  SndSetVar(SND_VAR_MUSIC_STATE, state);
}

void SndRegisterCallback(SndCallbackProc proc, uint32_t id, uintptr_t userValue) {
  EDASSERT(proc);
  S().callbacks[id] = Callback{proc, userValue};
}

void SndUnregisterCallback(uint32_t id) { S().callbacks.erase(id); }

void SndInvokeCallback(uint32_t id) {
  auto it = S().callbacks.find(id);
  if (it == S().callbacks.end()) return;
  Callback cb = it->second;  // the callback may unregister itself
  cb.proc(cb.user);
}

uint32_t SndGetMusicPluginState() {
  return s_sndMainHooks.musicPluginState ? s_sndMainHooks.musicPluginState() : 0;
}

void SndInitCategories(const wchar* fileName) {
  if (s_sndMainHooks.loadCategories) s_sndMainHooks.loadCategories(fileName);
}

void SndInitEax(const wchar* fileName) {
  if (s_sndMainHooks.loadReverbPresets) s_sndMainHooks.loadReverbPresets(fileName);
}

// ---- Test seam --------------------------------------------------------------------------

void SndTestReset() {
  SndState& s = S();
  if (s.device != SndNullDevice()) SndShutdown();
  s.callbacks.clear();
  s.vars.clear();
  void* window = s.window;
  // Hooks live outside SndState, so modules stay registered through a reset; the window is put
  // back by hand.
  s = SndState();
  s.window = window;
}
