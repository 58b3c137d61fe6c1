#pragma once
#include "Base/rtl/ArrayApi.h"
// The character client's titles, counters and faction values: the pending
// title record of messages 49 to 51, the title table and the title ranks.
// The records are filled by the code of their messages (ChCliTitle.cpp).
#include "Client/Character/ChCliTextInternal.h"

#include <cstdint>

struct ChCliTitleRecord {};
struct ChCliTitleEntry {};
// A title rank: two values and its owned text.
struct ChCliTitleRank {
  uint32_t first = 0, second = 0;
  ChCliText text;
};
template <>
struct ArrayRelocatable<ChCliTitleRank> : std::true_type {};
// Empties the table at a map change (the reset); its theme frees what it holds.
void ChCliTitleClear(Array<ChCliTitleEntry>* titles);
