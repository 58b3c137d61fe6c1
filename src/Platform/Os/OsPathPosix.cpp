// The one place where a system path becomes a POSIX path, and back.
#include "Platform/Os/OsPathApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/StrApi.h"
#include "Platform/Os/OsPathInternal.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace {

// Set at start-up or by a test before other threads use paths.
char s_driveRoot[OS_POSIX_PATH_MAX] = "/";

// One code point from UTF-8. Not the string module's decoder: there a bad
// byte becomes U+FFFD, here it stands for itself, so that two broken names
// still compare byte by byte.
uint32_t NextCodePoint(const unsigned char*& p) {
  uint32_t c = *p++;
  int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  if (!more || c >= 0xF8) return c;
  uint32_t v = c & (0x3F >> more);
  for (int i = 0; i < more; ++i) {
    if ((*p & 0xC0) != 0x80) return c | 0x80000000u;
    v = (v << 6) | (*p++ & 0x3F);
  }
  return v;
}

bool NamesEqualIgnoringCase(const char* a, const char* b, size_t lenB) {
  const unsigned char* pa = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* pb = reinterpret_cast<const unsigned char*>(b);
  const unsigned char* endB = pb + lenB;
  while (*pa && pb < endB)
    if (OsPathFold(NextCodePoint(pa)) != OsPathFold(NextCodePoint(pb))) return false;
  return !*pa && pb == endB;
}

// Replaces, component by component, each name that does not exist with its
// exact case by the folder's entry that matches it ignoring case (the
// smallest such name when several do). Stops at the first component that
// exists in no case: it and the rest stay as given.
void ResolveCase(char* path, size_t size) {
  char resolved[OS_POSIX_PATH_MAX];
  size_t pos = 0;
  const char* p = path;
  if (*p == '/') {
    resolved[pos++] = '/';
    while (*p == '/') ++p;
  }
  bool lookup = true;
  while (*p) {
    const char* name = p;
    while (*p && *p != '/') ++p;
    size_t len = size_t(p - name);
    const bool trailingSlash = *p == '/';
    while (*p == '/') ++p;
    if (pos + len + 2 > sizeof(resolved)) return;
    const size_t dirLen = pos;
    memcpy(resolved + pos, name, len);
    resolved[pos + len] = 0;
    struct stat st;
    const bool dotName = (len == 1 && name[0] == '.') || (len == 2 && name[0] == '.' && name[1] == '.');
    if (lookup && !dotName && lstat(resolved, &st) != 0 && errno == ENOENT) {
      char dirPath[OS_POSIX_PATH_MAX];
      if (dirLen == 0) {
        strcpy(dirPath, ".");
      } else {
        memcpy(dirPath, resolved, dirLen);
        dirPath[dirLen] = 0;
      }
      char best[256] = "";
      if (DIR* d = opendir(dirPath)) {
        while (dirent* e = readdir(d)) {
          if (strlen(e->d_name) == len && NamesEqualIgnoringCase(e->d_name, name, len) &&
              (!best[0] || strcmp(e->d_name, best) < 0))
            strcpy(best, e->d_name);
        }
        closedir(d);
      }
      if (best[0]) memcpy(resolved + pos, best, len);
      else lookup = false;
    }
    pos += len;
    if (trailingSlash) resolved[pos++] = '/';
  }
  resolved[pos] = 0;
  if (pos < size) memcpy(path, resolved, pos + 1);
}

wchar s_exePathOverride[OS_MAX_PATH];

}  // namespace

bool OsPathToPosix(const wchar* path, char* out, size_t size) {
  EDASSERT(path && out && size > 0);
  size_t pos = 0;
  const wchar* p = path;
  if (OsPathIsDriveLetter(p[0]) && p[1] == u':') {
    size_t rootLen = strlen(s_driveRoot);
    while (rootLen > 1 && s_driveRoot[rootLen - 1] == '/') --rootLen;
    if (rootLen + 1 >= size) return false;
    memcpy(out, s_driveRoot, rootLen);
    pos = rootLen;
    if (out[pos - 1] != '/') out[pos++] = '/';
    p += 2;
    while (OsPathIsSeparator(*p)) ++p;
  }
  if (pos + StrUtf8Size(p) > size) {
    out[0] = 0;
    return false;
  }
  StrUtf16ToUtf8(out + pos, p, size - pos);
  for (char* c = out + pos; *c; ++c)
    if (*c == '\\') *c = '/';
  if (!out[0]) return true;
  struct stat st;
  if (lstat(out, &st) == 0 || (errno != ENOENT && errno != ENOTDIR)) return true;
  ResolveCase(out, size);
  return true;
}

bool OsPathFromPosix(const char* posix, wchar* out, int size) {
  EDASSERT(posix && out && size > 0);
  out[0] = 0;
  if (strlen(posix) >= OS_POSIX_PATH_MAX) return false;
  wchar wide[OS_POSIX_PATH_MAX];
  const size_t n = StrUtf8ToUtf16(wide, posix, OS_POSIX_PATH_MAX);
  if (n >= size_t(size)) return false;
  for (size_t i = 0; i <= n; ++i) out[i] = wide[i] == u'/' ? u'\\' : wide[i];
  return true;
}

void OsPathSetDriveRoot(const char* root) {
  if (!root || !*root) root = "/";
  EDASSERT(strlen(root) < sizeof(s_driveRoot));
  strcpy(s_driveRoot, root);
}

void OsSetExePathForTest(const wchar* path) {
  EDASSERT(!path || StrLenW(path) < size_t(OS_MAX_PATH));
  StrCopyW(s_exePathOverride, path ? path : u"", OS_MAX_PATH);
}

// The seam's path, or null when the real program file is asked for.
const wchar* OsExePathOverride() {
  return s_exePathOverride[0] ? s_exePathOverride : nullptr;
}

void OsPathForLog(const wchar* path, char* out, size_t size) {
  StrUtf16ToUtf8(out, path, size);
}
