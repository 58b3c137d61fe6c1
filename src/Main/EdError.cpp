// The crash report: its sections, the report of an assertion, of a fatal
// signal and of hung threads, and the extra crash text other modules add.
// Everything here must work with a broken heap and inside a signal handler:
// the report lives in pages from the kernel, one of them reserved before
// anything can go wrong, and what only unsafe calls can find out (the time
// zone, the machine's names and addresses, the log file's path) is gathered
// beforehand.
#include "Base/rtl/AppApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/PathApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/WaitApi.h"
#include "Host/Crash/HostCrashApi.h"
#include "Main/EdApi.h"
#include "Main/EdReportInternal.h"
#include "Platform/Os/OsApi.h"
#include "Platform/Os/OsSystemInfoApi.h"

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <ifaddrs.h>
#include <mutex>
#include <netinet/in.h>
#include <unistd.h>

const char* const g_edSourceName = "EdError.cpp";

namespace {

// Character renderings of dump rows stop short of the buffer's end so that
// the rows' hex stays whole.
constexpr uint32_t kCharsLimit = 0x7FFFF;
constexpr int kTraceFrames = 100;
constexpr uint32_t kStackBytes = 1024;
constexpr uint32_t kCaptureWaitMs = 2000;
constexpr uint32_t kHungExitWaitMs = 60000;

std::atomic<EdReport*> s_reserved{nullptr};  // claimed by the first report
std::atomic<uint64_t> s_reportingThread{0};
std::atomic<EdReport*> s_current{nullptr};  // the report being written, for salvage

// Extra crash text, grown in steps of 256 bytes.
std::mutex s_extraLock;
char* s_extra;
size_t s_extraLen;
size_t s_extraCap;

// Two copies: a gathering writes the one not in use and then publishes it.
// A report takes the published copy only once it has entered (EnterReport),
// and a gathering writes only while no report runs, so no report reads a
// half-written copy.
struct CrashFacts {
  char logPath[4 * OS_MAX_PATH];  // empty: beside the program, found by the report
  char system[1024];              // the System section
  uint32_t appFlags;
  EdZoneTable zones;
};
CrashFacts s_facts[2];
std::atomic<const CrashFacts*> s_published{nullptr};
std::mutex s_gatherLock;

void AppendRaw(EdReport* r, const char* text, size_t len) {
  size_t room = ED_REPORT_BYTES - r->used;
  if (len > room) len = room;
  memcpy(r->text + r->used, text, len);
  r->used += static_cast<uint32_t>(len);
  r->text[r->used] = 0;
}

void Header(EdReport* r, const char* title) { EdReportPrintf(r, "*--> %s <--*\r\n", title); }

// One dump row of 16 bytes followed by its characters.
void CharsAndEnd(EdReport* r, const uint8_t* row) {
  if (r->used + 16 < kCharsLimit) {
    char chars[16];
    for (int i = 0; i < 16; ++i) chars[i] = row[i] >= 32 && row[i] <= 126 ? char(row[i]) : '.';
    AppendRaw(r, chars, 16);
  }
  AppendRaw(r, "\r\n", 2);
}

void WordRow(EdReport* r, uintptr_t address, const uint8_t* row) {
  uint32_t w[4];
  memcpy(w, row, sizeof w);
  EdReportPrintf(r, "%016llx  %08x %08x %08x %08x ", (unsigned long long)address, w[0], w[1], w[2],
                 w[3]);
}

// The System section as text, from calls a signal handler may not make.
void FormatSystem(char* out, size_t size) {
  wchar wide[64];
  char name[64];
  if (OsGetComputerName(CountOf(wide), wide) == 0 || StrUtf16ToUtf8(name, wide, sizeof name) == 0)
    StrCopyA(name, "*unknown*", sizeof name);
  char addrs[256];
  size_t len = 0;
  addrs[0] = 0;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (ifaddrs* it = list; it; it = it->ifa_next) {
      if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
      in_addr a = reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr;
      if ((ntohl(a.s_addr) >> 24) == 127) continue;  // loopback
      char one[INET_ADDRSTRLEN];
      if (!inet_ntop(AF_INET, &a, one, sizeof one)) continue;
      int n = snprintf(addrs + len, sizeof addrs - len, "%s%s", len ? " " : "", one);
      if (n < 0 || size_t(n) >= sizeof addrs - len) break;
      len += size_t(n);
    }
    freeifaddrs(list);
  }
  OsSystemInfo info;
  OsSystemInfoGet(&info);
  snprintf(out, size,
           "*--> System <--*\r\nName: %s\r\nIpAddr: %s\r\nProcessors: %u [%.*s:%d:%d:%d]\r\n"
           "OSVersion: %d.%d (%s bit)\r\n\r\n",
           name, addrs, unsigned(info.cpuCount), 12, info.cpuVendor, (info.cpuSignature >> 8) & 0xF,
           (info.cpuSignature >> 4) & 0xF, info.cpuSignature & 0xF, info.osMajor, info.osMinor,
           sizeof(void*) == 8 ? "64" : "32");
}

void GatherFacts(bool withLogPath) {
  std::lock_guard<std::mutex> hold(s_gatherLock);
  CrashFacts* f = s_published.load() == &s_facts[0] ? &s_facts[1] : &s_facts[0];
  // A report that runs may still read this copy; it ends the process, or
  // (the shut-down check) soon leaves.
  const uint64_t self = HostCrashSelfId();
  WaitUntil(
      [self] {
        uint64_t busy = s_reportingThread.load();
        return busy == 0 || busy == self;
      },
      WaitEvery(1));
  f->logPath[0] = 0;
  if (withLogPath) {
    wchar dir[OS_MAX_PATH];
    wchar path[OS_MAX_PATH];
    ExeGetReportDir(OS_MAX_PATH, dir);
    if (!PathJoin(path, dir, u"Quellbrook.log", OS_MAX_PATH) ||
        !OsPathToPosix(path, f->logPath, sizeof f->logPath))
      f->logPath[0] = 0;
  }
  FormatSystem(f->system, sizeof f->system);
  f->appFlags = ExeGetAppNumber() != 0 ? 1u : 0u;
  EdZoneTableFill(&f->zones, int64_t(time(nullptr)));
  s_published.store(f);
}

// Until the report folder is known the log lies beside the program, where
// ExeGetReportDir would put it; the program's path comes from a plain system
// call.
void ProgramFolderLogPath(char* out, size_t size) {
  static const char kName[] = "/Quellbrook.log";
  out[0] = 0;
  const ssize_t got = readlink("/proc/self/exe", out, size - sizeof kName);
  if (got <= 0 || size_t(got) == size - sizeof kName) return;  // none, or cut short
  ssize_t n = got;
  while (n > 0 && out[n - 1] != '/') --n;
  if (n == 0) return;
  memcpy(out + n - 1, kName, sizeof kName);  // over the folder's last separator
}

// Days since 1970-01-01 to a date of the Gregorian calendar.
void CivilFromDays(int64_t days, int* year, int* month, int* day) {
  days += 719468;  // from 0000-03-01, so that the leap day ends a year
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t m = (5 * dayOfYear + 2) / 153;  // 0 is March
  *day = int(dayOfYear - (153 * m + 2) / 5 + 1);
  *month = int(m < 10 ? m + 3 : m - 9);
  *year = int(yearOfEra + era * 400 + (*month <= 2 ? 1 : 0));
}

void SystemSection(EdReport* r) {
  if (const CrashFacts* f = s_published.load()) AppendRaw(r, f->system, strlen(f->system));
}

void AppSection(EdReport* r) {
  static const EdZoneTable kUtc{};
  const CrashFacts* f = s_published.load();
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  EdCivilTime t = EdZoneTableLocal(f ? f->zones : kUtc, int64_t(now.tv_sec));
  EdReportPrintf(r,
                 "App: %s\r\nProgramId: %u\r\nBuild: %u\r\nWhen: %d/%d/%d %02d:%02d:%02d\r\nFlags: "
                 "%#x\r\n\r\n",
                 "Xq.exe", 1u, AppGetBuildId(), t.month, t.day, t.year, t.hour, t.minute, t.second,
                 f ? f->appFlags : 0u);
}

struct RegName {
  const char* name;
  uint64_t HostCrashRegs::*reg;
};
constexpr RegName kMemoryRegs[] = {{"rax", &HostCrashRegs::rax}, {"rbx", &HostCrashRegs::rbx},
                                   {"rcx", &HostCrashRegs::rcx}, {"rdx", &HostCrashRegs::rdx},
                                   {"rsi", &HostCrashRegs::rsi}, {"rdi", &HostCrashRegs::rdi}};

void ThreadBlock(EdReport* r, const char* name, const HostCrashThread& t, bool registerMemory) {
  const HostCrashRegs& g = t.regs;
  EdReportPrintf(r,
                 "*--> %sThread %#llx <--*\r\n"
                 "rax=%016llx rbx=%016llx rcx=%016llx rdx=%016llx\r\n"
                 "rsi=%016llx rdi=%016llx rbp=%016llx rsp=%016llx\r\n"
                 "r8=%016llx r9=%016llx r10=%016llx r11=%016llx\r\n"
                 "r12=%016llx r13=%016llx r14=%016llx r15=%016llx\r\n"
                 "rip=%016llx efl=%08llx\r\n"
                 "cs=%04x ss=%04x fs=%04x gs=%04x\r\n\r\n",
                 name, (unsigned long long)t.systemId, (unsigned long long)g.rax,
                 (unsigned long long)g.rbx, (unsigned long long)g.rcx, (unsigned long long)g.rdx,
                 (unsigned long long)g.rsi, (unsigned long long)g.rdi, (unsigned long long)g.rbp,
                 (unsigned long long)g.rsp, (unsigned long long)g.r8, (unsigned long long)g.r9,
                 (unsigned long long)g.r10, (unsigned long long)g.r11, (unsigned long long)g.r12,
                 (unsigned long long)g.r13, (unsigned long long)g.r14, (unsigned long long)g.r15,
                 (unsigned long long)g.rip, (unsigned long long)g.eflags, g.cs, g.ss, g.fs, g.gs);

  uint8_t row[16];
  if (registerMemory) {
    for (const RegName& reg : kMemoryRegs) {
      uintptr_t base = (g.*reg.reg & ~uint64_t(3)) - 32;
      for (int k = 0; k < 6; ++k) {
        uintptr_t at = base + uintptr_t(k) * 16;
        if (!HostCrashReadMemory(at, row, sizeof row)) continue;
        uint32_t w[4];
        memcpy(w, row, sizeof w);
        EdReportPrintf(r, "%s%+3d %016llx  %08x %08x %08x %08x \r\n", reg.name, k * 4 - 8,
                       (unsigned long long)at, w[0], w[1], w[2], w[3]);
      }
    }
  }

  AppendRaw(r, "\r\n", 2);
  Header(r, "Code");
  for (uintptr_t at = g.rip - 32; at != g.rip + 64; at += 16) {
    if (!HostCrashReadMemory(at, row, sizeof row)) continue;
    EdReportPrintf(r,
                   "%016llx  %02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x "
                   "%02x%02x%02x%02x ",
                   (unsigned long long)at, row[0], row[1], row[2], row[3], row[4], row[5], row[6],
                   row[7], row[8], row[9], row[10], row[11], row[12], row[13], row[14], row[15]);
    CharsAndEnd(r, row);
  }
  AppendRaw(r, "\r\n", 2);

  Header(r, "Trace");
  for (uint32_t i = 0; i < t.frameCount && i < uint32_t(kTraceFrames); ++i) {
    const HostCrashFrame& f = t.frames[i];
    uintptr_t ret = i + 1 < t.frameCount ? t.frames[i + 1].pc : 0;
    // A return address points after its call: look up the call itself.
    char symbol[256];
    HostCrashSymbolize(i == 0 ? f.pc : f.pc - 1, symbol, sizeof symbol);
    EdReportPrintf(r, "Pc:%016llx Fr:%016llx Rt:%016llx %s\r\n", (unsigned long long)f.pc,
                   (unsigned long long)f.frame, (unsigned long long)ret, symbol);
  }
  AppendRaw(r, "\r\n", 2);

  Header(r, "Stack");
  for (uintptr_t at = g.rsp; at < g.rsp + kStackBytes; at += 16) {
    if (!HostCrashReadMemory(at, row, sizeof row)) break;
    WordRow(r, at, row);
    CharsAndEnd(r, row);
  }
  AppendRaw(r, "\r\n", 2);
}

// Messages kept by the log since start-up; a message equal to one of the last
// four printed is skipped, so a message repeated in a loop shows once. The
// log is not waited for: a crash may have stopped the thread that holds it.
struct RecentLogs {
  EdReport* report;
  char recent[4][LOG_TEXT_CHARS * 3 + 1];
  int next;
  char utf8[LOG_TEXT_CHARS * 3 + 1];
};

void PrintKept(void* user, int level, const wchar* text) {
  auto* logs = static_cast<RecentLogs*>(user);
  StrUtf16ToUtf8(logs->utf8, text, sizeof logs->utf8);
  for (const auto& line : logs->recent) {
    if (strcmp(line, logs->utf8) == 0) return;
  }
  StrCopyA(logs->recent[logs->next], logs->utf8, sizeof logs->recent[logs->next]);
  logs->next = (logs->next + 1) % 4;
  EdReportPrintf(logs->report, "(%u) %s\r\n", unsigned(level), logs->utf8);
}

void ErrorLogsSection(EdReport* r) {
  Header(r, "Error Logs");
  static RecentLogs logs;  // one report at a time
  memset(&logs, 0, sizeof logs);
  logs.report = r;
  if (!LogVisitKept(PrintKept, &logs)) EdReportPrintf(r, "(log busy)\r\n");
  AppendRaw(r, "\r\n", 2);
}

void ExtraSection(EdReport* r) {
  // A crash while another thread adds text must not wait for it.
  std::unique_lock<std::mutex> hold(s_extraLock, std::try_to_lock);
  if (hold.owns_lock() && s_extra) AppendRaw(r, s_extra, s_extraLen);
}

// A report that fails while it is being written keeps what it has so far.
void SalvageReport() {
  if (EdReport* r = s_current.exchange(nullptr)) EdReportAppendToLog(r);
}

// Claims the report for this thread; a report that fails on its own thread
// ends the process at once. A second thread that fails meanwhile waits: the
// report's buffers are shared, and the first report either ends the process
// or (the shut-down check) gives the report back.
void EnterReport() {
  uint64_t self = HostCrashSelfId();
  for (uint64_t idle = 0; !s_reportingThread.compare_exchange_strong(idle, self); idle = 0) {
    if (idle == self) {
      SalvageReport();
      _exit(1);
    }
    timespec pause{0, 10 * 1000000L};  // may run in a signal handler: no lock to wait on
    nanosleep(&pause, nullptr);
  }
}

void LeaveReport() { s_reportingThread.store(0); }

void FinishAndFree(EdReport* r, const char* kind, const char* file, unsigned line) {
  s_current.store(nullptr);  // from here on the log has it
  bool keep = false;
  EdReportFinish(r, kind, file, line, &keep);
  // A mail thread that is still sending reads the report; the process ends
  // right after, so it is left to the kernel.
  if (!keep) EdReportFree(r);
}

uint32_t ExceptionCode(const HostCrashFault& f) {
  switch (f.signal) {
    case SIGSEGV: return f.stackOverflow ? 0xC00000FD : 0xC0000005;
    case SIGBUS: return 0xC0000006;
    case SIGILL: return 0xC000001D;
    case SIGFPE:
      return f.code == FPE_INTDIV ? 0xC0000094 : f.code == FPE_INTOVF ? 0xC0000095 : 0xC0000090;
    default: return 0x40000015;  // abort
  }
}

void ExceptionReport(const HostCrashFault* fault) {
  EnterReport();
  ExeMarkAlive();
  EdReport* r = EdReportCreate();
  if (r) {
    Header(r, "Crash");
    EdReportPrintf(r, "%s: %08x %s\r\n", "Exception", ExceptionCode(*fault), "");
    if (fault->signal == SIGSEGV && !fault->stackOverflow) {
      EdReportPrintf(r, "Memory at address %08llx could not be %s\r\n",
                     (unsigned long long)fault->address, fault->write ? "written" : "read");
    }
    AppSection(r);
    SystemSection(r);
    ThreadBlock(r, "", *fault->thread, !fault->stackOverflow);
    ErrorLogsSection(r);
    ExtraSection(r);
    FinishAndFree(r, "Exception", g_edSourceName, __LINE__);
  }
  AppMarkFailing();
}

struct Installer {
  Installer() { EdInstall(); }
} s_installer;

}  // namespace

EdReport* EdReportCreate() {
  EdReport* r = s_reserved.exchange(nullptr);
  if (!r) r = static_cast<EdReport*>(HostCrashReserve(sizeof(EdReport)));
  if (!r) return nullptr;
  r->used = 0;
  r->text[0] = 0;
  s_current.store(r);
  const CrashFacts* f = s_published.load();
  if (f && f->logPath[0]) StrCopyA(r->logPath, f->logPath, sizeof r->logPath);
  else ProgramFolderLogPath(r->logPath, sizeof r->logPath);
  return r;
}

void EdReportFree(EdReport* report) { HostCrashRelease(report, sizeof(EdReport)); }

void EdReportPrintf(EdReport* r, const char* format, ...) {
  size_t room = ED_REPORT_BYTES - r->used;
  if (room == 0) return;
  char* start = r->text + r->used;
  va_list args;
  va_start(args, format);
  int n = vsnprintf(start, room + 1, format, args);
  va_end(args);
  if (n <= 0) return;
  size_t len = size_t(n) < room ? size_t(n) : room;
  // A bare LF would break the report's CR LF lines.
  for (size_t i = 0; i < len; ++i) {
    if (start[i] == '\n' && (start + i == r->text || start[i - 1] != '\r')) start[i] = ' ';
  }
  r->used += uint32_t(len);
  r->text[r->used] = 0;
}

void EdReportAppendToLog(const EdReport* r) {
  if (!r->logPath[0]) return;
  int fd = open(r->logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;  // nothing here reports its own failures
  for (size_t done = 0; done < r->used;) {
    ssize_t n = write(fd, r->text + done, r->used - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  close(fd);
}

uint32_t EdReportFinish(EdReport* r, const char* kind, const char* file, unsigned line,
                        bool* keep) {
  EdReportAppendToLog(r);
  EdHideTopmostWindow();
  EdCrashDialog(HostCrashProgramName(), kind, file, line, ED_REPORT_BYTES, r->text);
  // No minidump: there is no dump writer on this platform.
  *keep = EdCrashDialogLeftThread();
  return ED_FINISH_ACTIONS;
}

void EdInstall() {
  static std::once_flag once;
  std::call_once(once, [] {
    GatherFacts(false);  // the report folder is not known yet
    s_reserved.store(static_cast<EdReport*>(HostCrashReserve(sizeof(EdReport))));
    HostCrashInstall(ExceptionReport);
    HostCrashSetNestedProc(SalvageReport);
    ExeSetDeadlockReport(EdDeadlockReport);
  });
}

// The assertion report. Kept out of line so that the captured state starts in
// the function that failed.
[[noreturn]] __attribute__((noinline)) void EdAssertReport(const char* expr, const char* file,
                                                          unsigned line) {
  EnterReport();
  if (!file) file = g_edSourceName;
  HostCrashThread* self = static_cast<HostCrashThread*>(HostCrashReserve(sizeof(HostCrashThread)));
  if (self) HostCrashCaptureSelf(self);
  EdReport* r = EdReportCreate();
  if (r) {
    Header(r, "Crash");
    EdReportPrintf(r, "%s: %s\r\n%s(%d)\r\n", "Assertion", expr ? expr : "", file, int(line));
    AppSection(r);
    SystemSection(r);
    if (self) ThreadBlock(r, "", *self, true);
    ErrorLogsSection(r);
    ExtraSection(r);
    FinishAndFree(r, "Assertion", file, line);
  }
  AppMarkFailing();
  _exit(1);
}

void EdDeadlockReport(const ExeThreadRec* const* threads, size_t count, const ExeThreadRec* hung) {
  EnterReport();
  EdReport* r = EdReportCreate();
  HostCrashThread* state = static_cast<HostCrashThread*>(HostCrashReserve(sizeof(HostCrashThread)));
  if (!r || !state) {
    s_current.store(nullptr);
    if (r) EdReportFree(r);
    HostCrashRelease(state, sizeof(HostCrashThread));
    LeaveReport();
    return;
  }
  Header(r, "Crash");
  EdReportPrintf(r, "%s\r\n", hung ? "Deadlock" : "Check Deadlock");
  AppSection(r);
  SystemSection(r);
  for (size_t i = 0; i < count; ++i) {
    const ExeThreadRec* t = threads[i];
    if (t == hung) Header(r, "THIS ONE IS DEADLOCKED");
    char name[sizeof t->name * 2];
    StrUtf16ToUtf8(name, t->name, sizeof name);
    if (HostCrashCaptureThread(t->systemId, state, kCaptureWaitMs)) {
      ThreadBlock(r, name, *state, true);
    } else {
      EdReportPrintf(r, "*--> %sThread %#llx <--*\r\n(no answer)\r\n\r\n", name,
                     (unsigned long long)t->systemId);
    }
  }
  HostCrashRelease(state, sizeof(HostCrashThread));
  if (!hung) {
    s_current.store(nullptr);
    EdReportAppendToLog(r);
    EdReportFree(r);
    LeaveReport();
    return;
  }
  FinishAndFree(r, "Deadlock", g_edSourceName, __LINE__);
  AppMarkFailing();
  // The hung thread faults and writes its own report, which ends the process.
  HostCrashTrapThread(hung->systemId);
  LeaveReport();
  OsSleepMs(kHungExitWaitMs);
  _exit(1);
}

void EdGatherCrashFacts() { GatherFacts(true); }

void EdZoneTableFill(EdZoneTable* table, int64_t now) {
  auto offsetAt = [](int64_t at) {
    time_t t = time_t(at);
    tm local{};
    return localtime_r(&t, &local) ? int32_t(local.tm_gmtoff) : 0;
  };
  constexpr int64_t kDay = 86400;
  table->spans[0] = {now, offsetAt(now)};
  table->count = 1;
  int64_t before = now;  // the last day probed, still on the last span's offset
  for (int64_t day = 1; day <= ED_ZONE_DAYS && table->count < ED_ZONE_SPANS; ++day) {
    const int64_t probe = now + day * kDay;
    const int32_t current = table->spans[table->count - 1].offset;
    if (offsetAt(probe) == current) {
      before = probe;
      continue;
    }
    // The change lies after `before` and by `probe`: find its first second.
    int64_t lo = before, hi = probe;
    while (hi - lo > 1) {
      const int64_t mid = lo + (hi - lo) / 2;
      (offsetAt(mid) == current ? lo : hi) = mid;
    }
    table->spans[table->count++] = {hi, offsetAt(hi)};
    before = hi;
    day = (hi - now) / kDay;  // the next probe is the day after the change
  }
}

EdCivilTime EdZoneTableLocal(const EdZoneTable& table, int64_t utc) {
  int32_t offset = 0;
  for (uint32_t i = 0; i < table.count && (i == 0 || table.spans[i].from <= utc); ++i) {
    offset = table.spans[i].offset;
  }
  const int64_t local = utc + offset;
  int64_t days = local / 86400;
  int64_t second = local % 86400;
  if (second < 0) {
    second += 86400;
    --days;
  }
  EdCivilTime t{};
  CivilFromDays(days, &t.year, &t.month, &t.day);
  t.hour = int(second / 3600);
  t.minute = int(second / 60 % 60);
  t.second = int(second % 60);
  return t;
}

void EdAddCrashText(const char* title, const char* text) {
  if (!title) title = "";
  if (!text) text = "";
  size_t add = strlen(title) + strlen(text) + 16;
  std::lock_guard<std::mutex> hold(s_extraLock);
  if (s_extraLen + add + 1 > s_extraCap) {
    size_t cap = (s_extraLen + add + 1 + 255) & ~size_t(255);
    s_extra = static_cast<char*>(MEMREALLOC(s_extra, cap, 0));
    s_extraCap = cap;
  }
  int n = snprintf(s_extra + s_extraLen, s_extraCap - s_extraLen, "*--> %s <--*\r\n%s\r\n", title,
                   text);
  if (n > 0) s_extraLen += size_t(n);
}

const char* EdTestExtraText() {
  std::lock_guard<std::mutex> hold(s_extraLock);
  return s_extra ? s_extra : "";
}

void EdTestReset() {
  EdTestResetDialog();
  std::lock_guard<std::mutex> hold(s_extraLock);
  MemFree(s_extra);
  s_extra = nullptr;
  s_extraLen = s_extraCap = 0;
}
