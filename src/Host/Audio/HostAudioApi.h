#pragma once
// A software sound mixer shaped as a sound kit: a system owns sounds (16-bit
// PCM, mono or stereo, at any rate, held in memory) and a fixed set of
// channels that play them with volume, frequency, pan, loops and 3D
// placement. Channels are mixed in float and saturated to 16-bit stereo at
// the output's rate. The output (SDL2 audio, null, WAV file or memory) is
// chosen by the process-wide configuration before a system is made.
//
// Every call is safe from any thread: one lock per system, held briefly by
// each call and by the output while it mixes a block. Sound data that a
// caller writes between Lock and Unlock goes through a private staging copy,
// so writers never touch bytes the mixer is reading.
#include <cstdint>
#include <string>
#include <vector>

enum HaResult : int {
  HA_OK = 0,
  HA_ERR_INVALID_PARAM,   // a null pointer, a value out of range
  HA_ERR_INVALID_HANDLE,  // a channel id whose channel was reused or never existed
  HA_ERR_CHANNEL_ALLOC,   // every channel is playing
  HA_ERR_UNINITIALIZED,   // the call needs Init first
  HA_ERR_INITIALIZED,     // the call is allowed only before Init
  HA_ERR_ALREADY_LOCKED,  // a sound has at most one lock open
  HA_ERR_NOT_LOCKED,      // Unlock without its Lock
  HA_ERR_OUTPUT_INIT,     // the output could not be opened
};

const char* HaResultText(HaResult result);

// Speaker modes as drivers report them and the system takes them. The mixer
// always produces stereo; the mode is recorded.
enum HaSpeakerMode : int32_t {
  HA_SPEAKER_RAW = 0,
  HA_SPEAKER_MONO = 1,
  HA_SPEAKER_STEREO = 2,
  HA_SPEAKER_QUAD = 3,
  HA_SPEAKER_SURROUND = 4,
  HA_SPEAKER_5POINT1 = 5,
  HA_SPEAKER_7POINT1 = 6,
};

// Driver capability flags.
constexpr uint32_t HA_CAPS_EMULATED = 0x2;       // mixed in software by the platform
constexpr uint32_t HA_CAPS_REVERB_EAX2 = 0x100;  // the reverb versions a driver offers
constexpr uint32_t HA_CAPS_REVERB_EAX3 = 0x200;
constexpr uint32_t HA_CAPS_REVERB_EAX4 = 0x400;

constexpr uint32_t HA_DRIVER_NAME_CHARS = 128;  // a driver name with its terminator
constexpr int HA_MAX_CHANNELS = 4095;
constexpr uint32_t HA_MAX_BUFFER_FRAMES = 65536;
constexpr int HA_MAX_BUFFER_COUNT = 64;
constexpr uint32_t HA_MAX_SOUND_BYTES = 1u << 29;  // 50 minutes of 16-bit stereo at 44.1 kHz

// Sound modes.
constexpr uint32_t HA_SOUND_3D = 0x1;    // placed in world coordinates
constexpr uint32_t HA_SOUND_LOOP = 0x2;  // channels loop it endlessly unless told otherwise

struct HaVector {
  float x, y, z;
};

struct HaDriverCaps {
  uint32_t flags;
  int32_t minFrequency;
  int32_t maxFrequency;
  int32_t speakerMode;
};

struct HaDriver {
  std::string name;
  HaDriverCaps caps;
};

enum HaOutputKind : uint32_t {
  HA_OUTPUT_SDL = 0,     // the desktop's audio device; its callback thread pulls blocks
  HA_OUTPUT_NULL = 1,    // mixes and discards
  HA_OUTPUT_WAV = 2,     // a 16-bit stereo PCM RIFF file, its header completed at close
  HA_OUTPUT_MEMORY = 3,  // kept in memory for HaTakeMemoryOutput
};

struct HaOutputConfig {
  HaOutputKind kind = HA_OUTPUT_SDL;
  uint32_t rate = 44100;  // output frames per second
  // Null, WAV and memory outputs: without real time, no thread runs and each
  // HaSystemUpdate mixes `quantumFrames`, so tests need no clock.
  bool realTime = true;
  uint32_t quantumFrames = 441;
  std::string wavPath;
  // The memory output keeps at most this many frames; later ones are dropped.
  uint32_t memoryLimitFrames = 44100 * 600;
  // The drivers a system lists. Empty: a "Primary Sound Driver" entry and the
  // output's own device with equal capabilities (stereo, no flags).
  std::vector<HaDriver> drivers;
};

// The configuration that systems made from now on use.
void HaSetOutputConfig(const HaOutputConfig& config);
HaOutputConfig HaGetOutputConfig();
// The frames (interleaved left, right) that memory outputs have produced
// since the last call; the store is emptied.
std::vector<int16_t> HaTakeMemoryOutput();

struct HaSystem;
struct HaSound;
// A channel id stays valid until its channel is reused by a later play; 0 is none.
using HaChannelId = uint32_t;

// ---- System ---------------------------------------------------------------------------

HaResult HaSystemCreate(HaSystem** system);
// Closes the output, releases every sound and frees the system.
HaResult HaSystemRelease(HaSystem* system);

HaResult HaSystemGetDriverCount(HaSystem* system, int* count);
// The name, cut to nameChars - 1 characters and terminated.
HaResult HaSystemGetDriverName(HaSystem* system, int driver, char* name, uint32_t nameChars);
HaResult HaSystemGetDriverCaps(HaSystem* system, int driver, HaDriverCaps* caps);

// Settings made before Init.
HaResult HaSystemSetSoftwareChannels(HaSystem* system, int count);
HaResult HaSystemSetSpeakerMode(HaSystem* system, int32_t mode);
HaResult HaSystemSetBuffers(HaSystem* system, uint32_t frames, int count);
// Output types other than 0 are recorded: this platform has one output path.
HaResult HaSystemSetOutputType(HaSystem* system, int32_t type);
HaResult HaSystemGetSoftwareChannels(HaSystem* system, int* count);
HaResult HaSystemGetSpeakerMode(HaSystem* system, int32_t* mode);
HaResult HaSystemGetBuffers(HaSystem* system, uint32_t* frames, int* count);
HaResult HaSystemGetOutputType(HaSystem* system, int32_t* type);

// Opens the output and makes `channels` channels. No flags are defined yet.
HaResult HaSystemInit(HaSystem* system, int channels, uint32_t flags);
// The machine has no sound device: the last look for one found none, and
// said so once on the log; a failed start then needs no line of its own.
bool HaAudioNoDevice();
// The per-frame update; without real time it mixes one quantum.
HaResult HaSystemUpdate(HaSystem* system);
HaResult HaSystemGetOutputRate(HaSystem* system, uint32_t* rate);
// Hardware channels: always 0 here.
HaResult HaSystemGetHardwareChannels(HaSystem* system, int* count2d, int* count3d);

// Doppler is recorded (velocities are not used); the distance factor is
// world units per metre; rolloff scales the inverse-distance attenuation.
HaResult HaSystemSet3dSettings(HaSystem* system, float dopplerScale, float distanceFactor,
                               float rolloffScale);
// Listener 0 only. Null arguments keep their values; velocity is not used.
HaResult HaSystemSetListener(HaSystem* system, int listener, const HaVector* position,
                             const HaVector* velocity, const HaVector* forward,
                             const HaVector* up);

// A sound of `bytes` bytes (at most HA_MAX_SOUND_BYTES) of 16-bit PCM with
// `channels` (1 or 2) at `rate`.
// The data is copied; null data gives silence.
HaResult HaSystemCreateSound(HaSystem* system, uint32_t mode, int channels, int rate,
                             uint32_t bytes, const void* data, HaSound** sound);
// Starts the sound from its beginning on a free channel with volume 1, pan 0,
// the sound's rate, loop count -1 for looping sounds and 0 otherwise.
HaResult HaSystemPlaySound(HaSystem* system, HaSound* sound, bool paused, HaChannelId* channel);

// ---- Sounds ---------------------------------------------------------------------------

// Stops the channels that play it and frees it.
HaResult HaSoundRelease(HaSound* sound);
HaResult HaSoundGetLength(HaSound* sound, uint32_t* bytes);
// Opens `length` bytes from `offset` for writing (and reading): region 1 up to
// the end of the sound, region 2 (null when not needed) from its start, as in
// a ring. The regions hold the sound's bytes until Unlock writes them back.
HaResult HaSoundLock(HaSound* sound, uint32_t offset, uint32_t length, void** ptr1, void** ptr2,
                     uint32_t* length1, uint32_t* length2);
// Writes back the first length1 and length2 bytes of the regions (at most what was locked).
HaResult HaSoundUnlock(HaSound* sound, void* ptr1, void* ptr2, uint32_t length1,
                       uint32_t length2);

// ---- Channels -------------------------------------------------------------------------
// A channel that played to its end keeps answering (not playing, its last
// position) until it is reused.

HaResult HaChannelStop(HaSystem* system, HaChannelId channel);
HaResult HaChannelSetPaused(HaSystem* system, HaChannelId channel, bool paused);
HaResult HaChannelGetPaused(HaSystem* system, HaChannelId channel, bool* paused);
// Linear gain 0..1.
HaResult HaChannelSetVolume(HaSystem* system, HaChannelId channel, float volume);
HaResult HaChannelGetVolume(HaSystem* system, HaChannelId channel, float* volume);
// Source frames per second, 0 up to 1,000,000.
HaResult HaChannelSetFrequency(HaSystem* system, HaChannelId channel, float frequency);
HaResult HaChannelGetFrequency(HaSystem* system, HaChannelId channel, float* frequency);
// -1 full left .. 1 full right; 2D sounds only.
HaResult HaChannelSetPan(HaSystem* system, HaChannelId channel, float pan);
// -1 loops endlessly, n > 0 plays n more passes after this one, 0 finishes
// the current pass and stops. Sounds made without HA_SOUND_LOOP never loop.
HaResult HaChannelSetLoopCount(HaSystem* system, HaChannelId channel, int count);
HaResult HaChannelSet3dMinMaxDistance(HaSystem* system, HaChannelId channel, float minDistance,
                                      float maxDistance);
// Velocity is not used (no Doppler shift); null keeps the position.
HaResult HaChannelSet3dAttributes(HaSystem* system, HaChannelId channel,
                                  const HaVector* position, const HaVector* velocity);
HaResult HaChannelIsPlaying(HaSystem* system, HaChannelId channel, bool* playing);
// The play cursor in bytes of the sound.
HaResult HaChannelGetPosition(HaSystem* system, HaChannelId channel, uint32_t* bytes);
