// The character doll's pass-on procedure and the agent view's doll model
// until the doll is built: no agent has a doll model, so no portrait is made,
// and a portrait frame, if one is made, keeps nothing and draws nothing.
#include "Game/Windows/Timed/GmTimedNoticeInternal.h"

uint32_t GmDollProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return FrCallNextProc(msg, p1, p2); }

HandleRec* GmTimedNoticePeers::DollModel(uint32_t) { return nullptr; }
