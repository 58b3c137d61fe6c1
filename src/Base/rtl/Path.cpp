// Path text: splitting and joining, and the helpers built on them.
#include "Base/rtl/PathApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/BaseOsApi.h"
#include "Base/rtl/StrApi.h"

namespace {

// Copies [begin, end) into a buffer of `size` units, cut to fit, terminated.
void CopyPart(wchar* out, int size, const wchar* begin, const wchar* end) {
  // The count includes the terminator, so the copy stops at `end` although the source text goes
  // on. For the drive of "C:\a" the part is 3 units: two characters and the zero.
  const size_t part = size_t(end - begin) + 1;
  if (out) StrCopyW(out, begin, part < size_t(size) ? part : size_t(size));
}

// The work copies of one path's parts. Each is filled before PathMake writes a character, which is
// what lets a helper's output overwrite its input.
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

void PathWriter::Put(const wchar* s) {
  // The + 1 is the terminator's place beyond cap. With cap 5 and pos 3, "abc" copies two
  // characters; s[2] is then 'c', not the end, so the text counts as cut.
  const size_t n = StrCopyLenW(out + pos, s, cap - pos + 1);
  pos += n;
  if (s[n]) cut = true;
}

void PathWriter::Put(wchar c) {
  const wchar one[2] = {c, 0};
  Put(one);
}

void PathWriter::End() {
  // Only a cut can have split a pair here, so a lone high surrogate that came with the input is
  // kept.
  if (cut && pos && out[pos - 1] >= 0xD800 && out[pos - 1] <= 0xDBFF) --pos;
  out[pos] = 0;
}

const wchar* PathSkipDrive(const wchar* path) {
  if (OsPathIsSeparator(path[0]) && OsPathIsSeparator(path[1])) {
    const wchar* p = path + 2;
    while (*p && !OsPathIsSeparator(*p)) ++p;  // server
    if (*p) {
      ++p;
      while (*p && !OsPathIsSeparator(*p)) ++p;  // share
    }
    while (p > path && OsPathIsSeparator(p[-1])) --p;
    // Backing over separators settles the incomplete names: "\\srv\" gives the drive "\\srv" and
    // leaves "\" for the directory, and "\\" gives no drive at all.
    return p;
  }
  if (path[0] && path[1] == u':') return path + 2;
  return path;
}

void PathSplit(const wchar* path, wchar* drive, wchar* dir, wchar* name, wchar* ext) {
  EDASSERT(path);
  EDASSERT(path != drive && path != dir && path != name && path != ext);
  const wchar* driveEnd = PathSkipDrive(path);
  const wchar* dirEnd = driveEnd;
  for (const wchar* p = driveEnd; *p; ++p)
    if (OsPathIsSeparator(*p)) dirEnd = p + 1;
  // The search for the dot starts after the last separator, so a dot in a folder name never
  // counts.
  const wchar* end = dirEnd;
  const wchar* dot = nullptr;
  for (; *end; ++end)
    if (*end == u'.') dot = end;
  // Without a dot the extension is the empty range at the end. "a.tar.gz" splits into "a.tar" and
  // ".gz", and ".cfg" into an empty name and ".cfg".
  if (!dot) dot = end;
  CopyPart(drive, PATH_DRIVE_MAX, path, driveEnd);
  CopyPart(dir, PATH_DIR_MAX, driveEnd, dirEnd);
  CopyPart(name, PATH_NAME_MAX, dirEnd, dot);
  CopyPart(ext, PATH_EXT_MAX, dot, end);
}

bool PathMake(wchar* out, int size, const wchar* drive, const wchar* dir, const wchar* name,
              const wchar* ext) {
  EDASSERT(out);
  EDASSERT(size > 0);
  PathWriter w{out, size_t(size - 1)};
  if (drive && *drive) {
    EDASSERTMSG(!OsPathIsSeparator(drive[StrLenW(drive) - 1]), "PathMake: drive ends in a separator");
    w.Put(drive);
  }
  if (dir && *dir) {
    w.Put(dir);
    if (!OsPathIsSeparator(dir[StrLenW(dir) - 1])) w.Put(u'\\');
  }
  // The separator is dropped even when no directory was given, so "\a" alone comes out as "a".
  if (name && *name) w.Put(OsPathIsSeparator(*name) ? name + 1 : name);
  if (ext && *ext) {
    if (*ext != u'.') w.Put(u'.');
    w.Put(ext);
  }
  w.End();
  for (wchar* p = out; *p; ++p)
    if (*p == u'/') *p = u'\\';
  return !w.cut;
}

void PathGetExeDir(wchar* out, int size) {
  EDASSERT(out);
  EDASSERT(size > 0);
  wchar exe[OS_MAX_PATH];
  BaseOs().getExePath(exe, OS_MAX_PATH);
  PathGetDir(out, exe, size);
}

bool PathJoin(wchar* out, const wchar* directory, const wchar* fileName, int size) {
  CheckArgs(out, directory, size);
  EDASSERT(fileName);
  // Either input may be the output: both are copied first.
  const bool fits = StrLenW(directory) < OS_MAX_PATH && StrLenW(fileName) < OS_MAX_PATH;
  wchar dir[OS_MAX_PATH], name[OS_MAX_PATH];
  StrCopyW(dir, directory, OS_MAX_PATH);
  StrCopyW(name, fileName, OS_MAX_PATH);
  // The copies above are cut without notice, and PathMake sees only the cut text, so `fits` has to
  // carry that loss into the result. PathMake stands first so that the output is written in either
  // case.
  return PathMake(out, size, nullptr, dir, name, nullptr) && fits;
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
  // A lone dot counts as an extension: "a." stays "a." and does not take the default.
  PathMake(out, size, p.drive, p.dir, p.name, p.ext[0] ? p.ext : ext);
}

void PathGetFileName(wchar* out, const wchar* path, int size) {
  CheckArgs(out, path, size);
  const PathParts p(path);
  PathMake(out, size, nullptr, nullptr, p.name, p.ext);
}
