// CRC-32 and the block hash.
//
// Crc32 has three kernels with identical results: slicing-by-8 over eight
// 256-entry tables (any CPU); folding with carry-less multiplication on
// x86-64 CPUs that have it (checked once at run time), which keeps four
// 128-bit lanes in flight and is several times faster on long blocks; and the
// same folding on 512-bit registers where the CPU multiplies four lanes in
// one instruction, which keeps sixteen lanes in flight and is several times
// faster again (a stream's check then costs less than reading it).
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
// For the wide kernel, once per 128-bit lane: the fold distance 2048+32/2048-32
// (sixteen lanes) and kFold4's.
alignas(64) const uint64_t kFold16Wide[8] = {
    0x011542778A, 0x01322D1430, 0x011542778A, 0x01322D1430,
    0x011542778A, 0x01322D1430, 0x011542778A, 0x01322D1430};
alignas(64) const uint64_t kFold4Wide[8] = {
    0x0154442BD4, 0x01C6E41596, 0x0154442BD4, 0x01C6E41596,
    0x0154442BD4, 0x01C6E41596, 0x0154442BD4, 0x01C6E41596};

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

// Folds the remaining `n` bytes (a multiple of 16) into one lane, then
// reduces it to the complemented state. Always inlined: in the wide kernel it
// must be encoded as the wide code is, since legacy-encoded vector code run
// while the upper register halves hold data pays a penalty per instruction.
XQ_CLMUL_TARGET inline __attribute__((always_inline)) uint32_t ClmulFinish(__m128i x1,
                                                                           const uint8_t* p,
                                                                           size_t n) {
  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold1));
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
  return ClmulFinish(x1, p, n);
}

bool DetectClmul() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

// ---- The wide kernel: four 128-bit lanes per 512-bit register.

#define XQ_VCLMUL_TARGET __attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.1")))

XQ_VCLMUL_TARGET inline __m512i Load512(const uint8_t* p) { return _mm512_loadu_si512(p); }

// Fold on each of the four lanes at once (0x96: a three-way exclusive or).
XQ_VCLMUL_TARGET inline __m512i Fold512(__m512i x, __m512i k, __m512i next) {
  __m512i lo = _mm512_clmulepi64_epi128(x, k, 0x00);
  __m512i hi = _mm512_clmulepi64_epi128(x, k, 0x11);
  return _mm512_ternarylogic_epi64(hi, lo, next, 0x96);
}

// Below this length the wide set-up and the folding of its lanes cost more
// than they save.
constexpr size_t kVclmulMin = 256;

// Folds `n` bytes (n >= kVclmulMin, a multiple of 16) into the complemented state.
XQ_VCLMUL_TARGET uint32_t VclmulUpdate(uint32_t state, const uint8_t* p, size_t n) {
  __m512i x1 = _mm512_xor_si512(Load512(p), _mm512_set_epi32(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                              0, 0, 0, int(state)));
  __m512i x2 = Load512(p + 64), x3 = Load512(p + 128), x4 = Load512(p + 192);
  p += 256;
  n -= 256;

  __m512i k = _mm512_load_si512(kFold16Wide);
  for (; n >= 256; p += 256, n -= 256) {
    x1 = Fold512(x1, k, Load512(p));
    x2 = Fold512(x2, k, Load512(p + 64));
    x3 = Fold512(x3, k, Load512(p + 128));
    x4 = Fold512(x4, k, Load512(p + 192));
  }

  k = _mm512_load_si512(kFold4Wide);
  x1 = Fold512(x1, k, x2);
  x1 = Fold512(x1, k, x3);
  x1 = Fold512(x1, k, x4);
  for (; n >= 64; p += 64, n -= 64) x1 = Fold512(x1, k, Load512(p));

  // Four lanes to one, first into second and so on (through memory: the
  // lane extractions of this compiler's headers warn).
  alignas(64) uint8_t lanes[64];
  _mm512_store_si512(lanes, x1);
  __m128i k1 = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold1));
  __m128i y = Load128(lanes);
  for (int i = 1; i < 4; ++i) y = Fold(y, k1, Load128(lanes + 16 * i));
  return ClmulFinish(y, p, n);
}

bool DetectVclmul() {
  __builtin_cpu_init();
  // The feature checks include the system's saving of the wide registers.
  return DetectClmul() && __builtin_cpu_supports("avx512f") &&
         __builtin_cpu_supports("vpclmulqdq");
}
#endif

// Below this length the set-up of the folding costs more than it saves.
constexpr size_t kClmulMin = 64;

#if XQ_CRC_CLMUL
// Runs a folding kernel over the whole 16-byte blocks of a block of at least
// `min` bytes, and moves the cursor past them.
uint32_t FoldBulk(uint32_t (*kernel)(uint32_t, const uint8_t*, size_t), size_t min,
                  uint32_t state, const uint8_t*& p, size_t& n) {
  if (n < min) return state;
  size_t bulk = n & ~size_t(15);
  state = kernel(state, p, bulk);
  p += bulk;
  n -= bulk;
  return state;
}
#endif

uint32_t ClmulOrTable(uint32_t state, const uint8_t* p, size_t n) {
#if XQ_CRC_CLMUL
  state = FoldBulk(ClmulUpdate, kClmulMin, state, p, n);
#endif
  return TableUpdate(state, p, n);
}

// Only where the wide kernel may run.
uint32_t VclmulOrNarrower(uint32_t state, const uint8_t* p, size_t n) {
#if XQ_CRC_CLMUL
  state = FoldBulk(VclmulUpdate, kVclmulMin, state, p, n);
#endif
  return ClmulOrTable(state, p, n);
}

}  // namespace

bool Crc32HasVclmul() {
#if XQ_CRC_CLMUL
  static const bool has = DetectVclmul();
  return has;
#else
  return false;
#endif
}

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

uint32_t Crc32Vclmul(uint32_t crc, const void* data, size_t length) {
  EDASSERT(data || !length);
  EDASSERT(Crc32HasVclmul());
  return ~VclmulOrNarrower(~crc, static_cast<const uint8_t*>(data), length);
}

uint32_t Crc32(uint32_t crc, const void* data, size_t length) {
  EDASSERT(data || !length);
  const auto* p = static_cast<const uint8_t*>(data);
  if (length >= kClmulMin) {
    if (Crc32HasVclmul()) return ~VclmulOrNarrower(~crc, p, length);
    if (Crc32HasClmul()) return ~ClmulOrTable(~crc, p, length);
  }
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
static_assert((kHashTable[HASH_CALC_SEED >> 24] ^ (HASH_CALC_SEED >> 6)) == HASH_CALC_SEED_MIX);

constexpr std::array<HashDwordLead, 256> MakeHashDwordLead() {
  std::array<HashDwordLead, 256> out{};
  for (uint32_t b = 0; b < 256; ++b) {
    const uint32_t lead = HASH_CALC_SEED + (HASH_CALC_SEED_MIX ^ kHashTable[b]);
    out[b] = {lead, kHashTable[lead >> 24] ^ (lead >> 6)};
  }
  return out;
}

}  // namespace

constinit const std::array<uint32_t, 256> g_hashCalcTable = kHashTable;
constinit const std::array<HashDwordLead, 256> g_hashDwordLead = MakeHashDwordLead();

uint32_t HashCalc(const void* data, size_t length, uint32_t seed) {
  EDASSERT(data || !length);
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t h = seed;
  for (size_t i = 0; i < length; ++i) h += kHashTable[h >> 24] ^ kHashTable[p[i]] ^ (h >> 6);
  return h;
}
