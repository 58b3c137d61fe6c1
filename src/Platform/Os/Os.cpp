// Events and the small system services of the platform layer, on POSIX.
#include "Platform/Os/OsApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Platform/Os/OsPathApi.h"
#include "Platform/PlatformLogInternal.h"
#include "Platform/Os/OsTextInternal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <pwd.h>
#include <string>
#include <vector>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// ---- Events ---------------------------------------------------------------

struct OsEvent {
  std::mutex mutex;
  std::condition_variable cond;
  bool manualReset;
  bool set;
};

OsEvent* OsEventCreate(bool manualReset, bool initiallySet) {
  OsEvent* event = new OsEvent;
  event->manualReset = manualReset;
  event->set = initiallySet;
  return event;
}

void OsEventDestroy(OsEvent* event) { delete event; }

void OsEventSet(OsEvent* event) {
  // Notified under the mutex: a waiter that returns may destroy the event at
  // once, so the setter must be done with it when the waiter can run.
  std::lock_guard<std::mutex> hold(event->mutex);
  event->set = true;
  // An auto-reset event releases one waiter; a manual one releases them all.
  if (event->manualReset) {
    event->cond.notify_all();
  } else {
    event->cond.notify_one();
  }
}

void OsEventReset(OsEvent* event) {
  std::lock_guard<std::mutex> hold(event->mutex);
  event->set = false;
}

bool OsEventWait(OsEvent* event, uint32_t timeoutMs) {
  std::unique_lock<std::mutex> hold(event->mutex);
  auto isSet = [event] { return event->set; };
  if (timeoutMs == OS_WAIT_INFINITE) {
    event->cond.wait(hold, isSet);
  } else if (!event->cond.wait_for(hold, std::chrono::milliseconds(timeoutMs), isSet)) {
    return false;
  }
  if (!event->manualReset) event->set = false;
  return true;
}

void OsSleepMs(uint32_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// ---- Random bytes and GUIDs ----------------------------------------------------------------

static bool SystemRandom(void* out, size_t size) {
  auto* p = static_cast<uint8_t*>(out);
  while (size) {
    ssize_t got = getrandom(p, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

static std::atomic<OsRandomSource> s_randomSource{SystemRandom};

void OsTestSetRandomSource(OsRandomSource source) {
  s_randomSource.store(source ? source : SystemRandom);
}

void OsAdviseLargePages(void* block, size_t size) {
#if defined(MADV_HUGEPAGE)
  // madvise wants a page-aligned start: only the whole pages inside are advised.
  const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(page - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)block, (void)size;
#endif
}

bool OsGetRandomBytes(void* out, size_t size) {
  EDASSERT(out || !size);
  if (!size) return true;
  if (s_randomSource.load()(out, size)) return true;
  memset(out, 0, size);
  return false;
}

int OsCreateGuid(uint8_t out[16]) {
  if (!OsGetRandomBytes(out, 16)) return 0;
  // Version 4 (random) and the standard variant, laid out as the system's
  // GUID record: Data3 is a little-endian 16-bit word at bytes 6-7.
  out[7] = static_cast<uint8_t>((out[7] & 0x0F) | 0x40);
  out[8] = static_cast<uint8_t>((out[8] & 0x3F) | 0x80);
  return 1;
}

// ---- Names ----------------------------------------------------------------

uint32_t OsGetUserName(uint32_t size, wchar* out) {
  // The system kept 256 bytes of the name.
  char buf[4096];
  passwd entry;
  passwd* found = nullptr;
  std::string name;
  if (getpwuid_r(geteuid(), &entry, buf, sizeof buf, &found) == 0 && found && found->pw_name) {
    name = found->pw_name;
  } else if (const char* env = getenv("USER")) {
    name = env;
  }
  if (name.size() > 256) name.resize(256);
  return static_cast<uint32_t>(StrUtf8ToUtf16(out, name.c_str(), size));
}

uint32_t OsGetComputerName(uint32_t size, wchar* out) {
  char host[256];
  if (gethostname(host, sizeof host) != 0) host[0] = 0;
  host[15] = 0;  // a computer name has at most 15 characters
  return static_cast<uint32_t>(StrUtf8ToUtf16(out, host, size));
}

// ---- File rights ----------------------------------------------------------

void OsOpenFileSecurity(const wchar* path) {
  if (!path) return;
  char posix[PATH_MAX];
  if (!OsPathToPosix(path, posix, sizeof posix)) return;
  struct stat st;
  if (stat(posix, &st) != 0) return;
  // Shared with the group, readable by everyone, never writable by everyone:
  // a file any user may rewrite is one any user may plant content in.
  mode_t mode = ((st.st_mode & 07777) | S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH) & ~S_IWOTH;
  if (S_ISDIR(st.st_mode)) mode |= S_IXUSR | S_IXGRP | S_IXOTH;
  chmod(posix, mode);
}

// ---- Command line ---------------------------------------------------------

namespace {
// Where one argument lies: its bytes in the area, its characters in the line,
// and whether the line holds its bytes one for one (ASCII, not quoted).
struct ArgSpan {
  size_t at, size;
  size_t lineBegin, lineEnd;
  bool plain;
};
}  // namespace

// The command line of the zero-separated arguments in `raw`.
static std::u16string LineOfArgs(const char* raw, size_t size, std::vector<ArgSpan>* spans) {
  std::u16string line;
  size_t start = 0;
  while (start < size) {
    const char* zero = static_cast<const char*>(memchr(raw + start, 0, size - start));
    const size_t end = zero ? size_t(zero - raw) : size;
    // Each argument ends in a zero byte, the last one in the string's own.
    std::string arg(raw + start, end - start);
    std::u16string wide(arg.size() + 1, u'\0');
    wide.resize(StrUtf8ToUtf16(wide.data(), arg.c_str(), wide.size()));
    if (!line.empty()) line += u' ';
    const size_t lineBegin = line.size();
    OsAppendQuotedArg(line, wide);
    if (spans) {
      bool plain = line.size() - lineBegin == arg.size();
      for (size_t i = 0; plain && i < arg.size(); ++i) plain = uint8_t(arg[i]) < 0x80 && line[lineBegin + i] == arg[i];
      spans->push_back({start, arg.size(), lineBegin, line.size(), plain});
    }
    start = end + 1;
  }
  return line;
}

static std::u16string BuildCommandLine() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return LineOfArgs(raw.data(), raw.size(), nullptr);
}

void OsHideArgumentsIn(char* area, size_t size, OsSecretFinder find) {
  EDASSERT(find && (area || !size));
  std::vector<ArgSpan> spans;
  const std::u16string line = LineOfArgs(area, size, &spans);
  Array<CmdTextRange> ranges;
  find(line.c_str(), &ranges);
  for (const CmdTextRange& r : ranges) {
    for (const ArgSpan& a : spans) {
      if (r.end <= a.lineBegin || r.begin >= a.lineEnd) continue;
      size_t from = a.at, to = a.at + a.size;
      if (a.plain) {
        from = a.at + (std::max(r.begin, a.lineBegin) - a.lineBegin);
        to = a.at + (std::min(r.end, a.lineEnd) - a.lineBegin);
      }
      for (size_t i = from; i < to; ++i) area[i] = i - from < 3 ? '*' : 0;
    }
  }
}

// The process's argument area: fields 48 and 49 of its status line.
static bool ArgumentArea(char** area, size_t* size) {
  std::ifstream file("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');  // the name before it may hold anything
  if (close == std::string::npos) return false;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  unsigned long long begin = 0, end = 0;
  for (int number = 3; number <= 49 && fields >> field; ++number) {
    if (number == 48) begin = strtoull(field.c_str(), nullptr, 10);
    if (number == 49) end = strtoull(field.c_str(), nullptr, 10);
  }
  if (!begin || end <= begin) return false;
  *area = reinterpret_cast<char*>(uintptr_t(begin));
  *size = size_t(end - begin);
  return true;
}

namespace {
struct CommandLine {
  std::mutex mutex;
  bool built = false;
  std::u16string text;
};
}  // namespace

static CommandLine& TheCommandLine() {
  static CommandLine line;
  return line;
}

template <typename Text>
static void WipeText(Text& text) {
  MemWipe(text.data(), text.size() * sizeof text[0]);
}

// The command line without its secrets, or false when it holds none. A
// secret that is an argument of its own becomes an empty argument, one
// joined to its switch an empty value ("-password:"), so the switch takes
// nothing else in its place; a quoted argument loses what follows the
// secret, a group joined to it such as "-mutepasswordx" keeps its switches.
static bool LineWithoutSecrets(const std::u16string& kept, OsSecretFinder find, std::u16string* out) {
  std::vector<std::string> args = OsSplitArguments(kept);
  std::string raw;
  for (const std::string& arg : args) raw.append(arg).push_back(0);
  for (std::string& arg : args) WipeText(arg);
  std::vector<ArgSpan> spans;
  std::u16string line = LineOfArgs(raw.data(), raw.size(), &spans);
  WipeText(raw);
  Array<CmdTextRange> ranges;
  find(line.c_str(), &ranges);
  for (const ArgSpan& a : spans) {
    const CmdTextRange* secret = nullptr;
    for (const CmdTextRange& r : ranges) {
      if (!secret && r.end > a.lineBegin && r.begin < a.lineEnd) secret = &r;
    }
    if (!out->empty()) *out += u' ';
    if (!secret) {
      out->append(line, a.lineBegin, a.lineEnd - a.lineBegin);
      continue;
    }
    const bool quoted = line[a.lineBegin] == u'"';
    if (secret->begin <= a.lineBegin + (quoted ? 1 : 0)) {
      *out += u"\"\"";
      continue;
    }
    out->append(line, a.lineBegin, secret->begin - a.lineBegin);
    if (out->back() != u':' && out->back() != u'=') *out += u':';
    if (quoted) *out += u'"';
    else if (secret->end < a.lineEnd) out->append(line, secret->end, a.lineEnd - secret->end);
  }
  WipeText(line);
  if (ranges.Count()) return true;
  WipeText(*out);
  out->clear();
  return false;
}

void OsForgetSecretArguments(OsSecretFinder find) {
  EDASSERT(find);
  CommandLine& kept = TheCommandLine();
  std::lock_guard<std::mutex> hold(kept.mutex);
  if (!kept.built) return;
  std::u16string line;
  if (!LineWithoutSecrets(kept.text, find, &line)) return;
  WipeText(kept.text);
  kept.text.swap(line);
  WipeText(line);
}

void OsHideArguments(OsSecretFinder find) {
  OsForgetSecretArguments(find);
  char* area = nullptr;
  size_t size = 0;
  if (!ArgumentArea(&area, &size)) {
    PLATFORM_LOG(1, "OsHideArguments: the argument area is not known; secrets stay visible");
    return;
  }
  OsHideArgumentsIn(area, size, find);
}

const wchar* OsGetCommandLine() {
  CommandLine& line = TheCommandLine();
  std::lock_guard<std::mutex> hold(line.mutex);
  if (!line.built) {
    line.text = BuildCommandLine();
    line.built = true;
  }
  return line.text.c_str();
}

void OsTestSetCommandLine(const wchar* text) {
  CommandLine& line = TheCommandLine();
  std::lock_guard<std::mutex> hold(line.mutex);
  line.built = text != nullptr;
  line.text = text ? std::u16string(text) : std::u16string();
}

// Made at start-up, before any thread could race to build it.
static const wchar* const s_commandLineAtStart = OsGetCommandLine();

// ---- FPU precision --------------------------------------------------------

static constexpr uint32_t kPrecisionMask = 0x300;

#if defined(__x86_64__) || defined(__i386__)
static uint16_t ReadControlWord() {
  uint16_t cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  return cw;
}
static void WriteControlWord(uint16_t cw) { __asm__ volatile("fldcw %0" : : "m"(cw)); }
#else
// Without an x87 unit the precision is fixed at double.
static uint16_t s_controlWord = 0x27F;
static uint16_t ReadControlWord() { return s_controlWord; }
static void WriteControlWord(uint16_t cw) { s_controlWord = cw; }
#endif

uint32_t OsGetFpuPrecision() { return ReadControlWord() & kPrecisionMask; }

uint32_t OsSetFpuPrecision(uint32_t bits) {
  uint16_t cw = ReadControlWord();
  uint32_t previous = cw & kPrecisionMask;
  bits &= kPrecisionMask;
  if (bits != previous) WriteControlWord(static_cast<uint16_t>((cw & ~kPrecisionMask) | bits));
  return previous;
}
