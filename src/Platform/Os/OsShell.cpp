// Opening addresses and files, and the installation's message box.
#include "Platform/Os/OsShellApi.h"

#include "Base/rtl/StrApi.h"
#include "Host/Shell/HostShellApi.h"
#include "Platform/PlatformLogInternal.h"

#include <atomic>
#include <cstdio>

namespace {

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
  OsShellOpen(target ? StrUtf16ToUtf8(target).c_str() : "");
}

int OsShellMessageBox(const char* text, const char* caption, uint32_t style) {
  if (OsShellMessageBoxProc proc = s_messageBox.load()) return proc(text, caption, style);
  PLATFORM_LOG(1, "%s: %s", caption ? caption : "", text ? text : "");
  fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
  return OS_IDOK;
}

void OsShellSetMessageBoxProc(OsShellMessageBoxProc proc) { s_messageBox.store(proc); }
