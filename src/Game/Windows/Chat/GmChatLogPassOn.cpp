// The chat log's pass-on procedure until the log is built: it keeps nothing,
// draws nothing and answers every message from below.
#include "Game/Windows/Chat/GmChatApi.h"

uint32_t GmChatLogProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return FrCallNextProc(msg, p1, p2); }
