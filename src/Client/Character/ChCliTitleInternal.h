#pragma once
#include "Base/rtl/ArrayApi.h"
// The character client's titles, counters and faction values: the current
// title record of messages 49 to 51, the title table and the title ranks.
// The records are filled by the code of their messages (ChCliTitle.cpp).
#include "Client/Character/ChCliTextInternal.h"
#include "Client/Event/GameEventApi.h"

#include <cstdint>

// The current title record: the record its events pass (whose name points at
// the owned text) and the name itself. Made on the heap, so it never moves.
struct ChCliTitleRecord {
  GameEvtCharTitleRec rec{};
  ChCliText name;
};

// A title: eight values (CH_CLI_TITLE_VALUE is its current value) and two texts.
constexpr uint32_t CH_CLI_TITLE_WORDS = 8;
constexpr uint32_t CH_CLI_TITLE_VALUE = 1;
struct ChCliTitleEntry {
  uint32_t words[CH_CLI_TITLE_WORDS] = {};
  ChCliText text1, text2;
};
template <>
struct ArrayRelocatable<ChCliTitleEntry> : std::true_type {};

// A title rank: its flags (bit 0: the value has a tenths digit), its value
// and its owned text.
constexpr uint32_t CH_CLI_RANK_FLAG_TENTHS = 1;
struct ChCliTitleRank {
  uint32_t flags = 0, value = 0;
  ChCliText text;
};
template <>
struct ArrayRelocatable<ChCliTitleRank> : std::true_type {};

// The counters 0 to 14 and the visibility bits 0 to 7 the windows may ask for.
constexpr uint32_t CH_CLI_COUNTERS = 15;
constexpr uint32_t CH_CLI_VISIBILITY_BITS = 8;

// The rank's value as an encoded string (valid until the next text flush):
// string 33145 with value / 10 and value mod 10 when the rank counts tenths,
// else string 4 with the value.
const wchar* ChCliFormatRankValue(const ChCliTitleRank* rank);
// The tier a counter value is announced with: 15 from 16 on, 5 up to 10, else 10.
uint32_t ChCliCounterTier(uint32_t value);
// Empties the table at a map change (the reset); its theme frees what it holds.
void ChCliTitleClear(Array<ChCliTitleEntry>* titles);
