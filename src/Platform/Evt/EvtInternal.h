#pragma once
// The event context record and the seams that tests and the recording layer use.
#include "Platform/Evt/EvtApi.h"

#include "Base/rtl/ArrayApi.h"
#include "Platform/Exe/ExeServiceApi.h"

struct EvtContext {
  uint32_t flags = 0;  // changed by the thread that steps the context
  // The flags fixed at creation (interactive, playback): what posting threads
  // read while the context's own thread changes `flags`.
  uint32_t kind = 0;
  PropSet* block = nullptr;
  EvtHandlerSet handlers;
  EvtQueue posted;
  EvtQueue playback;
  EvtTimerSet timers;
  // Scheduler node; due time and sequence are guarded by the scheduler lock.
  PriQLink schedNode;
  uint32_t due = 0;
  uint32_t sequence = 0;
  EvtFrameRecord frame = {0, 0, EVT_TIME_SLICE_MS};
  // Real time (platform ms) of the last step and of the start; context time
  // (the simulated clock that event 1 advances) and its value at the start.
  uint32_t lastStepMs = 0;
  uint32_t startMs = 0;
  uint32_t contextMs = 0;
  uint32_t startContextMs = 0;
  uint64_t frameStartUs = 0;  // high-resolution stamp of the current frame's start
  uint32_t mapId = 0;
  EvtPlaybackSource* source = nullptr;
  EvtSink* sink = nullptr;
  void* recorder = nullptr;  // the recording layer's state
  wchar recordFile[EVT_FILE_NAME_CHARS] = {};
  OsCritSec signalLock;
  Array<uint32_t> signalBits{64};
  uint32_t waitBit = 0;       // 0: none
  uint32_t pinnedWorker = 0;  // 1 or 2 once an interactive context was stepped
};

// What the scheduler asks of the platform: services, the program's quit, the
// high-resolution clock in microseconds, sleeping (0 ms: yield) and waking
// the services when a context was scheduled (may be null).
struct EvtPlatform {
  void (*addService)(ExeServiceFn proc);
  void (*removeService)(ExeServiceFn proc);
  void (*quit)();
  uint64_t (*nowUs)();
  void (*sleepMs)(uint32_t ms);
  void (*wakeServices)();
};
// Null restores the platform's own procedures.
void EvtTestSetPlatform(const EvtPlatform* platform);
// Forgets the quitting flag and the frame rate; no context may exist.
void EvtTestResetScheduler();
uint32_t EvtTestContextCount();
// What the end of a step does for the recording: the step's records go to the
// context's sink (for a test that dispatches events without stepping).
void EvtTestRecordStepEnd(EvtContext* context);
uint32_t EvtContextNextDue(EvtContext* context);

void EvtQueueTestCounts(EvtQueue* queue, uint32_t* active, uint32_t* spare);
void EvtInputTestReset();
