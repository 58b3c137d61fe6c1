// The service list: procedures that the worker holding the service role runs
// on every turn, each answering how long it may wait.
#include "Platform/Exe/ExeServiceInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/PropApi.h"
#include "Platform/Exe/ExeIoApi.h"
#include "Platform/Exe/ExeTimeApi.h"
#include "Platform/Os/OsApi.h"

#include <vector>

static OsCritSec s_serviceLock = OS_CRITSEC_STATIC_INIT;
static std::vector<ExeServiceFn> s_services;  // guarded by s_serviceLock
static thread_local bool t_ranServices = false;

void ExeAddService(ExeServiceFn proc) {
  EDASSERT(proc);
  {
    OsLockScope hold(&s_serviceLock);
    if (s_services.size() == s_services.capacity()) s_services.reserve(s_services.size() + 64);
    s_services.push_back(proc);
  }
  // The workers run the services. Started after the service is listed, the
  // first run of the worker with the service role finds it; already running,
  // they are woken to look.
  ExeIoStartup();
}

void ExeRemoveService(ExeServiceFn proc) {
  OsLockScope hold(&s_serviceLock);
  for (size_t i = 0; i < s_services.size(); ++i) {
    if (s_services[i] == proc) {
      s_services[i] = s_services.back();
      s_services.pop_back();
      return;
    }
  }
}

// The platform's start-up, called while it runs, marks the services to run
// again and wakes a worker.
void ExeWakeServices() { ExeIoStartup(); }

uint32_t ExeRunServices(uint32_t now, uint32_t worker) {
  // A copy on the stack: services added or removed meanwhile count next time.
  ExeServiceFn small[16];
  std::vector<ExeServiceFn> large;
  ExeServiceFn* list = small;
  size_t count;
  {
    OsLockScope hold(&s_serviceLock);
    count = s_services.size();
    if (count > CountOf(small)) {
      large = s_services;
      list = large.data();
    } else {
      for (size_t i = 0; i < count; ++i) small[i] = s_services[i];
    }
  }
  t_ranServices = false;
  uint32_t least = 0xFFFFFFFF;
  for (size_t i = 0; i < count; ++i) {
    uint32_t wait = list[i](now, worker);
    if (wait < least) least = wait;
  }
  t_ranServices = true;
  ExeSetContext(nullptr);
  return least;
}

bool ExeServiceRanOnThread() { return t_ranServices; }

size_t ExeServiceCount() {
  OsLockScope hold(&s_serviceLock);
  return s_services.size();
}

size_t ExeServiceRemoveAll() {
  OsLockScope hold(&s_serviceLock);
  const size_t count = s_services.size();
  s_services.clear();
  return count;
}

void ExeServiceTestClear() {
  OsLockScope hold(&s_serviceLock);
  s_services.clear();
}

void ExeServiceTestClearThreadFlag() { t_ranServices = false; }
