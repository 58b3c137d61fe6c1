#pragma once
// The list of service procedures that the worker holding the service role
// runs (the event scheduler is one).
#include "Base/rtl/BaseTypesApi.h"

// Services: procedure(now, worker index) returns the ms it may wait.
using ExeServiceFn = uint32_t (*)(uint32_t now, uint32_t worker);
// Lists the service and starts the platform, or wakes its workers so that
// the service runs even when both were waiting without a time limit.
void ExeAddService(ExeServiceFn proc);
void ExeRemoveService(ExeServiceFn proc);
// The services must run again soon (their work grew while the workers may
// wait without a time limit): wakes a worker.
void ExeWakeServices();
// Runs every service once; the unsigned minimum of their answers, 0xFFFFFFFF
// when there is none.
uint32_t ExeRunServices(uint32_t now, uint32_t worker);

// Test seam: clears the calling thread's "has run the services" flag.
void ExeServiceTestClearThreadFlag();
