#pragma once
// A buffer-and-listener sound API over the host's software mixer, shaped like
// the Windows one the hardware output device was written for: a device object
// with capabilities, speaker configuration and cooperative level; a primary
// buffer with its 3D listener; secondary buffers placed in "hardware" or
// software, with volume, pan, frequency, 3D position, play cursor and
// lock/unlock; duplicates that share data; reverb property sets that are
// recorded, not processed; output enumeration and driver version blocks.
//
// The mixer is software, so the "hardware" is a configured number of voices
// (none by default) and reverb support is configured too (none by default).
// Tests configure both and inject refusals per operation.
//
// Every call is safe from any thread (one lock for the layer).
#include <cstdint>
#include <string>
#include <vector>

struct HaSystem;

// Results as the platform reports them.
using HdsResult = int32_t;
constexpr HdsResult HDS_OK = 0;
constexpr HdsResult HDS_ERR_GENERIC = int32_t(0x80004005);
constexpr HdsResult HDS_ERR_INVALIDPARAM = int32_t(0x80070057);
constexpr HdsResult HDS_ERR_OUTOFMEMORY = int32_t(0x8007000E);
constexpr HdsResult HDS_ERR_UNSUPPORTED = int32_t(0x80004001);
constexpr HdsResult HDS_ERR_NOINTERFACE = int32_t(0x80004002);
constexpr HdsResult HDS_ERR_ALLOCATED = int32_t(0x8878000A);
constexpr HdsResult HDS_ERR_PRIOLEVELNEEDED = int32_t(0x88780046);
constexpr HdsResult HDS_ERR_NODRIVER = int32_t(0x88780078);
constexpr HdsResult HDS_ERR_BUFFERLOST = int32_t(0x88780096);

struct HdsGuid {
  uint32_t data1;
  uint16_t data2, data3;
  uint8_t data4[8];
};
bool operator==(const HdsGuid& a, const HdsGuid& b);

struct HdsWaveFormat {
  uint16_t formatTag;  // 1: PCM
  uint16_t channels;
  uint32_t samplesPerSec;
  uint32_t avgBytesPerSec;
  uint16_t blockAlign;
  uint16_t bitsPerSample;
};

// Buffer description flags.
constexpr uint32_t HDS_BUF_PRIMARY = 0x1;
constexpr uint32_t HDS_BUF_CTRL3D = 0x10;
constexpr uint32_t HDS_BUF_CTRLFREQUENCY = 0x20;
constexpr uint32_t HDS_BUF_CTRLPAN = 0x40;
constexpr uint32_t HDS_BUF_CTRLVOLUME = 0x80;
constexpr uint32_t HDS_BUF_GLOBALFOCUS = 0x8000;
constexpr uint32_t HDS_BUF_GETCURRENTPOSITION2 = 0x10000;
constexpr uint32_t HDS_BUF_MUTE3DATMAXDISTANCE = 0x20000;
constexpr uint32_t HDS_BUF_LOCHARDWARE = 0x40000;
constexpr uint32_t HDS_BUF_LOCSOFTWARE = 0x80000;

// The two description sizes: the current one carries the 3D algorithm.
constexpr uint32_t HDS_DESC_SIZE = 36;
constexpr uint32_t HDS_DESC_SIZE_OLD = 20;

struct HdsBufferDesc {
  uint32_t size;  // HDS_DESC_SIZE or HDS_DESC_SIZE_OLD
  uint32_t flags;
  uint32_t bytes;  // 0 for the primary buffer
  const HdsWaveFormat* format;  // null for the primary buffer
  HdsGuid algorithm3d;  // read only with HDS_DESC_SIZE
};

// The 3D algorithms.
extern const HdsGuid HDS_ALG_DEFAULT;
extern const HdsGuid HDS_ALG_NO_VIRTUALIZATION;

// Speaker configurations (low byte).
constexpr uint32_t HDS_SPEAKER_STEREO = 4;
constexpr uint32_t HDS_SPEAKER_QUAD = 3;
constexpr uint32_t HDS_SPEAKER_SURROUND = 5;
constexpr uint32_t HDS_SPEAKER_5POINT1 = 6;
constexpr uint32_t HDS_SPEAKER_7POINT1 = 7;

constexpr uint32_t HDS_COOP_NORMAL = 1;
constexpr uint32_t HDS_COOP_PRIORITY = 2;

constexpr uint32_t HDS_PLAY_LOOPING = 0x1;
constexpr uint32_t HDS_STATUS_PLAYING = 0x1;
constexpr uint32_t HDS_STATUS_BUFFERLOST = 0x2;
constexpr uint32_t HDS_STATUS_LOOPING = 0x4;
constexpr uint32_t HDS_3D_IMMEDIATE = 0;
constexpr uint32_t HDS_3D_DEFERRED = 1;

constexpr int32_t HDS_VOLUME_MIN = -10000;
constexpr int32_t HDS_PAN_LEFT = -10000;
constexpr int32_t HDS_PAN_RIGHT = 10000;

struct HdsCaps {
  uint32_t maxHwMixingAllBuffers;
  uint32_t freeHwMixingAllBuffers;
  uint32_t maxHw3dAllBuffers;
  uint32_t freeHw3dAllBuffers;
};

struct HdsBufferCaps {
  uint32_t flags;  // the description's, with LOCHARDWARE or LOCSOFTWARE set
  uint32_t bytes;
};

// Reverb property sets: a version (2 to 5) and a set index within it. The
// versions 2 and 3 have a listener set (0) and a buffer set (1); 4 and 5
// have four sets.
constexpr uint32_t HdsPropertySetId(uint32_t version, uint32_t index) {
  return version * 16 + index;
}
constexpr uint32_t HDS_PROPSET_LISTENER = 0;
constexpr uint32_t HDS_PROPSET_BUFFER = 1;
constexpr uint32_t HDS_PROPERTY_ALLPARAMETERS = 1;
constexpr uint32_t HDS_SUPPORT_GET = 0x1;
constexpr uint32_t HDS_SUPPORT_SET = 0x2;

struct HdsEax2Listener {
  int32_t room, roomHF;
  float roomRolloffFactor, decayTime, decayHFRatio;
  int32_t reflections;
  float reflectionsDelay;
  int32_t reverb;
  float reverbDelay;
  uint32_t environment;
  float environmentSize, environmentDiffusion, airAbsorptionHF;
  uint32_t flags;
};

struct HdsEaxVector {
  float x, y, z;
};

struct HdsEax3Listener {
  uint32_t environment;
  float environmentSize, environmentDiffusion;
  int32_t room, roomHF, roomLF;
  float decayTime, decayHFRatio, decayLFRatio;
  int32_t reflections;
  float reflectionsDelay;
  HdsEaxVector reflectionsPan;
  int32_t reverb;
  float reverbDelay;
  HdsEaxVector reverbPan;
  float echoTime, echoDepth, modulationTime, modulationDepth;
  float airAbsorptionHF, hfReference, lfReference, roomRolloffFactor;
  uint32_t flags;
};

struct HdsEax2Buffer {
  int32_t direct, directHF, room, roomHF;
  float roomRolloffFactor;
  int32_t obstruction;
  float obstructionLFRatio;
  int32_t occlusion;
  float occlusionLFRatio, occlusionRoomRatio;
  int32_t outsideVolumeHF;
  float airAbsorptionFactor;
  uint32_t flags;
};

struct HdsEax3Buffer {
  int32_t direct, directHF, room, roomHF, obstruction;
  float obstructionLFRatio;
  int32_t occlusion;
  float occlusionLFRatio, occlusionRoomRatio, occlusionDirectRatio;
  int32_t exclusion;
  float exclusionLFRatio;
  int32_t outsideVolumeHF;
  float dopplerFactor, rolloffFactor, roomRolloffFactor, airAbsorptionFactor;
  uint32_t flags;
};

struct HdsDevice;
struct HdsBuffer;
struct HdsListener;
struct HdsPropertySet;

// ---- Device ------------------------------------------------------------------------------

// The default output device (null guid) or the one enumerated with that guid.
HdsResult HdsCreate(const HdsGuid* guid, HdsDevice** device);
void HdsRelease(HdsDevice* device);
HdsResult HdsGetCaps(HdsDevice* device, HdsCaps* caps);
HdsResult HdsGetSpeakerConfig(HdsDevice* device, uint32_t* config);
HdsResult HdsSetSpeakerConfig(HdsDevice* device, uint32_t config);
HdsResult HdsSetCooperativeLevel(HdsDevice* device, void* window, uint32_t level);
HdsResult HdsCreateBuffer(HdsDevice* device, const HdsBufferDesc* desc, HdsBuffer** buffer);
// A second buffer on the same data, with its own volume, cursor and state.
HdsResult HdsDuplicateBuffer(HdsDevice* device, HdsBuffer* source, HdsBuffer** buffer);

// Calls `proc` for every output (its guid, description and driver module)
// until it returns false.
using HdsEnumProc = bool (*)(const HdsGuid* guid, const char* description, const char* module,
                             void* user);
HdsResult HdsEnumerate(HdsEnumProc proc, void* user);
// The guid of the default playback device.
HdsResult HdsGetDefaultPlaybackId(HdsGuid* guid);

// ---- Buffers -----------------------------------------------------------------------------

uint32_t HdsBufferAddRef(HdsBuffer* buffer);
// The references left; at 0 the buffer is gone.
uint32_t HdsBufferRelease(HdsBuffer* buffer);
HdsResult HdsBufferGetCaps(HdsBuffer* buffer, HdsBufferCaps* caps);
HdsResult HdsBufferSetFormat(HdsBuffer* primary, const HdsWaveFormat* format);
HdsResult HdsBufferGetFormat(HdsBuffer* buffer, HdsWaveFormat* format);
// Plays from the current position; a playing buffer takes the new looping flag.
HdsResult HdsBufferPlay(HdsBuffer* buffer, uint32_t flags);
HdsResult HdsBufferStop(HdsBuffer* buffer);
HdsResult HdsBufferGetStatus(HdsBuffer* buffer, uint32_t* status);
HdsResult HdsBufferGetCurrentPosition(HdsBuffer* buffer, uint32_t* play, uint32_t* write);
HdsResult HdsBufferLock(HdsBuffer* buffer, uint32_t offset, uint32_t bytes, void** ptr1,
                        uint32_t* bytes1, void** ptr2, uint32_t* bytes2);
HdsResult HdsBufferUnlock(HdsBuffer* buffer, void* ptr1, uint32_t bytes1, void* ptr2,
                          uint32_t bytes2);
HdsResult HdsBufferRestore(HdsBuffer* buffer);
HdsResult HdsBufferSetVolume(HdsBuffer* buffer, int32_t millibels);
HdsResult HdsBufferSetFrequency(HdsBuffer* buffer, uint32_t samplesPerSec);
HdsResult HdsBufferSetPan(HdsBuffer* buffer, int32_t pan);
// 3D buffers only; deferred settings wait for HdsListenerCommit.
HdsResult HdsBufferSet3dPosition(HdsBuffer* buffer, float x, float y, float z, uint32_t apply);
HdsResult HdsBufferSetMinDistance(HdsBuffer* buffer, float distance, uint32_t apply);
HdsResult HdsBufferSetMaxDistance(HdsBuffer* buffer, float distance, uint32_t apply);
// A primary buffer made with 3D control has the listener.
HdsResult HdsBufferGetListener(HdsBuffer* primary, HdsListener** listener);
// Hardware 3D buffers of a device with reverb support have a property set.
HdsResult HdsBufferGetPropertySet(HdsBuffer* buffer, HdsPropertySet** set);

// ---- Listener ----------------------------------------------------------------------------

void HdsListenerRelease(HdsListener* listener);
HdsResult HdsListenerSetPosition(HdsListener* listener, float x, float y, float z, uint32_t apply);
HdsResult HdsListenerSetOrientation(HdsListener* listener, float fx, float fy, float fz, float tx,
                                    float ty, float tz, uint32_t apply);
HdsResult HdsListenerSetDistanceFactor(HdsListener* listener, float factor, uint32_t apply);
HdsResult HdsListenerSetRolloffFactor(HdsListener* listener, float factor, uint32_t apply);
// Applies every deferred listener and buffer setting of the device.
HdsResult HdsListenerCommit(HdsListener* listener);

// ---- Property sets -----------------------------------------------------------------------

void HdsPropertySetRelease(HdsPropertySet* set);
HdsResult HdsPropertySetQuerySupport(HdsPropertySet* set, uint32_t setId, uint32_t property,
                                     uint32_t* support);
HdsResult HdsPropertySetSet(HdsPropertySet* set, uint32_t setId, uint32_t property,
                            const void* data, uint32_t bytes);

// ---- Driver version blocks ---------------------------------------------------------------

std::string HdsGetSystemDirectory();
// 0 when the file has no block.
uint32_t HdsGetFileVersionInfoSize(const std::string& path);
bool HdsGetFileVersionInfo(const std::string& path, uint32_t bytes, void* block);
// Looks a value up in a block: "\" gives HdsFixedFileInfo, "\VarFileInfo\Translation"
// pairs of 16-bit language and code page, "\StringFileInfo\<lang><cp>\<Name>" a
// terminated string.
bool HdsVerQueryValue(const void* block, uint32_t blockBytes, const char* subBlock,
                      const void** value, uint32_t* valueBytes);
struct HdsFixedFileInfo {
  uint32_t signature;  // 0xFEEF04BD
  uint32_t structVersion;
  uint32_t fileVersionMS;
  uint32_t fileVersionLS;
};
// A block: the fixed information, one translation and the named strings;
// padded to `padTo` bytes when that is larger.
struct HdsVersionInfo {
  uint32_t versionMS = 0;
  uint32_t versionLS = 0;
  uint16_t language = 1033;
  uint16_t codePage = 1200;
  std::vector<std::pair<std::string, std::string>> strings;  // name, value
  uint32_t padTo = 0;
};
std::vector<uint8_t> HdsBuildVersionBlock(const HdsVersionInfo& info);

// ---- Configuration and test seams ----------------------------------------------------------

struct HdsOutput {
  HdsGuid guid;
  std::string description;
  std::string module;
};

// Operations whose results can be injected.
enum HdsOp : uint32_t {
  HDS_OP_CREATE,            // device creation
  HDS_OP_COOPERATIVE,       // any cooperative level
  HDS_OP_COOPERATIVE_PRIORITY,
  HDS_OP_CREATE_PRIMARY,    // any primary buffer
  HDS_OP_CREATE_PRIMARY_3D,
  HDS_OP_SET_FORMAT,
  HDS_OP_CREATE_BUFFER,     // secondary buffers
  HDS_OP_DUPLICATE,
  HDS_OP_PLAY,
  HDS_OP_STATUS,
  HDS_OP_LOCK,
  HDS_OP_UNLOCK,
  HDS_OP_PROPERTY_SET,      // HdsPropertySetSet
  HDS_OP_COUNT,
};

struct HdsConfig {
  bool noDevice = false;         // creation reports that no driver exists
  uint32_t hardwareVoices = 0;   // hardware buffers that may exist at once
  uint32_t reverbVersion = 0;    // 0, or 2 to 5: the property sets supported
  uint32_t speakerConfig = HDS_SPEAKER_STEREO;
  bool acceptsNewDescription = true;  // false: only the 20-byte description
  uint32_t channels = 256;       // mixer channels playing at once
  // Empty: one output named after the mixer's output, module "", no block.
  std::vector<HdsOutput> outputs;
  HdsGuid defaultId{};           // with outputs given
  std::string systemDirectory = "C:\\WINDOWS\\system32";
  std::vector<std::pair<std::string, std::vector<uint8_t>>> versionBlocks;  // path, block
};
void HdsSetConfig(const HdsConfig& config);
HdsConfig HdsGetConfig();

// The next `count` calls of `op` (all of them with count 0xFFFFFFFF) return
// `result` after `skip` calls that go through; cleared by HdsTestReset.
void HdsInject(HdsOp op, HdsResult result, uint32_t count = 1, uint32_t skip = 0);
// Marks every buffer of every device lost (as when another program took the device).
void HdsLoseBuffers();
struct HdsPropertyRecord {
  uint32_t setId;
  uint32_t property;
  std::vector<uint8_t> data;
};
// The property values set since the last call.
std::vector<HdsPropertyRecord> HdsTakePropertyRecords();
struct HdsCreated {
  uint32_t descSize;
  uint32_t flags;
  HdsGuid algorithm3d;
};
struct HdsStats {
  uint32_t restores;
  uint32_t hardwareInUse;  // of all devices
  uint32_t buffers;        // secondary buffers alive
  uint32_t coopLevel;
  uint32_t speakerConfig;
  HdsWaveFormat primaryFormat;
  bool primaryPlaying;
  bool primaryLooping;
  float distanceFactor;
  float rolloffFactor;
  float listenerPosition[3];
  float listenerOrientation[6];
  std::vector<HdsCreated> created;  // every buffer made, primary ones too
};
HdsStats HdsGetStats();
// The mixer system of the newest device alive, null when none.
HaSystem* HdsTestSystem();
// Clears injections, stats and the configuration (devices alive stay).
void HdsTestReset();
