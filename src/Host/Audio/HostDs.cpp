// Buffers, listener and property sets over the software mixer. A secondary
// buffer is a mixer sound (shared by its duplicates) and, while it plays, one
// mixer channel; its volume, pan, frequency and 3D settings are kept here and
// applied whenever it starts. One lock guards the layer; mixer calls made
// under it take the mixer's own lock after it.
#include "Host/Audio/HostDsApi.h"

#include "Base/rtl/ByteReaderApi.h"
#include "Host/Audio/HostAudioApi.h"
#include "Host/Audio/HostAudioInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

// The sound behind a buffer and its duplicates. `refs` counts the HdsBuffers pointing here;
// ReleaseSecondary drops the sound with the last of them.
struct SharedData {
  uint32_t refs;
  HaSound* sound;
  uint32_t bytes;
  HdsWaveFormat format;
};

// Setters change either the live copy or the pending one in HdsBuffer. The huge default maximum
// means a buffer made to mute at that distance stays audible until a limit is set.
struct Place3d {
  float position[3] = {0, 0, 0};
  float minDistance = 1.0f;
  float maxDistance = 1e9f;
};

// Orientation holds the front vector and then the top vector, by default looking along +z with +y
// up.
struct ListenerState {
  float position[3] = {0, 0, 0};
  float orientation[6] = {0, 0, 1, 0, 1, 0};
  float distanceFactor = 1.0f;
  float rolloffFactor = 1.0f;
};

// A planned result for one operation: let `skip` calls through, then return `result` for `count`
// calls. A count of 0 means nothing is planned.
struct Injection {
  HdsResult result = HDS_OK;
  uint32_t count = 0;
  uint32_t skip = 0;
};

}  // namespace

struct HdsDevice {
  HaSystem* system = nullptr;
  uint32_t coopLevel = 0;
  uint32_t speakerConfig = HDS_SPEAKER_STEREO;
  HdsBuffer* primary = nullptr;  // the one primary buffer, while it lives
  ListenerState listener;
  ListenerState pendingListener;
  bool listenerPending = false;
  bool released = false;  // by its owner, while buffers still use its mixer
};

struct HdsBuffer {
  HdsDevice* device = nullptr;
  uint32_t refs = 1;
  uint32_t flags = 0;
  bool primary = false;
  // Primary buffer.
  HdsWaveFormat format{};
  bool playing = false;
  bool listenerTaken = false;
  // Secondary buffers.
  SharedData* data = nullptr;
  // 0 means no channel. A nonzero id may belong to a channel that has ended, so ask ChannelPlaying
  // before relying on it.
  HaChannelId channel = 0;
  bool looping = false;
  // Set by HdsLoseBuffers on each buffer separately, duplicates included, and cleared by
  // HdsBufferRestore.
  bool lost = false;
  int32_t volume = 0;
  int32_t pan = 0;
  uint32_t frequency = 0;  // 0: the format's
  Place3d place;
  Place3d pending;
  bool placePending = false;
};

// Holds one reference on the primary buffer, which in turn keeps the device's memory alive even
// after HdsRelease.
struct HdsListener {
  HdsBuffer* primary;
};

struct HdsPropertySet {
  HdsBuffer* buffer;
};

namespace {

// Not recursive: a function that holds it must not call a public Hds function that takes it, nor
// run a caller's callback.
std::mutex s_lock;
HdsConfig s_hostDsConfig;
Injection s_injections[HDS_OP_COUNT];
HdsStats s_stats{};
std::vector<HdsDevice*> s_devices;
std::vector<HdsBuffer*> s_buffers;  // secondary buffers alive
std::vector<HdsPropertyRecord> s_records;

const HdsGuid kNullGuid{};

// Runs under s_lock: the injected result for one call of `op`, or HDS_OK.
HdsResult Injected(HdsOp op) {
  // With skip 1 and count 2, the first call passes, the next two get the result and later ones
  // pass again. A count of 0xFFFFFFFF is not used up, so it repeats until replaced.
  Injection& in = s_injections[op];
  if (in.count == 0) return HDS_OK;
  if (in.skip > 0) {
    --in.skip;
    return HDS_OK;
  }
  if (in.count != 0xFFFFFFFFu) --in.count;
  return in.result;
}

// Converts hundredths of a decibel to a linear gain: 0 gives 1.0 and -2000 gives 0.1. The minimum
// means silence, so it gives exactly 0 instead of a tiny gain.
float GainOf(int32_t millibels) {
  return millibels <= HDS_VOLUME_MIN ? 0.0f : std::pow(10.0f, float(millibels) / 2000.0f);
}

// Accepts 16-bit PCM with one or two channels only; null is refused too, so callers can pass the
// pointer on unchecked.
bool ValidFormat(const HdsWaveFormat* f) {
  return f && f->formatTag == 1 && (f->channels == 1 || f->channels == 2) &&
         f->bitsPerSample == 16 && f->samplesPerSec >= 100 && f->samplesPerSec <= 200000 &&
         f->blockAlign == f->channels * 2;
}

// Runs under s_lock.
bool ChannelPlaying(const HdsBuffer* b) {
  bool playing = false;
  return b->channel && HaChannelIsPlaying(b->device->system, b->channel, &playing) == HA_OK &&
         playing;
}

// The mixer holds a sound at its maximum distance's level beyond it; buffers
// made to mute there are silenced here whenever they or the listener move.
bool MutedByDistance(const HdsBuffer* b) {
  if ((b->flags & (HDS_BUF_CTRL3D | HDS_BUF_MUTE3DATMAXDISTANCE)) !=
      (HDS_BUF_CTRL3D | HDS_BUF_MUTE3DATMAXDISTANCE)) {
    return false;
  }
  const float* l = b->device->listener.position;
  const float dx = b->place.position[0] - l[0], dy = b->place.position[1] - l[1],
              dz = b->place.position[2] - l[2];
  // Compares squares to avoid a root, and the limit itself is still heard: with a maximum of 100,
  // an offset of (60, 80, 0) gives 10000 and plays, while (60, 81, 0) gives 10161 and is muted.
  return dx * dx + dy * dy + dz * dz > b->place.maxDistance * b->place.maxDistance;
}

// The one place that sends a volume to the mixer, so the distance mute cannot be undone by a plain
// volume change. Without a channel the stored volume waits for the next start.
void ApplyVolume(const HdsBuffer* b) {
  if (!b->channel) return;
  HaChannelSetVolume(b->device->system, b->channel,
                     MutedByDistance(b) ? 0.0f : GainOf(b->volume));
}

void ApplyPlace(const HdsBuffer* b) {
  if (!b->channel || !(b->flags & HDS_BUF_CTRL3D)) return;
  const HaVector p = {b->place.position[0], b->place.position[1], b->place.position[2]};
  // The setters check each distance alone, so the minimum may exceed the maximum; the mixer is
  // then given the minimum for both.
  HaChannelSet3dMinMaxDistance(b->device->system, b->channel, b->place.minDistance,
                               std::max(b->place.maxDistance, b->place.minDistance));
  HaChannelSet3dAttributes(b->device->system, b->channel, &p, nullptr);
  // A move can cross the maximum distance, so the mute has to be decided again.
  ApplyVolume(b);
}

// Brings a newly started channel up to the buffer's stored settings; HdsBufferPlay calls it while
// the channel is still paused. A frequency of 0 leaves the rate the sound was created with.
void ApplyAll(const HdsBuffer* b) {
  HaSystem* sys = b->device->system;
  ApplyVolume(b);
  if (b->frequency) HaChannelSetFrequency(sys, b->channel, float(b->frequency));
  if (!(b->flags & HDS_BUF_CTRL3D)) HaChannelSetPan(sys, b->channel, float(b->pan) / 10000.0f);
  ApplyPlace(b);
}

void ApplyListener(HdsDevice* d) {
  const ListenerState& l = d->listener;
  const HaVector pos = {l.position[0], l.position[1], l.position[2]};
  const HaVector fwd = {l.orientation[0], l.orientation[1], l.orientation[2]};
  const HaVector top = {l.orientation[3], l.orientation[4], l.orientation[5]};
  HaSystemSetListener(d->system, 0, &pos, nullptr, &fwd, &top);
  // The mixer takes the inverse of the distance factor: 0.5 here is passed on as 2.0.
  HaSystemSet3dSettings(d->system, 1.0f, l.distanceFactor > 0 ? 1.0f / l.distanceFactor : 1.0f,
                        l.rolloffFactor);
  s_stats.distanceFactor = l.distanceFactor;
  s_stats.rolloffFactor = l.rolloffFactor;
  std::copy(l.position, l.position + 3, s_stats.listenerPosition);
  std::copy(l.orientation, l.orientation + 6, s_stats.listenerOrientation);
  // Moving the listener changes each buffer's distance, so buffers that mute at their maximum may
  // have to go silent or come back.
  for (HdsBuffer* b : s_buffers) {
    if (b->device == d) ApplyVolume(b);
  }
}

void ReleaseSecondary(HdsBuffer* b);

// Runs under s_lock once the last reference is gone. The buffer leaves s_buffers or the device's
// `primary` before the check below, so it does not count itself as still in use.
void FreeBuffer(HdsBuffer* b) {
  HdsDevice* d = b->device;
  if (b->primary) {
    d->primary = nullptr;
  } else {
    ReleaseSecondary(b);
  }
  delete b;
  // A device its owner released goes once nothing of it is left.
  if (d->released && !d->primary &&
      std::none_of(s_buffers.begin(), s_buffers.end(),
                   [&](const HdsBuffer* o) { return o->device == d; })) {
    // Safe only here, after the last buffer has released its sound into this mixer; `d` must not
    // be touched afterwards.
    HaSystemRelease(d->system);
    delete d;
  }
}

// Stops the channel before the sound under it can go. The hardware voice is given back for each
// buffer, while the shared sound goes only with its last user.
void ReleaseSecondary(HdsBuffer* b) {
  if (b->channel) HaChannelStop(b->device->system, b->channel);
  if (b->flags & HDS_BUF_LOCHARDWARE) --s_stats.hardwareInUse;
  if (--b->data->refs == 0) {
    HaSoundRelease(b->data->sound);
    delete b->data;
  }
  s_buffers.erase(std::find(s_buffers.begin(), s_buffers.end(), b));
  --s_stats.buffers;
}

// Runs under s_lock: a new secondary buffer on `data` with the placement in
// `flags`, or an error when hardware voices are used up.
HdsResult NewSecondary(HdsDevice* d, uint32_t flags, SharedData* data, HdsBuffer** out) {
  // Each buffer takes its own voice, duplicates too: with hardwareVoices at 2, a third hardware
  // buffer is refused until one is released.
  if (flags & HDS_BUF_LOCHARDWARE) {
    if (s_stats.hardwareInUse >= s_hostDsConfig.hardwareVoices) return HDS_ERR_ALLOCATED;
    ++s_stats.hardwareInUse;
  } else {
    // Neither placement asked for means software, so HdsBufferGetCaps reports one of the two.
    flags |= HDS_BUF_LOCSOFTWARE;
  }
  auto* b = new HdsBuffer();
  b->device = d;
  b->flags = flags;
  b->data = data;
  // Taken only once nothing can fail any more, so after an error the count is unchanged and a
  // caller with new data still owns it.
  ++data->refs;
  s_buffers.push_back(b);
  ++s_stats.buffers;
  *out = b;
  return HDS_OK;
}

// Reads one entry of a version block: 16-bit key length, key, 32-bit value
// length, value. False at the end or on a short block.
bool NextEntry(ByteReader& in, std::string* key, const uint8_t** value, uint32_t* valueBytes) {
  // Works on a copy of the reader and stores it back only after a whole entry, so a failed read
  // leaves the caller's position and outputs untouched.
  ByteReader at = in;
  uint32_t keyLen = 0, n = 0;
  const uint8_t* k = nullptr;
  const uint8_t* v = nullptr;
  if (!at.U16(&keyLen) || keyLen == 0 || !(k = at.Take(keyLen)) || !at.U32(&n) ||
      !(v = at.Take(n))) {
    return false;
  }
  key->assign(reinterpret_cast<const char*>(k), keyLen);
  *value = v;
  *valueBytes = n;
  in = at;
  return true;
}

// The writing side of NextEntry, with both lengths low byte first: a 300-byte key starts with
// 0x2C, 0x01.
void PutEntry(std::vector<uint8_t>& out, const std::string& key, const void* value,
              uint32_t bytes) {
  out.push_back(uint8_t(key.size()));
  out.push_back(uint8_t(key.size() >> 8));
  out.insert(out.end(), key.begin(), key.end());
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(bytes >> (8 * i)));
  const auto* v = static_cast<const uint8_t*>(value);
  out.insert(out.end(), v, v + bytes);
}

// Configured outputs win. Otherwise the host's audio is started just long enough to read a name
// and released again. When no device is found there is still one output, with an empty
// description.
std::vector<HdsOutput> OutputsLocked() {
  if (!s_hostDsConfig.outputs.empty()) return s_hostDsConfig.outputs;
  bool acquired = false;
  std::vector<HaDriver> drivers = HaAudioHostAcquire(HaGetOutputConfig(), &acquired);
  if (acquired) HaAudioHostRelease();
  // Index 0 is the generic driver entry, so the real device's name is at 1. The id must stay the
  // same as in DefaultIdLocked.
  HdsOutput only{{0x1, 0, 0, {}}, drivers.size() > 1 ? drivers[1].name : "", ""};
  return {only};
}

HdsGuid DefaultIdLocked() {
  return s_hostDsConfig.outputs.empty() ? HdsGuid{0x1, 0, 0, {}} : s_hostDsConfig.defaultId;
}

}  // namespace

// Each device and buffer starts with one owner, and handles for the listener and property sets add
// references to their buffer.
const HdsGuid HDS_ALG_DEFAULT = {0, 0, 0, {0, 0, 0, 0xC0, 0, 0, 0, 0}};
const HdsGuid HDS_ALG_NO_VIRTUALIZATION = {
    0xC241333F, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};

bool operator==(const HdsGuid& a, const HdsGuid& b) {
  return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
         std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

// ---- Device ------------------------------------------------------------------------------

HdsResult HdsCreate(const HdsGuid* guid, HdsDevice** device) {
  if (!device) return HDS_ERR_INVALIDPARAM;
  *device = nullptr;
  std::lock_guard<std::mutex> g(s_lock);
  if (s_hostDsConfig.noDevice) return HDS_ERR_NODRIVER;
  if (HdsResult r = Injected(HDS_OP_CREATE)) return r;
  if (guid && !(*guid == kNullGuid)) {
    std::vector<HdsOutput> outs = OutputsLocked();
    if (std::none_of(outs.begin(), outs.end(), [&](const HdsOutput& o) { return o.guid == *guid; }))
      return HDS_ERR_NODRIVER;
  }
  HaSystem* sys = nullptr;
  if (HaSystemCreate(&sys) != HA_OK) return HDS_ERR_OUTOFMEMORY;
  if (HaSystemSetSoftwareChannels(sys, int(s_hostDsConfig.channels)) != HA_OK ||
      HaSystemInit(sys, int(s_hostDsConfig.channels), 0) != HA_OK) {
    // The system exists even though its setup failed, so it has to be released here.
    HaSystemRelease(sys);
    return HDS_ERR_NODRIVER;
  }
  auto* d = new HdsDevice{};
  d->system = sys;
  d->speakerConfig = s_hostDsConfig.speakerConfig;
  s_stats.speakerConfig = d->speakerConfig;
  // HdsTestSystem takes the last entry, so the order of creation matters.
  s_devices.push_back(d);
  *device = d;
  return HDS_OK;
}

// Buffers outlive their device here. While any exist, the device is only marked released, and
// FreeBuffer deletes it with the last one; without them it goes at once.
void HdsRelease(HdsDevice* d) {
  if (!d) return;
  std::lock_guard<std::mutex> g(s_lock);
  // Buffers still held by callers stay valid objects but go quiet.
  for (HdsBuffer* b : s_buffers) {
    if (b->device == d && b->channel) {
      HaChannelStop(d->system, b->channel);
      // Forgetting the channel keeps later volume or position calls from reaching a stopped one.
      b->channel = 0;
    }
  }
  s_devices.erase(std::find(s_devices.begin(), s_devices.end(), d));
  bool used = d->primary || std::any_of(s_buffers.begin(), s_buffers.end(),
                                        [&](const HdsBuffer* b) { return b->device == d; });
  // The mixer system goes with the device unless buffers still own sounds in it.
  if (!used) {
    HaSystemRelease(d->system);
    delete d;
  } else {
    d->released = true;
  }
}

HdsResult HdsGetCaps(HdsDevice* d, HdsCaps* caps) {
  if (!d || !caps) return HDS_ERR_INVALIDPARAM;
  std::lock_guard<std::mutex> g(s_lock);
  uint32_t max = s_hostDsConfig.hardwareVoices;
  // hardwareVoices can be lowered while buffers hold voices; the test keeps the unsigned
  // difference from wrapping, so 2 allowed with 3 in use reports 0 free.
  uint32_t free = max > s_stats.hardwareInUse ? max - s_stats.hardwareInUse : 0;
  *caps = HdsCaps{max, free, max, free};
  return HDS_OK;
}

HdsResult HdsGetSpeakerConfig(HdsDevice* d, uint32_t* config) {
  if (!d || !config) return HDS_ERR_INVALIDPARAM;
  std::lock_guard<std::mutex> g(s_lock);
  *config = d->speakerConfig;
  return HDS_OK;
}

// Only kept and reported back; the mixer is not told.
HdsResult HdsSetSpeakerConfig(HdsDevice* d, uint32_t config) {
  if (!d) return HDS_ERR_INVALIDPARAM;
  std::lock_guard<std::mutex> g(s_lock);
  d->speakerConfig = config;
  s_stats.speakerConfig = config;
  return HDS_OK;
}

// The window only has to be non-null. A priority request uses up a general injection first and
// asks for the priority one only if that passed, so tests can refuse priority alone and let the
// normal level succeed.
HdsResult HdsSetCooperativeLevel(HdsDevice* d, void* window, uint32_t level) {
  if (!d || !window || (level != HDS_COOP_NORMAL && level != HDS_COOP_PRIORITY)) {
    return HDS_ERR_INVALIDPARAM;
  }
  std::lock_guard<std::mutex> g(s_lock);
  if (HdsResult r = Injected(HDS_OP_COOPERATIVE)) return r;
  if (level == HDS_COOP_PRIORITY) {
    if (HdsResult r = Injected(HDS_OP_COOPERATIVE_PRIORITY)) return r;
  }
  d->coopLevel = level;
  s_stats.coopLevel = level;
  return HDS_OK;
}

// The description's size tells its version. Checks come before anything is allocated, and only
// successful creations are added to s_stats.created; duplicates are not.
HdsResult HdsCreateBuffer(HdsDevice* d, const HdsBufferDesc* desc, HdsBuffer** buffer) {
  if (!buffer) return HDS_ERR_INVALIDPARAM;
  *buffer = nullptr;
  if (!d || !desc || (desc->size != HDS_DESC_SIZE && desc->size != HDS_DESC_SIZE_OLD)) {
    return HDS_ERR_INVALIDPARAM;
  }
  std::lock_guard<std::mutex> g(s_lock);
  // With acceptsNewDescription off, the newer size is refused and a caller has to try again with
  // HDS_DESC_SIZE_OLD.
  if (desc->size == HDS_DESC_SIZE && !s_hostDsConfig.acceptsNewDescription) return HDS_ERR_INVALIDPARAM;
  const uint32_t flags = desc->flags;
  if ((flags & HDS_BUF_LOCHARDWARE) && (flags & HDS_BUF_LOCSOFTWARE)) return HDS_ERR_INVALIDPARAM;
  if (flags & HDS_BUF_PRIMARY) {
    // The primary buffer has no data of its own, and its format is set later through
    // HdsBufferSetFormat.
    if (desc->bytes != 0 || desc->format) return HDS_ERR_INVALIDPARAM;
    if (HdsResult r = Injected(HDS_OP_CREATE_PRIMARY)) return r;
    if (flags & HDS_BUF_CTRL3D) {
      if (HdsResult r = Injected(HDS_OP_CREATE_PRIMARY_3D)) return r;
    }
    // One primary per device: the second request fails until the first is fully released,
    // including the references its listeners hold.
    if (d->primary) return HDS_ERR_ALLOCATED;
    auto* b = new HdsBuffer();
  b->device = d;
    b->primary = true;
    b->flags = flags;
    // 16-bit stereo at 22050 Hz: 4 bytes a frame give the 88200 bytes a second.
    b->format = {1, 2, 22050, 88200, 4, 16};
    d->primary = b;
    s_stats.created.push_back({desc->size, flags, desc->algorithm3d});
    *buffer = b;
    return HDS_OK;
  }
  // A 3D buffer must be mono and cannot also have pan control, since its place decides how it is
  // spread over the speakers.
  if (!ValidFormat(desc->format) || desc->bytes < 4 || desc->bytes > HA_MAX_SOUND_BYTES ||
      ((flags & HDS_BUF_CTRL3D) && desc->format->channels != 1) ||
      ((flags & HDS_BUF_CTRL3D) && (flags & HDS_BUF_CTRLPAN))) {
    return HDS_ERR_INVALIDPARAM;
  }
  if (HdsResult r = Injected(HDS_OP_CREATE_BUFFER)) return r;
  const HdsWaveFormat& f = *desc->format;
  // The sound is always made able to loop; each HdsBufferPlay then chooses with the channel's loop
  // count.
  uint32_t mode = HA_SOUND_LOOP | ((flags & HDS_BUF_CTRL3D) ? HA_SOUND_3D : 0);
  HaSound* sound = nullptr;
  if (HaSystemCreateSound(d->system, mode, f.channels, int(f.samplesPerSec), desc->bytes, nullptr,
                          &sound) != HA_OK) {
    return HDS_ERR_OUTOFMEMORY;
  }
  // Starts at 0 references because NewSecondary adds the first. If that fails, both the sound and
  // this record are still ours to free.
  auto* data = new SharedData{0, sound, desc->bytes, f};
  HdsResult r = NewSecondary(d, flags, data, buffer);
  if (r != HDS_OK) {
    HaSoundRelease(sound);
    delete data;
    return r;
  }
  s_stats.created.push_back({desc->size, flags, desc->algorithm3d});
  return HDS_OK;
}

// The copy shares the sound data, so writing through one buffer is heard in the other, but it has
// its own channel and settings.
HdsResult HdsDuplicateBuffer(HdsDevice* d, HdsBuffer* source, HdsBuffer** buffer) {
  if (!buffer) return HDS_ERR_INVALIDPARAM;
  *buffer = nullptr;
  if (!d || !source || source->primary || source->device != d) return HDS_ERR_INVALIDPARAM;
  std::lock_guard<std::mutex> g(s_lock);
  if (HdsResult r = Injected(HDS_OP_DUPLICATE)) return r;
  HdsBuffer* b = nullptr;
  // A hardware source needs another free voice, so duplicating can fail with HDS_ERR_ALLOCATED.
  // The software flag is put back by NewSecondary.
  uint32_t flags = source->flags & ~HDS_BUF_LOCSOFTWARE;
  if (HdsResult r = NewSecondary(d, flags, source->data, &b)) return r;
  // Takes the settings in force. Deferred 3D changes not yet committed, the lost state and
  // playback stay with the source.
  b->volume = source->volume;
  b->pan = source->pan;
  b->frequency = source->frequency;
  b->place = source->place;
  *buffer = b;
  return HDS_OK;
}

// Copies the list and calls back without the lock, so the callback may use this layer, for
// instance to create a device. Returning false ends the listing early but is not an error.
HdsResult HdsEnumerate(HdsEnumProc proc, void* user) {
  if (!proc) return HDS_ERR_INVALIDPARAM;
  std::vector<HdsOutput> outs;
  {
    std::lock_guard<std::mutex> g(s_lock);
    outs = OutputsLocked();
  }
  for (const HdsOutput& o : outs) {
    if (!proc(&o.guid, o.description.c_str(), o.module.c_str(), user)) break;
  }
  return HDS_OK;
}

HdsResult HdsGetDefaultPlaybackId(HdsGuid* guid) {
  if (!guid) return HDS_ERR_INVALIDPARAM;
  std::lock_guard<std::mutex> g(s_lock);
  *guid = DefaultIdLocked();
  return HDS_OK;
}

// ---- Buffers -----------------------------------------------------------------------------

uint32_t HdsBufferAddRef(HdsBuffer* b) {
  if (!b) return 0;
  std::lock_guard<std::mutex> g(s_lock);
  return ++b->refs;
}

// At 0 the buffer is gone on return, and so is its device if that was released earlier and this
// was its last buffer.
uint32_t HdsBufferRelease(HdsBuffer* b) {
  if (!b) return 0;
  std::lock_guard<std::mutex> g(s_lock);
  uint32_t left = --b->refs;
  if (left == 0) FreeBuffer(b);
  return left;
}

HdsResult HdsBufferGetCaps(HdsBuffer* b, HdsBufferCaps* caps) {
  if (!b || !caps) return HDS_ERR_INVALIDPARAM;
  std::lock_guard<std::mutex> g(s_lock);
  *caps = HdsBufferCaps{b->flags, b->primary ? 0 : b->data->bytes};
  return HDS_OK;
}

// Valid for the primary only and needs the priority level. The format is recorded for
// HdsBufferGetFormat and the statistics; the mixer keeps its own.
HdsResult HdsBufferSetFormat(HdsBuffer* b, const HdsWaveFormat* format) {
  if (!b || !b->primary || !ValidFormat(format)) return HDS_ERR_INVALIDPARAM;
  std::lock_guard<std::mutex> g(s_lock);
  if (HdsResult r = Injected(HDS_OP_SET_FORMAT)) return r;
  if (b->device->coopLevel < HDS_COOP_PRIORITY) return HDS_ERR_PRIOLEVELNEEDED;
  b->format = *format;
  s_stats.primaryFormat = *format;
  return HDS_OK;
}

HdsResult HdsBufferGetFormat(HdsBuffer* b, HdsWaveFormat* format) {
  if (!b || !format) return HDS_ERR_INVALIDPARAM;
  std::lock_guard<std::mutex> g(s_lock);
  *format = b->primary ? b->format : b->data->format;
  return HDS_OK;
}

// The primary has no channel, so playing it only sets state. A secondary buffer keeps a channel
// that is still live, and calling again merely updates looping and resumes it; otherwise a new
// channel is started.
HdsResult HdsBufferPlay(HdsBuffer* b, uint32_t flags) {
  if (!b) return HDS_ERR_INVALIDPARAM;
  std::lock_guard<std::mutex> g(s_lock);
  if (HdsResult r = Injected(HDS_OP_PLAY)) return r;
  const bool looping = (flags & HDS_PLAY_LOOPING) != 0;
  if (b->primary) {
    b->playing = true;
    s_stats.primaryPlaying = true;
    s_stats.primaryLooping = looping;
    return HDS_OK;
  }
  if (b->lost) return HDS_ERR_BUFFERLOST;
  HaSystem* sys = b->device->system;
  b->looping = looping;
  if (!ChannelPlaying(b)) {
    if (b->channel) HaChannelStop(sys, b->channel);
    b->channel = 0;
    HaChannelId ch = 0;
    // Starts paused so that volume, rate, pan and place are set before the first sample is heard;
    // the last call below lets it run.
    if (HaSystemPlaySound(sys, b->data->sound, true, &ch) != HA_OK) return HDS_ERR_ALLOCATED;
    b->channel = ch;
    ApplyAll(b);
  }
  // -1 repeats without end and 0 plays through once. Set on each call, so playing a running buffer
  // again can switch looping on or off.
  HaChannelSetLoopCount(sys, b->channel, looping ? -1 : 0);
  HaChannelSetPaused(sys, b->channel, false);
  return HDS_OK;
}

HdsResult HdsBufferStop(HdsBuffer* b) {
  if (!b) return HDS_ERR_INVALIDPARAM;
  std::lock_guard<std::mutex> g(s_lock);
  if (b->primary) {
    b->playing = false;
    s_stats.primaryPlaying = false;
  } else if (b->channel) {
    // Pausing instead of stopping keeps the channel and its position, from which a later
    // HdsBufferPlay can resume.
    HaChannelSetPaused(b->device->system, b->channel, true);
  }
  return HDS_OK;
}

HdsResult HdsBufferGetStatus(HdsBuffer* b, uint32_t* status) {
  if (!b || !status) return HDS_ERR_INVALIDPARAM;
  std::lock_guard<std::mutex> g(s_lock);
  *status = 0;
  if (HdsResult r = Injected(HDS_OP_STATUS)) return r;
  if (b->primary) {
    *status = b->playing ? HDS_STATUS_PLAYING : 0;
    return HDS_OK;
  }
  bool paused = false;
  // A paused channel has to be ruled out separately, because HdsBufferStop leaves the channel in
  // place.
  bool playing = ChannelPlaying(b) &&
                 HaChannelGetPaused(b->device->system, b->channel, &paused) == HA_OK && !paused;
  // Looping is reported only together with playing, although b->looping keeps its value after a
  // stop.
  if (playing) *status |= HDS_STATUS_PLAYING | (b->looping ? HDS_STATUS_LOOPING : 0);
  if (b->lost) *status |= HDS_STATUS_BUFFERLOST;
  return HDS_OK;
}

// The play and write positions are the same, and both are 0 before the buffer has had a channel.
// Either pointer may be null.
HdsResult HdsBufferGetCurrentPosition(HdsBuffer* b, uint32_t* play, uint32_t* write) {
  if (!b || b->primary) return HDS_ERR_INVALIDPARAM;
  std::lock_guard<std::mutex> g(s_lock);
  uint32_t bytes = 0;
  if (b->channel) HaChannelGetPosition(b->device->system, b->channel, &bytes);
  if (play) *play = bytes;
  if (write) *write = bytes;
  return HDS_OK;
}

// The range may run past the end of the buffer and continue at its start, which gives two parts.
// The outputs are cleared before anything can fail, so a caller never sees old pointers after an
// error.
HdsResult HdsBufferLock(HdsBuffer* b, uint32_t offset, uint32_t bytes, void** ptr1,
                        uint32_t* bytes1, void** ptr2, uint32_t* bytes2) {
  if (!b || b->primary || !ptr1 || !bytes1) return HDS_ERR_INVALIDPARAM;
  std::lock_guard<std::mutex> g(s_lock);
  *ptr1 = nullptr;
  *bytes1 = 0;
  if (ptr2) *ptr2 = nullptr;
  if (bytes2) *bytes2 = 0;
  if (HdsResult r = Injected(HDS_OP_LOCK)) return r;
  if (b->lost) return HDS_ERR_BUFFERLOST;
  void* q2 = nullptr;
  uint32_t n2 = 0;
  HaResult hr = HaSoundLock(b->data->sound, offset, bytes, ptr1, &q2, bytes1, &n2);
  if (hr != HA_OK) return hr == HA_ERR_ALREADY_LOCKED ? HDS_ERR_GENERIC : HDS_ERR_INVALIDPARAM;
  if (n2 && !ptr2) {  // the caller cannot take the wrapped part
    // The lock has already been granted, so it must be closed here or the next one would be
    // refused as already locked. Zero counts say that nothing was written.
    HaSoundUnlock(b->data->sound, *ptr1, q2, 0, 0);
    *ptr1 = nullptr;
    *bytes1 = 0;
    return HDS_ERR_INVALIDPARAM;
  }
  if (ptr2) *ptr2 = q2;
  if (bytes2) *bytes2 = n2;
  return HDS_OK;
}

HdsResult HdsBufferUnlock(HdsBuffer* b, void* ptr1, uint32_t bytes1, void* ptr2,
                          uint32_t bytes2) {
  if (!b || b->primary) return HDS_ERR_INVALIDPARAM;
  std::lock_guard<std::mutex> g(s_lock);
  // Kept instead of returned at once, because the sound must be unlocked either way.
  HdsResult injected = Injected(HDS_OP_UNLOCK);
  // An injected refusal still closes the lock, so later locks work.
  HaResult hr = HaSoundUnlock(b->data->sound, ptr1, ptr2, injected ? 0 : bytes1,
                              injected ? 0 : bytes2);
  if (injected) return injected;
  return hr == HA_OK ? HDS_OK : HDS_ERR_INVALIDPARAM;
}

// Clears this buffer's lost mark and counts the call; the sound data is not touched.
HdsResult HdsBufferRestore(HdsBuffer* b) {
  if (!b) return HDS_ERR_INVALIDPARAM;
  std::lock_guard<std::mutex> g(s_lock);
  b->lost = false;
  ++s_stats.restores;
  return HDS_OK;
}

// Accepts attenuation only, from HDS_VOLUME_MIN up to 0. The value is kept even with no channel,
// and ApplyAll uses it at the next start.
HdsResult HdsBufferSetVolume(HdsBuffer* b, int32_t millibels) {
  if (!b || b->primary || !(b->flags & HDS_BUF_CTRLVOLUME) || millibels > 0 ||
      millibels < HDS_VOLUME_MIN) {
    return HDS_ERR_INVALIDPARAM;
  }
  std::lock_guard<std::mutex> g(s_lock);
  b->volume = millibels;
  ApplyVolume(b);
  return HDS_OK;
}

HdsResult HdsBufferSetFrequency(HdsBuffer* b, uint32_t samplesPerSec) {
  if (!b || b->primary || !(b->flags & HDS_BUF_CTRLFREQUENCY) ||
      (samplesPerSec != 0 && (samplesPerSec < 100 || samplesPerSec > 200000))) {
    return HDS_ERR_INVALIDPARAM;
  }
  std::lock_guard<std::mutex> g(s_lock);
  b->frequency = samplesPerSec;
  if (b->channel) {
    // 0 asks for the format's own rate, which must be sent explicitly because the running channel
    // may still have an earlier one.
    float hz = float(samplesPerSec ? samplesPerSec : b->data->format.samplesPerSec);
    HaChannelSetFrequency(b->device->system, b->channel, hz);
  }
  return HDS_OK;
}

HdsResult HdsBufferSetPan(HdsBuffer* b, int32_t pan) {
  if (!b || b->primary || !(b->flags & HDS_BUF_CTRLPAN) || pan < HDS_PAN_LEFT ||
      pan > HDS_PAN_RIGHT) {
    return HDS_ERR_INVALIDPARAM;
  }
  std::lock_guard<std::mutex> g(s_lock);
  b->pan = pan;
  // The mixer wants -1 to 1, so -5000 becomes -0.5.
  if (b->channel) HaChannelSetPan(b->device->system, b->channel, float(pan) / 10000.0f);
  return HDS_OK;
}

namespace {

// Shared by the 3D buffer setters: `change` writes just the fields that one setter owns. Any value
// of `apply` other than HDS_3D_DEFERRED takes effect at once.
template <typename Change>
HdsResult Set3d(HdsBuffer* b, uint32_t apply, Change change) {
  if (!b || b->primary || !(b->flags & HDS_BUF_CTRL3D)) return HDS_ERR_INVALIDPARAM;
  std::lock_guard<std::mutex> g(s_lock);
  if (apply == HDS_3D_DEFERRED) {
    // The first deferred change starts from the live place; later ones add to it, so several
    // setters can be committed together.
    if (!b->placePending) b->pending = b->place;
    change(b->pending);
    b->placePending = true;
  } else {
    change(b->place);
    // An immediate change is made in the waiting copy too, or the commit would undo it: defer a
    // position, set the minimum distance to 5 at once, and the commit moves the buffer and keeps
    // the 5.
    if (b->placePending) change(b->pending);
    ApplyPlace(b);
  }
  return HDS_OK;
}

bool Finite3(float x, float y, float z) {
  return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

}  // namespace

HdsResult HdsBufferSet3dPosition(HdsBuffer* b, float x, float y, float z, uint32_t apply) {
  if (!Finite3(x, y, z)) return HDS_ERR_INVALIDPARAM;
  return Set3d(b, apply, [&](Place3d& p) {
    p.position[0] = x;
    p.position[1] = y;
    p.position[2] = z;
  });
}

HdsResult HdsBufferSetMinDistance(HdsBuffer* b, float distance, uint32_t apply) {
  // Written as !(distance > 0) so that NaN is refused as well; infinity is caught by the second
  // test.
  if (!(distance > 0) || !std::isfinite(distance)) return HDS_ERR_INVALIDPARAM;
  return Set3d(b, apply, [&](Place3d& p) { p.minDistance = distance; });
}

HdsResult HdsBufferSetMaxDistance(HdsBuffer* b, float distance, uint32_t apply) {
  if (!(distance > 0) || !std::isfinite(distance)) return HDS_ERR_INVALIDPARAM;
  return Set3d(b, apply, [&](Place3d& p) { p.maxDistance = distance; });
}

// Each call makes a new handle with its own reference on the buffer, to be given back with
// HdsListenerRelease. A primary made without 3D control has no listener.
HdsResult HdsBufferGetListener(HdsBuffer* b, HdsListener** listener) {
  if (!listener) return HDS_ERR_INVALIDPARAM;
  *listener = nullptr;
  if (!b || !b->primary) return HDS_ERR_INVALIDPARAM;
  std::lock_guard<std::mutex> g(s_lock);
  if (!(b->flags & HDS_BUF_CTRL3D)) return HDS_ERR_NOINTERFACE;
  ++b->refs;
  *listener = new HdsListener{b};
  return HDS_OK;
}

// Reverb properties exist only for hardware 3D buffers and a configured version of 2 or more. The
// handle holds a reference until HdsPropertySetRelease.
HdsResult HdsBufferGetPropertySet(HdsBuffer* b, HdsPropertySet** set) {
  if (!set) return HDS_ERR_INVALIDPARAM;
  *set = nullptr;
  if (!b || b->primary) return HDS_ERR_INVALIDPARAM;
  std::lock_guard<std::mutex> g(s_lock);
  if (s_hostDsConfig.reverbVersion < 2 || !(b->flags & HDS_BUF_LOCHARDWARE) ||
      !(b->flags & HDS_BUF_CTRL3D)) {
    return HDS_ERR_NOINTERFACE;
  }
  ++b->refs;
  *set = new HdsPropertySet{b};
  return HDS_OK;
}

// ---- Listener ----------------------------------------------------------------------------

void HdsListenerRelease(HdsListener* l) {
  if (!l) return;
  HdsBufferRelease(l->primary);
  delete l;
}

namespace {

// The same scheme as Set3d, but the state lives in the device, so all listener handles of one
// device change the same listener.
template <typename Change>
HdsResult SetListener(HdsListener* l, uint32_t apply, Change change) {
  if (!l) return HDS_ERR_INVALIDPARAM;
  std::lock_guard<std::mutex> g(s_lock);
  HdsDevice* d = l->primary->device;
  if (apply == HDS_3D_DEFERRED) {
    if (!d->listenerPending) d->pendingListener = d->listener;
    change(d->pendingListener);
    d->listenerPending = true;
  } else {
    change(d->listener);
    if (d->listenerPending) change(d->pendingListener);
    ApplyListener(d);
  }
  return HDS_OK;
}

}  // namespace

HdsResult HdsListenerSetPosition(HdsListener* l, float x, float y, float z, uint32_t apply) {
  if (!Finite3(x, y, z)) return HDS_ERR_INVALIDPARAM;
  return SetListener(l, apply, [&](ListenerState& s) {
    s.position[0] = x;
    s.position[1] = y;
    s.position[2] = z;
  });
}

HdsResult HdsListenerSetOrientation(HdsListener* l, float fx, float fy, float fz, float tx,
                                    float ty, float tz, uint32_t apply) {
  if (!Finite3(fx, fy, fz) || !Finite3(tx, ty, tz)) return HDS_ERR_INVALIDPARAM;
  return SetListener(l, apply, [&](ListenerState& s) {
    const float o[6] = {fx, fy, fz, tx, ty, tz};
    std::copy(o, o + 6, s.orientation);
  });
}

HdsResult HdsListenerSetDistanceFactor(HdsListener* l, float factor, uint32_t apply) {
  if (!(factor > 0) || !std::isfinite(factor)) return HDS_ERR_INVALIDPARAM;
  return SetListener(l, apply, [&](ListenerState& s) { s.distanceFactor = factor; });
}

HdsResult HdsListenerSetRolloffFactor(HdsListener* l, float factor, uint32_t apply) {
  // Allows 0, which turns rolloff off, up to and including 10. NaN fails both comparisons and is
  // refused.
  if (!(factor >= 0 && factor <= 10)) return HDS_ERR_INVALIDPARAM;
  return SetListener(l, apply, [&](ListenerState& s) { s.rolloffFactor = factor; });
}

// Applies all deferred changes of this device, the buffers' as well as the listener's; buffers of
// other devices keep theirs waiting.
HdsResult HdsListenerCommit(HdsListener* l) {
  if (!l) return HDS_ERR_INVALIDPARAM;
  std::lock_guard<std::mutex> g(s_lock);
  HdsDevice* d = l->primary->device;
  // The listener goes first, so the distance mute of each buffer below is worked out from where
  // the listener now is.
  if (d->listenerPending) {
    d->listener = d->pendingListener;
    d->listenerPending = false;
    ApplyListener(d);
  }
  for (HdsBuffer* b : s_buffers) {
    if (b->device != d || !b->placePending) continue;
    b->place = b->pending;
    b->placePending = false;
    ApplyPlace(b);
  }
  return HDS_OK;
}

// ---- Property sets -----------------------------------------------------------------------

void HdsPropertySetRelease(HdsPropertySet* set) {
  if (!set) return;
  HdsBufferRelease(set->buffer);
  delete set;
}

HdsResult HdsPropertySetQuerySupport(HdsPropertySet* set, uint32_t setId, uint32_t property,
                                     uint32_t* support) {
  if (!set || !support) return HDS_ERR_INVALIDPARAM;
  std::lock_guard<std::mutex> g(s_lock);
  // A set id is version * 16 + index: 65 is version 4, index 1. Versions 2 and 3 have two sets and
  // 4 and 5 have four, so 34, version 2 with index 2, is unknown.
  uint32_t version = setId / 16, index = setId % 16;
  uint32_t sets = version >= 4 ? 4 : 2;
  bool known = version >= 2 && version <= 5 && index < sets && property <= 32;
  *support = known && version <= s_hostDsConfig.reverbVersion ? HDS_SUPPORT_GET | HDS_SUPPORT_SET : 0;
  return known ? HDS_OK : HDS_ERR_UNSUPPORTED;
}

// Properties have no effect on the sound; the bytes are copied into s_records for
// HdsTakePropertyRecords. Null data is allowed when `bytes` is 0.
HdsResult HdsPropertySetSet(HdsPropertySet* set, uint32_t setId, uint32_t property,
                            const void* data, uint32_t bytes) {
  if (!set || (!data && bytes)) return HDS_ERR_INVALIDPARAM;
  std::lock_guard<std::mutex> g(s_lock);
  if (HdsResult r = Injected(HDS_OP_PROPERTY_SET)) return r;
  if (setId / 16 > s_hostDsConfig.reverbVersion || setId / 16 < 2) return HDS_ERR_UNSUPPORTED;
  const auto* p = static_cast<const uint8_t*>(data);
  s_records.push_back({setId, property, std::vector<uint8_t>(p, p + bytes)});
  return HDS_OK;
}

// ---- Driver version blocks ---------------------------------------------------------------

std::string HdsGetSystemDirectory() {
  std::lock_guard<std::mutex> g(s_lock);
  return s_hostDsConfig.systemDirectory;
}

// 0 means the path has no block configured. Paths must match exactly, case included.
uint32_t HdsGetFileVersionInfoSize(const std::string& path) {
  std::lock_guard<std::mutex> g(s_lock);
  for (const auto& [name, block] : s_hostDsConfig.versionBlocks) {
    if (name == path) return uint32_t(block.size());
  }
  return 0;
}

// Copies what fits and returns true only if that was the whole block, so after false the buffer
// may hold its beginning.
bool HdsGetFileVersionInfo(const std::string& path, uint32_t bytes, void* out) {
  if (!out) return false;
  std::lock_guard<std::mutex> g(s_lock);
  for (const auto& [name, block] : s_hostDsConfig.versionBlocks) {
    if (name != path) continue;
    std::memcpy(out, block.data(), std::min<size_t>(bytes, block.size()));
    return bytes >= block.size();
  }
  return false;
}

// Walks the entries from the start and returns the first whose key matches exactly. The value is
// not copied, so the block must stay alive while it is used.
bool HdsVerQueryValue(const void* block, uint32_t blockBytes, const char* subBlock,
                      const void** value, uint32_t* valueBytes) {
  if (!block || !subBlock || !value || !valueBytes) return false;
  ByteReader in(block, blockBytes);
  std::string key;
  const uint8_t* v = nullptr;
  uint32_t n = 0;
  while (NextEntry(in, &key, &v, &n)) {
    if (key == subBlock) {
      *value = v;
      *valueBytes = n;
      return true;
    }
  }
  return false;
}

// Builds a block that HdsVerQueryValue can search: the fixed data, the translation pair, and then
// the named strings under a key made from that pair.
std::vector<uint8_t> HdsBuildVersionBlock(const HdsVersionInfo& info) {
  std::vector<uint8_t> out;
  const HdsFixedFileInfo fixed = {0xFEEF04BD, 0x10000, info.versionMS, info.versionLS};
  PutEntry(out, "\\", &fixed, sizeof fixed);
  const uint16_t translation[2] = {info.language, info.codePage};
  PutEntry(out, "\\VarFileInfo\\Translation", translation, sizeof translation);
  char code[9];
  static const char kHex[] = "0123456789abcdef";
  const uint32_t lc = uint32_t(info.language) << 16 | info.codePage;
  // Writes eight lower-case hex digits, highest first: language 0x0409 with code page 0x04B0 gives
  // "040904b0". Lookups compare exactly, so a query must use lower case too.
  for (int i = 0; i < 8; ++i) code[i] = kHex[(lc >> (28 - 4 * i)) & 0xF];
  code[8] = '\0';
  for (const auto& [name, text] : info.strings) {
    // The length counts the closing zero, so a caller can use the value as a C string.
    PutEntry(out, std::string("\\StringFileInfo\\") + code + "\\" + name, text.c_str(),
             uint32_t(text.size() + 1));
  }
  // Zero padding reads as an entry with key length 0, where NextEntry stops, so it does not
  // disturb lookups. A block already longer than padTo is not cut.
  if (out.size() < info.padTo) out.resize(info.padTo, 0);
  return out;
}

// ---- Configuration and test seams ----------------------------------------------------------

void HdsSetConfig(const HdsConfig& config) {
  std::lock_guard<std::mutex> g(s_lock);
  s_hostDsConfig = config;
}

HdsConfig HdsGetConfig() {
  std::lock_guard<std::mutex> g(s_lock);
  return s_hostDsConfig;
}

// Replaces what was planned for `op` instead of adding to it, so a count of 0 cancels it.
void HdsInject(HdsOp op, HdsResult result, uint32_t count, uint32_t skip) {
  if (op >= HDS_OP_COUNT) return;
  std::lock_guard<std::mutex> g(s_lock);
  s_injections[op] = Injection{result, count, skip};
}

// Afterwards HdsBufferPlay and HdsBufferLock fail with HDS_ERR_BUFFERLOST until each buffer is
// restored. Channels already playing go on, and primary buffers are not in this list.
void HdsLoseBuffers() {
  std::lock_guard<std::mutex> g(s_lock);
  for (HdsBuffer* b : s_buffers) b->lost = true;
}

std::vector<HdsPropertyRecord> HdsTakePropertyRecords() {
  std::lock_guard<std::mutex> g(s_lock);
  return std::exchange(s_records, {});
}

HdsStats HdsGetStats() {
  std::lock_guard<std::mutex> g(s_lock);
  return s_stats;
}

// The mixer of the newest device not yet released, or null. No reference is taken, so it is valid
// only as long as that device.
HaSystem* HdsTestSystem() {
  std::lock_guard<std::mutex> g(s_lock);
  return s_devices.empty() ? nullptr : s_devices.back()->system;
}

void HdsTestReset() {
  std::lock_guard<std::mutex> g(s_lock);
  s_hostDsConfig = HdsConfig{};
  for (Injection& in : s_injections) in = Injection{};
  // These two count live buffers, which the reset does not free. At zero, the next
  // ReleaseSecondary would take them below it, so they are carried over.
  const uint32_t inUse = s_stats.hardwareInUse, buffers = s_stats.buffers;
  s_stats = HdsStats{};
  s_stats.hardwareInUse = inUse;
  s_stats.buffers = buffers;
  s_records.clear();
}
