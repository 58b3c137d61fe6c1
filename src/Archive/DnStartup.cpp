// The download layer's start-up and shut-down steps, and the entries of the
// start-up driver's services table that lead to them.
#include "Archive/DnTrackInternal.h"

#include "Archive/DnArchiveApi.h"
#include "Archive/DnDlgApi.h"
#include "Archive/DnSplashApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/PropApi.h"
#include "Main/ExeStartupApi.h"
#include "Platform/Os/OsInstanceApi.h"
#include "Platform/Os/OsPatchApi.h"

namespace {

constexpr const char* kTitle = "Harrowmere";
constexpr uint32_t kAlreadyRunningText = 11;

// Fetches the archive object at the moment of the call, so the archive must already be open when
// DnUpdateCheck starts the file client.
void RealFcStartup(uint32_t fullHostNames) { FcStartup(DnArchiveGetObject(), fullHostNames); }

const DnStartOps kDnStartupRealOps = {OsPatchStartup, OsSingleInstance, DnErrorShow,   DnArchiveOpen,
                             DnArchiveClose, RealFcStartup,    FcShutdown,    DnSplashRun,
                             DnSplashDestroyWindow};
// The steps below go through this pointer and not straight to the layers, so DnTestSetStartOps can
// swap the whole table; null puts the real one back.
const DnStartOps* s_dnStartupOps = &kDnStartupRealOps;

bool ContextCurrent() { return PropGet(PROP_SLOT_EVENT_CONTEXT) != nullptr; }

// Filled during static initialisation; the value itself only serves to make the lambda run.
const bool s_driverFilled = [] {
  ExeDriverServices* svc = ExeDriverGetServices();
  svc->dnInit = DnInit;
  svc->dnStartUp = DnStartUp;
  svc->dnUpdateCheck = DnUpdateCheck;
  svc->dnSplashClose = DnSplashClose;
  svc->dnShutdown = DnShutdown;
  svc->installMenuRun = DnInstallMenuRun;
  return true;
}();

}  // namespace

// Answers 0 for a patch copy and for a second instance, after archiveOpen(0); otherwise the answer
// is that of archiveOpen(1).
int DnStartUp() {
  EDASSERTMSG(!ContextCurrent(), "DnStartUp: an event context is current");
  // A patch copy hands over to the program it patched and ends.
  if (!s_dnStartupOps->patchStartup()) {
    s_dnStartupOps->archiveOpen(0);
    return 0;
  }
  int failed = 0;
  if (!s_dnStartupOps->singleInstance(kTitle, &failed)) return s_dnStartupOps->archiveOpen(1);
  // The other instance has been brought forward, unless its window was not found.
  if (failed) s_dnStartupOps->errorShow(DnText(kAlreadyRunningText));
  s_dnStartupOps->archiveOpen(0);
  return 0;
}

// With downloading disabled it answers 1 without starting the file client or the splash. Otherwise
// splashRun decides, its result reduced to 0 or 1.
int DnUpdateCheck(int installMode, uint32_t imageMode, int installFromDiscs, void* patchArgs,
                  uint32_t fullHostNames) {
  EDASSERTMSG(ContextCurrent(), "DnUpdateCheck: no event context is current");
  if (!DnIsEnabled()) return 1;
  s_dnStartupOps->fcStartup(fullHostNames);
  DnSetMode(0);
  return s_dnStartupOps->splashRun(installMode, imageMode, installFromDiscs, patchArgs) ? 1 : 0;
}

void DnSplashClose() { s_dnStartupOps->splashClose(); }

// The order matters: stopping the file client parks unfinished install jobs as staged copies in
// the archive, so the archive is closed after it.
void DnShutdown() {
  EDASSERTMSG(!ContextCurrent(), "DnShutdown: an event context is current");
  s_dnStartupOps->splashClose();
  s_dnStartupOps->fcShutdown();
  s_dnStartupOps->archiveClose();
  DnFreeRecords();
}

void DnTestSetStartOps(const DnStartOps* ops) { s_dnStartupOps = ops ? ops : &kDnStartupRealOps; }
