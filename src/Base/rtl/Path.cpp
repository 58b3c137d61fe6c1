// Path helpers over the platform's splitting and joining.
#include "Base/rtl/PathApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/StrApi.h"
#include "Platform/Os/OsDirApi.h"

namespace {

struct PathParts {
  wchar drive[PATH_DRIVE_MAX];
  wchar dir[PATH_DIR_MAX];
  wchar name[PATH_NAME_MAX];
  wchar ext[PATH_EXT_MAX];

  explicit PathParts(const wchar* path) { PathSplit(path, drive, dir, name, ext); }
};

void CheckArgs(const wchar* out, const wchar* path, int size) {
  EDASSERT(out);
  EDASSERT(path);
  EDASSERT(size > 0);
}

}  // namespace

void PathGetExeDir(wchar* out, int size) {
  EDASSERT(out);
  EDASSERT(size > 0);
  wchar exe[OS_MAX_PATH];
  OsGetExePath(exe, OS_MAX_PATH);
  PathGetDir(out, exe, size);
}

void PathJoin(wchar* out, const wchar* directory, const wchar* fileName, int size) {
  CheckArgs(out, directory, size);
  EDASSERT(fileName);
  // Either input may be the output: both are copied first.
  wchar dir[OS_MAX_PATH], name[OS_MAX_PATH];
  StrCopyW(dir, directory, OS_MAX_PATH);
  StrCopyW(name, fileName, OS_MAX_PATH);
  PathMake(out, size, nullptr, dir, name, nullptr);
}

void PathGetDir(wchar* out, const wchar* path, int size) {
  CheckArgs(out, path, size);
  const PathParts p(path);
  PathMake(out, size, p.drive, p.dir, nullptr, nullptr);
}

void PathRemoveExt(wchar* out, const wchar* path, int size) {
  CheckArgs(out, path, size);
  const PathParts p(path);
  PathMake(out, size, p.drive, p.dir, p.name, nullptr);
}

void PathSetExt(wchar* out, const wchar* path, const wchar* ext, int size) {
  CheckArgs(out, path, size);
  EDASSERT(ext);
  EDASSERT(out != ext);
  const PathParts p(path);
  PathMake(out, size, p.drive, p.dir, p.name, ext);
}

void PathSetDefaultExt(wchar* out, const wchar* path, const wchar* ext, int size) {
  CheckArgs(out, path, size);
  EDASSERT(ext);
  EDASSERT(out != ext);
  const PathParts p(path);
  PathMake(out, size, p.drive, p.dir, p.name, p.ext[0] ? p.ext : ext);
}

void PathGetFileName(wchar* out, const wchar* path, int size) {
  CheckArgs(out, path, size);
  const PathParts p(path);
  PathMake(out, size, nullptr, nullptr, p.name, p.ext);
}
