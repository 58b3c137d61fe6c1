// Character classes and ASCII case mapping.
#include "Base/rtl/CharApi.h"

namespace {
// Both ends belong to the range, so a single character would be written with first equal to last.
struct CharRange {
  wchar first, last;
};
}  // namespace

// Must stay ascending and disjoint: CharIsLetter gives up at the first range that starts above its
// character, so a range out of order could be skipped.
static constexpr CharRange kLetterRanges[] = {
    {'A', 'Z'},         {'a', 'z'},         {0x00C0, 0x017F}, {0x0391, 0x045F}, {0x3041, 0x3094},
    {0x30A1, 0x30FE},   {0x3105, 0x3129},   {0x3131, 0x318E}, {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3},
    {0xF900, 0xFA6A},   {0xFF21, 0xFF3A},   {0xFF41, 0xFF5A},
};

// Ascending and disjoint, numbered as the checks' range masks count them.
static constexpr CharRange kCharRanges[CHAR_RANGE_COUNT] = {
    {0x0000, 0x001F}, {0x0020, 0x007E}, {0x00A1, 0x017F}, {0x0391, 0x045F}, {0x2010, 0x20B5},
    {0x2100, 0x266A}, {0x3000, 0x301F}, {0x3041, 0x3094}, {0x30A1, 0x30FE}, {0x3105, 0x3129},
    {0x3131, 0x318E}, {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3}, {0xF900, 0xFA6A}, {0xFF01, 0xFF64},
    {0xFF65, 0xFF9F}, {0xFFE0, 0xFFE6},
};

// One byte per character, indexed by c - CHAR_CJK_FIRST: 0x9FA5 - 0x4E00 + 1 = 20902 entries.
static const uint8_t kCjkClasses[CHAR_CJK_LAST - CHAR_CJK_FIRST + 1] = {
#include "Base/rtl/CharCjkTable.inc"
};

int CharIsLetter(wchar c) {
  for (const CharRange& r : kLetterRanges) {
    // '[' (0x5B) lies past 'Z' but below 'a', so it ends here on the second range.
    if (c < r.first) return 0;
    if (c <= r.last) return 1;
  }
  return 0;
}

// Binary search over the half-open span [lo, hi). For 0x0391 mid goes 8, 4, 2, 3 and the result is
// 3; 0x007F falls in a gap, so lo meets hi at 2 and the result is -1.
int CharRangeIndex(wchar c) {
  uint32_t lo = 0, hi = CHAR_RANGE_COUNT;
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    if (c > kCharRanges[mid].last) {
      lo = mid + 1;
    } else if (c < kCharRanges[mid].first) {
      hi = mid;
    } else {
      return (int)mid;
    }
  }
  return -1;
}

// The range test comes before the subtraction, which keeps the table index within bounds.
uint8_t CharCjkInfo(wchar c) {
  return c >= CHAR_CJK_FIRST && c <= CHAR_CJK_LAST ? kCjkClasses[c - CHAR_CJK_FIRST] : 0;
}

wchar CharToUpperAscii(wchar c) { return c >= 'a' && c <= 'z' ? wchar(c - 0x20) : c; }
wchar CharToLowerAscii(wchar c) { return c >= 'A' && c <= 'Z' ? wchar(c + 0x20) : c; }
