// The system's shared lock: a recursive POSIX mutex.
#include "Base/rtl/OsLockApi.h"

#include "Base/rtl/AssertApi.h"

// Wraps a recursive pthread mutex and asserts that creating, taking and leaving it succeed. A lock
// must be set up by OsInitLock or the static initialiser before use, and OsUnlock must run on the
// owning thread.
void OsInitLock(OsCritSec* lock) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  int err = pthread_mutex_init(&lock->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  EDASSERTMSG(err == 0, "OsInitLock");
}

void OsDeleteLock(OsCritSec* lock) { pthread_mutex_destroy(&lock->mutex); }

void OsLock(OsCritSec* lock) {
  int err = pthread_mutex_lock(&lock->mutex);
  EDASSERTMSG(err == 0, "OsLock");
}

void OsUnlock(OsCritSec* lock) {
  int err = pthread_mutex_unlock(&lock->mutex);
  EDASSERTMSG(err == 0, "OsUnlock: lock not held by this thread");
}
