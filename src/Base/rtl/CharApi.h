#pragma once
// Character classes of the name and chat checks, and ASCII case mapping.
#include "Base/rtl/BaseTypesApi.h"

constexpr uint32_t CHAR_RANGE_COUNT = 17;
constexpr uint32_t CHAR_CJK_FIRST = 0x4E00;
constexpr uint32_t CHAR_CJK_LAST = 0x9FA5;

// Letters of the accepted scripts: A-Z, a-z, Latin-1 and Latin Extended-A
// (0x00C0-0x017F), Greek and Cyrillic, kana, Bopomofo, Hangul, ideographs,
// full-width A-Z and a-z.
int CharIsLetter(wchar c);
// The number (0 to 16) of the character range holding c, or -1.
int CharRangeIndex(wchar c);
// The class bits of an ideograph U+4E00 to U+9FA5; 0 for any other character.
// Bits: 0x01 Korean KS X 1001 hanja, 0x02 Korean educational hanja, 0x04 and
// 0x08 Japanese JIS X 0208 levels 1 and 2, 0x10 traditional Chinese frequent
// set, 0x40 simplified Chinese GB 2312, 0x80 every other ideograph.
uint8_t CharCjkInfo(wchar c);
wchar CharToUpperAscii(wchar c);
wchar CharToLowerAscii(wchar c);
