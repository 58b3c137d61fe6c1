#pragma once
// The texts compiled into the program: what it shows before its string files
// can be read (install, update and error windows, the crash report).
#include "Base/rtl/BaseTypesApi.h"

constexpr uint32_t CONST_EMBEDDED_TEXT_COUNT = 72;
constexpr uint32_t CONST_LANGUAGE_COUNT = 11;  // language columns 0 (English) to 10

// The column the texts are taken from: the language's own when the system's
// ANSI code page is that language's (1252 for 2-5, 949 for 1, 950 for 6, 936
// for 7, 932 for 8, 1250 for 9, 1251 for 10), else 0 (English).
uint32_t ConstEmbeddedColumn(int language, uint32_t ansiCodePage);
// Row 0-71 (any other row is a fatal assertion) as 8-bit text in the column's
// code page. A column whose texts the program does not carry answers English.
const char* ConstGetEmbeddedText(uint32_t row, int language, uint32_t ansiCodePage);
