// The crash report, written by child processes that really fail.
#include "Base/rtl/LogApi.h"
#include "EdCrashTestUtil.h"
#include "Main/EdApi.h"
#include "Platform/Exe/ExeThreadApi.h"
#include "Platform/Os/OsApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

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
  ~Blocker() { OsEventDestroy(release); }
  static uint32_t Proc(ExeThreadRec* self) {
    OsEventWait(static_cast<Blocker*>(self->data)->release, 0xFFFFFFFF);
    return 0;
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
        OsSleepMs(50);  // both are waiting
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

}  // namespace
