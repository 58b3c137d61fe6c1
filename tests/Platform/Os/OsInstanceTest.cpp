/*
 * Checks that a second copy of a program gives way to the first, using real processes, because a
 * mutex left by a killed owner cannot be shown within one process. The children are made with fork
 * and report through a pipe or their exit status, while the parent plays the second instance and
 * later the owner. The mutexes are files in a folder that the fixture makes for each test and
 * removes afterwards.
 */
#include "Platform/Os/OsInstanceApi.h"
#include "Platform/Os/OsMutexApi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

class OsInstance : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/xq-instance-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_folder = tmpl;
    OsMutexSetFolder(tmpl);
  }
  void TearDown() override {
    OsInstanceTestRelease();
    // The rounds, the window procedure and the folder are settings of the whole process, so each
    // is put back for the next test.
    OsInstanceTestSetRounds(0, 0);
    OsSetInstanceWindowProc(nullptr);
    OsMutexSetFolder(nullptr);
    EXPECT_EQ(system(("rm -rf '" + m_folder + "'").c_str()), 0);
  }
  std::string m_folder;
};

std::string g_windowAskedFor;
bool FindWindowAlways(const char* title) {
  g_windowAskedFor = title;
  return true;
}

TEST_F(OsInstance, SecondProcessDefersToTheFirstUntilTheFirstIsKilled) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t first = fork();
  ASSERT_GE(first, 0);
  if (first == 0) {
    int failed = 0;
    // The digit on the pipe tells the parent that the mutex is taken, so the parent cannot get
    // there first. The child then sleeps and holds it until it is killed.
    char result = static_cast<char>('0' + OsSingleInstance("Harrowmere", &failed));
    if (write(ready[1], &result, 1) != 1) _exit(2);
    for (;;) pause();
  }
  close(ready[1]);
  char result = 0;
  ASSERT_EQ(read(ready[0], &result, 1), 1);
  close(ready[0]);
  EXPECT_EQ(result, '0') << "the first instance owns the mutex";

  // The first instance's window is not found: 1, and the caller is told.
  OsInstanceTestSetRounds(3, 20);
  int failed = 0;
  EXPECT_EQ(OsSingleInstance("Harrowmere", &failed), 1);
  EXPECT_EQ(failed, 1);
  // Another title is another mutex.
  EXPECT_EQ(OsSingleInstance("Harrowmere Test", &failed), 0);
  EXPECT_EQ(failed, 0);
  OsInstanceTestRelease();

  // Its window is found and brought forward: 1, not failed.
  OsSetInstanceWindowProc(FindWindowAlways);
  EXPECT_EQ(OsSingleInstance("Harrowmere", &failed), 1);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(g_windowAskedFor, "Harrowmere");
  OsSetInstanceWindowProc(nullptr);

  // Killed while a second instance waits: the abandoned mutex goes to the waiter.
  OsInstanceTestSetRounds(400, 250);
  int waiterResult = -1, waiterFailed = -1;
  auto start = std::chrono::steady_clock::now();
  std::thread waiter([&] { waiterResult = OsSingleInstance("Harrowmere", &waiterFailed); });
  // Gives the waiter time to find the mutex held, so that the kill happens during its wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(kill(first, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(first, &status, 0), first);
  waiter.join();
  EXPECT_EQ(waiterResult, 0);
  EXPECT_EQ(waiterFailed, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

  // This process is now the instance that others defer to.
  pid_t third = fork();
  ASSERT_GE(third, 0);
  if (third == 0) {
    OsInstanceTestSetRounds(2, 10);
    int f = 0;
    int r = OsSingleInstance("Harrowmere", &f);
    // Packs both answers into one exit status: result 1 with failed 1 gives 11.
    _exit(r * 10 + f);
  }
  ASSERT_EQ(waitpid(third, &status, 0), third);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 11);
}

TEST_F(OsInstance, MutexFilesAreTheUsersOwnAndNamesCannotLeaveTheFolder) {
  for (const char* name : {"../escape", "a/b", ".hidden", "QB-Mutex-OsPatch"}) {
    OsNamedMutex* mutex = OsMutexOpen(name);
    ASSERT_NE(mutex, nullptr) << name;
    EXPECT_TRUE(OsMutexAcquire(mutex, 0));
    OsMutexClose(mutex);
  }
  struct stat st;
  EXPECT_NE(stat((m_folder + "/../escape").c_str(), &st), 0);
  ASSERT_EQ(stat((m_folder + "/QB-Mutex-OsPatch").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
  // 600 characters are more than common file systems allow in a file name, yet the mutex must
  // still open and lock.
  std::string longName(600, 'x');
  OsNamedMutex* mutex = OsMutexOpen(longName.c_str());
  ASSERT_NE(mutex, nullptr);
  // A second handle in this process waits like any other owner's rival.
  OsNamedMutex* rival = OsMutexOpen(longName.c_str());
  EXPECT_TRUE(OsMutexAcquire(mutex, 0));
  EXPECT_FALSE(OsMutexAcquire(rival, 30));
  OsMutexRelease(mutex);
  EXPECT_TRUE(OsMutexAcquire(rival, 0));
  OsMutexClose(rival);
  OsMutexClose(mutex);
}

}  // namespace
