// The world map's value texts, walked by value.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"

#include <algorithm>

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
