#pragma once
// The connection layer started in a harnessed interactive context: the
// resolver answers "Auth1" names with loopback addresses of the test's
// choice (and can hold a lookup until released), the socket connects are
// counted, code runs inside the context on request, and the context's
// shut-down stops the layer. Sockets are real, so stepping waits real time.
#include "Main/ExeStartupApi.h"
#include "Net/Connection/GcInternal.h"
#include "Platform/Evt/EvtApi.h"
#include "Platform/Exe/ExeIoApi.h"
#include "Platform/Os/OsSystemInfoApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "support/fakes/MemArchive.h"
#include "support/fakes/NoClockProbe.h"
#include "support/fixtures/ContextTest.h"
#include "support/loopback/LoopbackScript.h"

#include <arpa/inet.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gcrig {

inline SockAddr Addr(const char* dotted, uint16_t port) {
  SockAddr a{};
  a.family = SOCK_ADDR_FAMILY_INET;
  a.port = htons(port);
  a.addr = inet_addr(dotted);
  return a;
}

inline bool SameAddr(const SockAddr& a, const SockAddr& b) { return memcmp(&a, &b, sizeof a) == 0; }

// What the resolver answers for "Auth1...", and what it was asked.
struct Resolver {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<uint32_t> addrs;  // network order
  int lookups = 0;
  bool hold = false;     // lookups wait until released
  bool entered = false;  // a lookup is waiting in the resolver
  std::string lastName;
};
inline Resolver g_resolver;

inline uint32_t Resolve(const char* name, uint32_t* out, uint32_t max) {
  std::unique_lock<std::mutex> hold(g_resolver.lock);
  ++g_resolver.lookups;
  g_resolver.lastName = name;
  g_resolver.entered = true;
  g_resolver.changed.notify_all();
  g_resolver.changed.wait(hold, [] { return !g_resolver.hold; });
  g_resolver.entered = false;
  if (strncmp(name, "Auth1.", 6) != 0) return 0;
  uint32_t n = 0;
  for (uint32_t a : g_resolver.addrs) {
    if (n < max) out[n++] = a;
  }
  return n;
}

inline void ReleaseResolver() {
  std::lock_guard<std::mutex> hold(g_resolver.lock);
  g_resolver.hold = false;
  g_resolver.changed.notify_all();
}

// Socket connects made through the platform table, with their addresses.
struct Connects {
  std::mutex lock;
  std::vector<SockAddr> to;
};
inline Connects g_connects;
inline decltype(ExeIoProcs::socketConnect) g_realConnect = nullptr;
// Called before each connect with its number (1 for the first), on the
// connecting thread.
inline std::function<void(size_t)> g_beforeConnect;

inline uint32_t CountingConnect(HExeSocket* out, const SockAddr* dest, SockNotifyFn notify, uintptr_t user,
                                const void* init, uint32_t initLength, uintptr_t r1, uintptr_t r2,
                                uintptr_t r3, uint32_t sendSize, uint32_t recvSize) {
  size_t number;
  {
    std::lock_guard<std::mutex> hold(g_connects.lock);
    g_connects.to.push_back(*dest);
    number = g_connects.to.size();
  }
  if (g_beforeConnect) g_beforeConnect(number);
  return g_realConnect(out, dest, notify, user, init, initLength, r1, r2, r3, sendSize, recvSize);
}

inline std::function<void()> g_inContext;
constexpr uint32_t kRunCode = 0x7E570001;
inline uint16_t g_port = 0;

inline void OnRun(const EvtDispatchInfo*, const void* data) {
  EvtPostBody body;
  memcpy(&body, data, sizeof body);
  if (body.code != kRunCode || !g_inContext) return;
  auto fn = std::move(g_inContext);
  g_inContext = nullptr;
  fn();
}

inline std::atomic<int> g_stops{0};
inline void OnShutdown(const EvtDispatchInfo*, const void*) {
  GcStop();
  ++g_stops;
}

// The frame's flush of the connections' output, every step.
inline void OnTick(const EvtDispatchInfo*, const void*) { GcFlushOutput(0); }

inline void OnStart(const EvtDispatchInfo*, const void*) {
  EvtRegister(EVT_SHUTDOWN, OnShutdown, 0);
  EvtRegister(EVT_TICK, OnTick, 0);
  EvtRegister(EVT_POSTED, OnRun, 0);
  GcStart(g_port);
}

// The loopback servers' program beside the suite's binary, started with
// `args` and one authentication server on 127.0.0.1; port 0 when it did not
// start. Stop ends it and answers its exit status.
struct ServerProcess {
  pid_t pid = -1;
  FILE* out = nullptr;
  uint16_t port = 0;
  explicit ServerProcess(std::vector<std::string> args) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return;
    std::string program(self, size_t(n));
    program = program.substr(0, program.rfind('/') + 1) + "XqLoopbackServer";
    args.insert(args.begin(), program);
    args.push_back("auth=127.0.0.1:0");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(fds[1]);
    out = fdopen(fds[0], "r");
    char line[256] = {};
    if (!out || !fgets(line, sizeof line, out)) return;
    const std::string first(line);
    if (first.rfind("auth 127.0.0.1:", 0) == 0) port = uint16_t(std::stoul(first.substr(first.rfind(':') + 1)));
  }
  int Stop() {
    int status = -1;
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, &status, 0);
      pid = -1;
    }
    if (out) fclose(out);
    out = nullptr;
    return status;
  }
  ~ServerProcess() { Stop(); }
};

}  // namespace gcrig

class GcRigTest : public ContextTest {
 protected:
  void SetUp() override {
    GcTestReset();
    // The layer's start reads the system information (the portal's version gate).
    OsSystemInfoTestSetProbe(&kNoClockProbe);
    {
      std::lock_guard<std::mutex> hold(gcrig::g_resolver.lock);
      gcrig::g_resolver.addrs.clear();
      gcrig::g_resolver.lookups = 0;
      gcrig::g_resolver.hold = false;
      gcrig::g_resolver.lastName.clear();
    }
    gcrig::g_connects.to.clear();
    // No installation here: the territory is absent.
    ExeDriverServices services = *ExeDriverGetServices();
    services.inGetTerritory = [] { return -1; };
    ExeDriverSetServices(&services);
    m_savedFqdn = ParamGetFlag(PARAM_FQDN);  // the layer's start sets it
    m_savedResolver = ExeAddrSetResolver(gcrig::Resolve);
    gcrig::g_realConnect = ExeIoGetProcs()->socketConnect;
    ExeIoGetProcs()->socketConnect = gcrig::CountingConnect;
  }
  void TearDown() override {
    gcrig::ReleaseResolver();
    Stop();
    // The lookups and sockets started the platform's threads, and its workers
    // read the fake clock: they end before it does.
    ExeIoTestReset();
    ExeIoGetProcs()->socketConnect = gcrig::g_realConnect;
    gcrig::g_beforeConnect = nullptr;
    ExeAddrSetResolver(m_savedResolver);
    ExeDriverSetServices(nullptr);
    ParamSetFlag(PARAM_FQDN, m_savedFqdn);
    OsSystemInfoTestSetProbe(nullptr);
    GcTestReset();
  }

  void Start(uint16_t port) {
    gcrig::g_port = port;
    // A quit ends the scheduler's run: a second start in one test begins a new one.
    if (m_ended) EvtTestResetScheduler();
    harness.Start(gcrig::OnStart);
    harness.Step();
    m_started = true;
  }
  // Quits the context, whose shut-down stops the layer.
  void Stop() {
    if (!m_started) return;
    m_started = false;
    EXPECT_TRUE(harness.EndContexts());
    m_ended = true;
  }

  // Steps, waiting real time between steps, until `done` holds (false after
  // 60 s: the loopback servers' threads may wait long for a core when the
  // machine runs many test processes; no test waits for a false).
  bool StepUntil(const std::function<bool()>& done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      harness.Step(20);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  bool StepUntilPostedReal(uint32_t code, size_t count = 1) {
    return StepUntil([&] { return Count(code) >= count; });
  }
  size_t Count(uint32_t code) const {
    size_t n = 0;
    for (const PostedEvent& e : harness.Posted()) n += e.code == code;
    return n;
  }
  // Runs `fn` inside the context at the next step.
  void InContext(std::function<void()> fn) {
    // A context that ended (or never started) would be posted to after its free.
    if (!m_started || !EvtTestContextCount()) {
      ADD_FAILURE() << "InContext: no running context";
      return;
    }
    bool ran = false;
    gcrig::g_inContext = [&ran, fn] {
      fn();
      ran = true;
    };
    EvtPost(harness.Context(), 0, gcrig::kRunCode, nullptr, 0);
    EXPECT_TRUE(StepUntil([&] { return ran; }));
  }
  // One request per row, in order: queued inside the context and answered
  // by its event, whose record starts with the result code.
  struct RequestRow {
    const char* what;
    std::function<void()> queue;
    uint32_t event;
    uint32_t result;
    std::function<void(const std::vector<uint8_t>& record)> check;  // may be null
  };
  void RunRequestRows(const std::vector<RequestRow>& rows) {
    for (const RequestRow& row : rows) {
      SCOPED_TRACE(row.what);
      const size_t before = Count(row.event);
      InContext(row.queue);
      ASSERT_TRUE(StepUntilPostedReal(row.event, before + 1));
      const PostedEvent* got = nullptr;
      for (const PostedEvent& e : harness.Posted()) {
        if (e.code == row.event) got = &e;
      }
      ASSERT_GE(got->bytes.size(), 4u);
      uint32_t result;
      memcpy(&result, got->bytes.data(), 4);
      EXPECT_EQ(result, row.result);
      if (row.check) row.check(got->bytes);
    }
  }
  void ExpectNoFailures(const LoopbackScriptLog& log) {
    for (const std::string& f : log.Failures()) ADD_FAILURE() << f;
  }
  // Steps until the server's script has run to its end (or failed), then
  // reports its failures. The log counts a message as it arrives, before the
  // script has checked it, so waiting for the last message is not enough.
  void ExpectScriptRunsToItsEnd(const LoopbackScriptLog& log) {
    EXPECT_TRUE(StepUntil([&] { return log.Finished() > 0 || !log.Failures().empty(); }));
    ExpectNoFailures(log);
  }
  std::vector<SockAddr> ConnectsMade() {
    std::lock_guard<std::mutex> hold(gcrig::g_connects.lock);
    return gcrig::g_connects.to;
  }

  bool m_started = false;
  bool m_ended = false;
  ExeAddrResolverFn m_savedResolver = nullptr;
  uint32_t m_savedFqdn = 0;
};

// A fake-clock test of the layer's state kept in the data archive: the
// in-memory archive opened as the default archive, the layer's process state
// forgotten before and after.
class GcArchiveTest : public FakeClockTest {
 protected:
  void SetUp() override {
    GcTestReset();
    m_handle = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_TRUE(m_handle);
    FileSetDefaultArchive(m_handle);
  }
  void TearDown() override {
    HandleClose(m_handle);
    GcTestReset();
  }

  MemArchive m_archive;
  HArchive m_handle = nullptr;
};

// The layer over the in-memory archive as its default archive, on a computer
// whose system information needs no clock measurement: the authentication
// connection's tests against the loopback server.
class GcServedRigTest : public GcRigTest {
 protected:
  void SetUp() override {
    GcRigTest::SetUp();
    m_archiveHandle = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_TRUE(m_archiveHandle);
    FileSetDefaultArchive(m_archiveHandle);
    OsSystemInfoTestSetProbe(&kNoClockProbe);
  }
  // Callers stop the layer and their server first.
  void TearDown() override {
    OsSystemInfoTestSetProbe(nullptr);
    HandleClose(m_archiveHandle);
    GcRigTest::TearDown();
  }

  MemArchive archive;
  HArchive m_archiveHandle = nullptr;
};
