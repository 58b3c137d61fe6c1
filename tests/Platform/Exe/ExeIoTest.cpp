// The procedure table, the error mapping, and running and quitting.
#include "Platform/Exe/ExeIoApi.h"

#include "Platform/Exe/ExeThreadApi.h"
#include "Platform/W9x/W9xInternal.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(ExeIoProcs, FilledAtStaticInitialisation) {
  const ExeIoProcs* procs = ExeIoGetProcs();
  EXPECT_NE(procs->quit, nullptr);
  EXPECT_NE(procs->run, nullptr);
  EXPECT_NE(procs->startup, nullptr);
  EXPECT_NE(procs->shutdown, nullptr);
  EXPECT_NE(procs->fileOpen, nullptr);
  EXPECT_NE(procs->fileRead, nullptr);
  EXPECT_NE(procs->requestWait, nullptr);
  EXPECT_NE(procs->fileMarker, nullptr);
  EXPECT_EQ(procs->programId(), 1u);
  EXPECT_EQ(procs->none27(), 0u);
}

TEST(ExeIoProcs, FillingTwiceAsserts) {
  EXPECT_XQ_ASSERT(W9xInstallProcs(), "filled twice");
}

TEST(ExeIoProcs, SocketSlotsAreTheSocketProcedures) {
  const ExeIoProcs* procs = ExeIoGetProcs();
  EXPECT_EQ(procs->socketConnect, W9xSocketConnect);
  EXPECT_EQ(procs->socketRecheck, W9xSocketRecheck);
  EXPECT_EQ(procs->socketSend, W9xSocketSend);
  EXPECT_EQ(procs->socketSendNotify, W9xSocketSendNotify);
  EXPECT_EQ(procs->socketShutdown, W9xSocketShutdown);
  EXPECT_EQ(procs->socketClose, W9xSocketDestroy);
  EXPECT_EQ(procs->socketSetNoDelay, W9xSocketSetNoDelay);
}

TEST(ExeIoProcs, FatalSlotsAssert) {
  const ExeIoProcs* procs = ExeIoGetProcs();
  EXPECT_XQ_ASSERT(procs->notOffered(), "Not implemented");
  EXPECT_XQ_ASSERT(procs->socketSetNotifyProc(), "SocketSetNotifyProc");
}

TEST(ExeIoProcs, TestsCanSwapASlot) {
  static int calls;
  ExeIoProcs* procs = ExeIoGetProcs();
  auto saved = procs->sleep;
  procs->sleep = [](uint32_t ms) { calls += static_cast<int>(ms); };
  ExeSleep(5);
  ExeSleep(7);
  procs->sleep = saved;
  EXPECT_EQ(calls, 12);
}

TEST(ExeIoError, MapsErrnoToPlatformCodes) {
  struct Case {
    int err;
    uint32_t code;
  };
  const Case cases[] = {
      {0, EXE_ERROR_NONE},          {ENOENT, EXE_ERROR_NOT_FOUND},  {ENOTDIR, EXE_ERROR_BAD_PATH},
      {ENAMETOOLONG, EXE_ERROR_BAD_PATH}, {EINVAL, EXE_ERROR_BAD_PATH}, {ELOOP, EXE_ERROR_BAD_PATH},
      {EACCES, EXE_ERROR_ACCESS},   {EPERM, EXE_ERROR_ACCESS},      {EEXIST, EXE_ERROR_ACCESS},
      {EROFS, EXE_ERROR_ACCESS},    {ENOSPC, EXE_ERROR_BAD_PATH},   {EIO, EXE_ERROR_BAD_PATH},
      {EBADF, EXE_ERROR_BAD_PATH},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExeIoErrorFromErrno(c.err), c.code) << "errno " << c.err;
    errno = c.err;
    EXPECT_EQ(ExeIoLastError(), c.code) << "errno " << c.err;
  }
}

// Runs ExeRun on a thread; true when it returned within the time. A run that
// hangs would keep the process alive, so the test ends it.
bool RunReturnsWithin(std::chrono::milliseconds limit) {
  auto done = std::async(std::launch::async, [] { ::ExeRun(); });
  if (done.wait_for(limit) == std::future_status::ready) return true;
  ADD_FAILURE() << "ExeRun did not return";
  fflush(stdout);
  std::_Exit(1);
}

// A quit is never undone within a process: each case starts from a stopped
// platform that was never asked to quit, and leaves it so.
class ExeRun : public testing::Test {
 protected:
  void SetUp() override { ExeIoTestReset(); }
  void TearDown() override { ExeIoTestReset(); }
};

TEST_F(ExeRun, QuitBeforeRunWithoutStartupReturnsAtOnce) {
  ExeQuit();
  EXPECT_TRUE(RunReturnsWithin(std::chrono::seconds(5)));
}

TEST_F(ExeRun, NeverStartedReturnsAtOnce) {
  EXPECT_TRUE(RunReturnsWithin(std::chrono::seconds(5)));
}

TEST_F(ExeRun, QuitIsNotLostWhenAnotherStartupFollows) {
  // A quit before the platform starts, and one after: neither start-up may undo it.
  ExeQuit();
  ExeIoStartup();
  ExeIoStartup();
  EXPECT_TRUE(RunReturnsWithin(std::chrono::seconds(5)));
  ExeQuit();
  ExeIoStartup();
  EXPECT_TRUE(RunReturnsWithin(std::chrono::seconds(5)));
}

}  // namespace
