// Loopback throughput and event latency through the socket layer against plain
// blocking sockets. The peer is the same blocking thread in both. The blocking
// reader reads 2,920 bytes per call, the size of the layer's receive buffer, so
// the comparison measures the layer (epoll, notification, thread hand-off),
// not a larger read size.
#include "Platform/W9x/W9xSocketApi.h"
#include "support/BenchCompare.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr uint64_t kChunk = 1 << 20;  // bytes received per iteration

struct Loopback {
  int listenFd = -1;
  SockAddr addr{};
  Loopback() {
    listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listenFd, reinterpret_cast<sockaddr*>(&in), sizeof(in));
    listen(listenFd, 4);
    socklen_t size = sizeof(in);
    getsockname(listenFd, reinterpret_cast<sockaddr*>(&in), &size);
    addr.family = SOCK_ADDR_FAMILY_INET;
    addr.port = in.sin_port;
    addr.addr = in.sin_addr.s_addr;
  }
  ~Loopback() { close(listenFd); }
  int Accept() { return accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC); }
  // With the buffer sizes the layer's owners give, set before connecting.
  int ConnectBlocking() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int size = 65535;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = addr.port;
    in.sin_addr.s_addr = addr.addr;
    connect(fd, reinterpret_cast<sockaddr*>(&in), sizeof(in));
    return fd;
  }
};

void NoDelay(int fd) {
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

// Sends until the connection ends.
void Flood(int fd) {
  std::vector<char> data(65536, 'x');
  while (send(fd, data.data(), data.size(), MSG_NOSIGNAL) > 0) {
  }
}

// Answers every byte with one byte until the connection ends.
void Echo(int fd) {
  char byte;
  while (recv(fd, &byte, 1, 0) == 1 && send(fd, &byte, 1, MSG_NOSIGNAL) == 1) {
  }
}

// Ends the peer's thread by shutting its socket down, then closes it.
void EndPeer(int peer, std::thread& thread) {
  shutdown(peer, SHUT_RDWR);
  thread.join();
  close(peer);
}

// The owner: counts what arrives and wakes the benchmark thread once the
// count reaches what it waits for.
struct Counter {
  std::atomic<uint64_t> received{0};
  std::atomic<uint64_t> want{~0ull};
  std::atomic<int> state{0};  // 1 connected, 2 closed
};

int CountNotify(HExeSocket, uint32_t event, void* record, uintptr_t* slot) {
  if (event <= SOCK_EVENT_CONNECTED) *slot = static_cast<SockConnectRecord*>(record)->user;
  auto* c = reinterpret_cast<Counter*>(*slot);
  if (event == SOCK_EVENT_RECEIVED) {
    auto* rec = static_cast<SockReceiveRecord*>(record);
    rec->consumed = rec->count;
    uint64_t before = c->received.fetch_add(rec->count);
    uint64_t want = c->want.load();
    if (before < want && before + rec->count >= want) c->received.notify_one();
  } else {
    c->state = event == SOCK_EVENT_CONNECTED ? 1 : 2;
    c->state.notify_all();
  }
  return 1;
}

void WaitState(Counter& c, int state) {
  for (int s = c.state.load(); s < state; s = c.state.load()) c.state.wait(s);
}

void WaitReceived(Counter& c, uint64_t target) {
  c.want = target;
  for (uint64_t r = c.received.load(); r < target; r = c.received.load()) c.received.wait(r);
}

HExeSocket ConnectLayer(Loopback& loop, Counter& c, int* peer) {
  HExeSocket s = nullptr;
  W9xSocketConnect(&s, &loop.addr, CountNotify, reinterpret_cast<uintptr_t>(&c), nullptr, 0, 0, 0, 0,
                   65535, 65535);
  *peer = loop.Accept();
  WaitState(c, 1);
  return s;
}

void CloseLayer(HExeSocket s, Counter& c) {
  W9xSocketShutdown(s, 1);
  WaitState(c, 2);
  W9xSocketDestroy(s);
  W9xSocketStopAll();
}

void ThroughputOurs(benchmark::State& state) {
  Loopback loop;
  Counter c;
  int peer;
  HExeSocket s = ConnectLayer(loop, c, &peer);
  std::thread sender(Flood, peer);
  uint64_t target = 0;
  for (auto _ : state) {
    target += kChunk;
    WaitReceived(c, target);
  }
  state.SetBytesProcessed(int64_t(target));
  EndPeer(peer, sender);
  CloseLayer(s, c);
}

void ThroughputBlocking(benchmark::State& state) {
  Loopback loop;
  int fd = loop.ConnectBlocking();
  int peer = loop.Accept();
  std::thread sender(Flood, peer);
  char buffer[SOCK_RECV_BUFFER_BYTES];
  uint64_t total = 0;
  for (auto _ : state) {
    uint64_t got = 0;
    while (got < kChunk) {
      ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
      if (n <= 0) break;
      got += uint64_t(n);
    }
    total += got;
    // A connection that ends or fails would otherwise count bytes never read.
    if (got < kChunk) {
      state.SkipWithError("the connection ended early");
      break;
    }
  }
  state.SetBytesProcessed(int64_t(total));
  EndPeer(peer, sender);
  close(fd);
}

XQ_BENCH_PAIR("sock/throughput", 0.8, ThroughputOurs, ThroughputBlocking);

// One byte out and its echo back: through the layer the answer travels from
// the socket thread to the waiting thread, as it does to an owner's context.
void LatencyOurs(benchmark::State& state) {
  Loopback loop;
  Counter c;
  int peer;
  HExeSocket s = ConnectLayer(loop, c, &peer);
  NoDelay(peer);
  W9xSocketSetNoDelay(s, 0);
  std::thread echo(Echo, peer);
  uint64_t target = 0;
  for (auto _ : state) {
    if (!W9xSocketSend(s, "p", 1)) {
      state.SkipWithError("send refused");  // the answer would never come
      break;
    }
    WaitReceived(c, ++target);
  }
  EndPeer(peer, echo);
  CloseLayer(s, c);
}

void LatencyBlocking(benchmark::State& state) {
  Loopback loop;
  int fd = loop.ConnectBlocking();
  int peer = loop.Accept();
  NoDelay(peer);
  NoDelay(fd);
  std::thread echo(Echo, peer);
  char byte = 'p';
  for (auto _ : state) {
    // Failed calls return at once and would time nothing.
    if (send(fd, &byte, 1, MSG_NOSIGNAL) != 1 || recv(fd, &byte, 1, 0) != 1) {
      state.SkipWithError("the echo failed");
      break;
    }
  }
  EndPeer(peer, echo);
  close(fd);
}

// No target of its own: the layer adds one thread hand-off per answer.
XQ_BENCH_PAIR("sock/latency", 0.5, LatencyOurs, LatencyBlocking);

}  // namespace
