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

void RealFcStartup(uint32_t fullHostNames) { FcStartup(DnArchiveGetObject(), fullHostNames); }

const DnStartOps kRealOps = {OsPatchStartup, OsSingleInstance, DnErrorShow,   DnArchiveOpen,
                             DnArchiveClose, RealFcStartup,    FcShutdown,    DnSplashRun,
                             DnSplashDestroyWindow};
const DnStartOps* s_ops = &kRealOps;

bool ContextCurrent() { return PropGet(PROP_SLOT_EVENT_CONTEXT) != nullptr; }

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

int DnStartUp() {
  EDASSERTMSG(!ContextCurrent(), "DnStartUp: an event context is current");
  // A patch copy hands over to the program it patched and ends.
  if (!s_ops->patchStartup()) {
    s_ops->archiveOpen(0);
    return 0;
  }
  int failed = 0;
  if (!s_ops->singleInstance(kTitle, &failed)) return s_ops->archiveOpen(1);
  // The other instance has been brought forward, unless its window was not found.
  if (failed) s_ops->errorShow(DnText(kAlreadyRunningText));
  s_ops->archiveOpen(0);
  return 0;
}

int DnUpdateCheck(int installMode, uint32_t imageMode, int installFromDiscs, void* patchArgs,
                  uint32_t fullHostNames) {
  EDASSERTMSG(ContextCurrent(), "DnUpdateCheck: no event context is current");
  if (!DnIsEnabled()) return 1;
  s_ops->fcStartup(fullHostNames);
  DnSetMode(0);
  return s_ops->splashRun(installMode, imageMode, installFromDiscs, patchArgs) ? 1 : 0;
}

void DnSplashClose() { s_ops->splashClose(); }

void DnShutdown() {
  EDASSERTMSG(!ContextCurrent(), "DnShutdown: an event context is current");
  s_ops->splashClose();
  s_ops->fcShutdown();
  s_ops->archiveClose();
  DnFreeRecords();
}

void DnTestSetStartOps(const DnStartOps* ops) { s_ops = ops ? ops : &kRealOps; }
