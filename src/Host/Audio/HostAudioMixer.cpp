// The software mixer: sounds, channels, linear-interpolation resampling,
// float mixing with saturation to 16-bit stereo, 3D attenuation and pan.
#include "Host/Audio/HostAudioInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

struct HaSound {
  HaSystem* system;
  uint32_t mode;
  int channels;
  int rate;
  uint32_t bytes;
  uint32_t frames;
  std::vector<int16_t> samples;  // interleaved; `bytes` of them are the sound's
  bool locked = false;
  uint32_t lockOffset = 0;
  uint32_t lockLength1 = 0;
  uint32_t lockLength2 = 0;
  std::vector<uint8_t> staging;  // what the lock holder writes

  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(samples.data()); }
};

namespace {

constexpr uint32_t kIndexBits = 12;  // HA_MAX_CHANNELS fits
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr uint32_t kGenerationMask = (1u << (32 - kIndexBits)) - 1;
constexpr uint32_t kMixChunkFrames = 1024;
constexpr float kMaxFrequency = 1000000.0f;
constexpr double kFixedOne = 4294967296.0;  // cursors are frames in 32.32 fixed point
constexpr float kFracScale = 1.0f / 4294967296.0f;

struct Channel {
  uint32_t generation = 0;
  HaSound* sound = nullptr;  // set while playing
  bool playing = false;
  bool paused = false;
  float volume = 1.0f;
  float frequency = 0.0f;
  float pan = 0.0f;
  int loopCount = 0;
  float minDistance = 1.0f;
  float maxDistance = 10000.0f;
  HaVector position = {0, 0, 0};
  uint64_t cursor = 0;
  uint32_t stoppedBytes = 0;  // the position once stopped
};

bool Finite(float v) { return std::isfinite(v); }
bool Finite(const HaVector& v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }
HaVector Sub(const HaVector& a, const HaVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const HaVector& a, const HaVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
HaVector Cross(const HaVector& a, const HaVector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

}  // namespace

struct HaSystem {
  std::mutex lock;
  HaOutputConfig config;
  std::vector<HaDriver> drivers;
  bool hostAcquired = false;
  int softwareChannels = 64;
  int32_t speakerMode = HA_SPEAKER_STEREO;
  uint32_t bufferFrames = 1024;
  int bufferCount = 4;
  int32_t outputType = 0;
  bool initialised = false;
  std::vector<Channel> channels;
  std::vector<HaSound*> sounds;
  HaVector listenerPosition = {0, 0, 0};
  HaVector listenerForward = {0, 0, 1};
  HaVector listenerUp = {0, 1, 0};
  float dopplerScale = 1.0f;
  float distanceFactor = 1.0f;
  float rolloffScale = 1.0f;
  std::vector<float> accum;
  std::vector<int16_t> quantum;
  std::unique_ptr<HaOutput> output;
};

namespace {

uint32_t ChannelBytes(const Channel& c) {
  if (!c.playing) return c.stoppedBytes;
  uint64_t frame = c.cursor >> 32;
  if (frame >= c.sound->frames) frame = c.sound->frames ? c.sound->frames - 1 : 0;
  return uint32_t(frame * uint32_t(c.sound->channels) * 2);
}

void StopChannel(Channel& c) {
  if (c.playing) c.stoppedBytes = ChannelBytes(c);
  c.playing = false;
  c.sound = nullptr;
}

Channel* FindChannel(HaSystem* s, HaChannelId id) {
  uint32_t index = id & kIndexMask, generation = id >> kIndexBits;
  if (generation == 0 || index >= s->channels.size()) return nullptr;
  Channel& c = s->channels[index];
  return c.generation == generation ? &c : nullptr;
}

// Runs `op` on the channel under the system's lock.
template <typename Op>
HaResult WithChannel(HaSystem* s, HaChannelId id, Op op) {
  if (!s) return HA_ERR_INVALID_PARAM;
  std::lock_guard<std::mutex> g(s->lock);
  Channel* c = FindChannel(s, id);
  if (!c) return HA_ERR_INVALID_HANDLE;
  return op(*c);
}

// The gains of a channel's left and right outputs.
void Gains(const HaSystem& s, const Channel& c, float* left, float* right) {
  float volume = c.volume, pan = c.pan;
  if (c.sound->mode & HA_SOUND_3D) {
    HaVector d = Sub(c.position, s.listenerPosition);
    float dist = std::sqrt(Dot(d, d));
    float clamped = std::clamp(dist, c.minDistance, c.maxDistance);
    volume *= c.minDistance / (c.minDistance + s.rolloffScale * (clamped - c.minDistance));
    HaVector side = Cross(s.listenerUp, s.listenerForward);  // points right
    float sideLength = std::sqrt(Dot(side, side));
    pan = dist > 1e-6f && sideLength > 1e-6f ? Dot(d, side) / (dist * sideLength) : 0.0f;
    pan = std::clamp(pan, -1.0f, 1.0f);
  }
  *left = volume * (pan > 0 ? 1.0f - pan : 1.0f);
  *right = volume * (pan < 0 ? 1.0f + pan : 1.0f);
}

// At the end of a pass: wraps for another one (true) or not.
bool NextPass(Channel& c) {
  if (!(c.sound->mode & HA_SOUND_LOOP) || c.loopCount == 0) return false;
  if (c.loopCount > 0) --c.loopCount;
  c.cursor %= uint64_t{c.sound->frames} << 32;
  return true;
}

// Adds frames [from, from + n) of the channel into acc: the cursor stays
// below the last frame, so the next frame is always inside the sound.
template <int kChannels>
void MixInside(const int16_t* src, uint64_t& cursor, uint64_t step, float gl, float gr,
               float* acc, uint32_t n) {
  if (step == (uint64_t{1} << 32) && (cursor & 0xFFFFFFFFu) == 0) {
    const int16_t* p = src + (cursor >> 32) * kChannels;
    for (uint32_t i = 0; i < n; ++i) {
      if (kChannels == 1) {
        float v = p[i];
        acc[2 * i] += v * gl;
        acc[2 * i + 1] += v * gr;
      } else {
        acc[2 * i] += float(p[2 * i]) * gl;
        acc[2 * i + 1] += float(p[2 * i + 1]) * gr;
      }
    }
    cursor += uint64_t{n} << 32;
    return;
  }
  uint64_t c = cursor;
  for (uint32_t i = 0; i < n; ++i, c += step) {
    const int16_t* p = src + (c >> 32) * kChannels;
    float t = float(uint32_t(c)) * kFracScale;
    if (kChannels == 1) {
      float v = p[0] + (p[1] - p[0]) * t;
      acc[2 * i] += v * gl;
      acc[2 * i + 1] += v * gr;
    } else {
      acc[2 * i] += (p[0] + (p[2] - p[0]) * t) * gl;
      acc[2 * i + 1] += (p[1] + (p[3] - p[1]) * t) * gr;
    }
  }
  cursor = c;
}

void MixChannel(const HaSystem& s, Channel& c, float* acc, uint32_t frames) {
  const HaSound& snd = *c.sound;
  const uint64_t count = snd.frames;
  if (count == 0) {
    StopChannel(c);
    return;
  }
  const int ch = snd.channels;
  const int16_t* src = snd.samples.data();
  const uint64_t step = uint64_t(double(c.frequency) / s.config.rate * kFixedOne + 0.5);
  float gl, gr;
  Gains(s, c, &gl, &gr);
  const uint64_t last = (count - 1) << 32;  // below it, the next frame is inside
  uint32_t done = 0;
  while (done < frames) {
    if ((c.cursor >> 32) >= count && !NextPass(c)) {
      StopChannel(c);
      return;
    }
    if (step == 0) break;  // a frequency of 0 holds the channel where it is
    if (c.cursor < last) {
      uint64_t fit = (last - c.cursor + step - 1) / step;
      uint32_t n = uint32_t(std::min<uint64_t>(fit, frames - done));
      if (ch == 1) {
        MixInside<1>(src, c.cursor, step, gl, gr, acc + 2 * done, n);
      } else {
        MixInside<2>(src, c.cursor, step, gl, gr, acc + 2 * done, n);
      }
      done += n;
      continue;
    }
    // The last frame leans towards the start when another pass follows.
    bool wraps = (snd.mode & HA_SOUND_LOOP) && c.loopCount != 0;
    const int16_t* a = src + (c.cursor >> 32) * ch;
    const int16_t* b = wraps ? src : a;
    float t = float(uint32_t(c.cursor)) * kFracScale;
    float l = a[0] + (b[0] - a[0]) * t;
    float r = ch == 1 ? l : a[1] + (b[1] - a[1]) * t;
    acc[2 * done] += l * gl;
    acc[2 * done + 1] += r * gr;
    c.cursor += step;
    ++done;
  }
}

void MixLocked(HaSystem& s, int16_t* out, uint32_t frames) {
  s.accum.resize(size_t{kMixChunkFrames} * 2);
  while (frames > 0) {
    uint32_t n = std::min(frames, kMixChunkFrames);
    float* acc = s.accum.data();
    std::fill(acc, acc + size_t{n} * 2, 0.0f);
    for (Channel& c : s.channels) {
      if (c.playing && !c.paused) MixChannel(s, c, acc, n);
    }
    for (uint32_t i = 0; i < n * 2; ++i) {
      float v = std::clamp(acc[i], -32768.0f, 32767.0f);
      out[i] = int16_t(std::lrint(v));
    }
    out += size_t{n} * 2;
    frames -= n;
  }
}

void Pull(void* user, int16_t* out, uint32_t frames) {
  auto* s = static_cast<HaSystem*>(user);
  std::lock_guard<std::mutex> g(s->lock);
  MixLocked(*s, out, frames);
}

HaResult BeforeInit(HaSystem* s) {
  if (!s) return HA_ERR_INVALID_PARAM;
  return s->initialised ? HA_ERR_INITIALIZED : HA_OK;
}

}  // namespace

const char* HaResultText(HaResult result) {
  switch (result) {
    case HA_OK: return "no error";
    case HA_ERR_INVALID_PARAM: return "invalid parameter";
    case HA_ERR_INVALID_HANDLE: return "invalid channel";
    case HA_ERR_CHANNEL_ALLOC: return "no free channel";
    case HA_ERR_UNINITIALIZED: return "system not started";
    case HA_ERR_INITIALIZED: return "system already started";
    case HA_ERR_ALREADY_LOCKED: return "sound already locked";
    case HA_ERR_NOT_LOCKED: return "sound not locked";
    case HA_ERR_OUTPUT_INIT: return "output could not open";
  }
  return "unknown error";
}

// ---- System ---------------------------------------------------------------------------

HaResult HaSystemCreate(HaSystem** system) {
  if (!system) return HA_ERR_INVALID_PARAM;
  auto* s = new HaSystem;
  s->config = HaGetOutputConfig();
  if (s->config.rate < 8000 || s->config.rate > 192000 || s->config.quantumFrames == 0) {
    delete s;
    *system = nullptr;
    return HA_ERR_INVALID_PARAM;
  }
  s->drivers = HaAudioHostAcquire(s->config, &s->hostAcquired);
  *system = s;
  return HA_OK;
}

HaResult HaSystemRelease(HaSystem* s) {
  if (!s) return HA_ERR_INVALID_PARAM;
  // The output's thread takes the lock to mix: close it without holding it.
  if (s->output) s->output->Close();
  s->output.reset();
  for (HaSound* sound : s->sounds) delete sound;
  if (s->hostAcquired) HaAudioHostRelease();
  delete s;
  return HA_OK;
}

HaResult HaSystemGetDriverCount(HaSystem* s, int* count) {
  if (!s || !count) return HA_ERR_INVALID_PARAM;
  *count = int(s->drivers.size());
  return HA_OK;
}

HaResult HaSystemGetDriverName(HaSystem* s, int driver, char* name, uint32_t nameChars) {
  if (!s || !name || nameChars == 0 || driver < 0 || size_t(driver) >= s->drivers.size()) {
    return HA_ERR_INVALID_PARAM;
  }
  const std::string& full = s->drivers[size_t(driver)].name;
  size_t n = std::min<size_t>(full.size(), std::min(nameChars, HA_DRIVER_NAME_CHARS) - 1);
  std::memcpy(name, full.data(), n);
  name[n] = '\0';
  return HA_OK;
}

HaResult HaSystemGetDriverCaps(HaSystem* s, int driver, HaDriverCaps* caps) {
  if (!s || !caps || driver < 0 || size_t(driver) >= s->drivers.size()) {
    return HA_ERR_INVALID_PARAM;
  }
  *caps = s->drivers[size_t(driver)].caps;
  return HA_OK;
}

HaResult HaSystemSetSoftwareChannels(HaSystem* s, int count) {
  if (HaResult r = BeforeInit(s)) return r;
  if (count < 0 || count > HA_MAX_CHANNELS) return HA_ERR_INVALID_PARAM;
  s->softwareChannels = count;
  return HA_OK;
}

HaResult HaSystemSetSpeakerMode(HaSystem* s, int32_t mode) {
  if (HaResult r = BeforeInit(s)) return r;
  if (mode < HA_SPEAKER_RAW || mode > HA_SPEAKER_7POINT1) return HA_ERR_INVALID_PARAM;
  s->speakerMode = mode;
  return HA_OK;
}

HaResult HaSystemSetBuffers(HaSystem* s, uint32_t frames, int count) {
  if (HaResult r = BeforeInit(s)) return r;
  if (frames < 64 || frames > HA_MAX_BUFFER_FRAMES || count < 2 || count > HA_MAX_BUFFER_COUNT) {
    return HA_ERR_INVALID_PARAM;
  }
  s->bufferFrames = frames;
  s->bufferCount = count;
  return HA_OK;
}

HaResult HaSystemSetOutputType(HaSystem* s, int32_t type) {
  if (HaResult r = BeforeInit(s)) return r;
  if (type < 0) return HA_ERR_INVALID_PARAM;
  s->outputType = type;
  return HA_OK;
}

HaResult HaSystemGetSoftwareChannels(HaSystem* s, int* count) {
  if (!s || !count) return HA_ERR_INVALID_PARAM;
  *count = s->softwareChannels;
  return HA_OK;
}

HaResult HaSystemGetSpeakerMode(HaSystem* s, int32_t* mode) {
  if (!s || !mode) return HA_ERR_INVALID_PARAM;
  *mode = s->speakerMode;
  return HA_OK;
}

HaResult HaSystemGetBuffers(HaSystem* s, uint32_t* frames, int* count) {
  if (!s || !frames || !count) return HA_ERR_INVALID_PARAM;
  *frames = s->bufferFrames;
  *count = s->bufferCount;
  return HA_OK;
}

HaResult HaSystemGetOutputType(HaSystem* s, int32_t* type) {
  if (!s || !type) return HA_ERR_INVALID_PARAM;
  *type = s->outputType;
  return HA_OK;
}

HaResult HaSystemInit(HaSystem* s, int channels, uint32_t) {
  if (HaResult r = BeforeInit(s)) return r;
  if (channels < 1 || channels > HA_MAX_CHANNELS) return HA_ERR_INVALID_PARAM;
  s->channels.assign(size_t(channels), Channel{});
  s->quantum.resize(size_t{s->config.quantumFrames} * 2);
  s->output = HaMakeOutput(s->config, s->bufferFrames, uint32_t(s->bufferCount), Pull, s);
  if (!s->output || !s->output->Open()) {
    s->output.reset();
    s->channels.clear();
    return HA_ERR_OUTPUT_INIT;
  }
  std::lock_guard<std::mutex> g(s->lock);
  s->initialised = true;
  return HA_OK;
}

HaResult HaSystemUpdate(HaSystem* s) {
  if (!s) return HA_ERR_INVALID_PARAM;
  std::unique_lock<std::mutex> g(s->lock);
  if (!s->initialised) return HA_ERR_UNINITIALIZED;
  if (s->output->PullsItself()) return HA_OK;
  MixLocked(*s, s->quantum.data(), s->config.quantumFrames);
  s->output->Write(s->quantum.data(), s->config.quantumFrames);
  return HA_OK;
}

HaResult HaSystemGetOutputRate(HaSystem* s, uint32_t* rate) {
  if (!s || !rate) return HA_ERR_INVALID_PARAM;
  *rate = s->config.rate;
  return HA_OK;
}

HaResult HaSystemGetHardwareChannels(HaSystem* s, int* count2d, int* count3d) {
  if (!s) return HA_ERR_INVALID_PARAM;
  if (count2d) *count2d = 0;
  if (count3d) *count3d = 0;
  return HA_OK;
}

HaResult HaSystemSet3dSettings(HaSystem* s, float dopplerScale, float distanceFactor,
                               float rolloffScale) {
  if (!s || !(dopplerScale >= 0) || !(distanceFactor > 0) || !(rolloffScale >= 0) ||
      !Finite(dopplerScale) || !Finite(distanceFactor) || !Finite(rolloffScale)) {
    return HA_ERR_INVALID_PARAM;
  }
  std::lock_guard<std::mutex> g(s->lock);
  s->dopplerScale = dopplerScale;
  s->distanceFactor = distanceFactor;
  s->rolloffScale = rolloffScale;
  return HA_OK;
}

HaResult HaSystemSetListener(HaSystem* s, int listener, const HaVector* position,
                             const HaVector* velocity, const HaVector* forward,
                             const HaVector* up) {
  if (!s || listener != 0) return HA_ERR_INVALID_PARAM;
  for (const HaVector* v : {position, velocity, forward, up}) {
    if (v && !Finite(*v)) return HA_ERR_INVALID_PARAM;
  }
  std::lock_guard<std::mutex> g(s->lock);
  if (position) s->listenerPosition = *position;
  if (forward) s->listenerForward = *forward;
  if (up) s->listenerUp = *up;
  return HA_OK;
}

HaResult HaSystemCreateSound(HaSystem* s, uint32_t mode, int channels, int rate, uint32_t bytes,
                             const void* data, HaSound** sound) {
  if (!sound) return HA_ERR_INVALID_PARAM;
  *sound = nullptr;
  if (!s || (channels != 1 && channels != 2) || rate < 1 || rate > 1000000 || bytes == 0 ||
      bytes > HA_MAX_SOUND_BYTES ||
      (mode & ~(HA_SOUND_3D | HA_SOUND_LOOP)) != 0) {
    return HA_ERR_INVALID_PARAM;
  }
  auto* snd = new HaSound{};
  snd->system = s;
  snd->mode = mode;
  snd->channels = channels;
  snd->rate = rate;
  snd->bytes = bytes;
  snd->frames = bytes / (uint32_t(channels) * 2);
  // One spare sample past the end so odd byte counts stay inside.
  snd->samples.assign(size_t{bytes} / 2 + 1, 0);
  if (data) std::memcpy(snd->Bytes(), data, bytes);
  std::lock_guard<std::mutex> g(s->lock);
  s->sounds.push_back(snd);
  *sound = snd;
  return HA_OK;
}

HaResult HaSystemPlaySound(HaSystem* s, HaSound* sound, bool paused, HaChannelId* channel) {
  if (channel) *channel = 0;
  if (!s || !sound || !channel || sound->system != s) return HA_ERR_INVALID_PARAM;
  std::lock_guard<std::mutex> g(s->lock);
  if (!s->initialised) return HA_ERR_UNINITIALIZED;
  auto it = std::find_if(s->channels.begin(), s->channels.end(),
                         [](const Channel& c) { return !c.playing; });
  if (it == s->channels.end()) return HA_ERR_CHANNEL_ALLOC;
  uint32_t generation = (it->generation + 1) & kGenerationMask;
  if (generation == 0) generation = 1;
  Channel& c = *it;
  c = Channel{};
  c.generation = generation;
  c.sound = sound;
  c.playing = true;
  c.paused = paused;
  c.frequency = float(sound->rate);
  c.loopCount = (sound->mode & HA_SOUND_LOOP) ? -1 : 0;
  *channel = (generation << kIndexBits) | uint32_t(it - s->channels.begin());
  return HA_OK;
}

// ---- Sounds ---------------------------------------------------------------------------

HaResult HaSoundRelease(HaSound* sound) {
  if (!sound) return HA_ERR_INVALID_PARAM;
  HaSystem* s = sound->system;
  std::lock_guard<std::mutex> g(s->lock);
  for (Channel& c : s->channels) {
    if (c.sound == sound) StopChannel(c);
  }
  s->sounds.erase(std::remove(s->sounds.begin(), s->sounds.end(), sound), s->sounds.end());
  delete sound;
  return HA_OK;
}

HaResult HaSoundGetLength(HaSound* sound, uint32_t* bytes) {
  if (!sound || !bytes) return HA_ERR_INVALID_PARAM;
  *bytes = sound->bytes;
  return HA_OK;
}

HaResult HaSoundLock(HaSound* sound, uint32_t offset, uint32_t length, void** ptr1, void** ptr2,
                     uint32_t* length1, uint32_t* length2) {
  if (!sound || !ptr1 || !ptr2 || !length1 || !length2) return HA_ERR_INVALID_PARAM;
  *ptr1 = *ptr2 = nullptr;
  *length1 = *length2 = 0;
  if (offset >= sound->bytes || length == 0 || length > sound->bytes) return HA_ERR_INVALID_PARAM;
  std::lock_guard<std::mutex> g(sound->system->lock);
  if (sound->locked) return HA_ERR_ALREADY_LOCKED;
  uint32_t first = std::min(length, sound->bytes - offset);
  uint32_t second = length - first;
  sound->staging.resize(length);
  std::memcpy(sound->staging.data(), sound->Bytes() + offset, first);
  std::memcpy(sound->staging.data() + first, sound->Bytes(), second);
  sound->locked = true;
  sound->lockOffset = offset;
  sound->lockLength1 = first;
  sound->lockLength2 = second;
  *ptr1 = sound->staging.data();
  *length1 = first;
  if (second) {
    *ptr2 = sound->staging.data() + first;
    *length2 = second;
  }
  return HA_OK;
}

HaResult HaSoundUnlock(HaSound* sound, void* ptr1, void* ptr2, uint32_t length1,
                       uint32_t length2) {
  if (!sound) return HA_ERR_INVALID_PARAM;
  std::lock_guard<std::mutex> g(sound->system->lock);
  if (!sound->locked) return HA_ERR_NOT_LOCKED;
  uint8_t* stage = sound->staging.data();
  if (ptr1 != stage || (ptr2 && ptr2 != stage + sound->lockLength1)) return HA_ERR_INVALID_PARAM;
  std::memcpy(sound->Bytes() + sound->lockOffset, stage, std::min(length1, sound->lockLength1));
  if (ptr2) {
    std::memcpy(sound->Bytes(), stage + sound->lockLength1, std::min(length2, sound->lockLength2));
  }
  sound->locked = false;
  return HA_OK;
}

// ---- Channels -------------------------------------------------------------------------

HaResult HaChannelStop(HaSystem* s, HaChannelId id) {
  return WithChannel(s, id, [](Channel& c) {
    StopChannel(c);
    return HA_OK;
  });
}

HaResult HaChannelSetPaused(HaSystem* s, HaChannelId id, bool paused) {
  return WithChannel(s, id, [&](Channel& c) {
    c.paused = paused;
    return HA_OK;
  });
}

HaResult HaChannelGetPaused(HaSystem* s, HaChannelId id, bool* paused) {
  if (!paused) return HA_ERR_INVALID_PARAM;
  return WithChannel(s, id, [&](Channel& c) {
    *paused = c.paused;
    return HA_OK;
  });
}

HaResult HaChannelSetVolume(HaSystem* s, HaChannelId id, float volume) {
  if (std::isnan(volume)) return HA_ERR_INVALID_PARAM;
  return WithChannel(s, id, [&](Channel& c) {
    c.volume = std::clamp(volume, 0.0f, 1.0f);
    return HA_OK;
  });
}

HaResult HaChannelGetVolume(HaSystem* s, HaChannelId id, float* volume) {
  if (!volume) return HA_ERR_INVALID_PARAM;
  return WithChannel(s, id, [&](Channel& c) {
    *volume = c.volume;
    return HA_OK;
  });
}

HaResult HaChannelSetFrequency(HaSystem* s, HaChannelId id, float frequency) {
  if (!(frequency >= 0.0f && frequency <= kMaxFrequency)) return HA_ERR_INVALID_PARAM;
  return WithChannel(s, id, [&](Channel& c) {
    c.frequency = frequency;
    return HA_OK;
  });
}

HaResult HaChannelGetFrequency(HaSystem* s, HaChannelId id, float* frequency) {
  if (!frequency) return HA_ERR_INVALID_PARAM;
  return WithChannel(s, id, [&](Channel& c) {
    *frequency = c.frequency;
    return HA_OK;
  });
}

HaResult HaChannelSetPan(HaSystem* s, HaChannelId id, float pan) {
  if (std::isnan(pan)) return HA_ERR_INVALID_PARAM;
  return WithChannel(s, id, [&](Channel& c) {
    c.pan = std::clamp(pan, -1.0f, 1.0f);
    return HA_OK;
  });
}

HaResult HaChannelSetLoopCount(HaSystem* s, HaChannelId id, int count) {
  if (count < -1) return HA_ERR_INVALID_PARAM;
  return WithChannel(s, id, [&](Channel& c) {
    c.loopCount = count;
    return HA_OK;
  });
}

HaResult HaChannelSet3dMinMaxDistance(HaSystem* s, HaChannelId id, float minDistance,
                                      float maxDistance) {
  if (!(minDistance > 0.0f) || !(maxDistance >= minDistance) || !Finite(maxDistance)) {
    return HA_ERR_INVALID_PARAM;
  }
  return WithChannel(s, id, [&](Channel& c) {
    c.minDistance = minDistance;
    c.maxDistance = maxDistance;
    return HA_OK;
  });
}

HaResult HaChannelSet3dAttributes(HaSystem* s, HaChannelId id, const HaVector* position,
                                  const HaVector* velocity) {
  if ((position && !Finite(*position)) || (velocity && !Finite(*velocity))) {
    return HA_ERR_INVALID_PARAM;
  }
  return WithChannel(s, id, [&](Channel& c) {
    if (position) c.position = *position;
    return HA_OK;
  });
}

HaResult HaChannelIsPlaying(HaSystem* s, HaChannelId id, bool* playing) {
  if (!playing) return HA_ERR_INVALID_PARAM;
  *playing = false;
  return WithChannel(s, id, [&](Channel& c) {
    *playing = c.playing;
    return HA_OK;
  });
}

HaResult HaChannelGetPosition(HaSystem* s, HaChannelId id, uint32_t* bytes) {
  if (!bytes) return HA_ERR_INVALID_PARAM;
  *bytes = 0;
  return WithChannel(s, id, [&](Channel& c) {
    *bytes = ChannelBytes(c);
    return HA_OK;
  });
}
