// Path text: splitting, joining, comparing and relative paths. Pure string
// work; nothing here asks the operating system.
#include "Platform/Os/OsPathApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/StrApi.h"
#include "Platform/Os/OsPathInternal.h"

namespace {

// Copies [begin, end) into a buffer of `size` units, cut to fit, terminated.
void CopyPart(wchar* out, int size, const wchar* begin, const wchar* end) {
  const size_t part = size_t(end - begin) + 1;
  if (out) StrCopyW(out, begin, part < size_t(size) ? part : size_t(size));
}

// The end of the drive part: "\\server\share" or one character and ':'.
// With an empty server or share name ("\\", "\\srv\") the separators that
// would end the drive go to the directory instead, so a drive never ends in a
// separator and splitting then joining gives the path back.
const wchar* SkipDrive(const wchar* path) {
  if (OsPathIsSeparator(path[0]) && OsPathIsSeparator(path[1])) {
    const wchar* p = path + 2;
    while (*p && !OsPathIsSeparator(*p)) ++p;  // server
    if (*p) {
      ++p;
      while (*p && !OsPathIsSeparator(*p)) ++p;  // share
    }
    while (p > path && OsPathIsSeparator(p[-1])) --p;
    return p;
  }
  if (path[0] && path[1] == u':') return path + 2;
  return path;
}

// A writer that cuts at size - 1 and remembers whether it had to.
struct Writer {
  wchar* out;
  size_t cap;
  size_t pos = 0;
  bool cut = false;

  void Put(const wchar* s) {
    const size_t n = StrCopyLenW(out + pos, s, cap - pos + 1);
    pos += n;
    if (s[n]) cut = true;
  }
  void Put(wchar c) {
    const wchar one[2] = {c, 0};
    Put(one);
  }
  // Ends the text; a high surrogate left alone by the cut goes too (unlike a
  // plain cut copy).
  void End() {
    if (cut && pos && out[pos - 1] >= 0xD800 && out[pos - 1] <= 0xDBFF) --pos;
    out[pos] = 0;
  }
};

}  // namespace

void PathSplit(const wchar* path, wchar* drive, wchar* dir, wchar* name, wchar* ext) {
  EDASSERT(path);
  EDASSERT(path != drive && path != dir && path != name && path != ext);
  const wchar* driveEnd = SkipDrive(path);
  const wchar* dirEnd = driveEnd;
  for (const wchar* p = driveEnd; *p; ++p)
    if (OsPathIsSeparator(*p)) dirEnd = p + 1;
  const wchar* end = dirEnd;
  const wchar* dot = nullptr;
  for (; *end; ++end)
    if (*end == u'.') dot = end;
  if (!dot) dot = end;
  CopyPart(drive, PATH_DRIVE_MAX, path, driveEnd);
  CopyPart(dir, PATH_DIR_MAX, driveEnd, dirEnd);
  CopyPart(name, PATH_NAME_MAX, dirEnd, dot);
  CopyPart(ext, PATH_EXT_MAX, dot, end);
}

void PathMake(wchar* out, int size, const wchar* drive, const wchar* dir, const wchar* name,
              const wchar* ext) {
  EDASSERT(out);
  EDASSERT(size > 0);
  Writer w{out, size_t(size - 1)};
  if (drive && *drive) {
    EDASSERTMSG(!OsPathIsSeparator(drive[StrLenW(drive) - 1]), "PathMake: drive ends in a separator");
    w.Put(drive);
  }
  if (dir && *dir) {
    w.Put(dir);
    if (!OsPathIsSeparator(dir[StrLenW(dir) - 1])) w.Put(u'\\');
  }
  if (name && *name) w.Put(OsPathIsSeparator(*name) ? name + 1 : name);
  if (ext && *ext) {
    if (*ext != u'.') w.Put(u'.');
    w.Put(ext);
  }
  w.End();
  for (wchar* p = out; *p; ++p)
    if (*p == u'/') *p = u'\\';
}

int OsPathCommonPrefix(const wchar* a, const wchar* b) {
  EDASSERT(a && b);
  size_t shared = 0;
  size_t i = 0;
  // Leading separators belong to the first component and must agree.
  while (OsPathIsSeparator(a[i]) && OsPathIsSeparator(b[i])) ++i;
  if (OsPathIsSeparator(a[i]) != OsPathIsSeparator(b[i])) return 0;
  size_t components = 0;
  for (;;) {
    size_t start = i;
    size_t la = 0, lb = 0;
    while (a[start + la] && !OsPathIsSeparator(a[start + la])) ++la;
    while (b[start + lb] && !OsPathIsSeparator(b[start + lb])) ++lb;
    if (la != lb || la == 0) break;
    bool same = true;
    for (size_t k = 0; k < la && same; ++k) same = OsPathCharsEqual(a[start + k], b[start + k]);
    if (!same) break;
    i = start + la;
    shared = i;
    ++components;
    if (!OsPathIsSeparator(a[i]) || !OsPathIsSeparator(b[i])) break;
    ++i;
  }
  // A bare drive counts its root separator: "C:\x" and "C:\y" share "C:\".
  if (components == 1 && shared == 2 && a[1] == u':' && OsPathIsSeparator(a[2]) &&
      OsPathIsSeparator(b[2]))
    return 3;
  return int(shared);
}

int OsPathMakeRelative(wchar* out, uint32_t baseFlags, const wchar* base, uint32_t targetFlags,
                       const wchar* target, int size) {
  EDASSERT(out && base && target);
  EDASSERT(size > 0);
  (void)targetFlags;  // a target keeps its file name either way
  wchar baseDir[OS_MAX_PATH];
  size_t baseLen = StrLenW(base);
  if (!(baseFlags & OS_PATH_IS_DIR)) baseLen = size_t(OsPathFindName(base) - base);
  if (baseLen >= size_t(OS_MAX_PATH)) {
    out[0] = 0;
    return 0;
  }
  StrCopyW(baseDir, base, baseLen + 1);

  const int common = OsPathCommonPrefix(baseDir, target);
  out[0] = 0;
  if (common == 0) return 0;
  Writer w{out, size_t(size - 1)};
  int up = 0;
  for (const wchar* p = baseDir + common; *p;) {
    while (OsPathIsSeparator(*p)) ++p;
    if (!*p) break;
    ++up;
    while (*p && !OsPathIsSeparator(*p)) ++p;
  }
  if (up == 0) {
    w.Put(u'.');
  } else {
    for (int k = 0; k < up; ++k) w.Put(k + 1 < up ? u"..\\" : u"..");
  }
  const wchar* rest = target + common;
  while (OsPathIsSeparator(*rest)) ++rest;
  if (*rest) {
    w.Put(u'\\');
    w.Put(rest);
  }
  if (w.cut) {
    out[0] = 0;
    return 0;
  }
  w.End();
  return 1;
}

int OsPathIsRelative(const wchar* path) {
  EDASSERT(path);
  if (!*path) return 1;
  if (OsPathIsSeparator(path[0])) return 0;
  if (OsPathIsDriveLetter(path[0]) && path[1] == u':') return 0;
  return 1;
}

const wchar* OsPathSkipUncRoot(const wchar* path) {
  EDASSERT(path);
  if (OsPathIsSeparator(path[0]) && OsPathIsSeparator(path[1])) return SkipDrive(path);
  return path;
}

const wchar* OsPathFindName(const wchar* path) {
  const wchar* p = OsPathSkipUncRoot(path);
  const wchar* name = p;
  for (; *p; ++p)
    if (OsPathIsSeparator(*p) || *p == u':') name = p + 1;
  return name;
}

const wchar* OsPathFindExt(const wchar* path) {
  const wchar* p = OsPathFindName(path);
  const wchar* dot = nullptr;
  for (; *p; ++p)
    if (*p == u'.') dot = p;
  return dot ? dot : p;
}

const wchar* OsGetProgramExt() {
  return u"";
}

bool OsPathHasProgramExt(const wchar* path) {
  const wchar* ext = OsPathFindExt(path);
  const wchar* want = OsGetProgramExt();
  if (*ext == u'.') ++ext;
  else if (*want) return false;
  // The program extension is ASCII, where both case rules agree.
  return StrCmpIW(ext, want) == 0;
}
