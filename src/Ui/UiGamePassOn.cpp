// Stand-in for the Game frame until its screens are built.
#include "Ui/UiGameApi.h"

uint32_t UiGameProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return FrCallNextProc(msg, p1, p2); }
