// The packed character word, levels from experience, rank costs and prices.
#include "Base/rtl/AssertApi.h"
#include "Net/Proto/CharDataApi.h"

#include <cmath>

namespace {
// Computes character values from constant tables and one experience curve, keeping no state
// between calls. CharDataGetField and CharDataSetField both take a field's shift and width from
// Field. The level functions share XpForLevel64: CharDataLevelFromXp inverts it, and
// CharDataLevelBounds turns the level back into its two limits.
struct FieldRow {
  uint32_t number;
  uint32_t shift;
  uint32_t width;
};
}  // namespace

// The rows cover all 32 bits without overlap. Row n must hold number n, because Field indexes by
// position. Field 3 of 0x00A00000 is 10.
static const FieldRow kFields[CHAR_DATA_FIELDS] = {
    {0, 15, 5}, {1, 10, 5}, {2, 24, 6}, {3, 20, 4}, {4, 30, 2}, {5, 1, 4}, {6, 0, 1}, {7, 5, 5},
};

static const FieldRow& Field(uint32_t n) {
  EDASSERT(n < CHAR_DATA_FIELDS);
  EDASSERT(kFields[n].number == n);
  return kFields[n];
}

uint32_t CharDataGetField(uint32_t n, uint32_t word) {
  const FieldRow& f = Field(n);
  return (word >> f.shift) & ((1u << f.width) - 1);
}

uint32_t CharDataSetField(uint32_t n, uint32_t value) {
  const FieldRow& f = Field(n);
  return (value & ((1u << f.width) - 1)) << f.shift;
}

static const uint32_t kRankCost[CHAR_RANK_MAX + 1] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20};

uint32_t CharDataRankCost(uint32_t rank) {
  EDASSERT(rank <= CHAR_RANK_MAX);
  return kRankCost[rank];
}

uint32_t CharDataNextRankCost(uint32_t rank) {
  EDASSERT(rank <= CHAR_RANK_MAX);
  return rank == CHAR_RANK_MAX ? 0xFFFFFFFFu : kRankCost[rank + 1];
}

static const uint32_t kPrices[CHAR_PRICE_LAST + 1] = {50,  60,  70,  80,  90,  100, 125, 150, 175, 200, 250,
                                                      300, 350, 400, 475, 550, 625, 700, 800, 900, 1000};

uint32_t CharDataPrice(uint32_t n) { return kPrices[n > CHAR_PRICE_LAST ? CHAR_PRICE_LAST : n]; }

// 64 bits: the levels reached near the top of the 32-bit experience range
// begin past it.
static uint64_t XpForLevel64(uint64_t level) {
  if (level <= 21) return (300 * level + 1700) * level;
  return 15000 * level - 147400;
}

uint32_t CharDataXpForLevel(uint32_t level) {
  const uint64_t xp = XpForLevel64(level);
  // For the highest experience the next level, 286341, would begin at 4294967600, so it becomes
  // 0xFFFFFFFF.
  return xp > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)xp;
}

uint32_t CharDataLevelFromXp(uint32_t xp) {
  uint64_t level;
  // Both formulas give 182600 for level 22, so the two branches meet there.
  if (xp > 182599) {
    level = ((uint64_t)xp + 147400) / 15000;
  } else {
    const double root = std::sqrt(1200.0 * xp + 2890000.0) - 1700.0;
    // Rounding can land one level high: for 1999, 599.74 becomes 600 and gives level 1, which
    // begins at 2000, so the check below steps back to 0.
    level = (uint64_t)std::lround(root) / 600;
    if (xp < XpForLevel64(level)) {
      --level;
    } else if (xp >= XpForLevel64(level + 1)) {
      ++level;
    }
  }
  EDASSERT(XpForLevel64(level) <= xp && xp < XpForLevel64(level + 1));
  return (uint32_t)level;
}

void CharDataLevelBounds(uint32_t xp, uint32_t* start, uint32_t* next) {
  EDASSERT(start && next);
  const uint32_t level = CharDataLevelFromXp(xp);
  *start = CharDataXpForLevel(level);
  *next = CharDataXpForLevel(level + 1);
}
