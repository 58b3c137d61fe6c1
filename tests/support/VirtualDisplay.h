#pragma once
// A virtual X server for the smoke tests that show windows on a real display,
// and the process's display settings, put back when a test ends.
#include "Host/Win/HostWinApi.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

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

namespace xq_display {

inline bool Exists(const std::string& path) {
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

// The display settings of the process, put back (and the display decision
// forgotten) when the test ends: later tests run headless again.
class DisplayEnvironment {
 public:
  DisplayEnvironment() { Save("DISPLAY", &display_); Save("WAYLAND_DISPLAY", &wayland_); }
  // Shows the windows made from here on on the display.
  void Use(const VirtualDisplay& display) {
    setenv("DISPLAY", display.Name().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    HostWinTestResetDisplay();
  }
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

}  // namespace xq_display

using xq_display::DisplayEnvironment;
using xq_display::VirtualDisplay;
