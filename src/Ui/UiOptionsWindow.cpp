// The options window: passes every message on until the screen is written.
#include "Ui/UiApi.h"

uint32_t UiOptionsWindowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return FrCallNextProc(msg, p1, p2); }
