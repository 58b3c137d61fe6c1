// The framework's fonts and font sets: entry points the frame core calls, empty until
// the module is built.
#include "Engine/Frame/FrInternal.h"

void FrFontShutdown() {}
