// The agent name line's pass-on procedure until the name line is built: it
// keeps nothing, draws nothing and answers every message from below.
#include "Game/Windows/Hud/GmAgentStatusApi.h"

uint32_t GmAgentNameProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return FrCallNextProc(msg, p1, p2); }
