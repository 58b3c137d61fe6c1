#pragma once
// The character client's map information: the map-cell grid download, the
// location tags and the map markers, filled by the code of their messages
// (ChCliMapInfo.cpp).
#include "Base/rtl/ArrayApi.h"
#include "Client/Character/ChCliTextInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Agent/AgentApi.h"

#include <cstdint>

// Bounds on the grid the server announces (message 139): a larger one is
// refused, and its data ignored until the next announcement.
constexpr uint64_t CH_CLI_GRID_CELLS_MAX = uint64_t{1} << 24;
constexpr uint32_t CH_CLI_GRID_BYTES_MAX = 4u << 20;
// Location tags that may wait for their delivery (message 152).
constexpr uint32_t CH_CLI_LOCATION_TAGS_MAX = 256;

struct ChCliGridDownload {
  Array<uint8_t> bytes;
  uint32_t width = 0, height = 0;  // in cells
  uint32_t received = 0;
  bool refused = false;  // the last announcement was refused: its data is ignored
};
using ChCliLocationTag = GameEvtCharLocationTag;
// A map marker; number 0 marks an empty entry.
struct ChCliMarker {
  uint32_t number = 0;
  AgPos point{0, 0, 0, 0};
  uint32_t kind = 0, valueA = 0, valueB = 0;
  ChCliText name;
};
template <>
struct ArrayRelocatable<ChCliMarker> : std::true_type {};

// Decodes a band-coded grid of width × height cells (width a multiple of 32)
// into `bits`, which become width × height / 32 words, cleared first. Bands
// of 16 rows each start with a 16-bit byte count of their runs; runs
// alternate clear and set from clear, each the sum of its bytes up to the
// first that is not 255, every run after a band's first one longer. Nothing
// is read past `size` bytes nor written past the band or the grid; the bits
// of a word a band leaves incomplete stay clear.
void ChCliGridDecode(const uint8_t* data, uint32_t size, uint32_t width, uint32_t height, Array<uint32_t>* bits);
// Sets `count` cells from (column, row) on, inside one row of the grid
// (fatal assertion otherwise, as for an empty run).
void ChCliGridSetRun(uint32_t column, uint32_t row, uint32_t count);
