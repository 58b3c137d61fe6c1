// The framework's mouse input: entry points the frame core calls, empty until
// the module is built.
#include "Engine/Frame/FrInternal.h"

void FrMouseReevaluate() {}
void FrMouseOnEvent(const EvtDispatchInfo*, const void*) {}
// Nothing to re-evaluate until the module is built.
void FrMouseMarkReevaluate() {}
