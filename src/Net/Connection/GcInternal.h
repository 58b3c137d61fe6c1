#pragma once
// Shared by the files of the connection layer: the connection record, the
// connected event, and the entry points the queue, the records and the
// handler call in one another and in the protocol modules.
#include "Base/rtl/HashApi.h"
#include "Net/Connection/GcApi.h"

#include <atomic>

struct EvtContext;
struct EvtDispatchInfo;

// ---- Connection records ----------------------------------------------------------------

constexpr int32_t GC_AUTH_RETRIES = 1;
constexpr int32_t GC_GAME_RETRIES = 2;
constexpr uint32_t GC_DEFAULT_AUTH_PORT = 6112;

// One TCP connection attempt. The layer holds one reference until the
// connect failed or the socket closed; each posted connected event holds one
// more, which the server record takes over.
struct GcConnRecord {
  std::atomic<int32_t> refs;
  uint32_t id;  // non-zero, unique among live records; the key of its events
  HashLink hashLink;
  uint32_t protocol;
  uint32_t cluster;
  HExeSocket pendingConnect;  // while the connect is in progress
  HExeSocket socket;          // once connected
  int32_t retriesLeft;
  SockAddr address;
  uint8_t* firstBytes;  // the greeting, sent by the socket layer once connected
  uint32_t firstSize;
  bool connectedPosted;  // a connected event is on its way to the handler
  uint32_t posted;       // bytes of data events posted and not yet handled
  bool readPaused;       // the socket reads no more until the context took them
};

// The greeting of an authentication connection.
struct GcAuthGreeting {
  uint8_t zero;
  uint8_t kind;  // 4 authentication; game connections use 5
  uint16_t twelve;
  uint32_t build;
  uint32_t one;
  uint32_t four;
};
static_assert(sizeof(GcAuthGreeting) == 16);

// Data of event 5.
struct GcConnectedEvent {
  HExeSocket socket;
  GcConnRecord* record;
  SockAddr address;
  uint32_t protocol;
  uint32_t recordId;
  uint8_t random[20];
};

void GcConnInit(uint32_t port);
void GcConnShutdown();
void GcConnWaitIdle();
void GcConnRelease(GcConnRecord* record);
// The handler takes over the reference of a connected event: true when the
// record is still the one the event names and its event was still owed.
// After GcConnShutdown the references still owed were dropped, and an event
// that arrives later names nothing.
bool GcConnClaimConnected(GcConnRecord* record, uint32_t recordId);
// The context handled a data event of record `recordId` holding `bytes`: a
// socket paused because too much waited unhandled reads again once little does.
void GcConnDataTaken(uint32_t recordId, uint32_t bytes);
// A connection stops reading while this much of its data is posted and not
// yet handled, and reads again at the second figure.
constexpr uint32_t GC_CONN_POSTED_PAUSE = 256u << 10;
constexpr uint32_t GC_CONN_POSTED_RESUME = 64u << 10;
int GcSocketNotify(HExeSocket socket, uint32_t event, void* data, uintptr_t* userSlot);
void GcLookupDone(uintptr_t cluster, const wchar* host, uint32_t count, const SockAddr* addresses);
// What GcAuthState reads of the records.
struct GcConnAuthView {
  bool lookupInFlight;
  bool activeRecord;
  uint32_t addressCount;
};
GcConnAuthView GcConnAuthState();
// The layer's event context (null before GcStart and after shut-down).
EvtContext* GcContext();
void GcConnTestReset();

// ---- Server connection handler -----------------------------------------------------------

void GcSrvRegister();
void GcSrvUnregister();
void GcSrvOnEvent(const EvtDispatchInfo* info, const void* data);
void GcSrvShutdownSockets();
void GcSrvCloseAll();
void GcSrvTestReset();

// ---- Protocol modules --------------------------------------------------------------------
// The authentication protocol, the game connection and the portal login each
// complete these in their own file.

// Registers the authentication tables and opens the message-of-the-day file.
void GcAuthRegister();
void GcAuthUnregister();
uint32_t GcAuthOnSocket(uint32_t event, HExeSocket socket, uint32_t size, const void* data,
                        void** userSlot);
// The current authentication object's id (it has been greeted), or 0.
uint32_t GcAuthCurrentId();
// An authentication connection is in its key exchange.
bool GcAuthKeyExchanging();
// The current connection is no longer logged in (a logout).
void GcAuthClearLoggedIn();
// The current connection stops serving (another cluster was chosen).
void GcAuthReleaseCurrent();
// The current authentication connection has had its login reply.
bool GcAuthLoggedIn();
// The current connection's server nonce (message 1), or 0.
uint32_t GcAuthServerNonce();
// The region of the last message 1 and its status word (both -1 before one).
int32_t GcAuthServerRegion(int32_t* status);
// Forgets the machine id and the connection counts between tests.
void GcAuthTestReset();
// A current connection over `conn` without a socket, for fuzz targets: its
// messages go to MsgConnReceive with it as the user; detach frees it (not
// the message connection).
struct GcAuthConnection;
GcAuthConnection* GcAuthTestAttach(MsgConn* conn);
void GcAuthTestDetach(GcAuthConnection* obj);

void GcGameRegister();
void GcGameUnregister();
uint32_t GcGameOnSocket(uint32_t event, HExeSocket socket, uint32_t size, const void* data,
                        void** userSlot);
// The game connection's key-exchange callback (`code`: the server's answer;
// when it completes the connect request, the connection goes to the agent
// world) and its closing step (the agent world gets null). Only the message
// connection and the socket events call them.
int GcGameOnKeyed(void* user, uint32_t code);
void GcGameOnClosed();
// Why the game connection failed (0 while it has not).
int32_t GcGameFailureReason();
void GcGameDisconnect();
// Forgets the game connection state between tests (no connection may be open).
void GcGameTestReset();
// Test seam: the connection GcGameConnection answers (a test's own keyed
// connection; null again before the test ends). Setting another in place of
// one closes that one for the modules (their end procedures run).
void GcGameTestSetConnection(MsgConn* conn);

// 1 when the portal library initialised; *needsElevation when its file
// could not be written without elevated rights.
uint32_t GcPortalLoad(const wchar* portal, bool* needsElevation);
void GcPortalStartCleanup();
void GcPortalUnload();
void GcPortalCancelLogin();
