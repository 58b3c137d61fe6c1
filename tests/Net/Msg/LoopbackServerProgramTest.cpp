// The loopback servers' program, run as a separate process.
#include "MsgTcpClient.h"
#include "support/loopback/LoopbackProbe.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

// readlink adds no terminator, so the string is built from the returned length. The cut keeps the
// last slash: "/b/tests" gives "/b/" plus the name. If the link can't be read, the bare name is
// returned.
std::string BesideThisProgram(const char* name) {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return name;
  std::string s(path, size_t(n));
  return s.substr(0, s.rfind('/') + 1) + name;
}

// Owns a started process and the read end of its standard output. A pid above zero means it has
// not been waited for yet, and the destructor then kills and reaps it.
struct Child {
  pid_t pid = -1;
  FILE* out = nullptr;
  bool Start(const std::string& program, const std::string& arg) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid = fork();
    if (pid == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      execl(program.c_str(), program.c_str(), arg.c_str(), static_cast<char*>(nullptr));
      // Reached only if execl failed. _exit skips the exit handlers and stdio buffers copied from
      // the test process.
      _exit(127);
    }
    // The parent must drop its write end, or Line would never see end of file after the child
    // exits.
    close(fds[1]);
    out = fdopen(fds[0], "r");
    return pid > 0;
  }
  std::string Line() {
    char buf[256];
    if (!fgets(buf, sizeof buf, out)) return "";
    std::string s(buf);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
  // Returns the raw wait status, to be read with WIFEXITED and WEXITSTATUS.
  int Stop(int sig) {
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    fclose(out);
    pid = -1;
    return status;
  }
  ~Child() {
    if (pid > 0) Stop(SIGKILL);
  }
};

std::atomic<int> g_keyed{0};
int OnKeyed(void*, uint32_t code) {
  // Stays 0 until an answer comes, so a refusal, stored as 2, also ends the wait.
  g_keyed = code == 0 ? 1 : 2;
  return 1;
}

TEST(LoopbackServerProgram, KeysAClientOverTcpAndEndsOnSigterm) {
  Child child;
  ASSERT_TRUE(child.Start(BesideThisProgram("XqLoopbackServer"), "handshake=127.0.0.1:0"));
  const std::string line = child.Line();
  ASSERT_EQ(line.rfind("handshake 127.0.0.1:", 0), 0u) << line;
  EXPECT_EQ(child.Line(), "ready");
  // The program was given port 0, so the real one is taken from its printed line, after the last
  // colon.
  const uint16_t port = uint16_t(std::stoul(line.substr(line.rfind(':') + 1)));

  LoopbackProbeRegisterClient();
  // Cleared first, because any nonzero echo is later taken as the reply.
  LoopbackProbeClearEcho();
  RigTcpSlot slot;
  RigTcp tcp;
  ASSERT_TRUE(tcp.Connect("127.0.0.1", port));
  uint32_t size = 0;
  const void* key = MsgServerKey(&size);
  g_keyed = 0;
  MsgConn* conn = MsgConnCreate(tcp.Handle(), LOOPBACK_PROBE_CHANNEL, OnKeyed, size, key, 0, nullptr);
  ASSERT_NE(conn, nullptr);
  ASSERT_TRUE(tcp.Pump(conn, nullptr, [] { return g_keyed.load() != 0; }));
  EXPECT_EQ(g_keyed.load(), 1);
  const uint32_t probe[2] = {LOOPBACK_PROBE_ID, 0xC0FFEE};
  MsgConnSendPacked(conn, sizeof probe, probe);
  MsgConnFlush(conn);
  EXPECT_TRUE(tcp.Pump(conn, nullptr, [] { return LoopbackProbeLastEcho() != 0; }));
  EXPECT_EQ(LoopbackProbeLastEcho(), 0xC0FFEEu);
  MsgConnClose(conn, 0, 0);

  const int status = child.Stop(SIGTERM);
  // A process killed by the signal itself would fail here, so the program has to catch SIGTERM and
  // exit normally.
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(LoopbackServerProgram, RefusesBadArguments) {
  for (const char* arg : {"handshake=10.0.0.1:7000", "nosuch=127.0.0.1:0", "handshake", "handshake=127.0.0.1:99999"}) {
    Child child;
    ASSERT_TRUE(child.Start(BesideThisProgram("XqLoopbackServer"), arg));
    EXPECT_EQ(child.Line(), "") << arg;
    int status = 0;
    // Waits without a signal, since the program must end by itself with 2. Clearing pid then keeps
    // the destructor from signalling a reaped process.
    waitpid(child.pid, &status, 0);
    child.pid = -1;
    fclose(child.out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << arg;
  }
}

}  // namespace
