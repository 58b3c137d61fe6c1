// Modular exponentiation. Odd moduli (every key-agreement prime and RSA
// modulus) use Montgomery multiplication on 64-bit limbs with sliding windows
// of odd powers; even moduli take a plain square-and-multiply with division.
#include "Base/crypt/BigInternal.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"

#include <cstring>
#include <type_traits>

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

// ---- Rows with two carry chains (BMI2 and ADX) -------------------------------------
//
// From 16 limbs on the column scan runs at about two cycles a product: its
// three-word sums wait on each other. Rows of r += u * v with two carry
// chains at once (mulx leaves the flags alone, adcx and adox each keep one)
// run near one product a cycle, so from there the product, the square and the
// reduction go row by row, on processors that have the instructions.

#if defined(__x86_64__) && defined(__GNUC__)

// r[0 .. n) += u[0 .. n) * v; returns the carry word. n is a nonzero multiple
// of 4.
inline uint64_t RowAddMul(uint64_t* r, const uint64_t* u, size_t n, uint64_t v) {
  uint64_t carry, lo, hi;
  __asm__(
      "xorl %k[c], %k[c]\n\t"  // also clears CF and OF
      "1:\n\t"
      "mulx (%[u]), %[lo], %[hi]\n\t"
      "adcx (%[r]), %[lo]\n\t"
      "adox %[c], %[lo]\n\t"
      "movq %[lo], (%[r])\n\t"
      "mulx 8(%[u]), %[lo], %[c]\n\t"
      "adcx 8(%[r]), %[lo]\n\t"
      "adox %[hi], %[lo]\n\t"
      "movq %[lo], 8(%[r])\n\t"
      "mulx 16(%[u]), %[lo], %[hi]\n\t"
      "adcx 16(%[r]), %[lo]\n\t"
      "adox %[c], %[lo]\n\t"
      "movq %[lo], 16(%[r])\n\t"
      "mulx 24(%[u]), %[lo], %[c]\n\t"
      "adcx 24(%[r]), %[lo]\n\t"
      "adox %[hi], %[lo]\n\t"
      "movq %[lo], 24(%[r])\n\t"
      "leaq 32(%[u]), %[u]\n\t"  // lea and jrcxz keep the flags
      "leaq 32(%[r]), %[r]\n\t"
      "leaq -4(%[n]), %[n]\n\t"
      "jrcxz 2f\n\t"
      "jmp 1b\n"
      "2:\n\t"
      "movl $0, %k[lo]\n\t"
      "adcx %[lo], %[c]\n\t"  // the top product word is at most 2^64 - 2
      "adox %[lo], %[c]"
      : [u] "+r"(u), [r] "+r"(r), [n] "+c"(n), [c] "=&r"(carry), [lo] "=&r"(lo), [hi] "=&r"(hi)
      : "d"(v)
      : "cc", "memory");
  return carry;
}

bool RowsAvailable() {
  static const bool has = [] {
    uint32_t a = 0, b = 0, c = 0, d = 0;
    __asm__("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(0));
    if (a < 7) return false;
    __asm__("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(7), "c"(0));
    return (b >> 8 & 1) && (b >> 19 & 1);  // BMI2, ADX
  }();
  return has;
}
#else
inline uint64_t RowAddMul(uint64_t*, const uint64_t*, size_t, uint64_t) { return 0; }
bool RowsAvailable() { return false; }
#endif

// Montgomery arithmetic as Mont, by rows: the whole product into t, then
// the reduction. The limb count is a nonzero multiple of 4.
struct MontRows {
  const uint64_t* m;
  size_t limbs;
  uint64_t minv;
  uint64_t* t;  // 2n words of scratch
  uint64_t* z = nullptr;  // n words of scratch

  void Mul(uint64_t* r, const uint64_t* a, const uint64_t* b) const {
    const size_t n = limbs;
    memset(t, 0, n * sizeof(uint64_t));
    for (size_t i = 0; i < n; ++i) t[i + n] = RowAddMul(t + i, a, n, b[i]);
    Reduce(r);
  }

  // The products below the diagonal once, doubled, then the squares. Row i
  // takes a[i] times the limbs above it, from the multiple of 4 at or below
  // i + 1 on, against a copy whose limbs up to i are zero.
  void Sqr(uint64_t* r, const uint64_t* a) const {
    const size_t n = limbs;
    memset(t, 0, 2 * n * sizeof(uint64_t));
    memcpy(z, a, n * sizeof(uint64_t));
    for (size_t i = 0; i + 1 < n; ++i) {
      z[i] = 0;
      const size_t from = (i + 1) & ~size_t(3);
      t[i + n] = RowAddMul(t + i + from, z + from, n - from, a[i]);
    }
    uint64_t carry = 0, topBit = 0;
    for (size_t i = 0; i < n; ++i) {
      const u128 square = u128(a[i]) * a[i];
      const uint64_t lo = t[2 * i] << 1 | topBit, hi = t[2 * i + 1] << 1 | t[2 * i] >> 63;
      topBit = t[2 * i + 1] >> 63;
      u128 sum = u128(lo) + uint64_t(square) + carry;
      t[2 * i] = uint64_t(sum);
      sum = (sum >> 64) + hi + uint64_t(square >> 64);
      t[2 * i + 1] = uint64_t(sum);
      carry = uint64_t(sum >> 64);
    }
    Reduce(r);
  }

 private:
  // r = t R^-1 mod m for t below m R. Row i clears t[i]; its carry belongs
  // at t[i + n], above every word a later row's multiple is taken from, so
  // it waits in t[i] and joins at the end.
  void Reduce(uint64_t* r) const {
    const size_t n = limbs;
    for (size_t i = 0; i < n; ++i) t[i] = RowAddMul(t + i, m, n, t[i] * minv);
    uint64_t carry = 0;
    for (size_t i = 0; i < n; ++i) {
      const u128 sum = u128(t[n + i]) + t[i] + carry;
      t[n + i] = uint64_t(sum);
      carry = uint64_t(sum >> 64);
    }
    if (carry || CmpN(t + n, m, n) >= 0) SubN(r, t + n, m, n);
    else memcpy(r, t + n, n * sizeof(uint64_t));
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

// base < m, m odd and above 1, exponent nonzero; n limbs. Arith is Mont<N>
// or MontRows.
template <typename Arith>
void ModExpMontgomery(BigNum* out, const BigNum* base, const BigNum* exponent, const BigNum* modulus, size_t n) {
  const uint32_t ebits = BitLength(exponent);
  const uint32_t k = WindowBits(ebits);
  const size_t tableSize = size_t(1) << (k - 1);
  // m, t (2n), table, acc, one spare, the rows' copy
  const size_t limbs = n + 2 * n + tableSize * n + 3 * n;
  uint64_t* block = static_cast<uint64_t*>(MEMALLOC(limbs * sizeof(uint64_t), 0));
  uint64_t* m = block;
  uint64_t* table = m + 3 * n;
  uint64_t* acc = table + tableSize * n;
  uint64_t* spare = acc + n;
  Arith mont{m, n, 0, m + n};
  if constexpr (std::is_same_v<Arith, MontRows>) mont.z = spare + n;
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

namespace {
bool g_bigModExpRowsAllowed = true;
}  // namespace

bool BigModExpUsesRows(size_t limbs) {
  return limbs % 4 == 0 && limbs >= BIG_ROWS_FROM_LIMBS && g_bigModExpRowsAllowed && RowsAvailable();
}

void BigModExpAllowRows(bool allow) { g_bigModExpRowsAllowed = allow; }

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
    if (BigModExpUsesRows(n)) {
      ModExpMontgomery<MontRows>(out, &reduced, e, mod, n);
      return;
    }
    switch (n) {
      case 8: ModExpMontgomery<Mont<8>>(out, &reduced, e, mod, n); break;
      case 16: ModExpMontgomery<Mont<16>>(out, &reduced, e, mod, n); break;
      case 32: ModExpMontgomery<Mont<32>>(out, &reduced, e, mod, n); break;
      default: ModExpMontgomery<Mont<0>>(out, &reduced, e, mod, n);
    }
  } else {
    ModExpPlain(out, &reduced, e, modulus);
  }
}
