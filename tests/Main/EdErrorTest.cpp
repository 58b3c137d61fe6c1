// The crash report, written by child processes that really fail.
#include "Base/rtl/LogApi.h"
#include "EdCrashTestUtil.h"
#include "Main/EdApi.h"
#include "Main/EdReportInternal.h"
#include "Platform/Exe/ExeThreadApi.h"
#include "Platform/Os/OsApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// The sanitizer's heap hooks, when the tests run under one.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*onMalloc)(const volatile void*, size_t), void (*onFree)(const volatile void*))
    __attribute__((weak));

namespace {

using testing::ExitedWithCode;

// Positions of the texts in the report, each searched after the previous one.
void ExpectInOrder(const std::string& report, const std::vector<std::string>& parts) {
  size_t at = 0;
  for (const std::string& part : parts) {
    size_t found = report.find(part, at);
    ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << part;
    at = found + part.size();
  }
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

void ExpectCrLfLines(const std::string& report) {
  for (size_t i = 0; i < report.size(); ++i) {
    if (report[i] == '\n') {
      ASSERT_TRUE(i > 0 && report[i - 1] == '\r') << "bare LF at " << i;
    }
  }
}

// A row of memory around one of the six registers whose memory is shown.
bool HasRegisterMemoryRow(const std::string& report) {
  auto hex = [](const std::string& s, size_t at, size_t n) {
    return at + n <= s.size() && s.find_first_not_of("0123456789abcdef", at) >= at + n;
  };
  for (size_t start = 0, end; (end = report.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    std::string line = report.substr(start, end - start);
    std::string name = line.substr(0, 3);
    if (name != "rax" && name != "rbx" && name != "rcx" && name != "rdx" && name != "rsi" &&
        name != "rdi") {
      continue;
    }
    // "rax -8 00007ffd12345670  0000002a 00000000 12345678 00007ffd "
    if (line.size() == 61 && line[6] == ' ' && hex(line, 7, 16) && line.substr(23, 2) == "  " &&
        hex(line, 25, 8) && hex(line, 52, 8) && line.back() == ' ') {
      return true;
    }
  }
  return false;
}

// The section of the report that starts at the given header.
std::string Section(const std::string& report, const std::string& title) {
  size_t start = report.find("*--> " + title + " <--*");
  if (start == std::string::npos) return {};
  size_t end = report.find("*--> ", start + 5);
  return report.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

__attribute__((noinline)) void FailInWidget() {
  EdAssertFail("widget.count == 1\nsecond line", "src/Ui/Widget.cpp", 42);
}

TEST(EdReportDeathTest, AssertionWritesEverySectionInOrder) {
  CrashTestRemoveLog();
  EXPECT_EXIT(
      {
        XQ_REAL_ASSERTS();
        CrashTestUseDir();
        LogCapture* startup = LogCaptureBegin(0);
        (void)startup;
        LogMsg(2, "archive opened");
        EdAddCrashText("Graphics", "device: recording");
        FailInWidget();
      },
      ExitedWithCode(1), "Assertion: widget.count == 1");
  std::string report = CrashTestReadLog();
  ExpectInOrder(report, {"*--> Crash <--*\r\n",
                         "Assertion: widget.count == 1 second line\r\nsrc/Ui/Widget.cpp(42)\r\n",
                         "App: Xq.exe\r\nProgramId: 1\r\nBuild: 36876\r\nWhen: ",
                         "\r\nFlags: 0\r\n\r\n",
                         "*--> System <--*\r\nName: ", "\r\nIpAddr: ", "\r\nProcessors: ",
                         "\r\nOSVersion: ", " bit)\r\n\r\n",
                         "*--> Thread 0x", "rax=", "rip=", "efl=", "cs=",
                         "*--> Code <--*\r\n", "*--> Trace <--*\r\n", "Pc:",
                         "*--> Stack <--*\r\n",
                         "*--> Error Logs <--*\r\n", "(2) archive opened\r\n",
                         "*--> Graphics <--*\r\ndevice: recording\r\n"});
  ExpectCrLfLines(report);
  EXPECT_TRUE(HasRegisterMemoryRow(report)) << report;
  // The walk is symbolised and starts in the assertion, then the caller.
  std::string trace = Section(report, "Trace");
  ExpectInOrder(trace, {"EdAssertFail", "FailInWidget"});
}

TEST(EdReportDeathTest, NullFileNamesTheReporter) {
  CrashTestRemoveLog();
  EXPECT_EXIT(
      {
        XQ_REAL_ASSERTS();
        CrashTestUseDir();
        EdAssertFail("broken", nullptr, 7);
      },
      ExitedWithCode(1), "EdError.cpp\\(7\\)");
  EXPECT_NE(CrashTestReadLog().find("Assertion: broken\r\nEdError.cpp(7)\r\n"), std::string::npos);
}

TEST(EdReportDeathTest, FaultWhileReportingEndsWithTheReportKept) {
  CrashTestRemoveLog();
  EXPECT_EXIT(
      {
        XQ_REAL_ASSERTS();
        CrashTestUseDir();
        EdSetCrashChoiceProc([](const char*, const char*, EdCrashChoice*) {
          *reinterpret_cast<volatile int*>(uintptr_t(0x10)) = 1;
        });
        EdAssertFail("first", "First.cpp", 1);
      },
      ExitedWithCode(1), "");
  std::string report = CrashTestReadLog();
  EXPECT_EQ(Count(report, "*--> Crash <--*"), 1u);
  EXPECT_NE(report.find("*--> Error Logs <--*"), std::string::npos);
}

__attribute__((noinline)) void TouchLowAddress(bool write) {
  volatile int* p = reinterpret_cast<volatile int*>(uintptr_t(0x10));
  if (write) {
    *p = 1;
  } else {
    int value = *p;
    asm volatile("" : : "r"(value));
  }
}

TEST(EdReportDeathTest, AccessViolationNamesAddressAndDirection) {
  struct Case {
    bool write;
    const char* line;
  };
  for (const Case& c : {Case{true, "Memory at address 00000010 could not be written\r\n"},
                        Case{false, "Memory at address 00000010 could not be read\r\n"}}) {
    SCOPED_TRACE(c.line);
    CrashTestRemoveLog();
    EXPECT_EXIT(
        {
          CrashTestUseDir();
          TouchLowAddress(c.write);
        },
        ExitedWithCode(1), "Exception: c0000005");
    std::string report = CrashTestReadLog();
    ExpectInOrder(report, {"*--> Crash <--*\r\n", "Exception: c0000005 \r\n", c.line,
                           "*--> Thread 0x", "*--> Trace <--*\r\n",
                           "*--> Error Logs <--*\r\n"});
    EXPECT_NE(Section(report, "Trace").find("TouchLowAddress"), std::string::npos) << report;
    EXPECT_TRUE(HasRegisterMemoryRow(report)) << report;
    ExpectCrLfLines(report);
  }
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
__attribute__((noinline)) int Recurse(int depth) {
  volatile char pad[512];
  pad[0] = char(depth);
  return Recurse(depth + 1) + pad[0];
}
#pragma GCC diagnostic pop

TEST(EdReportDeathTest, StackOverflowStillGivesACompleteReport) {
  CrashTestRemoveLog();
  EXPECT_EXIT(
      {
        CrashTestUseDir();
        LogCaptureBegin(0);
        LogMsg(1, "before the overflow");
        EdAddCrashText("Sound", "muted");
        Recurse(0);
      },
      ExitedWithCode(1), "Exception: c00000fd");
  std::string report = CrashTestReadLog();
  ExpectInOrder(report, {"Exception: c00000fd \r\n", "*--> Thread 0x", "*--> Code <--*\r\n",
                         "*--> Trace <--*\r\n", "Pc:", "*--> Stack <--*\r\n",
                         "*--> Error Logs <--*\r\n", "(1) before the overflow\r\n",
                         "*--> Sound <--*\r\nmuted\r\n"});
  // No memory rows around the registers on an exhausted stack, no access line.
  EXPECT_FALSE(HasRegisterMemoryRow(report)) << report;
  EXPECT_EQ(report.find("Memory at address"), std::string::npos);
  EXPECT_EQ(Count(Section(report, "Trace"), "Pc:"), 100u);
  EXPECT_NE(Section(report, "Trace").find("Recurse"), std::string::npos);
}

TEST(EdReportDeathTest, RepeatedLogMessagesArePrintedOnce) {
  CrashTestRemoveLog();
  EXPECT_EXIT(
      {
        XQ_REAL_ASSERTS();
        CrashTestUseDir();
        LogCaptureBegin(0);
        for (int i = 0; i < 10; ++i) LogMsg(1, "same message");
        for (int round = 0; round < 2; ++round) {
          for (char c = 'a'; c <= 'e'; ++c) LogMsg(1, "message %c", c);
        }
        EdAssertFail("logs", "Logs.cpp", 1);
      },
      ExitedWithCode(1), "");
  std::string logs = Section(CrashTestReadLog(), "Error Logs");
  EXPECT_EQ(Count(logs, "(1) same message\r\n"), 1u) << logs;
  // Five messages that alternate never repeat one of the last four printed.
  for (char c = 'a'; c <= 'e'; ++c) {
    EXPECT_EQ(Count(logs, std::string("(1) message ") + c + "\r\n"), 2u) << logs;
  }
}

TEST(EdReportDeathTest, ReportEndsAtTheBufferEnd) {
  CrashTestRemoveLog();
  EXPECT_EXIT(
      {
        XQ_REAL_ASSERTS();
        CrashTestUseDir();
        std::string big(600 * 1024, 'x');
        EdAddCrashText("Huge", big.c_str());
        EdAssertFail("huge", "Huge.cpp", 1);
      },
      ExitedWithCode(1), "");
  std::string report = CrashTestReadLog();
  ASSERT_EQ(report.size(), ED_REPORT_BYTES);
  ExpectInOrder(report, {"Assertion: huge", "*--> Huge <--*\r\nxxxx"});
  EXPECT_EQ(report.back(), 'x');
}

TEST(EdReportDeathTest, SecondThreadFailingDuringAReportWaitsForIt) {
  CrashTestRemoveLog();
  EXPECT_EXIT(
      {
        XQ_REAL_ASSERTS();
        CrashTestUseDir();
        // While the first report shows its dialog, another thread fails; the
        // first report ends the process before the second one writes a line.
        EdSetCrashChoiceProc([](const char*, const char*, EdCrashChoice*) {
          std::thread([] { EdAssertFail("second", "Second.cpp", 2); }).detach();
          OsSleepMs(500);
        });
        EdAssertFail("first", "First.cpp", 1);
      },
      ExitedWithCode(1), "");
  std::string report = CrashTestReadLog();
  EXPECT_EQ(Count(report, "*--> Crash <--*"), 1u) << report;
  EXPECT_NE(report.find("Assertion: first"), std::string::npos);
  EXPECT_EQ(report.find("Assertion: second"), std::string::npos);
}

// Named threads that block until told to end.
struct Blocker {
  OsEvent* release = OsEventCreate(true, false);
  std::atomic<bool> waiting{false};
  ~Blocker() { OsEventDestroy(release); }
  static uint32_t Proc(ExeThreadRec* self) {
    auto* b = static_cast<Blocker*>(self->data);
    b->waiting.store(true);
    OsEventWait(b->release, 0xFFFFFFFF);
    return 0;
  }
  // Until the thread is about to wait, and a little longer for it to be in the wait
  // (a loaded machine may start a thread late).
  void AwaitWaiting() const {
    for (int i = 0; i < 10000 && !waiting.load(); ++i) OsSleepMs(1);
    OsSleepMs(20);
  }
};

bool Logged(LogCapture* capture, int level, const std::u16string& text) {
  int got = 0;
  for (const wchar* line; (line = LogCaptureNext(capture, &got)) != nullptr;) {
    if (got == level && line == text) return true;
  }
  return false;
}

TEST(EdReportDeathTest, ShutdownCheckReportsTheThreadThatNeverEnds) {
  CrashTestRemoveLog();
  EXPECT_EXIT(
      {
        XQ_REAL_ASSERTS();
        CrashTestUseDir();
        // The check must not ask the player anything.
        EdSetCrashChoiceProc([](const char*, const char*, EdCrashChoice*) { _exit(3); });
        ExeThreadTestSetWaits(0, 100);
        LogCapture* log = LogCaptureBegin(0);
        static Blocker blocker;
        ExeThreadClose(ExeThreadCreate(Blocker::Proc, &blocker, u"Stuck"));
        ExeThreadShutdown(100);
        _exit(Logged(log, 2, u"Deadlock on shutdown") ? 0 : 4);
      },
      ExitedWithCode(0), "");
  std::string report = CrashTestReadLog();
  ExpectInOrder(report, {"*--> Crash <--*\r\nCheck Deadlock\r\n", "App: Xq.exe",
                         "*--> System <--*", "*--> StuckThread 0x", "rip=",
                         "*--> Trace <--*\r\n", "*--> Stack <--*\r\n"});
  // The stuck thread's own stack was walked, down to its procedure.
  EXPECT_NE(Section(report, "Trace").find("Blocker4Proc"), std::string::npos) << report;
  EXPECT_EQ(report.find("THIS ONE IS DEADLOCKED"), std::string::npos);
  EXPECT_EQ(report.find("Error Logs"), std::string::npos);
}

std::vector<const ExeThreadRec*> NamedThreads() {
  std::vector<const ExeThreadRec*> list;
  ExeThreadEnum(
      [](const ExeThreadRec* t, void* ctx) {
        static_cast<std::vector<const ExeThreadRec*>*>(ctx)->push_back(t);
      },
      &list);
  return list;
}

TEST(EdReportDeathTest, HungThreadIsReportedThenFaultsAndReportsItself) {
  CrashTestRemoveLog();
  EXPECT_EXIT(
      {
        XQ_REAL_ASSERTS();
        CrashTestUseDir();
        static Blocker a;
        static Blocker b;
        HExeThread first = ExeThreadCreate(Blocker::Proc, &a, u"Calm");
        HExeThread second = ExeThreadCreate(Blocker::Proc, &b, u"Hung");
        (void)first;
        (void)second;
        a.AwaitWaiting();
        b.AwaitWaiting();
        std::vector<const ExeThreadRec*> list = NamedThreads();
        const ExeThreadRec* hung = nullptr;
        for (const ExeThreadRec* t : list) {
          if (t->name[0] == u'H') hung = t;
        }
        EdDeadlockReport(list.data(), list.size(), hung);
      },
      ExitedWithCode(1), "Exception: c000001d");
  std::string report = CrashTestReadLog();
  ExpectInOrder(report, {"*--> Crash <--*\r\nDeadlock\r\n", "*--> CalmThread 0x",
                         "*--> THIS ONE IS DEADLOCKED <--*\r\n*--> HungThread 0x",
                         // then the hung thread's own report of its fault
                         "*--> Crash <--*\r\nException: c000001d \r\n", "*--> Thread 0x"});
}

// The report runs in a signal handler: the thread that failed may have been
// stopped inside the heap, the C library's time-zone code or the log, so the
// report may wait for none of them. The child watches every heap call of the
// failing thread from the fault on, has one thread hold the time zone (it
// reads the zone from a pipe that never delivers) and another hold the log;
// the report must still be whole, with the local time of the crash.
std::atomic<long> g_watchedThread{0};
void HeapUsedInReport() {
  if (syscall(SYS_gettid) != g_watchedThread.load(std::memory_order_relaxed)) return;
  static const char kText[] = "heap used by the crash report\n";
  (void)!write(STDERR_FILENO, kText, sizeof kText - 1);
  syscall(SYS_exit_group, 3);  // _exit would run the sanitizer's exit checks inside its heap
}

time_t ReportTime(const std::string& report) {
  tm t{};
  size_t at = report.find("\r\nWhen: ");
  if (at == std::string::npos ||
      sscanf(report.c_str() + at + 8, "%d/%d/%d %d:%d:%d", &t.tm_mon, &t.tm_mday, &t.tm_year,
             &t.tm_hour, &t.tm_min, &t.tm_sec) != 6) {
    return -1;
  }
  t.tm_mon -= 1;
  t.tm_year -= 1900;
  t.tm_isdst = -1;
  return mktime(&t);
}

TEST(EdReportDeathTest, FaultReportWaitsForNoHeapZoneFileOrLog) {
  if (!__sanitizer_install_malloc_and_free_hooks) GTEST_SKIP() << "needs the sanitizer's heap hooks";
  CrashTestRemoveLog();
  const time_t before = time(nullptr);
  EXPECT_EXIT(
      {
        CrashTestUseDir();
        alarm(10);  // a report that blocks ends by SIGALRM
        LogCaptureBegin(0);
        LogMsg(1, "kept for the report");
        // A thread re-reads the time zone from a pipe that never delivers: it
        // holds the C library's time-zone lock for ever.
        static std::string zone = CrashTestDir() + "/zone";
        if (mkfifo(zone.c_str(), 0600) != 0) _exit(4);
        setenv("TZ", (":" + zone).c_str(), 1);
        std::thread([] { tzset(); }).detach();
        // Opens only once the reader waits; kept open, so the reader then
        // waits in its read.
        while (open(zone.c_str(), O_WRONLY | O_NONBLOCK) < 0) std::this_thread::yield();
        static std::atomic<bool> holding{false};
        std::thread([] {
          LogVisitKept(
              [](void*, int, const wchar*) {
                holding.store(true);
                for (;;) pause();
              },
              nullptr);
        }).detach();
        while (!holding.load()) std::this_thread::yield();
        __sanitizer_install_malloc_and_free_hooks(
            [](const volatile void*, size_t) { HeapUsedInReport(); },
            [](const volatile void*) { HeapUsedInReport(); });
        // The report is written when the dialog asks; what is left is the exit.
        EdSetCrashChoiceProc([](const char*, const char*, EdCrashChoice*) { g_watchedThread.store(0); });
        g_watchedThread.store(syscall(SYS_gettid));
        TouchLowAddress(true);
      },
      ExitedWithCode(1), "Exception: c0000005");
  const time_t after = time(nullptr);
  unlink((CrashTestDir() + "/zone").c_str());
  std::string report = CrashTestReadLog();
  ExpectInOrder(report, {"*--> Crash <--*\r\n", "Memory at address 00000010 could not be written",
                         "App: Xq.exe", "*--> System <--*\r\nName: ", "*--> Thread 0x",
                         "*--> Trace <--*\r\n", "*--> Error Logs <--*\r\n(log busy)\r\n"});
  const time_t when = ReportTime(report);
  EXPECT_GE(when, before - 1) << report.substr(0, 300);
  EXPECT_LE(when, after + 1) << report.substr(0, 300);
}

// Until the report folder is set, a report goes beside the program (other
// tests' reports may share that file: this one looks for its own line).
TEST(EdReportDeathTest, ReportBeforeTheFolderIsSetGoesBesideTheProgram) {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = 0;
  std::string log = exe;
  log = log.substr(0, log.rfind('/')) + "/Quellbrook.log";
  // The child runs this test again: the mark reaches it in the environment.
  if (!getenv("XQ_TEST_EARLY_MARK")) setenv("XQ_TEST_EARLY_MARK", std::to_string(getpid()).c_str(), 1);
  const std::string mark = std::string("no folder yet ") + getenv("XQ_TEST_EARLY_MARK");
  EXPECT_EXIT(
      {
        XQ_REAL_ASSERTS();
        EdAssertFail(mark.c_str(), "Early.cpp", 3);
      },
      ExitedWithCode(1), "");
  std::ifstream in(log, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("Assertion: " + mark + "\r\nEarly.cpp(3)"), std::string::npos) << log;
}

// Local time from the table gathered beforehand agrees with the C library
// over the coming year, at every change of offset, in zones with and without
// summer time, south of the equator and with offsets in minutes.
TEST(EdZoneTable, LocalTimeAgreesWithTheCLibraryForAYear) {
  const char* saved = getenv("TZ");
  const std::string oldZone = saved ? saved : "";
  const char* zones[] = {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "AEST-10AEDT,M10.1.0,M4.1.0/3",
                         "<+0530>-5:30", "<+1345>-13:45<+1245>-12:45,M9.5.0/2:45,M4.1.0/3:45",
                         "<-03>3"};
  const int64_t now = 1768478400;  // 2026-01-15 12:00:00 UTC
  for (const char* zone : zones) {
    SCOPED_TRACE(zone);
    setenv("TZ", zone, 1);
    tzset();
    EdZoneTable table{};
    EdZoneTableFill(&table, now);
    auto expectSame = [&](int64_t at) {
      time_t t = time_t(at);
      tm want{};
      ASSERT_TRUE(localtime_r(&t, &want));
      EdCivilTime got = EdZoneTableLocal(table, at);
      ASSERT_EQ((std::vector<int>{got.year, got.month, got.day, got.hour, got.minute, got.second}),
                (std::vector<int>{want.tm_year + 1900, want.tm_mon + 1, want.tm_mday, want.tm_hour,
                                  want.tm_min, want.tm_sec}))
          << "at " << at;
    };
    for (int64_t at = now; at < now + 365 * 86400; at += 3600 + 17) expectSame(at);
    for (uint32_t i = 1; i < table.count; ++i) {
      expectSame(table.spans[i].from - 1);
      expectSame(table.spans[i].from);
    }
    const bool summerTime = std::string(zone).find(',') != std::string::npos;
    EXPECT_EQ(table.count, summerTime ? 3u : 1u);  // two changes within 400 days
  }
  if (saved) setenv("TZ", oldZone.c_str(), 1);
  else unsetenv("TZ");
  tzset();

  // Calendar arithmetic, with no table: UTC.
  struct Case {
    int64_t utc;
    EdCivilTime want;
  };
  const Case cases[] = {{0, {1970, 1, 1, 0, 0, 0}},
                        {-1, {1969, 12, 31, 23, 59, 59}},
                        {951825599, {2000, 2, 29, 11, 59, 59}},
                        {4107542400, {2100, 3, 1, 0, 0, 0}},
                        {4102444799, {2099, 12, 31, 23, 59, 59}}};
  for (const Case& c : cases) {
    EdCivilTime got = EdZoneTableLocal(EdZoneTable{}, c.utc);
    EXPECT_EQ((std::vector<int>{got.year, got.month, got.day, got.hour, got.minute, got.second}),
              (std::vector<int>{c.want.year, c.want.month, c.want.day, c.want.hour, c.want.minute,
                                c.want.second}))
        << c.utc;
  }
}

}  // namespace
