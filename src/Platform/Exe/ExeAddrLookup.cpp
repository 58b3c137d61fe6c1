// Host-name lookup on the "ExeLookup" thread. Requests wait in one list in the
// order they were made; the thread resolves them one at a time with the lookup
// lock released and completes each exactly once: with its addresses, or with
// none when it failed, was cancelled or the lookup shut down.
#include "Platform/Exe/ExeAddrApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Platform/Exe/ExeIoApi.h"
#include "Platform/Exe/ExeThreadApi.h"
#include "Platform/Os/OsApi.h"
#include "Platform/Os/OsCodePageApi.h"
#include "Platform/PlatformLogInternal.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>

namespace {

constexpr uint32_t kHostChars = 128;

enum class ReqState : uint8_t {
  Queued,     // waits for the thread
  Resolving,  // the resolver runs for it, without the lock
  Failed,     // cancelled, shut down or refused: completes with no addresses
};

struct LookupReq {
  LookupReq* next;
  uint32_t key;
  ReqState state;
  ExeAddrLookupFn proc;
  uint16_t port;  // host order
  uintptr_t user;
  wchar* host;  // the caller's whole text, in the same allocation after the request
  // In the ANSI code page, cut at the last ':'. Room for three bytes a unit,
  // so a name of the longest length always converts whole.
  char name[kHostChars * 3 + 1];
};

}  // namespace

static OsCritSec s_lock = OS_CRITSEC_STATIC_INIT;
static LookupReq* s_first;       // guarded by s_lock, oldest first
static LookupReq* s_last;        // guarded by s_lock
static uint32_t s_keyCounter = 1;  // guarded by s_lock
static HExeThread s_thread;      // guarded by s_lock
static bool s_stopping;          // guarded by s_lock
// Guarded by s_lock: the number of the thread that serves the list. A thread
// left behind by a shut-down that timed out holds an older one: it completes
// the request it was resolving, with no addresses, and ends.
static uintptr_t s_generation;
static OsEvent* s_wake;          // auto reset; made once, never released

static uint32_t SystemResolve(const char* name, uint32_t* addrs, uint32_t max) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &list) != 0) return 0;
  uint32_t count = 0;
  for (addrinfo* it = list; it && count < max; it = it->ai_next) {
    if (it->ai_family != AF_INET || it->ai_addrlen < sizeof(sockaddr_in)) continue;
    addrs[count++] = reinterpret_cast<const sockaddr_in*>(it->ai_addr)->sin_addr.s_addr;
  }
  freeaddrinfo(list);
  return count;
}

static std::atomic<ExeAddrResolverFn> s_resolver{SystemResolve};

ExeAddrResolverFn ExeAddrSetResolver(ExeAddrResolverFn resolver) {
  ExeAddrResolverFn previous = s_resolver.exchange(resolver ? resolver : SystemResolve);
  return previous == SystemResolve ? nullptr : previous;
}

// Takes `req` out of the list. Caller holds s_lock.
static void Unlink(LookupReq* req) {
  LookupReq* prev = nullptr;
  for (LookupReq* it = s_first; it; prev = it, it = it->next) {
    if (it != req) continue;
    (prev ? prev->next : s_first) = it->next;
    if (s_last == it) s_last = prev;
    return;
  }
}

// Calls the procedure once and frees the request. No lock held.
static void Complete(LookupReq* req, uint32_t count, const uint32_t* ips) {
  SockAddr addrs[EXE_ADDR_MAX_RESULTS];
  for (uint32_t i = 0; i < count; ++i) {
    MemZero(&addrs[i], sizeof(SockAddr));
    addrs[i].family = SOCK_ADDR_FAMILY_INET;
    addrs[i].port = htons(req->port);
    addrs[i].addr = ips[i];
  }
  req->proc(req->user, req->host, count, count ? addrs : nullptr);
  MemFree(req);
  ExeCounterDecrement(EXE_COUNTER_LOOKUPS_RUNNING);
}

static uint32_t LookupThreadProc(ExeThreadRec* thread) {
  const uintptr_t mine = reinterpret_cast<uintptr_t>(thread->data);
  OsLock(&s_lock);
  while (mine == s_generation) {
    // Failed requests first (they need no resolver), then the oldest queued.
    LookupReq* req = nullptr;
    for (LookupReq* it = s_first; it && !req; it = it->next) {
      if (it->state == ReqState::Failed || (s_stopping && it->state == ReqState::Queued)) req = it;
    }
    for (LookupReq* it = s_first; it && !req; it = it->next) {
      if (it->state == ReqState::Queued) req = it;
    }
    if (!req) {
      if (s_stopping) break;
      OsUnlock(&s_lock);
      OsEventWait(s_wake, OS_WAIT_INFINITE);
      OsLock(&s_lock);
      continue;
    }

    uint32_t ips[EXE_ADDR_MAX_RESULTS];
    uint32_t count = 0;
    if (req->state == ReqState::Queued && !s_stopping) {
      req->state = ReqState::Resolving;
      ExeAddrResolverFn resolve = s_resolver.load();
      OsUnlock(&s_lock);
      count = resolve(req->name, ips, EXE_ADDR_MAX_RESULTS);
      if (count > EXE_ADDR_MAX_RESULTS) count = EXE_ADDR_MAX_RESULTS;
      OsLock(&s_lock);
      // Cancelled, shut down or abandoned while resolving: the late answer is dropped.
      if (req->state != ReqState::Resolving || s_stopping || mine != s_generation) count = 0;
    }
    Unlink(req);
    OsUnlock(&s_lock);
    Complete(req, count, ips);
    OsLock(&s_lock);
  }
  bool abandoned = mine != s_generation;
  OsUnlock(&s_lock);
  // A wake-up this thread took may have been meant for its successor.
  if (abandoned) OsEventSet(s_wake);
  return 0;
}

// Reads the port after the last ':' of the 8-bit name and cuts the name there.
// Returns false when the port is out of range.
static bool SplitPort(char* name, uint16_t* port) {
  char* colon = strrchr(name, ':');
  if (!colon) return true;
  *colon = 0;
  uint32_t value = 0;
  for (const char* p = colon + 1; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + uint32_t(*p - '0');
    if (value > 65535) return false;
  }
  if (value != 0) *port = uint16_t(value);
  return true;
}

void ExeAddrLookup(uint32_t* key, ExeAddrLookupFn proc, const wchar* host, uint32_t defaultPort,
                   uintptr_t user) {
  EDASSERT(proc && host);
  ExeIoStartup();
  ExeCounterIncrement(EXE_COUNTER_LOOKUPS_RUNNING);
  ExeCounterIncrement(EXE_COUNTER_LOOKUPS_STARTED);

  const size_t length = StrLenW(host);
  EDASSERT(length < (MEM_MAX_REQUEST - sizeof(LookupReq)) / sizeof(wchar));
  auto* req = static_cast<LookupReq*>(
      MEMALLOC(sizeof(LookupReq) + (length + 1) * sizeof(wchar), MEM_FLAG_ZERO));
  req->proc = proc;
  req->user = user;
  req->port = uint16_t(defaultPort);
  req->host = reinterpret_cast<wchar*>(req + 1);
  MemCopy(req->host, host, length * sizeof(wchar));
  if (length > kHostChars) {
    // A cut name would be resolved as another host: refuse it instead.
    req->state = ReqState::Failed;
    PLATFORM_LOG(2, "ExeAddrLookup: host name of %u characters, longer than %u",
                 static_cast<unsigned>(length), kHostChars);
  } else {
    OsWideToAnsi(req->name, req->host, int(sizeof(req->name)));
    req->state = SplitPort(req->name, &req->port) ? ReqState::Queued : ReqState::Failed;
    if (req->state == ReqState::Failed) PLATFORM_LOG(2, "ExeAddrLookup: port out of range in %s", req->name);
  }

  OsLock(&s_lock);
  if (s_thread && s_stopping) {
    // The thread is ending and would never see the request.
    OsUnlock(&s_lock);
    PLATFORM_LOG(1, "ExeAddrLookup: %s during shut-down", req->name);
    if (key) *key = 0;
    Complete(req, 0, nullptr);
    return;
  }
  if (!s_wake) s_wake = OsEventCreate(false, false);
  if (!s_thread) {
    s_stopping = false;
    s_thread = ExeThreadCreate(LookupThreadProc, reinterpret_cast<void*>(s_generation),
                               u"ExeLookup");
    EDASSERTMSG(s_thread, "ExeLookup: thread not started");
  }
  (s_last ? s_last->next : s_first) = req;
  s_last = req;
  s_keyCounter += 2;
  req->key = s_keyCounter;
  if (key) *key = req->key;
  OsEventSet(s_wake);
  OsUnlock(&s_lock);
}

void ExeAddrCancel(ExeAddrLookupFn proc, uint32_t key) {
  OsLockScope hold(&s_lock);
  bool any = false;
  for (LookupReq* it = s_first; it; it = it->next) {
    if (it->proc != proc || (key != 0 && it->key != key) || it->state == ReqState::Failed) continue;
    it->state = ReqState::Failed;
    any = true;
  }
  if (any && s_wake) OsEventSet(s_wake);
}

void ExeAddrShutdown(uint32_t timeoutMs) {
  HExeThread thread;
  {
    OsLockScope hold(&s_lock);
    thread = s_thread;
    if (!thread) return;
    s_stopping = true;
    OsEventSet(s_wake);
  }
  // The thread fails what is pending, then ends. A resolver that hangs past
  // the time-out leaves the thread running: it is abandoned, its answer is
  // dropped, and what else is pending is failed here, so a thread started by
  // a later lookup neither resolves a request of this shut-down nor meets the
  // one the abandoned thread still holds.
  if (ExeThreadWaitTimeout(thread, timeoutMs)) {
    OsLockScope hold(&s_lock);
    if (s_thread == thread) s_thread = nullptr;
    return;
  }
  PLATFORM_LOG(1, "ExeAddrShutdown: lookup thread did not end in %u ms", timeoutMs);
  ExeThreadClose(thread);
  LookupReq* failed;
  {
    OsLockScope hold(&s_lock);
    if (s_thread == thread) s_thread = nullptr;
    ++s_generation;
    failed = s_first;
    s_first = s_last = nullptr;
  }
  while (LookupReq* req = failed) {
    failed = req->next;
    // The abandoned thread completes the one it resolves.
    if (req->state != ReqState::Resolving) Complete(req, 0, nullptr);
  }
}

void ExeAddrTestResetKeys() {
  OsLockScope hold(&s_lock);
  s_keyCounter = 1;
}

bool ExeAddrTestStopping() {
  OsLockScope hold(&s_lock);
  return s_thread && s_stopping;
}
