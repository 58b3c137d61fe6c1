#pragma once
// Shared between the Str source files only.
#include "Base/rtl/StrApi.h"

// Room for `count` characters in a character array (capacity by the array
// growth rule); returns the data. The count is left alone.
template <typename Ch>
Ch* StrArrayReserve(Array<Ch>* array, size_t count) {
  EDASSERT(count <= MEM_MAX_REQUEST / sizeof(Ch));
  array->Reserve((uint32_t)count);
  return array->Data();
}

// One UTF-8 sequence at s (never reading past a zero byte): the code point,
// or 0xFFFD for a malformed sequence, and the bytes it spans in *length.
uint32_t StrUtf8Decode(const char* s, size_t* length);
// Writes the UTF-8 form of a code point (at most 4 bytes); returns its length.
size_t StrUtf8Encode(char* out, uint32_t code);
// The code point of the 16-bit text at s (a surrogate pair, or 0xFFFD for an
// unpaired half), reading at most `avail` units; its length in *units.
uint32_t StrUtf16Decode(const wchar* s, size_t avail, size_t* units);
