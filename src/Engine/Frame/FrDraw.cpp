// The framework's draw list and render list: entry points the frame core calls, empty until
// the module is built.
#include "Engine/Frame/FrInternal.h"

void FrDrawFrames(float) {}
void FrUpdateScreenMetrics(uint32_t, uint32_t) {}

namespace {
uint32_t s_invalidations = 0;
}

// Counted until there is a draw list to empty.
void FrInvalidateDrawList() { ++s_invalidations; }
uint32_t FrTestDrawListInvalidations() { return s_invalidations; }
