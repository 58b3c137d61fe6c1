// The software-mixer output device: sounds and channels of the host's mixer
// behind the device interface. The game thread and the decode thread both use
// it, so every mixer call is made under one lock.
#include "Engine/Sound/SndApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Host/Audio/HostAudioApi.h"
#include "Main/EdApi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

constexpr uint32_t kSndFModDevNameChars = 48;
// One number serves both the software channel count and the count passed to HaSystemInit.
constexpr int kChannels = 128;
constexpr uint32_t kBufferFrames = 1024;
constexpr uint32_t kZeroBytes = 1411200;  // 8 s of 16-bit stereo at 44.1 kHz
constexpr int32_t kOutputWinMm = 7;
constexpr int32_t kOutputAsio = 10;
constexpr float kSndFModDevDistanceFactor = 0.0254f;  // world units are inches
const char kPrimaryDriver[] = "Primary Sound Driver";
const char* const kSndFModDevReverbNames[] = {"None", "EAX 1", "EAX 2", "EAX 3", "EAX 4", "EAX 5"};

// State shared by the whole function table. SndFModDevStart sets system last, so a non-null system
// means a start that fully succeeded. FShutdown clears only that pointer; the settings stay for
// the next start.
struct SndFModDevState {
  HaSystem* system = nullptr;
  uint32_t epoch = 0;  // counts systems, so sounds outliving theirs are noticed
  char name[kSndFModDevNameChars] = "Unknown Device";
  char vendor[kSndFModDevNameChars] = "Unknown Vendor";
  int driverCount = 0;
  int hw2d = 0;
  int hw3d = 0;
  uint32_t speakerLayout = SND_SPEAKERS_STEREO;
  // The detected level is what the driver offers; reverbLevel is what callers are told, limited by
  // reverbCap. An EAX 4 driver under the default cap of 3 reports 3.
  uint32_t reverbDetected = 0;
  uint32_t reverbLevel = 0;
  uint32_t reverbCap = 3;
  uint32_t option = 0;
  // Both factors are multiplied by a sound's scale to give its distances: with these defaults 0.15
  // * 600 = 90 and 15 * 600 = 9000.
  float minFactor = 0.15f;
  float maxFactor = 15.0f;
  float defaultScale = 600.0f;
  float rolloff = 1.0f;
  bool infoAdded = false;
};

std::mutex s_lock;  // around every mixer call
SndFModDevState s_sndFModDevState;
const uint8_t s_zero[kZeroBytes] = {};

// One mixer sound shared by a voice and its duplicates. refs counts the voices that point here,
// and epoch tells which system made the sound, as the sound goes with its system.
struct SoundRef {
  uint32_t refs;
  uint32_t epoch;
  HaSound* sound;
};

// refs counts the holders of this voice, apart from the sound's own count. channel is 0 until
// FPlay gets one and can go stale, so the mixer is given it only after Current has passed.
struct SndFModVoice : SndVoice {
  uint32_t refs;
  SoundRef* sound;
  HaChannelId channel;
};

SndFModVoice* FModVoice(SndVoice* voice) { return static_cast<SndFModVoice*>(voice); }

// Both run under s_lock.
void DropSound(SoundRef* ref) {
  if (--ref->refs > 0) return;
  // A sound made by an earlier system went with it.
  if (s_sndFModDevState.system && ref->epoch == s_sndFModDevState.epoch) HaSoundRelease(ref->sound);
  delete ref;
}

// Both tests are needed. FShutdown leaves epoch alone, so a voice of system 1 still matches then
// and only the null system rejects it; after a restart the epoch is 2 and the number rejects it.
bool Current(const SndFModVoice* v) { return s_sndFModDevState.system && v->sound->epoch == s_sndFModDevState.epoch; }

void FAddRef(SndVoice* voice) {
  SndFModVoice* v = FModVoice(voice);
  EDASSERT(v);
  std::lock_guard<std::mutex> g(s_lock);
  ++v->refs;
}

// Makes a mixer sound and the first voice on it, with no channel yet. Null data means silence
// taken from s_zero, hence the size limit. Returns null when no system runs or the mixer refuses
// the sound.
SndVoice* FCreateSound(uint32_t flags, const SndWaveFormat* format, uint32_t bytes,
                       const void* data) {
  EDASSERT(format);
  if (!data) {
    EDASSERTMSG(bytes <= kZeroBytes, "FModDev: an empty sound larger than its zero buffer");
    data = s_zero;
  }
  uint32_t mode = 0;
  if (flags & SND_PLAY_3D) mode |= HA_SOUND_3D;
  if (flags & (SND_PLAY_LOOP | SND_PLAY_TIMED | SND_PLAY_STREAM)) mode |= HA_SOUND_LOOP;
  std::lock_guard<std::mutex> g(s_lock);
  HaSound* sound = nullptr;
  if (!s_sndFModDevState.system ||
      HaSystemCreateSound(s_sndFModDevState.system, mode, format->channels, int(format->samplesPerSec),
                          bytes, data, &sound) != HA_OK) {
    return nullptr;
  }
  return new SndFModVoice{{}, 1, new SoundRef{1, s_sndFModDevState.epoch, sound}, 0};
}

// Leaves live voices allocated. They are no longer Current, so calls on them skip the mixer, and
// their last FRelease still frees the memory. A second shutdown returns early.
void FShutdown() {
  std::lock_guard<std::mutex> g(s_lock);
  if (!s_sndFModDevState.system) return;
  HaSystemRelease(s_sndFModDevState.system);
  s_sndFModDevState.system = nullptr;
}

// The new voice shares the sound but has its own channel, so both can play at once. A duplicate of
// a stale voice is stale too, as the epoch belongs to the shared sound.
SndVoice* FDuplicate(SndVoice* voice) {
  SndFModVoice* v = FModVoice(voice);
  EDASSERT(v);
  std::lock_guard<std::mutex> g(s_lock);
  ++v->sound->refs;
  return new SndFModVoice{{}, 1, v->sound, 0};
}

int FZero() { return 0; }
uint32_t FNone() { return 0; }
const char* FName() { return s_sndFModDevState.name; }
const char* FVendor() { return s_sndFModDevState.vendor; }
uint32_t FReverbLevel() { return s_sndFModDevState.reverbLevel; }
uint32_t F2dVoices() { return uint32_t(s_sndFModDevState.hw2d); }
uint32_t F3dVoices() { return uint32_t(s_sndFModDevState.hw3d); }
uint32_t FSpeakerLayout() { return s_sndFModDevState.speakerLayout; }

// Returns 1 only when the mixer gave a position. A voice without a live channel writes 0, so only
// the result tells it from a sound at its start.
int FGetPosition(SndVoice* voice, uint32_t* position) {
  SndFModVoice* v = FModVoice(voice);
  EDASSERT(v);
  std::lock_guard<std::mutex> g(s_lock);
  uint32_t bytes = 0;
  bool ok = v->channel && Current(v) &&
            HaChannelGetPosition(s_sndFModDevState.system, v->channel, &bytes) == HA_OK;
  if (position) *position = bytes;
  return ok ? 1 : 0;
}

uint32_t ReverbFromFlags(uint32_t flags) {
  // Highest level first, because a driver may set several of these flags: EAX 2 and EAX 3 together
  // give 3.
  if (flags & HA_CAPS_REVERB_EAX4) return 4;
  if (flags & HA_CAPS_REVERB_EAX3) return 3;
  if (flags & HA_CAPS_REVERB_EAX2) return 2;
  return 0;
}

uint32_t LayoutFromSpeakerMode(int32_t mode) {
  switch (mode) {
    case HA_SPEAKER_SURROUND: return SND_SPEAKERS_SURROUND;
    case HA_SPEAKER_5POINT1: return SND_SPEAKERS_5_1;
    case HA_SPEAKER_7POINT1: return SND_SPEAKERS_7_1;
    default: return SND_SPEAKERS_STEREO;
  }
}

bool SameCaps(const HaDriverCaps& a, const HaDriverCaps& b) {
  return a.flags == b.flags && a.minFrequency == b.minFrequency &&
         a.maxFrequency == b.maxFrequency && a.speakerMode == b.speakerMode;
}

// Names the device after the first driver whose capabilities equal the
// primary driver's, and takes the reverb level from it.
void ReadDrivers(HaSystem* sys) {
  SndFModDevState& s = s_sndFModDevState;
  s.driverCount = 0;
  HaSystemGetDriverCount(sys, &s.driverCount);
  // Stands until the primary driver is met, so a driver listed before it is compared with these
  // values instead.
  HaDriverCaps reference = {0, 0, 0, HA_SPEAKER_STEREO};
  const HaDriverCaps* matched = nullptr;
  HaDriverCaps found{};
  for (int i = 0; i < s.driverCount; ++i) {
    char name[HA_DRIVER_NAME_CHARS];
    HaDriverCaps caps{};
    if (HaSystemGetDriverName(sys, i, name, sizeof name) != HA_OK ||
        HaSystemGetDriverCaps(sys, i, &caps) != HA_OK) {
      continue;
    }
    if (std::strcmp(name, kPrimaryDriver) == 0) {
      reference = caps;
    } else if (!matched && SameCaps(caps, reference)) {
      size_t n = std::min(std::strlen(name), sizeof s.name - 1);
      std::memcpy(s.name, name, n);
      s.name[n] = '\0';
      found = caps;
      matched = &found;
    }
  }
  if (!matched) return;
  s.reverbDetected = ReverbFromFlags(matched->flags);
  // The cap is applied only here, so a new FSetMaxReverbLevel value shows after the next start.
  s.reverbLevel = std::min(s.reverbDetected, s.reverbCap);
}

// More buffers guard against dropouts, fewer cut delay. An emulated driver gets 10 even with the
// fast-buffer variable set; that variable comes next, then quality. Quality 2 gives 6 buffers of
// 1024 frames, 6144 in all.
uint32_t BufferCount(uint32_t driverFlags) {
  if (driverFlags & HA_CAPS_EMULATED) return 10;
  if (SndGetVar(SND_VAR_FASTBUF)) return 4;
  switch (SndGetQuality()) {
    case 0:
    case 1: return 8;
    case 2: return 6;
    default: return 4;
  }
}

// Runs under s_lock; false on any failure, leaving no system behind.
bool SndFModDevStart() {
  SndFModDevState& s = s_sndFModDevState;
  HaSystem* sys = nullptr;
  if (!SndGetWindow() || HaSystemCreate(&sys) != HA_OK) return false;
  ReadDrivers(sys);
  HaDriverCaps driver0{};
  bool ok = HaSystemSetSoftwareChannels(sys, kChannels) == HA_OK &&
            HaSystemGetDriverCaps(sys, 0, &driver0) == HA_OK;
  if (ok) {
    s.speakerLayout = LayoutFromSpeakerMode(driver0.speakerMode);
    ok = HaSystemSetSpeakerMode(sys, s.option ? HA_SPEAKER_STEREO : driver0.speakerMode) ==
             HA_OK &&
         HaSystemSetBuffers(sys, kBufferFrames, int(BufferCount(driver0.flags))) == HA_OK;
  }
  // Comes after the general buffer setup, so its count of 10 replaces BufferCount's. WinMM wins if
  // both variables are set.
  if (ok && SndGetVar(SND_VAR_WINMM)) {
    ok = HaSystemSetOutputType(sys, kOutputWinMm) == HA_OK &&
         HaSystemSetBuffers(sys, kBufferFrames, 10) == HA_OK;
  } else if (ok && SndGetVar(SND_VAR_ASIO)) {
    ok = HaSystemSetOutputType(sys, kOutputAsio) == HA_OK;
  }
  ok = ok && HaSystemInit(sys, kChannels, 0) == HA_OK &&
       HaSystemGetHardwareChannels(sys, &s.hw2d, &s.hw3d) == HA_OK;
  if (!ok) {
    HaSystemRelease(sys);
    return false;
  }
  s.system = sys;
  ++s.epoch;
  if (!s.infoAdded) {
    s.infoAdded = true;
    char text[256];
    std::snprintf(text, sizeof text,
                  "3D channels  = %i\r\n2D channels  = %i\r\nEAX support  = %s\r\n"
                  "Device count = %i\r\n",
                  s.hw3d, s.hw2d, kSndFModDevReverbNames[s.reverbDetected], s.driverCount);
    EdAddCrashText("DirectSound Device Info", text);
  }
  return true;
}

int FInit() {
  bool ok;
  {
    std::lock_guard<std::mutex> g(s_lock);
    // A second start replaces the running system; voices of the first go quiet.
    if (s_sndFModDevState.system) HaSystemRelease(s_sndFModDevState.system);
    // Cleared before the attempt: SndFModDevStart writes system only on success, and a failure
    // would otherwise leave the released pointer in place.
    s_sndFModDevState.system = nullptr;
    ok = SndFModDevStart();
  }
  // Without a device the host has said the game goes on silent.
  if (!ok && !HaAudioNoDevice()) LogMsg(2, "Unable to initialize FMod.");
  return ok ? 1 : 0;
}

// The lock covers only the call, not the time until FUnlock, so the caller writes to the returned
// memory outside it. A stale voice sets the outputs that were asked for to null and 0.
int FLock(SndVoice* voice, uint32_t offset, uint32_t bytes, void** p1, uint32_t* s1, void** p2,
          uint32_t* s2) {
  SndFModVoice* v = FModVoice(voice);
  EDASSERT(v);
  void* q1 = nullptr;
  void* q2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  bool ok;
  {
    std::lock_guard<std::mutex> g(s_lock);
    ok = Current(v) &&
         HaSoundLock(v->sound->sound, offset, bytes, &q1, &q2, &n1, &n2) == HA_OK;
  }
  if (p1) *p1 = q1;
  if (s1) *s1 = n1;
  if (p2) *p2 = q2;
  if (s2) *s2 = n2;
  return ok ? 1 : 0;
}

void FUnlock(SndVoice* voice, void* p1, uint32_t s1, void* p2, uint32_t s2) {
  SndFModVoice* v = FModVoice(voice);
  EDASSERT(v);
  std::lock_guard<std::mutex> g(s_lock);
  if (Current(v)) HaSoundUnlock(v->sound->sound, p1, p2, s1, s2);
}

// Acts on the current channel and is not remembered: before FPlay it has no effect, and FPlay sets
// its own volume. Values are clamped, so +300 is treated as 0.
void FSetVolume(SndVoice* voice, int32_t millibels) {
  SndFModVoice* v = FModVoice(voice);
  EDASSERT(v);
  float gain = SndMillibelsToGain(std::clamp(millibels, SND_SILENT_MB, 0));
  std::lock_guard<std::mutex> g(s_lock);
  if (v->channel && Current(v)) HaChannelSetVolume(s_sndFModDevState.system, v->channel, gain);
}

// Starts the sound paused, sets volume, loop, pan, pitch and 3D placement on the new channel, then
// lets it run, so nothing is heard with default settings. A stale voice or a refused play is not
// reported.
void FPlay(const SndVoiceDesc* desc, const SndWaveFormat* format, SndVoice* voice) {
  SndFModVoice* v = FModVoice(voice);
  EDASSERT(v);
  EDASSERT(desc && format);
  {
    std::lock_guard<std::mutex> g(s_lock);
    if (!Current(v)) return;
    // A voice plays on one channel: a replay starts it afresh.
    if (v->channel) HaChannelStop(s_sndFModDevState.system, v->channel);
    v->channel = 0;
    HaChannelId channel = 0;
    if (HaSystemPlaySound(s_sndFModDevState.system, v->sound->sound, true, &channel) != HA_OK) return;
    v->channel = channel;
  }
  // FSetVolume takes s_lock itself and std::mutex is not recursive, so the block above has to end
  // first.
  FSetVolume(v, desc->finalMb);
  std::lock_guard<std::mutex> g(s_lock);
  // The lock was open in between, so another thread may have replaced the system or replayed the
  // voice.
  if (!Current(v) || !v->channel) return;
  HaSystem* sys = s_sndFModDevState.system;
  HaChannelId ch = v->channel;
  const uint32_t flags = desc->flags;
  if (flags & (SND_PLAY_LOOP | SND_PLAY_STREAM)) HaChannelSetLoopCount(sys, ch, -1);
  if (flags & SND_PLAY_PAN) HaChannelSetPan(sys, ch, desc->pan);
  if (flags & SND_PLAY_PITCH) {
    // pitch is a factor on the recorded rate: 0.5 on 44100 plays at 22050.
    HaChannelSetFrequency(sys, ch, float(format->samplesPerSec) * desc->pitch);
  }
  if (flags & SND_PLAY_3D) {
    float scale = (flags & SND_PLAY_OWN_SCALE) ? desc->distanceScale : s_sndFModDevState.defaultScale;
    HaChannelSet3dMinMaxDistance(sys, ch, s_sndFModDevState.minFactor * scale, s_sndFModDevState.maxFactor * scale);
    const HaVector position = {desc->position.x, desc->position.y, desc->position.z};
    const HaVector still = {0, 0, 0};
    HaChannelSet3dAttributes(sys, ch, &position, &still);
  }
  HaChannelSetPaused(sys, ch, false);
}

int FIsPlaying(SndVoice* voice) {
  SndFModVoice* v = FModVoice(voice);
  EDASSERT(v);
  std::lock_guard<std::mutex> g(s_lock);
  bool playing = false;
  if (v->channel && Current(v)) HaChannelIsPlaying(s_sndFModDevState.system, v->channel, &playing);
  return playing ? 1 : 0;
}

// Current reads the sound's epoch, so the channel is stopped before DropSound can delete that
// record, and the voice goes last. Duplicates keep the shared sound alive.
void FRelease(SndVoice* voice) {
  SndFModVoice* v = FModVoice(voice);
  EDASSERT(v);
  std::lock_guard<std::mutex> g(s_lock);
  if (--v->refs > 0) return;
  if (v->channel && Current(v)) HaChannelStop(s_sndFModDevState.system, v->channel);
  DropSound(v->sound);
  delete v;
}

void FSetMaxReverbLevel(uint32_t level) { s_sndFModDevState.reverbCap = level; }
void FUintNothing(uint32_t) {}
// Read only by SndFModDevStart, so it must be set before FInit; a running device needs a restart
// to pick it up.
void FSetOption(uint32_t value) { s_sndFModDevState.option = value; }

// Needs a started device. The stored factors reach a sound when FPlay computes its distances, so
// channels already playing keep theirs; rolloff goes to the mixer at once.
void FSet3dDefaults(float rolloff, float minFactor, float maxFactor, float defaultScale) {
  std::lock_guard<std::mutex> g(s_lock);
  EDASSERTMSG(s_sndFModDevState.system, "FModDev: 3D defaults without a started device");
  s_sndFModDevState.rolloff = rolloff;
  s_sndFModDevState.minFactor = minFactor;
  s_sndFModDevState.maxFactor = maxFactor;
  s_sndFModDevState.defaultScale = defaultScale;
  HaSystemSet3dSettings(s_sndFModDevState.system, 1.0f, kSndFModDevDistanceFactor, rolloff);
}

void FNothing() {}

void FStopLooping(SndVoice* voice) {
  SndFModVoice* v = FModVoice(voice);
  EDASSERT(v);
  std::lock_guard<std::mutex> g(s_lock);
  if (v->channel && Current(v)) HaChannelSetLoopCount(s_sndFModDevState.system, v->channel, 0);
}

void FUpdate() {
  std::lock_guard<std::mutex> g(s_lock);
  if (s_sndFModDevState.system) HaSystemUpdate(s_sndFModDevState.system);
}

void FSetFrequency(SndVoice* voice, uint32_t samplesPerSec) {
  SndFModVoice* v = FModVoice(voice);
  EDASSERT(v);
  std::lock_guard<std::mutex> g(s_lock);
  if (v->channel && Current(v)) {
    HaChannelSetFrequency(s_sndFModDevState.system, v->channel, float(samplesPerSec));
  }
}

void FSetListener(const SndVec3* position, const SndVec3* forward) {
  EDASSERT(position && forward);
  const HaVector pos = {position->x, position->y, position->z};
  const HaVector fwd = {forward->x, forward->y, forward->z};
  const HaVector still = {0, 0, 0};
  const HaVector up = {0, 0, -1};
  std::lock_guard<std::mutex> g(s_lock);
  if (s_sndFModDevState.system) HaSystemSetListener(s_sndFModDevState.system, 0, &pos, &still, &fwd, &up);
}

void FListenerReverb(const SndReverbPreset*) {}

void FSetPan(SndVoice* voice, float pan) {
  SndFModVoice* v = FModVoice(voice);
  EDASSERT(v);
  std::lock_guard<std::mutex> g(s_lock);
  if (v->channel && Current(v)) HaChannelSetPan(s_sndFModDevState.system, v->channel, pan);
}

void FSetPosition(SndVoice* voice, const SndVec3* position) {
  SndFModVoice* v = FModVoice(voice);
  EDASSERT(v && position);
  const HaVector pos = {position->x, position->y, position->z};
  const HaVector still = {0, 0, 0};
  std::lock_guard<std::mutex> g(s_lock);
  if (v->channel && Current(v)) HaChannelSet3dAttributes(s_sndFModDevState.system, v->channel, &pos, &still);
}

void FVoiceReverb(SndVoice* v, const SndSourceReverbProps*) { EDASSERT(v); }

// Filled by position, so the order must match the members of SndDevice. F2dVoices and F3dVoices
// have the same type and could be swapped without a compile error.
SndDevice s_fmod = {
    FAddRef,      FCreateSound, FShutdown,    FDuplicate,     FZero,         FNone,
    FName,        FReverbLevel, F2dVoices,    F3dVoices,      FGetPosition,  FSpeakerLayout,
    FVendor,      FInit,        FLock,        FPlay,          FIsPlaying,    FRelease,
    FSetMaxReverbLevel, FUintNothing, FSetOption, FSet3dDefaults, FNothing, FStopLooping,
    FUpdate,      FSetFrequency, FSetListener, FListenerReverb, FSetPan,     FSetPosition,
    FVoiceReverb, FSetVolume,   FUnlock,
};

// Runs during static initialisation and enters the factory in the hook table. Without it
// MakeDevice in SndMain.cpp returns null and this device never starts.
const bool s_sndFModDevFilled = [] {
  SndGetHooks()->fmodDevice = SndFModDevice;
  return true;
}();

}  // namespace

SndDevice* SndFModDevice() { return &s_fmod; }

void SndFModTestReset() {
  FShutdown();
  std::lock_guard<std::mutex> g(s_lock);
  uint32_t epoch = s_sndFModDevState.epoch;
  s_sndFModDevState = SndFModDevState{};
  // Carried over so old voices stay stale. If it went back to 0, the next system would be number 1
  // and a voice left from the first system would pass Current.
  s_sndFModDevState.epoch = epoch;
}

HaSystem* SndFModTestSystem() {
  std::lock_guard<std::mutex> g(s_lock);
  return s_sndFModDevState.system;
}
