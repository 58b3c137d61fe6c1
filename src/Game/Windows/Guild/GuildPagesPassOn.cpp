// The alliance page's procedure until the page is built: it passes every
// message on, so the navigation frame can add it already.
#include "Game/Windows/Guild/GuildApi.h"

uint32_t GuildAllianceProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return FrCallNextProc(msg, p1, p2); }
