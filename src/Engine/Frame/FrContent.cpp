// The framework's content layers: entry points the frame core calls, empty until
// the module is built.
#include "Engine/Frame/FrInternal.h"

void FrContentUpdate(float) {}
void FrContentNotify(FrameRec*, uint32_t, uint32_t) {}
