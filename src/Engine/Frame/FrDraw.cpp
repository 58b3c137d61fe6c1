// The framework's draw list and render list: entry points the frame core calls, empty until
// the module is built.
#include "Engine/Frame/FrInternal.h"

void FrDrawFrames(float) {}
void FrUpdateScreenMetrics(uint32_t, uint32_t) {}
