#pragma once
// Types every module shares.
#include <cstddef>
#include <cstdint>

// System text is 16-bit (UTF-16 code units). wchar_t is 32 bits here and is never used.
using wchar = char16_t;

template <typename T, size_t N>
constexpr size_t CountOf(const T (&)[N]) { return N; }
