// The HUD clock until its part lands: a frame that draws nothing.
#include "Game/View/GmViewInternal.h"

uint32_t LdClockProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return GmViewPlaceholderProc(msg, p1, p2); }
