#pragma once
// Shared by the platform's path, directory and disk sources only.
#include "Base/rtl/BaseTypesApi.h"

// POSIX paths may be longer than the system's 260 characters once a drive
// root is prefixed and the text is UTF-8.
constexpr size_t OS_POSIX_PATH_MAX = 4096;

// Case folding for path comparisons: ASCII, Latin-1, Latin Extended-A, Greek
// and Cyrillic, the letters file names of the supported languages use.
inline uint32_t OsPathFold(uint32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  if (c == 0x178) return 0xFF;
  if (c >= 0x100 && c <= 0x17F) {
    // Pairs: upper case even below 0x138, odd from 0x139 to 0x148, even again above.
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
    return (c & 1) ? c : c + 1;
  }
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

inline bool OsPathIsDriveLetter(wchar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

inline bool OsPathCharsEqual(wchar a, wchar b) { return a == b || OsPathFold(a) == OsPathFold(b); }

// The program file set through the test seam, or null.
const wchar* OsExePathOverride();

// The 16-bit text of a path for a log line (cut to fit).
void OsPathForLog(const wchar* path, char* out, size_t size);
