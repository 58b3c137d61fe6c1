#pragma once
// Paths as the system writes them: 16-bit text with '\' or '/' as separator,
// drive letters ("C:") and server shares ("\\server\share"), compared without
// regard to case. Paths built here use '\'. Only OsPathToPosix turns such a
// path into the name the operating system is given.
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/PathApi.h"

// The path limit (OS_MAX_PATH), OsPathIsSeparator, PathSplit and PathMake are
// the base library's: Base/rtl/PathApi.h.

// Length of the leading components both paths share, ignoring case; a shared
// bare drive ("C:") followed by a separator in both counts 3. 0 when the first
// components differ.
int OsPathCommonPrefix(const wchar* a, const wchar* b);

// Flag of OsPathMakeRelative: the path names a directory (otherwise the base's
// file name is removed first).
constexpr uint32_t OS_PATH_IS_DIR = 2;

// The relative path from base to target ("..\c\f.txt", ".\f.txt"): 1, or 0
// with an empty output when the paths share no leading component or the
// result does not fit in size - 1 characters.
int OsPathMakeRelative(wchar* out, uint32_t baseFlags, const wchar* base, uint32_t targetFlags,
                       const wchar* target, int size);

// 1 for an empty path or one that starts neither with a separator nor with a
// letter and ':'; else 0.
int OsPathIsRelative(const wchar* path);

// Where the path text starts after a leading double separator with its server
// and share names ("\\srv\share\a" gives "\a"); the path itself otherwise.
const wchar* OsPathSkipUncRoot(const wchar* path);

// The last component: after the last '\', '/' or ':' once a server share has
// been skipped; the end of the text when the path ends in a separator.
const wchar* OsPathFindName(const wchar* path);

// The last '.' of the last component, or the end of the text.
const wchar* OsPathFindExt(const wchar* path);

// The extension that marks the platform's program files, without its dot:
// empty here, because Linux programs carry none.
const wchar* OsGetProgramExt();

// Whether a path names a program file by its extension, compared ignoring
// case. The one rule the installation check, self-patching and installation
// share: here, a file with no extension.
bool OsPathHasProgramExt(const wchar* path);

// -- From system path to POSIX path ------------------------------------------

// Turns a system path into the POSIX path the operating system is given:
// separators become '/', a drive letter maps to the drive root (default "/"),
// the text becomes UTF-8. When the path does not exist with its exact case,
// each component that is missing is looked up in its folder ignoring case;
// components that do not exist at all keep the case they were given, so new
// files keep their names exactly. Returns false when the result does not fit.
bool OsPathToPosix(const wchar* path, char* out, size_t size);

// The reverse for paths the operating system reports (the current folder, the
// program's file): UTF-8 to 16-bit text with '\' separators. False when the
// result does not fit in size - 1 characters (the output is then empty).
bool OsPathFromPosix(const char* posix, wchar* out, int size);

// The POSIX folder that stands for every drive letter ("C:\x" is "<root>/x").
// The root is copied; null restores "/".
void OsPathSetDriveRoot(const char* root);

// Test seam: the path reported as the program's own file (null: the real one).
void OsSetExePathForTest(const wchar* path);
