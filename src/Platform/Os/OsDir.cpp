// Files and folders by system path, on POSIX calls. Every path goes through
// OsPathToPosix; failures set the last error with the system's numbers.
#include "Platform/Os/OsDirApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Host/Shell/HostShellApi.h"
#include "Platform/Os/OsErrorApi.h"
#include "Platform/Os/OsPathInternal.h"
#include "Platform/PlatformLogInternal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using PosixPath = char[OS_POSIX_PATH_MAX];

// PosixPath is taken by reference so that sizeof(out) is the array's full capacity and not the
// size of a pointer. Any conversion that OsPathToPosix refuses is reported as a name that is too
// long.
bool OsDirToPosix(const wchar* path, PosixPath& out) {
  if (OsPathToPosix(path, out, sizeof(out))) return true;
  OsSetLastError(OS_ERROR_FILENAME_EXCED_RANGE);
  return false;
}

// The error for a failed call on a path: a missing file is "file not found"
// when its folder exists and "path not found" when the folder is missing too.
void SetPathError(int err, const char* posix) {
  // The stat call below overwrites errno, so the whole function works from the `err` the caller
  // passed and never reads errno itself.
  uint32_t error = OsErrorFromErrno(err);
  if (err == ENOENT) {
    char parent[OS_POSIX_PATH_MAX];
    // Trailing slashes go first, then the last component: "/a/b/" becomes "/a/". A bare name such
    // as "b" leaves a length of 0, and the error then stays "file not found" without a check.
    size_t len = strlen(posix);
    while (len > 1 && posix[len - 1] == '/') --len;
    while (len && posix[len - 1] != '/') --len;
    memcpy(parent, posix, len);
    parent[len] = 0;
    struct stat st;
    if (len && (stat(parent, &st) != 0 || !S_ISDIR(st.st_mode))) error = OS_ERROR_PATH_NOT_FOUND;
  }
  OsSetLastError(error);
}

// True for exactly "." and "..", so a name like "..." or ".x" is an ordinary one. Each test runs
// only when the unit before it was a dot, so nothing past the terminator is read.
bool IsDotName(const wchar* name) {
  return name[0] == u'.' && (!name[1] || (name[1] == u'.' && !name[2]));
}

// Unix time 0 gives 116444736000000000; one second and 250 ns later gives 116444736010000002,
// because the division drops what is below a whole tick.
uint64_t FileTimeFrom(const timespec& t) {
  // 100 ns ticks from 1601 to 1970.
  constexpr int64_t kEpochDelta = 11644473600LL;
  int64_t secs = int64_t(t.tv_sec) + kEpochDelta;
  // A time before 1601 would wrap to a huge unsigned value, so it becomes 0.
  if (secs < 0) return 0;
  return uint64_t(secs) * 10000000u + uint64_t(t.tv_nsec) / 100u;
}

// Attributes from lstat of the entry (and stat of a link's target).
uint32_t AttributesOf(const char* posix, const struct stat& lst, struct stat* target) {
  uint32_t attributes = 0;
  // For a link, the folder and read-only bits describe the target, while the reparse bit still
  // marks the entry as a link. A link whose target is missing keeps its own lstat data. FindIn and
  // OsPathRemoveDirs need both bits together to recognise a link to a folder.
  struct stat st = lst;
  if (S_ISLNK(lst.st_mode)) {
    attributes |= OS_FILE_ATTRIBUTE_REPARSE_POINT;
    struct stat followed;
    if (stat(posix, &followed) == 0) st = followed;
  }
  if (S_ISDIR(st.st_mode)) attributes |= OS_FILE_ATTRIBUTE_DIRECTORY;
  // Only the owner's write bit decides read-only; group and other bits play no part.
  if (!(st.st_mode & S_IWUSR)) attributes |= OS_FILE_ATTRIBUTE_READONLY;
  const char* name = strrchr(posix, '/');
  name = name ? name + 1 : posix;
  // A leading dot means hidden, except for "." and ".." themselves. A path that ends in '/' has an
  // empty last name here and is not hidden.
  if (name[0] == '.' && name[1] && !(name[1] == '.' && !name[2])) attributes |= OS_FILE_ATTRIBUTE_HIDDEN;
  // NORMAL stands alone: it is set only when no other attribute applies.
  if (!attributes) attributes = OS_FILE_ATTRIBUTE_NORMAL;
  if (target) *target = st;
  return attributes;
}

// Copies the text only if it fits with its terminator. Four units into a size of 4 return 5 and
// leave the buffer as it was; into a size of 5 they return 4. A result of at least `size`
// therefore means that nothing was written.
int CopyOut(const wchar* text, int size, wchar* buffer) {
  const int n = int(StrLenW(text));
  if (n >= size) return n + 1;
  memcpy(buffer, text, (size_t(n) + 1) * sizeof(wchar));
  return n;
}

// The absolute form of a path into `out` (capacity `cap` units with the
// terminator): length, or -1 with the last error set.
int FullPath(const wchar* name, wchar* out, size_t cap) {
  // An empty name is refused here, which also lets the trailing-separator test further down read
  // name[nameLen - 1].
  if (!*name) {
    OsSetLastError(OS_ERROR_INVALID_NAME);
    return -1;
  }
  wchar joined[OS_POSIX_PATH_MAX];
  const wchar* rest = name;
  size_t pos = 0;
  size_t keep;  // the root that ".." never removes
  bool tooLong = false;
  auto put = [&](wchar c) {
    // One unit is held back at all times, so the terminator written at the end has a place even
    // after an overflow.
    if (pos + 1 < cap) out[pos++] = c;
    else tooLong = true;
  };
  if (OsPathIsSeparator(name[0]) && OsPathIsSeparator(name[1])) {
    const wchar* root = OsPathSkipUncRoot(name);
    put(u'\\');
    put(u'\\');
    // The server and share part is copied as it stands, with separators turned into '\'. A ".."
    // after it cannot climb above the share.
    for (const wchar* p = name + 2; p < root; ++p) put(OsPathIsSeparator(*p) ? u'\\' : *p);
    put(u'\\');
    keep = pos;
    rest = root;
  } else if (name[0] && name[1] == u':') {
    // The current folder is not consulted for a path with a drive: "C:x" gives the same result as
    // "C:\x".
    put(name[0]);
    put(u':');
    put(u'\\');
    keep = pos;
    rest = name + 2;
  } else {
    put(u'\\');
    keep = pos;
    // A leading separator already makes the path absolute; only a path without one is put behind
    // the current folder.
    if (!OsPathIsSeparator(name[0])) {
      char cwd[OS_POSIX_PATH_MAX];
      if (!getcwd(cwd, sizeof(cwd))) {
        OsSetLastError(OsErrorFromErrno(errno));
        return -1;
      }
      if (!OsPathFromPosix(cwd, joined, OS_POSIX_PATH_MAX)) {
        OsSetLastError(OS_ERROR_FILENAME_EXCED_RANGE);
        return -1;
      }
      size_t n = StrLenW(joined);
      const size_t nameLen = StrLenW(name);
      // The 1 is the joining separator, and >= leaves room for the terminator as well.
      if (n + 1 + nameLen >= size_t(OS_POSIX_PATH_MAX)) {
        OsSetLastError(OS_ERROR_FILENAME_EXCED_RANGE);
        return -1;
      }
      joined[n++] = u'\\';
      memcpy(joined + n, name, (nameLen + 1) * sizeof(wchar));
      // The current folder and the name pass through the same loop below, so ".." in the name can
      // climb out of the current folder.
      rest = joined;
    }
  }
  const size_t nameLen = StrLenW(name);
  const bool trailing = OsPathIsSeparator(name[nameLen - 1]);
  // Each component is written with a separator behind it. "C:\a\..\b\" starts as "C:\" with keep
  // 3, grows to "C:\a\", falls back to "C:\" at the "..", and ends as "C:\b\". Runs of separators
  // count as one.
  for (const wchar* p = rest; *p;) {
    if (tooLong) break;  // refused below
    while (OsPathIsSeparator(*p)) ++p;
    if (!*p) break;
    const wchar* c = p;
    while (*p && !OsPathIsSeparator(*p)) ++p;
    const size_t len = size_t(p - c);
    if (len == 1 && c[0] == u'.') continue;
    if (len == 2 && c[0] == u'.' && c[1] == u'.') {
      // At the root, ".." has nothing to remove and is dropped without an error.
      if (pos > keep) {
        pos -= 1;  // the separator after the last component
        while (pos > keep && out[pos - 1] != u'\\') --pos;
      }
      continue;
    }
    for (size_t k = 0; k < len; ++k) put(c[k]);
    put(u'\\');
  }
  // The root keeps its separator; other paths end in one only when asked.
  if (!trailing && pos > keep) --pos;
  if (tooLong) {
    OsSetLastError(OS_ERROR_FILENAME_EXCED_RANGE);
    return -1;
  }
  out[pos] = 0;
  return int(pos);
}

// Runs a POSIX call that returns 0 on success on the path; false and the last
// error on failure.
template <typename Call>
bool PosixCall(const wchar* path, Call call) {
  EDASSERT(path);
  PosixPath posix;
  if (!OsDirToPosix(path, posix)) return false;
  if (call(static_cast<const char*>(posix)) == 0) return true;
  // errno is read straight after the failed call, before anything else can change it.
  SetPathError(errno, posix);
  return false;
}

bool ReadExePosix(PosixPath& out) {
  // readlink does not terminate its output, so one byte is kept free and the terminator is written
  // by hand.
  ssize_t n = readlink("/proc/self/exe", out, sizeof(out) - 1);
  if (n <= 0) {
    OsSetLastError(OsErrorFromErrno(errno));
    return false;
  }
  out[n] = 0;
  return true;
}

}  // namespace

// -- Thin calls ---------------------------------------------------------------

int OsGetModuleFileName(void* module, wchar* buffer, int size) {
  EDASSERT(buffer && size > 0);
  // Emptied first, so that the early failure returns leave an empty string behind.
  buffer[0] = 0;
  // The override stands in for the program's own path only; a given module is still looked up.
  if (!module && OsExePathOverride()) {
    int n = CopyOut(OsExePathOverride(), size, buffer);
    // CopyOut's "needed size" is turned into 0 here, since this function reports a path that does
    // not fit as a failure.
    return n < size ? n : 0;
  }
  PosixPath posix;
  if (module) {
    // `module` is a handle from dlopen. The loader's link map belongs to the loader and is only
    // read here.
    link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map) {
      OsSetLastError(OS_ERROR_INVALID_HANDLE);
      return 0;
    }
    // The loader gives the main program an empty name in its link map, so that case falls through
    // to /proc/self/exe.
    if (map->l_name && map->l_name[0]) {
      if (strlen(map->l_name) >= sizeof(posix)) {
        OsSetLastError(OS_ERROR_FILENAME_EXCED_RANGE);
        return 0;
      }
      strcpy(posix, map->l_name);
    } else if (!ReadExePosix(posix)) {
      return 0;
    }
  } else if (!ReadExePosix(posix)) {
    return 0;
  }
  if (!OsPathFromPosix(posix, buffer, size)) {
    OsSetLastError(OS_ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return int(StrLenW(buffer));
}

int OsGetFullPathName(const wchar* name, int size, wchar* buffer, wchar** filePart) {
  EDASSERT(name && buffer);
  wchar work[OS_POSIX_PATH_MAX];
  // The path is built in `work` first, so a buffer that is too small stays untouched, and
  // *filePart is then not written either.
  int n = FullPath(name, work, OS_POSIX_PATH_MAX);
  if (n < 0) return 0;
  if (n >= size) return n + 1;
  memcpy(buffer, work, (size_t(n) + 1) * sizeof(wchar));
  if (filePart) {
    // Taken as an offset from `buffer`, so the caller gets a writable pointer into its own buffer
    // and not into `work`.
    wchar* part = buffer + (OsPathFindName(buffer) - buffer);
    *filePart = *part ? part : nullptr;
  }
  return n;
}

int OsGetTempPath(int size, wchar* buffer) {
  EDASSERT(buffer);
  const char* dir = getenv("TMPDIR");
  // A TMPDIR that is not absolute would depend on the current folder, so it is ignored like an
  // unset one.
  if (!dir || dir[0] != '/') dir = "/tmp";
  wchar work[OS_POSIX_PATH_MAX];
  // The limit is one unit short of the array, which leaves room for the separator added below.
  if (!OsPathFromPosix(dir, work, OS_POSIX_PATH_MAX - 1)) {
    OsSetLastError(OS_ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  size_t n = StrLenW(work);
  // The separator overwrites the old terminator, so a new one has to follow it. A path that
  // already ends in '\' is left alone.
  if (!n || work[n - 1] != u'\\') work[n++] = u'\\', work[n] = 0;
  return CopyOut(work, size, buffer);
}

int OsGetPersonalFolder(int size, wchar* buffer) {
  EDASSERT(buffer);
  EDASSERT(size >= OS_MAX_PATH);
  buffer[0] = 0;
  const char* home = getenv("HOME");
  if (!home || home[0] != '/') {
    OsSetLastError(OS_ERROR_PATH_NOT_FOUND);
    return 0;
  }
  PosixPath posix;
  // snprintf returns the length it wanted to write, so a value of at least the buffer's size means
  // the path was cut.
  if (snprintf(posix, sizeof(posix), "%s/Documents", home) >= int(sizeof(posix))) {
    OsSetLastError(OS_ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  // Only the last level is created; a missing home folder fails with "path not found". EEXIST is
  // the usual case once the folder has been made.
  if (mkdir(posix, 0777) != 0 && errno != EEXIST) {
    SetPathError(errno, posix);
    return 0;
  }
  if (!OsPathFromPosix(posix, buffer, size)) {
    OsSetLastError(OS_ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return int(StrLenW(buffer));
}

int OsGetCurrentDirectory(int size, wchar* buffer) {
  EDASSERT(buffer);
  char cwd[OS_POSIX_PATH_MAX];
  if (!getcwd(cwd, sizeof(cwd))) {
    OsSetLastError(OsErrorFromErrno(errno));
    return 0;
  }
  wchar work[OS_POSIX_PATH_MAX];
  if (!OsPathFromPosix(cwd, work, OS_POSIX_PATH_MAX)) {
    OsSetLastError(OS_ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  return CopyOut(work, size, buffer);
}

// The current folder belongs to the whole process: a change here alters how FullPath resolves
// relative names in every thread.
bool OsSetCurrentDirectory(const wchar* path) {
  return PosixCall(path, [](const char* p) { return chdir(p); });
}

// Creates one level only, with a mode narrowed by the process's umask. OsPathCreateDirs tells its
// cases apart by the last error left here.
bool OsCreateDirectory(const wchar* path) {
  return PosixCall(path, [](const char* p) { return mkdir(p, 0777); });
}

// rmdir refuses a folder that still has entries. OsPathRemoveDirs relies on this to stop at the
// first parent in use.
bool OsRemoveDirectory(const wchar* path) {
  return PosixCall(path, [](const char* p) { return rmdir(p); });
}

uint32_t OsGetFileAttributes(const wchar* path) {
  EDASSERT(path);
  PosixPath posix;
  if (!OsDirToPosix(path, posix)) return OS_INVALID_FILE_ATTRIBUTES;
  struct stat st;
  // lstat, so that a link with a missing target still has attributes.
  if (lstat(posix, &st) != 0) {
    SetPathError(errno, posix);
    return OS_INVALID_FILE_ATTRIBUTES;
  }
  return AttributesOf(posix, st, nullptr);
}

bool OsSetFileAttributes(const wchar* path, uint32_t attributes) {
  EDASSERT(path);
  PosixPath posix;
  if (!OsDirToPosix(path, posix)) return false;
  struct stat st;
  // stat follows links, as chmod does, so the mode compared and the mode changed belong to the
  // same file.
  if (stat(posix, &st) != 0) {
    SetPathError(errno, posix);
    return false;
  }
  // Setting read-only clears all three write bits, while clearing it gives back only the owner's:
  // 0664 becomes 0444 and then 0644.
  mode_t mode = st.st_mode & 07777;
  if (attributes & OS_FILE_ATTRIBUTE_READONLY) mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
  else mode |= S_IWUSR;
  // An unchanged mode skips chmod, so a request that alters nothing succeeds even on a file the
  // caller does not own.
  if (mode == (st.st_mode & 07777) || chmod(posix, mode) == 0) return true;
  SetPathError(errno, posix);
  return false;
}

bool OsDeleteFile(const wchar* path) {
  EDASSERT(path);
  PosixPath posix;
  if (!OsDirToPosix(path, posix)) return false;
  struct stat st;
  // lstat does not follow links, so a link to a folder is deleted like a file. When lstat itself
  // fails, unlink below runs into the same problem and reports it.
  if (lstat(posix, &st) == 0 && S_ISDIR(st.st_mode)) {
    OsSetLastError(OS_ERROR_ACCESS_DENIED);
    return false;
  }
  if (unlink(posix) == 0) return true;
  SetPathError(errno, posix);
  return false;
}

bool OsMoveFile(const wchar* from, const wchar* to) {
  EDASSERT(from && to);
  PosixPath src, dst;
  if (!OsDirToPosix(from, src) || !OsDirToPosix(to, dst)) return false;
  // The kernel checks for the target and renames in one step, so a file that appears at the last
  // moment is not overwritten.
  if (renameat2(AT_FDCWD, src, AT_FDCWD, dst, RENAME_NOREPLACE) == 0) return true;
  if (errno == EINVAL || errno == ENOSYS) {
    // A file system without the no-replace rename: check, then rename.
    struct stat st;
    // lstat makes a link with a missing target count as an existing name too.
    if (lstat(dst, &st) == 0) {
      OsSetLastError(OS_ERROR_ALREADY_EXISTS);
      return false;
    }
    if (rename(src, dst) == 0) return true;
  }
  SetPathError(errno, errno == EEXIST ? dst : src);
  return false;
}

bool OsReplaceFile(const wchar* from, const wchar* to) {
  EDASSERT(from && to);
  PosixPath src, dst;
  if (!OsDirToPosix(from, src) || !OsDirToPosix(to, dst)) return false;
  struct stat st;
  // lstat looks at the name itself: stat would follow a symbolic link and hide the case refused
  // below.
  if (lstat(dst, &st) == 0) {
    // A file with other names would lose them to the move: they would keep
    // the old contents.
    if (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode) || st.st_nlink > 1) {
      OsSetLastError(OS_ERROR_ACCESS_DENIED);
      return false;
    }
    // The owner first: a change of owner clears the set-id bits of the mode.
    // Only the superuser may give a file away; anyone else keeps their own
    // (not a failure: the file is the caller's, as any file they write) but
    // may still give it the old group when they belong to it.
    if (chown(src, st.st_uid, st.st_gid) != 0 && chown(src, uid_t(-1), st.st_gid) != 0) {
      // The caller's own group, likewise.
    }
    // The mode is set while the file still has its old name, so `to` never shows the new contents
    // with the wrong permissions.
    if (chmod(src, st.st_mode & 07777) != 0) {
      SetPathError(errno, src);
      return false;
    }
  } else if (errno != ENOENT) {
    // Only a missing target means there is nothing to preserve. After any other error the target's
    // state is unknown, so the move is not tried.
    SetPathError(errno, dst);
    return false;
  }
  // The host's one move-and-flush, shared with every whole-file write.
  if (!HostShellMoveOver(src, dst)) {
    SetPathError(errno, dst);  // a missing folder on the way to either is "path not found"
    return false;
  }
  return true;
}

int OsCreateFile(const wchar* path, uint32_t access, uint32_t sharing, uint32_t disposition,
                 uint32_t flags) {
  EDASSERT(path);
  (void)sharing;
  (void)flags;
  // The descriptor is not passed on to programs started with exec.
  int oflags = O_CLOEXEC;
  const bool read = access & OS_GENERIC_READ, write = access & OS_GENERIC_WRITE;
  // With neither access bit set, the file is opened for reading.
  oflags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  switch (disposition) {
    // O_EXCL makes the call fail when the name exists, so two callers cannot both create the file.
    case OS_CREATE_NEW: oflags |= O_CREAT | O_EXCL; break;
    case OS_CREATE_ALWAYS: oflags |= O_CREAT | O_TRUNC; break;
    case OS_OPEN_EXISTING: break;
    case OS_OPEN_ALWAYS: oflags |= O_CREAT; break;
    case OS_TRUNCATE_EXISTING: oflags |= O_TRUNC; break;
    // An unknown disposition is refused before the path is touched.
    default:
      OsSetLastError(OS_ERROR_INVALID_PARAMETER);
      return -1;
  }
  PosixPath posix;
  if (!OsDirToPosix(path, posix)) return -1;
  int fd = open(posix, oflags, 0666);
  if (fd < 0) {
    // EEXIST comes from OS_CREATE_NEW, the one disposition that uses O_EXCL.
    if (errno == EEXIST) OsSetLastError(OS_ERROR_FILE_EXISTS);
    else SetPathError(errno, posix);
    return -1;
  }
  struct stat st;
  // POSIX lets a folder be opened for reading, so the type is checked on the open descriptor. This
  // looks at the very file that was opened, whatever the name refers to by now.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    // Folders are not opened as files.
    close(fd);
    OsSetLastError(OS_ERROR_ACCESS_DENIED);
    return -1;
  }
  return fd;
}

// -- Folder listings ----------------------------------------------------------

struct OsFindState {
  char* names;        // the matching names, each terminated
  // Offsets and not pointers, because the pool may move each time it grows.
  uint32_t* offsets;  // into names, sorted
  uint32_t count;
  // Index of the next entry to hand out; it only moves forward, up to `count`.
  uint32_t next;
  size_t dirLen;      // bytes of the folder prefix in path
  PosixPath path;     // folder prefix, then each entry's name
};

namespace {

// Wildcard match ignoring case: '*' any run, '?' any one character.
bool Matches(const wchar* pattern, const wchar* name) {
  // Only the latest '*' has to be remembered. With "*.txt" and "a.b.txt", the star first takes
  // nothing, then "a", where ".b" fails against ".t", then "a.b", where ".txt" fits to the end.
  const wchar* star = nullptr;
  const wchar* resume = nullptr;
  while (*name) {
    if (*pattern == u'*') {
      while (*pattern == u'*') ++pattern;
      // A star at the end of the pattern takes whatever is left of the name.
      if (!*pattern) return true;
      star = pattern;
      resume = name;
    } else if (*pattern == u'?' || (*pattern && OsPathCharsEqual(*pattern, *name))) {
      ++pattern;
      ++name;
    } else if (star) {
      // On a mismatch the last star takes one more unit, and the rest of the pattern is tried
      // again from there.
      pattern = star;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == u'*') ++pattern;
  // The name is used up, so what remains of the pattern may only be stars: "a*" matches "a", but
  // "a?" does not.
  return !*pattern;
}

// Compares folded units first. Names that differ only in case, such as "A" and "a", are then
// ordered by their bytes, so the listing does not depend on the order in which readdir delivered
// them.
bool NameLess(const char* a, const char* b) {
  wchar wa[OS_MAX_PATH], wb[OS_MAX_PATH];
  StrUtf8ToUtf16(wa, a, OS_MAX_PATH);
  StrUtf8ToUtf16(wb, b, OS_MAX_PATH);
  for (size_t i = 0;; ++i) {
    uint32_t ca = OsPathFold(wa[i]), cb = OsPathFold(wb[i]);
    if (ca != cb) return ca < cb;
    if (!ca) return strcmp(a, b) < 0;
  }
}

bool FillFindData(OsFindState* state, OsFindData* data) {
  // The index moves on before anything can fail, so an entry that cannot be reported is skipped
  // and the loop in OsFindNextFile always ends.
  const char* name = state->names + state->offsets[state->next++];
  size_t nameLen = strlen(name);
  if (state->dirLen + nameLen >= sizeof(state->path)) return false;
  // The folder prefix stays in place in `path`; each entry's name overwrites the one before it.
  memcpy(state->path + state->dirLen, name, nameLen + 1);
  struct stat lst, st;
  memset(data, 0, sizeof(*data));
  if (lstat(state->path, &lst) != 0) return false;  // gone since the listing
  // `st` receives the link target's data when there is one, so the times and size below are the
  // target's.
  data->attributes = AttributesOf(state->path, lst, &st);
  data->creationTime = FileTimeFrom(st.st_ctim);
  data->lastAccessTime = FileTimeFrom(st.st_atim);
  data->lastWriteTime = FileTimeFrom(st.st_mtim);
  data->size = S_ISDIR(st.st_mode) ? 0 : uint64_t(st.st_size);
  StrUtf8ToUtf16(data->name, name, OS_MAX_PATH);
  return true;
}

}  // namespace

OsFindHandle OsFindFirstFile(const wchar* pattern, OsFindData* data) {
  EDASSERT(pattern && data);
  const wchar* namePattern = OsPathFindName(pattern);
  wchar dir[OS_MAX_PATH];
  // Everything before the last component, its separator included, is the folder; wildcards are
  // matched against the last component only.
  const size_t dirLen = size_t(namePattern - pattern);
  if (dirLen >= size_t(OS_MAX_PATH)) {
    OsSetLastError(OS_ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  memcpy(dir, pattern, dirLen * sizeof(wchar));
  dir[dirLen] = 0;
  // "*.*" names every entry, with or without a dot.
  if (namePattern[0] == u'*' && namePattern[1] == u'.' && namePattern[2] == u'*' && !namePattern[3])
    namePattern = u"*";

  // Zeroed memory gives null pools and zero counts, the state from which the growth code below and
  // OsFindClose start.
  OsFindState* state = static_cast<OsFindState*>(MEMALLOC(sizeof(OsFindState), MEM_FLAG_ZERO));
  // A pattern without a folder lists the current one.
  if (dirLen == 0) {
    strcpy(state->path, "./");
  } else if (!OsDirToPosix(dir, state->path)) {
    MemFree(state);
    return nullptr;
  }
  state->dirLen = strlen(state->path);
  if (state->path[state->dirLen - 1] != '/') {
    // A folder that fills the path leaves no room for its separator.
    if (state->dirLen + 1 >= sizeof(state->path)) {
      MemFree(state);
      OsSetLastError(OS_ERROR_FILENAME_EXCED_RANGE);
      return nullptr;
    }
    state->path[state->dirLen++] = '/';
  }
  state->path[state->dirLen] = 0;

  DIR* d = opendir(state->path);
  if (!d) {
    // errno is saved before the calls below can change it. A folder part that names a file also
    // counts as "path not found".
    const int err = errno;
    OsSetLastError(err == ENOENT || err == ENOTDIR ? OS_ERROR_PATH_NOT_FOUND : OsErrorFromErrno(err));
    MemFree(state);
    return nullptr;
  }
  size_t poolSize = 0, poolCap = 0;
  uint32_t offsetCap = 0;
  // The whole folder is read before the first entry is returned, so no directory descriptor stays
  // open between calls and files created later do not appear in the listing.
  while (dirent* e = readdir(d)) {
    wchar wide[OS_MAX_PATH];
    StrUtf8ToUtf16(wide, e->d_name, OS_MAX_PATH);
    if (!Matches(namePattern, wide)) continue;
    const size_t len = strlen(e->d_name) + 1;
    if (poolSize + len > poolCap) {
      // A first name of 6 bytes with its terminator gives a pool of 1030 bytes; each later step at
      // least doubles it, which keeps copying low in large folders.
      poolCap = std::max(poolCap * 2, poolSize + len + 1024);
      state->names = static_cast<char*>(MEMREALLOC(state->names, poolCap, 0));
    }
    if (state->count == offsetCap) {
      offsetCap = std::max(offsetCap * 2, 64u);
      state->offsets = static_cast<uint32_t*>(MEMREALLOC(state->offsets, offsetCap * sizeof(uint32_t), 0));
    }
    memcpy(state->names + poolSize, e->d_name, len);
    state->offsets[state->count++] = uint32_t(poolSize);
    poolSize += len;
  }
  closedir(d);
  const char* names = state->names;
  // Sorted only now that the pool has stopped moving, since the comparison reads names through a
  // fixed base pointer.
  std::sort(state->offsets, state->offsets + state->count,
            [names](uint32_t a, uint32_t b) { return NameLess(names + a, names + b); });
  // The first entry takes the same path as the later ones. On success the caller owns the state
  // and must pass it to OsFindClose.
  if (OsFindNextFile(state, data)) return state;
  OsFindClose(state);
  // Set last, because OsFindNextFile has just left "no more files" behind.
  OsSetLastError(OS_ERROR_FILE_NOT_FOUND);
  return nullptr;
}

bool OsFindNextFile(OsFindHandle state, OsFindData* data) {
  EDASSERT(state && data);
  // Entries that were deleted after the listing was read are passed over, not reported as the end.
  while (state->next < state->count)
    if (FillFindData(state, data)) return true;
  OsSetLastError(OS_ERROR_NO_MORE_FILES);
  return false;
}

// Null is accepted. The two pools go before the state that holds their pointers, and the handle is
// dead afterwards.
void OsFindClose(OsFindHandle state) {
  if (!state) return;
  MemFree(state->names);
  MemFree(state->offsets);
  MemFree(state);
}

// -- Paths, folders and disk space -------------------------------------------

void GetModuleName(void* module, wchar* buffer, int size) {
  EDASSERT(buffer);
  EDASSERT(size > 0);
  wchar raw[OS_MAX_PATH];
  if (!OsGetModuleFileName(module, raw, OS_MAX_PATH)) {
    buffer[0] = 0;
    PLATFORM_LOG(2, "GetModuleName() failed %#x", OsGetLastError());
    return;
  }
  // OsGetFullPath empties the buffer itself when it fails, so only the log line is left to do
  // here.
  if (!OsGetFullPath(buffer, raw, size)) {
    PLATFORM_LOG(2, "GetFullPathName() failed %#x", OsGetLastError());
  }
}

void OsGetExePath(wchar* buffer, int size) {
  GetModuleName(nullptr, buffer, size);
}

int OsGetFullPath(wchar* out, const wchar* path, int size) {
  EDASSERT(out && path);
  EDASSERT(size > 0);
  wchar work[OS_POSIX_PATH_MAX];
  // The result is built in `work` and copied at the end, which is what lets `out` and `path` be
  // the same buffer.
  int n = FullPath(path, work, OS_POSIX_PATH_MAX);
  // A length equal to `size` is refused too, as the terminator would not fit. FullPath has already
  // set the last error for a negative result.
  if (n <= 0 || n >= size) {
    if (n >= size) OsSetLastError(OS_ERROR_INSUFFICIENT_BUFFER);
    out[0] = 0;
    return 0;
  }
  memcpy(out, work, (size_t(n) + 1) * sizeof(wchar));
  return 1;
}

int OsGetFullPathFrom(wchar* out, const wchar* path, int size, const wchar* directory) {
  EDASSERT(out && path && directory);
  EDASSERT(size > 0);
  // The folder must be one the process could enter; the process's current
  // folder itself is left alone, so other threads never see it change.
  wchar dir[OS_MAX_PATH];
  PosixPath posix;
  struct stat st;
  // The order matters: each test uses what the one before it filled in. X_OK on a folder is the
  // search right that chdir would need.
  if (!OsGetFullPath(dir, directory, OS_MAX_PATH) || !OsDirToPosix(dir, posix) ||
      stat(posix, &st) != 0 || !S_ISDIR(st.st_mode) || access(posix, X_OK) != 0) {
    out[0] = 0;
    return 0;
  }
  // An absolute path does not use the folder, yet the call has already failed by now if the folder
  // cannot be entered.
  if (!OsPathIsRelative(path)) return OsGetFullPath(out, path, size);
  wchar joined[OS_POSIX_PATH_MAX];
  const size_t dirLen = StrLenW(dir), pathLen = StrLenW(path);
  if (dirLen + 1 + pathLen >= size_t(OS_POSIX_PATH_MAX)) {
    out[0] = 0;
    return 0;
  }
  memcpy(joined, dir, dirLen * sizeof(wchar));
  size_t n = dirLen;
  // A root folder already ends in its separator, and a second one is not added.
  if (!OsPathIsSeparator(joined[n - 1])) joined[n++] = u'\\';
  memcpy(joined + n, path, (pathLen + 1) * sizeof(wchar));
  return OsGetFullPath(out, joined, size);
}

void GetDir(wchar* buffer, int size) {
  EDASSERT(buffer);
  EDASSERT(size > 0);
  int n = OsGetCurrentDirectory(size, buffer);
  // A buffer that is too small is no error for OsGetCurrentDirectory, which returns the size
  // needed, so the last error has to be set here before logging.
  if (n == 0 || n >= size) {
    if (n >= size) OsSetLastError(OS_ERROR_INSUFFICIENT_BUFFER);
    buffer[0] = 0;
    PLATFORM_LOG(2, "GetDir() failed %#x", OsGetLastError());
  }
}

int OsGetTempDir(wchar* buffer, int size) {
  EDASSERT(buffer);
  EDASSERT(size > 0);
  int n = OsGetTempPath(size, buffer);
  if (n > 0 && n < size) return n;
  // The buffer gets a path in this case too; only the 0 tells the caller that it is the fallback.
  PathMake(buffer, size, nullptr, u"C:\\temp\\", nullptr, nullptr);
  return 0;
}

void GetPersonalDir(wchar* buffer, int size) {
  EDASSERT(buffer);
  EDASSERT(size > 0);
  // OsGetPersonalFolder insists on OS_MAX_PATH units, so a local buffer of that size lets callers
  // pass a smaller one.
  wchar work[OS_MAX_PATH];
  int n = OsGetPersonalFolder(OS_MAX_PATH, work);
  if (n == 0 || n >= size) {
    if (n >= size) OsSetLastError(OS_ERROR_INSUFFICIENT_BUFFER);
    buffer[0] = 0;
    PLATFORM_LOG(2, "GetPersonalDir() failed %#x", OsGetLastError());
    return;
  }
  memcpy(buffer, work, (size_t(n) + 1) * sizeof(wchar));
}

int OsSetCurrentDir(const wchar* path) {
  return OsSetCurrentDirectory(path) ? 1 : 0;
}

int OsSetCurrentDirToExe() {
  wchar exe[OS_MAX_PATH];
  OsGetExePath(exe, OS_MAX_PATH);
  if (!exe[0]) return 0;
  // The cut comes after the separator, so a program in a root folder leaves the root and not an
  // empty path.
  exe[OsPathFindName(exe) - exe] = 0;
  return OsSetCurrentDir(exe);
}

namespace {

// The settings of one walk, passed unchanged to every level; only the folder differs. The pointers
// are borrowed from the caller for the length of the walk.
struct FindWalk {
  uint32_t flags;
  bool recurse;
  const wchar* namePattern;
  PathFoundProc found;
  void* user;
};

// Used both for reporting entries and for entering folders, so without PATH_FIND_HIDDEN everything
// below a hidden folder is left out as well.
bool Wanted(const OsFindData& fd, uint32_t flags) {
  if (IsDotName(fd.name)) return false;
  if ((fd.attributes & OS_FILE_ATTRIBUTE_HIDDEN) && !(flags & PATH_FIND_HIDDEN)) return false;
  if ((fd.attributes & OS_FILE_ATTRIBUTE_SYSTEM) && !(flags & PATH_FIND_SYSTEM)) return false;
  return true;
}

// Joins a folder (empty, or ending in a separator) and a name: false when the
// result does not fit the system's path limit.
bool JoinName(wchar* out, const wchar* dir, const wchar* name) {
  const size_t dirLen = StrLenW(dir), nameLen = StrLenW(name);
  // Checked before PathMake writes into `out`, whose size is taken to be OS_MAX_PATH.
  if (dirLen + nameLen + 1 >= size_t(OS_MAX_PATH)) return false;
  PathMake(out, OS_MAX_PATH, nullptr, dir, name, nullptr);
  return true;
}

// Works in two passes: the first reports the entries that match the pattern, the second lists
// every entry to find folders to enter. They are separate because a folder has to be searched even
// when its own name does not match: "*.txt" must still reach "docs".
void FindIn(const FindWalk& walk, const wchar* dir) {
  wchar pattern[OS_MAX_PATH];
  char logText[OS_MAX_PATH * 3];
  OsFindData fd;
  if (!JoinName(pattern, dir, walk.namePattern)) {
    OsPathForLog(dir, logText, sizeof(logText));
    PLATFORM_LOG(2, "PathFindFiles(%s) failed %#x", logText, OS_ERROR_FILENAME_EXCED_RANGE);
    return;
  }
  // Kept and put back, so that the ordinary "no more files" at the end of a listing does not
  // replace the caller's last error.
  const uint32_t lastError = OsGetLastError();
  if (OsFindHandle h = OsFindFirstFile(pattern, &fd)) {
    do {
      // In a do-while loop, `continue` goes to the condition, so OsFindNextFile still moves to the
      // next entry.
      if (!Wanted(fd, walk.flags)) continue;
      const bool isDir = fd.attributes & OS_FILE_ATTRIBUTE_DIRECTORY;
      // With neither PATH_FIND_DIRS nor PATH_FIND_FILES set, nothing is reported.
      if (!(walk.flags & (isDir ? PATH_FIND_DIRS : PATH_FIND_FILES))) continue;
      OsFoundFile entry;
      entry.kind = (isDir ? OS_FOUND_DIR : OS_FOUND_FILE) |
                   ((fd.attributes & OS_FILE_ATTRIBUTE_HIDDEN) ? OS_FOUND_HIDDEN : 0) |
                   ((fd.attributes & OS_FILE_ATTRIBUTE_SYSTEM) ? OS_FOUND_SYSTEM : 0);
      entry.size = fd.size;
      entry.lastWriteTime = fd.lastWriteTime;
      if (!JoinName(entry.path, dir, fd.name)) {
        OsPathForLog(fd.name, logText, sizeof(logText));
        PLATFORM_LOG(2, "PathFindFiles(%s) failed %#x", logText, OS_ERROR_FILENAME_EXCED_RANGE);
        continue;
      }
      // The entry lives on this stack frame and is valid only during the call. The callback may
      // create or delete files, since the listing was read beforehand.
      walk.found(entry, walk.user);
    } while (OsFindNextFile(h, &fd));
    OsFindClose(h);
  } else {
    const uint32_t error = OsGetLastError();
    // A folder without matches is normal, above all when recursing, so it is not logged.
    if (error != OS_ERROR_FILE_NOT_FOUND && error != OS_ERROR_PATH_NOT_FOUND) {
      OsPathForLog(pattern, logText, sizeof(logText));
      PLATFORM_LOG(2, "PathFindFiles(%s) failed %#x", logText, error);
    }
  }
  OsSetLastError(lastError);
  if (!walk.recurse) return;

  wchar all[OS_MAX_PATH];
  if (!JoinName(all, dir, u"*")) return;
  OsFindHandle h = OsFindFirstFile(all, &fd);
  if (!h) {
    OsSetLastError(lastError);
    return;
  }
  do {
    // Wanted also rejects "." and "..", which would otherwise send the walk into the same folder
    // or its parent again.
    if (!(fd.attributes & OS_FILE_ATTRIBUTE_DIRECTORY) || !Wanted(fd, walk.flags)) continue;
    // Links are listed but not entered: two links to a parent would
    // otherwise multiply the walk without end.
    if (fd.attributes & OS_FILE_ATTRIBUTE_REPARSE_POINT) continue;
    wchar sub[OS_MAX_PATH];
    if (!JoinName(sub, dir, fd.name)) continue;
    size_t n = StrLenW(sub);
    // Room for the separator and the terminator. The separator is required: JoinName puts the next
    // name directly behind the folder.
    if (n + 2 >= size_t(OS_MAX_PATH)) continue;
    sub[n] = u'\\';
    sub[n + 1] = 0;
    FindIn(walk, sub);
  } while (OsFindNextFile(h, &fd));
  OsFindClose(h);
  OsSetLastError(lastError);
}

}  // namespace

void PathFindFilesEach(const wchar* pattern, uint32_t flags, PathFoundProc found, void* user) {
  EDASSERT(pattern && found);
  const wchar* namePattern = OsPathFindName(pattern);
  wchar dir[OS_MAX_PATH];
  const size_t dirLen = size_t(namePattern - pattern);
  if (dirLen >= size_t(OS_MAX_PATH)) {
    char logText[OS_MAX_PATH * 3];
    OsPathForLog(pattern, logText, sizeof(logText));
    PLATFORM_LOG(2, "PathFindFiles(%s) failed %#x", logText, OS_ERROR_FILENAME_EXCED_RANGE);
    return;
  }
  memcpy(dir, pattern, dirLen * sizeof(wchar));
  dir[dirLen] = 0;
  bool doubleStar = false;
  // The stars stay in the name pattern, where Matches treats a run of them as one: "**.txt" finds
  // the same names as "*.txt", but at every level.
  for (const wchar* p = pattern; *p; ++p)
    if (p[0] == u'*' && p[1] == u'*') doubleStar = true;
  const FindWalk walk{flags, (flags & PATH_FIND_RECURSE) || doubleStar, namePattern, found, user};
  FindIn(walk, dir);
}

void PathFindFiles(Array<OsFoundFile>& list, const wchar* pattern, uint32_t flags) {
  if (list.Raw()->step < 64) list.Raw()->step = 64;
  // A lambda without captures converts to the plain function pointer, so the list has to travel
  // through `user`.
  PathFindFilesEach(
      pattern, flags,
      [](const OsFoundFile& entry, void* user) { static_cast<Array<OsFoundFile>*>(user)->Add(entry); }, &list);
}

namespace {

// Cuts trailing separators, but never the root's own.
void TrimTrailingSeparators(wchar* path) {
  // `min` is the length that must remain: 3 for "C:\", 1 for "\", and the whole root for a UNC
  // path. "C:\a\" becomes "C:\a", while "C:\" stays as it is.
  size_t n = StrLenW(path);
  const size_t root = size_t(OsPathSkipUncRoot(path) - path);
  size_t min = root;
  if (path[0] && path[1] == u':') min = 3;
  else if (OsPathIsSeparator(path[0]) && root == 0) min = 1;
  while (n > min && OsPathIsSeparator(path[n - 1])) path[--n] = 0;
}

// The full path of a folder to create or remove: the file name is dropped
// with OS_DIRS_HAS_FILE_NAME, and so are trailing separators.
bool FolderPath(const wchar* path, uint32_t flags, wchar* full) {
  if (!OsGetFullPath(full, path, OS_MAX_PATH)) return false;
  // "C:\a\b.txt" becomes "C:\a\" here and "C:\a" after the trim. The path is made absolute first,
  // so the name is cut from the resolved form.
  if (flags & OS_DIRS_HAS_FILE_NAME) full[OsPathFindName(full) - full] = 0;
  TrimTrailingSeparators(full);
  return full[0] != 0;
}

}  // namespace

uint32_t OsPathCreateDirs(const wchar* path, uint32_t flags) {
  EDASSERT(path);
  wchar full[OS_MAX_PATH];
  if (!FolderPath(path, flags, full)) {
    if (!(flags & OS_DIRS_SYSTEM_ERRORS)) return 1;
    const uint32_t error = OsGetLastError();
    return error ? error : OS_ERROR_INVALID_NAME;
  }
  if (flags & OS_DIRS_ALL_LEVELS) {
    // The leading separators and the first component are stepped over, so the path is never cut
    // down to an empty string.
    size_t i = 0;
    while (OsPathIsSeparator(full[i])) ++i;
    while (full[i] && !OsPathIsSeparator(full[i])) ++i;
    // For "\a\b\c" the loop creates "\a" and "\a\b", ending the string at each separator in turn
    // and then putting the separator back; the last level is left to the call after the loop.
    while (full[i]) {
      if (OsPathIsSeparator(full[i])) {
        const wchar saved = full[i];
        full[i] = 0;
        // The result is ignored because most levels usually exist already. If one could not be
        // made, the final call fails and reports it.
        OsCreateDirectory(full);
        full[i] = saved;
        while (OsPathIsSeparator(full[i + 1])) ++i;
      }
      ++i;
    }
  }
  if (OsCreateDirectory(full)) return 0;
  // Saved at once, because OsGetFileAttributes below may set the last error anew.
  const uint32_t error = OsGetLastError();
  if (flags & OS_DIRS_SYSTEM_ERRORS) {
    if (error != OS_ERROR_ALREADY_EXISTS) return error;
    const uint32_t attributes = OsGetFileAttributes(full);
    const bool isDir = attributes != OS_INVALID_FILE_ATTRIBUTES && (attributes & OS_FILE_ATTRIBUTE_DIRECTORY);
    // An existing folder is a success unless it had to be new; a file of that name keeps the
    // "already exists" error.
    return isDir && !(flags & OS_DIRS_MUST_BE_NEW) ? 0 : error;
  }
  if (error == OS_ERROR_ACCESS_DENIED) return 2;
  if (error != OS_ERROR_ALREADY_EXISTS) return 1;
  const uint32_t attributes = OsGetFileAttributes(full);
  if (attributes == OS_INVALID_FILE_ATTRIBUTES) return 1;
  if (attributes & OS_FILE_ATTRIBUTE_DIRECTORY) return (flags & OS_DIRS_MUST_BE_NEW) ? 4 : 0;
  return 3;
}

void OsPathRemoveDirs(const wchar* path, uint32_t flags) {
  EDASSERT(path);
  wchar full[OS_MAX_PATH];
  if (!FolderPath(path, flags, full)) return;
  for (;;) {
    // Checked again at every level. A link to a folder carries the folder bit too, so the reparse
    // test is what keeps links from being removed.
    const uint32_t attributes = OsGetFileAttributes(full);
    if (attributes == OS_INVALID_FILE_ATTRIBUTES || !(attributes & OS_FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & OS_FILE_ATTRIBUTE_REPARSE_POINT))
      return;
    // The first folder that cannot be removed, usually because it still has entries, ends the
    // climb; the levels already removed stay removed.
    if (!OsRemoveDirectory(full) || !(flags & OS_DIRS_ALL_LEVELS)) return;
    const size_t before = StrLenW(full);
    size_t n = size_t(OsPathFindName(full) - full);
    while (n > 0 && OsPathIsSeparator(full[n - 1])) --n;
    full[n] = 0;
    // Each round must make the path shorter; if it did not, the same folder would be tried
    // forever.
    if (n == 0 || n >= before) return;
  }
}

int OsFileExists(const wchar* path) {
  EDASSERT(path);
  PosixPath posix;
  if (!OsDirToPosix(path, posix)) return 0;
  struct stat st;
  // stat follows links, so a link to a file counts as existing and a link with a missing target
  // does not.
  if (stat(posix, &st) != 0) {
    SetPathError(errno, posix);
    return 0;
  }
  return S_ISDIR(st.st_mode) ? 0 : 1;
}

int OsFileDelete(const wchar* path) {
  return OsDeleteFile(path) ? 1 : 0;
}
