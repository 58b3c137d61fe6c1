// The party roster's procedure until the roster is built: it passes every
// message on, so its hosts can create it already.
#include "Game/Windows/Party/PtPartyApi.h"

uint32_t PtRosterProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return FrCallNextProc(msg, p1, p2); }
