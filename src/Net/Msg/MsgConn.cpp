// The message connection: handshake, send buffer, the resumable parser and
// flush groups.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/PropApi.h"
#include "Base/rtl/TimeApi.h"
#include "Net/Msg/MsgInternal.h"
#include "Net/Msg/RandPoolApi.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace {
constexpr uint32_t kHsRecordMax = 255;  // the length byte's reach
constexpr uint32_t kPerfOverhead = 52;  // IP and TCP headers counted per block
// Bit 15 of the two-byte wire id. MsgConnSendBegin sets it on a client's messages and MsgConnParse
// strips it on a server connection, so message numbers themselves must stay below 0x8000.
constexpr uint32_t kIdBit = 0x8000;
}  // namespace

// A list of connections that have sent since the last group flush, ordered by their latest message
// with the oldest at the head. The links live inside the connections, and the group does not own
// them.
struct MsgFlushGroup {
  MsgConn* head;
  MsgConn* tail;
  uint32_t lastFlush;
  uint32_t interval;
};

// One allocation holds the connection and, at its tail, the record buffer sized for the channel's
// largest message. The parser's place lives here and not on the stack, so a message may be split
// across receives at any byte.
struct MsgConn {
  HExeSocket socket;
  uint32_t channelId;
  MsgChannel* channel;
  MsgConn* groupPrev;
  MsgConn* groupNext;
  // Separate from `group`: a connection can belong to a group without being in its list, which it
  // enters with a sent message and leaves at the group's flush.
  bool listed;
  MsgFlushGroup* group;
  // Parser state: the message in progress and the place inside it.
  const MsgHandlerEntry* entry;
  const uint32_t* code;
  const uint32_t* codeEnd;
  const uint32_t* groupStart;
  // Passes over the group's codes still to come after the current one.
  uint32_t repeatsLeft;
  uint32_t progress;     // bytes (or words of a word family) of the current field done
  uint32_t fieldLength;  // bytes of the current variable field; for a string: 0 until its length is read
  uint32_t slotSize;     // its slot; for an array: set by the count before it
  uint32_t stringPhase;  // 1 once a string's length was read
  uint32_t recvEnabled;
  uint32_t sendEnabled;
  uint8_t* recordPos;
  uint8_t* recordEnd;
  // Stays below MSG_SEND_BUFFER_SIZE between writes, because MsgConnWrite flushes a full buffer at
  // once.
  uint32_t sendUsed;
  MsgBitReader reader;
  // Cleared by MSG_SEND_NO_ID_FLAG for one message; MsgConnSendBegin sets it back to 1.
  uint32_t idFlag;
  uint32_t state;
  uint32_t side;
  MsgHandshakeFn callback;
  // Holds the secret first, then the shared value of the key agreement. The cipher key itself is
  // not stored here.
  uint8_t key[MSG_KEY_SIZE];
  Rc4State recvCipher;
  Rc4State sendCipher;
  uint8_t sendBuf[MSG_SEND_BUFFER_SIZE];
  uint8_t hsBuf[kHsRecordMax];  // a handshake record split across receives
  uint32_t hsUsed;
  uint8_t* plain;  // deciphered block, kept between receives
  uint32_t plainCap;
  MsgOutputFn output;
  void* outputContext;
  // A close asked for while a receive runs (by a handler, or the handshake
  // callback) waits until the receive returns: the parser still stands on
  // the connection.
  uint32_t receiving;
  bool closeAsked;
  int closeSocket;
  uint32_t closeSlot;
  uint32_t recordSize;
  // The message being assembled: the 32-bit id, then each field in a slot of fixed size. Handlers
  // get a pointer straight to it.
  alignas(8) uint8_t record[];
};

static void GroupUnlink(MsgConn* conn);

// Used both to allocate and to wipe, so recordSize must not change during the connection's life.
static size_t ConnBytes(uint32_t recordSize) { return sizeof(MsgConn) + recordSize + 3; }

// Called when a message's data and its format disagree about the size. Bit 15 is dropped from the
// text, so 0x8005 is reported as 5.
[[noreturn]] void MsgDefError(uint32_t msgId) {
  static char text[32];
  snprintf(text, sizeof text, "MsgDefErr: %u", msgId & ~kIdBit);
  EdAssertFail(text, __FILE__, __LINE__);
}

// ---- Bit reader ---------------------------------------------------------------------------

int MsgBitRead(MsgBitReader* r, uint32_t n, uint32_t mask, void* out, uint32_t outBytes) {
  uint64_t bits = r->pending;
  uint32_t have = r->pendingBits;
  while (have < n) {
    if (r->pos == r->end) {
      // Fewer than n bits are held here, so for reads of up to 32 bits the narrowing loses
      // nothing.
      r->pending = uint32_t(bits);
      r->pendingBits = have;
      return 0;
    }
    bits |= uint64_t(*r->pos++) << have;
    have += 8;
  }
  auto* o = static_cast<uint8_t*>(out);
  for (uint32_t i = 0; i < outBytes; ++i) o[i] = uint8_t(bits >> (8 * i)) & uint8_t(mask >> (8 * i));
  r->pending = uint32_t(bits >> n);
  r->pendingBits = have - n;
  return 1;
}

// ---- Creation -----------------------------------------------------------------------------

MsgConn* MsgConnAlloc(HExeSocket socket, uint32_t channelId, uint32_t state) {
  const uint32_t side = state == MSG_STATE_SERVER ? MSG_SIDE_SERVER : MSG_SIDE_CLIENT;
  uint32_t largest = 0;
  MsgChannel* channel = MsgChannelAcquire(channelId, side, &largest);
  if (!channel) return nullptr;
  // The parser writes the message id into the first four bytes of the record, even for a message
  // without fields.
  if (largest < 4) largest = 4;
  const size_t size = ConnBytes(largest);
  // Members not set below, such as `plain`, `group`, `listed`, `receiving` and `closeAsked`,
  // depend on the memory starting as zero.
  auto* conn = static_cast<MsgConn*>(MemAlloc(size, MEM_FLAG_ZERO, __FILE__, __LINE__));
  conn->socket = socket;
  conn->channelId = channelId;
  conn->channel = channel;
  conn->state = state;
  conn->side = side;
  conn->recordSize = largest;
  conn->recvEnabled = 1;
  conn->sendEnabled = 1;
  conn->idFlag = 1;
  MsgConnResetParse(conn);
  return conn;
}

// Puts the parser and the handshake gathering back to their start and drops unsent bytes. Keys,
// cipher states, connection state and flush group stay as they are.
void MsgConnResetParse(MsgConn* conn) {
  conn->entry = nullptr;
  conn->code = conn->codeEnd = conn->groupStart = nullptr;
  conn->repeatsLeft = conn->progress = conn->fieldLength = conn->slotSize = conn->stringPhase = 0;
  conn->recordPos = conn->record;
  conn->recordEnd = conn->record + conn->recordSize;
  conn->reader = {};
  conn->sendUsed = 0;
  conn->hsUsed = 0;
  conn->recvEnabled = 1;
  conn->sendEnabled = 1;
  conn->idFlag = 1;
}

// A size of 0 asks for random bytes. A shorter secret is padded with zeros and a longer one is
// cut: 4 bytes given leave the other 16 of the 20 at zero.
void MsgConnSetSecret(MsgConn* conn, uint32_t size, const void* bytes) {
  memset(conn->key, 0, sizeof conn->key);
  if (size == 0)
    RandPoolFill(MSG_KEY_SIZE, conn->key);
  else
    memcpy(conn->key, bytes, size < MSG_KEY_SIZE ? size : MSG_KEY_SIZE);
}

// A null `output` sends the bytes to the socket again.
void MsgConnSetOutput(MsgConn* conn, MsgOutputFn output, void* context) {
  conn->output = output;
  conn->outputContext = context;
}

const uint8_t* MsgConnKeyMaterial(const MsgConn* conn) { return conn->key; }
uint32_t MsgConnState(const MsgConn* conn) { return conn->state; }
uint32_t MsgConnPending(const MsgConn* conn) { return conn->sendUsed; }

static void MsgConnEmit(MsgConn* conn, const void* data, uint32_t length) {
  if (conn->output)
    conn->output(conn->outputContext, data, length);
  else if (conn->socket)
    ExeSocketSend(conn->socket, data, length);
}

// Runs the key agreement and sends the client's public number. The record is a type byte 0, a
// length byte that counts the whole record, then the number: 64 bytes of number give a length of
// 66. The state does not change here; that waits for the server's seed.
static bool MsgConnStartKeyExchange(MsgConn* conn, uint32_t keySize, const void* keyRecord) {
  uint8_t shared[MSG_KEY_NUMBER_SIZE], pub[MSG_KEY_NUMBER_SIZE];
  uint32_t sharedSize = 0, pubSize = 0;
  if (!MsgKeyAgree(keySize, keyRecord, MSG_KEY_SIZE, conn->key, shared, &sharedSize, pub, &pubSize)) return false;
  // The secret has done its work as input to MsgKeyAgree. From here on the buffer is the material
  // that the seed is XORed with.
  memset(conn->key, 0, sizeof conn->key);
  memcpy(conn->key, shared, sharedSize < MSG_KEY_SIZE ? sharedSize : MSG_KEY_SIZE);
  MemWipe(shared, sizeof shared);
  uint8_t hs[2 + MSG_KEY_NUMBER_SIZE];
  hs[0] = 0;
  hs[1] = uint8_t(2 + pubSize);
  memcpy(hs + 2, pub, pubSize);
  MsgConnEmit(conn, hs, 2 + pubSize);
  return true;
}

// The secret must be in place before the key exchange starts, since the agreement reads it from
// conn->key. The connection returned cannot send messages yet: both send calls return false until
// the seed arrives and the state becomes keyed.
MsgConn* MsgConnCreate(HExeSocket socket, uint32_t channelId, MsgHandshakeFn callback, uint32_t keySize,
                       const void* keyRecord, uint32_t secretSize, const void* secret) {
  MsgConn* conn = MsgConnAlloc(socket, channelId, MSG_STATE_KEY_EXCHANGE);
  if (!conn) {
    LogMsg(1, "MsgConnCreate: no channel %u registered", channelId);
    return nullptr;
  }
  conn->callback = callback;
  MsgConnSetSecret(conn, secretSize, secret);
  if (!MsgConnStartKeyExchange(conn, keySize, keyRecord)) {
    LogMsg(1, "MsgConnCreate: server key record of %u bytes is not a valid key", keySize);
    // No receive is running on this connection, so the close frees it at once and gives the
    // channel back.
    MsgConnClose(conn, 0, 0);
    return nullptr;
  }
  return conn;
}

// The key is set up once and the state copied. After that the two states advance separately, one
// with the bytes received and one with the bytes sent.
void MsgConnKeyBoth(MsgConn* conn, const uint8_t key[MSG_KEY_SIZE]) {
  conn->state = MSG_STATE_KEYED;
  MsgCipherInit(&conn->recvCipher, MSG_KEY_SIZE, key);
  conn->sendCipher = conn->recvCipher;
}

// The old list must be left while conn->group still names it, since GroupUnlink repairs that
// group's head and tail. The connection enters the new group's list with its next message.
void MsgConnSetFlushGroup(MsgConn* conn, MsgFlushGroup* group) {
  if (conn->group) GroupUnlink(conn);
  conn->group = group;
}

void MsgConnSocketCall(MsgConn* conn, uint32_t value) {
  if (conn->socket) ExeSocketSetNoDelay(conn->socket, value);
}

// ---- Flush groups -------------------------------------------------------------------------

static void GroupUnlink(MsgConn* conn) {
  if (!conn->listed) return;
  MsgFlushGroup* g = conn->group;
  (conn->groupPrev ? conn->groupPrev->groupNext : g->head) = conn->groupNext;
  (conn->groupNext ? conn->groupNext->groupPrev : g->tail) = conn->groupPrev;
  conn->groupPrev = conn->groupNext = nullptr;
  conn->listed = false;
}

// Unlinking first turns a repeated append into a move to the tail, so a connection is in the list
// at most once.
static void GroupAppend(MsgConn* conn) {
  MsgFlushGroup* g = conn->group;
  GroupUnlink(conn);
  conn->groupPrev = g->tail;
  conn->groupNext = nullptr;
  (g->tail ? g->tail->groupNext : g->head) = conn;
  g->tail = conn;
  conn->listed = true;
}

MsgFlushGroup* MsgFlushGroupCreate(uint32_t intervalMs) {
  auto* g = static_cast<MsgFlushGroup*>(MemAlloc(sizeof(MsgFlushGroup), MEM_FLAG_ZERO, __FILE__, __LINE__));
  g->interval = intervalMs;
  // Makes a new group overdue from the start: MsgFlushGroupRemaining would give -1 ms, that is
  // -0.001.
  g->lastFlush = TimeGetMs() - intervalMs - 1;
  return g;
}

void MsgFlushGroupDestroy(MsgFlushGroup* group) {
  if (!group) return;
  while (group->head) {
    MsgConn* c = group->head;
    GroupUnlink(c);
  }
  MemFree(group);
}

void MsgFlushGroupSetInterval(MsgFlushGroup* group, uint32_t intervalMs) { group->interval = intervalMs; }

// Seconds until the next flush is due, or infinity while no connection is waiting, so a caller can
// use it as a wait time.
double MsgFlushGroupRemaining(const MsgFlushGroup* group) {
  if (!group->head) return std::numeric_limits<double>::infinity();
  // Signed: a flush overdue by any amount is negative, across the tick's wrap too.
  const int32_t left = int32_t(group->lastFlush + group->interval - TimeGetMs());
  return left * 0.001;
}

// Each connection is unlinked before it is flushed, which moves the head on and ends the loop. The
// group's time restarts even if nothing was waiting.
void MsgFlushGroupFlush(MsgFlushGroup* group) {
  while (MsgConn* c = group->head) {
    GroupUnlink(c);
    // A listed connection may have nothing left, for example when its last message filled the
    // buffer exactly and went out then.
    if (c->sendUsed) MsgConnFlush(c);
  }
  group->lastFlush = TimeGetMs();
}

// ---- Sending ------------------------------------------------------------------------------

static void MsgConnFlushBuffer(MsgConn* conn) {
  EDASSERTMSG(conn->state == MSG_STATE_KEYED, "MsgConnFlush: not keyed");
  const uint32_t n = conn->sendUsed;
  // Unsent plain text is never needed again: encipher in place.
  MsgCipherApply(&conn->sendCipher, n, conn->sendBuf, conn->sendBuf);
  MsgConnEmit(conn, conn->sendBuf, n);
  conn->sendUsed = 0;
  // Counted per block handed over: a flush of 100 bytes adds 152.
  if (PropIsInteractive()) MsgPerfAdd(MSG_PERF_SENT, n + kPerfOverhead);
}

// With an empty buffer this does nothing, whatever the state, so it may be called before the
// connection is keyed.
void MsgConnFlush(MsgConn* conn) {
  EDASSERT(conn);
  if (conn->sendUsed) MsgConnFlushBuffer(conn);
}

// A message may straddle flushes: with 10 bytes of room, 25 bytes fill the buffer, it is flushed,
// and the other 15 start the emptied one. As a full buffer is flushed at once, there is room at
// the top of each pass and the loop moves on.
static void MsgConnWrite(MsgConn* conn, const void* data, uint32_t length) {
  auto* p = static_cast<const uint8_t*>(data);
  while (length) {
    uint32_t room = MSG_SEND_BUFFER_SIZE - conn->sendUsed;
    uint32_t n = length < room ? length : room;
    memcpy(conn->sendBuf + conn->sendUsed, p, n);
    conn->sendUsed += n;
    p += n;
    length -= n;
    if (conn->sendUsed == MSG_SEND_BUFFER_SIZE) MsgConnFlushBuffer(conn);
  }
}

// A message is laid out here first and reaches the send buffer whole, so a
// field value that its width cannot hold keeps the whole message back. Only
// the client's own messages are checked: a server side (the loopback
// servers) sends the low bytes of what its script or test gives.
namespace {
// `refused` stays set once a field sets it. Later fields are still laid out, and MsgConnSendEnd
// then drops the result.
struct MsgOut {
  std::vector<uint8_t> bytes;
  bool checked = true;
  bool refused = false;
  void Put(const void* p, uint32_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
  // Writes the low n bytes, lowest first, on any host. n must not exceed 4.
  void Le(uint32_t value, uint32_t n) {
    const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    Put(b, n);
  }
  // An integer field of `n` bytes takes a value it holds unsigned or as a
  // sign-extended negative one; any other is refused, not cut.
  void Int(uint32_t value, uint32_t n) {
    // For one byte, 255 and -128 pass, while 256 and -129 are refused. Four-byte fields take any
    // value, and testing n < 4 first also avoids a shift by 32.
    if (checked && n < 4 && value >> (8 * n) != 0 && !(int32_t(value) < 0 && int32_t(value) >= -(int32_t(1) << (8 * n - 1))))
      refused = true;
    Le(value, n);
  }
};
}  // namespace

// The common start of both send calls: refuses if the connection is not keyed or sending is off,
// otherwise finds the format and puts the id in front.
static bool MsgConnSendBegin(MsgConn* conn, uint32_t msgId, const MsgFormatEntry** def, MsgOut* out) {
  if (conn->state != MSG_STATE_KEYED || !conn->sendEnabled) return false;
  *def = MsgChannelOutDef(conn->channel, msgId);
  uint32_t wireId = msgId & 0xFFFF;
  // A client's message 5 goes out as 0x8005, in bytes 05 80. With the flag cleared for this
  // message it is 05 00.
  if (conn->side == MSG_SIDE_CLIENT && conn->idFlag) wireId |= kIdBit;
  conn->idFlag = 1;
  out->checked = conn->side == MSG_SIDE_CLIENT;
  out->bytes.reserve(64);
  out->Le(wireId, 2);
  return true;
}

static bool MsgConnSendEnd(MsgConn* conn, uint32_t msgId, MsgOut* out) {
  const bool sent = !out->refused;
  if (sent) {
    MsgConnWrite(conn, out->bytes.data(), uint32_t(out->bytes.size()));
    // Done after each message, even if the write has just emptied the buffer, so the list keeps
    // the order of the latest sends.
    if (conn->group) GroupAppend(conn);
  } else {
    LOG_AT(1, "Message %u not sent: a field value does not fit its width", msgId & 0xFFFF);
  }
  return sent;
}

// Source of field values: a packed record or an argument array.
namespace {
// A cursor over the caller's record. Need must come before each read; it stops in MsgDefError when
// the record is shorter than the format asks.
struct PackedSource {
  const uint8_t* pos;
  const uint8_t* end;
  uint32_t msgId;
  void Need(uint32_t n) const {
    if (uint32_t(end - pos) < n) MsgDefError(msgId);
  }
};
}  // namespace

// Sends a record in the layout the parser builds: a 4-byte id, then each field in its fixed slot.
// The format's codes are walked in step with the record, and slots shrink to their used part on
// the wire.
bool MsgConnSendPacked(MsgConn* conn, uint32_t size, const void* record) {
  EDASSERTMSG(conn && record, "MsgConnSendPacked: null connection or record");
  // The flag travels inside `size`, so it must be removed before the size is used as a length.
  if (size & MSG_SEND_NO_ID_FLAG) {
    conn->idFlag = 0;
    size &= ~MSG_SEND_NO_ID_FLAG;
  }
  EDASSERTMSG(size >= 4, "MsgConnSendPacked: record below 4 bytes");
  uint32_t msgId;
  memcpy(&msgId, record, 4);
  const MsgFormatEntry* def;
  MsgOut out;
  if (!MsgConnSendBegin(conn, msgId, &def, &out)) return false;
  PackedSource src{static_cast<const uint8_t*>(record) + 4, static_cast<const uint8_t*>(record) + size, msgId};
  // The first word of a format is not read as a field code; both send calls and the parser start
  // at the second.
  const uint32_t* codes = def->format + 1;
  const uint32_t* end = def->format + def->words;
  uint32_t lastCount = 0, lastShift = 0, lastMax = 0;
  const uint32_t* groupStart = nullptr;
  const uint8_t* groupData = nullptr;
  uint32_t groupMax = 0, groupK = 0, repeats = 0;
  for (const uint32_t* c = codes;; ++c) {
    if (c == end) {
      if (groupStart && repeats > 1) {
        --repeats;
        // One before the group's first code, because the loop's ++c still runs after `continue`. A
        // group of 3 goes through its codes once and is rewound twice.
        c = groupStart - 1;
        continue;
      }
      break;
    }
    const uint32_t code = *c, type = MsgFieldType(code), param = MsgFieldParam(code);
    switch (type) {
      case MSG_FIELD_DWORD:
      case MSG_FIELD_FLOAT:
      case MSG_FIELD_VEC2:
      case MSG_FIELD_VEC3: {
        // The numbers of the vector types double as their word counts, so renumbering those
        // constants would change the field sizes.
        const uint32_t n = type <= MSG_FIELD_FLOAT ? 4 : 4 * type;
        src.Need(n);
        out.Put(src.pos, n);
        src.pos += n;
        break;
      }
      case MSG_FIELD_INT:
      case MSG_FIELD_INT_ALT:
        src.Need(4);
        uint32_t v;
        memcpy(&v, src.pos, 4);
        // The record always spends 4 bytes on an integer; the wire gets only `param` bytes.
        out.Int(v, param);
        src.pos += 4;
        break;
      case MSG_FIELD_BYTES:
      case MSG_FIELD_BYTES_ALT:
        src.Need(param);
        out.Put(src.pos, param);
        src.pos += param;
        break;
      case MSG_FIELD_ARRAY:
      case MSG_FIELD_ARRAY_ALT: {
        // The count field before the array set these values. With a maximum of 8, a shift of 2 and
        // a count of 3, 12 bytes are sent and the cursor skips 32.
        const uint32_t slot = lastMax << lastShift;
        src.Need(slot);
        out.Put(src.pos, lastCount << lastShift);
        src.pos += slot;
        break;
      }
      case MSG_FIELD_STRING: {
        const uint32_t slot = param * 2;
        src.Need(slot);
        uint32_t len = 0;
        while (len < param && (src.pos[2 * len] | src.pos[2 * len + 1])) ++len;
        // The slot must include the terminator: a `param` of 10 allows 9 characters. The wire
        // carries the length in 16-bit units and no terminator.
        EDASSERTMSG(len < param, "MsgConnSend: string over its maximum");
        out.Le(len, 2);
        out.Put(src.pos, len * 2);
        src.pos += slot;
        break;
      }
      case MSG_FIELD_COUNT: {
        src.Need(4);
        uint32_t k;
        memcpy(&k, src.pos, 4);
        EDASSERTMSG(k <= param, "MsgConnSend: count over its maximum");
        out.Le(k, 2);
        lastCount = k;
        lastShift = MsgFieldNibble(code);
        lastMax = param;
        src.pos += 4;
        break;
      }
      case MSG_FIELD_GROUP: {
        src.Need(4);
        uint32_t k;
        memcpy(&k, src.pos, 4);
        EDASSERTMSG(k <= param, "MsgConnSend: group count over its maximum");
        out.Le(k, 1);
        src.pos += 4;
        // A group runs to the end of the format, so an empty one ends the message. The slots
        // reserved for its elements are not looked at.
        if (k == 0) {
          return MsgConnSendEnd(conn, msgId, &out);
        }
        groupStart = c + 1;
        groupData = src.pos;
        groupMax = param;
        groupK = k;
        repeats = k;
        break;
      }
      default:
        EdAssertFail("MsgConnSend: field type above 12", __FILE__, __LINE__);
    }
  }
  // The record reserves the group's maximum; it must end exactly there.
  if (groupStart) {
    const uint64_t used = uint64_t(src.pos - groupData);
    // With 2 of at most 5 elements sent and 24 bytes used, an element takes 12 bytes, so the
    // record must end 60 bytes after groupData.
    if (groupData + used / groupK * groupMax != src.end) MsgDefError(msgId);
  } else if (src.pos != src.end) {
    MsgDefError(msgId);
  }
  return MsgConnSendEnd(conn, msgId, &out);
}

// Produces the same wire bytes as MsgConnSendPacked, from an argument array. args[0] is the id;
// numbers take one word per component, while byte blocks, arrays and strings are passed as
// pointers and copied before the call returns. Only the group elements really sent are present,
// with no words reserved up to the maximum.
bool MsgConnSend(MsgConn* conn, const uintptr_t* args, uint32_t wordCount) {
  EDASSERTMSG(conn && args, "MsgConnSend: null connection or arguments");
  if (wordCount & MSG_SEND_NO_ID_FLAG) {
    conn->idFlag = 0;
    wordCount &= ~MSG_SEND_NO_ID_FLAG;
  }
  EDASSERTMSG(wordCount != 0, "MsgConnSend: no words");
  const uint32_t msgId = uint32_t(args[0]);
  const MsgFormatEntry* def;
  MsgOut out;
  if (!MsgConnSendBegin(conn, msgId, &def, &out)) return false;
  const uintptr_t* a = args + 1;
  const uintptr_t* aEnd = args + wordCount;
  auto need = [&](uint32_t n) {
    if (uint32_t(aEnd - a) < n) MsgDefError(msgId);
  };
  const uint32_t* end = def->format + def->words;
  uint32_t lastCount = 0, lastShift = 0;
  const uint32_t* groupStart = nullptr;
  uint32_t repeats = 0;
  for (const uint32_t* c = def->format + 1;; ++c) {
    if (c == end) {
      if (groupStart && repeats > 1) {
        --repeats;
        c = groupStart - 1;
        continue;
      }
      break;
    }
    const uint32_t code = *c, type = MsgFieldType(code), param = MsgFieldParam(code);
    switch (type) {
      case MSG_FIELD_DWORD:
      case MSG_FIELD_FLOAT:
      case MSG_FIELD_VEC2:
      case MSG_FIELD_VEC3: {
        const uint32_t n = type <= MSG_FIELD_FLOAT ? 1 : type;
        need(n);
        for (uint32_t i = 0; i < n; ++i) out.Le(uint32_t(a[i]), 4);
        a += n;
        break;
      }
      case MSG_FIELD_INT:
      case MSG_FIELD_INT_ALT:
        need(1);
        out.Int(uint32_t(*a++), param);
        break;
      case MSG_FIELD_BYTES:
      case MSG_FIELD_BYTES_ALT:
        need(1);
        out.Put(reinterpret_cast<const void*>(*a++), param);
        break;
      case MSG_FIELD_ARRAY:
      case MSG_FIELD_ARRAY_ALT:
        need(1);
        out.Put(reinterpret_cast<const void*>(*a++), lastCount << lastShift);
        break;
      case MSG_FIELD_STRING: {
        need(1);
        const auto* s = reinterpret_cast<const uint8_t*>(*a++);
        uint32_t len = 0;
        while (len < param && (s[2 * len] | s[2 * len + 1])) ++len;
        EDASSERTMSG(len < param, "MsgConnSend: string over its maximum");
        out.Le(len, 2);
        out.Put(s, len * 2);
        break;
      }
      case MSG_FIELD_COUNT: {
        need(1);
        const uint32_t k = uint32_t(*a++);
        EDASSERTMSG(k <= param, "MsgConnSend: count over its maximum");
        out.Le(k, 2);
        lastCount = k;
        lastShift = MsgFieldNibble(code);
        break;
      }
      case MSG_FIELD_GROUP: {
        need(1);
        const uint32_t k = uint32_t(*a++);
        EDASSERTMSG(k <= param, "MsgConnSend: group count over its maximum");
        out.Le(k, 1);
        if (k == 0) {
          // After a zero group count no argument may follow.
          if (a != aEnd) MsgDefError(msgId);
          return MsgConnSendEnd(conn, msgId, &out);
        }
        groupStart = c + 1;
        repeats = k;
        break;
      }
      default:
        EdAssertFail("MsgConnSend: field type above 12", __FILE__, __LINE__);
    }
  }
  // Words left over mean that the caller and the format disagree about the message.
  if (a != aEnd) MsgDefError(msgId);
  return MsgConnSendEnd(conn, msgId, &out);
}

// ---- Receiving ----------------------------------------------------------------------------

// One complete handshake record: 1 to go on, 0 to fail.
static int MsgConnHandshakeRecord(MsgConn* conn, const uint8_t* rec, uint32_t length, void* user) {
  switch (rec[0]) {
    case 1: {  // the seed
      // The seed is accepted once, while the key exchange is open, and only at its exact length: 2
      // + 20 = 22 bytes.
      if (conn->state != MSG_STATE_KEY_EXCHANGE || length != 2 + MSG_KEY_SIZE) return 0;
      uint8_t key[MSG_KEY_SIZE];
      for (uint32_t i = 0; i < MSG_KEY_SIZE; ++i) key[i] = rec[2 + i] ^ conn->key[i];
      // Keyed before the callback runs, so the callback can already send messages. Its return
      // value decides whether the receive goes on.
      MsgConnKeyBoth(conn, key);
      MemWipe(key, sizeof key);
      return conn->callback ? conn->callback(user, 0) : 1;
    }
    case 2:  // a refusal
      // The refusal code sits behind the two header bytes, hence at least 6 bytes. The callback's
      // answer is ignored here, as the handshake fails in any case.
      if (conn->state == MSG_STATE_KEY_EXCHANGE && length >= 6 && conn->callback) {
        uint32_t code;
        memcpy(&code, rec + 2, 4);
        conn->callback(user, code);
      }
      return 0;
    default:  // a client's record, or a type nobody sends
      return 0;
  }
}

// Takes handshake records from the front of the block; keeps a partial one.
// Returns the bytes used, or -1 on failure.
static int64_t MsgConnHandshake(MsgConn* conn, const uint8_t* p, uint32_t length, void* user) {
  uint32_t used = 0;
  while (conn->state != MSG_STATE_KEYED && used < length) {
    // Gather up to the record's length byte, then to its end.
    uint32_t want = conn->hsUsed < 2 ? 2 : conn->hsBuf[1];
    if (conn->hsUsed >= 1 && conn->hsBuf[0] > 2) return -1;
    if (conn->hsUsed >= 2 && want < 2) return -1;
    uint32_t n = want - conn->hsUsed;
    if (n > length - used) n = length - used;
    memcpy(conn->hsBuf + conn->hsUsed, p + used, n);
    conn->hsUsed += n;
    used += n;
    if (conn->hsUsed >= 1 && conn->hsBuf[0] > 2) return -1;
    if (conn->hsUsed < 2) continue;
    if (conn->hsBuf[1] < 2) return -1;
    if (conn->hsUsed < conn->hsBuf[1]) continue;
    const uint32_t recLen = conn->hsBuf[1];
    conn->hsUsed = 0;
    // The callback may have asked for a close; nothing more is taken from the block then.
    if (!MsgConnHandshakeRecord(conn, conn->hsBuf, recLen, user) || conn->closeAsked) return -1;
  }
  return used;
}

namespace {
enum ParseResult { PARSE_FAIL = 0, PARSE_MORE = 1, PARSE_DONE = 2 };

// Copies up to `left` bytes straight from the block; the reader holds no
// pending bits at a field boundary since every read is whole bytes.
inline uint32_t TakeBytes(MsgBitReader* r, uint8_t* out, uint32_t left) {
  uint32_t avail = uint32_t(r->end - r->pos);
  uint32_t n = left < avail ? left : avail;
  // One byte is what a stream that arrives a byte at a time gives each call:
  // a store, not a call of the library's copy.
  if (n == 1) *out = *r->pos;
  else memcpy(out, r->pos, n);
  r->pos += n;
  return n;
}
}  // namespace

// Reads the rest of the current field. PARSE_MORE: the block ran dry.
static ParseResult MsgConnParseField(MsgConn* conn) {
  MsgBitReader* r = &conn->reader;
  const uint32_t code = *conn->code, type = MsgFieldType(code), param = MsgFieldParam(code);
  switch (type) {
    case MSG_FIELD_DWORD:
    case MSG_FIELD_FLOAT:
    case MSG_FIELD_VEC2:
    case MSG_FIELD_VEC3: {
      const uint32_t words = type <= MSG_FIELD_FLOAT ? 1 : type;
      const uint32_t bytes = 4 * words;
      // The direct copy is right only if no byte of the field has been taken yet, either into the
      // record or into the reader's pending bits.
      if (conn->progress == 0 && r->pendingBits == 0 && uint32_t(r->end - r->pos) >= bytes) {
        memcpy(conn->recordPos, r->pos, bytes);  // the whole field is there
        r->pos += bytes;
      } else {
        // `progress` counts words here, not bytes; a word cut off by the block's end waits in the
        // pending bits.
        while (conn->progress < words) {
          if (!MsgBitRead(r, 32, 0xFFFFFFFFu, conn->recordPos + 4 * conn->progress, 4)) return PARSE_MORE;
          ++conn->progress;
        }
      }
      conn->recordPos += bytes;
      break;
    }
    case MSG_FIELD_INT:
    case MSG_FIELD_INT_ALT:
      // A short integer is padded with zeros and not sign-extended: -1 sent in two bytes arrives
      // as FF FF 00 00.
      if (conn->progress == 0) memset(conn->recordPos, 0, 4);
      conn->progress += TakeBytes(r, conn->recordPos + conn->progress, param - conn->progress);
      if (conn->progress < param) return PARSE_MORE;
      conn->recordPos += 4;
      break;
    case MSG_FIELD_BYTES:
    case MSG_FIELD_BYTES_ALT:
      conn->progress += TakeBytes(r, conn->recordPos + conn->progress, param - conn->progress);
      if (conn->progress < param) return PARSE_MORE;
      conn->recordPos += param;
      break;
    case MSG_FIELD_ARRAY:
    case MSG_FIELD_ARRAY_ALT:
      conn->progress += TakeBytes(r, conn->recordPos + conn->progress, conn->fieldLength - conn->progress);
      if (conn->progress < conn->fieldLength) return PARSE_MORE;
      // Moves past the whole slot, so later fields keep fixed offsets. Bytes beyond the count are
      // not written, and handlers must go by the count.
      conn->recordPos += conn->slotSize;
      break;
    case MSG_FIELD_STRING: {
      if (!conn->stringPhase) {
        uint16_t len;
        if (!MsgBitRead(r, 16, 0xFFFF, &len, 2)) return PARSE_MORE;
        // Leaves room for the terminator written below: a `param` of 10 takes at most 9
        // characters, 18 bytes plus 2 in a slot of 20.
        if (len >= param) return PARSE_FAIL;
        conn->fieldLength = len * 2u;
        conn->slotSize = param * 2;
        // Keeps a resumed call from reading the string's own bytes as a second length.
        conn->stringPhase = 1;
      }
      conn->progress += TakeBytes(r, conn->recordPos + conn->progress, conn->fieldLength - conn->progress);
      if (conn->progress < conn->fieldLength) return PARSE_MORE;
      conn->recordPos[conn->fieldLength] = 0;
      conn->recordPos[conn->fieldLength + 1] = 0;
      conn->recordPos += conn->slotSize;
      conn->stringPhase = 0;
      break;
    }
    case MSG_FIELD_COUNT: {
      uint16_t k;
      if (!MsgBitRead(r, 16, 0xFFFF, &k, 2)) return PARSE_MORE;
      // The bound keeps the array that follows inside its slot, and thereby inside the record.
      if (k > param) return PARSE_FAIL;
      const uint32_t k32 = k;
      memcpy(conn->recordPos, &k32, 4);
      conn->recordPos += 4;
      // The array that follows: k elements in a slot of the maximum.
      conn->progress = 0;
      conn->fieldLength = k32 << MsgFieldNibble(code);
      conn->slotSize = param << MsgFieldNibble(code);
      ++conn->code;
      // Returns early because the reset below the switch would clear fieldLength and slotSize,
      // which the array still needs.
      return PARSE_DONE;
    }
    case MSG_FIELD_GROUP: {
      uint8_t k;
      if (!MsgBitRead(r, 8, 0xFF, &k, 1)) return PARSE_MORE;
      if (k > param) return PARSE_FAIL;
      const uint32_t k32 = k;
      memcpy(conn->recordPos, &k32, 4);
      conn->recordPos += 4;
      if (k == 0) {
        conn->code = conn->codeEnd;  // ends the message
        conn->repeatsLeft = 0;
        conn->progress = 0;
        return PARSE_DONE;
      }
      conn->groupStart = conn->code + 1;
      // The pass that follows at once is not counted: a group of 3 leaves 2, and MsgConnParse
      // rewinds to groupStart for each.
      conn->repeatsLeft = k32 - 1;
      break;
    }
    default:
      return PARSE_FAIL;  // registration refuses these; never trust a table blindly
  }
  conn->progress = 0;
  conn->fieldLength = 0;
  conn->slotSize = 0;
  ++conn->code;
  return PARSE_DONE;
}

// Handles every complete message in the block. Returns 1 when the block is used up, even in the
// middle of a message, and 0 for an unknown id, a bad field, a handler that returns 0 or a close.
static int MsgConnParse(MsgConn* conn, void* user) {
  MsgBitReader* r = &conn->reader;
  for (;;) {
    if (!conn->entry) {
      if (r->pos == r->end && r->pendingBits == 0) return 1;
      uint16_t id;
      if (!MsgBitRead(r, 16, 0xFFFF, &id, 2)) return 1;
      // A server connection takes the client's ids without their bit 15.
      const uint32_t msgId = conn->side == MSG_SIDE_SERVER ? id & ~kIdBit : id;
      const MsgHandlerEntry* entry = MsgChannelHandler(conn->channel, msgId);
      if (!entry) return 0;
      EDASSERTMSG(!conn->progress && !conn->fieldLength && !conn->slotSize && !conn->repeatsLeft,
                  "MsgConnParse: parser counters not zero at a message start");
      // A set entry marks a message in progress, so the next call skips the id and resumes with
      // the fields.
      conn->entry = entry;
      conn->code = entry->format + 1;
      conn->codeEnd = entry->format + entry->words;
      conn->groupStart = nullptr;
      memcpy(conn->record, &msgId, 4);
      conn->recordPos = conn->record + 4;
    }
    while (conn->code != conn->codeEnd || conn->repeatsLeft) {
      if (conn->code == conn->codeEnd) {
        --conn->repeatsLeft;
        conn->code = conn->groupStart;
      }
      const ParseResult res = MsgConnParseField(conn);
      if (res == PARSE_FAIL) return 0;
      if (res == PARSE_MORE) return 1;
    }
    const MsgHandlerEntry* entry = conn->entry;
    // The parser stands at a message boundary before the handler runs. The next message overwrites
    // the same record, so a handler must copy what it wants to keep.
    conn->entry = nullptr;
    conn->recordPos = conn->record;
    if (!entry->handler(conn->record, user) || conn->closeAsked) return 0;
  }
}

// A failure in the handshake or the parser switches receiving off, and later blocks are then
// refused at the check below.
static int MsgConnReceiveBlock(MsgConn* conn, const void* bytes, uint32_t length, void* user) {
  if (PropIsInteractive()) MsgPerfAdd(MSG_PERF_RECEIVED, length + kPerfOverhead);
  if (!conn->recvEnabled) return 0;
  auto* p = static_cast<const uint8_t*>(bytes);
  if (conn->state != MSG_STATE_KEYED) {
    const int64_t used = MsgConnHandshake(conn, p, length, user);
    if (used < 0) {
      conn->recvEnabled = 0;
      return 0;
    }
    p += used;
    length -= uint32_t(used);
    if (!length) return 1;
  }
  // The buffer only grows, in steps of 4: a block of 101 bytes gives 104. Its old content need not
  // be copied, since unfinished data already sits in the record or the pending bits.
  if (length > conn->plainCap) {
    const uint32_t cap = (length + 3) & ~3u;
    MemFree(conn->plain);
    conn->plain = static_cast<uint8_t*>(MemAlloc(cap, 0, __FILE__, __LINE__));
    conn->plainCap = cap;
  }
  // Each received byte must be deciphered once and in order, also when it belongs to an unfinished
  // message.
  MsgCipherApply(&conn->recvCipher, length, p, conn->plain);
  conn->reader.pos = conn->plain;
  conn->reader.end = conn->plain + length;
  if (!MsgConnParse(conn, user)) {
    conn->recvEnabled = 0;
    conn->reader.pos = conn->reader.end = nullptr;
    return 0;
  }
  // Only the block pointers are dropped. Pending bits and the place in the message stay for the
  // next receive.
  conn->reader.pos = conn->reader.end = nullptr;
  return 1;
}

// The key, both cipher states, unsent plain text and deciphered messages
// are wiped before the heap gets them back.
static void MsgConnFree(MsgConn* conn, int closeSocket, uint32_t slotIndex) {
  MsgChannelRelease(conn->channel);
  if (closeSocket && conn->socket) ExeSocketClose(conn->socket);
  if (slotIndex) MsgPropClearSlot(conn, slotIndex);
  if (conn->group) GroupUnlink(conn);
  if (conn->plain) MemWipe(conn->plain, conn->plainCap);
  MemFree(conn->plain);
  MemWipe(conn, ConnBytes(conn->recordSize));
  MemFree(conn);
}

// `receiving` counts depth, so if a handler calls this again, the outermost call does the free.
// After a close asked for during the call, the connection is gone on return. A 0 from a plain
// failure leaves it in place until MsgConnClose.
int MsgConnReceive(MsgConn* conn, const void* bytes, uint32_t length, void* user) {
  EDASSERT(conn && (bytes || !length));
  ++conn->receiving;
  const int ok = MsgConnReceiveBlock(conn, bytes, length, user);
  if (--conn->receiving == 0 && conn->closeAsked) {
    MsgConnFree(conn, conn->closeSocket, conn->closeSlot);
    return 0;
  }
  return ok;
}

// During a receive this only records the request and switches both directions off, so later sends
// by the same handler return false. Outside a receive the connection is freed at once. Null is
// ignored.
void MsgConnClose(MsgConn* conn, int closeSocket, uint32_t slotIndex) {
  if (!conn) return;
  if (conn->receiving) {
    EDASSERTMSG(!conn->closeAsked, "MsgConnClose: closed twice");
    conn->closeAsked = true;
    conn->closeSocket = closeSocket;
    conn->closeSlot = slotIndex;
    conn->recvEnabled = 0;
    conn->sendEnabled = 0;
    return;
  }
  MsgConnFree(conn, closeSocket, slotIndex);
}
