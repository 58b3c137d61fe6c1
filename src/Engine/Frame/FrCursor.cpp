// The framework's cursors: entry points the frame core calls, empty until
// the module is built.
#include "Engine/Frame/FrInternal.h"

void FrShowCursor(uint32_t) {}
void FrCursorRefresh() {}
void FrCursorDraw(float) {}
void FrCursorSetScreenSize(uint32_t, uint32_t) {}
void FrCursorMouseMoved(float, float) {}
void FrCursorHoverChanged(FrameRec*) {}
void FrCursorCloseFrame() {}
