#pragma once
// Zero-terminated strings in 8-bit (A) and 16-bit (W) twins. Lengths and sizes
// count characters of the string's own width and a size includes the
// terminator. Every operation that writes into a buffer takes its size, never
// writes beyond it and leaves the text terminated whenever the size is above 0.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"

#include <cstdarg>
#include <string>

// "The whole string" for the maximum-length arguments.
constexpr size_t STR_ALL = (size_t)-1;

// Character arrays (count includes the terminator) for the appending
// formatters and the tokenizer.
using StrCharArrayA = Array<char>;
using StrCharArrayW = Array<wchar>;

// Characters and lengths.
char StrHexDigit(unsigned value);  // "0123456789ABCDEF"[value & 15]
wchar StrCharLower(wchar c);       // A-Z and Latin-1 capitals (0xC0-0xDD but 0xD7, 0xD8)
size_t StrLenA(const char* s);
size_t StrLenW(const wchar* s);
size_t StrSizeA(const char* s);   // length + 1
size_t StrBytesW(const wchar* s);  // 2 x (length + 1)

// Search and compare. Comparisons return -1, 0 or 1; 8-bit characters rank as
// signed bytes, 16-bit ones as unsigned. Case folding is A-Z only.
const char* StrChrA(const char* s, char c, size_t maxLen = STR_ALL);
const wchar* StrChrW(const wchar* s, wchar c, size_t maxLen = STR_ALL);
const char* StrRChrA(const char* s, char c);
const wchar* StrRChrW(const wchar* s, wchar c);
int StrCmpA(const char* a, const char* b, size_t maxLen = STR_ALL);
int StrCmpW(const wchar* a, const wchar* b, size_t maxLen = STR_ALL);
int StrCmpIA(const char* a, const char* b, size_t maxLen = STR_ALL);
int StrCmpIW(const wchar* a, const wchar* b, size_t maxLen = STR_ALL);
const char* StrStrA(const char* text, const char* pattern);
const wchar* StrStrW(const wchar* text, const wchar* pattern);
const char* StrStrIA(const char* text, const char* pattern);
const wchar* StrStrIW(const wchar* text, const wchar* pattern);

// Writable forms of the searches, as the C library gives them.
inline char* StrChrA(char* s, char c, size_t maxLen = STR_ALL) {
  return const_cast<char*>(StrChrA(static_cast<const char*>(s), c, maxLen));
}
inline wchar* StrChrW(wchar* s, wchar c, size_t maxLen = STR_ALL) {
  return const_cast<wchar*>(StrChrW(static_cast<const wchar*>(s), c, maxLen));
}
inline char* StrRChrA(char* s, char c) { return const_cast<char*>(StrRChrA(static_cast<const char*>(s), c)); }
inline wchar* StrRChrW(wchar* s, wchar c) {
  return const_cast<wchar*>(StrRChrW(static_cast<const wchar*>(s), c));
}

// The one case fold for names that the system compares ignoring case: files,
// paths, registry keys and values. Maps a code point to lower case for ASCII,
// Latin-1, Latin Extended-A, Greek (with its accented capitals) and Cyrillic
// (with its extended letters); every other code point stands for itself.
uint32_t StrFoldName(uint32_t c);
// Compares 16-bit names unit by unit after StrFoldName: -1, 0 or 1.
int StrCmpNameW(const wchar* a, const wchar* b);

// Name hashes for hash tables (stable: values may be stored). StrHashIW
// folds a-z to A-Z first.
uint32_t StrHashA(const char* s, size_t maxLen = STR_ALL);
uint32_t StrHashW(const wchar* s, size_t maxLen = STR_ALL);
uint32_t StrHashIW(const wchar* s, size_t maxLen = STR_ALL);

// Copy, append and change.
void StrCopyA(char* dest, const char* src, size_t destSize);
void StrCopyW(wchar* dest, const wchar* src, size_t destSize);
size_t StrCopyLenW(wchar* dest, const wchar* src, size_t destSize);  // characters copied
void StrCopyLowerW(wchar* dest, const wchar* src, size_t destSize);
void StrLowerW(wchar* s, size_t size);
// Appends behind the destination's terminator (a destination without one in
// its first size - 1 characters is cut there); returns the final terminator.
char* StrCatA(char* dest, const char* src, size_t destSize);
wchar* StrCatW(wchar* dest, const wchar* src, size_t destSize);
// Heap copies; free them with MemFree.
char* StrDupA(const char* s);
wchar* StrDupW(const wchar* s);

// Formatting: the C library's printf language in both widths, with the
// Windows meaning of %s and %S: in an 8-bit format %s is 8-bit text and %S
// 16-bit, in a 16-bit format the reverse (%hs is always 8-bit, %ls always
// 16-bit). Text crossing widths is converted through UTF-8. Output longer
// than size - 1 characters is cut; the result is the number of characters
// written (size 0 writes nothing and returns 0).
size_t StrPrintfA(char* buf, size_t size, const char* format, ...);
size_t StrPrintfW(wchar* buf, size_t size, const wchar* format, ...);
size_t StrVprintfA(char* buf, size_t size, const char* format, va_list args);
size_t StrVprintfW(wchar* buf, size_t size, const wchar* format, va_list args);
// Appends to the array's string (its terminator is dropped first) and
// leaves the text terminated; the array grows as needed.
void StrAppendPrintfA(StrCharArrayA* array, const char* format, ...);
void StrAppendPrintfW(StrCharArrayW* array, const wchar* format, ...);
void StrAppendVprintfA(StrCharArrayA* array, const char* format, va_list args);

// Numbers as the C library's strtol/strtoul/strtod read them (leading white
// space, optional sign, radix 0: the prefix decides), in 32 bits: out of
// range saturates. `end` (may be null) receives the first unread character,
// or the string itself when no number was read.
int32_t StrToIntA(const char* s, const char** end, int radix);
int32_t StrToIntW(const wchar* s, const wchar** end, int radix);
uint32_t StrToUintA(const char* s, const char** end, int radix);
uint32_t StrToUintW(const wchar* s, const wchar** end, int radix);
double StrToFloatW(const wchar* s, const wchar** end);

// Takes the next token off *cursor. Delimiters in front are skipped; when a
// skipped delimiter is the double quote (so only when the set holds it) the
// token runs to the next double quote, delimiters included. Characters that
// do not fit in the buffer are passed over. Returns 1 when a token was taken
// (also an empty quoted one), 0 at the end of the text.
int StrTokenW(const wchar** cursor, wchar* out, size_t outSize, const wchar* delimiters);
// The same into an empty array, any length.
int StrTokenizeW(const wchar** cursor, StrCharArrayW* out, const wchar* delimiters);

// UTF-8. Characters outside the BMP travel as surrogate pairs in 16-bit text
// and as 4-byte sequences in UTF-8; unpaired surrogates and malformed UTF-8
// become U+FFFD. Neither writes a partial character, and each returns the
// units written without the terminator.
size_t StrUtf16ToUtf8(char* dest, const wchar* src, size_t destSize);
size_t StrUtf8ToUtf16(wchar* dest, const char* src, size_t destSize);
// The whole text as a UTF-8 string, by the same rules.
std::string StrUtf16ToUtf8(const wchar* src);
// Bytes StrUtf16ToUtf8 needs for the first maxLen units, terminator included.
size_t StrUtf8Size(const wchar* s, size_t maxLen = STR_ALL);
