// The non-client area: entry points the other modules call (the mouse, the
// font sets), empty until the module is built.
#include "Engine/Frame/FrInternal.h"

void FrNonClientRedecodeTitles() {}
void FrNonClientUnderChanged(FrameRec*, FrameRec*) {}
uint32_t FrNonClientPress(FrameRec*, const EvtMouseData*, uint32_t) { return 0; }
void FrNonClientRelease(FrameRec*, const EvtMouseData*, uint32_t) {}
void FrNonClientMotion(FrameRec*, const EvtMouseData*, uint32_t) {}
