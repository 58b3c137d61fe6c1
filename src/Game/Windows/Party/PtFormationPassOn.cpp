// The party formation panel's procedure until the panel is built: it passes
// every message on, so the party window can create it already.
#include "Game/Windows/Party/PtPartyApi.h"

uint32_t PtFormationProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return FrCallNextProc(msg, p1, p2); }
