// The profession step of character creation: it passes every message on until
// the step's controls are built.
#include "Game/Windows/CharCreate/CrApi.h"

uint32_t CrProfessionProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return FrCallNextProc(msg, p1, p2); }
