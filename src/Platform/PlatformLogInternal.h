#pragma once
// Log lines of the platform layer. The log is usable from static
// initialisers and at exit, so the platform may log at any time.
#include "Base/rtl/LogApi.h"

#define PLATFORM_LOG(level, ...) LogMsg((level), __VA_ARGS__)
