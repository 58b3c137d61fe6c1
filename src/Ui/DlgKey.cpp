// Not written yet: passes every message on until its page is built here.
#include "Ui/DlgOptApi.h"

uint32_t DlgKeyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return FrCallNextProc(msg, p1, p2); }
