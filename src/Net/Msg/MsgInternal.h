#pragma once
// Shared by the message module's own files.
#include "Base/rtl/ArrayApi.h"
#include "Net/Msg/MsgApi.h"

constexpr uint32_t MSG_PROP_GROWTH_STEP = 64;
// What the connection-slot property holds.
using MsgPropTable = Array<MsgConn*>;

// Where a connection's handshake and flushed bytes go instead of its socket
// (the loopback servers' sessions own their POSIX sockets).
using MsgOutputFn = void (*)(void* context, const void* data, uint32_t length);
void MsgConnSetOutput(MsgConn* conn, MsgOutputFn output, void* context);
// Keys both directions from a 20-byte key (seed XOR key material) and makes
// the connection keyed.
void MsgConnKeyBoth(MsgConn* conn, const uint8_t key[MSG_KEY_SIZE]);
// The key material: the secret until the key agreement, then the shared value's first 20 bytes.
const uint8_t* MsgConnKeyMaterial(const MsgConn* conn);
