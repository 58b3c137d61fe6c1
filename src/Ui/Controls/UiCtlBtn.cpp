// The button skin: passes every message on until the skin is written.
#include "Ui/Controls/UiCtlApi.h"

uint32_t UiCtlBtnProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return FrCallNextProc(msg, p1, p2); }
