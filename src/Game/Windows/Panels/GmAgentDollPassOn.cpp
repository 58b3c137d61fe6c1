// The agent doll's pass-on procedure until its own window is built.
#include "Game/Windows/Panels/GmCommanderApi.h"

uint32_t GmAgentDollProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return FrCallNextProc(msg, p1, p2); }
