// The world map's value texts, walked by value.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"
#include "Engine/Text/TextApi.h"

#include <algorithm>

// Finds world map texts in two ways: by value, one table row per call through a cursor the caller
// keeps, and by grid cell. A walk begins with the cursor at CONST_CURSOR_START and ends with null;
// it needs the table sorted by value, as it starts with a binary search and stops at the first
// different value. The cell functions share RegionText, which asserts its ranges, while
// ConstWorldMapHasTileText tests them and answers false.
const ConstValueTextRec* ConstWorldMapNextOfValue(uint32_t value, uint32_t* cursor) {
  constexpr uint32_t kCount = 209;
  if (*cursor == CONST_CURSOR_START) {
    const ConstValueTextRec* at = std::lower_bound(
        kConstWorldMapTexts, kConstWorldMapTexts + kCount, value,
        [](const ConstValueTextRec& row, uint32_t v) { return row.value < v; });
    *cursor = uint32_t(at - kConstWorldMapTexts);
  }
  if (*cursor >= kCount || kConstWorldMapTexts[*cursor].value != value) return nullptr;
  return &kConstWorldMapTexts[(*cursor)++];
}

namespace {

// Rows 7 and 8 are valid but carry no texts, so RegionText answers null for them.
constexpr uint32_t kRegionRows = 9;
constexpr uint32_t kRegionRowsWithText = 7;
// The grid sizes in the world record: cells wide and high of each grid.
constexpr uint32_t kGridWords[3][2] = {{1, 2}, {3, 4}, {6, 7}};

const wchar* RegionText(uint32_t grid, uint32_t row, uint32_t x, uint32_t y) {
  EDASSERT(row < kRegionRows);
  if (row >= kRegionRowsWithText) return nullptr;
  const ConstWorldRec* world = ConstGetWorld(row);
  const uint32_t width = world->words[kGridWords[grid][0]];
  const uint32_t height = world->words[kGridWords[grid][1]];
  EDASSERT(x < width && y < height);
  const ConstRegionTextList& list = kConstRegionTexts[row][grid];
  // Cells lie row after row: with a width of 4, x 1 and y 2 give 1 + 4 * 2 = 9.
  const uint32_t cell = x + width * y;
  EDASSERT(cell < list.count);
  const uint32_t id = list.textIds[cell];
  return id == CONST_TEXT_NONE ? nullptr : TextFromId(id);
}

}  // namespace

// True means that the cell has an entry; the entry may still be CONST_TEXT_NONE, and then the text
// functions return null.
bool ConstWorldMapHasTileText(uint32_t grid, uint32_t row, uint32_t x, uint32_t y) {
  if (grid > 2 || row >= kRegionRowsWithText) return false;
  const ConstWorldRec* world = ConstGetWorld(row);
  const uint32_t width = world->words[kGridWords[grid][0]];
  const uint32_t height = world->words[kGridWords[grid][1]];
  return x < width && y < height && x + width * y < kConstRegionTexts[row][grid].count;
}

const wchar* ConstWorldMapRegionText(uint32_t row, uint32_t x, uint32_t y) { return RegionText(0, row, x, y); }

const wchar* ConstWorldMapAreaText(uint32_t row, uint32_t x, uint32_t y) { return RegionText(1, row, x, y); }

const wchar* ConstWorldMapZoneText(uint32_t row, uint32_t x, uint32_t y) { return RegionText(2, row, x, y); }
