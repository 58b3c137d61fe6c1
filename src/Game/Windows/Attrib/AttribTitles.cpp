// The attributes window's titles page: until its rows are built, a page that
// passes every message on.
#include "Game/Windows/Attrib/AttribApi.h"

uint32_t AttribTitlesProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return FrCallNextProc(msg, p1, p2); }
