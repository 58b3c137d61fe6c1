#pragma once
// The cinematic protocol block: the cinematic module's rows of channel 0
// (the table CiProto.inc; CiProto.h has the client interface `CiClient`, its
// factory, CiProtoRegister and CiProtoHook) and the sender of the cinematic
// client's one message.
#include "Base/rtl/BaseTypesApi.h"
#include "CiProto.h"

// Message 105 (no fields). 1 when queued; 0, logged, without a game connection.
int CiSendMsg105();
