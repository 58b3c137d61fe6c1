#pragma once
// Rules the character protocol and the character client share: the packed
// character word, levels from experience, attribute rank costs, the price
// table, and linear pools (values that change at a rate between server
// updates, computed on demand).
#include "Base/rtl/BaseTypesApi.h"

class AgTimerLink;

constexpr uint32_t CHAR_DATA_FIELDS = 8;
constexpr uint32_t CHAR_RANK_MAX = 12;
constexpr uint32_t CHAR_PRICE_LAST = 20;

// The packed word: field n's value, and a value masked and shifted into
// field n's place (callers OR the results together). n is 0 to 7.
uint32_t CharDataGetField(uint32_t n, uint32_t word);
uint32_t CharDataSetField(uint32_t n, uint32_t value);

// The cost of rank r (0 for rank 0) and of the rank after it (0xFFFFFFFF
// after the last rank). r is at most 12.
uint32_t CharDataRankCost(uint32_t rank);
uint32_t CharDataNextRankCost(uint32_t rank);

// Entry n of the price table; n past the end gives the last entry.
uint32_t CharDataPrice(uint32_t n);

// The experience at which a level begins (0xFFFFFFFF when beyond 32 bits).
uint32_t CharDataXpForLevel(uint32_t level);
uint32_t CharDataLevelFromXp(uint32_t xp);
// Where the experience's level began and where the next one begins.
void CharDataLevelBounds(uint32_t xp, uint32_t* start, uint32_t* next);

struct CharPool {
  float value;
  float max;
  float rate;     // units per second
  uint32_t time;  // milliseconds of the value
};
static_assert(sizeof(CharPool) == 16);

void CharPoolInit(CharPool* pool);
float CharPoolValueAt(const CharPool* pool, uint32_t t);
void CharPoolAdvance(CharPool* pool, uint32_t t);
float CharPoolApplyDelta(CharPool* pool, uint32_t t, float base, float delta, bool clampLow);
void CharPoolSetValue(CharPool* pool, uint32_t t, float value);
// Fractions above 1 count as 1.
void CharPoolSetFraction(CharPool* pool, uint32_t t, float fraction);
// 1 when the maximum changed. A maximum of 0 is logged and changes nothing.
int CharPoolSetMax(CharPool* pool, uint32_t t, uint32_t max, bool carry);
int CharPoolSetRate(CharPool* pool, uint32_t t, float rate);

// Gives the link the earliest of the times whose bit is set in the mask
// (entries below count); with no such entry, takes it out of its queue.
void CharTimerSetEarliest(AgTimerLink* link, uint32_t mask, uint32_t count, const uint32_t* times);

// The character client's names.
inline void CharPoolSet(CharPool* pool, uint32_t t, float value) { CharPoolSetValue(pool, t, value); }
inline float CharPoolSetFrom(CharPool* pool, uint32_t t, float base, float delta, bool clampLow) {
  return CharPoolApplyDelta(pool, t, base, delta, clampLow);
}
inline void ChTimerReschedule(AgTimerLink* link, uint32_t mask, uint32_t count, const uint32_t* times) {
  CharTimerSetEarliest(link, mask, count, times);
}
