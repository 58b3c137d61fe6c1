// Opening addresses and files, and the installation's message box.
#include "Platform/Os/OsShellApi.h"

#include "Base/rtl/StrApi.h"
#include "Host/Shell/HostShellApi.h"
#include "Platform/Os/OsPathApi.h"
#include "Platform/PlatformLogInternal.h"

#include <atomic>
#include <cstdio>

namespace {

// Hands addresses and folder choices to the host's shell, converting between 16-bit and UTF-8 text
// on the way, and routes message boxes to a replaceable procedure. Failures are logged and come
// back as plain answers.
std::atomic<OsShellMessageBoxProc> s_messageBox{nullptr};

}  // namespace

void OsShellOpen(const char* target) {
  if (!target || !target[0]) {
    PLATFORM_LOG(1, "OsShellOpen: empty address, nothing opened");
    return;
  }
  if (!HostShellOpen(target)) PLATFORM_LOG(1, "OsShellOpen: no opener for '%s'", target);
}

void OsShellOpenW(const wchar* target) {
  // Null becomes empty text, so OsShellOpen logs both alike. The temporary string lives until the
  // call returns.
  OsShellOpen(target ? StrUtf16ToUtf8(target).c_str() : "");
}

int OsShellMessageBox(const char* text, const char* caption, uint32_t style) {
  // Loaded once, so a concurrent reset to null cannot fall between the test and the call.
  if (OsShellMessageBoxProc proc = s_messageBox.load()) return proc(text, caption, style);
  PLATFORM_LOG(1, "%s: %s", caption ? caption : "", text ? text : "");
  fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
  return OS_IDOK;
}

void OsShellSetMessageBoxProc(OsShellMessageBoxProc proc) { s_messageBox.store(proc); }

int OsShellChooseFolder(const wchar* start, size_t size, wchar* out) {
  char from[HOST_SHELL_PATH_MAX];
  if (!start || !OsPathToPosix(start, from, sizeof from)) from[0] = 0;
  char chosen[HOST_SHELL_PATH_MAX];
  const int answer = HostShellChooseFolder(from, chosen, sizeof chosen);
  if (answer < 0) PLATFORM_LOG(1, "OsShellChooseFolder: the desktop has no folder dialog; taken as Cancel");
  // Here `out` is left untouched; a chosen path that does not fit also answers 0, but with `out`
  // emptied.
  if (answer <= 0) return 0;
  return OsPathFromPosix(chosen, out, int(size)) ? 1 : 0;
}
