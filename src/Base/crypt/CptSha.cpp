// SHA-1 and SHA-256. The block functions run on the CPU's SHA instructions
// when it has them (checked once at start-up) and portable code otherwise.
#include "Base/crypt/CptApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define XQ_SHA_X86 1
#endif

namespace {

using BlocksFn = void (*)(uint32_t* state, const uint8_t* data, size_t blocks);

// For both rotations n must lie in 1 to 31; 0 would shift by 32, which is undefined.
inline uint32_t Rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t Ror(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
// The memcpy allows input at any alignment. The swap yields a big-endian read on a little-endian
// host.
inline uint32_t LoadBe32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return __builtin_bswap32(v);
}
inline void StoreBe32(uint8_t* p, uint32_t v) {
  v = __builtin_bswap32(v);
  memcpy(p, &v, 4);
}

// ---------------------------------------------------------------------------
// Portable block functions

// One SHA-1 step; the message word is computed in place over a 16-word ring.
#define SHA1_W(t) (w[(t) & 15] = Rol(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t) & 15], 1))
// Only e and b change: e becomes the new A and b, rotated, the new C, and the next step renames
// the variables instead of moving them. f must be used before b is rotated, and wt must appear
// just once, because SHA1_W stores into the ring.
#define SHA1_STEP(a, b, c, d, e, f, k, wt) \
  e += Rol(a, 5) + (f) + (k) + (wt);       \
  b = Rol(b, 30)
// Takes each bit from c where b is 1 and from d where b is 0, without needing a NOT.
#define SHA1_F1(b, c, d) (d ^ (b & (c ^ d)))
#define SHA1_F2(b, c, d) (b ^ c ^ d)
// Bitwise majority: a result bit is 1 when at least two of the three inputs have it set.
#define SHA1_F3(b, c, d) ((b & c) | (d & (b | c)))
#define SHA1_R0(a, b, c, d, e, t) SHA1_STEP(a, b, c, d, e, SHA1_F1(b, c, d), 0x5A827999, w[t])
// Same function and constant as SHA1_R0, but the word is expanded first. At t = 16 the ring slots
// 13, 8, 2 and 0 are combined and slot 0 is overwritten, since word 0 is not needed again.
#define SHA1_R1(a, b, c, d, e, t) SHA1_STEP(a, b, c, d, e, SHA1_F1(b, c, d), 0x5A827999, SHA1_W(t))
#define SHA1_R2(a, b, c, d, e, t) SHA1_STEP(a, b, c, d, e, SHA1_F2(b, c, d), 0x6ED9EBA1, SHA1_W(t))
#define SHA1_R3(a, b, c, d, e, t) SHA1_STEP(a, b, c, d, e, SHA1_F3(b, c, d), 0x8F1BBCDC, SHA1_W(t))
#define SHA1_R4(a, b, c, d, e, t) SHA1_STEP(a, b, c, d, e, SHA1_F2(b, c, d), 0xCA62C1D6, SHA1_W(t))
// Five steps with the variables rotating, so that nothing is moved.
#define SHA1_5(R, t)        \
  R(a, b, c, d, e, t);      \
  R(e, a, b, c, d, t + 1);  \
  R(d, e, a, b, c, t + 2);  \
  R(c, d, e, a, b, t + 3);  \
  R(b, c, d, e, a, t + 4)

void Sha1BlocksPlain(uint32_t* state, const uint8_t* data, size_t blocks) {
  for (; blocks; --blocks, data += 64) {
    uint32_t w[16];
    for (int t = 0; t < 16; ++t) w[t] = LoadBe32(data + 4 * t);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    SHA1_5(SHA1_R0, 0);
    SHA1_5(SHA1_R0, 5);
    SHA1_5(SHA1_R0, 10);
    // Step 15 is the last to use a loaded word as it stands, so this group of five is written out
    // by hand: steps 16 to 19 keep the round function but need expanded words. The arguments
    // rotate just as in SHA1_5.
    SHA1_R0(a, b, c, d, e, 15);
    SHA1_R1(e, a, b, c, d, 16);
    SHA1_R1(d, e, a, b, c, 17);
    SHA1_R1(c, d, e, a, b, 18);
    SHA1_R1(b, c, d, e, a, 19);
    SHA1_5(SHA1_R2, 20);
    SHA1_5(SHA1_R2, 25);
    SHA1_5(SHA1_R2, 30);
    SHA1_5(SHA1_R2, 35);
    SHA1_5(SHA1_R3, 40);
    SHA1_5(SHA1_R3, 45);
    SHA1_5(SHA1_R3, 50);
    SHA1_5(SHA1_R3, 55);
    SHA1_5(SHA1_R4, 60);
    SHA1_5(SHA1_R4, 65);
    SHA1_5(SHA1_R4, 70);
    SHA1_5(SHA1_R4, 75);
    // Eighty steps are a multiple of five, so the rotated names are back in their own places and
    // can be added to the matching state words.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
  }
}

// The portable code indexes this by step; SHA256_NI_4 loads four entries at a time with an
// unaligned load. The order therefore matters to both.
constexpr uint32_t kSha256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Unlike the SHA-1 version, this expands all 64 message words up front instead of keeping a ring
// of 16.
void Sha256BlocksPlain(uint32_t* state, const uint8_t* data, size_t blocks) {
  for (; blocks; --blocks, data += 64) {
    uint32_t w[64];
    for (int t = 0; t < 16; ++t) w[t] = LoadBe32(data + 4 * t);
    for (int t = 16; t < 64; ++t) {
      uint32_t s0 = Ror(w[t - 15], 7) ^ Ror(w[t - 15], 18) ^ (w[t - 15] >> 3);
      uint32_t s1 = Ror(w[t - 2], 17) ^ Ror(w[t - 2], 19) ^ (w[t - 2] >> 10);
      w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int t = 0; t < 64; ++t) {
      // t1 and t2 must both be computed from the old variables before the shifting below begins.
      // The first bracketed choice picks f or g by the bits of e; the one in t2 is the majority of
      // a, b and c.
      uint32_t t1 = h + (Ror(e, 6) ^ Ror(e, 11) ^ Ror(e, 25)) + (g ^ (e & (f ^ g))) + kSha256K[t] + w[t];
      uint32_t t2 = (Ror(a, 2) ^ Ror(a, 13) ^ Ror(a, 22)) + ((a & b) | (c & (a | b)));
      // The moves run from h back to a so that each reads a value not yet overwritten; e = d + t1
      // has to come before d = c.
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

// ---------------------------------------------------------------------------
// SHA instruction block functions

#ifdef XQ_SHA_X86

// Message block g (words 4g .. 4g + 3) from the four before it, in the
// register that held block g - 4.
#define SHA1_NI_MSG(m0, m1, m2, m3) m0 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m0, m1), m2), m3)
// Four steps: E for this group comes from A of the state four steps ago.
#define SHA1_NI_4(m, f)                \
  e = _mm_sha1nexte_epu32(prev, m);    \
  prev = abcd;                         \
  abcd = _mm_sha1rnds4_epu32(abcd, e, f)

// Sixteen steps with the round functions of their four groups; the message
// registers come round again after four groups.
#define SHA1_NI_16(f0, f1, f2, f3) \
  SHA1_NI_MSG(m0, m1, m2, m3);     \
  SHA1_NI_4(m0, f0);               \
  SHA1_NI_MSG(m1, m2, m3, m0);     \
  SHA1_NI_4(m1, f1);               \
  SHA1_NI_MSG(m2, m3, m0, m1);     \
  SHA1_NI_4(m2, f2);               \
  SHA1_NI_MSG(m3, m0, m1, m2);     \
  SHA1_NI_4(m3, f3)

// Call only when CpuHasSha holds: the target attribute lets the compiler emit these instructions
// whatever the build's baseline. The working state stays in registers across blocks and is written
// back once at the end.
__attribute__((target("sha,sse4.1"))) void Sha1BlocksNi(uint32_t* state, const uint8_t* data, size_t blocks) {
  // Reverses all 16 bytes, which makes the words big-endian and also puts the first word in the
  // top lane, where the SHA-1 instructions expect it.
  const __m128i bswap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  // Shuffle 0x1B reverses the four lanes, so that A ends up on top; the same shuffle undoes it at
  // the end.
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  // E travels alone in the top lane, with zeros below it so that adding a message block leaves the
  // other three words unchanged.
  __m128i e0 = _mm_set_epi32(int(state[4]), 0, 0, 0);
  for (; blocks; --blocks, data += 64) {
    const __m128i abcdSave = abcd, eSave = e0;
    __m128i m0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data)), bswap);
    __m128i m1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16)), bswap);
    __m128i m2 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 32)), bswap);
    __m128i m3 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 48)), bswap);
    // The first group adds E directly, as there is no state from four steps earlier to derive it
    // from. Later groups get it from prev through sha1nexte.
    __m128i e = _mm_add_epi32(e0, m0);
    __m128i prev = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e, 0);
    SHA1_NI_4(m1, 0);
    SHA1_NI_4(m2, 0);
    SHA1_NI_4(m3, 0);
    // The arguments select the round function per group of four steps, changing every 20 steps:
    // here steps 16-19 still use 0 and 20-31 use 1.
    SHA1_NI_16(0, 1, 1, 1);  // steps 16-31
    SHA1_NI_16(1, 1, 2, 2);
    // Steps 48-59 use function 2 and 60-63 already use 3.
    SHA1_NI_16(2, 2, 2, 3);
    SHA1_NI_16(3, 3, 3, 3);  // steps 64-79
    // The final E is the rotated A of four steps ago; sha1nexte does that rotation and adds the
    // saved E in one go.
    e0 = _mm_sha1nexte_epu32(prev, eSave);
    abcd = _mm_add_epi32(abcd, abcdSave);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = uint32_t(_mm_extract_epi32(e0, 3));
}

// Block g of the message schedule, in the register that held block g - 4.
#define SHA256_NI_MSG(m0, m1, m2, m3) \
  m0 = _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(m0, m1), _mm_alignr_epi8(m3, m2, 4)), m3)
// Four rounds of block m with constants K[4g .. 4g + 3].
#define SHA256_NI_4(m, g)                                                                              \
  do {                                                                                                 \
    __m128i wk = _mm_add_epi32(m, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSha256K + 4 * (g)))); \
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);                                                     \
    abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(wk, 0x0E));                             \
  } while (0)

__attribute__((target("sha,sse4.1"))) void Sha256BlocksNi(uint32_t* state, const uint8_t* data, size_t blocks) {
  // Swaps bytes inside each word but keeps the word order, unlike the SHA-1 mask: the SHA-256
  // instructions want the first word in the lowest lane.
  const __m128i bswap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  __m128i dcba = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);  // CDAB
  __m128i hgfe = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
  // The round instruction wants the state split as A B E F and C D G H, named from the top lane
  // down. Here the low half of CDAB lands above the high half of EFGH; the blend below pairs C D
  // with G H.
  __m128i abef = _mm_alignr_epi8(dcba, hgfe, 8);
  __m128i cdgh = _mm_blend_epi16(hgfe, dcba, 0xF0);
  for (; blocks; --blocks, data += 64) {
    const __m128i abefSave = abef, cdghSave = cdgh;
    __m128i m0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data)), bswap);
    __m128i m1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16)), bswap);
    __m128i m2 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 32)), bswap);
    __m128i m3 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 48)), bswap);
    // Each use does two rounds twice. The first pair leaves the new ABEF in cdgh, the second puts
    // it back in abef, so the names are right again after four rounds.
    SHA256_NI_4(m0, 0);
    SHA256_NI_4(m1, 1);
    SHA256_NI_4(m2, 2);
    SHA256_NI_4(m3, 3);
    // The message itself covered rounds 0 to 15. The three passes, g = 4, 8 and 12, cover rounds
    // 16 to 63, each replacing all four message registers in turn.
    for (int g = 4; g < 16; g += 4) {
      SHA256_NI_MSG(m0, m1, m2, m3);
      SHA256_NI_4(m0, g);
      SHA256_NI_MSG(m1, m2, m3, m0);
      SHA256_NI_4(m1, g + 1);
      SHA256_NI_MSG(m2, m3, m0, m1);
      SHA256_NI_4(m2, g + 2);
      SHA256_NI_MSG(m3, m0, m1, m2);
      SHA256_NI_4(m3, g + 3);
    }
    abef = _mm_add_epi32(abef, abefSave);
    cdgh = _mm_add_epi32(cdgh, cdghSave);
  }
  // Undoes the regrouping: the two shuffles give F E B A and D C H G from the top lane down, from
  // which the blend stores A to D and the align E to H, in memory order.
  __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

bool CpuHasSha() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  // Taken from leaf 1 before the next query overwrites c. The byte shuffles and aligns need SSSE3,
  // the blends and lane extract SSE4.1, so the SHA bit alone is not enough.
  const bool ssse3 = c & (1u << 9), sse41 = c & (1u << 19);
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return ssse3 && sse41 && (b & (1u << 29));
}

#else

bool CpuHasSha() { return false; }

#endif

// Relaxed access suffices: the flag guards no other data, and both block functions take and leave
// the state in the same form, so a change between two updates of one message does not alter its
// digest.
std::atomic<bool> g_useCpu{CpuHasSha()};

BlocksFn Sha1Blocks() {
#ifdef XQ_SHA_X86
  if (g_useCpu.load(std::memory_order_relaxed)) return Sha1BlocksNi;
#endif
  return Sha1BlocksPlain;
}

BlocksFn Sha256Blocks() {
#ifdef XQ_SHA_X86
  if (g_useCpu.load(std::memory_order_relaxed)) return Sha256BlocksNi;
#endif
  return Sha256BlocksPlain;
}

// A one bit followed by zeros. The finals take at most 64 bytes from it: with fill 56 the padding
// is 120 - 56 = 64.
constexpr uint8_t kPadding[64] = {0x80};

// Feeds bytes through a 64-byte buffer that holds `fill` bytes; whole blocks
// go straight from the input when the buffer is empty. Returns the new fill.
size_t Feed(uint32_t* state, uint8_t* buffer, size_t fill, const uint8_t* p, size_t size, BlocksFn blocks) {
  // With fill 60 and 100 bytes of input, 4 complete the buffer, 64 are hashed straight from the
  // input and 32 are kept, so 32 is returned.
  if (fill) {
    size_t take = 64 - fill;
    // Strictly less: an exact fit falls through and is hashed at once, so the returned fill stays
    // below 64.
    if (size < take) {
      memcpy(buffer + fill, p, size);
      return fill + size;
    }
    memcpy(buffer + fill, p, take);
    blocks(state, buffer, 1);
    p += take;
    size -= take;
  }
  if (size >= 64) {
    blocks(state, p, size / 64);
    p += size & ~size_t(63);
    size &= 63;
  }
  memcpy(buffer, p, size);
  return size;
}

}  // namespace

bool ShaUsesCpuExtensions() { return g_useCpu.load(std::memory_order_relaxed); }

// Allowing still asks the CPU, so true cannot select instructions the processor does not have.
void ShaTestAllowCpuExtensions(bool allow) { g_useCpu.store(allow && CpuHasSha(), std::memory_order_relaxed); }

// ---------------------------------------------------------------------------
// SHA-1

void Sha1Init(Sha1Ctx* ctx) {
  EDASSERT(ctx);
  ctx->state[0] = 0x67452301;
  ctx->state[1] = 0xEFCDAB89;
  ctx->state[2] = 0x98BADCFE;
  ctx->state[3] = 0x10325476;
  ctx->state[4] = 0xC3D2E1F0;
  ctx->countLow = 0;
  ctx->countHigh = 0;
}

// Runs one raw block: no padding, no byte order change of the state, no length count.
void Sha1Transform(uint32_t state[5], const uint8_t block[64]) {
  EDASSERT(state && block);
  Sha1Blocks()(state, block, 1);
}

void Sha1Update(Sha1Ctx* ctx, const void* data, size_t size) {
  EDASSERT(ctx);
  // Returns before the data check, so an empty piece may come with a null pointer.
  if (!size) return;
  EDASSERT(data);
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // The fill comes from the bit count and must be read before the count grows. After 100 bytes
  // countLow is 800, and 800 >> 3 & 63 gives 36.
  size_t fill = (ctx->countLow >> 3) & 63;
  uint64_t bits = (uint64_t(ctx->countHigh) << 32 | ctx->countLow) + uint64_t(size) * 8;
  ctx->countLow = uint32_t(bits);
  ctx->countHigh = uint32_t(bits >> 32);
  Feed(ctx->state, ctx->buffer, fill, p, size, Sha1Blocks());
}

void Sha1Final(Sha1Ctx* ctx, uint8_t digest[20]) {
  EDASSERT(ctx && digest);
  uint8_t length[8];
  // The length has to be saved first, because the padding goes through Sha1Update, which counts it
  // as well.
  StoreBe32(length, ctx->countHigh);
  StoreBe32(length + 4, ctx->countLow);
  size_t fill = (ctx->countLow >> 3) & 63;
  // Pads to 8 bytes short of a block end. Fill 3 takes 53 bytes and ends in one block; fill 60
  // leaves no room for the length, so 60 bytes carry it to 120 and a second block follows.
  Sha1Update(ctx, kPadding, fill < 56 ? 56 - fill : 120 - fill);
  Sha1Update(ctx, length, 8);
  memcpy(digest, ctx->state, 20);  // each word least significant byte first
  MemWipe(ctx, sizeof *ctx);  // the buffer holds the message's tail
}

// Applying it twice restores the digest, so one function converts in both directions.
void Sha1SwapWords(uint8_t digest[20]) {
  for (int k = 0; k < 20; k += 4) {
    uint32_t v;
    memcpy(&v, digest + k, 4);
    v = __builtin_bswap32(v);
    memcpy(digest + k, &v, 4);
  }
}

// The digest depends only on the joined bytes, not on where they are split; a count of zero hashes
// the empty message.
void Sha1Buffers(uint8_t digest[20], size_t count, const size_t* sizes, const void* const* buffers) {
  Sha1Ctx ctx;
  Sha1Init(&ctx);
  for (size_t k = 0; k < count; ++k) Sha1Update(&ctx, buffers[k], sizes[k]);
  Sha1Final(&ctx, digest);
}

// ---------------------------------------------------------------------------
// SHA-256

void Sha256Init(Sha256Ctx* ctx) {
  EDASSERT(ctx);
  static constexpr uint32_t kInit[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  memcpy(ctx->state, kInit, sizeof kInit);
  ctx->bitCount = 0;
  // The fill is stored here, where SHA-1 derives it from its bit count; it must move together with
  // bitCount.
  ctx->fill = 0;
}

void Sha256Transform(uint32_t state[8], const uint8_t block[64]) {
  EDASSERT(state && block);
  Sha256Blocks()(state, block, 1);
}

void Sha256Update(Sha256Ctx* ctx, const void* data, size_t size) {
  EDASSERT(ctx);
  if (!size) return;
  EDASSERT(data);
  const uint8_t* p = static_cast<const uint8_t*>(data);
  ctx->bitCount += uint64_t(size) * 8;
  ctx->fill = uint32_t(Feed(ctx->state, ctx->buffer, ctx->fill, p, size, Sha256Blocks()));
}

void Sha256Final(Sha256Ctx* ctx, uint8_t digest[32]) {
  EDASSERT(ctx && digest);
  uint8_t length[8];
  // Saved before padding, which raises bitCount too.
  StoreBe32(length, uint32_t(ctx->bitCount >> 32));
  StoreBe32(length + 4, uint32_t(ctx->bitCount));
  size_t fill = ctx->fill;
  Sha256Update(ctx, kPadding, fill < 56 ? 56 - fill : 120 - fill);
  Sha256Update(ctx, length, 8);
  // Stored most significant byte first, unlike Sha1Final, which copies the words as they lie in
  // memory.
  for (int k = 0; k < 8; ++k) StoreBe32(digest + 4 * k, ctx->state[k]);
  MemWipe(ctx, sizeof *ctx);  // the buffer holds the message's tail
}

void Sha256Buffers(uint8_t digest[32], size_t count, const size_t* sizes, const void* const* buffers) {
  Sha256Ctx ctx;
  Sha256Init(&ctx);
  for (size_t k = 0; k < count; ++k) Sha256Update(&ctx, buffers[k], sizes[k]);
  Sha256Final(&ctx, digest);
}

// ---------------------------------------------------------------------------
// Dispatcher

void CptHash(uint32_t algorithm, uint8_t* digest, size_t count, const size_t* sizes, const void* const* buffers) {
  // The digest buffer must hold 20 bytes for SHA-1 and 32 for SHA-256; its size is not passed, so
  // nothing here can check it.
  switch (algorithm) {
    case CPT_HASH_SHA1:
      Sha1Buffers(digest, count, sizes, buffers);
      return;
    case CPT_HASH_SHA256:
      Sha256Buffers(digest, count, sizes, buffers);
      return;
    default:
      EDASSERTMSG(false, "CptHash: unknown hash algorithm");
  }
}

void CptHashBuffer(uint32_t algorithm, uint8_t* digest, const void* buffer, size_t size) {
  // The addresses of the two parameters serve as arrays of length one.
  CptHash(algorithm, digest, 1, &size, &buffer);
}
