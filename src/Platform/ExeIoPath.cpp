// System paths at the point where the file procedures reach the system.
#include "Platform/ExeIoInternal.h"

#include "Platform/OsDirApi.h"
#include "Platform/OsPathApi.h"

namespace {

wchar Fold(wchar c) {
  if (c == u'/') return u'\\';
  return (c >= u'a' && c <= u'z') ? static_cast<wchar>(c - 0x20) : c;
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

bool ExeIoDeletePath(const wchar* path) { return !ExeIoIsUnreachable(path) && OsDeleteFile(path); }

bool ExeIoReplacePath(const wchar* from, const wchar* to) {
  return !ExeIoIsUnreachable(from) && !ExeIoIsUnreachable(to) && OsReplaceFile(from, to);
}
