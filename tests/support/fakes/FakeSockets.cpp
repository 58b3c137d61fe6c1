/*
 * Puts in-memory sockets behind the platform's socket procedures, so that the owner's code
 * connects, sends and closes while the test plays the network. The owner's calls enter through the
 * FakeSocketProcs slots, find the instance through s_current and work under its lock. The test's
 * calls run the owner's notify procedure with that lock released, so the owner may call the slots
 * from inside a notice. Closes asked for along the way only put an index in m_closeQueue, which
 * Pump turns into closed or failed notices.
 */
#include "support/fakes/FakeSockets.h"

#include "support/fakes/SupportFail.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {
std::atomic<FakeSockets*> s_current{nullptr};
}

// The slots are plain function pointers without an instance argument, hence the lookup of
// s_current in each. A handle is the address of the Socket itself, so Of is a cast.
struct FakeSocketProcs {
  static FakeSockets::Socket* Of(HExeSocket s) { return reinterpret_cast<FakeSockets::Socket*>(s); }
  static size_t IndexOf(FakeSockets* f, FakeSockets::Socket* s) {
    for (size_t i = 0; i < f->m_sockets.size(); ++i) {
      if (f->m_sockets[i].get() == s) return i;
    }
    return SIZE_MAX;
  }
  static uint32_t Connect(HExeSocket* out, const SockAddr* dest, SockNotifyFn notify, uintptr_t user,
                          const void* init, uint32_t initLength, uintptr_t, uintptr_t, uintptr_t, uint32_t,
                          uint32_t) {
    FakeSockets* f = s_current.load();
    std::lock_guard<std::mutex> hold(f->m_lock);
    auto s = std::make_unique<FakeSockets::Socket>();
    s->dest = *dest;
    s->notify = notify;
    s->user = user;
    const auto* bytes = static_cast<const uint8_t*>(init);
    s->init.assign(bytes, bytes + initLength);
    *out = reinterpret_cast<HExeSocket>(s.get());
    f->m_sockets.push_back(std::move(s));
    // The connect stays pending until the test calls Connect or Fail, or Pump settles a queued
    // one.
    return SOCK_ERR_WOULD_BLOCK;
  }
  static int Send(HExeSocket socket, const void* data, uint32_t length) {
    FakeSockets* f = s_current.load();
    std::lock_guard<std::mutex> hold(f->m_lock);
    FakeSockets::Socket* s = Of(socket);
    // A connect still pending passes this test, so bytes sent early are recorded too.
    if (s->closed || s->shut) return 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    s->sent.insert(s->sent.end(), bytes, bytes + length);
    return 1;
  }
  static void Shutdown(HExeSocket socket, int post) {
    FakeSockets* f = s_current.load();
    std::lock_guard<std::mutex> hold(f->m_lock);
    FakeSockets::Socket* s = Of(socket);
    s->shut = true;
    // Without post the socket only stops sending and receiving: no closed notice is queued.
    if (post) f->m_closeQueue.push_back(IndexOf(f, s));
  }
  static void Close(HExeSocket socket) {
    FakeSockets* f = s_current.load();
    std::lock_guard<std::mutex> hold(f->m_lock);
    FakeSockets::Socket* s = Of(socket);
    // Close marks a socket closed before it gives the notice, so the owner may destroy it from
    // inside that notice.
    if (s->destroyed || (s->connected && !s->closed)) SupportFail(__FILE__, __LINE__, "FakeSockets: socket destroyed while open or twice");
    s->destroyed = true;
  }
  // Connects still under way fail, as the socket thread settles them.
  static void Recheck(SockNotifyFn notify, uint32_t id) {
    FakeSockets* f = s_current.load();
    std::lock_guard<std::mutex> hold(f->m_lock);
    for (size_t i = 0; i < f->m_sockets.size(); ++i) {
      FakeSockets::Socket& s = *f->m_sockets[i];
      // Ids count from 1 and 0 means every connect of this notify procedure: id 3 matches index 2.
      if (s.notify == notify && (id == 0 || id == i + 1) && !s.connected && !s.failed) f->m_closeQueue.push_back(i);
    }
  }
};

FakeSockets::FakeSockets() {
  FakeSockets* none = nullptr;
  if (!s_current.compare_exchange_strong(none, this)) SupportFail(__FILE__, __LINE__, "FakeSockets: one at a time");
  ExeIoProcs* procs = ExeIoGetProcs();
  m_saved = *procs;
  procs->socketConnect = FakeSocketProcs::Connect;
  procs->socketSend = FakeSocketProcs::Send;
  procs->socketShutdown = FakeSocketProcs::Shutdown;
  procs->socketClose = FakeSocketProcs::Close;
  procs->socketRecheck = FakeSocketProcs::Recheck;
}

FakeSockets::~FakeSockets() {
  // Only the five socket slots go back, not the whole saved table, so a change made meanwhile to
  // another slot, such as FakeClock's sleep, survives.
  ExeIoProcs* procs = ExeIoGetProcs();
  procs->socketConnect = m_saved.socketConnect;
  procs->socketSend = m_saved.socketSend;
  procs->socketShutdown = m_saved.socketShutdown;
  procs->socketClose = m_saved.socketClose;
  procs->socketRecheck = m_saved.socketRecheck;
  s_current.store(nullptr);
}

FakeSockets* FakeSockets::Current() { return s_current.load(); }

size_t FakeSockets::Count() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_sockets.size();
}

bool FakeSockets::WaitCount(size_t n, int timeoutMs) const {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Count() < n) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The reference outlives the lock because m_sockets holds pointers: a later connect may move the
// pointers but not the sockets.
FakeSockets::Socket& FakeSockets::At(size_t i) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (i >= m_sockets.size()) SupportFail(__FILE__, __LINE__, "FakeSockets: no such socket");
  return *m_sockets[i];
}

int FakeSockets::Find(uint32_t addr) const {
  std::lock_guard<std::mutex> hold(m_lock);
  // Runs backwards so that the latest connect wins; with 3 sockets it visits 2, 1, 0, and with
  // none it ends at once.
  for (size_t i = m_sockets.size(); i-- > 0;) {
    if (m_sockets[i]->dest.addr == addr) return int(i);
  }
  return -1;
}

int FakeSockets::Connect(size_t i) {
  Socket& s = At(i);
  SockConnectRecord rec{};
  rec.user = s.user;
  rec.firstByte = s.init.empty() ? 0 : s.init[0];
  // Set before the notice, so a recheck made from inside it no longer takes this connect for a
  // pending one.
  s.connected = true;
  int keep = s.notify(reinterpret_cast<HExeSocket>(&s), SOCK_EVENT_CONNECTED, &rec, &s.slot);
  if (!keep) {
    std::lock_guard<std::mutex> hold(m_lock);
    s.shut = true;
    m_closeQueue.push_back(i);
  }
  return keep;
}

void FakeSockets::Fail(size_t i, uint32_t error) {
  Socket& s = At(i);
  SockConnectRecord rec{};
  rec.user = s.user;
  rec.error = error;
  // The owner gets no handle with this notice and so has nothing to close; the socket counts as
  // destroyed already.
  s.failed = s.destroyed = true;
  s.notify(nullptr, SOCK_EVENT_CONNECT_FAILED, &rec, &s.slot);
}

int FakeSockets::Receive(size_t i, const uint8_t* data, size_t size) {
  Socket& s = At(i);
  if (!s.connected || s.closed || s.shut) return 0;
  s.received.insert(s.received.end(), data, data + size);
  SockReceiveRecord rec{};
  rec.data = s.received.data();
  rec.count = uint32_t(s.received.size());
  int keep = s.notify(reinterpret_cast<HExeSocket>(&s), SOCK_EVENT_RECEIVED, &rec, &s.slot);
  // With 4 bytes left over and 6 new ones the owner sees 10; if it consumes 8, the last 2 lead the
  // next notice. The minimum keeps an oversized count within the buffer.
  s.received.erase(s.received.begin(), s.received.begin() + std::min<size_t>(rec.consumed, s.received.size()));
  if (!keep) {
    std::lock_guard<std::mutex> hold(m_lock);
    s.shut = true;
    m_closeQueue.push_back(i);
  }
  return keep;
}

void FakeSockets::Close(size_t i) {
  Socket& s = At(i);
  if (!s.connected || s.closed) return;
  s.closed = true;
  s.notify(reinterpret_cast<HExeSocket>(&s), SOCK_EVENT_CLOSED, nullptr, &s.slot);
}

bool FakeSockets::Pump() {
  bool any = false;
  for (;;) {
    std::vector<size_t> queue;
    {
      std::lock_guard<std::mutex> hold(m_lock);
      // Taken as a batch because the notices below may queue more; the outer loop runs until a
      // pass finds nothing.
      queue.swap(m_closeQueue);
    }
    if (queue.empty()) return any;
    any = true;
    for (size_t i : queue) {
      Socket& s = At(i);
      // An index can be queued more than once, say by a recheck and a shutdown; only the first
      // gives a notice.
      if (s.failed || s.closed) continue;
      if (s.connected) {
        Close(i);
      } else {
        Fail(i, SOCK_ERR_CONN_ABORTED);
      }
    }
  }
}

std::vector<uint8_t> FakeSockets::TakeSent(size_t i) {
  std::lock_guard<std::mutex> hold(m_lock);
  std::vector<uint8_t> out;
  out.swap(m_sockets.at(i)->sent);
  return out;
}

size_t FakeSockets::Live() const {
  std::lock_guard<std::mutex> hold(m_lock);
  size_t n = 0;
  // Each term is 0 or 1. Connects still pending count as well.
  for (const auto& s : m_sockets) n += !s->failed && !s->destroyed;
  return n;
}
