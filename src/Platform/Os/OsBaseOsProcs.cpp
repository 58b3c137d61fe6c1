// Fills the base library's table of operating-system procedures with the
// platform's own, before any other static initialiser runs (they may log,
// read the clock or open files).
#include "Base/rtl/BaseOsApi.h"
#include "Platform/Exe/ExeIoApi.h"
#include "Platform/Exe/ExeTimeApi.h"
#include "Platform/Os/OsApi.h"
#include "Platform/Os/OsCodePageApi.h"
#include "Platform/Os/OsDirApi.h"
#include "Platform/Os/OsErrorApi.h"
#include "Platform/Os/OsShellApi.h"

namespace {

struct OsBaseOsFiller {
  OsBaseOsFiller() {
    BaseOsProcs procs{};
    procs.fileOpen = ExeFileOpen;
    procs.fileClose = ExeFileClose;
    procs.fileRead = ExeFileRead;
    procs.fileWrite = ExeFileWrite;
    procs.fileFlush = ExeFileFlush;
    procs.fileWait = ExeFileWait;
    procs.fileDelete = ExeFileDelete;
    procs.fileReplace = ExeFileReplace;
    procs.getFullPath = OsGetFullPath;
    procs.getExePath = OsGetExePath;
    procs.timeGetMs = ExeTimeGetMs;
    procs.timeGetFileTime = ExeTimeGetFileTime;
    procs.ansiToWide = OsAnsiToWide;
    procs.getLastError = OsGetLastError;
    procs.createGuid = OsCreateGuid;
    procs.getCommandLine = OsGetCommandLine;
    procs.shellOpen = OsShellOpen;
    BaseOsSetProcs(procs);
  }
};

// The lowest priority number the program may use: first of all initialisers.
__attribute__((init_priority(101))) OsBaseOsFiller s_filler;

}  // namespace
