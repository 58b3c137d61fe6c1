// RC4 and the 20-byte key folding.
#include "Base/crypt/CptApi.h"
#include "Base/rtl/AssertApi.h"

#include <bit>
#include <cstring>

// The keystream is gathered into words with its first byte lowest.
static_assert(std::endian::native == std::endian::little);

void Rc4Init(Rc4State* rc4, size_t keySize, const void* key) {
  EDASSERT(rc4);
  EDASSERTMSG(keySize && key, "Rc4Init: empty key");
  const uint8_t* k = static_cast<const uint8_t*>(key);
  uint8_t* s = rc4->perm;
  for (int n = 0; n < 256; ++n) s[n] = uint8_t(n);
  uint32_t j = 0;
  size_t at = 0;
  for (uint32_t i = 0; i < 256; ++i) {
    uint8_t si = s[i];
    j = (j + si + k[at]) & 0xFF;
    s[i] = s[j];
    s[j] = si;
    if (++at == keySize) at = 0;
  }
  rc4->i = 0;
  rc4->j = 0;
}

void Rc4Process(Rc4State* rc4, uint8_t* out, size_t length, const void* in) {
  EDASSERT(rc4);
  if (!length) return;
  EDASSERT(out && in);
  const uint8_t* src = static_cast<const uint8_t*>(in);
  uint8_t* s = rc4->perm;
  // The next step's s[i] is loaded before this step's swap is stored, so the
  // chain from one j to the next is an add and a select, not a store and a
  // load; the swap changes that entry only when j is the next i.
  uint32_t i = (rc4->i + 1) & 0xFF, j = rc4->j & 0xFF;
  uint32_t si = s[i];
  auto step = [&]() -> uint64_t {
    j = (j + si) & 0xFF;
    uint32_t sj = s[j];
    uint32_t nextI = (i + 1) & 0xFF;
    uint32_t nextSi = s[nextI];
    s[i] = uint8_t(sj);
    s[j] = uint8_t(si);
    nextSi = j == nextI ? si : nextSi;
    uint64_t key = s[(si + sj) & 0xFF];
    i = nextI;
    si = nextSi;
    return key;
  };
  size_t k = 0;
  // Single steps until i starts a run of eight entries: each run
  // of eight steps then reads s[i] at fixed offsets from one base, with no
  // wrap to mask (the step's instructions, not only its chain, show when a
  // sibling thread shares the core).
  for (; k < length && (i & 7); ++k) out[k] = uint8_t(src[k] ^ step());
  // Eight keystream bytes meet eight input bytes in one word: a byte store per
  // step was half the loop's time.
  for (; k + 8 <= length; k += 8) {
    uint8_t* run = s + i;
    uint64_t key = 0;
    auto fixedStep = [&](int n) {
      j = (j + si) & 0xFF;
      const uint32_t sj = s[j];
      // The entry after the run's last is the next run's first, which may
      // wrap to 0.
      const uint32_t nextI = n == 7 ? (i + 8) & 0xFF : i + uint32_t(n) + 1;
      uint32_t nextSi = n == 7 ? s[nextI] : run[n + 1];
      run[n] = uint8_t(sj);
      s[j] = uint8_t(si);
      nextSi = j == nextI ? si : nextSi;
      key |= uint64_t(s[(si + sj) & 0xFF]) << (8 * n);
      si = nextSi;
    };
    fixedStep(0);
    fixedStep(1);
    fixedStep(2);
    fixedStep(3);
    fixedStep(4);
    fixedStep(5);
    fixedStep(6);
    fixedStep(7);
    i = (i + 8) & 0xFF;
    uint64_t word;
    std::memcpy(&word, src + k, 8);
    word ^= key;
    std::memcpy(out + k, &word, 8);
  }
  for (; k < length; ++k) out[k] = uint8_t(src[k] ^ step());
  rc4->i = (i - 1) & 0xFF;
  rc4->j = j;
}

// The premix: five SHA-1 steps of the first round (choice function, constant
// 0x5A827999, rotations by 5 and 30) run from the SHA-1 initial chaining
// values with zero message words. It uses no key byte, so it comes to adding
// one fixed 20-byte vector (the five results A..E) to the folded words; the
// key material is untouched otherwise. Fixed for good: enciphered text-file
// entries and the servers depend on these exact bytes.
static void KeyFoldPremix(uint32_t mix[5]) {
  uint32_t a = 0x67452301, b = 0xEFCDAB89, c = 0x98BADCFE, d = 0x10325476, e = 0xC3D2E1F0;
  for (int step = 0; step < 5; ++step) {
    uint32_t t = ((a << 5) | (a >> 27)) + (d ^ (b & (c ^ d))) + e + 0x5A827999;
    e = d;
    d = c;
    c = (b << 30) | (b >> 2);
    b = a;
    a = t;
  }
  mix[0] = a;
  mix[1] = b;
  mix[2] = c;
  mix[3] = d;
  mix[4] = e;
}

void KeyFold20(size_t keySize, const void* key, uint8_t out[20]) {
  EDASSERTMSG(keySize && key, "KeyFold20: empty key");
  EDASSERT(out);
  const uint8_t* k = static_cast<const uint8_t*>(key);
  for (size_t n = 0; n < 20; ++n) out[n] = k[n % keySize];
  for (size_t m = 20; m < keySize; ++m) out[m % 20] ^= k[m];
  uint32_t mix[5];
  KeyFoldPremix(mix);
  for (int w = 0; w < 5; ++w) {
    uint32_t v;
    memcpy(&v, out + 4 * w, 4);  // little-endian words
    v += mix[w];
    memcpy(out + 4 * w, &v, 4);
  }
}
