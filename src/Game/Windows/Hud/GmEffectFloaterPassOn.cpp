// The effect floater's pass-on procedure until the floater is built: it
// keeps nothing, draws nothing and answers every message from below.
#include "Game/Windows/Hud/GmMonitorApi.h"

uint32_t GmEffectFloaterProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return FrCallNextProc(msg, p1, p2); }
