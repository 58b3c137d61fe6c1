#pragma once
// Between the input queue and the mouse look.
#include "Host/Win/HostWinApi.h"

// While the mouse is captured for mouse look, turns a client position into
// the movement from the reference point and puts the cursor back there.
void OsMouseLookMove(HWin win, int32_t* x, int32_t* y);
void OsMouseLookReset();
