// The roster and alliance pages' procedures until the pages are built: each
// passes every message on, so the navigation frame can add them already.
#include "Game/Windows/Guild/GuildApi.h"

uint32_t GuildRosterProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return FrCallNextProc(msg, p1, p2); }
uint32_t GuildAllianceProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return FrCallNextProc(msg, p1, p2); }
