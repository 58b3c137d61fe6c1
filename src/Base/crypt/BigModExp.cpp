// Modular exponentiation. Odd moduli (every key-agreement prime and RSA
// modulus) use Montgomery multiplication on 64-bit limbs with sliding windows
// of odd powers; even moduli take a plain square-and-multiply with division.
#include "Base/crypt/BigInternal.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"

#include <cstring>

namespace {

using u128 = unsigned __int128;

// r[0 .. n) = a - b; returns the borrow.
inline uint64_t SubN(uint64_t* r, const uint64_t* a, const uint64_t* b, size_t n) {
  uint64_t borrow = 0;
  for (size_t i = 0; i < n; ++i) {
    uint64_t d = a[i] - b[i];
    uint64_t nb = (a[i] < b[i]) | (d < borrow);
    r[i] = d - borrow;
    borrow = nb;
  }
  return borrow;
}

inline int CmpN(const uint64_t* a, const uint64_t* b, size_t n) {
  for (size_t i = n; i-- > 0;) {
    if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
  }
  return 0;
}

// Three-word accumulator of a column of products.
struct Acc {
  uint64_t lo = 0, mid = 0, hi = 0;
  void Add(uint64_t x, uint64_t y) {
    u128 p = u128(x) * y, s;
    hi += __builtin_add_overflow((u128(mid) << 64) | lo, p, &s);
    lo = uint64_t(s);
    mid = uint64_t(s >> 64);
  }
  void Shift() {
    lo = mid;
    mid = hi;
    hi = 0;
  }
};

// Montgomery arithmetic modulo m with R = 2^(64n). N is the limb count when
// known at compile time (the common key sizes, whose loops then unroll), or 0.
template <size_t N>
struct Mont {
  const uint64_t* m;
  size_t limbs;
  uint64_t minv;  // -m^-1 mod 2^64
  uint64_t* t;    // 2n words of scratch

  size_t Size() const { return N ? N : limbs; }

  // r = a * b * R^-1 mod m, column by column (product scanning): each column
  // sums its products in the accumulator, interleaving the reduction
  // multiples q[j] * m, so that nothing but the result is stored. r may be
  // a or b.
  void Mul(uint64_t* r, const uint64_t* a, const uint64_t* b) const {
    const size_t n = Size();
    uint64_t* q = t;
    uint64_t* out = t + n;
    Acc acc;
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = 0; j < i; ++j) {
        acc.Add(a[j], b[i - j]);
        acc.Add(q[j], m[i - j]);
      }
      acc.Add(a[i], b[0]);
      q[i] = acc.lo * minv;
      acc.Add(q[i], m[0]);  // clears the low word
      acc.Shift();
    }
    for (size_t i = n; i < 2 * n - 1; ++i) {
      for (size_t j = i - n + 1; j < n; ++j) {
        acc.Add(a[j], b[i - j]);
        acc.Add(q[j], m[i - j]);
      }
      out[i - n] = acc.lo;
      acc.Shift();
    }
    out[n - 1] = acc.lo;
    Finish(r, out, acc.mid);
  }

  // r = a^2 * R^-1 mod m: each cross product once, doubled.
  void Sqr(uint64_t* r, const uint64_t* a) const {
    const size_t n = Size();
    uint64_t* q = t;
    uint64_t* out = t + n;
    Acc acc;
    for (size_t i = 0; i < n; ++i) {
      AddSquareColumn(acc, a, 0, i);
      for (size_t j = 0; j < i; ++j) acc.Add(q[j], m[i - j]);
      q[i] = acc.lo * minv;
      acc.Add(q[i], m[0]);
      acc.Shift();
    }
    for (size_t i = n; i < 2 * n - 1; ++i) {
      AddSquareColumn(acc, a, i - n + 1, i);
      for (size_t j = i - n + 1; j < n; ++j) acc.Add(q[j], m[i - j]);
      out[i - n] = acc.lo;
      acc.Shift();
    }
    out[n - 1] = acc.lo;
    Finish(r, out, acc.mid);
  }

 private:
  // Column i of a^2 from j = `from`: the pairs j < i - j doubled, plus a[i/2]^2.
  static void AddSquareColumn(Acc& acc, const uint64_t* a, size_t from, size_t i) {
    Acc pairs;
    for (size_t j = from; j < i - j; ++j) pairs.Add(a[j], a[i - j]);
    u128 twice = (u128(pairs.mid) << 64) | pairs.lo, s;
    uint64_t top = (pairs.hi << 1) | uint64_t(twice >> 127);
    twice <<= 1;
    top += __builtin_add_overflow((u128(acc.mid) << 64) | acc.lo, twice, &s);
    acc.hi += top;
    acc.lo = uint64_t(s);
    acc.mid = uint64_t(s >> 64);
    if (i % 2 == 0) acc.Add(a[i / 2], a[i / 2]);
  }
  // The result is below 2m: one conditional subtraction.
  void Finish(uint64_t* r, const uint64_t* out, uint64_t over) const {
    const size_t n = Size();
    if (over || CmpN(out, m, n) >= 0) SubN(r, out, m, n);
    else memcpy(r, out, n * sizeof(uint64_t));
  }
};

inline uint32_t ExpBit(const BigNum* e, uint32_t bit) { return (e->words[bit / 32] >> (bit % 32)) & 1; }

uint32_t BitLength(const BigNum* a) {
  return a->count ? 32 * (a->count - 1) + (32 - uint32_t(__builtin_clz(a->words[a->count - 1]))) : 0;
}

// Window width for the exponent's length: wider windows cost more table
// entries up front and save multiplications along the way.
uint32_t WindowBits(uint32_t ebits) {
  return ebits > 671 ? 6 : ebits > 239 ? 5 : ebits > 79 ? 4 : ebits > 23 ? 3 : 1;
}

void ToLimbs(uint64_t* limbs, size_t n, const BigNum* a) {
  memset(limbs, 0, n * sizeof(uint64_t));
  if (a->count) memcpy(limbs, a->words, a->count * sizeof(uint32_t));  // a zero may have no storage
}

// base < m, m odd and above 1, exponent nonzero; n limbs.
template <size_t N>
void ModExpMontgomery(BigNum* out, const BigNum* base, const BigNum* exponent, const BigNum* modulus, size_t n) {
  const uint32_t ebits = BitLength(exponent);
  const uint32_t k = WindowBits(ebits);
  const size_t tableSize = size_t(1) << (k - 1);
  // m, t (2n), table, acc, one spare
  const size_t limbs = n + 2 * n + tableSize * n + 2 * n;
  uint64_t* block = static_cast<uint64_t*>(MEMALLOC(limbs * sizeof(uint64_t), 0));
  uint64_t* m = block;
  Mont<N> mont{m, n, 0, m + n};
  uint64_t* table = mont.t + 2 * n;
  uint64_t* acc = table + tableSize * n;
  uint64_t* spare = acc + n;
  ToLimbs(m, n, modulus);

  uint64_t inv = m[0];  // right to 3 bits; each step doubles them
  for (int i = 0; i < 5; ++i) inv *= 2 - m[0] * inv;
  mont.minv = ~inv + 1;

  // Into Montgomery form: base * R^2 * R^-1 with R^2 mod m from a division.
  {
    BigNum r2;
    BigNumSetBits(&r2, uint32_t(128 * n), 1);
    BigNumMod(&r2, &r2, modulus);
    ToLimbs(spare, n, &r2);
    ToLimbs(acc, n, base);
    mont.Mul(table, acc, spare);
  }
  if (tableSize > 1) {
    mont.Sqr(spare, table);
    for (size_t i = 1; i < tableSize; ++i) mont.Mul(table + i * n, table + (i - 1) * n, spare);
  }

  bool started = false;
  for (int32_t i = int32_t(ebits) - 1; i >= 0;) {
    if (!ExpBit(exponent, uint32_t(i))) {
      mont.Sqr(acc, acc);  // the top bit is set, so acc has started
      --i;
      continue;
    }
    int32_t j = i - int32_t(k) + 1;
    if (j < 0) j = 0;
    while (!ExpBit(exponent, uint32_t(j))) ++j;
    uint32_t window = 0;
    for (int32_t b = i; b >= j; --b) window = (window << 1) | ExpBit(exponent, uint32_t(b));
    const uint64_t* power = table + (window >> 1) * n;
    if (started) {
      for (int32_t b = i; b >= j; --b) mont.Sqr(acc, acc);
      mont.Mul(acc, acc, power);
    } else {
      memcpy(acc, power, n * sizeof(uint64_t));
      started = true;
    }
    i = j - 1;
  }

  // Out of Montgomery form: times 1, divided by R.
  memset(spare, 0, n * sizeof(uint64_t));
  spare[0] = 1;
  mont.Mul(acc, acc, spare);
  BigNumReserve(out, uint32_t(2 * n), false);
  memcpy(out->words, acc, n * sizeof(uint64_t));
  out->count = uint32_t(2 * n);
  BigNumNormalize(out);
  // The table and accumulator hold powers of the (maybe secret) base.
  MemWipe(block, limbs * sizeof(uint64_t));
  MemFree(block);
}

// Any modulus: left-to-right square-and-multiply with division.
void ModExpPlain(BigNum* out, const BigNum* base, const BigNum* exponent, const BigNum* modulus) {
  BigNum acc(1u);
  for (uint32_t i = BitLength(exponent); i-- > 0;) {
    BigNumSquare(&acc, &acc);
    BigNumMod(&acc, &acc, modulus);
    if (ExpBit(exponent, i)) {
      BigNumMul(&acc, &acc, base);
      BigNumMod(&acc, &acc, modulus);
    }
  }
  BigNumCopy(out, &acc);
}

}  // namespace

void BigNumModExp(BigNum* out, const BigNum* base, const BigNum* exponent, const BigNum* modulus) {
  EDASSERTMSG(modulus->count && modulus->words[modulus->count - 1], "BigNumModExp: zero or unnormalized modulus");
  EDASSERTMSG(!exponent->count || exponent->words[exponent->count - 1], "BigNumModExp: exponent not normalized");
  // Work on a reduced copy of the base; it also frees out to alias any input.
  BigNum reduced;
  BigNumMod(&reduced, base, modulus);
  if (!exponent->count) {
    // x^0 = 1, reduced like every other result (0 for a modulus of 1).
    BigNum one(1u);
    BigNumMod(out, &one, modulus);
    return;
  }
  BigNum exp;
  const BigNum* e = exponent;
  if (exponent == out) {
    BigNumCopy(&exp, exponent);
    e = &exp;
  }
  if (modulus->words[0] & 1) {
    if (modulus->count == 1 && modulus->words[0] == 1) {
      out->count = 0;
      return;
    }
    BigNum m;
    const BigNum* mod = modulus;
    if (modulus == out) {
      BigNumCopy(&m, modulus);
      mod = &m;
    }
    const size_t n = (mod->count + 1) / 2;
    switch (n) {
      case 8: ModExpMontgomery<8>(out, &reduced, e, mod, n); break;
      case 16: ModExpMontgomery<16>(out, &reduced, e, mod, n); break;
      case 32: ModExpMontgomery<32>(out, &reduced, e, mod, n); break;
      default: ModExpMontgomery<0>(out, &reduced, e, mod, n);
    }
  } else {
    ModExpPlain(out, &reduced, e, modulus);
  }
}
