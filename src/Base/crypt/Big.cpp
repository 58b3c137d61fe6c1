// Storage, conversions, shifts, multiplication, division and the seeded
// random numbers of BigNum. Modular exponentiation is in BigModExp.cpp.
#include "Base/crypt/BigInternal.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"

#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the byte form is the words in memory order");

// ---------------------------------------------------------------------------
// Storage

BigNum::BigNum(uint32_t value) { BigNumSetUint(this, value); }

BigNum::BigNum(size_t size, const void* bytes) { BigNumFromBytes(this, size, bytes); }

BigNum::BigNum(uint32_t* buffer, uint32_t bufferWords)
    : words(buffer), capacity(bufferWords), borrowed(true) {}

// Numbers carry keys, key-agreement secrets and padded credentials: their
// words are wiped before the heap gets them back.
static void FreeWords(BigNum* number) {
  if (number->borrowed) return;
  MemWipe(number->words, size_t(number->capacity) * sizeof(uint32_t));
  MemFree(number->words);
}

BigNum::~BigNum() { FreeWords(this); }

void BigNumReserve(BigNum* number, uint32_t words, bool keep) {
  if (words <= number->capacity) return;
  uint32_t capacity = words;
  // Grow in steps so that repeated growth stays linear.
  if (number->capacity && capacity < 2 * number->capacity) capacity = 2 * number->capacity;
  if (capacity < number->growStep) capacity = number->growStep;
  EDASSERT(capacity <= MEM_MAX_REQUEST / sizeof(uint32_t));
  uint32_t* fresh = static_cast<uint32_t*>(MEMALLOC(capacity * sizeof(uint32_t), 0));
  if (keep && number->count) memcpy(fresh, number->words, number->count * sizeof(uint32_t));
  FreeWords(number);
  number->words = fresh;
  number->capacity = capacity;
  number->borrowed = false;
}

void BigNumNormalize(BigNum* number) {
  while (number->count && number->words[number->count - 1] == 0) --number->count;
}

BigScratch::BigScratch(size_t words) : m_words(words) {
  if (words <= kStackWords) {
    m_data = m_stack;
  } else {
    EDASSERT(words <= MEM_MAX_REQUEST / sizeof(uint32_t));
    m_data = static_cast<uint32_t*>(MEMALLOC(words * sizeof(uint32_t), 0));
  }
}

// Scratch holds products and remainders of secret numbers: wiped, on the
// stack too (only the words asked for, so small scratch stays cheap).
BigScratch::~BigScratch() {
  MemWipe(m_data, m_words * sizeof(uint32_t));
  if (m_data != m_stack) MemFree(m_data);
}

// Sets the number to the given words (which may lie inside its own storage).
static void SetWords(BigNum* number, const uint32_t* words, uint32_t count) {
  // A zero has no words and may have no storage: memmove takes no null.
  if (number->words != words && count) {
    BigNumReserve(number, count, false);
    memmove(number->words, words, count * sizeof(uint32_t));
  }
  number->count = count;
  BigNumNormalize(number);
}

static void CheckNormalized(const BigNum* number) {
  EDASSERTMSG(number->count == 0 || number->words[number->count - 1] != 0, "BigNum not normalized");
}

// ---------------------------------------------------------------------------
// Conversions and simple operations

void BigNumFromBytes(BigNum* number, size_t size, const void* bytes) {
  EDASSERT(bytes || !size);
  EDASSERT(size <= MEM_MAX_REQUEST);
  uint32_t count = static_cast<uint32_t>((size + 3) / 4);
  BigNumReserve(number, count, false);
  if (count) {
    number->words[count - 1] = 0;
    memcpy(number->words, bytes, size);
  }
  number->count = count;
  BigNumNormalize(number);
}

const void* WordArrayGetData(const BigNum* number, size_t* byteSize) {
  *byteSize = size_t(number->count) * 4;
  return number->count ? number->words : nullptr;
}

void BigNumSetUint(BigNum* number, uint32_t value) {
  if (!value) {
    number->count = 0;
    return;
  }
  BigNumReserve(number, 1, false);
  number->words[0] = value;
  number->count = 1;
}

void BigNumCopy(BigNum* out, const BigNum* number) {
  if (out != number) SetWords(out, number->words, number->count);
}

static int CompareWords(const uint32_t* a, const uint32_t* b, uint32_t count) {
  for (uint32_t i = count; i-- > 0;) {
    if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
  }
  return 0;
}

int BigNumCompare(const BigNum* a, const BigNum* b) {
  CheckNormalized(a);
  CheckNormalized(b);
  if (a->count != b->count) return a->count > b->count ? 1 : -1;
  return CompareWords(a->words, b->words, a->count);
}

void BigNumShiftLeft(BigNum* out, const BigNum* a, uint32_t bits) {
  EDASSERT(bits < 32);
  uint32_t count = a->count;
  if (!count) {
    out->count = 0;
    return;
  }
  BigNumReserve(out, count + 1, out == a);
  const uint32_t* src = a->words;  // after the reserve: it may have moved
  uint32_t* dst = out->words;
  if (bits == 0) {
    SetWords(out, src, count);
    return;
  }
  // From the top down, so that out may be a.
  dst[count] = src[count - 1] >> (32 - bits);
  for (uint32_t i = count - 1; i > 0; --i) dst[i] = (src[i] << bits) | (src[i - 1] >> (32 - bits));
  dst[0] = src[0] << bits;
  out->count = count + 1;
  BigNumNormalize(out);
}

void BigNumShiftRight(BigNum* out, const BigNum* a, uint32_t bits) {
  EDASSERT(bits < 32);
  uint32_t count = a->count;
  if (!count) {
    out->count = 0;
    return;
  }
  if (bits == 0) {
    BigNumCopy(out, a);
    return;
  }
  BigNumReserve(out, count, out == a);
  const uint32_t* src = a->words;
  uint32_t* dst = out->words;
  // From the bottom up, so that out may be a.
  for (uint32_t i = 0; i + 1 < count; ++i) dst[i] = (src[i] >> bits) | (src[i + 1] << (32 - bits));
  dst[count - 1] = src[count - 1] >> bits;
  out->count = count;
  BigNumNormalize(out);
}

void BigNumSetBits(BigNum* number, uint32_t low, uint32_t count) {
  if (!count) {
    number->count = 0;
    return;
  }
  EDASSERT(low <= UINT32_MAX - count);
  uint32_t top = low + count - 1;  // highest bit set
  uint32_t words = top / 32 + 1;
  BigNumReserve(number, words, false);
  uint32_t* w = number->words;
  memset(w, 0, words * sizeof(uint32_t));
  for (uint32_t i = low / 32; i < words; ++i) {
    uint32_t from = i == low / 32 ? low % 32 : 0;
    uint32_t to = i == words - 1 ? top % 32 : 31;
    w[i] = (UINT32_MAX >> (31 - to)) & (UINT32_MAX << from);
  }
  number->count = words;
}

// ---------------------------------------------------------------------------
// Multiplication

// r[0 .. na + nb) = a * b; r must not overlap a or b.
static void MulWords(uint32_t* r, const uint32_t* a, uint32_t na, const uint32_t* b, uint32_t nb) {
  memset(r, 0, size_t(na + nb) * sizeof(uint32_t));
  for (uint32_t i = 0; i < na; ++i) {
    uint64_t ai = a[i], carry = 0;
    for (uint32_t j = 0; j < nb; ++j) {
      uint64_t t = ai * b[j] + r[i + j] + carry;
      r[i + j] = uint32_t(t);
      carry = t >> 32;
    }
    r[i + nb] = uint32_t(carry);
  }
}

// r[0 .. 2n) = a^2: each cross product once, doubled, plus the squares.
static void SquareWords(uint32_t* r, const uint32_t* a, uint32_t n) {
  memset(r, 0, size_t(2 * n) * sizeof(uint32_t));
  for (uint32_t i = 0; i + 1 < n; ++i) {
    uint64_t ai = a[i], carry = 0;
    for (uint32_t j = i + 1; j < n; ++j) {
      uint64_t t = ai * a[j] + r[i + j] + carry;
      r[i + j] = uint32_t(t);
      carry = t >> 32;
    }
    r[i + n] = uint32_t(carry);
  }
  uint32_t top = 0;
  for (uint32_t i = 0; i < 2 * n; ++i) {
    uint32_t next = r[i] >> 31;
    r[i] = (r[i] << 1) | top;
    top = next;
  }
  uint64_t carry = 0;
  for (uint32_t i = 0; i < n; ++i) {
    uint64_t sq = uint64_t(a[i]) * a[i];
    uint64_t lo = uint64_t(r[2 * i]) + uint32_t(sq) + carry;
    r[2 * i] = uint32_t(lo);
    uint64_t hi = uint64_t(r[2 * i + 1]) + (sq >> 32) + (lo >> 32);
    r[2 * i + 1] = uint32_t(hi);
    carry = hi >> 32;
  }
}

void BigNumMul(BigNum* out, const BigNum* a, const BigNum* b) {
  if (a == b) {
    BigNumSquare(out, a);
    return;
  }
  if (!a->count || !b->count) {
    out->count = 0;
    return;
  }
  uint32_t count = a->count + b->count;
  BigScratch product(count);
  MulWords(product.Data(), a->words, a->count, b->words, b->count);
  SetWords(out, product.Data(), count);
}

void BigNumSquare(BigNum* out, const BigNum* a) {
  if (!a->count) {
    out->count = 0;
    return;
  }
  uint32_t count = 2 * a->count;
  BigScratch product(count);
  SquareWords(product.Data(), a->words, a->count);
  SetWords(out, product.Data(), count);
}

// ---------------------------------------------------------------------------
// Division

// q[0 .. nu - nv] = u / v and r[0 .. nv) = u mod v, for nu >= nv >= 1 and a
// nonzero top divisor word. Long division with normalized two-word quotient
// estimates, each corrected by at most one add-back. q or r may be null; they
// must not overlap u or v. `work` holds nu + 1 + nv words.
static void DivWords(uint32_t* q, uint32_t* r, const uint32_t* u, uint32_t nu, const uint32_t* v, uint32_t nv,
                     uint32_t* work) {
  if (nv == 1) {
    uint64_t rem = 0, d = v[0];
    for (uint32_t i = nu; i-- > 0;) {
      uint64_t cur = (rem << 32) | u[i];
      if (q) q[i] = uint32_t(cur / d);
      rem = cur % d;
    }
    if (r) r[0] = uint32_t(rem);
    return;
  }
  // Shift so that the divisor's top bit is set.
  uint32_t s = uint32_t(__builtin_clz(v[nv - 1]));
  uint32_t* un = work;            // nu + 1 words
  uint32_t* vn = work + nu + 1;   // nv words
  for (uint32_t i = nv - 1; i > 0; --i) vn[i] = (v[i] << s) | (s ? v[i - 1] >> (32 - s) : 0);
  vn[0] = v[0] << s;
  un[nu] = s ? u[nu - 1] >> (32 - s) : 0;
  for (uint32_t i = nu - 1; i > 0; --i) un[i] = (u[i] << s) | (s ? u[i - 1] >> (32 - s) : 0);
  un[0] = u[0] << s;

  const uint64_t top = vn[nv - 1], next = vn[nv - 2];
  for (uint32_t j = nu - nv + 1; j-- > 0;) {
    uint64_t num = (uint64_t(un[j + nv]) << 32) | un[j + nv - 1];
    uint64_t qhat = num / top, rhat = num % top;
    while (qhat >> 32 || qhat * next > ((rhat << 32) | un[j + nv - 2])) {
      --qhat;
      rhat += top;
      if (rhat >> 32) break;
    }
    // un[j .. j + nv] -= qhat * vn
    uint64_t mulCarry = 0, borrow = 0;
    for (uint32_t i = 0; i < nv; ++i) {
      uint64_t p = qhat * vn[i] + mulCarry;
      mulCarry = p >> 32;
      uint64_t t = uint64_t(un[i + j]) - uint32_t(p) - borrow;
      un[i + j] = uint32_t(t);
      borrow = (t >> 32) & 1;
    }
    uint64_t t = uint64_t(un[j + nv]) - mulCarry - borrow;
    un[j + nv] = uint32_t(t);
    if (t >> 32) {
      // The estimate was one too large: add the divisor back once.
      --qhat;
      uint64_t carry = 0;
      for (uint32_t i = 0; i < nv; ++i) {
        uint64_t sum = uint64_t(un[i + j]) + vn[i] + carry;
        un[i + j] = uint32_t(sum);
        carry = sum >> 32;
      }
      un[j + nv] += uint32_t(carry);
      EDASSERTMSG(carry, "BigNumDivMod: add-back left a borrow");
    }
    EDASSERTMSG(un[j + nv] == 0, "BigNumDivMod: quotient word too small");
    if (q) q[j] = uint32_t(qhat);
  }
  if (r) {
    for (uint32_t i = 0; i + 1 < nv; ++i) r[i] = (un[i] >> s) | (s ? un[i + 1] << (32 - s) : 0);
    r[nv - 1] = un[nv - 1] >> s;
  }
}

void BigNumDivMod(const BigNum* dividend, const BigNum* divisor, BigNum* remainder, BigNum* quotient) {
  EDASSERTMSG(!remainder || remainder != quotient, "BigNumDivMod: remainder and quotient are one object");
  CheckNormalized(divisor);
  EDASSERTMSG(divisor->count, "BigNumDivMod: division by zero");
  CheckNormalized(dividend);
  uint32_t nu = dividend->count, nv = divisor->count;
  if (nu < nv || (nu == nv && CompareWords(dividend->words, divisor->words, nv) < 0)) {
    if (remainder) BigNumCopy(remainder, dividend);
    if (quotient) quotient->count = 0;
    return;
  }
  uint32_t nq = nu - nv + 1;
  BigScratch scratch(size_t(nq) + nv + (nu + 1) + nv);
  uint32_t* q = scratch.Data();
  uint32_t* r = q + nq;
  DivWords(q, r, dividend->words, nu, divisor->words, nv, r + nv);
  if (remainder) SetWords(remainder, r, nv);
  if (quotient) SetWords(quotient, q, nq);
}

void BigNumMod(BigNum* out, const BigNum* a, const BigNum* m) { BigNumDivMod(a, m, out, nullptr); }

// ---------------------------------------------------------------------------
// Seeded random numbers

static uint32_t RandomStep(uint32_t x) { return (x / 44488 + x * 48271) & 0x7FFFFFFF; }

void BigNumRandom(BigNum* out, uint32_t bits, BigNum* seed) {
  EDASSERTMSG(out != seed, "BigNumRandom: out and seed are one object");
  EDASSERTMSG(seed->count, "BigNumRandom: empty seed");
  uint32_t words = bits / 32 + (bits % 32 != 0);
  BigNumReserve(out, words, false);
  uint32_t n = seed->count;
  uint32_t* s = seed->words;
  uint32_t i = 0;
  for (uint32_t k = 0; k < words; ++k) {
    i = k % n;
    uint32_t x = s[i];
    if (k == i) x ^= BIGNUM_RANDOM_MIX;
    x = RandomStep(x);
    uint32_t word = x & 0xFFFF;
    x = RandomStep(x);
    out->words[k] = word | (x << 16);
    s[i] = x;
  }
  if (bits % 32) out->words[words - 1] &= UINT32_MAX >> (32 - bits % 32);
  out->count = words;
  BigNumNormalize(out);
  // Rotate so that the next unused seed word comes first.
  if (words && i != n - 1) {
    uint32_t first = i + 1;
    BigScratch copy(n);
    memcpy(copy.Data(), s + first, (n - first) * sizeof(uint32_t));
    memcpy(copy.Data() + (n - first), s, first * sizeof(uint32_t));
    memcpy(s, copy.Data(), n * sizeof(uint32_t));
  }
}
