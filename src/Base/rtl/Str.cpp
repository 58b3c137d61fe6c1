// String primitives: lengths, search, compare, hashes, copies, numbers and
// tokens. The 8-bit and 16-bit twins share one template each.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/StrInternal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace {

// 8-bit characters rank and hash as signed bytes, 16-bit ones as unsigned.
inline int32_t Rank(char c) { return (signed char)c; }
inline int32_t Rank(wchar c) { return c; }

template <typename Ch>
inline Ch FoldLower(Ch c) {
  return (c >= 'A' && c <= 'Z') ? Ch(c + 0x20) : c;
}
template <typename Ch>
inline Ch FoldUpper(Ch c) {
  return (c >= 'a' && c <= 'z') ? Ch(c - 0x20) : c;
}

template <typename Ch>
size_t Len(const Ch* s) {
  const Ch* p = s;
  while (*p) ++p;
  return (size_t)(p - s);
}

#if defined(__x86_64__)
// Eight characters a step, from the aligned block that holds the first: an
// aligned load stays within one page, so it reads nothing that the string's
// own pages do not hold. The sanitizers are told so: they would count the
// bytes around the string, which nothing uses, as read.
__attribute__((no_sanitize("address", "thread"))) size_t Len(const wchar* s) {
  const auto at = reinterpret_cast<uintptr_t>(s);
  if (at & 1) return Len<wchar>(s);
  const __m128i zero = _mm_setzero_si128();
  const char* block = reinterpret_cast<const char*>(at & ~uintptr_t(15));
  uint32_t hits = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(block)), zero)));
  hits &= ~0u << (at & 15);  // the characters before the string's first
  while (!hits) {
    block += 16;
    hits = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(block)), zero)));
  }
  return size_t(block + __builtin_ctz(hits) - reinterpret_cast<const char*>(s)) / 2;
}
#endif

template <typename Ch>
const Ch* Chr(const Ch* s, Ch c, size_t maxLen) {
  for (; maxLen; --maxLen, ++s) {
    if (*s == c) return s;
    if (!*s) break;
  }
  return nullptr;
}

template <typename Ch>
const Ch* RChr(const Ch* s, Ch c) {
  const Ch* found = nullptr;
  for (; *s; ++s) {
    if (*s == c) found = s;
  }
  return found;
}

template <bool kFold, typename Ch>
int Cmp(const Ch* a, const Ch* b, size_t maxLen) {
  for (; maxLen; --maxLen, ++a, ++b) {
    Ch ca = kFold ? FoldLower(*a) : *a;
    Ch cb = kFold ? FoldLower(*b) : *b;
    if (ca != cb) return Rank(ca) < Rank(cb) ? -1 : 1;
    if (!ca) break;
  }
  return 0;
}

template <bool kFold, typename Ch>
const Ch* Str(const Ch* text, const Ch* pattern) {
  if (!*pattern) return text;
  const Ch first = kFold ? FoldLower(*pattern) : *pattern;
  for (; *text; ++text) {
    if ((kFold ? FoldLower(*text) : *text) != first) continue;
    const Ch* t = text + 1;
    const Ch* p = pattern + 1;
    while (*p && (kFold ? FoldLower(*t) == FoldLower(*p) : *t == *p)) ++t, ++p;
    if (!*p) return text;
    if (!*t) break;  // the text ran out: no later start can match either
  }
  return nullptr;
}

constexpr uint32_t kStrHashTable[16] = {
    0x92B9A528, 0x25D4FC88, 0xEDCBEFB8, 0x51063A80, 0x91341C61, 0x0261229D, 0x726F48ED, 0xCE1C088C,
    0x76253EB5, 0x31E3A0DE, 0xA2AAD215, 0xCA7D6D27, 0xA5F98970, 0x0541C365, 0x3C14FF04, 0x5056AF4F};

template <bool kFold, typename Ch>
uint32_t StrHash(const Ch* s, size_t maxLen) {
  uint32_t r = 0x325D1EAE, h = 0xE2C15C9D, sum = 0x2170A28A;
  for (; maxLen && *s; --maxLen, ++s) {
    uint32_t c = (uint32_t)Rank(kFold ? FoldUpper(*s) : *s);
    h = c ^ (h << 3);
    sum += kStrHashTable[h & 15];
    r ^= sum + h;
  }
  return r;
}

// Copies at most destSize - 1 characters, folding when asked; returns the count.
template <bool kFold, typename Ch>
size_t Copy(Ch* dest, const Ch* src, size_t destSize) {
  if (!destSize) return 0;
  size_t n = 0;
  for (; n + 1 < destSize && src[n]; ++n) dest[n] = kFold ? FoldLower(src[n]) : src[n];
  dest[n] = 0;
  return n;
}

template <typename Ch>
Ch* Cat(Ch* dest, const Ch* src, size_t destSize) {
  if (!destSize) return dest;
  size_t n = 0;
  while (n + 1 < destSize && dest[n]) ++n;
  return dest + n + Copy<false>(dest + n, src, destSize - n);
}

template <typename Ch>
Ch* Dup(const Ch* s, unsigned line) {
  size_t bytes = (Len(s) + 1) * sizeof(Ch);
  Ch* copy = static_cast<Ch*>(MemAlloc(bytes, 0, "Str", line));
  MemCopy(copy, s, bytes);
  return copy;
}

template <typename Ch>
inline bool IsSpace(Ch c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

inline int DigitValue(uint32_t c) {
  if (c >= '0' && c <= '9') return (int)(c - '0');
  c |= 0x20;
  if (c >= 'a' && c <= 'z') return (int)(c - 'a' + 10);
  return 99;
}

// strtol/strtoul in 32 bits. Signed: out of range saturates at the type's
// ends. Unsigned: a magnitude above 0xFFFFFFFF gives 0xFFFFFFFF, and a minus
// sign negates the value modulo 2^32.
template <bool kSigned, typename Ch>
uint32_t ToInt(const Ch* s, const Ch** end, int radix) {
  const Ch* p = s;
  if (end) *end = s;
  if (radix < 0 || radix == 1 || radix > 36) return 0;
  while (IsSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // A "0x" prefix counts only when a hex digit follows; otherwise the 0 is
  // the number and reading stops at the x.
  if ((radix == 0 || radix == 16) && p[0] == '0' && (p[1] | 0x20) == 'x' && DigitValue(p[2]) < 16) {
    p += 2;
    radix = 16;
  } else if (radix == 0) {
    radix = p[0] == '0' ? 8 : 10;
  }
  uint64_t value = 0;
  bool overflow = false;
  const Ch* digits = p;
  for (int d; (d = DigitValue(*p)) < radix; ++p) {
    value = value * (unsigned)radix + (unsigned)d;
    if (value > 0xFFFFFFFFull) {
      overflow = true;
      value = 0xFFFFFFFFull;
    }
  }
  if (p == digits) return 0;
  if (end) *end = p;
  if (kSigned) {
    if (negative) return value > 0x80000000ull ? 0x80000000u : (uint32_t)(0 - (uint32_t)value);
    return value > 0x7FFFFFFFull ? 0x7FFFFFFFu : (uint32_t)value;
  }
  if (overflow) return 0xFFFFFFFFu;
  return negative ? (uint32_t)(0 - (uint32_t)value) : (uint32_t)value;
}

// Characters that may belong to a floating-point number (including hex
// digits and exponents, "inf", "nan(...)"): all ASCII, so the 16-bit text can
// be narrowed for strtod without changing where it stops.
inline bool MaybeFloatChar(wchar c) {
  return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '.' ||
         c == '+' || c == '-' || c == '(' || c == ')' || c == '_';
}

template <typename Ch>
int Token(const Ch** cursor, Ch* out, size_t outSize, Array<Ch>* array, const Ch* delimiters) {
  const Ch* p = *cursor;
  bool quoted = false;  // only when the quote is one of the delimiters
  auto isDelimiter = [delimiters](Ch c) {
    for (const Ch* d = delimiters; *d; ++d) {
      if (*d == c) return true;
    }
    return false;
  };
  while (*p && isDelimiter(*p)) {
    if (*p++ == '"') {
      quoted = true;
      break;
    }
  }
  const Ch* start = p;
  while (*p) {
    if (quoted ? *p == '"' : isDelimiter(*p)) break;
    ++p;
  }
  size_t taken = (size_t)(p - start);
  if (array) {
    StrArrayReserve(array, taken + 1);
    array->GrowToCount((uint32_t)(taken + 1));
    MemCopy(array->Data(), start, taken * sizeof(Ch));
    array->Data()[taken] = 0;
  } else if (outSize) {
    size_t kept = taken < outSize - 1 ? taken : outSize - 1;
    MemCopy(out, start, kept * sizeof(Ch));
    out[kept] = 0;
  }
  if (quoted && *p == '"') ++p;
  *cursor = p;
  return taken || quoted ? 1 : 0;
}

}  // namespace

char StrHexDigit(unsigned value) { return "0123456789ABCDEF"[value & 15]; }

wchar StrCharLower(wchar c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDD && c != 0xD7 && c != 0xD8)) return wchar(c + 0x20);
  return c;
}

uint32_t StrFoldName(uint32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if (c < 0x100) return (c >= 0xC0 && c <= 0xDE && c != 0xD7) ? c + 32 : c;
  if (c <= 0x17F) {
    if (c == 0x178) return 0xFF;
    // Pairs: upper case even below 0x138, odd from 0x139 to 0x148, even
    // again above, odd from 0x179. The dotted and dotless i, the kra, the
    // n preceded by an apostrophe and the long s have no partner here.
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
    return (c & 1) ? c : c + 1;
  }
  if (c >= 0x386 && c <= 0x3AB) {  // Greek capitals
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 37;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 63;
    if (c >= 0x391 && c != 0x3A2) return c + 32;
    return c;
  }
  if (c >= 0x400 && c <= 0x52F) {  // Cyrillic
    if (c <= 0x40F) return c + 80;
    if (c <= 0x42F) return c + 32;
    if (c < 0x460) return c;
    if (c <= 0x481 || (c >= 0x48A && c <= 0x4BF) || c >= 0x4D0) return c | 1;  // even upper, odd lower
    if (c == 0x4C0) return 0x4CF;
    if (c >= 0x4C1 && c <= 0x4CE) return (c & 1) ? c + 1 : c;  // odd upper
    return c;
  }
  return c;
}

int StrCmpNameW(const wchar* a, const wchar* b) {
  for (;; ++a, ++b) {
    const uint32_t ca = StrFoldName(*a), cb = StrFoldName(*b);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (!ca) return 0;
  }
}

size_t StrLenA(const char* s) { return strlen(s); }
size_t StrLenW(const wchar* s) { return Len(s); }
size_t StrSizeA(const char* s) { return strlen(s) + 1; }
size_t StrBytesW(const wchar* s) { return 2 * (Len(s) + 1); }

const char* StrChrA(const char* s, char c, size_t maxLen) { return Chr(s, c, maxLen); }
const wchar* StrChrW(const wchar* s, wchar c, size_t maxLen) { return Chr(s, c, maxLen); }
const char* StrRChrA(const char* s, char c) { return RChr(s, c); }
const wchar* StrRChrW(const wchar* s, wchar c) { return RChr(s, c); }
int StrCmpA(const char* a, const char* b, size_t maxLen) { return Cmp<false>(a, b, maxLen); }
int StrCmpW(const wchar* a, const wchar* b, size_t maxLen) { return Cmp<false>(a, b, maxLen); }
int StrCmpIA(const char* a, const char* b, size_t maxLen) { return Cmp<true>(a, b, maxLen); }
int StrCmpIW(const wchar* a, const wchar* b, size_t maxLen) { return Cmp<true>(a, b, maxLen); }
const char* StrStrA(const char* text, const char* pattern) { return Str<false>(text, pattern); }
const wchar* StrStrW(const wchar* text, const wchar* pattern) { return Str<false>(text, pattern); }
const char* StrStrIA(const char* text, const char* pattern) { return Str<true>(text, pattern); }
const wchar* StrStrIW(const wchar* text, const wchar* pattern) { return Str<true>(text, pattern); }

uint32_t StrHashA(const char* s, size_t maxLen) { return StrHash<false>(s, maxLen); }
uint32_t StrHashW(const wchar* s, size_t maxLen) { return StrHash<false>(s, maxLen); }
uint32_t StrHashIW(const wchar* s, size_t maxLen) { return StrHash<true>(s, maxLen); }

void StrCopyA(char* dest, const char* src, size_t destSize) { Copy<false>(dest, src, destSize); }
void StrCopyW(wchar* dest, const wchar* src, size_t destSize) { Copy<false>(dest, src, destSize); }
size_t StrCopyLenW(wchar* dest, const wchar* src, size_t destSize) { return Copy<false>(dest, src, destSize); }
void StrCopyLowerW(wchar* dest, const wchar* src, size_t destSize) { Copy<true>(dest, src, destSize); }

void StrLowerW(wchar* s, size_t size) {
  for (size_t i = 0; i + 1 < size && s[i]; ++i) s[i] = FoldLower(s[i]);
}

char* StrCatA(char* dest, const char* src, size_t destSize) { return Cat(dest, src, destSize); }
wchar* StrCatW(wchar* dest, const wchar* src, size_t destSize) { return Cat(dest, src, destSize); }

char* StrDupA(const char* s) { return Dup(s, __LINE__); }
wchar* StrDupW(const wchar* s) { return Dup(s, __LINE__); }

int32_t StrToIntA(const char* s, const char** end, int radix) { return (int32_t)ToInt<true>(s, end, radix); }
int32_t StrToIntW(const wchar* s, const wchar** end, int radix) { return (int32_t)ToInt<true>(s, end, radix); }
uint32_t StrToUintA(const char* s, const char** end, int radix) { return ToInt<false>(s, end, radix); }
uint32_t StrToUintW(const wchar* s, const wchar** end, int radix) { return ToInt<false>(s, end, radix); }

double StrToFloatW(const wchar* s, const wchar** end) {
  const wchar* p = s;
  while (IsSpace(*p)) ++p;
  size_t n = 0;
  while (MaybeFloatChar(p[n])) ++n;
  char local[128];
  char* narrow = n < sizeof local ? local : static_cast<char*>(MEMALLOC(n + 1, 0));
  for (size_t i = 0; i < n; ++i) narrow[i] = (char)p[i];
  narrow[n] = 0;
  char* stop = narrow;
  // Read as in the C locale whatever the process's locale says: numbers in
  // files and on the command line always use '.'. The "C" locale object is
  // built into the C library and cannot be missing.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  EDASSERT(cLocale);
  double value = strtod_l(narrow, &stop, cLocale);
  if (end) *end = stop == narrow ? s : p + (stop - narrow);
  if (narrow != local) MemFree(narrow);
  return value;
}

int StrTokenW(const wchar** cursor, wchar* out, size_t outSize, const wchar* delimiters) {
  return Token<wchar>(cursor, out, outSize, nullptr, delimiters);
}

int StrTokenizeW(const wchar** cursor, StrCharArrayW* out, const wchar* delimiters) {
  EDASSERT(out->Count() == 0);
  return Token<wchar>(cursor, nullptr, 0, out, delimiters);
}
