#pragma once
// Shared by the message module's own files.
#include "Base/rtl/ArrayApi.h"
#include "Net/Msg/MsgApi.h"

constexpr uint32_t MSG_PROP_GROWTH_STEP = 64;
// What the connection-slot property holds.
using MsgPropTable = Array<MsgConn*>;
