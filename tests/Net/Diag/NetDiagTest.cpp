// The network diagnostic: its log, the command runner, the lookups, connects
// and the external address against loopback servers, the window and the
// start-up's "-diag".
#include "Net/Diag/NetDiagInternal.h"

#include "Base/rtl/AppApi.h"
#include "Base/rtl/StrApi.h"
#include "Host/Shell/HostShellApi.h"
#include "Host/Win/HostWinApi.h"
#include "Main/ExeStartupApi.h"
#include "Platform/Exe/ExeIoApi.h"
#include "Platform/Os/OsInputApi.h"
#include "Platform/Os/OsWindowApi.h"
#include "support/TestAssert.h"
#include "support/fixtures/StubTools.h"
#include "support/loopback/LoopbackListener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---- Fixture: stub tools, a resolver over a table, short waits -------------------------

std::mutex g_namesLock;
// Guarded by g_namesLock, since a lookup may run on another thread while a test adds names.
std::map<std::string, std::string> g_names;  // host name to dotted address
std::atomic<uint32_t> g_holdMs{0};          // a lookup of a name with "slow" waits this long

// Answers the number of addresses written, 0 for an unknown name. The sleep comes before the lock
// is taken, so a slow lookup does not hold up Name or other lookups. The address is left in
// network order, as inet_pton writes it.
uint32_t TableResolver(const char* name, uint32_t* out, uint32_t max) {
  if (strstr(name, "slow")) std::this_thread::sleep_for(std::chrono::milliseconds(g_holdMs.load()));
  std::lock_guard<std::mutex> hold(g_namesLock);
  auto it = g_names.find(name);
  if (it == g_names.end() || max == 0) return 0;
  in_addr a;
  inet_pton(AF_INET, it->second.c_str(), &a);
  out[0] = a.s_addr;
  return 1;
}

// Built from the length, so a NUL inside the text would be kept and would show up in a comparison.
std::string TextOf(const NetDiagText& t) { return std::string(t.Str(), t.Length()); }

// A port on 127.0.0.1 that nothing listens on.
uint16_t ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in the zeroed address is 0, so the system picks a free one and getsockname reads it
  // back. Closing the socket without ever listening leaves a number on which a connect is refused,
  // as long as nothing else takes it.
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  close(fd);
  return ntohs(a.sin_port);
}

// Accepts and says nothing: a connect target.
class SilentSession : public LoopbackSession {
 public:
  // False ends the session, as with WebSession when keepOpen is false.
  bool OnData(const uint8_t*, size_t) override { return false; }
};

// Answers the first request with the reply, whole or a byte at a time, then
// closes unless told to keep the connection.
struct WebReply {
  std::string body;
  // Sends the reply in one-byte pieces, so that a tag such as "<body>" reaches the receiver split.
  bool bytewise = false;
  // Leaves the client to end by its own wait, since no close marks the end of the answer.
  bool keepOpen = false;
};
// Guards g_lastRequest, which a session writes while it serves and the test reads afterwards.
std::mutex g_webLock;
std::string g_lastRequest;

class WebSession : public LoopbackSession {
 public:
  explicit WebSession(WebReply reply) : m_reply(std::move(reply)) {}
  bool OnData(const uint8_t* bytes, size_t length) override {
    m_request.append(reinterpret_cast<const char*>(bytes), length);
    // A request may arrive in pieces, so they are gathered until the blank line that ends the
    // header. Data after the answer is ignored, and true keeps the session open.
    if (m_request.find("\r\n\r\n") == std::string::npos || m_answered) return true;
    m_answered = true;
    {
      // Stored before the reply is sent, so whoever has seen the reply can also read the request
      // behind it.
      std::lock_guard<std::mutex> hold(g_webLock);
      g_lastRequest = m_request;
    }
    // The reply carries no Content-Length, so a client learns that the body is over from the
    // close, or gives up after its wait when keepOpen is set.
    std::string reply = "HTTP/1.1 200 OK\r\n\r\n" + m_reply.body;
    if (m_reply.bytewise) {
      for (char c : reply) {
        Send(&c, 1);
        // The pause makes it likely that the bytes arrive in many separate reads.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    } else {
      Send(reply.data(), reply.size());
    }
    return m_reply.keepOpen;
  }

 private:
  WebReply m_reply;
  std::string m_request;
  bool m_answered = false;
};

// Keeps a run away from the real network: the commands are stub scripts, names come from g_names,
// and the ports are closed until a test opens a listener. A test changes m_config and then calls
// Apply. The configuration, the run's state and the hooks are shared by the whole process, so
// SetUp and TearDown put them back.
class NetDiag : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = m_tools.Dir();
    // The tools print their own command line.
    for (const char* tool : {"ip", "netstat", "tracepath"}) {
      m_tools.Write(tool, std::string("echo \"") + tool + " $*\"\n");
    }
    m_savedResolver = ExeAddrSetResolver(TableResolver);
    // These hosts have no address until a test calls Name for them, so by default their lookups
    // fail.
    NetDiagConfig c = {};
    StrCopyA(c.addressService, "address.test", NET_DIAG_HOST_CHARS);
    StrCopyA(c.servers[0], "diag.test", NET_DIAG_HOST_CHARS);
    StrCopyA(c.servers[1], "file.test", NET_DIAG_HOST_CHARS);
    StrCopyA(c.servers[2], "auth.test", NET_DIAG_HOST_CHARS);
    StrCopyA(c.servers[3], "gateway.test", NET_DIAG_HOST_CHARS);
    StrCopyA(c.pathHost, "path.test", NET_DIAG_HOST_CHARS);
    // Both connect ports share one closed port here; tests that need an open one replace it.
    c.connectPorts[0] = c.connectPorts[1] = ClosedPort();
    c.webPort = ClosedPort();
    // Long enough for a loopback answer on a busy machine; tests that run into the wait on purpose
    // lower it.
    c.waitMs = 2000;
    c.settleMs = 200;
    m_config = c;
    NetDiagSetConfig(&m_config);
    // A cancel left by an earlier test would otherwise end the next run at once.
    NetDiagState().cancel = false;
    NetDiagState().cancelEvent.Reset();
    NetDiagState().doneEvent.Reset();
  }
  void TearDown() override {
    NetDiagSetTurnHook(nullptr);
    NetDiagSetOpener(nullptr);
    NetDiagSetConfig(nullptr);
    for (auto& l : m_listeners) l->Stop();
    // Comes before the resolver is put back and the table is emptied, because a lookup that
    // outlived its wait may still be inside TableResolver.
    ExeIoTestReset();
    ExeAddrSetResolver(m_savedResolver);
    std::lock_guard<std::mutex> hold(g_namesLock);
    g_names.clear();
    g_holdMs = 0;
  }

  void WriteScript(const std::string& name, const std::string& body) { m_tools.Write(name, body); }
  // The full path, so a command line built from it runs the stub itself.
  std::string Script(const std::string& name) { return (m_dir / name).string(); }
  // Naming a host again replaces its address.
  void Name(const std::string& host, const std::string& address) {
    std::lock_guard<std::mutex> hold(g_namesLock);
    g_names[host] = address;
  }
  // A listener on the address; returns its port.
  uint16_t Listen(const std::string& address, LoopbackListener::Factory factory) {
    m_listeners.push_back(std::make_unique<LoopbackListener>());
    std::string error;
    // Port 0 lets the system choose. Each test uses its own 127.0.0.x address, so that a server is
    // told apart by address as well as by port.
    EXPECT_TRUE(m_listeners.back()->Start(address, 0, std::move(factory), &error)) << error;
    // The listener stays in m_listeners, and TearDown stops it even when the test ends early.
    return m_listeners.back()->Port();
  }
  void Apply() { NetDiagSetConfig(&m_config); }

  StubTools m_tools;
  fs::path m_dir;
  ExeAddrResolverFn m_savedResolver = nullptr;
  NetDiagConfig m_config = {};
  std::vector<std::unique_ptr<LoopbackListener>> m_listeners;
};

// ---- Text and tables -------------------------------------------------------------------

TEST(NetDiagText, SectionsCrLfAndVersionClasses) {
  NetDiagText text;
  NetDiagSection(&text, "Result");
  const std::string rule(78, '=');
  EXPECT_EQ(TextOf(text), "\n" + rule + "\n= Result\n" + rule + "\n");

  // The array's closing NUL is left off by the size less one, while the NUL before "c" is part of
  // the input. A bare line feed gains a carriage return, an existing pair is not doubled, and the
  // inner NUL is dropped.
  const char raw[] = "a\nb\r\n\0c\n";
  std::vector<char> crlf = NetDiagToCrLf(raw, sizeof raw - 1);
  EXPECT_EQ(std::string(crlf.begin(), crlf.end()), "a\r\nb\r\nc\r\n");

  struct Case {
    uint32_t platform, major, minor, cls;
  };
  // Platform 1 gives class 0, and platforms 0 and 3 give class 3. Platform 2 goes by version: 4.0
  // gives 1, 5.0 gives 2, and 5.1 and later give 3.
  const Case cases[] = {{1, 4, 10, 0}, {0, 5, 1, 3}, {3, 4, 0, 3}, {2, 6, 2, 3}, {2, 10, 0, 3},
                        {2, 4, 0, 1},  {2, 5, 0, 2}, {2, 5, 1, 3}, {2, 5, 2, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(NetDiagVersionClass(c.platform, c.major, c.minor), c.cls)
        << c.platform << " " << c.major << "." << c.minor;
  }
  // The class picks the trace command, and classes 0 and 1 share one.
  EXPECT_STREQ(NetDiagTraceCommand(0), "tracert -w 500");
  EXPECT_STREQ(NetDiagTraceCommand(1), "tracert -w 500");
  EXPECT_STREQ(NetDiagTraceCommand(2), "pathping -w 500 -q 3");
  EXPECT_STREQ(NetDiagTraceCommand(3), "pathping -w 500 -q 3 -4");
  // A command of the original wording is turned into this system's tool. One that is not known
  // gives null, so no arbitrary text is run.
  EXPECT_STREQ(NetDiagToolFor("ipconfig /all"), "ip address show");
  EXPECT_STREQ(NetDiagToolFor("pathping -w 500 -q 3 -4"), "tracepath -4 -n");
  EXPECT_EQ(NetDiagToolFor("format c:"), nullptr);
}

TEST(NetDiagText, ReceiveFindsTheBodyAndKeepsItsBound) {
  struct Case {
    std::string reply, line;
  };
  // Tags match in any letter case. An empty body is still a valid answer and gives an empty line,
  // while a missing close, or a close before the open, does not count as a body.
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\n\r\n<html><BODY>203.0.113.9</Body></html>", "203.0.113.9\n\n"},
      {"<body></body>", "\n\n"},
      {"<html>no body here</html>", "Invalid http response\n"},
      {"<body>open but never closed", "Invalid http response\n"},
      {"</body><body>", "Invalid http response\n"},
      {"", "Invalid http response\n"},
  };
  for (const Case& c : cases) {
    NetDiagReceive receive;
    EXPECT_TRUE(receive.Add(reinterpret_cast<const uint8_t*>(c.reply.data()), c.reply.size()));
    NetDiagText text;
    receive.Finish(&text);
    EXPECT_EQ(TextOf(text), c.line) << c.reply;
  }
  // An answer past 64 KiB is refused, even with a body.
  NetDiagReceive big;
  // The tagged part is 14 bytes, so the answer is 14 bytes over the limit although its body sits
  // complete at the front.
  std::string body = "<body>x</body>" + std::string(NET_DIAG_RECEIVE_LIMIT, ' ');
  EXPECT_FALSE(big.Add(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
  // The refused data is dropped as a whole, so Finish finds no body to report.
  EXPECT_EQ(big.Size(), 0u);
  NetDiagText text;
  big.Finish(&text);
  EXPECT_EQ(TextOf(text), "Invalid http response\n");
}

// ---- The command runner ------------------------------------------------------------------

TEST_F(NetDiag, RunnerCapturesOutputErrorsAndExitCodes) {
  // Both streams are written in turn, so the runner has to drain the two together and still keep
  // their lines whole.
  WriteScript("lines", "i=0\nwhile [ $i -lt 200 ]; do echo out$i; echo err$i >&2; i=$((i+1)); done\n");
  WriteScript("three", "echo hi\nexit 3\n");
  WriteScript("errors", "echo only-errors >&2\n");
  {
    NetDiagText text;
    NetDiagExec(Script("lines").c_str(), &text, nullptr);
    std::istringstream in(TextOf(text));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "*--> " + Script("lines") + " <--*");
    int outs = 0, errs = 0;
    while (std::getline(in, line)) {
      // Lines of the two streams interleave, each whole.
      ASSERT_TRUE(std::regex_match(line, std::regex("(out|err)[0-9]+"))) << line;
      (line[0] == 'o' ? outs : errs)++;
    }
    EXPECT_EQ(outs, 200);
    EXPECT_EQ(errs, 200);
  }
  {
    NetDiagText text;
    NetDiagExec(Script("three").c_str(), &text, nullptr);
    // A nonzero exit code adds a closing line without a line feed. The case after this one exits
    // with 0 and adds nothing, though it wrote to the error stream.
    EXPECT_EQ(TextOf(text), "*--> " + Script("three") + " <--*\nhi\n'" + Script("three") + "' exit code 3");
  }
  {
    NetDiagText text;
    NetDiagExec(Script("errors").c_str(), &text, nullptr);
    EXPECT_EQ(TextOf(text), "*--> " + Script("errors") + " <--*\nonly-errors\n");
  }
  {
    NetDiagText text;
    NetDiagExec("no-such-tool-here -x", &text, nullptr);
    // The missing program is reported by the error number, 2 for ENOENT, followed by the system's
    // text for it. The command line is still written first.
    EXPECT_EQ(TextOf(text), std::string("*--> no-such-tool-here -x <--*\nExec() failed 2\n") +
                                strerror(ENOENT) + "\n");
  }
}

TEST_F(NetDiag, RunnerKeepsOneMebibyteAndKillsOnCancel) {
  // 5 MiB of output: 1 MiB is kept, the rest read and dropped behind one line.
  WriteScript("flood", "head -c 5242880 /dev/zero | tr '\\0' 'x'\n");
  NetDiagText text;
  NetDiagExec(Script("flood").c_str(), &text, nullptr);
  std::string out = TextOf(text);
  // Counting starts at the first line feed, which leaves out the command line, whose path may
  // itself contain an "x".
  size_t kept = std::count(out.begin() + out.find('\n'), out.end(), 'x');
  EXPECT_LE(kept, NET_DIAG_OUTPUT_LIMIT);
  // The kept amount may fall short of the limit by up to 8 KiB, so the cut need not land on the
  // exact byte.
  EXPECT_GE(kept, NET_DIAG_OUTPUT_LIMIT - 8192);
  EXPECT_NE(out.find("(output cut after"), std::string::npos);

  // A tool that never ends is killed on cancel, with what it started.
  WriteScript("forever", "echo started\nsleep 600\n");
  NetDiagEvent cancel(true);
  std::thread canceller([&] {
    // Gives the tool time to print "started" before the cancel, since that line is expected in the
    // text.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel.Set();
  });
  NetDiagText killed;
  auto start = std::chrono::steady_clock::now();
  NetDiagExec(Script("forever").c_str(), &killed, &cancel);
  canceller.join();
  // The script sleeps for 600 s, so ending within 30 s shows that the cancel ended it. A surviving
  // sleep would also hold the output open, and a reader waiting for its end would go on waiting.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  // A killed tool leaves what it had printed, with no exit code line.
  EXPECT_EQ(TextOf(killed), "*--> " + Script("forever") + " <--*\nstarted\n");
}

// ---- Lookups, connects, the external address ----------------------------------------------

TEST_F(NetDiag, ConnectTestReportsEachPortAndLookupFailures) {
  const uint16_t open = Listen("127.0.0.61", [] { return std::make_unique<SilentSession>(); });
  const uint16_t closed = ClosedPort();
  Name("diag.test", "127.0.0.61");
  m_config.connectPorts[0] = open;
  m_config.connectPorts[1] = closed;
  Apply();
  NetDiagText text;
  NetDiagConnectTest(&text, "diag.test");
  NetDiagConnectTest(&text, "nowhere.test");
  auto line = [](uint16_t port, const char* outcome) {
    char where[64], out[128];
    snprintf(where, sizeof where, "127.0.0.61:%u", port);
    snprintf(out, sizeof out, "%20s - connect %s\n", where, outcome);
    return std::string(out);
  };
  std::string got = TextOf(text);
  std::string a = line(open, "succeeded"), b = line(closed, "failed");
  // The two attempts run at once: either may report first.
  EXPECT_TRUE(got == "diag.test\n" + a + b + "\nnowhere.test - address lookup failed\n" ||
              got == "diag.test\n" + b + a + "\nnowhere.test - address lookup failed\n")
      << got;
}

TEST_F(NetDiag, ALookupThatHangsEndsAfterTheWaitWithOneLine) {
  // The name has an address, so the failure reported below can only come from the wait running
  // out.
  Name("slow.test", "127.0.0.61");
  // The lookup answers after 1500 ms against a wait of 100 ms, so its answer arrives long after
  // the test has given up on it.
  g_holdMs = 1500;
  m_config.waitMs = 100;
  m_config.settleMs = 50;
  Apply();
  NetDiagText text;
  auto start = std::chrono::steady_clock::now();
  NetDiagConnectTest(&text, "slow.test");
  EXPECT_EQ(TextOf(text), "slow.test - address lookup failed\n");
  // The answer that came after the wait did not count.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

TEST_F(NetDiag, ExternalAddressAgainstAWebStub) {
  struct Case {
    const char* name;
    WebReply reply;
    std::string line;
  };
  const std::string big(NET_DIAG_RECEIVE_LIMIT + 10, 'a');
  // The rows check the body rules over a real connection. The last one sets keepOpen, so the
  // address must be reported although the server does not close; the wait ends it.
  const Case cases[] = {
      {"body", {"<html><body>203.0.113.9</body></html>"}, "203.0.113.9\n\n"},
      {"no body", {"<html></html>"}, "Invalid http response\n"},
      {"empty", {""}, "Invalid http response\n"},
      {"many packets", {"<html><Body>198.51.100.7</BODY></html>", true}, "198.51.100.7\n\n"},
      {"above 64 KiB", {"<body>1.2.3.4</body>" + big}, "Invalid http response\n"},
      {"never closes", {"<body>192.0.2.1</body>", false, true}, "192.0.2.1\n\n"},
  };
  // Shorter than the fixture's wait, because the row that keeps its connection open runs it out.
  m_config.waitMs = 500;
  m_config.settleMs = 100;
  Name("address.test", "127.0.0.62");
  for (const Case& c : cases) {
    // Copied by value into the factory, which the listener calls later, when a client connects.
    WebReply reply = c.reply;
    m_config.webPort = Listen("127.0.0.62", [reply] { return std::make_unique<WebSession>(reply); });
    Apply();
    NetDiagText text;
    auto start = std::chrono::steady_clock::now();
    NetDiagExternalAddress(&text, "address.test");
    EXPECT_EQ(TextOf(text), c.line) << c.name;
    // A loose bound that catches a hang without depending on the machine's speed.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << c.name;
    m_listeners.back()->Stop();
  }
  std::lock_guard<std::mutex> hold(g_webLock);
  // Holds the request of the last case. The Host line must carry the name that was asked for, not
  // the address it resolved to.
  EXPECT_EQ(g_lastRequest,
            "GET /index.html HTTP/1.1\r\nHost: address.test\r\nConnection: close\r\n\r\n");

  NetDiagText text;
  NetDiagExternalAddress(&text, "unknown.test");
  Name("refused.test", "127.0.0.63");
  NetDiagExternalAddress(&text, "refused.test");
  EXPECT_EQ(TextOf(text), "unknown.test - address lookup failed\nConnect failed\n");
}

// ---- The whole run and its log -----------------------------------------------------------

// The log with its changing parts made fixed: the timings and the system's
// version lines.
std::string Steady(std::string log) {
  // Turns "Completed in 0.12 seconds" into "Completed in T seconds". A time without exactly two
  // decimals is left as it is and fails the comparison.
  log = std::regex_replace(log, std::regex("Completed in [0-9]+\\.[0-9]{2} seconds"),
                           "Completed in T seconds");
  // Folds the version line, the build line and the line after it into one fixed line. The pattern
  // needs the log's CR LF endings.
  return std::regex_replace(log, std::regex("Windows version: [0-9]+\\.[0-9]+\r\nBuild 0\r\n[^\r]*\r\n"),
                            "Windows version: V\r\n");
}

std::string ReadFile(const fs::path& p) {
  // Binary, so that the CR LF pairs under test arrive unchanged.
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(NetDiag, AWholeRunWritesTheLog) {
  const uint16_t open = Listen("127.0.0.61", [] { return std::make_unique<SilentSession>(); });
  m_config.webPort = Listen("127.0.0.62", [] {
    return std::make_unique<WebSession>(WebReply{"<body>203.0.113.9</body>"});
  });
  // With different ports the two connect lines could appear in either order, and the exact
  // comparison below would fail at times.
  m_config.connectPorts[0] = m_config.connectPorts[1] = open;  // both lines alike, in any order
  Apply();
  Name("diag.test", "127.0.0.61");
  Name("address.test", "127.0.0.62");
  // Only three hosts are named, so the file, auth and gateway servers appear in the log as failed
  // lookups.
  Name("path.test", "127.0.0.64");

  // An older, longer log is replaced whole.
  const fs::path log = m_dir / "NetworkDiag.log";
  // At 200000 characters it is longer than the new log, so any part left behind would follow
  // "<EOF>" and break the comparison.
  std::ofstream(log) << std::string(200000, 'z');
  NetDiagMailbox mailbox;
  NetDiagStartThread(&mailbox, log.u16string().c_str());
  std::vector<NetDiagPost> posts;
  // Polls for at most 6000 times 10 ms, about a minute. The button message is the run's last post,
  // so it ends the loop early.
  for (int i = 0; i < 6000; ++i) {
    NetDiagPost p;
    while (mailbox.Take(&p)) posts.push_back(p);
    if (!posts.empty() && posts.back().message == NET_DIAG_MSG_BUTTON) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Called before the log is read, after the last message has been taken from the mailbox.
  NetDiagStop();
  ASSERT_FALSE(posts.empty());
  EXPECT_EQ(posts.back().message, NET_DIAG_MSG_BUTTON);
  EXPECT_EQ(posts.back().a, NET_DIAG_BUTTON_VIEW);
  // Two posts for each step, one at its start and one at its end, and then the button.
  ASSERT_EQ(posts.size(), 2 * NET_DIAG_STEPS + 1);
  for (uint32_t i = 0; i < 2 * NET_DIAG_STEPS; ++i) {
    EXPECT_EQ(posts[i].message, NET_DIAG_MSG_STEP);
    // Post 7 is step 3 with 1 in b, its end; post 6 is the same step with 0, its start.
    EXPECT_EQ(posts[i].a, i / 2);
    EXPECT_EQ(posts[i].b, i % 2);
  }

  const std::string rule(78, '=');
  // The same layout as NetDiagSection gives, but with the CR LF endings of the written file.
  auto section = [&](const char* title) {
    return "\r\n" + rule + "\r\n= " + title + "\r\n" + rule + "\r\n";
  };
  char where[64], connect[128];
  snprintf(where, sizeof where, "127.0.0.61:%u", open);
  snprintf(connect, sizeof connect, "%20s - connect succeeded\r\n", where);
  const std::string done = "Completed in T seconds\r\n\r\n";
  // The first two commands show two spaces before "<--*": one ends the command itself, where the
  // trace command has its address instead, and the other belongs to the marker.
  const std::string want =
      "Quellbrook diagnostic utility [36876]\r\n\r\nWindows version: V\r\n\r\n" +
      section("Gathering adapter settings") + "*--> ip address show  <--*\r\nip address show\r\n" +
      done + section("Detecting network connections") + "*--> netstat -n  <--*\r\nnetstat -n\r\n" +
      done + section("Discovering external address") + "203.0.113.9\r\n\r\n" + done +
      section("Checking server connectivity") + "diag.test\r\n" + connect + connect + "\r\n" +
      "file.test - address lookup failed\r\nauth.test - address lookup failed\r\n"
      "gateway.test - address lookup failed\r\n" +
      done + section("Tracing network paths") +
      "*--> tracepath -4 -n 127.0.0.64 <--*\r\ntracepath -4 -n 127.0.0.64\r\n" + done +
      section("Running DirectX diagnostic") +
      "The graphics report is not available on this system.\r\n" + done + section("Result") +
      "Test complete\r\n<EOF>\r\n";
  const std::string got = ReadFile(log);
  EXPECT_EQ(Steady(got), want);
  // The file is plain bytes, so a stray NUL would point to a wrong length or to wide text.
  EXPECT_EQ(got.find('\0'), std::string::npos);
}

// ---- The window ----------------------------------------------------------------------------

TEST(NetDiagTemplate, BytesAndReadBack) {
  uint8_t buffer[NET_DIAG_TEMPLATE_BYTES];
  uint32_t size = NetDiagBuildTemplate(buffer, sizeof buffer);
  ASSERT_GT(size, 24u);
  // Reads the raw bytes as little-endian numbers at fixed offsets, without NetDiagReadTemplate, so
  // that a mistake shared by writer and reader still shows.
  auto u16 = [&](uint32_t at) { return uint32_t(buffer[at] | buffer[at + 1] << 8); };
  auto u32 = [&](uint32_t at) { return u16(at) | u16(at + 2) << 16; };
  EXPECT_EQ(u16(0), 1u);
  EXPECT_EQ(u16(2), 0xFFFFu);
  EXPECT_EQ(u32(12), 0x90C80AC8u);
  // The number of items, which must agree with what the reader finds below.
  EXPECT_EQ(u16(16), 13u);
  EXPECT_EQ(u16(22), 190u);
  EXPECT_EQ(u16(24), 100u);

  NetDiagTemplate t;
  ASSERT_TRUE(NetDiagReadTemplate(buffer, size, &t));
  EXPECT_EQ(t.pointSize, 11);
  EXPECT_EQ(std::u16string(t.font.begin(), t.font.end()), u"MS Sans Serif");
  EXPECT_EQ(std::u16string(t.title.begin(), t.title.end()), std::u16string(AppGetName()));
  // One button, then a label and a status for each of the six steps. It is asserted because the
  // loop below indexes by this layout.
  ASSERT_EQ(t.items.size(), 13u);
  const NetDiagItem& button = t.items[0];
  EXPECT_EQ(button.style, 0x50010001u);
  EXPECT_EQ(button.id, 2u);
  EXPECT_EQ(button.classAtom, 0x80);
  EXPECT_EQ((std::vector<int>{button.x, button.y, button.cx, button.cy}), (std::vector<int>{70, 80, 50, 12}));
  // For step 2 the label is item 5 and the status item 6, both at y 30. Labels are 130 wide from x
  // 10, so the status column begins at 140, where they end.
  for (uint32_t n = 0; n < NET_DIAG_STEPS; ++n) {
    const NetDiagItem& label = t.items[1 + 2 * n];
    const NetDiagItem& status = t.items[2 + 2 * n];
    EXPECT_EQ(label.id, 2000 + n);
    EXPECT_EQ(status.id, 3000 + n);
    EXPECT_EQ(label.style, 0x50000000u);
    EXPECT_EQ(status.classAtom, 0x82);
    EXPECT_EQ((std::vector<int>{label.x, label.y, label.cx, label.cy}),
              (std::vector<int>{10, int(10 + 10 * n), 130, 8}));
    EXPECT_EQ((std::vector<int>{status.x, status.y, status.cx, status.cy}),
              (std::vector<int>{140, int(10 + 10 * n), 170, 8}));
  }
  // Cut anywhere, it does not read back.
  for (uint32_t cut = 0; cut < size; cut += 7) EXPECT_FALSE(NetDiagReadTemplate(buffer, cut, &t)) << cut;
  // A buffer too small is the program's own fault.
  EXPECT_XQ_ASSERT(NetDiagBuildTemplate(buffer, 100), "passes its buffer");
}

// Adds a screen of fixed size and clean input state, so that windows can open here whatever an
// earlier test left behind.
class NetDiagWindow : public NetDiag {
 protected:
  void SetUp() override {
    NetDiag::SetUp();
    HostTestSetScreenSize(1024, 768);
    OsInputTestReset();
  }
  void TearDown() override {
    // The window input is reset before the base fixture takes down the network side, the reverse
    // of SetUp.
    OsInputTestReset();
    NetDiag::TearDown();
  }
};

TEST_F(NetDiagWindow, ButtonStatesAndMessages) {
  // The dialog is driven by hand here, with messages sent directly, so no diagnostic thread is
  // needed.
  CNetDiagDlg* dlg = NetDiagDlgOpen();
  EXPECT_STREQ(NetDiagDlgText(dlg, 2000), "Gathering adapter settings");
  EXPECT_STREQ(NetDiagDlgText(dlg, 2005), "Running DirectX diagnostic");
  EXPECT_EQ(NetDiagDlgButtonState(dlg), NET_DIAG_BUTTON_CANCEL);
  EXPECT_STREQ(NetDiagDlgText(dlg, 2), "Cancel");

  // The first value is the step and the second its phase: 0 shows "Testing..." and 1 "Complete" in
  // control 3000 plus the step, here 3003.
  NetDiagDlgMessage(dlg, NET_DIAG_MSG_STEP, 3, 0);
  EXPECT_STREQ(NetDiagDlgText(dlg, 3003), "Testing...");
  NetDiagDlgMessage(dlg, NET_DIAG_MSG_STEP, 3, 1);
  EXPECT_STREQ(NetDiagDlgText(dlg, 3003), "Complete");

  // Cancel: the button goes to "Canceling", where it does nothing.
  NetDiagDlgCommand(dlg, NET_DIAG_ID_BUTTON);
  EXPECT_TRUE(NetDiagState().cancel);
  EXPECT_EQ(NetDiagDlgButtonState(dlg), NET_DIAG_BUTTON_CANCELING);
  EXPECT_STREQ(NetDiagDlgText(dlg, 2), "Canceling");
  // Closing is refused too while a cancel is under way, so the window stays until the run has
  // answered.
  NetDiagDlgCommand(dlg, NET_DIAG_ID_CLOSE);
  int result = -1;
  EXPECT_FALSE(NetDiagDlgEnded(dlg, &result));

  NetDiagDlgMessage(dlg, NET_DIAG_MSG_BUTTON, NET_DIAG_BUTTON_VIEW, 0);
  EXPECT_STREQ(NetDiagDlgText(dlg, 2), "View results");
  // The same button now acts by its new state and ends the dialog with 1, which asks for the log
  // to be opened.
  NetDiagDlgCommand(dlg, NET_DIAG_ID_BUTTON);
  EXPECT_TRUE(NetDiagDlgEnded(dlg, &result));
  EXPECT_EQ(result, 1);
  EXPECT_XQ_ASSERT(NetDiagDlgMessage(dlg, NET_DIAG_MSG_BUTTON, 3, 0), "unknown button state");
  NetDiagDlgClose(dlg);

  dlg = NetDiagDlgOpen();
  // The run's answer to a cancel closes the dialog without a click and with 0, so no log is
  // opened.
  NetDiagDlgMessage(dlg, NET_DIAG_MSG_CANCELED, 0, 0);
  EXPECT_TRUE(NetDiagDlgEnded(dlg, &result));
  EXPECT_EQ(result, 0);
  NetDiagDlgClose(dlg);
}

std::atomic<int> g_opened{0};
// Stands in for the program that would show the log, so tests can count the openings.
void CountOpen(const wchar*) { ++g_opened; }

TEST_F(NetDiagWindow, CancelDuringTheConnectTestEndsTheRun) {
  // The connect test's lookups hang, so the cancel lands in them.
  for (int i = 0; i < 4; ++i) StrCopyA(m_config.servers[i], "slow.test", NET_DIAG_HOST_CHARS);
  // Shorter than the fixture's wait of 2000 ms, but long enough for the step to be still running
  // when the hook looks at the window.
  g_holdMs = 400;
  Apply();
  g_opened = 0;
  NetDiagSetOpener(CountOpen);
  NetDiagSetTurnHook([](CNetDiagDlg* dlg) {
    // Control 3003 is the status of the connectivity step. Checking the button state as well makes
    // the hook press once, because the press changes the state to canceling.
    if (strcmp(NetDiagDlgText(dlg, 3003), "Testing...") == 0 &&
        NetDiagDlgButtonState(dlg) == NET_DIAG_BUTTON_CANCEL) {
      NetDiagDlgCommand(dlg, NET_DIAG_ID_BUTTON);
    }
  });
  const fs::path log = m_dir / "NetworkDiag.log";
  NetDiagRun(log.u16string().c_str());
  EXPECT_EQ(g_opened.load(), 0);
  std::string got = ReadFile(log);
  // The step that was canceled has its heading in the log, the steps after it have none, and the
  // result section is still written.
  EXPECT_NE(got.find("= Checking server connectivity"), std::string::npos);
  EXPECT_EQ(got.find("= Tracing network paths"), std::string::npos);
  EXPECT_EQ(got.find("= Running DirectX diagnostic"), std::string::npos);
  const std::string tail = "= Result\r\n" + std::string(78, '=') + "\r\nTest canceled\r\n<EOF>\r\n";
  ASSERT_GE(got.size(), tail.size());
  EXPECT_EQ(got.substr(got.size() - tail.size()), tail);
}

// No host has an address here, so the lookups fail, yet the run counts as complete: a failed check
// is a finding, not an error of the run.
TEST_F(NetDiagWindow, AFinishedRunOpensTheLogWhenAsked) {
  Apply();
  g_opened = 0;
  NetDiagSetOpener(CountOpen);
  NetDiagSetTurnHook([](CNetDiagDlg* dlg) {
    // Without this press the finished dialog would wait for a user and NetDiagRun would not
    // return.
    if (NetDiagDlgButtonState(dlg) == NET_DIAG_BUTTON_VIEW) NetDiagDlgCommand(dlg, NET_DIAG_ID_BUTTON);
  });
  const fs::path log = m_dir / "NetworkDiag.log";
  NetDiagRun(log.u16string().c_str());
  EXPECT_EQ(g_opened.load(), 1);
  EXPECT_NE(ReadFile(log).find("Test complete\r\n<EOF>\r\n"), std::string::npos);
}

// The report goes to the desktop's opener as a path of this system, whatever
// separators the program wrote it with; when no program opens it, a window
// says where it is saved (closed here as a user would).
std::vector<std::string> g_netDiagTargets;
int g_netDiagOpenAnswer = 1;
// Counts the sleeps of the window's wait loop, so a value above 0 shows that a window was up.
uint32_t g_netDiagSleeps = 0;
// The real sleep, kept for the end of the test. The replacement sits in a plain function pointer
// and can carry no captures, which is why this state is global.
void (*g_netDiagRealSleep)(uint32_t) = nullptr;

TEST_F(NetDiagWindow, TheReportOpensByItsPathOrSaysWhereItIs) {
  const std::string posix = (m_dir / "NetworkDiag.log").string();
  std::u16string written(posix.begin(), posix.end());
  // Gives the path the program's backslashes; the opener must still receive it with forward
  // slashes.
  std::replace(written.begin(), written.end(), u'/', u'\\');
  HostShellSetOpener([](const char* target) {
    g_netDiagTargets.push_back(target);
    return g_netDiagOpenAnswer;
  });
  g_netDiagRealSleep = ExeIoGetProcs()->sleep;
  ExeIoGetProcs()->sleep = [](uint32_t) {
    // Closes the window at the first sleep only, and does not really sleep. Without the close the
    // window would stay open and the call would not return.
    if (g_netDiagSleeps++ == 0) HostInjectClose(OsWindowLastHandle());
  };
  for (const int answer : {1, 0}) {
    SCOPED_TRACE(answer);
    g_netDiagTargets.clear();
    g_netDiagSleeps = 0;
    g_netDiagOpenAnswer = answer;
    NetDiagOpenReport(written.c_str());
    EXPECT_EQ(g_netDiagTargets, std::vector<std::string>{posix});
    // Only a report that did not open shows the window that says so.
    EXPECT_EQ(g_netDiagSleeps > 0, answer == 0);
  }
  ExeIoGetProcs()->sleep = g_netDiagRealSleep;
  HostShellSetOpener(nullptr);
}

// ---- The start-up driver ---------------------------------------------------------------------

TEST(NetDiagDriver, TheModuleFillsTheDriversEntries) {
  const ExeDriverServices* svc = ExeDriverDefaultServices();
  // Compares the entries by address, so the defaults must hold the diagnostic's own functions. The
  // log name is a bare file name without a directory.
  EXPECT_EQ(svc->netDiagRun, &NetDiagRun);
  EXPECT_EQ(svc->netDiagLogName, &NetDiagLogName);
  EXPECT_EQ(std::u16string(svc->netDiagLogName()), u"NetworkDiag.log");
}

}  // namespace
