// Stand-in until the pre-game frame lands: every message goes on.
#include "Ui/UiPregameApi.h"

uint32_t UiPregameProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return FrCallNextProc(msg, p1, p2); }
