// Fills the platform procedure table at static initialisation, before any
// other use of it.
#include "Platform/W9x/W9xInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Platform/Exe/ExeIoInternal.h"
#include "Platform/W9x/W9xSocketApi.h"

static void W9xSleep(uint32_t ms) { OsSleepMs(ms); }

static void W9xNotImplemented() { EdAssertFail("Not implemented", "W9xProcs", __LINE__); }
static void W9xProcsSocketSetNotifyProc() { EdAssertFail("SocketSetNotifyProc", "W9xProcs", __LINE__); }
// The workers drain and end first, as their requests may still send; then
// the socket thread stops.
static void W9xShutdownAll(uint32_t timeoutMs) {
  W9xShutdown(timeoutMs);
  W9xSocketStopAll();
}

static uint32_t W9xProgramId() { return 1; }
static void W9xNop() {}
static uint32_t W9xNone27() { return 0; }
static void W9xNone28() {}
static void W9xNone29(uintptr_t) {}

void W9xInstallProcs() {
  ExeIoProcs procs{};
  procs.quit = W9xQuit;
  procs.run = W9xRun;
  procs.startup = W9xStartup;
  procs.shutdown = W9xShutdownAll;
  procs.sleep = W9xSleep;
  procs.notOffered = W9xNotImplemented;
  W9xFileFillProcs(&procs);
  procs.programId = W9xProgramId;
  procs.requestWait = W9xRequestWait;
  procs.socketConnect = W9xSocketConnect;
  procs.socketRecheck = W9xSocketRecheck;
  procs.socketSend = W9xSocketSend;
  procs.socketSendNotify = W9xSocketSendNotify;
  procs.socketShutdown = W9xSocketShutdown;
  procs.socketClose = W9xSocketDestroy;
  procs.socketSetNotifyProc = W9xProcsSocketSetNotifyProc;
  procs.nop = W9xNop;
  procs.socketSetNoDelay = W9xSocketSetNoDelay;
  procs.none27 = W9xNone27;
  procs.none28 = W9xNone28;
  procs.none29 = W9xNone29;
  ExeIoFillProcs(procs);
}

// The platform's static initialisation.
static const bool s_w9xProcsInstalled = (W9xInstallProcs(), true);
