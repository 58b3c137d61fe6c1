// The table of operating-system procedures the base library calls.
#include "Base/rtl/BaseOsApi.h"

#include "Base/rtl/AssertApi.h"

namespace {
BaseOsProcs s_procs;  // zero until the platform fills it
bool s_filled = false;
}  // namespace

const BaseOsProcs& BaseOs() {
  EDASSERTMSG(s_filled, "BaseOs: the platform has not filled the table");
  return s_procs;
}

void BaseOsSetProcs(const BaseOsProcs& procs) {
  EDASSERT(procs.fileOpen && procs.fileClose && procs.fileRead && procs.fileWrite &&
           procs.fileFlush && procs.fileWait && procs.fileDelete && procs.fileReplace);
  EDASSERT(procs.getFullPath && procs.getExePath && procs.timeGetMs && procs.timeGetFileTime);
  EDASSERT(procs.ansiToWide && procs.getLastError && procs.createGuid && procs.getCommandLine &&
           procs.shellOpen);
  s_procs = procs;
  s_filled = true;
}
