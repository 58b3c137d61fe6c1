#pragma once
// Message formats, the channel registry, traffic counters and the
// connection-slot table.
//
// A format (MsgFormat) is an array of 32-bit words: word 0 the message id,
// which is also its row in the channel's table, then one field code per
// field: bits 0-3 the type, bits 4-7 the nibble, bits 8-31 the parameter.
// The message record is the 32-bit id followed by one slot per field, packed.
#include "Base/rtl/BaseTypesApi.h"

enum MsgFieldType : uint32_t {
  MSG_FIELD_DWORD = 0,       // 4-byte slot; nibble: a kind number nobody reads
  MSG_FIELD_FLOAT = 1,       // 4-byte float
  MSG_FIELD_VEC2 = 2,        // two floats
  MSG_FIELD_VEC3 = 3,        // three floats
  MSG_FIELD_INT = 4,         // parameter: width 1-4 on the wire; 4-byte slot
  MSG_FIELD_BYTES = 5,       // parameter: byte count
  MSG_FIELD_ARRAY = 6,       // slot: maximum count x element size of the count before it
  MSG_FIELD_STRING = 7,      // nibble 1; parameter: maximum characters with the terminator, even
  MSG_FIELD_INT_ALT = 8,     // as MSG_FIELD_INT
  MSG_FIELD_BYTES_ALT = 9,   // as MSG_FIELD_BYTES
  MSG_FIELD_ARRAY_ALT = 10,  // as MSG_FIELD_ARRAY
  MSG_FIELD_COUNT = 11,      // nibble: element size shift; parameter: maximum count
  MSG_FIELD_GROUP = 12,      // parameter: maximum repeats (1-128) of every later field
};
constexpr uint32_t MSG_FIELD_TYPE_MAX = 12;

constexpr uint32_t MsgFieldCode(uint32_t type, uint32_t nibble, uint32_t param) {
  return type | nibble << 4 | param << 8;
}
constexpr uint32_t MsgFieldType(uint32_t code) { return code & 0xF; }
constexpr uint32_t MsgFieldNibble(uint32_t code) { return (code >> 4) & 0xF; }
constexpr uint32_t MsgFieldParam(uint32_t code) { return code >> 8; }

// Field limits and the largest record a definition may describe.
constexpr uint32_t MSG_FIELD_LIMIT_TO_SERVER = 512;
constexpr uint32_t MSG_FIELD_LIMIT_TO_CLIENT = 4096;
constexpr uint32_t MSG_DEF_SIZE_MAX = 8192;
// Bit 7 of a channel id's low byte allows the large limit both ways.
constexpr uint32_t MSG_CHANNEL_LARGE_FIELDS = 0x80;

constexpr uint32_t MSG_SIDE_CLIENT = 0;
constexpr uint32_t MSG_SIDE_SERVER = 1;

using MsgFormat = const uint32_t*;
// Handler of an incoming message: nonzero to go on, 0 fails the receive.
using MsgHandlerFn = int (*)(void* record, void* user);

struct MsgFormatEntry {
  const uint32_t* format;
  uint32_t words;  // the id word included; 0 marks an empty row
};
struct MsgHandlerEntry {
  const uint32_t* format;
  uint32_t words;
  MsgHandlerFn handler;
};

struct MsgChannel;

// Largest record size of a definition (id included). Every broken field rule
// is fatal. The caller refuses sizes over MSG_DEF_SIZE_MAX.
uint32_t MsgDefCheckSize(const uint32_t* format, uint32_t words, uint32_t fieldLimit);

// Finds or creates the channel (id, side) and adds the rows. Any bad row, an
// id already filled, or a channel that a connection holds is fatal.
void MsgChannelRegister(uint32_t channelId, uint32_t side, const MsgFormatEntry* out, uint32_t outCount,
                        const MsgHandlerEntry* in, uint32_t inCount);
// Removes the channel from the registry and drops the registry's reference.
void MsgChannelUnregister(uint32_t channelId, uint32_t side);
// The channel with a reference added, or null; `largestIn` gets the largest
// incoming record size.
MsgChannel* MsgChannelAcquire(uint32_t channelId, uint32_t side, uint32_t* largestIn);
// Drops a reference; the last one frees the channel. Below zero is fatal.
void MsgChannelRelease(MsgChannel* channel);
// The caller holds the registry lock (MsgChannelLock).
MsgChannel* MsgChannelFind(uint32_t channelId, uint32_t side);
void MsgChannelLock();
void MsgChannelUnlock();
// The outgoing row of an id; an id without one is fatal.
const MsgFormatEntry* MsgChannelOutDef(const MsgChannel* channel, uint32_t msgId);
// The incoming row of an id, or null.
const MsgHandlerEntry* MsgChannelHandler(const MsgChannel* channel, uint32_t msgId);
uint32_t MsgChannelLargestIn(const MsgChannel* channel);
int32_t MsgChannelRefCount(const MsgChannel* channel);

// Traffic counters.
constexpr uint32_t MSG_PERF_RECEIVED = 0;
constexpr uint32_t MSG_PERF_SENT = 1;
void MsgPerfAdd(uint32_t direction, uint32_t bytes);
// Bytes per second over the last 4 seconds or so; 0 until two slots of
// 512 ms are known.
uint32_t MsgPerfRate(uint32_t direction);
// Test seam: forgets all traffic.
void MsgPerfTestReset();

// The connection-slot table of a context (property slot of the message
// connections): registered from a static initialiser.
struct MsgConn;
void MsgPropRegister();
// Clears entry `index`, which must exist and hold `conn`.
void MsgPropClearSlot(MsgConn* conn, uint32_t index);

// ---- Message connection ------------------------------------------------------------------
// One protocol channel over one TCP socket: a key agreement and handshake in
// clear text, then every byte enciphered both ways. Used by one thread.
#include "Base/crypt/CptApi.h"
#include "Platform/Exe/ExeIoApi.h"

constexpr uint32_t MSG_SEND_BUFFER_SIZE = 1460;  // one TCP segment's payload on Ethernet
constexpr uint32_t MSG_KEY_SIZE = 20;
constexpr uint32_t MSG_SERVER_KEY_SIZE = 136;    // version, generator, p, S
constexpr uint32_t MSG_KEY_NUMBER_SIZE = 64;
constexpr uint32_t MSG_SEND_NO_ID_FLAG = 0x80000000u;  // on a size or word count: the id goes without bit 15
constexpr uint32_t MSG_STATE_SERVER = 0;
constexpr uint32_t MSG_STATE_KEY_EXCHANGE = 1;
constexpr uint32_t MSG_STATE_KEYED = 2;

// Code 0: the connection is keyed; else the server's refusal code. A result
// of 0 fails the receive.
using MsgHandshakeFn = int (*)(void* user, uint32_t code);

struct MsgFlushGroup;

// Null (and logged) when no client channel is registered or the key record
// is not a valid one: a connection keyed from the seed alone would travel
// readable to anyone who saw the handshake.
MsgConn* MsgConnCreate(HExeSocket socket, uint32_t channelId, MsgHandshakeFn callback, uint32_t keySize,
                       const void* keyRecord, uint32_t secretSize, const void* secret);
// State 1: a client connection (side 0); state 0: a server connection (side 1).
MsgConn* MsgConnAlloc(HExeSocket socket, uint32_t channelId, uint32_t state);
void MsgConnResetParse(MsgConn* conn);
// Size 0 draws the 20 bytes from the random pool.
void MsgConnSetSecret(MsgConn* conn, uint32_t size, const void* bytes);
void MsgConnSetFlushGroup(MsgConn* conn, MsgFlushGroup* group);
// Sets the socket's TCP no-delay option to the inverse of `value`.
void MsgConnSocketCall(MsgConn* conn, uint32_t value);
// False when nothing was queued: the connection is not keyed or sending, or
// a field's value does not fit its width (logged; the message is dropped
// whole rather than sent with the value cut).
bool MsgConnSend(MsgConn* conn, const uintptr_t* args, uint32_t wordCount);
bool MsgConnSendPacked(MsgConn* conn, uint32_t size, const void* record);
void MsgConnFlush(MsgConn* conn);
// 1 when every byte was taken (a message may stay incomplete), 0 on failure;
// after a failure of the message stream every later call returns 0.
int MsgConnReceive(MsgConn* conn, const void* bytes, uint32_t length, void* user);
// A message handler or the handshake callback may close its own connection:
// nothing more is parsed, and the connection goes when the receive returns
// (with 0).
void MsgConnClose(MsgConn* conn, int closeSocket, uint32_t slotIndex);
uint32_t MsgConnState(const MsgConn* conn);
// Bytes waiting in the send buffer.
uint32_t MsgConnPending(const MsgConn* conn);

MsgFlushGroup* MsgFlushGroupCreate(uint32_t intervalMs);
void MsgFlushGroupDestroy(MsgFlushGroup* group);
void MsgFlushGroupSetInterval(MsgFlushGroup* group, uint32_t intervalMs);
// Seconds until the next flush is due; +infinity while nothing is pending.
double MsgFlushGroupRemaining(const MsgFlushGroup* group);
void MsgFlushGroupFlush(MsgFlushGroup* group);

// False (outputs untouched) for a record of another size or version. Both
// values are little-endian byte strings of 4 x their significant words.
bool MsgKeyAgree(uint32_t keySize, const void* keyRecord, uint32_t secretSize, const void* secret,
                 uint8_t shared[MSG_KEY_NUMBER_SIZE], uint32_t* sharedSize, uint8_t pub[MSG_KEY_NUMBER_SIZE],
                 uint32_t* pubSize);
const void* MsgServerKey(uint32_t* size);

// Bit reader over one block; bits least significant first.
struct MsgBitReader {
  const uint8_t* pos;
  const uint8_t* end;
  uint32_t pending;
  uint32_t pendingBits;
};
// Reads n bits (8, 16 or 32) into `out`, each byte ANDed with the mask's.
// 0 when the block ran out: the bytes taken stay pending for the next block.
int MsgBitRead(MsgBitReader* reader, uint32_t n, uint32_t mask, void* out, uint32_t outBytes);

// The connection's stream cipher: RC4 over a fixed premix of the key.
void MsgCipherInit(Rc4State* state, uint32_t keySize, const void* key);
void MsgCipherApply(Rc4State* state, uint32_t length, const void* in, void* out);
// The premixed 20 bytes the cipher is keyed with.
void MsgCipherPremix(uint32_t keySize, const void* key, uint8_t out[MSG_KEY_SIZE]);

// Fatal: the arguments of a send do not match the message's definition.
[[noreturn]] void MsgDefError(uint32_t msgId);
