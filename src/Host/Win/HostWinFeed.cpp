// Input fed from a growing file (XQ_INPUT): a thread polls the file for whole
// lines and injects each into the newest shown window, so that a run without
// a display can be driven from outside, step by step.
#include "Base/rtl/LogApi.h"
#include "Host/Win/HostWinApi.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr size_t kHwFeedLineMax = 512;  // a longer line is refused, not cut
constexpr auto kHwFeedPoll = std::chrono::milliseconds(20);

// Never destroyed at exit: a process that ends without HostWinFeedStop (an
// exit from deep inside) must not meet a joinable thread's destructor.
std::thread* s_hwFeedThread = nullptr;
std::atomic<bool> s_hwFeedStop{false};

// A number in 0x.. or decimal that ends the word; false otherwise.
bool HwFeedNumber(const char*& p, long* out) {
  while (*p == ' ' || *p == '\t') ++p;
  char* end = nullptr;
  const long v = std::strtol(p, &end, 0);
  if (end == p || (*end && *end != ' ' && *end != '\t')) return false;
  p = end;
  *out = v;
  return true;
}

bool HwFeedRestIsBlank(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return *p == 0;
}

bool HwFeedKey(HWin win, const char* p, bool press, bool release) {
  long scan = 0;
  if (!HwFeedNumber(p, &scan) || !HwFeedRestIsBlank(p) || scan <= 0 || scan > 0x1FF) return false;
  const bool extended = (scan & 0x100) != 0;
  const uint32_t code = uint32_t(scan & 0xFF);
  if (press && !HostInjectKey(win, code, extended, true)) return false;
  return !release || HostInjectKey(win, code, extended, false);
}

// The key of the US layout that types `c`, and whether Shift is held for it;
// 0 for a character no key prints.
constexpr char kHwFeedShifted[] = "~!@#$%^&*()_+{}|:\"<>?";
constexpr char kHwFeedUnshifted[] = "`1234567890-=[]\\;',./";
static_assert(sizeof kHwFeedShifted == sizeof kHwFeedUnshifted);

uint32_t HwFeedScanOf(char16_t c, bool* shift) {
  *shift = false;
  if (c >= 'A' && c <= 'Z') {
    *shift = true;
    return HostKeyVkToScan(c);
  }
  if (c >= 'a' && c <= 'z') return HostKeyVkToScan(c - 'a' + 'A');
  if (c < 0x80) {
    for (size_t i = 0; kHwFeedShifted[i]; ++i)
      if (char16_t(kHwFeedShifted[i]) == c) {
        *shift = true;
        c = char16_t(kHwFeedUnshifted[i]);
        break;
      }
    for (uint32_t vk = 0x20; vk < 0xFF; ++vk)
      if ((vk < 0x60 || vk > 0x6F) && HostKeyVkToChar(vk) == c) return HostKeyVkToScan(vk);
  }
  return 0;
}

// Typed as a person types it: its key pressed (with Shift for a shifted
// character; a key the layout does not know for one no key prints), the
// character, the key released. The framework gives a character to the focus
// only while one of its keys is held.
bool HwFeedTypeChar(HWin win, char16_t c) {
  constexpr uint32_t kShiftScan = 0x2A;
  bool shift = false;
  const uint32_t scan = HwFeedScanOf(c, &shift);
  if (shift && !HostInjectKey(win, kShiftScan, false, true)) return false;
  const bool typed = HostInjectKey(win, scan, false, true) && HostInjectChar(win, c, false) &&
                     HostInjectKey(win, scan, false, false);
  if (shift) HostInjectKey(win, kShiftScan, false, false);
  return typed;
}

// UTF-8 into 16-bit characters, each typed; false for a broken sequence.
bool HwFeedText(HWin win, const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  while (*u) {
    uint32_t c = *u++;
    int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : -1;
    if (more < 0) return false;
    if (more) c &= more == 1 ? 0x1F : 0x0F;
    for (; more > 0; --more) {
      if ((*u & 0xC0) != 0x80) return false;
      c = c << 6 | (*u++ & 0x3F);
    }
    if (!HwFeedTypeChar(win, char16_t(c))) return false;
  }
  return true;
}

void HwFeedRun(std::string path) {
  std::FILE* file = nullptr;
  std::string pending, line;
  uint32_t number = 0;
  bool waiting = false;   // `line` is whole and waits for a window
  bool skipping = false;  // in a line too long to take
  while (!s_hwFeedStop.load()) {
    if (!file) file = std::fopen(path.c_str(), "rb");
    if (file && !waiting) {
      char chunk[256];
      std::clearerr(file);
      const size_t n = std::fread(chunk, 1, sizeof chunk, file);
      pending.append(chunk, n);
      for (;;) {
        const size_t eol = pending.find('\n');
        if (skipping) {  // the rest of a refused line
          if (eol == std::string::npos) {
            pending.clear();
            break;
          }
          pending.erase(0, eol + 1);
          skipping = false;
          continue;
        }
        if (eol != std::string::npos) {
          line = pending.substr(0, eol);
          pending.erase(0, eol + 1);
          ++number;
          waiting = true;
        } else if (pending.size() > kHwFeedLineMax) {
          LogMsg(1, "HostWinFeed: line %u is longer than %u bytes; skipped", ++number, unsigned(kHwFeedLineMax));
          pending.clear();
          skipping = true;
        }
        break;
      }
      if (n && !waiting) continue;
    }
    if (waiting) {
      if (line.size() > kHwFeedLineMax) {
        LogMsg(1, "HostWinFeed: line %u is longer than %u bytes; skipped", number, unsigned(kHwFeedLineMax));
        waiting = false;
        continue;
      }
      const size_t hash = line.find('#');
      if (hash != std::string::npos) line.erase(hash);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (HwFeedRestIsBlank(line.c_str())) {
        waiting = false;
        continue;
      }
      if (const HWin win = HostWinNewestShown()) {
        if (!HostWinFeedApply(win, line.c_str()))
          LogMsg(1, "HostWinFeed: line %u is not an action; skipped", number);
        waiting = false;
        continue;
      }
    }
    std::this_thread::sleep_for(kHwFeedPoll);
  }
  if (file) std::fclose(file);
}

}  // namespace

bool HostWinFeedApply(HWin win, const char* line) {
  const char* p = line;
  while (*p == ' ' || *p == '\t') ++p;
  const char* word = p;
  while (*p && *p != ' ' && *p != '\t') ++p;
  const std::string verb(word, size_t(p - word));
  if (verb == "key") return HwFeedKey(win, p, true, true);
  if (verb == "down") return HwFeedKey(win, p, true, false);
  if (verb == "up") return HwFeedKey(win, p, false, true);
  if (verb == "text") {
    if (*p) ++p;  // the one separator; the rest is typed as it stands
    return HwFeedText(win, p);
  }
  if (verb == "click") {
    long x = 0, y = 0;
    if (!HwFeedNumber(p, &x) || !HwFeedNumber(p, &y) || !HwFeedRestIsBlank(p)) return false;
    if (x < 0 || y < 0 || x > 0x7FFF || y > 0x7FFF) return false;
    return HostInjectMouseMove(win, int32_t(x), int32_t(y)) &&
           HostInjectButton(win, 0, true, int32_t(x), int32_t(y), false) &&
           HostInjectButton(win, 0, false, int32_t(x), int32_t(y), false);
  }
  if (verb == "focus" && HwFeedRestIsBlank(p)) return HostInjectFocus(win, true);
  if (verb == "close" && HwFeedRestIsBlank(p)) return HostInjectClose(win);
  return false;
}

void HostWinFeedFromEnvironment() {
  const char* path = std::getenv(HOST_WIN_INPUT_VARIABLE);
  if (!path || !path[0] || s_hwFeedThread) return;
  LogMsg(1, "HostWinFeed: input from %s", path);
  s_hwFeedStop = false;
  s_hwFeedThread = new std::thread(HwFeedRun, std::string(path));
}

void HostWinFeedStop() {
  if (!s_hwFeedThread) return;
  s_hwFeedStop = true;
  s_hwFeedThread->join();
  delete s_hwFeedThread;
  s_hwFeedThread = nullptr;
}
