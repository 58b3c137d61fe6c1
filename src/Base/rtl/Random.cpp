// The random generators and their per-context slot.
#include "Base/rtl/RandomApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/PropApi.h"

// ---- Multiply-with-carry ---------------------------------------------------------

void RandomInit(RandomObj* rng, uint32_t seed1, uint32_t seed2) { RandomSeed(rng, seed1, seed2); }

void RandomSeed(RandomObj* rng, uint32_t seed1, uint32_t seed2) {
  rng->seed1 = seed1 ? seed1 : RANDOM_DEFAULT_SEED1;
  rng->seed2 = seed2 ? seed2 : RANDOM_DEFAULT_SEED2;
  RandomReset(rng);
}

void RandomReset(RandomObj* rng) {
  rng->w = rng->seed1;
  rng->z = rng->seed2;
}

uint32_t RandomUint(RandomObj* rng) {
  uint32_t z = 36969u * (rng->z & 0xFFFF) + (rng->z >> 16);
  if (z == 0) z = RANDOM_DEFAULT_SEED2;
  uint32_t w = 18000u * (rng->w & 0xFFFF) + (rng->w >> 16);
  if (w == 0) w = RANDOM_DEFAULT_SEED1;
  rng->z = z;
  rng->w = w;
  return (z << 16) + w;
}

float RandomFloat(RandomObj* rng) {
  // 0xFFFFFF x 2^-56: the largest value, rounded to the float 2^32, still
  // maps below 1.
  return static_cast<float>(RandomUint(rng)) * 0x1.fffffep-33f;
}

// ---- The context's generators -------------------------------------------------------

namespace {
// Slot 0 of a property block. The multiply-with-carry generator comes first,
// so the slot may be read as a RandomObj.
struct RandContext {
  RandomObj random;
  uint32_t crt15;
};
}  // namespace

static constexpr uint32_t kCrt15Start = 1;

static RandContext s_defaultContext;

static void* RandContextCreate() {
  auto* ctx = static_cast<RandContext*>(MEMALLOC(sizeof(RandContext), MEM_FLAG_ZERO));
  RandomInit(&ctx->random, 0, 0);
  ctx->crt15 = kCrt15Start;
  return ctx;
}

static void RandContextDestroy(void* value) {
  if (value != &s_defaultContext) MemFree(value);
}

static const bool s_registered = [] {
  RandomInit(&s_defaultContext.random, 0, 0);
  s_defaultContext.crt15 = kCrt15Start;
  PropGetDefault()->slots[PROP_SLOT_RANDOM] = &s_defaultContext;
  PropRegisterCtor(PROP_SLOT_RANDOM, RandContextCreate);
  PropRegisterDtor(PROP_SLOT_RANDOM, RandContextDestroy);
  return true;
}();

static RandContext* Current() {
  auto* ctx = static_cast<RandContext*>(PropGet(PROP_SLOT_RANDOM));
  EDASSERTMSG(ctx, "Rand: the context has no random generator");
  return ctx;
}

void RandSeed(uint32_t seed1, uint32_t seed2) { RandomSeed(&Current()->random, seed1, seed2); }
uint32_t RandUint() { return RandomUint(&Current()->random); }
float RandFloat() { return RandomFloat(&Current()->random); }

uint32_t RandRange(uint32_t a, uint32_t b) {
  // The plain formula divides by zero on an empty range.
  if (b == a) return a;
  return a + RandUint() % (b - a);
}

float RandFloatRange(float a, float b) { return a + RandFloat() * (b - a); }

uint32_t RandCrt15() {
  RandContext* ctx = Current();
  ctx->crt15 = ctx->crt15 * 214013u + 2531011u;
  return (ctx->crt15 >> 16) & 0x7FFF;
}

void RandCrt15Seed(uint32_t seed) { Current()->crt15 = seed; }
uint32_t RandCrt15State() { return Current()->crt15; }

// ---- Park-Miller ----------------------------------------------------------------------

void RandomPmSeed(RandomPm* rng, uint32_t seed) {
  rng->seed = seed ? seed : RANDOM_PM_DEFAULT_SEED;
  rng->state = rng->seed;
}

void RandomPmReset(RandomPm* rng) { rng->state = rng->seed; }

uint32_t RandomPmStep(uint32_t state) {
  // Schrage's decomposition of 48271 x state mod (2^31 - 1). A negative
  // intermediate is corrected by 2^31 rather than 2^31 - 1: the server's
  // sequence does the same, so it stays.
  uint32_t hi = state / 44488u;
  uint32_t s = 48271u * state - hi * 0x7FFFFFFFu;
  if (static_cast<int32_t>(s) < 0) s += 0x80000000u;
  if (s == 0) s = RANDOM_PM_DEFAULT_SEED;
  return s;
}

uint32_t RandomPmUint(RandomPm* rng) {
  rng->state = RandomPmStep(rng->state);
  return rng->state;
}

float RandomPmFloat(RandomPm* rng) { return static_cast<float>(RandomPmUint(rng)) * 0x1p-31f; }

uint32_t RandomPmRange(RandomPm* rng, uint32_t a, uint32_t b) {
  uint32_t span = b - a + 1;
  uint32_t next = RandomPmUint(rng);
  return span ? a + next % span : a + next;
}
