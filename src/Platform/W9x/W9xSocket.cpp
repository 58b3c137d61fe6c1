// Sockets on one "W9xSock" thread: a level-triggered epoll loop over every
// socket plus an eventfd that wakes it for requests from other threads
// (recheck, send completions, posted closes, stop). Writability is watched
// only while connecting or while bytes wait in the send buffer.
//
// Socket objects are freed only by the socket thread between two rounds of
// its loop (or at once when the thread does not run), so an event already
// taken from epoll, or an owner that closes its socket inside a notification,
// never meets freed memory.
#include "Platform/W9x/W9xSocketApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Platform/Exe/ExeThreadApi.h"
#include "Platform/Os/OsApi.h"
#include "Platform/PlatformLogInternal.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <new>
#include <vector>

namespace {

enum : uint8_t { kNoticeConnect = 0, kNoticeSent = 1 };

struct SockNotice {
  SockNotice* next;
  uint8_t kind;
  uintptr_t user;
  uint32_t firstByte;  // connect: first byte of the initial data
  const void* data;    // send completion
  uint32_t length;
};

enum class ReqKind : uint8_t { Recheck, RecheckAll, Deliver, Close, Stop };

struct SockRequest {
  ReqKind kind;
  uint32_t id;
  SockNotifyFn notify;
};

constexpr uint32_t kWatchConnecting = EPOLLIN | EPOLLOUT | EPOLLRDHUP;
constexpr uint32_t kWatchConnected = EPOLLIN | EPOLLRDHUP;
constexpr uint32_t kSendGrowStep = 256;

}  // namespace

struct W9xSocket {
  OsCritSec lock;  // the send buffer, the notices, `interest`, writes of `connected`
  SockNotice* noticeFirst;
  SockNotice* noticeLast;
  uint8_t* sendBuf;
  uint32_t sendStart;  // first byte not yet sent
  uint32_t sendEnd;
  uint32_t sendCap;
  uint32_t interest;  // epoll events watched; 0 once out of epoll
  SockNotifyFn notify;
  uint32_t id;
  int fd;
  std::atomic<bool> connected;
  std::atomic<bool> closed;     // the owner was told (event 2)
  std::atomic<bool> destroyed;  // out of the table, waiting to be freed
  bool readStopped;             // socket thread: the owner refused more data
  bool readPaused;              // under `lock`: the owner asked for a pause (SOCK_RECEIVE_PAUSE)
  uint32_t connectError;        // socket thread: the error of an immediate connect failure
  uint32_t recvCount;           // socket thread
  uintptr_t userSlot;           // the owner's word
  W9xSocket* nextZombie;
  uint8_t recvBuf[SOCK_RECV_BUFFER_BYTES];
};

// The table lock guards the table, the id counter, the thread, the requests
// and the zombies. A connect takes it while holding the new socket's lock;
// no socket's lock is ever taken while it is held.
static OsCritSec s_tableLock = OS_CRITSEC_STATIC_INIT;
static std::vector<W9xSocket*> s_w9xSocketTable;
static uint32_t s_idCounter;
static HExeThread s_w9xSocketThread;
static std::vector<SockRequest> s_requests;
static W9xSocket* s_zombies;
static int s_epoll = -1;    // made once, kept for the process
static int s_wakeFd = -1;   // eventfd, made once
static thread_local bool t_onSockThread;

uint32_t SockErrorFromErrno(int error) {
  switch (error) {
    case 0: return 0;
    case EINPROGRESS:
    case EAGAIN: return SOCK_ERR_WOULD_BLOCK;
    case EALREADY: return SOCK_ERR_ALREADY;
    case EACCES:
    case EPERM: return SOCK_ERR_ACCESS;
    case EMFILE:
    case ENFILE: return SOCK_ERR_TOO_MANY_FILES;
    case EADDRNOTAVAIL: return SOCK_ERR_ADDR_NOT_AVAIL;
    case ENETDOWN: return SOCK_ERR_NET_DOWN;
    case ENETUNREACH: return SOCK_ERR_NET_UNREACH;
    case ECONNABORTED: return SOCK_ERR_CONN_ABORTED;
    case ECONNRESET:
    case EPIPE: return SOCK_ERR_CONN_RESET;
    case ENOBUFS:
    case ENOMEM: return SOCK_ERR_NO_BUFFERS;
    case ENOTCONN: return SOCK_ERR_NOT_CONN;
    case ETIMEDOUT: return SOCK_ERR_TIMED_OUT;
    case ECONNREFUSED: return SOCK_ERR_CONN_REFUSED;
    case EHOSTUNREACH:
    case EHOSTDOWN: return SOCK_ERR_HOST_UNREACH;
    default:
      PLATFORM_LOG(1, "Socket: unexpected errno %d", error);
      return SOCK_ERR_INVALID;
  }
}

// ---- Table and requests --------------------------------------------------------

static W9xSocket* FindById(uint32_t id) {
  OsLockScope hold(&s_tableLock);
  for (W9xSocket* s : s_w9xSocketTable) {
    if (s->id == id) return s;
  }
  return nullptr;
}

// Caller holds s_tableLock.
static void RemoveFromTableLocked(W9xSocket* s) {
  for (size_t i = 0; i < s_w9xSocketTable.size(); ++i) {
    if (s_w9xSocketTable[i] != s) continue;
    s_w9xSocketTable[i] = s_w9xSocketTable.back();
    s_w9xSocketTable.pop_back();
    return;
  }
}

static void RemoveFromTable(W9xSocket* s) {
  OsLockScope hold(&s_tableLock);
  RemoveFromTableLocked(s);
}

static void Wake() {
  uint64_t one = 1;
  while (write(s_wakeFd, &one, sizeof(one)) < 0 && errno == EINTR) {
  }
}

// Requests go to a running thread only: with none there is nobody to settle.
static void PostRequest(ReqKind kind, uint32_t id, SockNotifyFn notify) {
  {
    OsLockScope hold(&s_tableLock);
    if (!s_w9xSocketThread) return;
    s_requests.push_back({kind, id, notify});
  }
  Wake();
}

// ---- Socket object -----------------------------------------------------------------

// Caller holds s->lock.
static void SetInterest(W9xSocket* s, uint32_t events) {
  if (s->interest == events || s->interest == 0) return;
  epoll_event ev{};
  ev.events = events;
  ev.data.ptr = s;
  if (epoll_ctl(s_epoll, EPOLL_CTL_MOD, s->fd, &ev) == 0) s->interest = events;
}

// Caller holds s->lock.
static void WatchAfterSend(W9xSocket* s) {
  if (!s->connected.load()) return;
  // Paused, only errors and hang-ups are reported (always, so EPOLLERR keeps
  // the set non-empty); a peer's half close would be reported without end.
  const uint32_t reading = s->readPaused ? EPOLLERR : kWatchConnected;
  SetInterest(s, s->sendStart == s->sendEnd ? reading : reading | EPOLLOUT);
}

// Caller holds s->lock and has checked the limit.
static void AppendToSendBuffer(W9xSocket* s, const uint8_t* data, uint32_t length) {
  if (s->sendStart == s->sendEnd) s->sendStart = s->sendEnd = 0;
  if (s->sendEnd + length > s->sendCap && s->sendStart > 0) {
    MemMove(s->sendBuf, s->sendBuf + s->sendStart, s->sendEnd - s->sendStart);
    s->sendEnd -= s->sendStart;
    s->sendStart = 0;
  }
  if (s->sendEnd + length > s->sendCap) {
    uint64_t want = uint64_t(s->sendEnd) + length;
    uint64_t grown = uint64_t(s->sendCap) + s->sendCap / 2;
    uint64_t cap = want > grown ? want : grown;
    cap = (cap + kSendGrowStep - 1) / kSendGrowStep * kSendGrowStep;
    s->sendBuf = static_cast<uint8_t*>(MEMREALLOC(s->sendBuf, size_t(cap), 0));
    s->sendCap = uint32_t(cap);
  }
  MemCopy(s->sendBuf + s->sendEnd, data, length);
  s->sendEnd += length;
}

static void FreeSocket(W9xSocket* s) {
  if (s->interest) epoll_ctl(s_epoll, EPOLL_CTL_DEL, s->fd, nullptr);
  close(s->fd);
  while (SockNotice* n = s->noticeFirst) {
    s->noticeFirst = n->next;
    MemFree(n);
  }
  MemFree(s->sendBuf);
  OsDeleteLock(&s->lock);
  s->~W9xSocket();
  MemFree(s);
}

// Takes the socket out of the table and frees it now (no thread) or at the
// end of the socket thread's round.
static void Retire(W9xSocket* s) {
  bool freeNow;
  {
    OsLockScope hold(&s_tableLock);
    RemoveFromTableLocked(s);
    s->destroyed.store(true);
    freeNow = s_w9xSocketThread == nullptr;
    if (!freeNow) {
      s->nextZombie = s_zombies;
      s_zombies = s;
    }
  }
  if (freeNow) {
    FreeSocket(s);
  } else if (!t_onSockThread) {
    Wake();
  }
}

static int Notify(W9xSocket* s, HExeSocket arg, uint32_t event, void* record) {
  return s->notify(arg, event, record, &s->userSlot);
}

static void ShutdownBoth(W9xSocket* s) { shutdown(s->fd, SHUT_RDWR); }

// ---- Work of the socket thread ------------------------------------------------------

static void CloseHandling(W9xSocket* s);
static void W9xSocketFlush(W9xSocket* s);

// Reports each queued send completion as event 5 while connected and open.
static void DeliverCompletions(W9xSocket* s) {
  while (s->connected.load() && !s->closed.load() && !s->destroyed.load()) {
    SockNotice* n;
    {
      OsLockScope hold(&s->lock);
      n = s->noticeFirst;
      if (!n) return;
      s->noticeFirst = n->next;
      if (!s->noticeFirst) s->noticeLast = nullptr;
    }
    EDASSERTMSG(n->kind == kNoticeSent, "W9xSocket: connect notice behind the connection");
    SockSendRecord rec{};
    rec.user = n->user;
    rec.data = n->data;
    rec.length = n->length;
    MemFree(n);
    if (Notify(s, s, SOCK_EVENT_SENT, &rec) == 0) {
      ShutdownBoth(s);
      return;
    }
  }
}

// Settles a pending connect: event 1 with the peer, or event 0 and the socket
// is freed. A connect that has not finished counts as failed.
static void ConnectCompletion(W9xSocket* s) {
  if (s->connected.load() || s->destroyed.load()) return;
  SockNotice* notice;
  {
    OsLockScope hold(&s->lock);
    notice = s->noticeFirst;
    if (!notice || notice->kind != kNoticeConnect) return;
    s->noticeFirst = notice->next;
    if (!s->noticeFirst) s->noticeLast = nullptr;
  }
  SockConnectRecord rec{};
  rec.user = notice->user;
  rec.firstByte = notice->firstByte;
  MemFree(notice);

  int pending = 0;
  socklen_t size = sizeof(pending);
  if (getsockopt(s->fd, SOL_SOCKET, SO_ERROR, &pending, &size) != 0) pending = errno;
  uint32_t result = s->connectError ? s->connectError : SockErrorFromErrno(pending);
  sockaddr_in peer{};
  socklen_t peerSize = sizeof(peer);
  if (getpeername(s->fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0) {
    rec.peer.family = peer.sin_family;
    rec.peer.port = peer.sin_port;
    rec.peer.addr = peer.sin_addr.s_addr;
  } else if (result == 0) {
    // Not connected yet (a recheck) or no longer: either way it failed.
    result = SockErrorFromErrno(errno);
    if (result == 0) result = SOCK_ERR_NOT_CONN;
  }
  rec.error = result;

  if (result != 0) {
    Notify(s, nullptr, SOCK_EVENT_CONNECT_FAILED, &rec);
    Retire(s);
    return;
  }
  int keep = Notify(s, s, SOCK_EVENT_CONNECTED, &rec);
  if (s->destroyed.load()) return;  // closed by its owner before it was connected
  {
    OsLockScope hold(&s->lock);
    s->connected.store(true);
    WatchAfterSend(s);
  }
  if (keep == 0) {
    ShutdownBoth(s);
    CloseHandling(s);
    return;
  }
  W9xSocketFlush(s);  // the initial data and what was sent meanwhile
  DeliverCompletions(s);
}

static void CloseHandling(W9xSocket* s) {
  if (s->destroyed.load()) return;
  if (!s->connected.load()) {
    ConnectCompletion(s);
    return;
  }
  if (s->closed.load()) return;
  DeliverCompletions(s);
  if (s->closed.load() || s->destroyed.load()) return;
  RemoveFromTable(s);
  {
    OsLockScope hold(&s->lock);
    s->closed.store(true);
    if (s->interest) epoll_ctl(s_epoll, EPOLL_CTL_DEL, s->fd, nullptr);
    s->interest = 0;
  }
  Notify(s, s, SOCK_EVENT_CLOSED, nullptr);
}

// Sends what waits in the send buffer; stops watching writability once empty.
static void W9xSocketFlush(W9xSocket* s) {
  if (!s->connected.load() || s->closed.load() || s->destroyed.load()) return;
  bool failed = false;
  {
    OsLockScope hold(&s->lock);
    while (s->sendStart < s->sendEnd) {
      ssize_t n = send(s->fd, s->sendBuf + s->sendStart, s->sendEnd - s->sendStart,
                       MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EINTR) continue;
        failed = errno != EAGAIN && errno != EWOULDBLOCK;
        break;
      }
      s->sendStart += uint32_t(n);
    }
    if (s->sendStart == s->sendEnd) {
      MemFree(s->sendBuf);
      s->sendBuf = nullptr;
      s->sendStart = s->sendEnd = s->sendCap = 0;
    }
    if (!failed) WatchAfterSend(s);
  }
  if (failed) {
    ShutdownBoth(s);
    CloseHandling(s);
  }
}

// Reads into the receive buffer behind what it holds and hands it to the owner.
static void Receive(W9xSocket* s) {
  while (!s->closed.load() && !s->destroyed.load()) {
    uint32_t space = SOCK_RECV_BUFFER_BYTES - s->recvCount;
    // A full buffer that the owner does not consume reads as 0: closed.
    ssize_t n = space ? recv(s->fd, s->recvBuf + s->recvCount, space, 0) : 0;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      ShutdownBoth(s);
      CloseHandling(s);
      return;
    }
    s->recvCount += uint32_t(n);
    SockReceiveRecord rec{};
    rec.data = s->recvBuf;
    rec.count = s->recvCount;
    int keep = Notify(s, s, SOCK_EVENT_RECEIVED, &rec);
    if (rec.consumed >= s->recvCount) {
      s->recvCount = 0;
    } else if (rec.consumed > 0) {
      s->recvCount -= rec.consumed;
      MemMove(s->recvBuf, s->recvBuf + rec.consumed, s->recvCount);
    }
    if (keep == 0) {
      s->readStopped = true;
      ShutdownBoth(s);
      return;
    }
    if (keep == SOCK_RECEIVE_PAUSE) {
      OsLockScope hold(&s->lock);
      s->readPaused = true;
      WatchAfterSend(s);
      return;
    }
    // A short read drained the kernel's queue; epoll reports more data.
    if (uint32_t(n) < space) return;
  }
}

// After the owner refused more data only the end of the stream matters.
static void DrainStopped(W9xSocket* s) {
  uint8_t scratch[512];
  for (;;) {
    ssize_t n = recv(s->fd, scratch, sizeof(scratch), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    CloseHandling(s);
    return;
  }
}

static void SocketEvents(W9xSocket* s, uint32_t events) {
  if (s->destroyed.load() || s->closed.load()) return;
  if (!s->connected.load()) {
    if (events & (EPOLLOUT | EPOLLERR | EPOLLHUP)) ConnectCompletion(s);
    return;
  }
  if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
    if (s->readStopped) {
      DrainStopped(s);
    } else {
      Receive(s);
    }
  }
  if (events & EPOLLOUT) W9xSocketFlush(s);
}

// A recheck: settles a pending connect, or resumes a paused reading (what
// waits in the kernel is then reported by epoll).
static void Recheck(W9xSocket* s) {
  if (!s->connected.load()) return ConnectCompletion(s);
  OsLockScope hold(&s->lock);
  if (!s->readPaused) return;
  s->readPaused = false;
  WatchAfterSend(s);
}

static void RunRequest(const SockRequest& req) {
  if (req.kind == ReqKind::RecheckAll) {
    // Settle one at a time: each notification may change the table.
    std::vector<uint32_t> ids;
    {
      OsLockScope hold(&s_tableLock);
      for (W9xSocket* s : s_w9xSocketTable) {
        if (s->notify == req.notify) ids.push_back(s->id);
      }
    }
    for (uint32_t id : ids) {
      if (W9xSocket* s = FindById(id)) Recheck(s);
    }
    return;
  }
  W9xSocket* s = FindById(req.id);
  if (!s) return;
  switch (req.kind) {
    case ReqKind::Recheck: Recheck(s); break;
    case ReqKind::Deliver: DeliverCompletions(s); break;
    case ReqKind::Close: CloseHandling(s); break;
    default: break;
  }
}

static bool RunRequests() {
  std::vector<SockRequest> work;
  {
    OsLockScope hold(&s_tableLock);
    work.swap(s_requests);
  }
  bool stop = false;
  for (const SockRequest& req : work) {
    if (req.kind == ReqKind::Stop) {
      stop = true;
    } else {
      RunRequest(req);
    }
  }
  return stop;
}

static void FreeZombies() {
  W9xSocket* list;
  {
    OsLockScope hold(&s_tableLock);
    list = s_zombies;
    s_zombies = nullptr;
  }
  while (list) {
    W9xSocket* next = list->nextZombie;
    FreeSocket(list);
    list = next;
  }
}

static uint32_t SockThreadProc(ExeThreadRec*) {
  t_onSockThread = true;
  epoll_event events[64];
  bool stop = false;
  while (!stop) {
    int count = epoll_wait(s_epoll, events, 64, -1);
    if (count < 0) {
      EDASSERTMSG(errno == EINTR, "W9xSock: epoll_wait failed");
      continue;
    }
    bool woken = false;
    for (int i = 0; i < count; ++i) {
      if (events[i].data.ptr == nullptr) {
        uint64_t value;
        while (read(s_wakeFd, &value, sizeof(value)) < 0 && errno == EINTR) {
        }
        woken = true;
      } else {
        SocketEvents(static_cast<W9xSocket*>(events[i].data.ptr), events[i].events);
      }
    }
    if (woken) stop = RunRequests();
    FreeZombies();
  }
  return 0;
}

// Makes the epoll set once and starts the thread when it does not run.
static void EnsureThread() {
  OsLockScope hold(&s_tableLock);
  if (s_epoll < 0) {
    s_epoll = epoll_create1(EPOLL_CLOEXEC);
    s_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    EDASSERTMSG(s_epoll >= 0 && s_wakeFd >= 0, "W9xSock: no epoll or eventfd");
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.ptr = nullptr;
    EDASSERTMSG(epoll_ctl(s_epoll, EPOLL_CTL_ADD, s_wakeFd, &ev) == 0, "W9xSock: eventfd not watched");
  }
  if (!s_w9xSocketThread) {
    s_w9xSocketThread = ExeThreadCreate(SockThreadProc, nullptr, u"W9xSock");
    EDASSERTMSG(s_w9xSocketThread, "W9xSock: thread not started");
  }
}

// ---- Procedures ------------------------------------------------------------------

uint32_t W9xSocketConnect(HExeSocket* out, const SockAddr* dest, SockNotifyFn notify, uintptr_t user,
                          const void* initData, uint32_t initLength, uintptr_t, uintptr_t, uintptr_t,
                          uint32_t sendBufferSize, uint32_t recvBufferSize) {
  EDASSERT(out && dest && notify && (initData || initLength == 0));
  *out = nullptr;
  EnsureThread();

  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return SockErrorFromErrno(errno);
  if (sendBufferSize) setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBufferSize, sizeof(sendBufferSize));
  if (recvBufferSize) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &recvBufferSize, sizeof(recvBufferSize));

  void* memory = MEMALLOC(sizeof(W9xSocket), MEM_FLAG_ZERO);
  W9xSocket* s = new (memory) W9xSocket{};
  OsInitLock(&s->lock);
  s->fd = fd;
  s->notify = notify;
  auto* notice = static_cast<SockNotice*>(MEMALLOC(sizeof(SockNotice), MEM_FLAG_ZERO));
  notice->kind = kNoticeConnect;
  notice->user = user;
  notice->firstByte = initLength ? static_cast<const uint8_t*>(initData)[0] : 0;
  s->noticeFirst = s->noticeLast = notice;
  if (initLength) AppendToSendBuffer(s, static_cast<const uint8_t*>(initData), initLength);
  *out = s;

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = dest->port;
  to.sin_addr.s_addr = dest->addr;
  uint32_t result = 0;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) != 0) {
    result = SockErrorFromErrno(errno);
    if (result != SOCK_ERR_WOULD_BLOCK) s->connectError = result;
  }
  // Listed and watched only after connect: a recheck of a socket not yet
  // connecting would fail it, and an unconnected socket reads as hung up.
  // Both under the socket's lock, which the socket thread takes before it
  // settles the connect: the socket cannot be settled, and freed, while it
  // is being made known. Nothing here touches it after that lock.
  bool watched;
  uint32_t id;
  {
    OsLockScope hold(&s->lock);
    {
      OsLockScope table(&s_tableLock);
      if (++s_idCounter == 0) ++s_idCounter;
      s->id = id = s_idCounter;
      s_w9xSocketTable.push_back(s);
    }
    epoll_event ev{};
    ev.events = kWatchConnecting;
    ev.data.ptr = s;
    watched = epoll_ctl(s_epoll, EPOLL_CTL_ADD, fd, &ev) == 0;
    if (watched) s->interest = kWatchConnecting;
    if (!watched) {
      s->connectError = SockErrorFromErrno(errno);
      if (result == 0) result = s->connectError;
    }
  }
  // Without epoll's report the failure is settled by a request instead.
  if (!watched) PostRequest(ReqKind::Recheck, id, nullptr);
  return result;
}

void W9xSocketRecheck(SockNotifyFn notify, uint32_t socketId) {
  PostRequest(socketId ? ReqKind::Recheck : ReqKind::RecheckAll, socketId, notify);
}

int W9xSocketSend(HExeSocket s, const void* data, uint32_t length) {
  EDASSERT(s && (data || length == 0));
  if (s->closed.load()) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  OsLockScope hold(&s->lock);
  if (s->closed.load()) return 0;
  if (uint64_t(s->sendEnd - s->sendStart) + length > SOCK_SEND_BUFFER_LIMIT) {
    PLATFORM_LOG(1, "W9xSocketSend: %u bytes refused, the peer does not read", length);
    return 0;
  }
  if (s->connected.load() && s->sendStart == s->sendEnd && length) {
    ssize_t n = send(s->fd, p, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      p += n;
      length -= uint32_t(n);
    }
  }
  if (length) {
    AppendToSendBuffer(s, p, length);
    WatchAfterSend(s);
  }
  return 1;
}

int W9xSocketSendNotify(HExeSocket s, const void* data, uint32_t length, uintptr_t user) {
  if (!W9xSocketSend(s, data, length)) return 0;
  auto* notice = static_cast<SockNotice*>(MEMALLOC(sizeof(SockNotice), MEM_FLAG_ZERO));
  notice->kind = kNoticeSent;
  notice->user = user;
  notice->data = data;
  notice->length = length;
  {
    OsLockScope hold(&s->lock);
    (s->noticeLast ? s->noticeLast->next : s->noticeFirst) = notice;
    s->noticeLast = notice;
  }
  PostRequest(ReqKind::Deliver, s->id, nullptr);
  return 1;
}

void W9xSocketShutdown(HExeSocket s, int post) {
  EDASSERT(s);
  ShutdownBoth(s);
  if (post) PostRequest(ReqKind::Close, s->id, nullptr);
}

void W9xSocketDestroy(HExeSocket s) {
  if (!s) return;
  EDASSERTMSG(!(s->connected.load() && !s->closed.load()),
              "W9xSocketDestroy: socket connected and not reported closed");
  EDASSERTMSG(!s->destroyed.load(), "W9xSocketDestroy: socket closed twice");
  Retire(s);
}

void SocketSetNotifyProc(HExeSocket, SockNotifyFn) {
  EdAssertFail("SocketSetNotifyProc", __FILE__, __LINE__);
}

void W9xSocketSetNoDelay(HExeSocket s, int delay) {
  EDASSERT(s);
  int on = delay ? 0 : 1;
  setsockopt(s->fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

uint32_t W9xSocketGetId(HExeSocket s) { return s ? s->id : 0; }

void W9xSocketStopAll() {
  HExeThread thread;
  {
    OsLockScope hold(&s_tableLock);
    thread = s_w9xSocketThread;
    if (!thread) return;
    s_requests.push_back({ReqKind::Stop, 0, nullptr});
  }
  Wake();
  ExeThreadWait(thread);
  OsLockScope hold(&s_tableLock);
  s_w9xSocketThread = nullptr;
  s_requests.clear();
  // Sockets closed after the last round: free them now.
  while (W9xSocket* s = s_zombies) {
    s_zombies = s->nextZombie;
    FreeSocket(s);
  }
}

void W9xSocketTestSetNextId(uint32_t next) {
  OsLockScope hold(&s_tableLock);
  s_idCounter = next - 1;
}
