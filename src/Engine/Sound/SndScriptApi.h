#pragma once
// Sound scripts: the sound designers' small programs. A script file (a
// chunked file of type 8) holds a table of sound file names (chunk 1) and a
// stack bytecode (chunk 2). The cache loads it once into a shared code object
// ("scod"); every sound instance that plays it steps its own execution
// context ("sctx") from the sound update. The interpreter starts sounds and
// music from one set of play parameters that its instructions fill, waits,
// branches on variables, signals and random numbers, and calls into the rest
// of the sound system. Script bytes are archive content: every read stays
// inside the code and the name table, and a bad operand ends the script.
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Sound/SndApi.h"
#include "Engine/Sound/SndCacheApi.h"

#include <cstdint>

constexpr uint32_t SND_SCRIPT_CODE_KEY = HandleKey("scod");
constexpr uint32_t SND_SCRIPT_CONTEXT_KEY = HandleKey("sctx");

constexpr uint32_t SND_SCRIPT_CHUNK_NAMES = 1;
constexpr uint32_t SND_SCRIPT_CHUNK_CODE = 2;

constexpr uint32_t SND_SCRIPT_STACK_SLOTS = 32;
constexpr uint32_t SND_SCRIPT_VARS = 32;
// Instructions one run may execute before the script is ended.
constexpr uint32_t SND_SCRIPT_RUN_LIMIT = 499;
constexpr uint32_t SND_SCRIPT_MAX_WAIT_MS = 300000;
constexpr uint32_t SND_SCRIPT_SILENCE_POLL_MS = 500;
constexpr uint32_t SND_SCRIPT_ENDED_POLL_MS = 100;
// Bounds on what a looping script can add while it runs.
constexpr uint32_t SND_SCRIPT_MAX_SIGNALS = 1024;
constexpr uint32_t SND_SCRIPT_MAX_POINTS = 1024;
constexpr uint32_t SND_SCRIPT_MAX_SOUNDS = 256;
constexpr uint32_t SND_SCRIPT_PC_ENDED = 0xFFFFFFFFu;
// The creator flags a context keeps.
constexpr uint32_t SND_SCRIPT_CREATOR_FLAGS = 0x8001A000u;

enum SndScriptOp : uint8_t {
  OpLoadVar = 0,
  OpStoreVar,
  OpPushInt,
  OpDrop,
  OpAdd,
  OpSub,
  OpLess,
  OpJumpIfZero,
  OpJumpIfNonZero,
  OpJump,
  OpEnd,
  OpWait,
  OpRandom,
  OpPlaySound,
  OpSetPan,
  OpSetVolume,
  OpSetPitch,
  OpSet3dMode,
  OpDropMode,
  OpSetPlayTime,
  OpVolumePoint,
  OpPanPoint,
  OpPitchPoint,
  OpSetVolumeMb,
  OpSetCategory,
  OpPushMusicArea,
  OpPlayMusic,
  OpWaitSilence,
  OpEqual,
  OpSetReverbPreset,
  OpPushMusicPlaying,
  OpStopMusic,
  OpSetMusicArea,
  OpPushCreatorFlag,
  OpPushMusicState,
  OpTestMusicState,
  OpEnableLevel,
  OpCallback,
  OpFadeOutMusic,
  OpRandomOther,
  OpNotEqual,
  OpFadeCategory,
  OpFadeOcclusion,
  OpSetDistance,
  OpSetSignal,
  OpGetSignal,
  OpSetVar,
  OpGetVar,
  SND_SCRIPT_OPS  // 48: this and above end the script
};

// The instruction's length in bytes (opcode and operand); 0 for a bad opcode.
uint32_t SndScriptOpLength(uint32_t op);

// Loads the code of an open chunked file. `path` is the script's file name:
// an encoded archive name, or a disk path whose folder later prefixes every
// sound name of the script.
HSndScriptCode SndScriptLoad(const wchar* path, HandleRec* riff);

// A context over the code (one more reference on it) for an instance at the
// position, with its distance scale and play flags.
HSndScriptContext SndScriptCreateContext(HSndScriptCode code, const SndVec3* position,
                                         float distance, uint32_t flags);
// Runs until the script waits or ends: the ms until the next run, 0 once it
// ended and nothing it started still plays.
uint32_t SndScriptRun(HSndScriptContext context);
// Ends the script and closes its sounds (fading over fadeMs) and music.
void SndScriptStop(HSndScriptContext context, uint32_t fadeMs);
// Closes its sounds and music and starts over at offset 0 with a clear
// stack and variables; flags, play parameters, signals and notify stay.
void SndScriptRestart(HSndScriptContext context);
void SndScriptSetPosition(HSndScriptContext context, const SndVec3* position);
void SndScriptSetVolume(HSndScriptContext context, float gain);
// 1 (once) after the script selected a reverb preset, else 0.
int SndScriptTakeNotify(HSndScriptContext context);
int32_t SndScriptGetNotifyValue(HSndScriptContext context);
// The first non-zero instance value of its playing sounds, 0 when none.
float SndScriptGetInstanceValue(HSndScriptContext context);
void SndScriptSetSignal(HSndScriptContext context, uint32_t key, uint32_t value);
void SndScriptSeedRandom(uint32_t seed);

// What tests read of a code object.
struct SndScriptCodeInfo {
  uint32_t codeBytes;
  uint32_t nameCount;
  const uint8_t* code;
  const wchar* folder;
};
SndScriptCodeInfo SndScriptGetCodeInfo(HSndScriptCode code);
// The name at the index, or null beyond the table.
const wchar* SndScriptGetName(HSndScriptCode code, uint32_t index);

// What tests read of a context.
struct SndScriptState {
  uint32_t pc;
  uint32_t depth;
  int32_t stack[SND_SCRIPT_STACK_SLOTS];
  int32_t vars[SND_SCRIPT_VARS];
  uint32_t initialFlags;
  uint32_t mode3dCache;
  const SndPlayDesc* desc;
  uint32_t soundCount;
  HSound sounds[SND_SCRIPT_MAX_SOUNDS];
  HandleRec* music;
  uint32_t signalCount;
  uint32_t notify;
  int32_t notifyValue;
};
void SndScriptGetState(HSndScriptContext context, SndScriptState* state);
// The signal's value; false when the context has none with the key.
bool SndScriptGetSignal(HSndScriptContext context, uint32_t key, int32_t* value);
