// Modular exponentiation against GMP's mpz_powm at key-agreement sizes.
#include "Base/crypt/BigApi.h"
#include "support/BenchCompare.h"

#include <gmp.h>

#include <random>
#include <vector>

namespace {

// A full-length odd modulus, a base below it and a full-length exponent.
struct Operands {
  std::vector<uint32_t> base, exponent, modulus;
  explicit Operands(uint32_t bits) {
    // Seeding with the size gives both sides of a pair identical operands, run after run.
    std::mt19937 rng(bits);
    for (auto* v : {&base, &exponent, &modulus}) {
      // Words are 32 bits, least significant first, so 512 bits make 16 words. The size must be a
      // nonzero multiple of 32 for the full length to hold.
      v->resize(bits / 32);
      for (auto& w : *v) w = rng();
    }
    modulus.back() |= 0x80000000;
    modulus[0] |= 1;
    // With the modulus's top bit set and the base's clear, the base is smaller without a
    // reduction.
    base.back() &= 0x7FFFFFFF;
    exponent.back() |= 0x80000000;
  }
};

// The operands as GMP numbers.
struct GmpOperands {
  mpz_t base, exp, mod, out;
  explicit GmpOperands(const Operands& ops) {
    mpz_inits(base, exp, mod, out, nullptr);
    // Order -1 puts the least significant word first, 4 is the bytes per word, and the zeros mean
    // native byte order and no unused bits.
    mpz_import(base, ops.base.size(), -1, 4, 0, 0, ops.base.data());
    mpz_import(exp, ops.exponent.size(), -1, 4, 0, 0, ops.exponent.data());
    mpz_import(mod, ops.modulus.size(), -1, 4, 0, 0, ops.modulus.data());
  }
  ~GmpOperands() { mpz_clears(base, exp, mod, out, nullptr); }
};

void Ours(benchmark::State& state, uint32_t bits) {
  Operands ops(bits);
  BigNum base(ops.base.size() * 4, ops.base.data()), exp(ops.exponent.size() * 4, ops.exponent.data()),
      mod(ops.modulus.size() * 4, ops.modulus.data()), out;
  for (auto _ : state) {
    BigNumModExp(&out, &base, &exp, &mod);
    benchmark::DoNotOptimize(out.words);
  }
  // A fast wrong answer must not read as a fast one.
  GmpOperands g(ops);
  // This runs after the timed loop, so the check costs the measurement nothing.
  mpz_powm(g.out, g.base, g.exp, g.mod);
  std::vector<uint32_t> want(ops.modulus.size());
  size_t count = 0;
  mpz_export(want.data(), &count, -1, 4, 0, 0, g.out);
  // mpz_export counts no leading zero words, so a short result shrinks the vector and a zero one
  // empties it; out.count must be trimmed alike to match.
  want.resize(count);
  if (std::vector<uint32_t>(out.words, out.words + out.count) != want)
    state.SkipWithError("result differs from GMP's");
}

void Gmp(benchmark::State& state, uint32_t bits) {
  // The temporary operands may die here because mpz_import copies their words.
  GmpOperands g(Operands{bits});
  for (auto _ : state) {
    mpz_powm(g.out, g.base, g.exp, g.mod);
    benchmark::DoNotOptimize(g.out);
  }
}

XQ_BENCH_PAIR("bignum/modexp-512", 0.8, [](benchmark::State& s) { Ours(s, 512); },
              [](benchmark::State& s) { Gmp(s, 512); }, 3);
XQ_BENCH_PAIR("bignum/modexp-1024", 0.8, [](benchmark::State& s) { Ours(s, 1024); },
              [](benchmark::State& s) { Gmp(s, 1024); }, 3);
XQ_BENCH_PAIR("bignum/modexp-2048", 0.8, [](benchmark::State& s) { Ours(s, 2048); },
              [](benchmark::State& s) { Gmp(s, 2048); }, 3);

}  // namespace
