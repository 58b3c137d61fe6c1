#pragma once
// Sockets: non-blocking IPv4 TCP client connections whose network events are
// handled by one thread, "W9xSock", and reported to each socket's owner by the
// notify procedure it gave at connect. These are the socket procedures of the
// platform procedure table.
#include "Base/rtl/BaseTypesApi.h"
#include "Platform/Exe/ExeAddrApi.h"

struct W9xSocket;
using HExeSocket = W9xSocket*;

// Error numbers that callers test, with the values the protocol layers and
// stored settings have always used.
constexpr uint32_t SOCK_ERR_ACCESS = 10013;
constexpr uint32_t SOCK_ERR_INVALID = 10022;
constexpr uint32_t SOCK_ERR_TOO_MANY_FILES = 10024;
constexpr uint32_t SOCK_ERR_WOULD_BLOCK = 10035;
constexpr uint32_t SOCK_ERR_ALREADY = 10037;
constexpr uint32_t SOCK_ERR_ADDR_NOT_AVAIL = 10049;
constexpr uint32_t SOCK_ERR_NET_DOWN = 10050;
constexpr uint32_t SOCK_ERR_NET_UNREACH = 10051;
constexpr uint32_t SOCK_ERR_CONN_ABORTED = 10053;
constexpr uint32_t SOCK_ERR_CONN_RESET = 10054;
constexpr uint32_t SOCK_ERR_NO_BUFFERS = 10055;
constexpr uint32_t SOCK_ERR_NOT_CONN = 10057;
constexpr uint32_t SOCK_ERR_TIMED_OUT = 10060;
constexpr uint32_t SOCK_ERR_CONN_REFUSED = 10061;
constexpr uint32_t SOCK_ERR_HOST_UNREACH = 10065;
// The error number for a system errno value (SOCK_ERR_INVALID when unknown).
uint32_t SockErrorFromErrno(int error);

// Events given to the notify procedure.
constexpr uint32_t SOCK_EVENT_CONNECT_FAILED = 0;  // socket null; the object is freed after the call
constexpr uint32_t SOCK_EVENT_CONNECTED = 1;       // result 0 closes the connection at once
constexpr uint32_t SOCK_EVENT_CLOSED = 2;          // result ignored; the owner may now close
constexpr uint32_t SOCK_EVENT_RECEIVED = 4;        // result 0 stops reading and shuts down; see SOCK_RECEIVE_PAUSE
constexpr uint32_t SOCK_EVENT_SENT = 5;            // result 0 shuts down

// Record of events 0 and 1.
struct SockConnectRecord {
  uintptr_t user;       // the user value given at connect
  uint32_t error;       // 0 for event 1; the error number for event 0
  uint8_t reserved[24];
  SockAddr peer;        // zeros when the peer is not known
  uint32_t firstByte;   // first byte of the initial data, 0 without any
};

// Result of event 4: keep the connection but read nothing more until a
// recheck of the socket (W9xSocketRecheck) resumes reading. Meanwhile the
// bytes wait in the kernel's buffers, so TCP slows the peer down.
constexpr int SOCK_RECEIVE_PAUSE = 2;

// Record of event 4: the data lies at the start of the socket's receive buffer.
// The owner sets `consumed`; the unconsumed rest stays at the start.
struct SockReceiveRecord {
  uint32_t reserved[2];
  uint8_t* data;
  uint32_t count;
  uint32_t consumed;
};

// Record of event 5.
struct SockSendRecord {
  uintptr_t user;
  uint32_t reserved;
  const void* data;
  uint32_t length;
  uint32_t reserved2;
};

// Called on the "W9xSock" thread with no lock of the socket layer held.
// `userSlot` is the socket's word that belongs to the owner.
using SockNotifyFn = int (*)(HExeSocket socket, uint32_t event, void* record, uintptr_t* userSlot);

constexpr uint32_t SOCK_RECV_BUFFER_BYTES = 2920;  // two TCP segments

// Connects to `dest` (slot 18). Stores the socket through `out` before any
// event can name it, and returns 0, SOCK_ERR_WOULD_BLOCK while the connection
// is being made, or the error of the connect; event 0 or 1 always follows.
// When no socket could be made, `out` is null, the error is returned and no
// event follows. Initial data is sent
// once connected, ahead of anything sent later. Non-zero buffer sizes set the
// kernel's send and receive buffers. The three reserved arguments are unused.
uint32_t W9xSocketConnect(HExeSocket* out, const SockAddr* dest, SockNotifyFn notify, uintptr_t user,
                          const void* initData, uint32_t initLength, uintptr_t reserved1,
                          uintptr_t reserved2, uintptr_t reserved3, uint32_t sendBufferSize,
                          uint32_t recvBufferSize);
// Settles a pending connect on the socket thread (slot 19): connected sockets
// get event 1, sockets still connecting event 0 with SOCK_ERR_NOT_CONN. A
// socket whose reading is paused (SOCK_RECEIVE_PAUSE) reads again. With id 0,
// every socket of `notify`.
void W9xSocketRecheck(SockNotifyFn notify, uint32_t socketId);
// Sends from any thread (slot 20): straight to the network when nothing waits,
// else (or for what the network does not take) into the send buffer, which
// the socket thread flushes. 1, or 0 when the socket is closed or its buffer
// would pass SOCK_SEND_BUFFER_LIMIT.
constexpr uint32_t SOCK_SEND_BUFFER_LIMIT = 64u << 20;
int W9xSocketSend(HExeSocket socket, const void* data, uint32_t length);
// Sends as W9xSocketSend and, when accepted, has event 5 delivered with the
// user value, data and length (slot 21).
int W9xSocketSendNotify(HExeSocket socket, const void* data, uint32_t length, uintptr_t user);
// Shuts both directions down (slot 22); with `post`, the socket thread also
// runs the close handling, so a connected socket gets event 2.
void W9xSocketShutdown(HExeSocket socket, int post);
// Destroys the socket (slot 23): before it connected, or after event 2.
// Closing a connected socket that was not reported closed is a fatal assertion.
void W9xSocketDestroy(HExeSocket socket);
// Slot 24: not supported, a fatal assertion.
void SocketSetNotifyProc(HExeSocket socket, SockNotifyFn notify);
// Sets TCP_NODELAY to the inverse of `delay` (slot 26).
void W9xSocketSetNoDelay(HExeSocket socket, int delay);

uint32_t W9xSocketGetId(HExeSocket socket);

// Stops the "W9xSock" thread, waiting for it. Sockets still open stay valid
// for W9xSocketDestroy; a later connect starts the thread again.
void W9xSocketStopAll();

// Test seam: the next socket id is `next` (0 is skipped).
void W9xSocketTestSetNextId(uint32_t next);
