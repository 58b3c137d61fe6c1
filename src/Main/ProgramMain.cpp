// The program's entry point: start the platform, run the start-up driver,
// let the main thread wait in ExeRun until the program quits, then let the
// driver tidy up; the exit list (ExeIoShutdown) stops the platform. Linux
// timers already run at fine resolution, so there is no timer period to
// raise and restore. The log has no file: its lines go to the standard error.
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Host/Win/HostWinApi.h"
#include "Main/ExeStartupApi.h"
#include "Platform/Exe/ExeAddrApi.h"
#include "Platform/Exe/ExeIoApi.h"
#include "Platform/Os/OsStopApi.h"

#include <cstdio>

static void StderrSink(int, const wchar* text) {
  char line[4 * LOG_TEXT_CHARS];
  StrUtf16ToUtf8(line, text, sizeof line);
  std::fprintf(stderr, "%s\n", line);
}

#if defined(__SANITIZE_ADDRESS__)
// Blocks that the desktop libraries allocate for themselves and keep for the
// life of the process (the display library, its message-bus client, the GL
// drivers) are not ours to free. A report matches when a frame of its
// allocation stack lies in one of them; nothing of ours runs inside them.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libSDL2\n"
         "leak:libdbus-1\n"
         "leak:libX11\n"
         "leak:libxcb\n"
         "leak:libGLX_mesa\n"
         "leak:libEGL_mesa\n"
         "leak:libglapi\n"
         "leak:_dri.so\n"
         "leak:libgallium\n"
         "leak:libLLVM\n";
}
// A clean run ends quietly: no table of the suppressions that matched.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

int main(int, char**) {
  LogAddSink(StderrSink);
  OsStopWatchSignals();
  // Runs against local servers name them in a file (see ExeAddrApi.h).
  ExeAddrUseNameMapFromEnvironment();
  // A run without a display may be driven from a file (see HostWinApi.h).
  HostWinFeedFromEnvironment();
  ExeIoStartup();
  ExeStartup();
  ExeRun();
  HostWinFeedStop();
  ExeRelaunch();
  return ExeExitStatus();
}
