// The non-client part's entry points the mouse calls: empty until the part
// is built.
#include "Engine/Frame/FrInternal.h"

void FrNonClientUnderChanged(FrameRec*, FrameRec*) {}
uint32_t FrNonClientPress(FrameRec*, const EvtMouseData*, uint32_t) { return 0; }
void FrNonClientRelease(FrameRec*, const EvtMouseData*, uint32_t) {}
void FrNonClientMotion(FrameRec*, const EvtMouseData*, uint32_t) {}
