#pragma once
// The platform's error numbers. Callers above the platform layer compare and
// store error codes with the numbering the system was written for, so the
// POSIX errors are translated once, here, into those numbers.
#include "Base/rtl/BaseOsApi.h"
#include "Base/rtl/BaseTypesApi.h"

// The error numbers (OS_ERROR_*) are declared in Base/rtl/BaseOsApi.h: the
// base library compares them too.

// The calling thread's last error, set by every failing platform call.
uint32_t OsGetLastError();
void OsSetLastError(uint32_t error);

// The error number for a POSIX errno value (ENOENT is "file not found"; the
// path operations refine it to "path not found" when a parent is missing).
uint32_t OsErrorFromErrno(int err);

// The system's text for an error code, with line breaks turned into spaces;
// returns its length, or 0 and an empty buffer for an unknown code. A size of
// 0 is a programming error.
int OsFormatError(uint32_t error, int size, wchar* buffer);
