// System paths at the point where the file procedures reach the system.
#include "Platform/ExeIoInternal.h"

#include "Platform/OsText.h"

#include <unistd.h>

static bool IsSeparator(wchar c) { return c == u'\\' || c == u'/'; }

bool ExeIoIsFullPath(const wchar* path) {
  const wchar* p = path;
  if (((p[0] | 0x20) >= u'a' && (p[0] | 0x20) <= u'z') && p[1] == u':') p += 2;
  if (!IsSeparator(*p)) return false;
  while (*p) {
    ++p;  // past the separator
    const wchar* start = p;
    while (*p && !IsSeparator(*p)) ++p;
    size_t len = static_cast<size_t>(p - start);
    if (len == 0 && *p) return false;  // doubled separator
    if (start[0] == u'.' && (len == 1 || (len == 2 && start[1] == u'.'))) return false;
  }
  return true;
}

std::string ExeIoPosixPath(const wchar* path) { return OsPosixPath(path); }

bool ExeIoDeletePath(const wchar* path) { return unlink(ExeIoPosixPath(path).c_str()) == 0; }
