// The program's entry point: start the platform, run the start-up driver,
// let the main thread wait in ExeRun until the program quits, then let the
// driver tidy up; the exit list (ExeIoShutdown) stops the platform. Linux
// timers already run at fine resolution, so there is no timer period to
// raise and restore. The log has no file: its lines go to the standard error.
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Main/ExeStartupApi.h"
#include "Platform/Exe/ExeIoApi.h"

#include <cstdio>

static void StderrSink(int, const wchar* text) {
  char line[4 * LOG_TEXT_CHARS];
  StrUtf16ToUtf8(line, text, sizeof line);
  std::fprintf(stderr, "%s\n", line);
}

int main(int, char**) {
  LogAddSink(StderrSink);
  ExeIoStartup();
  ExeStartup();
  ExeRun();
  ExeRelaunch();
  return ExeExitStatus();
}
