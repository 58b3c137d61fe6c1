#pragma once
// The sound decode thread "DsDecodeThread" and its tasks: whole-file MP3
// decodes into one device voice, MP3 and music plug-in streams into a ring
// voice that the task refills behind the play cursor, and volume fade-outs.
// The game thread creates, polls and closes tasks through HDecodeTask
// handles (key "sdec"); the decode thread runs them. One lock guards the
// two task lists (running and done); a task's run touches only the task and
// the device. Finished tasks are destroyed on the game thread by the reap
// step.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Sound/SndApi.h"

#include <cstdint>

class SndFilter;

using HDecodeTask = HandleRec*;

constexpr uint32_t SND_DECODE_WAIT_INFINITE = 0xFFFFFFFF;
constexpr uint32_t SND_DECODE_REAP_MS = 166;
// A stream ring holds this many MP3 frames; refills keep this many bytes
// away from the play cursor.
constexpr uint32_t SND_STREAM_RING_FRAMES = 152;
constexpr uint32_t SND_STREAM_CURSOR_GAP = 32;

// The music plug-in's operations that the thread needs; its module fills
// them. Empty slots: no plug-in (its streams give no voice).
struct SndMusicPluginHooks {
  int (*load)();
  void (*unload)();
  int (*getFormat)(uint32_t stream, SndWaveFormat* format);
  uint32_t (*read)(uint32_t stream, void* buffer, uint32_t bytes);
  void (*stop)(uint32_t stream);
};
SndMusicPluginHooks* SndGetMusicPluginHooks();

// Prepares the MP3 tables, loads the music plug-in and starts the thread
// (a second start while it runs is a programming error); 1.
int SndDecodeThreadStart();
// Stops the thread when it runs, then destroys every task and unloads the
// music plug-in.
void SndDecodeThreadStop();
bool SndDecodeThreadRunning();

// A task over MP3 data: a stream when the flags hold SND_PLAY_STREAM, else a
// whole-file decode. With a file, the task keeps its own lock on the file's
// contents (and reads those), so the caller may unlock and close its own at
// any time; without one, `data` must outlive the task. The filter, when
// given, gets a reference.
HDecodeTask SndDecodeTaskCreate(HFile file, const void* data, uint32_t size, uint32_t flags,
                                SndFilter* filter);
// A stream from the music plug-in's stream `stream`.
HDecodeTask SndPluginStreamCreate(uint32_t stream);
// Fades the voice from `startMb` to silence over `fadeMs` and releases it
// (the task takes its own reference). A null voice is a programming error.
void SndFadeOut(SndVoice* voice, int32_t fadeMs, int32_t startMb);

// 0 while the task is not done. Otherwise 1 with *voice (a reference for the
// caller, or null), *bytes and *format; the handle is closed and set to null
// when the task is gone, is a whole-file decode, or made no voice.
int SndDecodeTaskPoll(HDecodeTask* task, SndVoice** voice, uint32_t* bytes,
                      SndWaveFormat* format);
using SndDecodeDoneProc = void (*)(uintptr_t user);
// Called when the task is destroyed while the thread runs; null clears it.
void SndDecodeTaskSetDoneCallback(HDecodeTask task, SndDecodeDoneProc proc, uintptr_t user);

// Runs every task once (the thread's pass); the smallest wait asked for in
// ms, or SND_DECODE_WAIT_INFINITE.
uint32_t SndDecodeRunTasks();
// Destroys the finished tasks at the head of the done list whose handle is
// closed or that have a callback, at most once every SND_DECODE_REAP_MS of
// the sound clock.
void SndDecodeReap();
// Live whole-file decode tasks.
uint32_t SndDecodePendingCount();
// Tasks on the running and the done list.
uint32_t SndDecodeTaskCount(bool done);

// The "AMP" header's counts: samples to skip at the start and to drop at the
// end; both 0 without the header.
struct SndAmpCounts {
  uint32_t skip;
  uint32_t drop;
};
SndAmpCounts SndReadAmpHeader(const void* data, uint32_t size);
constexpr uint32_t SND_AMP_HEADER_BYTES = 11;

// Test seam: destroys every task, forgets the reap time and the plug-in
// hooks stay. The thread must not run.
void SndDecodeTestReset();
