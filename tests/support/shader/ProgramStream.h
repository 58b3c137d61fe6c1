#pragma once
// A checked-in program stream as the program tool writes it (the array, its
// word count and its constants' names), with its symbol for test traces.
#include <cstdint>

struct ProgramStream {
  const char* name;
  const uint32_t* tokens;
  uint32_t words;
  const char* const* names;
  uint32_t nameCount;
  bool pixel;
};
#define XQ_PROGRAM_STREAM(sym, pixel) ProgramStream{#sym, sym, sym##Words, sym##Names, sym##NameCount, pixel}
