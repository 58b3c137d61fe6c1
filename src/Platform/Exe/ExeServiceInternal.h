#pragma once
// What the timers ask of the service list.
#include "Platform/Exe/ExeServiceApi.h"

#include <cstddef>

// Whether the calling thread has run the services (a worker): such a thread
// must not wait for a timer procedure.
bool ExeServiceRanOnThread();
size_t ExeServiceCount();
// Removes every service; returns how many there were.
size_t ExeServiceRemoveAll();
// Forgets every service (after a shut-down that asserted).
void ExeServiceTestClear();
