// Linear pools, and the timer operation of the character records.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Net/Proto/AgTimerLinkApi.h"
#include "Net/Proto/CharDataApi.h"
#include "Platform/Exe/ExeTimeApi.h"

void CharPoolInit(CharPool* pool) {
  EDASSERT(pool);
  *pool = {1.0f, 1.0f, 0.0f, 0};
}

// The change since the pool's time; the elapsed time is the unsigned
// difference, so it survives the clock's wrap.
static float Change(const CharPool* pool, uint32_t t) {
  const uint32_t elapsed = t - pool->time;
  return (float)elapsed * 0.001f * pool->rate;
}

// At most the maximum; with the low clamp at least the smaller of the base
// and 0 (a positive base does not go negative, a negative one not below itself).
static float Clamp(const CharPool* pool, float v, float base, bool clampLow) {
  if (v > pool->max) v = pool->max;
  if (clampLow) {
    const float low = base < 0.0f ? base : 0.0f;
    if (v < low) v = low;
  }
  return v;
}

float CharPoolValueAt(const CharPool* pool, uint32_t t) {
  EDASSERT(pool);
  return Clamp(pool, pool->value + Change(pool, t), pool->value, true);
}

void CharPoolAdvance(CharPool* pool, uint32_t t) {
  EDASSERT(pool);
  pool->value = Clamp(pool, pool->value + Change(pool, t), pool->value, true);
  pool->time = t;
}

float CharPoolApplyDelta(CharPool* pool, uint32_t t, float base, float delta, bool clampLow) {
  EDASSERT(pool);
  pool->time = t;
  pool->value = Clamp(pool, base + delta, base, clampLow);
  return pool->value;
}

void CharPoolSetValue(CharPool* pool, uint32_t t, float value) {
  EDASSERT(pool);
  pool->value = value < pool->max ? value : pool->max;
  pool->time = t;
}

void CharPoolSetFraction(CharPool* pool, uint32_t t, float fraction) {
  EDASSERT(pool);
  // The fraction comes from the server; more than full is full.
  if (fraction > 1.0f) fraction = 1.0f;
  pool->value = fraction * pool->max;
  pool->time = t;
}

int CharPoolSetMax(CharPool* pool, uint32_t t, uint32_t max, bool carry) {
  EDASSERT(pool);
  if (max == 0) {
    // The server's value; a pool without room would divide its fraction by 0.
    LOG_AT(1, "CharPoolSetMax: maximum 0 ignored");
    return 0;
  }
  const float newMax = (float)max;
  if (newMax == pool->max) return 0;
  CharPoolAdvance(pool, t);
  const float rise = newMax - pool->max;
  pool->max = newMax;
  if (carry) {
    pool->value += rise;
    if (rise > 0.0f && pool->value > newMax) pool->value = newMax;
  }
  return 1;
}

int CharPoolSetRate(CharPool* pool, uint32_t t, float rate) {
  EDASSERT(pool);
  if (rate == pool->rate) return 0;
  CharPoolAdvance(pool, t);
  pool->rate = rate;
  return 1;
}

void CharTimerSetEarliest(AgTimerLink* link, uint32_t mask, uint32_t count, const uint32_t* times) {
  EDASSERT(link);
  EDASSERT(count <= 32);
  bool found = false;
  uint32_t earliest = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (!(mask & (1u << i))) continue;
    if (!found || ExeTimeBefore(times[i], earliest)) earliest = times[i];
    found = true;
  }
  if (found) {
    AgTimerSetDue(link, earliest);
  } else {
    AgTimerRemove(link);
  }
}
