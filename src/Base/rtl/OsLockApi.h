#pragma once
// The system's shared lock. The base library declares and implements it
// because its own modules (the log, handles, disk files) lock with it; the
// platform's OsApi.h passes it on.
#include "Base/rtl/BaseTypesApi.h"

#include <pthread.h>

// The lock: recursive, so the owning thread may enter it again (and must
// leave it as often). The system's shared locks are these; a module may keep
// a short private lock of its own (a standard mutex, or the word lock of
// OsWordLockApi.h on hot paths).
struct OsCritSec {
  pthread_mutex_t mutex;
};

// Constant initialiser for module-global locks, so that a lock is usable from
// any static initialiser, whatever the order in which they run.
#define OS_CRITSEC_STATIC_INIT {PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP}

void OsInitLock(OsCritSec* lock);
void OsDeleteLock(OsCritSec* lock);
void OsLock(OsCritSec* lock);
void OsUnlock(OsCritSec* lock);

// Holds a lock for one scope.
class OsLockScope {
 public:
  explicit OsLockScope(OsCritSec* lock) : m_lock(lock) { OsLock(lock); }
  ~OsLockScope() { OsUnlock(m_lock); }
  OsLockScope(const OsLockScope&) = delete;
  OsLockScope& operator=(const OsLockScope&) = delete;

 private:
  OsCritSec* m_lock;
};
