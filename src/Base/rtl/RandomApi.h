#pragma once
// Random numbers: a fast multiply-with-carry generator per context, a
// Park-Miller generator whose sequences must match the server's exactly, and
// a 15-bit generator of the C-runtime kind (0 to 32767).
#include "Base/rtl/BaseTypesApi.h"

struct RandomObj {
  uint32_t seed1;  // starting value of w
  uint32_t seed2;  // starting value of z
  uint32_t w;
  uint32_t z;
};

// What a 0 seed stands for.
constexpr uint32_t RANDOM_DEFAULT_SEED1 = 0x1F123BB5;
constexpr uint32_t RANDOM_DEFAULT_SEED2 = 0x159A55E5;

void RandomInit(RandomObj* rng, uint32_t seed1, uint32_t seed2);
void RandomSeed(RandomObj* rng, uint32_t seed1, uint32_t seed2);
void RandomReset(RandomObj* rng);
uint32_t RandomUint(RandomObj* rng);
float RandomFloat(RandomObj* rng);  // [0, 1)

// The same on the current context's generator.
void RandSeed(uint32_t seed1, uint32_t seed2);
uint32_t RandUint();
float RandFloat();
// a + RandUint() mod (b - a), unsigned: a value in [a, b). An empty range
// (b equal to a) gives a without drawing.
uint32_t RandRange(uint32_t a, uint32_t b);
float RandFloatRange(float a, float b);

// The current context's 15-bit generator: state = state * 214013 + 2531011,
// the value is bits 16 to 30 of the state. It starts from state 1 unless
// seeded.
uint32_t RandCrt15();
void RandCrt15Seed(uint32_t seed);
// Its state, which RandCrt15Seed puts back (test seam).
uint32_t RandCrt15State();

struct RandomPm {
  uint32_t seed;
  uint32_t state;  // 1 to 2^31 - 1 after a step
};

constexpr uint32_t RANDOM_PM_DEFAULT_SEED = 0x075BD924;  // 123,459,876

void RandomPmSeed(RandomPm* rng, uint32_t seed);
void RandomPmReset(RandomPm* rng);
uint32_t RandomPmUint(RandomPm* rng);
float RandomPmFloat(RandomPm* rng);
// a + next mod (b - a + 1), unsigned: a value in [a, b]. The whole 32-bit
// range gives a + next.
uint32_t RandomPmRange(RandomPm* rng, uint32_t a, uint32_t b);
// One step from a state, as the generator takes it.
uint32_t RandomPmStep(uint32_t state);
