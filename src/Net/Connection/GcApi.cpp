// The request queue and the layer's start and stop. Everything here runs on
// the interactive context's thread; the queue has no lock.
#include "Net/Connection/GcApi.h"

#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Main/ExeStartupApi.h"
#include "Net/Connection/GcAccountInternal.h"
#include "Net/Connection/GcInternal.h"
#include "Net/Msg/MsgApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Platform/Pr/ParamApi.h"

// The one queue, in the order the requests were made.
struct GcQueue {
  static inline GcCommand* head = nullptr;
  static inline GcCommand* tail = nullptr;
  static inline uint32_t count = 0;

  // Head and tail are both null exactly when the queue is empty, so the first request becomes head
  // through the conditional assignment below.
  static void Append(GcCommand* c) {
    c->m_prev = tail;
    c->m_next = nullptr;
    (tail ? tail->m_next : head) = c;
    tail = c;
    ++count;
  }
  // A missing neighbour means the request is at that end, so head or tail moves instead; removing
  // the sole request nulls both.
  static void Remove(GcCommand* c) {
    (c->m_prev ? c->m_prev->m_next : head) = c->m_next;
    (c->m_next ? c->m_next->m_prev : tail) = c->m_prev;
    // Null links tell the destructor that the request is already out, so count is not lowered
    // twice.
    c->m_prev = c->m_next = nullptr;
    --count;
  }
  static GcCommand* Next(const GcCommand* c) { return c->m_next; }
};

namespace {

uint32_t s_lastCommandId = 0;
bool s_running = false;  // GcRunCommands is on the stack
GcProtocolStateFn s_stateHook = nullptr;

// The layer's globals.
EvtContext* s_context = nullptr;
MsgFlushGroup* s_flushGroup = nullptr;
bool s_started = false;
bool s_portalInitialised = false;

constexpr uint32_t kFlushIntervalMs = 16;

// Every territory is served by cluster 0.
uint32_t ClusterForTerritory(int32_t) { return 0; }

bool CancelMatches(uint32_t kind, uint32_t mask) {
  // A mask with category bits cancels those categories; the kind number
  // only counts for a mask without them (the user interface's cancel).
  // Otherwise a travel cancel would also cancel every request of kind 0.
  if (mask & GC_KIND_CATEGORY_MASK) return (kind & mask & GC_KIND_CATEGORY_MASK) != 0;
  // The high half is ignored here: mask 5 matches kinds 0x80000005 and 0xC0000005 alike.
  return (kind & GC_KIND_NUMBER_MASK) == (mask & GC_KIND_NUMBER_MASK);
}

}  // namespace

// ---- Requests ------------------------------------------------------------------------------

GcCommand::GcCommand(uint32_t kindWord, uint32_t protocolNumber) : kind(kindWord), protocol(protocolNumber) {
  commandId = s_lastCommandId + 1;
  // After id 0xFFFFFFFF the sum wraps to 0, which is skipped.
  if (commandId == 0) commandId = 1;
  s_lastCommandId = commandId;
  // The derived part is not built yet, so no constructor may run the queue: a step calls virtual
  // functions.
  GcQueue::Append(this);
}

void* GcCommand::operator new(size_t size) { return MEMALLOC(size, MEM_FLAG_ZERO); }
void GcCommand::operator delete(void* block) { MemFree(block); }

GcCommand::~GcCommand() {
  // A sole request has two null links, so only the head test shows that it is still queued.
  if (m_prev || m_next || GcQueue::head == this) GcQueue::Remove(this);
}

bool GcCommand::Run() {
  // A game request must override Run, since this default only opens the authentication connection.
  EDASSERTMSG(protocol == GC_PROTOCOL_AUTH, "GcCommand::Run: not an authentication request");
  GcAuthOpen(GC_CLUSTER_KEEP, GcAuthCachedAddress());
  return true;
}

void GcCommand::OnText(const wchar*) {}
void GcCommand::OnAddress(const SockAddr&, uint32_t) {}

void GcRunCommands() {
  // A completion that queues a request runs the queue again: the loop below
  // takes that request once the current one is gone.
  if (s_running) return;
  s_running = true;
  while (GcCommand* head = GcQueue::head) {
    GcCommandStep(head);
    // Compares the pointer only: a completed request has been deleted by the step. An unchanged
    // head would make no progress if stepped again now.
    if (GcQueue::head == head) break;  // it waits
  }
  s_running = false;
}

// Returning early leaves the request queued for a later run. Leaving the loop completes and
// deletes it, so callers must not use the pointer afterwards.
void GcCommandStep(GcCommand* c) {
  // A cancelled request already has result 1, so it skips the loop and completes, even if it was
  // never sent.
  while (c->result == GC_RESULT_OK) {
    const uint32_t before = c->state;
    if (before == GC_CMD_FINISHED) break;
    if (before == GC_CMD_NEW) {
      if (!c->Run()) return;
      c->state = GC_CMD_WAIT_CONNECTION;
    } else if (before == GC_CMD_WAIT_CONNECTION) {
      // The id stored here is the one the answer is later expected on.
      const int32_t state = GcProtocolState(c->protocol, &c->connectionId);
      if (state == GC_STATE_WAIT) return;
      if (state != 0) {
        c->result = static_cast<uint32_t>(state);
      } else {
        // The state changes only after the send, so GcCommandComplete called from within Request
        // would find no waiting request and return 0.
        c->Request();
        c->state = GC_CMD_WAIT_ANSWER;
      }
    } else if (before == GC_CMD_WAIT_ANSWER) {
      uint32_t id = 0;
      const int32_t state = GcProtocolState(c->protocol, &id);
      if (state != 0) {
        // Waiting at this stage means the connection used for the send is gone and another is
        // being made, so the result is 7; a real failure code is kept.
        c->result = state == GC_STATE_WAIT ? GC_RESULT_LOST : static_cast<uint32_t>(state);
      } else if (id == c->connectionId) {
        // Game requests compare 0 with 0 here, so only a failure reason ends their wait.
        return;  // the answer is still to come
      } else {
        c->result = GC_RESULT_LOST;  // the connection was replaced
      }
    } else {
      EdAssertFail("GcCommandStep: unknown state", __FILE__, __LINE__);
    }
    // Each pass must change the state or the result, or this loop would spin forever.
    EDASSERTMSG(c->result != GC_RESULT_OK || c->state != before, "GcCommandStep: no progress");
  }
  c->Complete();
  // Needs the request alive, and comes after Complete so that a kind bit or result set there still
  // counts.
  if (c->result == GC_RESULT_ACCOUNT_STATE || (c->kind & GC_KIND_ACCOUNT_CHANGED)) GcAnnounceAccountState();
  delete c;
}

// Only marks, so the walk never meets a deleted entry; the requests complete when the queue next
// runs.
void GcCommandCancel(uint32_t mask) {
  for (GcCommand* c = GcQueue::head; c; c = GcQueue::Next(c)) {
    if (CancelMatches(c->kind, mask)) c->result = GC_RESULT_CANCELLED;
  }
  if (mask & GC_KIND_CLOSE_GAME) GcGameDisconnect();
}

void GcCancelCommands(uint32_t kind) {
  if (kind == 1) GcPortalCancelLogin();
  // Without this masking, 0x80000001 would count as a category mask and cancel every request
  // carrying bit 31.
  GcCommandCancel(kind & GC_KIND_NUMBER_MASK);
  GcRunCommands();
}

GcCommand* GcCommandFind(uint32_t commandId) {
  for (GcCommand* c = GcQueue::head; c; c = GcQueue::Next(c)) {
    if (c->commandId == commandId) return c;
  }
  return nullptr;
}

int GcCommandComplete(uint32_t commandId, uint32_t code) {
  GcCommand* c = GcCommandFind(commandId);
  // A repeated answer finds the state finished and is ignored.
  if (!c || c->state != GC_CMD_WAIT_ANSWER) return 0;
  c->state = GC_CMD_FINISHED;
  c->result = code;
  return code == GC_RESULT_OK;
}

int32_t GcProtocolState(uint32_t protocol, uint32_t* connectionId) {
  if (s_stateHook) return s_stateHook(protocol, connectionId);
  if (protocol == GC_PROTOCOL_GAME) {
    *connectionId = 0;
    return GcGameFailureReason();
  }
  EDASSERTMSG(protocol == GC_PROTOCOL_AUTH, "GcProtocolState: unknown protocol");
  return GcAuthState(connectionId);
}

// Tested from best to worst: a current connection, then a key exchange, then a lookup or
// connection attempt under way. With none of these, known addresses give 58 and an empty list
// gives 26.
int32_t GcAuthState(uint32_t* connectionId) {
  if (uint32_t current = GcAuthCurrentId()) {
    *connectionId = current;
    return 0;
  }
  *connectionId = 0;
  if (GcAuthKeyExchanging()) return GC_STATE_WAIT;
  const GcConnAuthView view = GcConnAuthState();
  if (view.lookupInFlight || view.activeRecord) return GC_STATE_WAIT;
  return view.addressCount ? int32_t(GC_RESULT_UNREACHABLE) : int32_t(GC_RESULT_UNRESOLVED);
}

void GcPostEvent(uint32_t number, const void* record, uint32_t size) {
  if (!s_context) return (void)LogMsg(1, "GcPostEvent (%u): the layer is stopped", number);
  if (!EvtPost(s_context, 0, number, record, size)) LogMsg(1, "GcPostEvent (%u): not posted", number);
}

void GcAnnounceAccountState() {
  const uint32_t usable = GcAuthUsable();
  GcPostEvent(GC_EVENT_ACCOUNT_STATE, &usable, sizeof usable);
}

// ---- Start and stop ------------------------------------------------------------------------

int GcStart(uint32_t port) {
  EDASSERTMSG(!s_started && !s_flushGroup, "GcStart: the layer runs already");
  s_context = EvtGetContext();
  s_flushGroup = MsgFlushGroupCreate(kFlushIntervalMs);
  bool needsElevation = false;
  s_portalInitialised = GcPortalLoad(ParamGetString(PARAM_PORTAL), &needsElevation) != 0;
  // The context and flush group stay set here, so GcStop must run before another GcStart, which
  // asserts that no group exists.
  if (needsElevation) return 0;
  LogMsg(1, "Portal initialized = %u", s_portalInitialised ? 1u : 0u);
  ParamSetFlag(PARAM_FQDN, 1);
  // FQDN is on by default; NOFQDN wins over it.
  if (ParamGetFlag(PARAM_NOFQDN)) ParamSetFlag(PARAM_FQDN, 0);
  GcAuthRegister();
  GcGameRegister();
  GcConnInit(port);
  GcSrvRegister();
  s_started = true;
  // The installation's territory, through the driver's table (tests answer it).
  GcAuthOpen(ClusterForTerritory(ExeDriverGetServices()->inGetTerritory()), GcAuthCachedAddress());
  return 1;
}

// Queued requests are deleted without Complete, so they post no result. Each destructor unlinks
// its request, which advances the head.
void GcStop() {
  while (GcCommand* c = GcQueue::head) delete c;
  // Flushes pending output before the sockets are shut down.
  if (s_flushGroup) MsgFlushGroupFlush(s_flushGroup);
  if (s_started) {
    GcSrvShutdownSockets();
    GcConnShutdown();
    if (s_portalInitialised) GcPortalStartCleanup();
    GcSrvCloseAll();
    // The handlers are unregistered only after this wait.
    GcConnWaitIdle();
    GcSrvUnregister();  // a later start registers it again
    GcAuthUnregister();
    GcGameUnregister();
  }
  if (s_portalInitialised) GcPortalUnload();
  if (s_flushGroup) MsgFlushGroupDestroy(s_flushGroup);
  s_flushGroup = nullptr;
  s_portalInitialised = false;
  s_started = false;
  // Cleared last, so events posted during the teardown above still have a context; later ones are
  // logged and dropped.
  s_context = nullptr;
}

void GcFlushOutput(uint32_t milliseconds) {
  if (!s_flushGroup) return;
  MsgFlushGroupSetInterval(s_flushGroup, milliseconds);
  // Zero or less remaining means the flush is due under the interval just set.
  if (MsgFlushGroupRemaining(s_flushGroup) <= 0) MsgFlushGroupFlush(s_flushGroup);
}

void GcJoinFlushGroup(MsgConn* connection) {
  EDASSERTMSG(s_flushGroup, "GcJoinFlushGroup: the layer is stopped");
  MsgConnSetFlushGroup(connection, s_flushGroup);
}

// The user interface's stand-in in the start-up driver waits for these.
static_assert(GC_EVENT_REGION == EXE_POSTED_AUTH_ANSWERED && GC_EVENT_CONNECT_FAILED == EXE_POSTED_CONNECT_FAILED);

// ---- The driver's entries ---------------------------------------------------------------------

namespace {
// The start-up driver calls the layer through its table.
struct GcDriverEntries {
  // Runs during static initialisation, so the table is filled without any explicit call.
  GcDriverEntries() {
    ExeDriverServices* services = ExeDriverGetServices();
    services->gcAuthSetFixedAddress = GcAuthSetFixedAddress;
    services->gcStart = GcStart;
    services->gcStop = GcStop;
  }
} s_driverEntries;
}  // namespace

// ---- Test seams --------------------------------------------------------------------------------

void GcTestSetProtocolState(GcProtocolStateFn fn) { s_stateHook = fn; }
// Passing 0xFFFFFFFF makes the next id 1.
void GcTestSetLastCommandId(uint32_t last) { s_lastCommandId = last; }
uint32_t GcTestQueueLength() { return GcQueue::count; }

void GcTestReset() {
  EDASSERTMSG(!s_started && !GcQueue::head, "GcTestReset: the layer is still running");
  s_lastCommandId = 0;
  s_stateHook = nullptr;
  GcConnTestReset();
  GcSrvTestReset();
  GcAuthTestReset();
  GcAccountTestReset();
  GcGameTestReset();
}
