/*
 * Checks the process-wide state behind the thread layer from one thread: counters, report folder,
 * application identity and the time of the last sign of life. Folder and identity outlive a single
 * test, so the tests that set them call ExeThreadTestResetIdentity first and last. Utf8 and Wide
 * convert between the platform's UTF-16 strings and the byte strings that the checks and POSIX
 * calls use.
 */
#include "Platform/Exe/ExeThreadApi.h"

#include "Base/rtl/PathApi.h"
#include "Host/Crash/HostCrashApi.h"
#include "Base/rtl/StrApi.h"
#include "Platform/Exe/ExeIoApi.h"
#include "Platform/Exe/ExeTimeApi.h"
#include "Platform/Os/OsApi.h"
#include "Platform/Os/OsPathApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <mutex>
#include <pthread.h>
#include <csignal>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

TEST(ExeThread, CounterIndexAbove16Asserts) {
  // Index 16 is the last one accepted; 17 is the first to assert.
  EXPECT_EQ(ExeGetCounter(16), 0u);
  EXPECT_XQ_ASSERT(ExeGetCounter(17), "index");
  uint32_t before = ExeGetCounter(EXE_COUNTER_LOOKUPS_STARTED);  // lookups of earlier tests
  ExeCounterIncrement(EXE_COUNTER_LOOKUPS_STARTED);
  EXPECT_EQ(ExeGetCounter(EXE_COUNTER_LOOKUPS_STARTED), before + 1);
  // Puts the shared counter back for the tests that follow.
  ExeCounterDecrement(EXE_COUNTER_LOOKUPS_STARTED);
}

// ---- Report folder and identity ----

std::string Utf8(const wchar* text) {
  std::string out(StrUtf8Size(text), '\0');
  // Cut to the count the conversion returns, or padding left in the string would upset the
  // comparisons.
  out.resize(StrUtf16ToUtf8(out.data(), text, out.size()));
  return out;
}

std::string ReportDir() {
  wchar dir[EXE_PATH_CHARS];
  ExeGetReportDir(CountOf(dir), dir);
  return Utf8(dir);
}

std::u16string Wide(const std::string& text) {
  // One unit per byte is enough, as UTF-8 never needs fewer bytes than UTF-16 needs units; the
  // extra one is for the terminator.
  std::u16string out(text.size() + 1, u'\0');
  out.resize(StrUtf8ToUtf16(out.data(), text.c_str(), out.size()));
  return out;
}

TEST(ExeThread, ReportDirFirstSetWinsAndIsCreated) {
  ExeThreadTestResetIdentity();
  char base[] = "/tmp/XqReportXXXXXX";
  ASSERT_NE(mkdtemp(base), nullptr);
  std::string first = std::string(base) + "\\a\\b";  // either separator
  ExeSetReportDir(Wide(first).c_str());
  ExeSetReportDir(Wide(std::string(base) + "/other").c_str());
  EXPECT_EQ(ReportDir(), first);
  struct stat st;
  EXPECT_EQ(stat((std::string(base) + "/a/b").c_str(), &st), 0);
  EXPECT_NE(stat((std::string(base) + "/other").c_str(), &st), 0);

  // Cut to the caller's buffer.
  wchar small[5];
  ExeGetReportDir(CountOf(small), small);
  // Five characters hold four and the terminator, here "/tmp".
  EXPECT_EQ(Utf8(small), first.substr(0, 4));

  // rmdir takes only empty folders, so the innermost goes first.
  rmdir((std::string(base) + "/a/b").c_str());
  rmdir((std::string(base) + "/a").c_str());
  rmdir(base);
  ExeThreadTestResetIdentity();
}

TEST(ExeThread, ReportDirDefaultsToTheProgramFolder) {
  ExeThreadTestResetIdentity();
  char exe[PATH_MAX];
  ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(len, 0);
  std::string folder(exe, static_cast<size_t>(len));
  // readlink adds no terminator, so the string is built from the returned length.
  folder.resize(folder.rfind('/') + 1);
  // The program folder as the path helpers give it, naming the folder of the
  // running binary.
  wchar exeDir[EXE_PATH_CHARS];
  PathGetExeDir(exeDir, EXE_PATH_CHARS);
  EXPECT_EQ(ReportDir(), Utf8(exeDir));
  char posix[PATH_MAX];
  ASSERT_TRUE(OsPathToPosix(Wide(ReportDir()).c_str(), posix, sizeof posix));
  EXPECT_EQ(posix, folder);
  // Now it is set: a later ExeSetReportDir keeps it.
  ExeSetReportDir(u"/tmp/elsewhere-never-made");
  EXPECT_EQ(ReportDir(), Utf8(exeDir));
  ExeThreadTestResetIdentity();
}

TEST(ExeThread, ApplicationIdentity) {
  ExeThreadTestResetIdentity();
  EXPECT_STREQ(ExeGetAppName(), "The application");
  EXPECT_EQ(ExeGetAppNumber(), 0u);
  OsSetAppName("Harbour", 3);
  EXPECT_STREQ(ExeGetAppName(), "Harbour");
  EXPECT_EQ(ExeGetAppNumber(), 3u);
  std::string longName(400, 'n');
  ExeSetAppInfo(longName.c_str(), 1);
  // Of the 400 characters given, 255 are kept.
  EXPECT_EQ(std::string(ExeGetAppName()), longName.substr(0, 255));
  ExeThreadTestResetIdentity();
}

uint32_t g_tick;
uint32_t FakeTick() { return g_tick; }

TEST(ExeThread, MarkAliveStoresTheClock) {
  g_tick = 5000;
  ExeTimeTestSetTickSource(FakeTick);
  ExeMarkAlive();
  // Read while the fake clock still stands at the marked time.
  uint32_t at = ExeTimeGetMs();
  ExeTimeTestSetTickSource(nullptr);
  EXPECT_EQ(ExeLastAlive(), at);
}

}  // namespace
