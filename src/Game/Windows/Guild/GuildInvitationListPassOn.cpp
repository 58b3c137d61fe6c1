// The invitation lists' procedure until the lists are built: it passes every
// message on, so the invitations frame can create them already.
#include "Game/Windows/Guild/GuildApi.h"

uint32_t GuildInvitationListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return FrCallNextProc(msg, p1, p2); }
