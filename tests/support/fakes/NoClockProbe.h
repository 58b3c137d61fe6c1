#pragma once
// A computer without a time-stamp counter, for OsSystemInfoTestSetProbe: the
// system information is filled without measuring the clock, which the fake
// clock would never let end.
#include "Platform/Os/OsSystemInfoApi.h"

inline const OsSystemProbe kNoClockProbe = {
    [](uint32_t, uint32_t*) { return false; },
    [] { return uint64_t{0}; },
    [] { return 2u; },
    [] { return uint64_t{1} << 32; },
    [](uint32_t* major, uint32_t* minor) { *major = 6, *minor = 2; },
    [] { return 0u; },
    [](uint32_t) {},
};
