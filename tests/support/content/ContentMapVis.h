#pragma once
// The map forge's visibility data writer: the "VISD" chunk payload with its
// block table, each record base and scale followed by coded bytes with runs.
#include "support/content/Content.h"

#include <cstdint>
#include <optional>
#include <vector>

struct ContentVisBlock {
  float base = 0, scale = 1;
  std::vector<uint8_t> codes;  // as stored (runs already coded)
};

// Codes 256 entry bytes with runs: a byte equal to the one before is
// followed by the count of further repeats.
std::vector<uint8_t> ContentVisCodes(const std::vector<uint8_t>& entries);

// blocksX x blocksY records in row order; nullopt: no record (0xFFFFFFFF).
ContentBytes ContentVisData(float margin, uint32_t blocksX, uint32_t blocksY,
                            const std::vector<std::optional<ContentVisBlock>>& blocks, uint32_t version = 0);
