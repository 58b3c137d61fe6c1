#pragma once
// Music: one piece at a time as a stream, from the music plug-in when one is
// installed and has music for the situation, else from an MP3 file decoded
// by the decode thread. Pieces are held through HMusic handles (key "amus");
// a new piece fades the current one out unless that one asked not to be
// interrupted. Everything here runs on the game thread except the plug-in's
// data calls, which the decode thread makes.
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Sound/SndApi.h"

#include <cstdint>

using HMusic = HandleRec*;
constexpr uint32_t SND_MUSIC_HANDLE_KEY = HandleKey("amus");

// Play flags read by music.
constexpr uint32_t SND_PLAY_NO_INTERRUPT = 0x8000;  // a new piece waits for this one's end
constexpr uint32_t SND_PLAY_NO_PLUGIN = 0x10000000;

constexpr int32_t SND_MUSIC_FADE_MS = 1000;
constexpr int32_t SND_MUSIC_MAX_FADE_MS = 3500;
// The volume envelope advances after more than this many ms.
constexpr uint32_t SND_MUSIC_ENVELOPE_MS = 49;

enum SndMusicState : uint32_t {
  SND_MUSIC_OPENING = 0,
  SND_MUSIC_WAITING = 1,  // for the stream
  SND_MUSIC_PLAYING = 2,
  SND_MUSIC_STOPPING = 3,  // a fade or the stream's end is awaited
  SND_MUSIC_FINISHED = 4,
};

// A handle, or a handle without a stream while the null device is current.
// The flags must not hold SND_PLAY_NO_HANDLE.
HMusic SndMusicPlay(const wchar* fileName, const SndPlayDesc* desc);
void SndMusicSetVolume(HMusic music, float gain);
bool SndMusicIsPlaying(HMusic music);
// Drops the waiting pieces and stops the current one.
void SndMusicStopAll();
// The same with the current piece fading over fadeMs (0..3500; 0 or less
// stops it at once).
void SndMusicFadeAll(int32_t fadeMs);
void SndMusicUpdate();
void SndMusicDestroyAll();
// Re-applies the current piece's volume when the music category changed.
void SndMusicCategoryChanged(uint32_t index);
// Words 3 to 5 of the plug-in parameters.
void SndMusicSetPluginParams(uint32_t a, uint32_t b, uint32_t c);
// The sound variable of the music state.
uint32_t SndMusicGetState();

constexpr uint32_t SND_MUSIC_PARAM_WORDS = 6;
// The six words a piece hands the plug-in when it opens.
const uint32_t* SndMusicPluginParams();

// What tests read of the pieces: the list from the current piece on.
struct SndMusicInfo {
  uint32_t state;
  SndVoiceDesc desc;
  SndVoice* voice;
  bool hasTask;
  bool hasHandle;
  int32_t fadeMs;
};
uint32_t SndMusicCount();
bool SndMusicGetInfo(uint32_t index, SndMusicInfo* info);

// ---- The music plug-in ----------------------------------------------------------------
// An outside library found through the registry value "MusicPath" of the key
// "MusicPlugin" under "Software", loaded when the decode thread starts.

constexpr char SND_MUSIC_PLUGIN_FILE[] = "ds_Harrowmere.so";

enum SndMusicPluginState : uint32_t {
  SND_PLUGIN_NONE = 0,      // no folder configured, or unloaded
  SND_PLUGIN_FAILED = 1,    // configured, but not loaded or not initialised
  SND_PLUGIN_READY = 2,
  SND_PLUGIN_STREAMING = 3,
};

// 1 when the plug-in is ready.
int MusicPluginLoad();
void MusicPluginUnload();
// A new stream handle for the six parameter words, or 0.
uint32_t MusicPluginStart(const uint32_t* params);
// The calls below act on the current stream handle only; others are ignored
// (or give 0).
void MusicPluginStop(uint32_t stream);
// 1 with the stream's format; 0 also when the format is not one we play.
int MusicPluginGetFormat(uint32_t stream, SndWaveFormat* format);
uint32_t MusicPluginRead(uint32_t stream, void* buffer, uint32_t bytes);
int32_t MusicPluginGetVolume(uint32_t stream);
uint32_t MusicPluginGetState();
// 16-bit PCM, 1 or 2 channels, 8,000 to 48,000 samples per second, the
// block alignment and byte rate those give.
bool MusicPluginFormatValid(const SndWaveFormat& format);
