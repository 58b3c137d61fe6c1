#pragma once
// Host-internal: the native window behind a window shown on the display, for
// the graphics executor that draws into it. Nothing above src/Host sees it.
#include "Host/Win/HostWinApi.h"

// The X11 display connection and window of `win`; false when the window is
// not shown on an X11 display or the caller is not the display thread.
bool HostWinNativeWindow(HWin win, void** display, uintptr_t* window);
