#pragma once
// The party protocol block: the party module's rows of channel 0 (the table
// PartyProto.inc; PartyProto.h has the client interface `PyClient` that its
// handlers call, the client's factory and PyProtoHook), and the senders of
// the party client's messages.
//
// Every sender queues its message on the game connection and returns 1, or
// logs and returns 0 when there is none. Sender parameters fill the
// message's fields in order unless said otherwise; INT fields take a 32-bit
// value and travel with their width's low bytes.
#include "Base/rtl/BaseTypesApi.h"
#include "PartyProto.h"

constexpr uint32_t PY_MSG_SHORTS_MAX = 16;   // message 476's list
constexpr uint32_t PY_MSG_RECORDS_MAX = 16;  // message 476's group
constexpr uint32_t PY_MSG_KEY_SIZE = 16;     // message 183's key

// PyProtoRegister (PartyProto.h) adds the block's rows to channel 0; the
// game connection runs it with its own rows each time the layer starts.

int PyCliMsgSend159();
int PyCliMsgSend160();
int PyCliMsgSend161();
int PyCliMsgSend162(uint32_t f1);
int PyCliMsgSend163(uint32_t f1);
int PyCliMsgSend164(uint32_t f1);
int PyCliMsgSend165(uint32_t f1);
int PyCliMsgSend166(uint32_t f1);
int PyCliMsgSend167(uint32_t f1);
// The text truncated to 19 characters.
int PyCliMsgSend168(const wchar* text);
int PyCliMsgSend169();
int PyCliMsgSend170();
// The text truncated to 63 characters.
int PyCliMsgSend171(uint32_t a, const wchar* text);
int PyCliMsgSend172(uint32_t f1);
int PyCliMsgSend173(uint32_t f1, uint32_t f2, uint32_t f3);
int PyCliMsgSend174();
int PyCliMsgSend175(uint32_t f1);
int PyCliMsgSend176(uint32_t f1);
// The text truncated to 31 characters.
int PyCliMsgSend177(uint32_t a, const wchar* text, uint32_t b);
int PyCliMsgSend178();
int PyCliMsgSend179(uint32_t f1);
int PyCliMsgSend180(uint32_t f1);
int PyCliMsgSend181(uint32_t f1);
int PyCliMsgSend182(uint32_t f1);
// f1: the 16 bytes at key, as they are.
int PyCliMsgSend183(const uint8_t* key, uint32_t b);
// f4 = d AND 0xFF.
int PyCliMsgSend184(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e);
int PyCliMsgSend185(uint32_t f1);
