#pragma once
// Conversions between 16-bit text and 8-bit code pages, and the code-page and
// locale numbers the text system uses to choose a language and character set.
#include "Base/rtl/BaseTypesApi.h"

// Code page numbers. OS_CP_ACP stands for the ANSI code page setting.
constexpr uint32_t OS_CP_ACP = 0;
constexpr uint32_t OS_CP_UTF8 = 65001;
constexpr uint32_t OS_CP_DEFAULT_ANSI = 1252;

// Each conversion returns the number of units written without the terminator
// and always terminates the output. A size of -1 or a null output is a
// programming error; a size of 0 returns 0. Text that does not fit is cut at
// a whole character: never half a double-byte character or half a surrogate
// pair. Characters the code page lacks become '?'; bytes that are no character
// of the code page become U+FFFD. An unknown code page gives empty output.
int OsWideToCodePage(char* out, const wchar* text, int size, uint32_t codePage);
int OsWideToAnsi(char* out, const wchar* text, int size);
int OsCodePageToWide(wchar* out, const char* text, int size, uint32_t codePage);
int OsAnsiToWide(wchar* out, const char* text, int size);

// The ANSI code page: a setting, 1252 unless changed. A code page that the
// converter does not know is refused (returns false, the setting stays).
bool OsSetAnsiCodePage(uint32_t codePage);
uint32_t OsGetAnsiCodePage();

// Whether the converter knows the code page.
bool OsCodePageIsValid(uint32_t codePage);

// The code-page group of the ANSI code page: 1252 gives 1, 949 2, 950 3,
// 936 4, 932 5, 1250 6, 1251 7, any other 0.
int OsGetAnsiLanguage();
