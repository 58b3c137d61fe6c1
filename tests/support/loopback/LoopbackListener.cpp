/*
 * Runs loopback TCP connections on one background thread. Start binds the socket and starts Run, a
 * poll loop that owns the sessions and calls their open, data, tick and close callbacks. Stop and
 * Sync reach that thread by writing a byte to a pipe it polls. The mutex guards what the threads
 * share: the accepted count, the sync numbers and the request to restart ticks.
 */
#include "support/loopback/LoopbackListener.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

// One send may take just a part, so it loops until the rest is gone. MSG_NOSIGNAL makes a closed
// peer an error here instead of a SIGPIPE that would end the process. On false, some bytes may
// already have been sent.
bool LoopbackSession::Send(const void* data, size_t length) {
  auto* p = static_cast<const uint8_t*>(data);
  while (length) {
    const ssize_t n = ::send(fd_, p, length, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (sent_) *sent_ += uint64_t(n);
    p += n;
    length -= size_t(n);
  }
  return true;
}

bool LoopbackParseAddress(const std::string& text, std::string* address, uint16_t* port) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  *address = text.substr(0, colon);
  in_addr a{};
  if (inet_pton(AF_INET, address->c_str(), &a) != 1 || (ntohl(a.s_addr) >> 24) != 127) return false;
  const std::string p = text.substr(colon + 1);
  // At most five digits and nothing else, so stoul can neither throw nor overflow; 65536 and above
  // is refused below.
  if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) return false;
  const unsigned long v = std::stoul(p);
  if (v > 65535) return false;
  *port = uint16_t(v);
  return true;
}

bool LoopbackListener::Start(const std::string& address, uint16_t port, Factory factory, std::string* error) {
  auto fail = [&](const char* what) {
    if (error) *error = std::string(what) + ": " + strerror(errno);
    if (listenFd_ >= 0) close(listenFd_);
    listenFd_ = -1;
    return false;
  };
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1 || (ntohl(sa.sin_addr.s_addr) >> 24) != 127) {
    // inet_pton sets no errno for malformed text, and fail reports errno.
    errno = EINVAL;
    return fail("address (127.x.x.x only)");
  }
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return fail("socket");
  const int one = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return fail("bind");
  if (listen(listenFd_, 16) != 0) return fail("listen");
  socklen_t len = sizeof sa;
  // Port 0 lets the system choose, so the real port is read back.
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&sa), &len);
  port_ = ntohs(sa.sin_port);
  if (pipe2(wakeFds_, O_CLOEXEC) != 0) return fail("pipe");
  if (pipe2(syncFds_, O_CLOEXEC) != 0) return fail("pipe");
  factory_ = std::move(factory);
  thread_ = std::thread([this] { Run(); });
  return true;
}

void LoopbackListener::Stop() {
  // Makes Stop harmless before Start and when called twice.
  if (!thread_.joinable()) return;
  const char b = 1;
  while (write(wakeFds_[1], &b, 1) < 0 && errno == EINTR) {
  }
  // The descriptors are closed after the join, because Run polls them until it ends.
  thread_.join();
  close(wakeFds_[0]);
  close(wakeFds_[1]);
  close(syncFds_[0]);
  close(syncFds_[1]);
  close(listenFd_);
  listenFd_ = wakeFds_[0] = wakeFds_[1] = syncFds_[0] = syncFds_[1] = -1;
  std::lock_guard<std::mutex> lock(mutex_);
  // Releases a Sync still waiting for a pass that will not come.
  syncDone_ = syncAsked_;
  synced_.notify_all();
}

// Waits for a number that Run must reach, so a call from a session's callback, on Run's own
// thread, would never return. One pass can release several callers: reaching 5 also frees the one
// waiting for 4.
void LoopbackListener::Sync(bool restartTicks) {
  if (!thread_.joinable()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  const uint64_t mine = ++syncAsked_;
  // Or-ed in, so that another caller's plain Sync doesn't cancel a restart not yet taken up.
  restartTicks_ |= restartTicks;
  const char b = 1;
  while (write(syncFds_[1], &b, 1) < 0 && errno == EINTR) {
  }
  synced_.wait(lock, [&] { return syncDone_ >= mine; });
}

size_t LoopbackListener::Accepted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return accepted_;
}

namespace {
int64_t LoopbackNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

void LoopbackListener::Run() {
  std::vector<std::unique_ptr<LoopbackSession>> sessions;
  std::vector<pollfd> fds;
  std::vector<uint8_t> buffer(64 * 1024);
  for (;;) {
    // Rebuilt on each pass: three fixed entries, then session i at i + 3.
    fds.clear();
    fds.push_back({wakeFds_[0], POLLIN, 0});
    fds.push_back({listenFd_, POLLIN, 0});
    fds.push_back({syncFds_[0], POLLIN, 0});
    int timeout = -1;
    for (auto& s : sessions) {
      fds.push_back({s->fd_, POLLIN, 0});
      // The shortest tick bounds the wait (50 and 20 give 20); with no ticking session, poll waits
      // for an event.
      if (const uint32_t tick = s->TickMs()) timeout = timeout < 0 ? int(tick) : std::min(timeout, int(tick));
    }
    if (poll(fds.data(), fds.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents) break;
    if (fds[1].revents & POLLIN) {
      const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::unique_ptr<LoopbackSession> s = factory_();
        if (s) {
          // Set before OnOpen, so that a session can send from there.
          s->fd_ = fd;
          s->sent_ = &sent_;
          s->OnOpen();
          sessions.push_back(std::move(s));
          std::lock_guard<std::mutex> lock(mutex_);
          ++accepted_;
        } else {
          close(fd);
        }
      }
    }
    // A sync asked before the poll: everything the sessions had received by
    // then is among the readable sockets below.
    uint64_t syncing = 0;
    bool restart = false;
    if (fds[2].revents & POLLIN) {
      char drain[64];
      while (read(syncFds_[0], drain, sizeof drain) == ssize_t(sizeof drain)) {
      }
      std::lock_guard<std::mutex> lock(mutex_);
      syncing = syncAsked_;
      restart = std::exchange(restartTicks_, false);
    }
    // Sessions added above have no poll entry yet: only the first ones polled.
    const size_t polled = fds.size() - 3;
    // Indexes are gathered and erased later, as erasing now would shift the sessions against their
    // poll entries.
    std::vector<size_t> closing;
    for (size_t i = 0; i < polled; ++i) {
      // Hang-ups and errors also go to recv, which reports them as 0 or a failure and so closes
      // the session.
      if (!fds[i + 3].revents) continue;
      const ssize_t n = recv(sessions[i]->fd_, buffer.data(), buffer.size(), 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0 || !sessions[i]->OnData(buffer.data(), size_t(n))) closing.push_back(i);
    }
    // Sessions that keep a clock of their own (a game server's time steps).
    const int64_t now = clock_ ? clock_() : LoopbackNowMs();
    for (size_t i = 0; i < sessions.size(); ++i) {
      LoopbackSession& s = *sessions[i];
      const uint32_t tick = s.TickMs();
      // Skipping sessions already closing also keeps an index from entering the list twice.
      if (!tick || std::find(closing.begin(), closing.end(), i) != closing.end()) continue;
      if (restart) s.OnTicksRestarted();
      if (s.lastTickMs_ < 0 || restart) s.lastTickMs_ = now;
      if (now - s.lastTickMs_ < tick) continue;
      // A late tick is not repeated: with a tick of 50 and 130 ms gone, OnTick runs once with 130.
      const uint32_t elapsed = uint32_t(now - s.lastTickMs_);
      s.lastTickMs_ = now;
      if (!s.OnTick(elapsed)) closing.push_back(i);
    }
    std::sort(closing.begin(), closing.end());
    // From the back, so that the smaller indexes still to come stay valid.
    for (size_t k = closing.size(); k-- > 0;) {
      sessions[closing[k]]->OnClose();
      close(sessions[closing[k]]->fd_);
      sessions.erase(sessions.begin() + long(closing[k]));
    }
    // Reported last, after this pass's reads, ticks and closings; 0 means that no sync was asked.
    if (syncing) {
      std::lock_guard<std::mutex> lock(mutex_);
      syncDone_ = std::max(syncDone_, syncing);
      synced_.notify_all();
    }
  }
  for (auto& s : sessions) {
    s->OnClose();
    close(s->fd_);
  }
}
