#include "Base/crypt/BigApi.h"
#include "Base/crypt/BigInternal.h"
#include "support/TestAssert.h"

#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {

// GMP mirror of a number, for differential checks.
struct Mpz {
  mpz_t v;
  Mpz() { mpz_init(v); }
  explicit Mpz(const BigNum& n) {
    mpz_init(v);
    mpz_import(v, n.count, -1, 4, 0, 0, n.words);
  }
  ~Mpz() { mpz_clear(v); }
  Mpz(const Mpz&) = delete;
  Mpz& operator=(const Mpz&) = delete;
};

std::string Hex(const BigNum& n) {
  Mpz m(n);
  char* s = mpz_get_str(nullptr, 16, m.v);
  std::string out(s);
  free(s);
  return out;
}

std::string Hex(const Mpz& m) {
  char* s = mpz_get_str(nullptr, 16, m.v);
  std::string out(s);
  free(s);
  return out;
}

void ExpectNormalized(const BigNum& n) {
  EXPECT_TRUE(n.count == 0 || n.words[n.count - 1] != 0) << "top word zero";
}

void Set(BigNum* n, const std::vector<uint32_t>& words) {
  BigNumFromBytes(n, words.size() * 4, words.data());
}

// Random operands of the given bit length with the shapes that break
// arithmetic: plain random, all ones, sparse words, top word 0xFFFFFFFF.
class Operands {
 public:
  explicit Operands(uint64_t seed) : m_rng(seed) {}

  void Make(BigNum* n, uint32_t bits, int shape) {
    std::vector<uint32_t> w((bits + 31) / 32);
    for (auto& x : w) {
      switch (shape) {
        case 1: x = 0xFFFFFFFF; break;
        case 2: x = (m_rng() & 3) == 0 ? uint32_t(m_rng()) : 0; break;
        default: x = uint32_t(m_rng());
      }
    }
    if (bits % 32) w.back() &= 0xFFFFFFFFu >> (32 - bits % 32);
    if (!w.empty()) w.back() |= 1u << ((bits - 1) % 32);  // exactly `bits` long
    if (shape == 3 && bits % 32 == 0) w.back() = 0xFFFFFFFF;
    Set(n, w);
  }
  uint32_t Bits(uint32_t max) { return 1 + uint32_t(m_rng() % max); }
  int Shape() { return int(m_rng() % 4); }

 private:
  std::mt19937_64 m_rng;
};

TEST(Big, BytesAndWords) {
  const uint8_t five[] = {1, 2, 3, 4, 5};
  BigNum n(sizeof five, five);
  ASSERT_EQ(n.count, 2u);
  EXPECT_EQ(n.words[0], 0x04030201u);
  EXPECT_EQ(n.words[1], 5u);

  BigNum one(1u);
  size_t size = 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(WordArrayGetData(&one, &size));
  ASSERT_EQ(size, 4u);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{1, 0, 0, 0}));

  // Zero has no words, whether set or read from zero bytes.
  const uint8_t zeros[9] = {};
  BigNumFromBytes(&n, sizeof zeros, zeros);
  EXPECT_EQ(n.count, 0u);
  EXPECT_EQ(WordArrayGetData(&n, &size), nullptr);
  EXPECT_EQ(size, 0u);
  BigNumSetUint(&n, 0);
  EXPECT_EQ(n.count, 0u);

  // Borrowed storage survives growth past the buffer without being freed.
  uint32_t buffer[2];
  BigNum onStack(buffer, 2);
  BigNumSetBits(&onStack, 0, 200);
  EXPECT_FALSE(onStack.borrowed);
  EXPECT_EQ(Hex(onStack), std::string(50, 'f'));
}

TEST(Big, CompareShiftSetBits) {
  BigNum a, b;
  Set(&a, {0, 1});
  Set(&b, {0xFFFFFFFF});
  EXPECT_EQ(BigNumCompare(&a, &b), 1);
  EXPECT_EQ(BigNumCompare(&b, &a), -1);
  EXPECT_EQ(BigNumCompare(&a, &a), 0);

  struct {
    uint32_t low, count;
    const char* hex;
  } bits[] = {{0, 0, "0"}, {0, 1, "1"}, {4, 8, "ff0"}, {31, 2, "180000000"}, {64, 1, "10000000000000000"},
              {30, 36, "3ffffffffc0000000"}};
  for (const auto& c : bits) {
    BigNumSetBits(&a, c.low, c.count);
    EXPECT_EQ(Hex(a), c.hex) << c.low << "," << c.count;
    ExpectNormalized(a);
  }

  Operands ops(7);
  for (int round = 0; round < 200; ++round) {
    ops.Make(&a, ops.Bits(300), ops.Shape());
    uint32_t s = uint32_t(round % 32);
    Mpz ref(a), shifted;
    BigNum out;
    BigNumShiftLeft(&out, &a, s);
    mpz_mul_2exp(shifted.v, ref.v, s);
    ASSERT_EQ(Hex(out), Hex(shifted));
    ExpectNormalized(out);
    BigNumShiftRight(&out, &a, s);
    mpz_fdiv_q_2exp(shifted.v, ref.v, s);
    ASSERT_EQ(Hex(out), Hex(shifted));
    ExpectNormalized(out);
    // In place.
    BigNumShiftLeft(&a, &a, s);
    BigNumShiftRight(&a, &a, s);
    ASSERT_EQ(Hex(a), Hex(ref));
  }
}

TEST(Big, MulSquareAgainstGmp) {
  Operands ops(11);
  BigNum a, b, out;
  for (int round = 0; round < 300; ++round) {
    ops.Make(&a, ops.Bits(4096), ops.Shape());
    ops.Make(&b, ops.Bits(4096), ops.Shape());
    Mpz ra(a), rb(b), expect;
    mpz_mul(expect.v, ra.v, rb.v);
    BigNumMul(&out, &a, &b);
    ASSERT_EQ(Hex(out), Hex(expect)) << round;
    ExpectNormalized(out);
    mpz_mul(expect.v, ra.v, ra.v);
    BigNumSquare(&out, &a);
    ASSERT_EQ(Hex(out), Hex(expect)) << round;
    // Output aliasing an input.
    BigNumMul(&b, &a, &b);
    mpz_mul(expect.v, ra.v, rb.v);
    ASSERT_EQ(Hex(b), Hex(expect));
    BigNumSquare(&a, &a);
    mpz_mul(expect.v, ra.v, ra.v);
    ASSERT_EQ(Hex(a), Hex(expect));
  }
  BigNumSetUint(&a, 0);
  BigNumMul(&out, &a, &b);
  EXPECT_EQ(out.count, 0u);
}

TEST(Big, DivModAgainstGmp) {
  // The Part's example: 2^64 / (2^32 + 1).
  BigNum a, b, q, r;
  BigNumSetBits(&a, 64, 1);
  Set(&b, {1, 1});
  BigNumDivMod(&a, &b, &r, &q);
  EXPECT_EQ(Hex(q), "ffffffff");
  EXPECT_EQ(Hex(r), "1");

  Operands ops(13);
  for (int round = 0; round < 600; ++round) {
    ops.Make(&a, ops.Bits(4096), ops.Shape());
    // Divisors whose top word is 0xFFFFFFFF every third round.
    int shape = round % 3 == 0 ? 3 : ops.Shape();
    uint32_t bits = round % 3 == 0 ? 32 * ops.Bits(128) : ops.Bits(4096);
    ops.Make(&b, bits, shape);
    Mpz ra(a), rb(b), eq, er;
    mpz_fdiv_qr(eq.v, er.v, ra.v, rb.v);
    BigNumDivMod(&a, &b, &r, &q);
    ASSERT_EQ(Hex(q), Hex(eq)) << Hex(a) << " / " << Hex(b);
    ASSERT_EQ(Hex(r), Hex(er)) << Hex(a) << " / " << Hex(b);
    ExpectNormalized(q);
    ExpectNormalized(r);
    // One output only, and outputs aliasing the inputs.
    BigNumMod(&r, &a, &b);
    ASSERT_EQ(Hex(r), Hex(er));
    BigNumDivMod(&a, &b, nullptr, &q);
    ASSERT_EQ(Hex(q), Hex(eq));
    BigNumDivMod(&a, &b, &b, &a);
    ASSERT_EQ(Hex(a), Hex(eq));
    ASSERT_EQ(Hex(b), Hex(er));
  }
}

TEST(Big, ModExpAgainstGmp) {
  BigNum base(3u), exp(5u), mod(7u), out;
  BigNumModExp(&out, &base, &exp, &mod);
  EXPECT_EQ(Hex(out), "5");
  BigNumSetUint(&exp, 0);
  BigNumModExp(&out, &base, &exp, &mod);
  EXPECT_EQ(Hex(out), "1");
  BigNumSetUint(&mod, 1);  // everything is 0 modulo 1
  BigNumModExp(&out, &base, &exp, &mod);
  EXPECT_EQ(out.count, 0u);

  Operands ops(17);
  const uint32_t modBits[] = {1, 2, 31, 32, 33, 63, 64, 65, 127, 128, 512, 1024, 1536, 2048, 4096};
  int round = 0;
  for (uint32_t mbits : modBits) {
    for (int rep = 0; rep < (mbits > 2048 ? 2 : 8); ++rep, ++round) {
      ops.Make(&mod, mbits, ops.Shape());
      if (rep % 4 == 3 && mod.words[0] > 1) mod.words[0] &= ~1u;  // even moduli too
      if (mod.count == 1 && mod.words[0] <= 1) BigNumSetUint(&mod, 3);
      // Bases below, at and above the modulus.
      if (rep % 3 == 0) BigNumCopy(&base, &mod);
      else ops.Make(&base, ops.Bits(rep % 3 == 1 ? mbits : 2 * mbits + 40), ops.Shape());
      uint32_t ebits = rep == 0 ? 0 : ops.Bits(mbits + 64);
      if (ebits) ops.Make(&exp, ebits, ops.Shape());
      else BigNumSetUint(&exp, 0);
      Mpz rb(base), re(exp), rm(mod), expect;
      mpz_powm(expect.v, rb.v, re.v, rm.v);
      BigNumModExp(&out, &base, &exp, &mod);
      ASSERT_EQ(Hex(out), Hex(expect)) << Hex(base) << " ^ " << Hex(exp) << " mod " << Hex(mod);
      ExpectNormalized(out);

      // The output as each of the inputs.
      BigNum alias;
      BigNumCopy(&alias, &base);
      BigNumModExp(&alias, &alias, &exp, &mod);
      ASSERT_EQ(Hex(alias), Hex(expect));
      BigNumCopy(&alias, &exp);
      BigNumModExp(&alias, &base, &alias, &mod);
      ASSERT_EQ(Hex(alias), Hex(expect));
      BigNumCopy(&alias, &mod);
      BigNumModExp(&alias, &base, &exp, &alias);
      ASSERT_EQ(Hex(alias), Hex(expect));
    }
  }
}

// The Montgomery path at each limb count the dispatch tells apart (the
// unrolled 8, 16 and 32, and the counts around them on the general loop),
// with the operands that push every carry: all-ones limbs, moduli just under
// a power of two or just over half of one, bases at m - 1 and m - 2.
TEST(Big, ModExpCarryEdges) {
  const uint32_t limbCounts[] = {1, 7, 8, 9, 16, 17, 24, 32, 33, 48};
  enum Mod { kAllOnes, kUnderPower, kOverHalf, kTopOnesLowRandom };
  Operands ops(448);
  for (uint32_t limbs : limbCounts) {
    const uint32_t words = 2 * limbs;
    for (Mod shape : {kAllOnes, kUnderPower, kOverHalf, kTopOnesLowRandom}) {
      std::vector<uint32_t> m(words, 0xFFFFFFFF);
      if (shape == kUnderPower) m[0] = 0xFFFFFF3B;  // 2^bits - 197
      if (shape == kOverHalf) {
        std::fill(m.begin(), m.end(), 0);
        m.back() = 0x80000000;
        m[0] = 1;
      }
      if (shape == kTopOnesLowRandom) {
        BigNum r;
        ops.Make(&r, 32 * words / 2, 0);
        std::copy(r.words, r.words + r.count, m.begin());
        m[0] |= 1;
      }
      BigNum mod, base, exp, out;
      Set(&mod, m);
      for (uint32_t b = 1; b <= 3; ++b) {
        if (b < 3) {
          std::vector<uint32_t> w = m;  // m - b
          uint64_t sub = b;
          for (size_t i = 0; sub && i < w.size(); ++i) {
            const uint64_t v = uint64_t(w[i]) - sub;
            w[i] = uint32_t(v);
            sub = v >> 32 ? 1 : 0;
          }
          Set(&base, w);
        } else {
          ops.Make(&base, 32 * words, 1);  // all ones, at or above the modulus
        }
        for (int e = 0; e < 3; ++e) {
          if (e == 0) ops.Make(&exp, 32 * words, 1);
          else if (e == 1) BigNumSetUint(&exp, 3);
          else ops.Make(&exp, 96, 0);  // a short one: few windows, on a narrower table
          SCOPED_TRACE(testing::Message() << limbs << " limbs, modulus shape " << shape << ", base " << b
                                          << ", exponent " << e);
          Mpz rb(base), re(exp), rm(mod), expect;
          mpz_powm(expect.v, rb.v, re.v, rm.v);
          BigNumModExp(&out, &base, &exp, &mod);
          ASSERT_EQ(Hex(out), Hex(expect));
          ExpectNormalized(out);
        }
      }
    }
  }
}

// The rows with two carry chains against the column scan, at the limb counts
// around where the rows take over and the counts they skip (not a multiple
// of 4), with moduli and bases whose limbs are all ones or nearly zero, so
// that every carry of the rows, the doubling and the deferred reduction
// carries is taken. Both must give GMP's answer.
TEST(Big, ModExpRowsAgreeWithColumns) {
  const bool rows = BigModExpUsesRows(32);
  if (!rows) std::printf("the processor has no BMI2 and ADX: the column scan only\n");
  const uint32_t limbCounts[] = {12, 16, 18, 20, 22, 24, 28, 32, 36, 40, 64};
  Operands ops(2048);
  for (uint32_t limbs : limbCounts) {
    SCOPED_TRACE(testing::Message() << limbs << " limbs");
    EXPECT_EQ(BigModExpUsesRows(limbs), rows && limbs % 4 == 0 && limbs >= BIG_ROWS_FROM_LIMBS);
    for (int shape = 0; shape < 4; ++shape) {
      BigNum mod, base, exp, byRows, byColumns;
      ops.Make(&mod, 64 * limbs, shape);
      mod.words[0] |= 1;
      ops.Make(&base, 64 * limbs - 1 - uint32_t(shape), shape == 2 ? 1 : shape);  // below the modulus
      ops.Make(&exp, shape == 3 ? 40 : 64 * limbs, shape == 1 ? 1 : 0);
      BigNumModExp(&byRows, &base, &exp, &mod);
      BigModExpAllowRows(false);
      BigNumModExp(&byColumns, &base, &exp, &mod);
      BigModExpAllowRows(true);
      Mpz rb(base), re(exp), rm(mod), expect;
      mpz_powm(expect.v, rb.v, re.v, rm.v);
      ASSERT_EQ(Hex(byColumns), Hex(expect)) << "shape " << shape;
      ASSERT_EQ(Hex(byRows), Hex(expect)) << "shape " << shape;
    }
  }
}

// A peer's degenerate public value (zero, or a multiple of the modulus) gives
// numbers with no storage at all; each operation on them yields 0.
TEST(Big, ZeroValuesWithoutStorage) {
  struct Case {
    uint32_t base, exponent, modulus;
  };
  const Case cases[] = {{0, 5, 7}, {0, 5, 8}, {7, 5, 7}, {16, 3, 8}, {0, 1, 0x10001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.base << " ^ " << c.exponent << " mod " << c.modulus);
    BigNum base(c.base), exp(c.exponent), mod(c.modulus), out;
    BigNumModExp(&out, &base, &exp, &mod);
    EXPECT_EQ(out.count, 0u);
  }
  BigNum five(5u), rest;
  BigNumMod(&rest, &five, &five);
  EXPECT_EQ(rest.count, 0u);
  BigNum copy;
  BigNumCopy(&copy, &rest);
  EXPECT_EQ(copy.count, 0u);
  BigNum product;
  BigNumMul(&product, &copy, &five);
  BigNumCopy(&product, &copy);
  EXPECT_EQ(product.count, 0u);
}

// The seeded generator, written out from its definition, for one case.
TEST(Big, RandomFollowsItsDefinition) {
  const std::vector<uint32_t> seedWords = {0x01234567, 0x89ABCDEF, 0xDEADBEEF, 0x00000001, 0x7FFFFFFF};
  BigNum seed, out;
  Set(&seed, seedWords);
  BigNumRandom(&out, 512, &seed);

  std::vector<uint32_t> s = seedWords, expect(16);
  std::vector<int> uses(5), mixes(5);
  auto step = [](uint32_t x) { return (x / 44488 + x * 48271) & 0x7FFFFFFF; };
  for (uint32_t k = 0; k < 16; ++k) {
    uint32_t i = k % 5, x = s[i];
    if (k == i) x ^= BIGNUM_RANDOM_MIX, ++mixes[i];
    ++uses[i];
    x = step(x);
    uint32_t lo = x & 0xFFFF;
    x = step(x);
    expect[k] = lo | x << 16;
    s[i] = x;
  }
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(uses[i] == 3 || uses[i] == 4);
    EXPECT_EQ(mixes[i], 1);
  }
  BigNum want;
  Set(&want, expect);
  EXPECT_EQ(Hex(out), Hex(want));
  // 16 words used, 16 mod 5 = 1: the seed starts at its second word now.
  ASSERT_EQ(seed.count, 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(seed.words[i], s[(i + 1) % 5]) << i;

  // Bit counts that are not whole words are masked; the draw continues the seed.
  BigNumRandom(&out, 33, &seed);
  EXPECT_LE(out.count, 2u);
  if (out.count == 2) {
    EXPECT_LE(out.words[1], 1u);
  }
  BigNumRandom(&out, 0, &seed);
  EXPECT_EQ(out.count, 0u);
}

// Scratch on the stack holds products of secret numbers and is not freed,
// so nothing but its own wipe clears it. Built in storage the test owns, so
// the words can be read after the destructor (freed heap scratch cannot be
// read under the address sanitizer).
TEST(Big, ScratchIsWipedWhenItGoes) {
  alignas(BigScratch) unsigned char storage[sizeof(BigScratch)];
  constexpr size_t kWords = 40;
  BigScratch* scratch = new (storage) BigScratch(kWords);
  uint32_t* data = scratch->Data();
  ASSERT_GE(reinterpret_cast<unsigned char*>(data), storage);  // the stack path
  ASSERT_LE(reinterpret_cast<unsigned char*>(data + kWords), storage + sizeof storage);
  for (size_t i = 0; i < kWords; ++i) data[i] = 0xA5A5A5A5u;
  scratch->~BigScratch();
  for (size_t i = 0; i < kWords; ++i) ASSERT_EQ(data[i], 0u) << i;
}

TEST(Big, ProgrammingErrorsAreFatal) {
  BigNum a(5u), b, c;
  EXPECT_XQ_ASSERT(BigNumDivMod(&a, &b, &c, nullptr), "division by zero");
  EXPECT_XQ_ASSERT(BigNumDivMod(&a, &a, &c, &c), "remainder and quotient");
  EXPECT_XQ_ASSERT(BigNumShiftLeft(&b, &a, 32), "bits < 32");
  EXPECT_XQ_ASSERT(BigNumShiftRight(&b, &a, 40), "bits < 32");
  EXPECT_XQ_ASSERT(BigNumRandom(&a, 32, &a), "out and seed");
  EXPECT_XQ_ASSERT(BigNumRandom(&a, 32, &b), "empty seed");
  EXPECT_XQ_ASSERT(BigNumFromBytes(&a, 3, nullptr), "bytes");
  EXPECT_XQ_ASSERT(BigNumModExp(&c, &a, &a, &b), "modulus");
  // A number with a zero top word.
  uint32_t words[2] = {1, 0};
  BigNum broken(words, 2);
  broken.count = 2;
  EXPECT_XQ_ASSERT(BigNumCompare(&broken, &a), "not normalized");
  EXPECT_XQ_ASSERT(BigNumDivMod(&a, &broken, &c, nullptr), "not normalized");
  EXPECT_XQ_ASSERT(BigNumModExp(&c, &a, &broken, &a), "not normalized");
}

}  // namespace
