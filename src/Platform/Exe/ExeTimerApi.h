#pragma once
// Platform timers, run one at a time on the "ExeTimer" thread.
#include "Base/rtl/BaseTypesApi.h"

struct PropSet;
struct ExeTimerRec;

// A timer procedure gets the timer's user data and returns the delay in ms
// until its next call, or EXE_TIMER_NONE to stay unqueued.
using ExeTimerProcFn = int32_t (*)(uintptr_t userData);
constexpr int32_t EXE_TIMER_NONE = -1;
// What any other negative delay becomes.
constexpr int32_t EXE_TIMER_NEGATIVE_DELAY_MS = 120000;

// Stores the new timer through `out` (before it can first fire), starts the
// "ExeTimer" thread on first use and queues the timer at now + delay unless
// the delay is EXE_TIMER_NONE. The procedure runs with `block` current.
void ExeTimerCreate(ExeTimerRec** out, ExeTimerProcFn proc, int32_t delayMs, uintptr_t userData,
                    PropSet* block);
// Re-arms at now + delay; EXE_TIMER_NONE unqueues (not with earlierOnly). With
// earlierOnly, a timer already due before the new time keeps its due time.
void ExeTimerSetDelay(ExeTimerRec* timer, int32_t delayMs, bool earlierOnly);
// The timer is released by its thread without being called again. With wait,
// the caller then waits while the timer's procedure is being called (never
// from a timer procedure for its own procedure, nor from a thread that has
// run the services). The caller must not touch the timer afterwards.
void ExeTimerKill(ExeTimerRec* timer, bool wait);
// Stops the timer thread (waiting for it at most timeoutMs) and releases the
// killed timers. A timer still queued is cancelled (its owner keeps the record
// and may still kill it) and a service still registered removed, each logged.
void ExeTimerShutdown(uint32_t timeoutMs);

// Test seams: wake the timer thread (after moving a fake clock), read a
// timer's due time (false when it is not queued), see whether the thread
// sleeps or a timer was killed, count the timers not yet released, and
// forget all timer state after a shut-down that asserted.
void ExeTimerTestWake();
bool ExeTimerTestGetDue(ExeTimerRec* timer, uint32_t* due);
// True while the timer thread sleeps with no wake pending, so once it has
// looked at the queue after the last wake; `now` is the clock it read then.
bool ExeTimerTestIsIdle(uint32_t* now);
// True once the timer is on the kill list (while it is not yet released).
bool ExeTimerTestIsKilled(ExeTimerRec* timer);
uint32_t ExeTimerTestLiveCount();
void ExeTimerTestReset();
