#pragma once
// Shared between the Str source files only.
#include "Base/rtl/StrApi.h"

// The array growth rule for character arrays: the new capacity for a request
// of n characters; may double *step.
uint32_t StrCalcGrowth(uint32_t n, uint32_t capacity, uint32_t* step);

// One UTF-8 sequence at s (never reading past a zero byte): the code point,
// or 0xFFFD for a malformed sequence, and the bytes it spans in *length.
uint32_t StrUtf8Decode(const char* s, size_t* length);
// Writes the UTF-8 form of a code point (at most 4 bytes); returns its length.
size_t StrUtf8Encode(char* out, uint32_t code);
// The code point of the 16-bit text at s (a surrogate pair, or 0xFFFD for an
// unpaired half), reading at most `avail` units; its length in *units.
uint32_t StrUtf16Decode(const wchar* s, size_t avail, size_t* units);
