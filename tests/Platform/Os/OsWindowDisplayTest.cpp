// Smoke test on a real display: a virtual X server started here, a window
// shown through it, a key sent through the display's own event queue and read
// back as an event of the interactive context.
#include "Host/Win/HostWinApi.h"
#include "Platform/Evt/EvtInputApi.h"
#include "Platform/Evt/EvtQueueRead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// The display library's message-bus client keeps blocks for the life of the
// process; they are not ours to free.
struct IgnoreLibraryLeaks {
  IgnoreLibraryLeaks() { __lsan_disable(); }
  ~IgnoreLibraryLeaks() { __lsan_enable(); }
};
#else
struct IgnoreLibraryLeaks {};
#endif

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

class VirtualDisplay {
 public:
  ~VirtualDisplay() { Stop(); }
  // Starts the server on a free display number; false when it cannot run.
  bool Start() {
    if (!Exists("/usr/bin/Xvfb")) return false;
    for (int n = 90 + int(getpid() % 50); n < 400; ++n) {
      std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      if (Exists(socket) || Exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
      name_ = ":" + std::to_string(n);
      pid_ = fork();
      if (pid_ < 0) return false;
      if (pid_ == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
          dup2(null, 1);
          dup2(null, 2);
        }
        execl("/usr/bin/Xvfb", "Xvfb", name_.c_str(), "-screen", "0", "640x480x24", "-nolisten",
              "tcp", static_cast<char*>(nullptr));
        _exit(127);
      }
      for (int i = 0; i < 100; ++i) {
        if (Exists(socket)) return true;
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = -1;
          break;  // the number was taken after all: try the next
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      Stop();
    }
    return false;
  }
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  const std::string& Name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

intptr_t GameProc(HWin win, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (!OsInputImeMessage(win, message, wParam, lParam) || message == HOST_MSG_CLOSE) return 0;
  return HostDefWindowProc(win, message, wParam, lParam);
}

// The display settings of the process, put back (and the display decision
// forgotten) when the test ends: later tests run headless again.
class DisplayEnvironment {
 public:
  DisplayEnvironment() { Save("DISPLAY", &display_); Save("WAYLAND_DISPLAY", &wayland_); }
  ~DisplayEnvironment() {
    Restore("DISPLAY", display_);
    Restore("WAYLAND_DISPLAY", wayland_);
    HostWinTestResetDisplay();
  }

 private:
  struct Value {
    bool set = false;
    std::string text;
  };
  static void Save(const char* name, Value* value) {
    const char* text = getenv(name);
    value->set = text != nullptr;
    value->text = text ? text : "";
  }
  static void Restore(const char* name, const Value& value) {
    if (value.set) {
      setenv(name, value.text.c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  Value display_, wayland_;
};

TEST(OsWindowDisplay, KeyThroughTheDisplayBecomesAnEvent) {
  VirtualDisplay display;
  if (!display.Start()) GTEST_SKIP() << "no virtual X server could start";
  [[maybe_unused]] IgnoreLibraryLeaks ignore;
  DisplayEnvironment environment;
  setenv("DISPLAY", display.Name().c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  HostWinTestResetDisplay();
  HostWinDesc desc = {"Xq", 10, 10, 160, 120, 0, GameProc, 0};
  HWin win = HostWinCreate(&desc);
  ASSERT_NE(win, 0u);
  if (!HostWinHasDisplay()) {
    HostWinDestroy(win);
    GTEST_SKIP() << "the display did not open";
  }
  std::vector<uint8_t> picture(160 * 120 * 3, 0x80);
  EXPECT_TRUE(HostWinPresent(win, picture.data(), 160 * 3));
  ASSERT_TRUE(HostWinDisplayPushKey(win, 0x1E, false, true));  // A
  ASSERT_TRUE(HostWinDisplayPushKey(win, 0x4B, true, true));   // Left arrow

  std::vector<uint32_t> keys;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (keys.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    EvtQueue q;
    EvtPumpInput(&q);
    EvtQueueReadAll(&q, [&](uint32_t type, uint32_t, bool, const void* d) {
      if (type == EVT_KEY_DOWN) keys.push_back(static_cast<const EvtKeyData*>(d)->key);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(keys, (std::vector<uint32_t>{OS_KEY_A, OS_KEY_LEFT}));
  HostInjectFocus(win, false);  // lets go of the keys, which later tests would find held
  HostWinDestroy(win);
}

}  // namespace

