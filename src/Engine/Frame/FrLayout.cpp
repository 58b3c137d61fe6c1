// The framework's placement and layout: entry points the frame core calls, empty until
// the module is built.
#include "Engine/Frame/FrInternal.h"

void FrLayoutPass() {}
void FrResetLayout(FrameRec*) {}
