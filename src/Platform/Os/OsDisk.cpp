// Free disk space for the caller.
#include "Platform/Os/OsDirApi.h"

#include "Base/rtl/AssertApi.h"
#include "Platform/Os/OsErrorApi.h"
#include "Platform/Os/OsPathInternal.h"

#include <cerrno>
#include <sys/statvfs.h>

int OsGetDiskFree(const wchar* path, uint64_t* freeBytes) {
  EDASSERT(path && freeBytes);
  *freeBytes = 0;
  char posix[OS_POSIX_PATH_MAX];
  if (!OsPathToPosix(path, posix, sizeof(posix))) {
    OsSetLastError(OS_ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  struct statvfs vfs;
  if (statvfs(posix[0] ? posix : ".", &vfs) != 0) {
    OsSetLastError(OsErrorFromErrno(errno));
    return 0;
  }
  // Blocks available to an unprivileged caller never exceed the free blocks,
  // so this is the smaller of the two.
  const uint64_t avail = uint64_t(vfs.f_bavail) < uint64_t(vfs.f_bfree) ? vfs.f_bavail : vfs.f_bfree;
  *freeBytes = avail * uint64_t(vfs.f_frsize);
  return 1;
}
