#pragma once
// A row of the demo content's words tables (ContentUiWords.cpp and
// ContentUiWordsShown.cpp): a text id and its English text.
#include <cstddef>
#include <cstdint>

struct ContentUiWordRow {
  uint32_t id;
  const char16_t* text;
};
struct ContentUiWordRows {
  const ContentUiWordRow* rows;
  size_t count;
};
// The second table's rows, which ContentUiWord reads after the first's.
ContentUiWordRows ContentUiShownWordRows();
// Whether the second table has a word for the id: its ids are in the
// string files without a list of their own.
bool ContentUiIsShownWord(uint32_t id);
