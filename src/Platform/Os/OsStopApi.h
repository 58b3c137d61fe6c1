#pragma once
// Orderly stops asked from outside the program's own flow: a termination
// signal (SIGTERM, SIGINT, SIGHUP) from the user or the session, or the loss
// of the display. A stop is the quit that closing the window asks for, from
// whatever the program is doing: every window is asked to close, the loops of
// the windows and boxes end (OsWindowPump answers 0 from then on) and the
// event system quits, so that the modules stop in their shut-down order and
// the archive is closed as at any other end.
#include "Base/rtl/BaseTypesApi.h"

// The exit status of a stop: 0 for a signal (the user asked), non-zero when
// the display was lost.
constexpr int OS_STOP_EXIT_SIGNAL = 0;
constexpr int OS_STOP_EXIT_DISPLAY_LOST = 2;

// Installs the handlers of the three signals, once (later calls do nothing).
// A handler only writes the signal's number into a pipe; a watcher thread
// reads it and asks for the stop. A second signal ends the process at once:
// after the first the signals take the system's default action again.
void OsStopWatchSignals();
// Asks for the stop, from any thread, with the status the process returns
// and why (logged). Only the first request counts.
void OsStopRequest(int exitStatus, const char* why);
bool OsStopRequested();
// The status of the first request; OS_STOP_EXIT_SIGNAL when none came.
int OsStopExitStatus();

// Test seam: forgets a request (the signal handlers stay).
void OsStopTestReset();
