// Mouse capture for mouse look: the cursor is hidden and kept at the centre
// of its clipping rectangle, and each move is reported as the distance from
// there.
#include "Platform/Os/OsInputApi.h"
#include "Platform/Os/OsInputInternal.h"

namespace {
struct MouseLook {
  bool captured = false;
  int32_t savedX = 0, savedY = 0;  // where the cursor goes back to
  int32_t centreX = 0, centreY = 0;
};
MouseLook s_look;
}  // namespace

int OsInputCaptureMouse() {
  if (s_look.captured) return 1;
  int32_t x, y, left, top, right, bottom;
  if (!HostCursorGetPos(&x, &y) || !HostCursorGetClip(&left, &top, &right, &bottom)) return 0;
  s_look.savedX = x;
  s_look.savedY = y;
  s_look.centreX = left + (right - left) / 2;
  s_look.centreY = top + (bottom - top) / 2;
  if (!HostCursorSetPos(s_look.centreX, s_look.centreY)) return 0;
  HostCursorShow(false);
  s_look.captured = true;
  return 1;
}

void OsInputReleaseMouse() {
  if (!s_look.captured) return;
  HostCursorSetPos(s_look.savedX, s_look.savedY);
  s_look.captured = false;
  HostCursorShow(true);
}

int OsInputMouseCaptured() { return s_look.captured ? 1 : 0; }

void OsMouseLookMove(HWin win, int32_t* x, int32_t* y) {
  if (!s_look.captured) return;
  int32_t sx = *x, sy = *y;
  if (!HostWinClientToScreen(win, &sx, &sy)) return;
  *x = sx - s_look.centreX;
  *y = sy - s_look.centreY;
  HostCursorSetPos(s_look.centreX, s_look.centreY);
}

void OsMouseLookReset() {
  if (s_look.captured) OsInputReleaseMouse();
  s_look = MouseLook{};
}
