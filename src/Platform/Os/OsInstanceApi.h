#pragma once
// The single-instance guard of the game window.
#include "Base/rtl/BaseTypesApi.h"

// 0 when this is the only instance: this process now owns the instance mutex
// "QB-Mutex-Window-<title>" until it ends. 1 when another instance runs; the
// guard then tries for 60 seconds to bring that instance's window forward,
// and *failed is 1 when it could not (else 0). An instance that died holding
// the mutex leaves it to this one: the result is then 0.
int OsSingleInstance(const char* title, int* failed);

// Looks for the other instance's top-level window with this title (the
// window layer's class prefix, the first 255 characters of the title) and
// brings its last active pop-up, or the window itself, to the foreground;
// true when found. The window layer installs it; without one no window is
// ever found.
using OsInstanceWindowProc = bool (*)(const char* title);
void OsSetInstanceWindowProc(OsInstanceWindowProc proc);

// Test seams: the rounds of the search and the wait of each round (0, 0
// restores 240 rounds of 250 ms), and giving up the instance mutex owned.
void OsInstanceTestSetRounds(uint32_t rounds, uint32_t waitMs);
void OsInstanceTestRelease();
