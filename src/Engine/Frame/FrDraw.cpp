// The framework's draw list and render list: entry points the frame core calls, empty until
// the module is built.
#include "Engine/Frame/FrInternal.h"

void FrDrawFrames(float) {}
// Until the render list sets its own metrics: one frame unit per pixel.
void FrUpdateScreenMetrics(uint32_t width, uint32_t height) { FrRectSetScreenMetrics(float(width), float(height), 1); }

namespace {
uint32_t s_invalidations = 0;
}

// Nothing to drop until the render list is built.
void FrDropRenderList() {}

// Counted until there is a draw list to empty.
void FrInvalidateDrawList() { ++s_invalidations; }
uint32_t FrTestDrawListInvalidations() { return s_invalidations; }
