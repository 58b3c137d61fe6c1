// CRC-32 and the block hash.
//
// Crc32 has two kernels with identical results: slicing-by-8 over eight
// 256-entry tables (any CPU), and folding with carry-less multiplication on
// x86-64 CPUs that have it (checked once at run time), which keeps four
// 128-bit lanes in flight and is several times faster on long blocks.
#include "Base/rtl/CrcApi.h"

#include "Base/rtl/AssertApi.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define XQ_CRC_CLMUL 1
#endif

namespace {

using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

// kCrcTables[0] is the standard byte table; table k advances a byte through
// k further zero bytes, so eight bytes fold in one round.
constexpr CrcTables MakeCrcTables() {
  CrcTables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    t[0][i] = c;
  }
  for (int k = 1; k < 8; ++k)
    for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}
constexpr CrcTables kCrcTables = MakeCrcTables();
static_assert(kCrcTables[0][1] == 0x77073096 && kCrcTables[0][255] == 0x2D02EF8D);

inline uint64_t LoadLe64(const uint8_t* p) {
  uint64_t w;
  memcpy(&w, p, sizeof(w));
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

// `state` is the complemented running CRC.
uint32_t TableUpdate(uint32_t state, const uint8_t* p, size_t n) {
  const auto& t = kCrcTables;
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t w = LoadLe64(p) ^ state;
    uint32_t lo = uint32_t(w), hi = uint32_t(w >> 32);
    state = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
            t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
  }
  for (; n; ++p, --n) state = (state >> 8) ^ t[0][(state ^ *p) & 0xFF];
  return state;
}

#if XQ_CRC_CLMUL
// Folding constants for the reflected polynomial: x^(k) mod P for the fold
// distances 512+32/512-32 (four lanes), 128+32/128-32 (one lane), the
// 64-bit step, and the Barrett pair (P' = x^64 / P, P).
alignas(16) const uint64_t kFold4[2] = {0x0154442BD4, 0x01C6E41596};
alignas(16) const uint64_t kFold1[2] = {0x01751997D0, 0x00CCAA009E};
alignas(16) const uint64_t kFold64[2] = {0x0163CD6124, 0};
alignas(16) const uint64_t kBarrett[2] = {0x01DB710641, 0x01F7011641};

#define XQ_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

XQ_CLMUL_TARGET inline __m128i Load128(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// One fold step: x times the two halves of k, plus the next 128 bits.
XQ_CLMUL_TARGET inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
  __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(hi, lo), next);
}

// Folds `n` bytes (n >= 64, a multiple of 16) into the complemented state.
XQ_CLMUL_TARGET uint32_t ClmulUpdate(uint32_t state, const uint8_t* p, size_t n) {
  __m128i x1 = _mm_xor_si128(Load128(p), _mm_cvtsi32_si128(int(state)));
  __m128i x2 = Load128(p + 16), x3 = Load128(p + 32), x4 = Load128(p + 48);
  p += 64;
  n -= 64;

  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold4));
  for (; n >= 64; p += 64, n -= 64) {
    x1 = Fold(x1, k, Load128(p));
    x2 = Fold(x2, k, Load128(p + 16));
    x3 = Fold(x3, k, Load128(p + 32));
    x4 = Fold(x4, k, Load128(p + 48));
  }

  k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold1));
  x1 = Fold(x1, k, x2);
  x1 = Fold(x1, k, x3);
  x1 = Fold(x1, k, x4);
  for (; n >= 16; p += 16, n -= 16) x1 = Fold(x1, k, Load128(p));

  // 128 bits to 64.
  const __m128i mask32 = _mm_setr_epi32(-1, 0, -1, 0);
  __m128i x2b = _mm_clmulepi64_si128(x1, k, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2b);
  k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kFold64));
  x2b = _mm_srli_si128(x1, 4);
  x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k, 0x00);
  x1 = _mm_xor_si128(x1, x2b);

  // Barrett reduction to 32 bits.
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(kBarrett));
  x2b = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k, 0x10);
  x2b = _mm_clmulepi64_si128(_mm_and_si128(x2b, mask32), k, 0x00);
  x1 = _mm_xor_si128(x1, x2b);
  return uint32_t(_mm_extract_epi32(x1, 1));
}

bool DetectClmul() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}
#endif

// Below this length the set-up of the folding costs more than it saves.
constexpr size_t kClmulMin = 64;

uint32_t ClmulOrTable(uint32_t state, const uint8_t* p, size_t n) {
#if XQ_CRC_CLMUL
  if (n >= kClmulMin) {
    size_t bulk = n & ~size_t(15);
    state = ClmulUpdate(state, p, bulk);
    p += bulk;
    n -= bulk;
  }
#endif
  return TableUpdate(state, p, n);
}

}  // namespace

bool Crc32HasClmul() {
#if XQ_CRC_CLMUL
  static const bool has = DetectClmul();
  return has;
#else
  return false;
#endif
}

uint32_t Crc32Table(uint32_t crc, const void* data, size_t length) {
  EDASSERT(data || !length);
  return ~TableUpdate(~crc, static_cast<const uint8_t*>(data), length);
}

uint32_t Crc32Clmul(uint32_t crc, const void* data, size_t length) {
  EDASSERT(data || !length);
  EDASSERT(Crc32HasClmul());
  return ~ClmulOrTable(~crc, static_cast<const uint8_t*>(data), length);
}

uint32_t Crc32(uint32_t crc, const void* data, size_t length) {
  EDASSERT(data || !length);
  const auto* p = static_cast<const uint8_t*>(data);
  if (length >= kClmulMin && Crc32HasClmul()) return ~ClmulOrTable(~crc, p, length);
  return ~TableUpdate(~crc, p, length);
}

// Combining: appending n zero bytes to a message multiplies its register by
// x^(8n) modulo the polynomial, so crc(A B) = crc(A) * x^(8 |B|) + crc(B) in
// the bit-reflected representation (the pre- and post-inversions cancel).
namespace {

constexpr uint32_t kPoly = 0xEDB88320u;
constexpr uint32_t kOne = 1u << 31;  // x^0, reflected

// a * b modulo the polynomial, both reflected.
constexpr uint32_t MulModP(uint32_t a, uint32_t b) {
  uint32_t product = 0;
  for (uint32_t m = kOne; m && a; m >>= 1) {
    if (a & m) {
      product ^= b;
      a &= ~m;
    }
    b = (b >> 1) ^ (kPoly & (0u - (b & 1)));
  }
  return product;
}

// x^(2^k) modulo the polynomial for k = 0..63.
struct PowerTable {
  uint32_t x2k[64];
  constexpr PowerTable() : x2k() {
    x2k[0] = kOne >> 1;  // x^1
    for (int k = 1; k < 64; ++k) x2k[k] = MulModP(x2k[k - 1], x2k[k - 1]);
  }
};
constexpr PowerTable kPowers;

}  // namespace

uint32_t Crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t lengthB) {
  // x^(8 * lengthB): the bits of lengthB, from x^(2^3) up.
  uint32_t shift = kOne;
  for (int k = 3; lengthB; lengthB >>= 1, ++k) {
    if (lengthB & 1) shift = MulModP(kPowers.x2k[k], shift);
  }
  return MulModP(shift, crcA) ^ crcB;
}

// ---------------------------------------------------------------------------
// Block hash

namespace {

// 256 distinct, well-mixed words: the fixed leading and trailing entries,
// the rest drawn from a splitmix64 sequence with a fixed start.
constexpr std::array<uint32_t, 256> MakeHashTable() {
  std::array<uint32_t, 256> t{};
  uint64_t x = 0x9E3779B97F4A7C15ull * 0x325D1EAEull;
  for (auto& v : t) {
    x += 0x9E3779B97F4A7C15ull;
    uint64_t z = x;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    v = uint32_t((z ^ (z >> 31)) >> 32);
  }
  const uint32_t head[8] = {0x2EB3C21D, 0xA6F1D482, 0xBE24628F, 0x35699E30,
                            0xC87EE224, 0x04BA0097, 0x791F0EAF, 0xA162D466};
  for (int i = 0; i < 8; ++i) t[i] = head[i];
  t[255] = 0xFE23282B;
  return t;
}

constexpr bool AllDistinct(const std::array<uint32_t, 256>& t) {
  for (size_t i = 0; i < t.size(); ++i)
    for (size_t j = i + 1; j < t.size(); ++j)
      if (t[i] == t[j]) return false;
  return true;
}

constexpr std::array<uint32_t, 256> kHashTable = MakeHashTable();
static_assert(AllDistinct(kHashTable));

}  // namespace

uint32_t HashCalc(const void* data, size_t length, uint32_t seed) {
  EDASSERT(data || !length);
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t h = seed;
  for (size_t i = 0; i < length; ++i) h += kHashTable[h >> 24] ^ kHashTable[p[i]] ^ (h >> 6);
  return h;
}
