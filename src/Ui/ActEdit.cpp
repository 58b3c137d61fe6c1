// The account-editing screen: passes every message on until the screen is written.
#include "Ui/UiApi.h"

uint32_t ActEditProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return FrCallNextProc(msg, p1, p2); }
