// System paths at the point where the file procedures reach the system.
#include "Platform/Exe/ExeIoInternal.h"

#include "Platform/Os/OsDirApi.h"
#include "Platform/Os/OsErrorApi.h"
#include "Platform/Os/OsPathApi.h"

namespace {

wchar Fold(wchar c) {
  if (c == u'/') return u'\\';
  return (c >= u'a' && c <= u'z') ? static_cast<wchar>(c - 0x20) : c;
}

// Whether the path is reachable; when not, the last error says so, as the
// calls refused in its place would have.
bool Reachable(const wchar* path) {
  if (!ExeIoIsUnreachable(path)) return true;
  OsSetLastError(OsPathIsSeparator(path[0]) && OsPathIsSeparator(path[1])
                     ? OS_ERROR_INVALID_NAME
                     : OS_ERROR_FILENAME_EXCED_RANGE);
  return false;
}

}  // namespace

bool ExeIoIsFullPath(const wchar* path) {
  // Paths carry either separator, so '/' and '\' count as equal.
  wchar full[OS_MAX_PATH];
  if (!OsGetFullPath(full, path, OS_MAX_PATH)) return false;
  size_t i = 0;
  for (; path[i] && full[i]; ++i) {
    if (Fold(path[i]) != Fold(full[i])) return false;
  }
  return path[i] == full[i];
}

bool ExeIoIsUnreachable(const wchar* path) {
  if (OsPathIsSeparator(path[0]) && OsPathIsSeparator(path[1])) return true;
  size_t length = 0;
  while (length < OS_MAX_PATH && path[length]) ++length;
  return length >= OS_MAX_PATH;
}

bool ExeIoPosixPath(const wchar* path, char* out, size_t size) {
  // A server share would read as a local path from the root.
  if (ExeIoIsUnreachable(path)) return false;
  return OsPathToPosix(path, out, size);
}

bool ExeIoDeletePath(const wchar* path) { return Reachable(path) && OsDeleteFile(path); }

bool ExeIoReplacePath(const wchar* from, const wchar* to) {
  return Reachable(from) && Reachable(to) && OsReplaceFile(from, to);
}
