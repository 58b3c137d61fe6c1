// Modular exponentiation. Odd moduli (every key-agreement prime and RSA
// modulus) use Montgomery multiplication on 64-bit limbs with sliding windows
// of odd powers; even moduli take a plain square-and-multiply with division.
#include "Base/crypt/BigInternal.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"

#include <cstring>

namespace {

using u128 = unsigned __int128;

// The product loops unroll in full at the common key sizes. A sanitizer build
// keeps them rolled: the same code, checked the same, where the instrumented
// unrolled loops took a minute of compile.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BIG_UNROLL_COLUMNS
#define BIG_UNROLL_PRODUCTS
#else
#define BIG_UNROLL_COLUMNS _Pragma("GCC unroll 32")
#define BIG_UNROLL_PRODUCTS _Pragma("GCC unroll 8")
#endif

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
  u128 Low() const { return (u128(mid) << 64) | lo; }
  void Set(u128 s) {
    lo = uint64_t(s);
    mid = uint64_t(s >> 64);
  }
  // x * y added: the step that all products take. On x86-64 the product
  // lands in rdx:rax and is added where the words live, four instructions
  // that the compiler's own version spreads over twice as many moves.
  void Add(uint64_t x, uint64_t y) {
#if defined(__x86_64__) && defined(__GNUC__)
    uint64_t high;
    __asm__(
        "mulq %[y]\n\t"
        "addq %%rax, %[lo]\n\t"
        "adcq %%rdx, %[mid]\n\t"
        "adcq $0, %[hi]"
        : [lo] "+r"(lo), [mid] "+r"(mid), [hi] "+r"(hi), "+a"(x), "=d"(high)
        : [y] "rm"(y)
        : "cc");
#else
    u128 s;
    hi += __builtin_add_overflow(Low(), u128(x) * y, &s);
    Set(s);
#endif
  }
  void Add(const Acc& o) {
    u128 s;
    hi += o.hi + __builtin_add_overflow(Low(), o.Low(), &s);
    Set(s);
  }
  // Adds twice `o`.
  void AddTwice(const Acc& o) {
    u128 s;
    hi += ((o.hi << 1) | (o.mid >> 63)) + __builtin_add_overflow(Low(), o.Low() << 1, &s);
    Set(s);
  }
  void Shift() {
    lo = mid;
    mid = hi;
    hi = 0;
  }
};

// x += a[k] * b[-k] and y += c[k] * d[-k] for k below `count`: two
// products of a column side by side, so that their carry chains overlap.
[[gnu::always_inline]] inline void Dot2(Acc& x, Acc& y, const uint64_t* a, const uint64_t* b, const uint64_t* c,
                                        const uint64_t* d, size_t count) {
  size_t k = 0;
BIG_UNROLL_PRODUCTS
  for (; k + 2 <= count; k += 2) {
    x.Add(a[k], b[-ptrdiff_t(k)]);
    y.Add(c[k], d[-ptrdiff_t(k)]);
    x.Add(a[k + 1], b[-ptrdiff_t(k) - 1]);
    y.Add(c[k + 1], d[-ptrdiff_t(k) - 1]);
  }
  if (k < count) {
    x.Add(a[k], b[-ptrdiff_t(k)]);
    y.Add(c[k], d[-ptrdiff_t(k)]);
  }
}

// Montgomery arithmetic modulo m with R = 2^(64n). N is the limb count when
// known at compile time (the common key sizes, whose loops then unroll), or 0.
//
// Both products scan column by column: each column sums its products, with
// the reduction multiples q[j] * m interleaved, so that nothing but the
// result is stored.
template <size_t N>
struct Mont {
  const uint64_t* m;
  size_t limbs;
  uint64_t minv;  // -m^-1 mod 2^64
  uint64_t* t;    // 2n words of scratch

  size_t Size() const { return N ? N : limbs; }

  // r = a * b * R^-1 mod m. r may be a or b.
  void Mul(uint64_t* r, const uint64_t* a, const uint64_t* b) const {
    const size_t n = Size();
    uint64_t* q = t;
    uint64_t* out = t + n;
    Acc acc;
    // Column i takes the products a[j] b[i - j] and q[j] m[i - j]; below n
    // it also makes q[i].
BIG_UNROLL_COLUMNS
    for (size_t i = 0; i < n; ++i) {
      Acc red;
      Dot2(acc, red, a, b + i, q, m + i, i);
      acc.Add(red);
      acc.Add(a[i], b[0]);
      q[i] = acc.lo * minv;
      acc.Add(q[i], m[0]);  // clears the low word
      acc.Shift();
    }
BIG_UNROLL_COLUMNS
    for (size_t i = n; i < 2 * n - 1; ++i) {
      const size_t from = i - n + 1;
      Acc red;
      Dot2(acc, red, a + from, b + n - 1, q + from, m + n - 1, n - from);
      acc.Add(red);
      out[i - n] = acc.lo;
      acc.Shift();
    }
    out[n - 1] = acc.lo;
    Finish(r, out, acc.mid);
  }

  // r = a^2 * R^-1 mod m: each cross product once, doubled. At 8 limbs the
  // product is cheaper: the square's four accumulators per column spill out
  // of the registers, which costs more than the few cross products saved
  // (1,200 instructions against 920, and 7% of a 512-bit exponentiation).
  void Sqr(uint64_t* r, const uint64_t* a) const {
    if constexpr (N == 8) {
      Mul(r, a, a);
      return;
    }
    const size_t n = Size();
    uint64_t* q = t;
    uint64_t* out = t + n;
    Acc acc;
BIG_UNROLL_COLUMNS
    for (size_t i = 0; i < n; ++i) {
      SqrColumn(acc, a, q, 0, i, i);
      q[i] = acc.lo * minv;
      acc.Add(q[i], m[0]);
      acc.Shift();
    }
BIG_UNROLL_COLUMNS
    for (size_t i = n; i < 2 * n - 1; ++i) {
      SqrColumn(acc, a, q, i - n + 1, n, i);
      out[i - n] = acc.lo;
      acc.Shift();
    }
    out[n - 1] = acc.lo;
    Finish(r, out, acc.mid);
  }

 private:
  // Column i of a square for j from `from` to `to`: the pairs a[j] a[i - j]
  // with j < i - j, doubled, the middle square, and the reduction products
  // q[j] m[i - j]. The pairs run next to as many reduction products, the
  // rest of those in two halves side by side.
  [[gnu::always_inline]] void SqrColumn(Acc& acc, const uint64_t* a, const uint64_t* q, size_t from, size_t to,
                                        size_t i) const {
    const size_t pairs = (i + 1) / 2 - from, rest = to - from - pairs, half = rest / 2;
    const size_t mid = from + pairs;
    Acc twice, red, red2;
    Dot2(twice, red, a + from, a + i - from, q + from, m + i - from, pairs);
    Dot2(red, red2, q + mid, m + i - mid, q + mid + half, m + i - mid - half, half);
    if (rest & 1) red.Add(q[to - 1], m[i - to + 1]);
    acc.AddTwice(twice);
    if (i % 2 == 0) acc.Add(a[i / 2], a[i / 2]);
    red.Add(red2);
    acc.Add(red);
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
