#pragma once
// Text on the clipboard.
#include "Base/rtl/StrApi.h"

// Reads at most maximum - 1 characters of the clipboard's text into the empty
// array, then always a terminator; returns the array's count (characters + 1,
// so 1 when the clipboard holds no text). A maximum of 0 or an array that is
// not empty is a fatal assertion.
uint32_t OsClipboardGetText(uint32_t maximum, StrCharArrayW* out);
// Replaces the clipboard's contents by the text; 0 when the clipboard cannot
// be opened, else 1. A null text is a fatal assertion.
int OsClipboardSetText(const wchar* text);

// The names other modules know these by.
inline uint32_t ClipboardGetText(uint32_t maximum, StrCharArrayW* out) {
  return OsClipboardGetText(maximum, out);
}
inline int ClipboardSetText(const wchar* text) { return OsClipboardSetText(text); }
