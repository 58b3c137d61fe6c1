#pragma once
// The connection layer: the client's one front for what it asks of the
// authentication server and for opening game-server connections. Callers
// queue server requests (GcCommand); the layer runs them one at a time on the
// interactive event context, makes sure each one's connection is up, sends
// it, waits for the answer and reports the outcome as a posted event whose
// record starts with the result code.
//
// Below the queue sit the connection records (one per TCP connection attempt,
// reference counted, touched by the socket and lookup threads under the
// layer's lock) and the server connection handler, which turns the events
// those threads post into calls of the protocol callbacks.
#include "Base/rtl/BaseTypesApi.h"

#include <cstddef>
#include "Platform/Exe/ExeAddrApi.h"
#include "Platform/W9x/W9xSocketApi.h"

// Protocols: which server a request or connection talks to.
constexpr uint32_t GC_PROTOCOL_GAME = 0;
constexpr uint32_t GC_PROTOCOL_AUTH = 3;

// Category bits in the high half of a request's kind; the low half is the
// kind number.
constexpr uint32_t GC_KIND_REQUEST = 0x80000000;         // set on every request
constexpr uint32_t GC_KIND_TRAVEL = 0x40000000;          // district query, travel, game connect
constexpr uint32_t GC_KIND_CLOSE_GAME = 0x20000000;      // cancel masks only: close the game connection
constexpr uint32_t GC_KIND_ACCOUNT_CHANGED = 0x10000000; // set by a send that invalidated the account state
constexpr uint32_t GC_KIND_CATEGORY_MASK = 0xFFFF0000;
constexpr uint32_t GC_KIND_NUMBER_MASK = 0x0000FFFF;

// Cancel masks of the queueing functions that replace earlier requests.
constexpr uint32_t GC_CANCEL_ALL = 0xFFFFFFFF;           // and close the game connection
constexpr uint32_t GC_CANCEL_ALL_KEEP_GAME = 0xDFFFFFFF;
constexpr uint32_t GC_CANCEL_TRAVEL = 0x40000000;
constexpr uint32_t GC_CANCEL_CONNECT = 0x60000000;

enum GcCommandState : uint32_t {
  GC_CMD_NEW = 0,
  GC_CMD_FINISHED = 1,
  GC_CMD_WAIT_CONNECTION = 2,
  GC_CMD_WAIT_ANSWER = 3,
};

// Result codes of the layer's own; every other code is a server's.
constexpr uint32_t GC_RESULT_OK = 0;
constexpr uint32_t GC_RESULT_CANCELLED = 1;
constexpr uint32_t GC_RESULT_LOST = 7;           // lost or replaced while the answer was awaited
constexpr uint32_t GC_RESULT_ACCOUNT_STATE = 14; // a server result after which the account state is announced
constexpr uint32_t GC_RESULT_UNRESOLVED = 26;    // no address for the authentication host
constexpr uint32_t GC_RESULT_UNREACHABLE = 58;   // no authentication address could be connected
// GcProtocolState: not ready yet.
constexpr int32_t GC_STATE_WAIT = -1;

// Posted event numbers of the layer (event type 35, the number as the post's
// code, the key as its source).
constexpr uint32_t GC_EVENT_CONNECT_FAILED = 4;  // data: the protocol (u32)
constexpr uint32_t GC_EVENT_CONNECTED = 5;       // data: GcConnectedEvent
constexpr uint32_t GC_EVENT_SOCKET_CLOSED = 6;   // key: the record id
constexpr uint32_t GC_EVENT_CLOSED = 7;          // key: the record id
constexpr uint32_t GC_EVENT_DATA = 8;            // key: the record id; data: the bytes
constexpr uint32_t GC_EVENT_RUN_QUEUE = 9;       // a lookup finished
constexpr uint32_t GC_EVENT_REGION = 10;         // authentication message 1; data: the region (i32)
constexpr uint32_t GC_EVENT_ACCOUNT_STATE = 43;  // data: GcAuthUsable() (u32)
constexpr uint32_t GC_EVENT_MOTD_DONE = 51;      // a message-of-the-day transfer ended; no data

// ---- Server requests ----------------------------------------------------------------

// One queued server request. Constructing one appends it to the queue, which
// owns it from then on and deletes it once it has completed (or at GcStop).
// Derived requests add their arguments and their result record.
class GcCommand {
 public:
  GcCommand(uint32_t kind, uint32_t protocol);
  virtual ~GcCommand();  // leaves the queue
  GcCommand(const GcCommand&) = delete;
  GcCommand& operator=(const GcCommand&) = delete;
  // Requests live on the program's heap.
  static void* operator new(size_t size);
  static void operator delete(void* block);

  // First step: false while the request cannot start yet (it stays at the
  // head and is tried at the next run of the queue). The default, for
  // authentication requests, keeps the current authentication server and
  // makes sure its connection is being made.
  virtual bool Run();
  // Sends the request's message(s).
  virtual void Request() = 0;
  // Fills the result record (first word: the result) and posts the completion.
  virtual void Complete() = 0;
  // An answer delivered a text, or a server address and territory.
  virtual void OnText(const wchar* text);
  virtual void OnAddress(const SockAddr& address, uint32_t territory);

  uint32_t kind;
  uint32_t protocol;
  uint32_t state = GC_CMD_NEW;
  uint32_t result = GC_RESULT_OK;
  uint32_t connectionId = 0;  // the authentication object's id when sent; 0 for the game server
  uint32_t commandId;         // never 0; servers echo it

 private:
  friend struct GcQueue;
  GcCommand* m_prev = nullptr;
  GcCommand* m_next = nullptr;
};

// Runs the queue: steps the head until it waits; a finished request removes
// itself, so the next one is stepped at once.
void GcRunCommands();
// One pass of a request's state machine (the head's, normally).
void GcCommandStep(GcCommand* command);
// Marks every queued request the mask matches as cancelled; each completes
// with result 1 when it reaches the head. A mask with category bits matches
// requests of those categories only; a mask without them matches the kind
// number. Bit 29 also closes the game connection.
void GcCommandCancel(uint32_t mask);
// The user interface's cancel of the requests of one kind number.
void GcCancelCommands(uint32_t kind);
GcCommand* GcCommandFind(uint32_t commandId);
// 1 when the request exists, waits for its answer and `code` is 0. A request
// that waits for its answer finishes with `code` either way; any other call
// changes nothing.
int GcCommandComplete(uint32_t commandId, uint32_t code);
// 0 ready (with the connection's id), GC_STATE_WAIT, or a failure code.
int32_t GcProtocolState(uint32_t protocol, uint32_t* connectionId);
int32_t GcAuthState(uint32_t* connectionId);
// Posts event `number` with a copy of the record (key 0) to the layer's context.
void GcPostEvent(uint32_t number, const void* record, uint32_t size);
void GcAnnounceAccountState();

// ---- Start, stop and output -----------------------------------------------------------

// 1 started; 0 when the portal library needs an elevated restart.
int GcStart(uint32_t port);
void GcStop();
// Sets the flush interval and flushes the group's connections when due.
void GcFlushOutput(uint32_t milliseconds);
struct MsgConn;
void GcJoinFlushGroup(MsgConn* connection);

// ---- The authentication connection ------------------------------------------------------

// Sends one message (id and field values as MsgConnSend takes them) on the
// current authentication connection; callers check readiness first.
void GcAuthSend(const uintptr_t* words, uint32_t count);
// The 16-byte id of this computer, made once and kept in the data archive;
// 16 zero bytes when no random id could be made.
void GcGetMachineId(uint8_t out[16]);
// -1 until a message-of-the-day transfer has ended, then 0.
int32_t GcGetMotdStatus();
// Non-zero until the message-of-the-day transfer (which carries the chat word
// list) has ended.
inline int GcChatFilterPending() { return GcGetMotdStatus() != 0; }

// ---- Connection records ---------------------------------------------------------------

// The `authsrv` switch: a dotted address with an optional port (6112 when
// none) becomes the one authentication address for the whole run.
void GcAuthSetFixedAddress(const wchar* text);
// 1 when the cluster changed. Cluster 1 keeps the current choice.
constexpr uint32_t GC_CLUSTER_KEEP = 1;
int GcAuthOpen(uint32_t cluster, const SockAddr& address);
// The address of the last authentication connection that connected, kept in
// the archive for 12 hours; zeros when there is none.
SockAddr GcAuthCachedAddress();
void GcAuthCacheAddress(const SockAddr& address);
// A game connection to `address` (with the layer's port); nothing during playback.
void GcConnStart(uint32_t protocol, const SockAddr& address, const void* firstBytes, uint32_t size);
void GcConnCloseProtocol(uint32_t protocol);

// ---- Server connection handler ---------------------------------------------------------

// Protocol callback events.
constexpr uint32_t GC_SRV_CONNECT_FAILED = 0;
constexpr uint32_t GC_SRV_CONNECTED = 1;
constexpr uint32_t GC_SRV_LOST = 2;
constexpr uint32_t GC_SRV_CLOSED = 3;
constexpr uint32_t GC_SRV_DATA = 4;
// For events 1 and 4, 0 refuses (or failed) and has the socket shut down.
using GcProtocolCallback = uint32_t (*)(uint32_t event, HExeSocket socket, uint32_t size,
                                        const void* data, void** userSlot);
GcProtocolCallback GcSrvProtocolCallback(uint32_t protocol);

// ---- Test seams --------------------------------------------------------------------------

// Replaces a protocol's callback (null puts the module's back); the previous one.
GcProtocolCallback GcTestSetProtocolCallback(uint32_t protocol, GcProtocolCallback callback);
// Answers GcProtocolState in place of the connections (null: the real answer).
using GcProtocolStateFn = int32_t (*)(uint32_t protocol, uint32_t* connectionId);
void GcTestSetProtocolState(GcProtocolStateFn fn);
// The next command id is `last` + 1 (wrapping to 1).
void GcTestSetLastCommandId(uint32_t last);
// Takes every authentication message in place of the connection (null: the
// connection sends again); the previous taker.
using GcAuthSendFn = void (*)(const uintptr_t* words, uint32_t count);
GcAuthSendFn GcTestSetAuthSend(GcAuthSendFn fn);
// The number of queued requests.
uint32_t GcTestQueueLength();
// Connection records and lookups alive.
int32_t GcTestLiveOperations();
// Records in the table, and server records of the handler.
uint32_t GcTestRecordCount();
uint32_t GcTestServerRecordCount();
// The resolved address list and the preferred address.
uint32_t GcTestAddressCount();
SockAddr GcTestPreferredAddress();
// Forgets the layer's process state (fixed address, address list, cache,
// counters) between tests; the layer must be stopped.
void GcTestReset();
