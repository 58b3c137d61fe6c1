// The framework's frame timers: entry points the frame core calls, empty until
// the module is built.
#include "Engine/Frame/FrInternal.h"

void FrTimersAdvance(float) {}
