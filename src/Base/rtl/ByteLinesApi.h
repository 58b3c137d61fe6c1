#pragma once
// Line-by-line reading of the small text files the program takes at
// start-up (the name map, the portal stand-in's accounts).
#include "Base/rtl/ByteReaderApi.h"

// Calls fn(line, length, number) for each line of a text (its line feed left
// out), numbered from 1; the last line needs no line feed.
template <class Fn>
void ByteForEachLine(const void* text, size_t size, Fn fn) {
  ByteReader in(text, size);
  for (uint32_t number = 1; !in.AtEnd(); ++number) {
    const uint8_t* start = in.Peek(1);
    size_t n = 0;
    while (in.Peek(n + 1) && start[n] != '\n') ++n;
    in.Take(n);
    in.Take(1);  // the line feed, when there is one
    fn(start, n, number);
  }
}
