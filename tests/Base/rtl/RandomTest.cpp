// Expected values come from tests/support/random_model.py, an independent
// model of the formulas in Python's unbounded integers.
#include "Base/rtl/RandomApi.h"

#include "Base/rtl/PropApi.h"
#include "Platform/Exe/ExeTimeApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace {

std::vector<uint32_t> Draw(RandomObj* rng, int n) {
  std::vector<uint32_t> out;
  for (int i = 0; i < n; ++i) out.push_back(RandomUint(rng));
  return out;
}

TEST(Random, MultiplyWithCarryFirstOutputs) {
  RandomObj rng;
  RandomSeed(&rng, 0, 0);
  EXPECT_EQ(rng.seed1, 0x1F123BB5u);
  EXPECT_EQ(rng.seed2, 0x159A55E5u);
  const std::vector<uint32_t> defaults = {0x30ED45A2, 0x8AF31F06, 0xF0696900,
                                          0xBCF1D885, 0x995A2466, 0x06027F58};
  EXPECT_EQ(Draw(&rng, 6), defaults);
  RandomReset(&rng);
  EXPECT_EQ(Draw(&rng, 6), defaults);

  RandomInit(&rng, 1, 2);
  EXPECT_EQ(Draw(&rng, 4), (std::vector<uint32_t>{0x20D24650, 0xA972D900, 0x9277E34F, 0x142DDE49}));

  // Only a 0 seed is replaced.
  RandomSeed(&rng, 0, 7);
  EXPECT_EQ(rng.seed1, RANDOM_DEFAULT_SEED1);
  EXPECT_EQ(rng.seed2, 7u);
}

TEST(Random, FloatsStayBelowOne) {
  RandomObj rng;
  RandomSeed(&rng, 0, 0);
  RandomObj copy = rng;
  for (int i = 0; i < 10000; ++i) {
    float f = RandomFloat(&rng);
    ASSERT_GE(f, 0.0f);
    ASSERT_LT(f, 1.0f);
    EXPECT_EQ(f, static_cast<float>(RandomUint(&copy)) * 2.3283063e-10f);
  }
  // The largest value a generator can give still maps below 1.
  EXPECT_LT(static_cast<float>(0xFFFFFFFFu) * 2.3283063e-10f, 1.0f);
}

TEST(Random, ParkMillerFirstOutputs) {
  RandomPm rng;
  RandomPmSeed(&rng, 0);
  EXPECT_EQ(rng.seed, 123459876u);
  const std::vector<uint32_t> defaults = {0x0FC4C5F3, 0x50491DF7, 0x0AD9973E,
                                          0x5A9D139D, 0x7825C62E, 0x5AA42CAF};
  std::vector<uint32_t> got;
  for (int i = 0; i < 6; ++i) got.push_back(RandomPmUint(&rng));
  EXPECT_EQ(got, defaults);
  // Seed 0 and the default seed give one sequence.
  RandomPm explicitSeed;
  RandomPmSeed(&explicitSeed, 123459876);
  EXPECT_EQ(RandomPmUint(&explicitSeed), defaults[0]);
  RandomPmReset(&rng);
  EXPECT_EQ(RandomPmUint(&rng), defaults[0]);

  RandomPmSeed(&rng, 1);
  EXPECT_EQ(RandomPmUint(&rng), 48271u);
  EXPECT_EQ(RandomPmUint(&rng), 182605794u);
  EXPECT_EQ(RandomPmUint(&rng), 1291394886u);
}

TEST(Random, ParkMillerAgainstTheStandardLibrary) {
  // std::minstd_rand is the exact 48271 x mod (2^31 - 1). The system's step
  // corrects a negative intermediate by 2^31, one more than the modulus.
  std::mt19937 pick(99);
  int negatives = 0, positives = 0;
  for (int i = 0; i < 200000; ++i) {
    uint32_t state = 1 + pick() % 0x7FFFFFFEu;  // 1 to 2^31 - 2
    int64_t intermediate = 48271ll * (state % 44488) - 3399ll * (state / 44488);
    std::minstd_rand reference(state);
    uint32_t exact = static_cast<uint32_t>(reference());
    uint32_t ours = RandomPmStep(state);
    if (intermediate > 0) {
      ++positives;
      ASSERT_EQ(ours, exact) << state;
    } else if (intermediate < 0) {
      ++negatives;
      ASSERT_EQ(ours, exact + 1) << state;
    }
  }
  EXPECT_GT(negatives, 1000);
  EXPECT_GT(positives, 1000);
  // A zero result (only state 0 gives one) becomes the default seed.
  EXPECT_EQ(RandomPmStep(0), RANDOM_PM_DEFAULT_SEED);
  // The largest state the step can give, 2^31 - 1, is stepped as well.
  EXPECT_GE(RandomPmStep(0x7FFFFFFF), 1u);
}

TEST(Random, ParkMillerRangesAndFloats) {
  RandomPm rng;
  RandomPmSeed(&rng, 5);
  std::set<uint32_t> seen;
  for (int i = 0; i < 2000; ++i) {
    uint32_t v = RandomPmRange(&rng, 0, 9);
    ASSERT_LE(v, 9u);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 10u);
  // The whole 32-bit range does not divide by zero.
  RandomPm a, b;
  RandomPmSeed(&a, 5);
  RandomPmSeed(&b, 5);
  EXPECT_EQ(RandomPmRange(&a, 10, 9), 10 + RandomPmUint(&b));
  EXPECT_EQ(RandomPmRange(&a, 0, 0xFFFFFFFF), RandomPmUint(&b));
  float f = RandomPmFloat(&a);
  EXPECT_EQ(f, static_cast<float>(RandomPmUint(&b)) * 4.656613e-10f);
  EXPECT_GT(f, 0.0f);
}

// ---- The context's generators ----

TEST(Random, ContextGeneratorsAreSeparate) {
  PropSet* first = PropCreate(0);
  PropSet* second = PropCreate(0);
  ExeSetContext(first);
  EXPECT_EQ(RandUint(), 0x30ED45A2u);  // a new context starts with the default seeds
  EXPECT_EQ(RandUint(), 0x8AF31F06u);
  ExeSetContext(second);
  EXPECT_EQ(RandUint(), 0x30ED45A2u);
  RandSeed(1, 2);
  EXPECT_EQ(RandUint(), 0x20D24650u);
  ExeSetContext(first);
  EXPECT_EQ(RandUint(), 0xF0696900u);
  ExeSetContext(nullptr);
  PropDestroy(first);
  PropDestroy(second);
}

TEST(Random, ContextWithoutAGeneratorAsserts) {
  PropSet* bare = PropCreate(PROP_FLAG_NO_CTORS);
  ExeSetContext(bare);
  EXPECT_XQ_ASSERT(RandUint(), "random generator");
  ExeSetContext(nullptr);
  PropDestroy(bare);
}

TEST(Random, Ranges) {
  PropSet* block = PropCreate(0);
  ExeSetContext(block);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(RandRange(5, 6), 5u);
  EXPECT_EQ(RandRange(7, 7), 7u);  // empty range: no division by zero
  for (int i = 0; i < 1000; ++i) {
    // A signed range passed through unsigned arithmetic still works.
    int32_t v = static_cast<int32_t>(RandRange(static_cast<uint32_t>(-5), 5));
    ASSERT_GE(v, -5);
    ASSERT_LT(v, 5);
    float f = RandFloatRange(2.0f, 3.0f);
    ASSERT_GE(f, 2.0f);
    ASSERT_LT(f, 3.0f);
  }
  ExeSetContext(nullptr);
  PropDestroy(block);
}

TEST(Random, Crt15MatchesTheCRuntimeSequence) {
  PropSet* block = PropCreate(0);
  ExeSetContext(block);
  // Unseeded, it starts from state 1 like the C runtime.
  std::vector<uint32_t> got;
  for (int i = 0; i < 6; ++i) got.push_back(RandCrt15());
  EXPECT_EQ(got, (std::vector<uint32_t>{41, 18467, 6334, 26500, 19169, 15724}));
  RandCrt15Seed(12345);
  got.clear();
  for (int i = 0; i < 4; ++i) got.push_back(RandCrt15());
  EXPECT_EQ(got, (std::vector<uint32_t>{7584, 19164, 25795, 22125}));
  for (int i = 0; i < 100000; ++i) ASSERT_LE(RandCrt15(), 32767u);
  ExeSetContext(nullptr);
  PropDestroy(block);
}

}  // namespace
