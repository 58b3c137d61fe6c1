#pragma once
// Named mutexes shared by the processes of one user. Each is an exclusive
// lock on a file of that name in the user's runtime folder. The kernel drops
// the lock when its process ends, however it ends, so a mutex whose owner
// died is simply free for the next process that waits: that is how an
// abandoned mutex is taken over. Handles are never inherited by programs this
// process starts.
#include "Base/rtl/BaseTypesApi.h"

struct OsNamedMutex;

// Opens the mutex, creating its file when missing (readable and writable by
// the user only). Null, with the last error set, when the folder or the file
// cannot be made. Any name is allowed: bytes that a file name cannot hold are
// escaped.
OsNamedMutex* OsMutexOpen(const char* name);
// Opens only a mutex whose file exists.
OsNamedMutex* OsMutexOpenExisting(const char* name);
// Waits at most `timeoutMs` (OS_WAIT_INFINITE: without limit) to own the
// mutex; true once this handle owns it (also when it already did).
bool OsMutexAcquire(OsNamedMutex* mutex, uint32_t timeoutMs);
void OsMutexRelease(OsNamedMutex* mutex);
// Releases the mutex when owned and frees the handle (null: nothing).
void OsMutexClose(OsNamedMutex* mutex);

// The folder of the mutex files: $XDG_RUNTIME_DIR, else a folder of the
// user's own under /tmp. A test may name another (a POSIX path; null restores
// the default).
void OsMutexSetFolder(const char* folder);
