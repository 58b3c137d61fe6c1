#pragma once
// Shared by the platform's path, directory and disk sources only.
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/StrApi.h"

// POSIX paths may be longer than the system's 260 characters once a drive
// root is prefixed and the text is UTF-8.
constexpr size_t OS_POSIX_PATH_MAX = 4096;

// Case folding for path comparisons: the one fold for names.
inline uint32_t OsPathFold(uint32_t c) { return StrFoldName(c); }

inline bool OsPathIsDriveLetter(wchar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

inline bool OsPathCharsEqual(wchar a, wchar b) { return a == b || OsPathFold(a) == OsPathFold(b); }

// The program file set through the test seam, or null.
const wchar* OsExePathOverride();

// The 16-bit text of a path for a log line (cut to fit).
void OsPathForLog(const wchar* path, char* out, size_t size);
