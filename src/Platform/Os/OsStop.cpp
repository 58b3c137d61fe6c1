// Orderly stops from signals and from the loss of the display.
#include "Platform/Os/OsStopApi.h"

#include "Host/Win/HostWinApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Platform/PlatformLogInternal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

struct SignalName {
  int number;
  const char* name;
};
constexpr SignalName kSignals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};

std::atomic<bool> s_requested{false};
std::atomic<int> s_status{OS_STOP_EXIT_SIGNAL};
int s_pipe[2] = {-1, -1};

// All a handler may do safely: one write, errno kept for the code it interrupted.
void OnSignal(int number) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  const ssize_t written = write(s_pipe[1], &byte, 1);
  (void)written;  // a full pipe already holds a signal to act on
  errno = saved;
}

void Default(int number) {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(number, &action, nullptr);
}

const char* NameOf(int number) {
  for (const SignalName& s : kSignals) {
    if (s.number == number) return s.name;
  }
  return "signal";
}

void Watch() {
  bool first = true;
  for (;;) {
    unsigned char byte = 0;
    const ssize_t n = read(s_pipe[0], &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    if (!first) {
      // A second signal came before the defaults were back: its default now.
      Default(byte);
      raise(byte);
      continue;
    }
    first = false;
    // From here a second signal ends the process at once.
    for (const SignalName& s : kSignals) Default(s.number);
    char why[64];
    snprintf(why, sizeof why, "%s received", NameOf(byte));
    OsStopRequest(OS_STOP_EXIT_SIGNAL, why);
  }
}

void OnDisplayLost() { OsStopRequest(OS_STOP_EXIT_DISPLAY_LOST, "the display connection was lost"); }

static_assert(OS_STOP_EXIT_DISPLAY_LOST == HOST_WIN_EXIT_DISPLAY_LOST);

const bool s_displayWatched = [] {
  HostWinSetDisplayLostProc(OnDisplayLost);
  return true;
}();

}  // namespace

void OsStopWatchSignals() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (pipe2(s_pipe, O_CLOEXEC) != 0) {
      PLATFORM_LOG(1, "OsStop: no pipe for the signals (errno %d); they keep their default action", errno);
      return;
    }
    fcntl(s_pipe[1], F_SETFL, fcntl(s_pipe[1], F_GETFL) | O_NONBLOCK);
    std::thread(Watch).detach();
    for (const SignalName& s : kSignals) {
      struct sigaction action = {};
      action.sa_handler = OnSignal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESTART;
      sigaction(s.number, &action, nullptr);
    }
  });
}

void OsStopRequest(int exitStatus, const char* why) {
  if (s_requested.exchange(true)) {
    PLATFORM_LOG(1, "OsStop: %s; the program is already stopping", why);
    return;
  }
  s_status.store(exitStatus);
  PLATFORM_LOG(1, "OsStop: %s; the program stops", why);
  HostWinPostCloseAll();
  EvtQuit();
}

bool OsStopRequested() { return s_requested.load(); }

int OsStopExitStatus() { return s_status.load(); }

void OsStopTestReset() {
  s_requested.store(false);
  s_status.store(OS_STOP_EXIT_SIGNAL);
}
