#pragma once
// 16-bit file paths as the system writes them ('\' or '/' as separator, drive
// letters and server shares): the limits, splitting and joining, and helpers
// built on them. Pure text work; the platform turns such a path into the name
// the operating system is given (Platform/Os/OsPathApi.h).
#include "Base/rtl/BaseTypesApi.h"

// The platform's path limit in characters, terminator included.
constexpr int OS_MAX_PATH = 260;
// Buffer sizes of the parts that PathSplit writes, terminator included.
constexpr int PATH_DRIVE_MAX = OS_MAX_PATH;
constexpr int PATH_DIR_MAX = OS_MAX_PATH;
constexpr int PATH_NAME_MAX = 256;
constexpr int PATH_EXT_MAX = 256;

inline bool OsPathIsSeparator(wchar c) { return c == u'\\' || c == u'/'; }

// Splits a path into drive ("C:" or "\\server\share"), directory (up to and
// including the last separator), name and extension (from the last '.' of the
// last component). Each output may be null; none may be the input. Outputs
// hold at most their buffer size (above) and are always terminated.
void PathSplit(const wchar* path, wchar* drive, wchar* dir, wchar* name, wchar* ext);

// Joins the parts (each may be null or empty): a separator is added after a
// directory that lacks one, one leading separator of the name is dropped, a
// '.' is put before an extension without one, and every '/' becomes '\'.
// Output beyond size - 1 characters is cut; the output is always terminated.
// False when it was cut. A drive that ends in a separator is a programming
// error.
bool PathMake(wchar* out, int size, const wchar* drive, const wchar* dir, const wchar* name,
              const wchar* ext);

// The end of the drive part: after "\\server\share" or after one character
// and ':'; the path itself when it has no drive. With an empty server or
// share name ("\\", "\\srv\") the separators that would end the drive go to
// the directory instead, so a drive never ends in a separator and splitting
// then joining gives the path back.
const wchar* PathSkipDrive(const wchar* path);

// A writer of path text into a buffer of cap + 1 characters that cuts at cap
// and remembers whether it had to.
struct PathWriter {
  wchar* out;
  size_t cap;
  size_t pos = 0;
  bool cut = false;

  void Put(const wchar* s);
  void Put(wchar c);
  // Ends the text; a high surrogate left alone by the cut goes too (unlike a
  // plain cut copy).
  void End();
};

// ---- Helpers ---------------------------------------------------------------------
// Each splits its input into work buffers before it writes, so the output may
// be the input path's buffer (never an extension's). Buffers are sized in
// characters; a result longer than the buffer is cut. A null buffer, a null
// input or a size of 0 is a programming error.

// The drive and folder of the program's own file, with its trailing separator.
void PathGetExeDir(wchar* out, int size);
// The folder and file name joined (a separator between them where missing).
// False when the result was cut, or a part was longer than a path can be:
// the text then names another file, which callers must not open or write.
[[nodiscard]] bool PathJoin(wchar* out, const wchar* directory, const wchar* fileName, int size);
// The path's drive and folder ("C:\a\b.txt" gives "C:\a\"; "b.txt" gives "").
void PathGetDir(wchar* out, const wchar* path, int size);
// The path without its extension.
void PathRemoveExt(wchar* out, const wchar* path, int size);
// The path with the given extension in place of its own ("" drops it).
void PathSetExt(wchar* out, const wchar* path, const wchar* ext, int size);
// The path with the given extension when it has none; else the path.
void PathSetDefaultExt(wchar* out, const wchar* path, const wchar* ext, int size);
// The name and extension only.
void PathGetFileName(wchar* out, const wchar* path, int size);
