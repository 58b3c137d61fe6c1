#pragma once
// The platform's error numbers. Callers above the platform layer compare and
// store error codes with the numbering the system was written for, so the
// POSIX errors are translated once, here, into those numbers.
#include "Base/rtl/BaseTypesApi.h"

constexpr uint32_t OS_ERROR_SUCCESS = 0;
constexpr uint32_t OS_ERROR_INVALID_FUNCTION = 1;
constexpr uint32_t OS_ERROR_FILE_NOT_FOUND = 2;
constexpr uint32_t OS_ERROR_PATH_NOT_FOUND = 3;
constexpr uint32_t OS_ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr uint32_t OS_ERROR_ACCESS_DENIED = 5;
constexpr uint32_t OS_ERROR_INVALID_HANDLE = 6;
constexpr uint32_t OS_ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr uint32_t OS_ERROR_NO_MORE_FILES = 18;
constexpr uint32_t OS_ERROR_GEN_FAILURE = 31;
constexpr uint32_t OS_ERROR_SHARING_VIOLATION = 32;
constexpr uint32_t OS_ERROR_FILE_EXISTS = 80;
constexpr uint32_t OS_ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t OS_ERROR_DISK_FULL = 112;
constexpr uint32_t OS_ERROR_INSUFFICIENT_BUFFER = 122;
constexpr uint32_t OS_ERROR_INVALID_NAME = 123;
constexpr uint32_t OS_ERROR_DIR_NOT_EMPTY = 145;
constexpr uint32_t OS_ERROR_BUSY = 170;
constexpr uint32_t OS_ERROR_ALREADY_EXISTS = 183;
constexpr uint32_t OS_ERROR_FILENAME_EXCED_RANGE = 206;
constexpr uint32_t OS_ERROR_NO_UNICODE_TRANSLATION = 1113;
constexpr uint32_t OS_ERROR_CANT_RESOLVE_FILENAME = 1921;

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
