// Stands in for the character-select screen until its own file lands.
#include "Ui/UiChSelectApi.h"

uint32_t UiChSelectProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return FrCallNextProc(msg, p1, p2); }
