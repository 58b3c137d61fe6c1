// Sockets against loopback peers made of plain blocking sockets. Every wait is
// for an event with a generous limit, never a fixed sleep; every test stops
// the socket thread.
#include "Platform/W9x/W9xSocketApi.h"

#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Bounds the waits that go through WaitFor. A wait ends as soon as its condition holds, so the
// full 20 seconds pass just when a test fails.
constexpr auto kLimit = std::chrono::seconds(20);

// Copied out of the notification, so the test thread can look at it after the callback has
// returned. Fields that an event doesn't fill stay zero or empty.
struct SeenEvent {
  uint32_t event;
  uint32_t error;
  SockAddr peer;
  uint32_t firstByte;
  std::string data;  // event 4: the buffer as handed over; event 5: the sent bytes
  uintptr_t user;    // event 5
  bool nullSocket;
};

// The owner of one socket: records every notification and answers as told.
struct Owner {
  // Guards seen and receiveIndex, which the socket thread writes while the test thread reads.
  std::mutex mutex;
  std::condition_variable cond;
  std::vector<SeenEvent> seen;
  HExeSocket socket = nullptr;
  // Returned from event 1, as receivedResult is from event 4: 1 goes on, 0 ends the connection.
  int connectedResult = 1;
  int receivedResult = 1;
  // How many bytes of `count` to consume at the n-th event 4 (default: all).
  std::function<uint32_t(uint32_t count, size_t index)> consume;
  // Runs on the socket thread before the event is recorded.
  std::function<void(HExeSocket, uint32_t)> onEvent;
  size_t receiveIndex = 0;

  // done runs with the mutex held, so it reads the fields directly; calling Events() or Received()
  // from it would lock the same mutex a second time. The result is false when kLimit passes first.
  bool WaitFor(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> hold(mutex);
    return cond.wait_for(hold, kLimit, done);
  }
  // Looks through the whole record, so an event that came before the call counts at once.
  bool WaitEvent(uint32_t event) {
    return WaitFor([&] {
      for (const SeenEvent& e : seen)
        if (e.event == event) return true;
      return false;
    });
  }
  std::vector<uint32_t> Events() {
    std::lock_guard<std::mutex> hold(mutex);
    std::vector<uint32_t> out;
    for (const SeenEvent& e : seen) out.push_back(e.event);
    return out;
  }
  // Joins the buffers as they were handed over, so bytes left unconsumed and handed over again
  // appear twice. It gives the plain stream for an owner that consumes everything.
  std::string Received() {
    std::lock_guard<std::mutex> hold(mutex);
    std::string all;
    for (const SeenEvent& e : seen)
      if (e.event == SOCK_EVENT_RECEIVED) all += e.data;
    return all;
  }
};

// Runs on the socket thread. The connect events carry the Owner's address in the record's user
// value and store it in the slot; later events find the Owner through the slot, so the Owner must
// live as long as events can still come.
int OwnerNotify(HExeSocket socket, uint32_t event, void* record, uintptr_t* slot) {
  Owner* owner;
  SeenEvent e{};
  e.event = event;
  e.nullSocket = socket == nullptr;
  int result = 1;
  if (event == SOCK_EVENT_CONNECTED || event == SOCK_EVENT_CONNECT_FAILED) {
    auto* rec = static_cast<SockConnectRecord*>(record);
    owner = reinterpret_cast<Owner*>(rec->user);
    *slot = rec->user;
    e.error = rec->error;
    e.peer = rec->peer;
    e.firstByte = rec->firstByte;
    if (event == SOCK_EVENT_CONNECTED) result = owner->connectedResult;
  } else {
    owner = reinterpret_cast<Owner*>(*slot);
  }
  if (event == SOCK_EVENT_RECEIVED) {
    auto* rec = static_cast<SockReceiveRecord*>(record);
    e.data.assign(reinterpret_cast<const char*>(rec->data), rec->count);
    std::lock_guard<std::mutex> hold(owner->mutex);
    // consumed tells the socket how many bytes were taken from the buffer's front; the others come
    // back at the next event 4. consume runs under the mutex and so must not call the Owner's
    // locking methods.
    rec->consumed = owner->consume ? owner->consume(rec->count, owner->receiveIndex) : rec->count;
    ++owner->receiveIndex;
    result = owner->receivedResult;
  }
  if (event == SOCK_EVENT_SENT) {
    auto* rec = static_cast<SockSendRecord*>(record);
    e.user = rec->user;
    e.data.assign(static_cast<const char*>(rec->data), rec->length);
  }
  // Called without the mutex, so a hook may send or destroy the socket with no Owner lock held. As
  // the event is recorded afterwards, a test that sees the event knows the hook has finished.
  if (owner->onEvent) owner->onEvent(socket, event);
  // Notified under the lock: the test may destroy the owner once it sees this.
  std::lock_guard<std::mutex> hold(owner->mutex);
  owner->seen.push_back(e);
  owner->cond.notify_all();
  return result;
}

// A listening socket on 127.0.0.1 with an ephemeral port.
struct Listener {
  int fd = -1;
  SockAddr addr{};

  // The port is left 0 in the zeroed address, which has the kernel pick a free one; getsockname
  // then reads it back. Port and address are copied into addr in network byte order, with no
  // conversion.
  explicit Listener(int backlog = 16) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof(in)), 0);
    EXPECT_EQ(listen(fd, backlog), 0);
    socklen_t size = sizeof(in);
    getsockname(fd, reinterpret_cast<sockaddr*>(&in), &size);
    addr.family = SOCK_ADDR_FAMILY_INET;
    addr.port = in.sin_port;
    addr.addr = in.sin_addr.s_addr;
  }
  ~Listener() { close(fd); }

  int Accept() {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20000) != 1) return -1;
    return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  }
};

// Doesn't read past count, so what follows stays in the socket. The result is shorter when the
// peer closes or an error ends it early, which callers notice by comparing size or content.
std::string ReadExactly(int fd, size_t count) {
  std::string out;
  char buffer[65536];
  while (out.size() < count) {
    ssize_t n = recv(fd, buffer, std::min(sizeof(buffer), count - out.size()), 0);
    if (n <= 0) break;
    out.append(buffer, size_t(n));
  }
  return out;
}

void SendAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
    // would end the test program.
    ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += size_t(n);
  }
}

// The i >> 9 term shifts the sequence by one every 512 bytes, so neighbouring blocks differ and a
// lost or swapped one shows. With seed 7, byte 0 is 7, byte 1 is 131 + 7 = 138 and byte 512 is 8.
std::string Pattern(size_t size, uint32_t seed) {
  std::string out(size, 0);
  for (size_t i = 0; i < size; ++i) out[i] = char((i * 131 + seed + (i >> 9)) & 0xFF);
  return out;
}

class ExeSockConcurrency : public ::testing::Test {
 protected:
  void TearDown() override { W9xSocketStopAll(); }

  // The outcome comes through the owner's events, so the return value may say done, still in
  // progress or refused, and a handle is expected in each case. The owner's address goes along as
  // the user value that OwnerNotify turns back into a pointer.
  HExeSocket Connect(Owner& owner, const SockAddr& to, const std::string& init = "",
                     uint32_t sendBuffer = 65535, uint32_t recvBuffer = 65535) {
    HExeSocket s = nullptr;
    uint32_t result = W9xSocketConnect(&s, &to, OwnerNotify, reinterpret_cast<uintptr_t>(&owner),
                                       init.data(), uint32_t(init.size()), 0, 0, 0, sendBuffer,
                                       recvBuffer);
    EXPECT_TRUE(result == 0 || result == SOCK_ERR_WOULD_BLOCK || result == SOCK_ERR_CONN_REFUSED)
        << result;
    EXPECT_NE(s, nullptr);
    owner.socket = s;
    return s;
  }

  // Shuts the socket down, waits for event 2 and destroys it.
  void Close(Owner& owner) {
    // Destroying a connected socket before it has reported event 2 is a fatal assertion, hence
    // shutdown, wait and destroy in this order.
    W9xSocketShutdown(owner.socket, 1);
    ASSERT_TRUE(owner.WaitEvent(SOCK_EVENT_CLOSED));
    W9xSocketDestroy(owner.socket);
  }
};

TEST_F(ExeSockConcurrency, ConnectedReportsPeerAndRefusedReportsNullSocket) {
  Listener listener;
  Owner owner;
  HExeSocket s = Connect(owner, listener.addr, "Q");
  ASSERT_TRUE(owner.WaitEvent(SOCK_EVENT_CONNECTED));
  {
    std::lock_guard<std::mutex> hold(owner.mutex);
    const SeenEvent& e = owner.seen[0];
    EXPECT_FALSE(e.nullSocket);
    EXPECT_EQ(e.error, 0u);
    EXPECT_EQ(e.firstByte, uint32_t('Q'));
    EXPECT_EQ(e.peer.family, SOCK_ADDR_FAMILY_INET);
    EXPECT_EQ(e.peer.port, listener.addr.port);
    EXPECT_EQ(e.peer.addr, listener.addr.addr);
  }
  int peer = listener.Accept();
  close(peer);  // the peer's close reaches the owner as event 2
  ASSERT_TRUE(owner.WaitEvent(SOCK_EVENT_CLOSED));
  EXPECT_EQ(W9xSocketSend(s, "x", 1), 0) << "a closed socket refuses sends";
  W9xSocketDestroy(s);

  // A port that nobody listens on: event 0, no socket, the refusal's number.
  SockAddr refused = listener.addr;
  close(listener.fd);
  // Keeps the destructor from closing that number again, which by then may belong to another
  // socket.
  listener.fd = -1;
  Owner failed;
  Connect(failed, refused);
  ASSERT_TRUE(failed.WaitEvent(SOCK_EVENT_CONNECT_FAILED));
  std::lock_guard<std::mutex> hold(failed.mutex);
  // Event 0 stands alone: no closed event comes with a failed connect, and the test has no socket
  // to destroy.
  ASSERT_EQ(failed.seen.size(), 1u);
  EXPECT_TRUE(failed.seen[0].nullSocket);
  EXPECT_EQ(failed.seen[0].error, SOCK_ERR_CONN_REFUSED);
}

TEST_F(ExeSockConcurrency, InitialDataGoesAheadOfLaterSendsFromAnyThread) {
  Listener listener;
  Owner owner;
  // Sent from inside event 1, before the socket counts as connected.
  owner.onEvent = [](HExeSocket s, uint32_t event) {
    if (event == SOCK_EVENT_CONNECTED) W9xSocketSend(s, "-second", 7);
  };
  HExeSocket s = Connect(owner, listener.addr, "first");
  // Sent from the test thread, possibly before the connection exists.
  ASSERT_TRUE(owner.WaitEvent(SOCK_EVENT_CONNECTED));
  // The wait above returns after the hook has run, so -second is already queued when -third is
  // sent. With the initial data in front, the peer gets 5 + 7 + 6 = 18 bytes.
  EXPECT_EQ(W9xSocketSend(s, "-third", 6), 1);
  int peer = listener.Accept();
  EXPECT_EQ(ReadExactly(peer, 18), "first-second-third");
  close(peer);
  ASSERT_TRUE(owner.WaitEvent(SOCK_EVENT_CLOSED));
  W9xSocketDestroy(s);
}

TEST_F(ExeSockConcurrency, PartialConsumptionKeepsTheRestAtTheBufferStart) {
  Listener listener;
  Owner owner;
  owner.consume = [](uint32_t count, size_t index) { return index == 0 ? std::min(count, 10u) : count; };
  Connect(owner, listener.addr);
  int peer = listener.Accept();
  std::string stream = Pattern(35, 7);
  SendAll(peer, stream.substr(0, 30));
  ASSERT_TRUE(owner.WaitEvent(SOCK_EVENT_RECEIVED));
  SendAll(peer, stream.substr(30));
  // After 10 of the first 30 bytes are taken, 20 remain and 5 arrive, so the event waited for
  // holds 25. The loop leaves held at the size of the latest event 4.
  ASSERT_TRUE(owner.WaitFor([&] {
    size_t held = 0;
    for (const SeenEvent& e : owner.seen)
      if (e.event == SOCK_EVENT_RECEIVED) held = e.data.size();
    return owner.receiveIndex >= 2 && held == 25;
  }));
  {
    std::lock_guard<std::mutex> hold(owner.mutex);
    const SeenEvent& last = owner.seen.back();
    EXPECT_EQ(last.data, stream.substr(10)) << "the unconsumed 20 come first, then the new bytes";
  }
  close(peer);
  ASSERT_TRUE(owner.WaitEvent(SOCK_EVENT_CLOSED));
  W9xSocketDestroy(owner.socket);
}

TEST_F(ExeSockConcurrency, LargeSendIsBufferedAndFlushedToASlowReader) {
  Listener listener;
  Owner owner;
  HExeSocket s = Connect(owner, listener.addr, "", 16384, 16384);
  ASSERT_TRUE(owner.WaitEvent(SOCK_EVENT_CONNECTED));
  int peer = listener.Accept();
  int window = 65536;  // a fixed window: the kernel cannot absorb the whole send
  setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &window, sizeof(window));
  // Far more than the kernels hold while nobody reads: most of it waits in
  // the socket's own buffer, and the call still returns at once.
  std::string data = Pattern(8 << 20, 3);
  // 8 << 20 is 8388608 bytes. 1 means the send was accepted, and the three bytes sent next must
  // line up behind all that is still waiting.
  EXPECT_EQ(W9xSocketSend(s, data.data(), uint32_t(data.size())), 1);
  EXPECT_EQ(W9xSocketSend(s, "end", 3), 1);
  std::string got = ReadExactly(peer, data.size() + 3);
  EXPECT_TRUE(got == data + "end") << "got " << got.size() << " bytes";
  close(peer);
  ASSERT_TRUE(owner.WaitEvent(SOCK_EVENT_CLOSED));
  W9xSocketDestroy(s);
}

TEST_F(ExeSockConcurrency, SendsFromManyThreadsKeepEachThreadsOrder) {
  Listener listener;
  Owner owner;
  HExeSocket s = Connect(owner, listener.addr, "", 8192, 8192);
  int peer = listener.Accept();
  constexpr int kThreads = 4, kRecords = 2000;
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([s, t] {
      for (int i = 0; i < kRecords; ++i) {
        // The record names its thread and carries its count in two bytes, low byte first, since
        // 2000 doesn't fit in one: count 1999 is 0xCF, 0x07.
        uint8_t record[8] = {uint8_t(t), uint8_t(i), uint8_t(i >> 8), 0, 1, 2, 3, 4};
        W9xSocketSend(s, record, sizeof(record));
      }
    });
  }
  std::string got = ReadExactly(peer, size_t(kThreads) * kRecords * 8);
  // Joined before the first ASSERT, which could leave the function: destroying a thread that is
  // still joinable ends the program.
  for (auto& t : senders) t.join();
  ASSERT_EQ(got.size(), size_t(kThreads) * kRecords * 8);
  int next[kThreads] = {};
  // Stepping by 8 relies on each send staying whole in the stream. Records of different threads
  // may be mixed freely; the order within one thread is what is fixed.
  for (size_t at = 0; at < got.size(); at += 8) {
    auto* r = reinterpret_cast<const uint8_t*>(got.data() + at);
    ASSERT_LT(r[0], kThreads);
    ASSERT_EQ(r[1] | (r[2] << 8), next[r[0]]) << "record of thread " << int(r[0]) << " out of order";
    ++next[r[0]];
  }
  close(peer);
  ASSERT_TRUE(owner.WaitEvent(SOCK_EVENT_CLOSED));
  W9xSocketDestroy(s);
}

TEST_F(ExeSockConcurrency, SendCompletionsComeBeforeTheClose) {
  Listener listener;
  Owner owner;
  // At the first data: three sends with completion, then the peer is gone.
  owner.onEvent = [](HExeSocket s, uint32_t event) {
    if (event != SOCK_EVENT_RECEIVED) return;
    // The pointers go into a string literal, so the bytes outlive the callback. k is the user
    // value that comes back with each completion.
    for (uintptr_t k = 1; k <= 3; ++k) W9xSocketSendNotify(s, &"abc"[k - 1], 1, k);
  };
  owner.receivedResult = 1;
  HExeSocket s = Connect(owner, listener.addr);
  int peer = listener.Accept();
  SendAll(peer, "go");
  EXPECT_EQ(ReadExactly(peer, 3), "abc");
  close(peer);
  ASSERT_TRUE(owner.WaitEvent(SOCK_EVENT_CLOSED));
  W9xSocketDestroy(s);
  std::lock_guard<std::mutex> hold(owner.mutex);
  std::vector<uintptr_t> users;
  for (size_t i = 0; i < owner.seen.size(); ++i) {
    if (owner.seen[i].event == SOCK_EVENT_SENT) users.push_back(owner.seen[i].user);
  }
  EXPECT_EQ(users, (std::vector<uintptr_t>{1, 2, 3}));
  // The peer closes after reading all three bytes, and the close must still be reported behind the
  // three completions.
  EXPECT_EQ(owner.seen.back().event, SOCK_EVENT_CLOSED);
}

TEST_F(ExeSockConcurrency, OwnerThatStopsConsumingGetsTheCloseWhenTheBufferIsFull) {
  Listener listener;
  Owner owner;
  owner.consume = [](uint32_t, size_t) { return 0u; };
  Connect(owner, listener.addr);
  int peer = listener.Accept();
  // This is 500 bytes more than the buffer holds, so with nothing consumed it must fill up. The
  // event just before the close then shows it at its full size.
  SendAll(peer, Pattern(SOCK_RECV_BUFFER_BYTES + 500, 1));
  ASSERT_TRUE(owner.WaitEvent(SOCK_EVENT_CLOSED));
  {
    std::lock_guard<std::mutex> hold(owner.mutex);
    ASSERT_GE(owner.seen.size(), 3u);
    const SeenEvent& last = owner.seen[owner.seen.size() - 2];
    EXPECT_EQ(last.event, SOCK_EVENT_RECEIVED);
    EXPECT_EQ(last.data.size(), SOCK_RECV_BUFFER_BYTES);
  }
  W9xSocketDestroy(owner.socket);
  close(peer);
}

TEST_F(ExeSockConcurrency, RefusalFromTheOwnerEndsTheConnection) {
  Listener listener;
  struct Case {
    const char* name;
    int connectedResult;
    int receivedResult;
  };
  for (const Case& c : {Case{"event 1 returns 0", 0, 1}, Case{"event 4 returns 0", 1, 0}}) {
    SCOPED_TRACE(c.name);
    Owner owner;
    owner.connectedResult = c.connectedResult;
    owner.receivedResult = c.receivedResult;
    Connect(owner, listener.addr);
    int peer = listener.Accept();
    // An owner that refuses at event 1 gets no data. The peer can still be accepted, because the
    // kernel completes the handshake without asking the owner.
    if (c.connectedResult) SendAll(peer, "data");
    ASSERT_TRUE(owner.WaitEvent(SOCK_EVENT_CLOSED));
    if (!c.connectedResult) {
      EXPECT_EQ(owner.Events(), (std::vector<uint32_t>{SOCK_EVENT_CONNECTED, SOCK_EVENT_CLOSED}));
    } else {
      // The peer sees the shut-down; later data no longer reaches the owner.
      char byte;
      EXPECT_EQ(recv(peer, &byte, 1, 0), 0);
      SendAll(peer, "more");
      EXPECT_EQ(owner.Received(), "data");
    }
    W9xSocketDestroy(owner.socket);
    close(peer);
  }
}

TEST_F(ExeSockConcurrency, RecheckFailsAPendingConnectAndLeavesAConnectedOne) {
  // Backlog 0 with one connection waiting: further handshakes stay pending.
  Listener listener(0);
  // filler takes a place in the accept queue and is left there. filler2 is non-blocking because
  // its handshake may not finish, and a blocking connect would hang the test.
  int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = listener.addr.port;
  in.sin_addr.s_addr = listener.addr.addr;
  ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&in), sizeof(in)), 0);
  int filler2 = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  connect(filler2, reinterpret_cast<sockaddr*>(&in), sizeof(in));

  Owner pending;
  HExeSocket s = Connect(pending, listener.addr);
  // The recheck ends the pending connect with SOCK_ERR_NOT_CONN and event 0, with no need to wait
  // for the system's own timeout.
  W9xSocketRecheck(OwnerNotify, W9xSocketGetId(s));
  ASSERT_TRUE(pending.WaitEvent(SOCK_EVENT_CONNECT_FAILED));
  {
    std::lock_guard<std::mutex> hold(pending.mutex);
    ASSERT_EQ(pending.seen.size(), 1u);
    EXPECT_EQ(pending.seen[0].error, SOCK_ERR_NOT_CONN);
  }
  close(filler);
  close(filler2);
  close(listener.fd);
  listener.fd = -1;

  // Once connected, a recheck (by id or for every socket of the owner) is ignored.
  Listener open;
  Owner connected;
  Connect(connected, open.addr);
  ASSERT_TRUE(connected.WaitEvent(SOCK_EVENT_CONNECTED));
  W9xSocketRecheck(OwnerNotify, W9xSocketGetId(connected.socket));
  // 0 selects every socket with this notify procedure; it can't clash with a real id, since ids
  // skip 0.
  W9xSocketRecheck(OwnerNotify, 0);
  int peer = open.Accept();
  SendAll(peer, "z");  // a marker after the rechecks
  ASSERT_TRUE(connected.WaitEvent(SOCK_EVENT_RECEIVED));
  // A close caused by a recheck would add its own event to the list, so exactly these two mean
  // that both rechecks left the connection alone.
  EXPECT_EQ(connected.Events(), (std::vector<uint32_t>{SOCK_EVENT_CONNECTED, SOCK_EVENT_RECEIVED}));
  close(peer);
  ASSERT_TRUE(connected.WaitEvent(SOCK_EVENT_CLOSED));
  W9xSocketDestroy(connected.socket);
}

// Counts the settles of many sockets; each closes itself once it may.
std::atomic<uint32_t> g_settled{0};
std::atomic<uint32_t> g_twice{0};

// The slot marks a settled socket: it is set to 1 on the first settle, so a second one finds it
// nonzero and is counted in g_twice. A failed connect leaves nothing to destroy; a connected one
// is refused with 0 and destroyed at event 2.
int SettleNotify(HExeSocket socket, uint32_t event, void* record, uintptr_t* slot) {
  if (event == SOCK_EVENT_CONNECT_FAILED || event == SOCK_EVENT_CONNECTED) {
    if (*slot) g_twice.fetch_add(1);
    *slot = 1;
    g_settled.fetch_add(1);
    (void)record;
    return 0;  // a connected socket closes at once
  }
  if (event == SOCK_EVENT_CLOSED) W9xSocketDestroy(socket);
  return 1;
}

// A recheck of every socket of an owner may run while the owner connects
// another: that socket is settled once, and never before it is made.
TEST_F(ExeSockConcurrency, RecheckOfEverySocketWhileConnecting) {
  Listener listener(512);
  g_settled = 0;
  g_twice = 0;
  std::atomic<bool> done{false};
  std::thread rechecker([&] {
    while (!done.load()) W9xSocketRecheck(SettleNotify, 0);
  });
  constexpr uint32_t kSockets = 300;
  for (uint32_t i = 0; i < kSockets; ++i) {
    HExeSocket s = nullptr;
    uint32_t result = W9xSocketConnect(&s, &listener.addr, SettleNotify, 0, nullptr, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(result == 0 || result == SOCK_ERR_WOULD_BLOCK) << result;
    ASSERT_NE(s, nullptr);
    // Keep the backlog from filling.
    for (pollfd p{listener.fd, POLLIN, 0}; poll(&p, 1, 0) == 1;) {
      int fd = accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) break;
      close(fd);
    }
  }
  done = true;
  rechecker.join();
  // Settles connects that were still pending when the thread stopped. Failed or connected, each
  // socket counts once in g_settled.
  W9xSocketRecheck(SettleNotify, 0);
  auto until = std::chrono::steady_clock::now() + kLimit;
  // SettleNotify has no Owner to wait on, so this looks every millisecond, up to the same limit.
  while (g_settled.load() < kSockets && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(g_settled.load(), kSockets);
  EXPECT_EQ(g_twice.load(), 0u);
}

TEST_F(ExeSockConcurrency, IdsSkipZeroAndMisuseIsFatal) {
  Listener listener;
  // The first connect takes 0xFFFFFFFF. Adding one wraps to 0, which is skipped because it means
  // every socket in W9xSocketRecheck, so the second connect gets 1.
  W9xSocketTestSetNextId(0xFFFFFFFF);
  Owner a, b;
  Connect(a, listener.addr);
  Connect(b, listener.addr);
  EXPECT_EQ(W9xSocketGetId(a.socket), 0xFFFFFFFFu);
  EXPECT_EQ(W9xSocketGetId(b.socket), 1u);
  ASSERT_TRUE(a.WaitEvent(SOCK_EVENT_CONNECTED));
  ASSERT_TRUE(b.WaitEvent(SOCK_EVENT_CONNECTED));

  EXPECT_XQ_ASSERT(W9xSocketDestroy(a.socket), "not reported closed");
  EXPECT_XQ_ASSERT(SocketSetNotifyProc(a.socket, OwnerNotify), "SocketSetNotifyProc");
  Close(a);
  Close(b);
}

TEST_F(ExeSockConcurrency, CloseBeforeConnectedAndRestartAfterStop) {
  Listener listener;
  Owner early;
  // Closing from inside event 1, before the socket counts as connected, is allowed.
  early.onEvent = [](HExeSocket s, uint32_t event) {
    // Destroyed from its own callback, the socket gets no event 2 afterwards.
    if (event == SOCK_EVENT_CONNECTED) W9xSocketDestroy(s);
  };
  Connect(early, listener.addr);
  ASSERT_TRUE(early.WaitEvent(SOCK_EVENT_CONNECTED));
  // Stopped before the events are read, so the list can't grow any more and the lone event 1 is
  // final.
  W9xSocketStopAll();
  EXPECT_EQ(early.Events(), (std::vector<uint32_t>{SOCK_EVENT_CONNECTED}));

  // A connect after the stop starts the thread again.
  Owner late;
  Connect(late, listener.addr);
  ASSERT_TRUE(late.WaitEvent(SOCK_EVENT_CONNECTED));
  Close(late);
}

}  // namespace
