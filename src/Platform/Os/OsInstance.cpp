#include "Platform/Os/OsInstanceApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/StrApi.h"
#include "Platform/Os/OsErrorApi.h"
#include "Platform/Os/OsMutexApi.h"
#include "Platform/PlatformLogInternal.h"

#include <atomic>
#include <mutex>

namespace {
constexpr uint32_t kRounds = 240;
constexpr uint32_t kRoundMs = 250;  // 240 rounds: 60 seconds in all
constexpr size_t kOsInstanceNameMax = 256;    // the mutex name, terminator included

std::atomic<OsInstanceWindowProc> g_windowProc{nullptr};
std::atomic<uint32_t> g_rounds{kRounds};
std::atomic<uint32_t> g_roundMs{kRoundMs};
std::mutex g_ownedLock;
OsNamedMutex* g_owned;  // held for the life of the process
}  // namespace

void OsSetInstanceWindowProc(OsInstanceWindowProc proc) { g_windowProc = proc; }

void OsInstanceTestSetRounds(uint32_t rounds, uint32_t waitMs) {
  g_rounds = rounds ? rounds : kRounds;
  g_roundMs = rounds ? waitMs : kRoundMs;
}

void OsInstanceTestRelease() {
  std::lock_guard<std::mutex> hold(g_ownedLock);
  OsMutexClose(g_owned);
  g_owned = nullptr;
}

static int Owned(OsNamedMutex* mutex) {
  std::lock_guard<std::mutex> hold(g_ownedLock);
  OsMutexClose(g_owned);
  g_owned = mutex;
  return 0;
}

int OsSingleInstance(const char* title, int* failed) {
  EDASSERT(title && failed);
  *failed = 0;
  char name[kOsInstanceNameMax];
  StrPrintfA(name, sizeof name, "QB-Mutex-Window-%s", title);

  OsNamedMutex* mutex = OsMutexOpen(name);
  if (mutex && OsMutexAcquire(mutex, 0)) return Owned(mutex);
  if (!mutex) {
    PLATFORM_LOG(2, "CreateMutexA() failed with GetLastError() %x", OsGetLastError());
    mutex = OsMutexOpenExisting(name);
    if (!mutex) PLATFORM_LOG(2, "OpenMutexA() failed with GetLastError() %x", OsGetLastError());
  }
  if (mutex) {
    uint32_t rounds = g_rounds, roundMs = g_roundMs;
    for (uint32_t round = 0; round < rounds; ++round) {
      OsInstanceWindowProc findWindow = g_windowProc;
      if (findWindow && findWindow(title)) {
        OsMutexClose(mutex);
        return 1;
      }
      // The owner's lock only ever goes with its process: taking it means
      // the other instance died, so this one goes on as the only instance.
      if (OsMutexAcquire(mutex, roundMs)) return Owned(mutex);
    }
    OsMutexClose(mutex);
  }
  *failed = 1;
  return 1;
}
