// Connection records and the server connection handler over real loopback
// sockets: connects and retries, the choice of authentication address, the
// `authsrv` address, the order of the handler's events, refusals, playback,
// and the shut-down that waits for the socket and lookup threads.
#include "support/fixtures/GcRig.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/TimeApi.h"
#include "Net/Msg/RandPoolApi.h"
#include "support/fakes/MemArchive.h"
#include "support/loopback/LoopbackListener.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <fstream>

namespace {

using gcrig::Addr;
using gcrig::SameAddr;

// Sessions that keep what they received, optionally greet, and count their ends.
std::mutex g_sessionLock;
std::vector<uint8_t> g_received;
std::string g_sendOnOpen;
std::atomic<int> g_sessionsEnded{0};

class Session : public LoopbackSession {
 public:
  ~Session() override { ++g_sessionsEnded; }
  void OnOpen() override {
    std::string greet;
    {
      std::lock_guard<std::mutex> hold(g_sessionLock);
      greet = g_sendOnOpen;
    }
    if (!greet.empty()) Send(greet.data(), greet.size());
  }
  bool OnData(const uint8_t* bytes, size_t length) override {
    std::lock_guard<std::mutex> hold(g_sessionLock);
    g_received.insert(g_received.end(), bytes, bytes + length);
    return true;
  }
};

// What the protocol callbacks and the queue saw, in order.
std::mutex g_eventLock;
std::vector<std::string> g_events;
uint32_t g_refuseEvent = 99;  // the callback event answered with 0
HExeSocket g_lastSocket = nullptr;

void Note(const std::string& line) {
  std::lock_guard<std::mutex> hold(g_eventLock);
  g_events.push_back(line);
}

uint32_t RecordingCallback(uint32_t event, HExeSocket socket, uint32_t size, const void* data, void**) {
  static const char* const kNames[] = {"failed", "connected", "lost", "closed", "data"};
  std::string line = kNames[event];
  if (event == GC_SRV_DATA) line += " " + std::string(static_cast<const char*>(data), size);
  if (event == GC_SRV_CONNECTED || event == GC_SRV_DATA) line += socket ? "" : " (no socket)";
  g_lastSocket = socket;
  Note(line);
  return event == g_refuseEvent ? 0 : 1;
}

// A request that never starts: it shows each run of the queue.
class QueueProbe : public GcCommand {
 public:
  QueueProbe() : GcCommand(GC_KIND_REQUEST | 99, GC_PROTOCOL_AUTH) {}
  bool Run() override {
    Note("queue");
    return false;
  }
  void Request() override {}
  void Complete() override {}
};

class GcConnConcurrencyTest : public GcRigTest {
 protected:
  void SetUp() override {
    GcRigTest::SetUp();
    {
      std::lock_guard<std::mutex> hold(g_sessionLock);
      g_received.clear();
      g_sendOnOpen.clear();
    }
    g_sessionsEnded = 0;
    g_events.clear();
    g_refuseEvent = 99;
    m_savedAuth = GcTestSetProtocolCallback(GC_PROTOCOL_AUTH, RecordingCallback);
    m_savedGame = GcTestSetProtocolCallback(GC_PROTOCOL_GAME, RecordingCallback);
  }
  void TearDown() override {
    GcRigTest::TearDown();
    for (auto& l : m_listeners) l->Stop();
    GcTestSetProtocolCallback(GC_PROTOCOL_AUTH, m_savedAuth);
    GcTestSetProtocolCallback(GC_PROTOCOL_GAME, m_savedGame);
  }

  // Listeners on 127.0.0.<first> onwards, all on one port. The first group
  // takes a free port; when another process holds it on one of the other
  // addresses, the group starts again on another.
  uint16_t Listen(int first, int count) {
    const bool choose = m_listeners.empty();
    std::string error;
    for (int attempt = 0; attempt < (choose ? 20 : 1); ++attempt) {
      uint16_t port = choose ? 0 : m_listeners.front()->Port();
      const size_t before = m_listeners.size();
      bool started = true;
      for (int i = 0; i < count && started; ++i) {
        auto l = std::make_unique<LoopbackListener>();
        const std::string address = "127.0.0." + std::to_string(first + i);
        started = l->Start(address, port, [] { return std::unique_ptr<LoopbackSession>(new Session()); },
                           &error);
        if (started) {
          port = l->Port();
          m_listeners.push_back(std::move(l));
        }
      }
      if (started) return port;
      while (m_listeners.size() > before) {
        m_listeners.back()->Stop();
        m_listeners.pop_back();
      }
    }
    ADD_FAILURE() << error;
    return 0;
  }
  // A port on 127.0.0.1 that refuses connections.
  static uint16_t ClosedPort() {
    LoopbackListener l;
    std::string error;
    EXPECT_TRUE(l.Start("127.0.0.1", 0, [] { return std::unique_ptr<LoopbackSession>(new Session()); },
                        &error));
    const uint16_t port = l.Port();
    l.Stop();
    return port;
  }
  void ResolveTo(std::initializer_list<const char*> dotted) {
    std::lock_guard<std::mutex> hold(gcrig::g_resolver.lock);
    for (const char* d : dotted) gcrig::g_resolver.addrs.push_back(Addr(d, 0).addr);
  }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> hold(g_eventLock);
    return g_events;
  }
  std::vector<uint32_t> Codes() const {
    std::vector<uint32_t> codes;
    for (const PostedEvent& e : harness.Posted()) {
      if (e.code >= GC_EVENT_CONNECT_FAILED && e.code <= GC_EVENT_RUN_QUEUE) codes.push_back(e.code);
    }
    return codes;
  }
  void ExpectAllFreed() {
    EXPECT_EQ(GcTestLiveOperations(), 0);
    EXPECT_EQ(GcTestRecordCount(), 0u);
    EXPECT_EQ(GcTestServerRecordCount(), 0u);
  }

  std::vector<std::unique_ptr<LoopbackListener>> m_listeners;
  GcProtocolCallback m_savedAuth = nullptr;
  GcProtocolCallback m_savedGame = nullptr;
};

TEST_F(GcConnConcurrencyTest, FailedConnectsRetryThenPostTheirProtocol) {
  const uint16_t closed = ClosedPort();
  ResolveTo({"127.0.0.1"});
  // While the retry connects, requests keep waiting for it.
  std::atomic<int32_t> stateAtRetry{0};
  gcrig::g_beforeConnect = [&stateAtRetry](size_t number) {
    uint32_t id;
    if (number == 2) stateAtRetry = GcAuthState(&id);
  };
  Start(closed);
  // Authentication: one retry, then event 4 with protocol 3.
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_CONNECT_FAILED));
  EXPECT_EQ(ConnectsMade().size(), 2u);
  EXPECT_EQ(stateAtRetry.load(), GC_STATE_WAIT);
  EXPECT_EQ(harness.Posted().back().bytes, (std::vector<uint8_t>{3, 0, 0, 0}));
  EXPECT_TRUE(SameAddr(GcTestPreferredAddress(), SockAddr{}));
  uint32_t id = 9;
  EXPECT_EQ(GcAuthState(&id), int32_t(GC_RESULT_UNREACHABLE));
  EXPECT_EQ(id, 0u);

  // Game: two retries, every attempt on the layer's port.
  InContext([] {
    const char greeting[4] = {0, 5, 0, 0};
    GcConnStart(GC_PROTOCOL_GAME, Addr("127.0.0.1", 1), greeting, sizeof greeting);
  });
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_CONNECT_FAILED, 2));
  EXPECT_EQ(harness.Posted().back().bytes, (std::vector<uint8_t>{0, 0, 0, 0}));
  const std::vector<SockAddr> made = ConnectsMade();
  ASSERT_EQ(made.size(), 5u);
  for (size_t i = 2; i < made.size(); ++i) EXPECT_TRUE(SameAddr(made[i], Addr("127.0.0.1", closed)));
  EXPECT_EQ(Events(), (std::vector<std::string>{"failed", "failed"}));
  StepUntil([] { return GcTestRecordCount() == 0; });
  EXPECT_EQ(GcTestRecordCount(), 0u);
}

// An authentication request with the default first step, reporting its result.
constexpr uint32_t kDoneCode = 0x7E570003;
class AuthRequest : public GcCommand {
 public:
  AuthRequest() : GcCommand(GC_KIND_REQUEST | 7, GC_PROTOCOL_AUTH) {}
  void Request() override { Note("request"); }
  void Complete() override { GcPostEvent(kDoneCode, &result, sizeof result); }
};

TEST_F(GcConnConcurrencyTest, ARequestWaitsForTheConnectionThenFailsWithTheReason) {
  struct Case {
    const char* name;
    std::vector<const char*> resolved;
    uint32_t result;
  };
  const Case cases[] = {
      {"no address for the host", {}, GC_RESULT_UNRESOLVED},
      {"no address connects", {"127.0.0.1"}, GC_RESULT_UNREACHABLE},
  };
  const uint16_t closed = ClosedPort();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard<std::mutex> hold(gcrig::g_resolver.lock);
      gcrig::g_resolver.addrs.clear();
      for (const char* d : c.resolved) gcrig::g_resolver.addrs.push_back(Addr(d, 0).addr);
      gcrig::g_resolver.hold = true;  // the start-up lookup waits until the request is queued
    }
    harness.ClearPosted();
    Start(closed);
    new AuthRequest();
    GcRunCommands();
    uint32_t id;
    EXPECT_EQ(GcAuthState(&id), GC_STATE_WAIT);
    gcrig::ReleaseResolver();
    ASSERT_TRUE(StepUntilPostedReal(kDoneCode));
    const PostedEvent& done = harness.Posted().back();
    EXPECT_EQ(done.bytes, (std::vector<uint8_t>{uint8_t(c.result), 0, 0, 0}));
    EXPECT_TRUE(Events().empty() || Events() == std::vector<std::string>{"failed"});
    Stop();
    ExpectAllFreed();
  }
}

TEST_F(GcConnConcurrencyTest, ThePreferredAddressWinsOverTheRandomPick) {
  const uint16_t port = Listen(2, 4);
  ResolveTo({"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"});
  MemArchive archive;
  HArchive handle = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
  ASSERT_TRUE(handle);
  FileSetDefaultArchive(handle);
  uint8_t pool[RAND_POOL_SIZE];
  RandPoolTestGetState(pool);

  // With no cached address the generator picks.
  Start(port);
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_CONNECTED));
  const SockAddr picked = ConnectsMade().at(0);
  Stop();
  ExpectAllFreed();

  // The same generator, and a cached address it would not have picked.
  const SockAddr preferred =
      Addr(SameAddr(picked, Addr("127.0.0.3", port)) ? "127.0.0.4" : "127.0.0.3", port);
  GcTestReset();
  struct {
    SockAddr address;
    uint32_t time;
  } cache{preferred, TimeGetUnixTime()};
  archive.Add(2, 2, {reinterpret_cast<uint8_t*>(&cache), reinterpret_cast<uint8_t*>(&cache) + 28});
  gcrig::g_connects.to.clear();
  harness.ClearPosted();
  RandPoolTestSetState(pool);
  Start(port);
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_CONNECTED));
  EXPECT_TRUE(SameAddr(ConnectsMade().at(0), preferred));
  Stop();
  HandleClose(handle);
}

TEST_F(GcConnConcurrencyTest, TheAuthsrvAddressIsNeverResolvedNorForgotten) {
  const uint16_t port = Listen(2, 1);
  const std::string dotted = "127.0.0.2:" + std::to_string(port);
  const std::u16string text(dotted.begin(), dotted.end());
  GcAuthSetFixedAddress(text.c_str());
  Start(6112);
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_CONNECTED));
  ASSERT_TRUE(StepUntil([] {
    std::lock_guard<std::mutex> hold(g_sessionLock);
    return g_received.size() >= 16;
  }));
  {
    // The authentication greeting: 0, 4, 12, the build, 1, 4.
    std::lock_guard<std::mutex> hold(g_sessionLock);
    const std::vector<uint8_t> want = {0, 4, 12, 0, 0x0C, 0x90, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(g_received.begin(), g_received.begin() + 16), want);
  }
  // Another cluster closes the authentication record and connects anew,
  // still to the one fixed address.
  int changed = 0;
  InContext([&changed] { changed = GcAuthOpen(2, SockAddr{}); });
  EXPECT_EQ(changed, 1);
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_CLOSED));
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_CONNECTED, 2));
  EXPECT_EQ(GcTestAddressCount(), 1u);
  EXPECT_EQ(gcrig::g_resolver.lookups, 0);
  for (const SockAddr& a : ConnectsMade()) EXPECT_TRUE(SameAddr(a, Addr("127.0.0.2", port)));
  EXPECT_EQ(ConnectsMade().size(), 2u);
}

TEST_F(GcConnConcurrencyTest, TheHandlerDeliversConnectedDataLostClosedWithTheQueueBetween) {
  {
    std::lock_guard<std::mutex> hold(g_sessionLock);
    g_sendOnOpen = "hello";
  }
  const uint16_t port = Listen(2, 1);
  ResolveTo({"127.0.0.2"});
  new QueueProbe();
  Start(port);
  auto fromConnected = [this] {
    std::vector<std::string> events = Events();
    events.erase(events.begin(), std::find(events.begin(), events.end(), "connected"));
    return events;
  };
  ASSERT_TRUE(StepUntil([&] { return fromConnected().size() >= 4; }));
  m_listeners.front()->Stop();  // the server goes away
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_CLOSED));
  harness.Step(20);
  EXPECT_EQ(fromConnected(), (std::vector<std::string>{"connected", "queue", "data hello", "queue", "lost",
                                                       "queue", "closed", "queue"}));
  // Per key: 5, 8, 6, 7.
  std::vector<uint32_t> codes = Codes();
  codes.erase(std::remove(codes.begin(), codes.end(), GC_EVENT_RUN_QUEUE), codes.end());
  EXPECT_EQ(codes, (std::vector<uint32_t>{5, 8, 6, 7}));
  EXPECT_EQ(GcTestServerRecordCount(), 0u);
}

// A server on 127.0.0.1 that, once told, sends a byte pattern as fast as the
// connection takes it, up to a total, then closes. It notes when its sends
// stalled: nothing taken for two seconds.
class FloodServer {
 public:
  static uint8_t Pattern(uint64_t at) { return uint8_t(at * 131 + (at >> 13)); }

  FloodServer() {
    m_listen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    socklen_t size = sizeof a;
    if (bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(m_listen, 1) != 0 ||
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &size) != 0)
      return;
    port = ntohs(a.sin_port);
    m_thread = std::thread([this] { Run(); });
  }
  ~FloodServer() {
    stop = true;
    if (m_thread.joinable()) m_thread.join();
    close(m_listen);
  }

  uint16_t port = 0;
  std::atomic<bool> go{false}, stop{false}, stalled{false}, done{false};
  std::atomic<uint64_t> sent{0}, limit{0};

 private:
  void Run() {
    int fd = -1;
    while (!stop && fd < 0) {
      pollfd p{m_listen, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) fd = accept(m_listen, nullptr, nullptr);
    }
    uint8_t chunk[65536];
    while (!stop && fd >= 0 && sent < limit) {
      if (!go) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      Drain(fd);
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 2000) == 0) {
        stalled = true;
        continue;
      }
      const uint64_t at = sent, n = std::min<uint64_t>(sizeof chunk, limit - at);
      for (uint64_t i = 0; i < n; ++i) chunk[i] = Pattern(at + i);
      const ssize_t put = send(fd, chunk, n, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (put < 0 && errno != EAGAIN && errno != EINTR) break;
      if (put > 0) {
        sent += uint64_t(put);
        stalled = false;
      }
    }
    // A close with the client's bytes unread would reset the connection and
    // lose what the client has not read yet: end the sending side, and close
    // once the client has.
    if (fd >= 0) {
      shutdown(fd, SHUT_WR);
      while (!stop && Drain(fd)) {
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 50);
      }
      close(fd);
    }
    done = true;
  }
  // Reads what the client sent; false once it closed.
  static bool Drain(int fd) {
    uint8_t in[4096];
    for (;;) {
      const ssize_t n = recv(fd, in, sizeof in, MSG_DONTWAIT);
      if (n > 0) continue;
      return n < 0 && (errno == EAGAIN || errno == EINTR);
    }
  }

  int m_listen = -1;
  std::thread m_thread;
};

// What the flood's connection handed to its protocol, checked against the pattern.
std::atomic<uint64_t> g_floodTaken{0};
std::atomic<bool> g_floodWrong{false};
uint32_t FloodSink(uint32_t event, HExeSocket, uint32_t size, const void* data, void**) {
  if (event != GC_SRV_DATA) return 1;
  const auto* bytes = static_cast<const uint8_t*>(data);
  const uint64_t at = g_floodTaken;
  for (uint32_t i = 0; i < size; ++i) g_floodWrong = g_floodWrong || bytes[i] != FloodServer::Pattern(at + i);
  g_floodTaken += size;
  return 1;
}

// The most the kernel may buffer of one loopback connection: the receiver's
// and the sender's largest TCP buffers.
uint64_t KernelBuffers() {
  uint64_t total = 0;
  for (const char* path : {"/proc/sys/net/ipv4/tcp_rmem", "/proc/sys/net/ipv4/tcp_wmem"}) {
    std::ifstream in(path);
    uint64_t low = 0, mid = 0, high = 0;
    total += in >> low >> mid >> high ? high : 8u << 20;
  }
  return total;
}

// A server that sends faster than a busy context handles is held back by
// TCP once a bounded amount waits unhandled; when the context takes it the
// connection reads on, and every byte arrives in order.
TEST_F(GcConnConcurrencyTest, AFloodingServerWaitsInTheKernelWhileTheContextIsBusy) {
  FloodServer server;
  ASSERT_NE(server.port, 0);
  const uint64_t bound = GC_CONN_POSTED_PAUSE + (1u << 20) + KernelBuffers();
  server.limit = 4 * bound;
  g_floodTaken = 0;
  g_floodWrong = false;
  GcTestSetProtocolCallback(GC_PROTOCOL_AUTH, FloodSink);
  ResolveTo({"127.0.0.1"});
  new QueueProbe();
  Start(server.port);
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_CONNECTED));

  // The context does not step while the server sends.
  server.go = true;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!server.stalled && !server.done && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const uint64_t held = server.sent;
  EXPECT_TRUE(server.stalled) << held << " bytes sent without a stall";
  EXPECT_LT(held, bound);

  // The context takes the data; reading resumes until the server's end.
  server.limit = held + (4u << 20);
  const auto drain = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while ((!server.done || g_floodTaken < server.sent) && std::chrono::steady_clock::now() < drain) {
    harness.Step(20);
    harness.ClearPosted();
  }
  EXPECT_TRUE(server.done);
  EXPECT_EQ(g_floodTaken.load(), server.sent.load());
  EXPECT_EQ(server.sent.load(), held + (4u << 20));
  EXPECT_FALSE(g_floodWrong);
}

TEST_F(GcConnConcurrencyTest, ARefusingProtocolHasItsSocketShutDown) {
  struct Case {
    const char* name;
    uint32_t refuse;
    const char* greet;  // what the server sends on open
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"refuses the connection", GC_SRV_CONNECTED, "", {"connected", "lost", "closed"}},
      {"fails on data", GC_SRV_DATA, "hi", {"connected", "data hi", "lost", "closed"}},
  };
  const uint16_t port = Listen(2, 1);
  ResolveTo({"127.0.0.2"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard<std::mutex> hold(g_sessionLock);
      g_sendOnOpen = c.greet;
    }
    g_events.clear();
    g_refuseEvent = c.refuse;
    g_sessionsEnded = 0;
    harness.ClearPosted();
    Start(port);
    ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_CLOSED));
    EXPECT_EQ(Events(), c.events);
    // The server saw its connection end.
    EXPECT_TRUE(StepUntil([] { return g_sessionsEnded.load() == 1; }));
    Stop();
    ExpectAllFreed();
  }
}

TEST_F(GcConnConcurrencyTest, DuringPlaybackRecordsHoldNoSocket) {
  Start(ClosedPort());
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_RUN_QUEUE));
  InContext([this] {
    EvtContext* context = harness.Context();
    context->flags |= EVT_CTX_PLAYBACK;
    GcConnStart(GC_PROTOCOL_GAME, Addr("127.0.0.1", 1), nullptr, 0);
    // A recorded connected event names a socket and a record of another run.
    GcConnectedEvent recorded{};
    recorded.socket = reinterpret_cast<HExeSocket>(uintptr_t(0xBAD0));
    recorded.record = reinterpret_cast<GcConnRecord*>(uintptr_t(0xBAD8));
    recorded.protocol = GC_PROTOCOL_GAME;
    recorded.recordId = 41;
    uint8_t body[sizeof(EvtPostBody) + sizeof recorded];
    const EvtPostBody connected{GC_EVENT_CONNECTED, 0, sizeof recorded};
    memcpy(body, &connected, sizeof connected);
    memcpy(body + sizeof connected, &recorded, sizeof recorded);
    uint32_t stop = 0;
    EvtDispatchInfo info{EVT_DISPATCH_PLAYBACK, EVT_POSTED, sizeof body, &stop, nullptr};
    GcSrvOnEvent(&info, body);
    EXPECT_EQ(g_lastSocket, nullptr);
    EXPECT_EQ(GcTestServerRecordCount(), 1u);
    const EvtPostBody closed{GC_EVENT_CLOSED, 41, 0};
    GcSrvOnEvent(&info, &closed);
    context->flags &= ~EVT_CTX_PLAYBACK;
  });
  EXPECT_EQ(Events(), (std::vector<std::string>{"connected (no socket)", "closed"}));
  EXPECT_EQ(GcTestServerRecordCount(), 0u);
  EXPECT_TRUE(ConnectsMade().empty());
}

TEST_F(GcConnConcurrencyTest, StopWaitsForALookupInFlight) {
  {
    std::lock_guard<std::mutex> hold(gcrig::g_resolver.lock);
    gcrig::g_resolver.hold = true;
  }
  Start(ClosedPort());
  {
    std::unique_lock<std::mutex> hold(gcrig::g_resolver.lock);
    ASSERT_TRUE(gcrig::g_resolver.changed.wait_for(hold, std::chrono::seconds(10),
                                                   [] { return gcrig::g_resolver.entered; }));
  }
  std::atomic<bool> released{false};
  std::thread releaser([&released] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    released = true;
    gcrig::ReleaseResolver();
  });
  const int stopsBefore = gcrig::g_stops.load();
  Stop();  // the shut-down's GcStop waits in here
  const bool releasedFirst = released.load();
  releaser.join();
  EXPECT_EQ(gcrig::g_stops.load(), stopsBefore + 1);
  EXPECT_TRUE(releasedFirst);
  ExpectAllFreed();
}

TEST_F(GcConnConcurrencyTest, StopFreesConnectedRecordsAndRefusesLaterEvents) {
  const uint16_t port = Listen(2, 1);
  ResolveTo({"127.0.0.2"});
  Start(port);
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_CONNECTED));
  harness.ClearPosted();
  Stop();
  ExpectAllFreed();
  // The socket's close came after the records were shut down: nothing was posted.
  EXPECT_TRUE(Codes().empty());
  EXPECT_EQ(Events(), (std::vector<std::string>{"connected", "closed"}));
  EXPECT_TRUE(StepUntil([] { return g_sessionsEnded.load() == 1; }));
}

TEST_F(GcConnConcurrencyTest, StopBeforeTheConnectedEventIsHandledStillFreesTheRecord) {
  const uint16_t port = Listen(2, 1);
  ResolveTo({"127.0.0.2"});
  Start(port);
  // Steps until the connect is under way, then lets the connection be made
  // without stepping: its connected event waits in the context's queue.
  ASSERT_TRUE(StepUntil([this] { return !ConnectsMade().empty(); }));
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (m_listeners.front()->Accepted() == 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Count(GC_EVENT_CONNECTED), 0u);
  Stop();
  ExpectAllFreed();
}

TEST_F(GcConnConcurrencyTest, TheHostNameIsFullyQualifiedUnlessNofqdnIsSet) {
  const uint32_t savedNofqdn = ParamGetFlag(PARAM_NOFQDN);
  for (uint32_t nofqdn : {0u, 1u}) {
    SCOPED_TRACE(nofqdn);
    ParamSetFlag(PARAM_NOFQDN, nofqdn);
    harness.ClearPosted();
    Start(ClosedPort());
    ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_RUN_QUEUE));
    std::string name;
    {
      std::lock_guard<std::mutex> hold(gcrig::g_resolver.lock);
      name = gcrig::g_resolver.lastName;
    }
    EXPECT_EQ(name.rfind("Auth1.", 0), 0u) << name;
    EXPECT_EQ(name.back() == '.', nofqdn == 0) << name;
    EXPECT_EQ(ParamGetFlag(PARAM_FQDN), nofqdn ? 0u : 1u);
    Stop();
  }
  ParamSetFlag(PARAM_NOFQDN, savedNofqdn);
}

}  // namespace
