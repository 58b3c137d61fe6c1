// Events and the small system services of the platform layer, on POSIX.
#include "Platform/Os/OsApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/StrApi.h"
#include "Platform/Os/OsPathApi.h"
#include "Platform/Os/OsTextInternal.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <pwd.h>
#include <string>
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

static std::u16string BuildCommandLine() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::u16string line;
  size_t start = 0;
  while (start < raw.size()) {
    size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    // Each argument ends in a zero byte, the last one in the string's own.
    std::u16string wide(end - start + 1, u'\0');
    wide.resize(StrUtf8ToUtf16(wide.data(), raw.data() + start, wide.size()));
    if (!line.empty()) line += u' ';
    OsAppendQuotedArg(line, wide);
    start = end + 1;
  }
  return line;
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
