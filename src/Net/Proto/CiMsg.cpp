// The cinematic protocol block: its sender and registration (the handlers
// are made from the table).
#include "Net/Connection/GcGameApi.h"
#include "Net/Proto/CiMsgApi.h"
#include "Net/Proto/GameSendApi.h"

namespace {
struct CiBlockInit {
  CiBlockInit() {
    CiProtoHook();
    GcGameAddRows(CiProtoRegister);
  }
} s_ciMsgInit;
}  // namespace

int CiSendMsg105() { return GameSendWords(105); }
