// Path text: comparing and relative paths, the program extension. Pure
// string work; nothing here asks the operating system. Splitting and joining
// are the base library's (Base/rtl/PathApi.h).
#include "Platform/Os/OsPathApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/StrApi.h"
#include "Platform/Os/OsPathInternal.h"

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
  PathWriter w{out, size_t(size - 1)};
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
  if (OsPathIsSeparator(path[0]) && OsPathIsSeparator(path[1])) return PathSkipDrive(path);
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
