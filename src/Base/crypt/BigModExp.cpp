// Modular exponentiation. Odd moduli (every key-agreement prime and RSA
// modulus) use Montgomery multiplication on 64-bit limbs with sliding windows
// of odd powers; even moduli take a plain square-and-multiply with division.
#include "Base/crypt/BigInternal.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"

#include <cstring>

namespace {

using u128 = unsigned __int128;

// r[0 .. n) = a * b; returns the carry word.
inline uint64_t Mul1(uint64_t* r, const uint64_t* a, size_t n, uint64_t b) {
  uint64_t carry = 0;
  for (size_t i = 0; i < n; ++i) {
    u128 t = u128(a[i]) * b + carry;
    r[i] = uint64_t(t);
    carry = uint64_t(t >> 64);
  }
  return carry;
}

// r[0 .. n) += a * b; returns the carry word.
inline uint64_t AddMul1(uint64_t* r, const uint64_t* a, size_t n, uint64_t b) {
  uint64_t carry = 0;
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    u128 t0 = u128(a[i]) * b + r[i] + carry;
    r[i] = uint64_t(t0);
    u128 t1 = u128(a[i + 1]) * b + r[i + 1] + uint64_t(t0 >> 64);
    r[i + 1] = uint64_t(t1);
    u128 t2 = u128(a[i + 2]) * b + r[i + 2] + uint64_t(t1 >> 64);
    r[i + 2] = uint64_t(t2);
    u128 t3 = u128(a[i + 3]) * b + r[i + 3] + uint64_t(t2 >> 64);
    r[i + 3] = uint64_t(t3);
    carry = uint64_t(t3 >> 64);
  }
  for (; i < n; ++i) {
    u128 t = u128(a[i]) * b + r[i] + carry;
    r[i] = uint64_t(t);
    carry = uint64_t(t >> 64);
  }
  return carry;
}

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

// t[0 .. 2n) = a * b.
void MulN(uint64_t* t, const uint64_t* a, const uint64_t* b, size_t n) {
  t[n] = Mul1(t, a, n, b[0]);
  for (size_t i = 1; i < n; ++i) t[n + i] = AddMul1(t + i, a, n, b[i]);
}

// t[0 .. 2n) = a^2: cross products once, doubled, plus the diagonal.
void SqrN(uint64_t* t, const uint64_t* a, size_t n) {
  if (n == 1) {
    u128 sq = u128(a[0]) * a[0];
    t[0] = uint64_t(sq);
    t[1] = uint64_t(sq >> 64);
    return;
  }
  t[0] = 0;
  t[n] = Mul1(t + 1, a + 1, n - 1, a[0]);
  for (size_t i = 1; i + 1 < n; ++i) t[n + i] = AddMul1(t + 2 * i + 1, a + i + 1, n - i - 1, a[i]);
  t[2 * n - 1] = 0;
  uint64_t top = 0, carry = 0;
  for (size_t i = 0; i < n; ++i) {
    uint64_t lo = t[2 * i], hi = t[2 * i + 1];
    uint64_t dlo = (lo << 1) | top;
    uint64_t dhi = (hi << 1) | (lo >> 63);
    top = hi >> 63;
    u128 sq = u128(a[i]) * a[i];
    u128 s0 = u128(dlo) + uint64_t(sq) + carry;
    t[2 * i] = uint64_t(s0);
    u128 s1 = u128(dhi) + uint64_t(sq >> 64) + uint64_t(s0 >> 64);
    t[2 * i + 1] = uint64_t(s1);
    carry = uint64_t(s1 >> 64);
  }
}

struct Mont {
  const uint64_t* m;
  size_t n;
  uint64_t minv;  // -m^-1 mod 2^64
  uint64_t* t;    // 2n words of scratch

  // r = t * R^-1 mod m, for t < m * R (t is consumed). r may be any operand.
  void Reduce(uint64_t* r) const {
    uint64_t over = 0;
    for (size_t i = 0; i < n; ++i) {
      uint64_t c = AddMul1(t + i, m, n, t[i] * minv);
      u128 s = u128(t[i + n]) + c + over;
      t[i + n] = uint64_t(s);
      over = uint64_t(s >> 64);
    }
    if (over || CmpN(t + n, m, n) >= 0) SubN(r, t + n, m, n);
    else memcpy(r, t + n, n * sizeof(uint64_t));
  }
  void Mul(uint64_t* r, const uint64_t* a, const uint64_t* b) const {
    MulN(t, a, b, n);
    Reduce(r);
  }
  void Sqr(uint64_t* r, const uint64_t* a) const {
    SqrN(t, a, n);
    Reduce(r);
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
  memcpy(limbs, a->words, a->count * sizeof(uint32_t));
}

// base < m, m odd and above 1, exponent nonzero.
void ModExpMontgomery(BigNum* out, const BigNum* base, const BigNum* exponent, const BigNum* modulus) {
  const size_t n = (modulus->count + 1) / 2;
  const uint32_t ebits = BitLength(exponent);
  const uint32_t k = WindowBits(ebits);
  const size_t tableSize = size_t(1) << (k - 1);
  // m, t (2n), table, acc, one spare
  const size_t limbs = n + 2 * n + tableSize * n + 2 * n;
  uint64_t* block = static_cast<uint64_t*>(MEMALLOC(limbs * sizeof(uint64_t), 0));
  uint64_t* m = block;
  Mont mont{m, n, 0, m + n};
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

  // Out of Montgomery form.
  memcpy(mont.t, acc, n * sizeof(uint64_t));
  memset(mont.t + n, 0, n * sizeof(uint64_t));
  mont.Reduce(acc);
  BigNumReserve(out, uint32_t(2 * n), false);
  memcpy(out->words, acc, n * sizeof(uint64_t));
  out->count = uint32_t(2 * n);
  BigNumNormalize(out);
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
    ModExpMontgomery(out, &reduced, e, mod);
  } else {
    ModExpPlain(out, &reduced, e, modulus);
  }
}
