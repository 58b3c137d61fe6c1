#pragma once
// Text conversions at the edge of the operating system, private to the
// platform layer: names and paths come from the system as UTF-8 and go to it
// as UTF-8; the system's own text is 16-bit.
#include "Base/rtl/BaseTypes.h"

#include <string>
#include <string_view>

// Decodes UTF-8 into at most size - 1 characters plus a terminator (a
// character that would not fit whole is dropped); malformed bytes become
// U+FFFD. Returns the count of characters written. Nothing is written when
// size is 0.
uint32_t OsUtf8ToWide(std::string_view in, uint32_t size, wchar* out);

// Encodes 16-bit text as UTF-8; unpaired surrogates become U+FFFD.
std::string OsWideToUtf8(const wchar* text);

// A system path with either separator as a POSIX path.
std::string OsPosixPath(const wchar* path);

// Appends one argument to a command line so that the usual splitting rules
// (spaces separate, quotes group, 2n backslashes before a quote are n
// backslashes, 2n + 1 escape the quote) give it back.
void OsAppendQuotedArg(std::u16string& line, std::u16string_view arg);
