// The message stream cipher and the Diffie-Hellman key agreement.
//
// Known weakness of the protocol, kept because every server speaks it: the key
// is agreed over a 512-bit group and the stream is RC4, and both directions
// start from one cipher state, so the two directions reuse one keystream.
// Mending it needs the servers to change with us.
#include "Base/crypt/BigApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Net/Msg/MsgApi.h"

#include <cstring>

namespace {
constexpr uint32_t Rotl(uint32_t v, uint32_t n) { return v << n | v >> (32 - n); }
uint32_t LoadLe(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
void StoreLe(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
}  // namespace

// The premix, fixed for good (both ends of every connection depend on it):
// the key zero-padded to 20 bytes as five little-endian words w0..w4; a, b,
// c, d, e start at the SHA-1 chaining values; 20 steps t = 0..19 of
//   f = t < 10 ? ((b & c) | (~b & d)) + 0x5A827999 : (b ^ c ^ d) + 0x6ED9EBA1
//   tmp = rotl(a, 5) + f + e + w[t % 5]; e = d; d = c; c = rotl(b, 30); b = a; a = tmp
// then w0 += a, w1 += b, w2 += c, w3 += d, w4 += e, written back little-endian.
void MsgCipherPremix(uint32_t keySize, const void* key, uint8_t out[MSG_KEY_SIZE]) {
  EDASSERTMSG(keySize <= MSG_KEY_SIZE, "MsgCipherInit: key over 20 bytes");
  if (keySize > MSG_KEY_SIZE) keySize = MSG_KEY_SIZE;
  uint8_t bytes[MSG_KEY_SIZE] = {};
  if (keySize) memcpy(bytes, key, keySize);
  uint32_t w[5];
  for (int i = 0; i < 5; ++i) w[i] = LoadLe(bytes + 4 * i);
  uint32_t a = 0x67452301, b = 0xEFCDAB89, c = 0x98BADCFE, d = 0x10325476, e = 0xC3D2E1F0;
  for (uint32_t t = 0; t < 20; ++t) {
    const uint32_t f = t < 10 ? ((b & c) | (~b & d)) + 0x5A827999u : (b ^ c ^ d) + 0x6ED9EBA1u;
    const uint32_t tmp = Rotl(a, 5) + f + e + w[t % 5];
    e = d;
    d = c;
    c = Rotl(b, 30);
    b = a;
    a = tmp;
  }
  w[0] += a;
  w[1] += b;
  w[2] += c;
  w[3] += d;
  w[4] += e;
  for (int i = 0; i < 5; ++i) StoreLe(out + 4 * i, w[i]);
  MemWipe(bytes, sizeof bytes);
  MemWipe(w, sizeof w);
}

void MsgCipherInit(Rc4State* state, uint32_t keySize, const void* key) {
  uint8_t mixed[MSG_KEY_SIZE];
  MsgCipherPremix(keySize, key, mixed);
  Rc4Init(state, MSG_KEY_SIZE, mixed);
  MemWipe(mixed, sizeof mixed);
}

void MsgCipherApply(Rc4State* state, uint32_t length, const void* in, void* out) {
  Rc4Process(state, static_cast<uint8_t*>(out), length, in);
}

// ---- Key agreement ------------------------------------------------------------------------

namespace {
struct KeyRecord {
  uint32_t version;
  uint32_t generator;
  uint8_t p[MSG_KEY_NUMBER_SIZE];
  uint8_t s[MSG_KEY_NUMBER_SIZE];
};
static_assert(sizeof(KeyRecord) == MSG_SERVER_KEY_SIZE);

// The servers' group: a 512-bit safe prime p with generator 2, and S = 2^y mod p
// for the servers' private exponent y (kept with the loopback servers).
constexpr KeyRecord kServerKey = {
    1, 2,
    {0x8F, 0xC4, 0xB3, 0xDE, 0x07, 0xFA, 0xCF, 0x24, 0x0F, 0xAE, 0xF9, 0x27, 0x89, 0x92, 0x61, 0x81,
     0x67, 0x24, 0xF3, 0xB0, 0x11, 0xCC, 0xDB, 0xE7, 0x03, 0x9A, 0x4A, 0x95, 0xD7, 0x44, 0xDB, 0x6D,
     0x43, 0xCE, 0x25, 0x08, 0x7F, 0x1B, 0x88, 0xB7, 0x5C, 0x0A, 0xDD, 0xED, 0x6C, 0x53, 0x5F, 0xA8,
     0x74, 0x50, 0x57, 0x9A, 0xDE, 0xDB, 0x46, 0x59, 0x37, 0x9D, 0xF8, 0x70, 0x57, 0xC9, 0x4A, 0xC3},
    {0x6C, 0x7D, 0x41, 0x63, 0x03, 0xEB, 0x58, 0xC4, 0x14, 0x2B, 0x04, 0x85, 0x0F, 0xBE, 0x7E, 0x0A,
     0x00, 0x5F, 0xC8, 0xCB, 0xCB, 0x9A, 0x31, 0xE8, 0x24, 0xF9, 0x8A, 0x82, 0x57, 0xAF, 0x26, 0x99,
     0x6C, 0x09, 0x9B, 0x17, 0x07, 0x0B, 0x91, 0x2F, 0x53, 0xEC, 0x92, 0xAF, 0x6E, 0x7F, 0xC9, 0xA4,
     0x69, 0x26, 0x13, 0x0F, 0x9F, 0x18, 0x42, 0x92, 0x60, 0xD5, 0xC4, 0x28, 0xFB, 0x1D, 0x9C, 0x95},
};

void ByteForm(const BigNum& n, uint8_t out[MSG_KEY_NUMBER_SIZE], uint32_t* size) {
  size_t bytes = 0;
  const void* data = WordArrayGetData(&n, &bytes);
  EDASSERTMSG(bytes <= MSG_KEY_NUMBER_SIZE, "MsgKeyAgree: value over 64 bytes");
  if (bytes) memcpy(out, data, bytes);
  *size = uint32_t(bytes);
}
}  // namespace

const void* MsgServerKey(uint32_t* size) {
  if (size) *size = MSG_SERVER_KEY_SIZE;
  return &kServerKey;
}

bool MsgKeyAgree(uint32_t keySize, const void* keyRecord, uint32_t secretSize, const void* secret,
                 uint8_t shared[MSG_KEY_NUMBER_SIZE], uint32_t* sharedSize, uint8_t pub[MSG_KEY_NUMBER_SIZE],
                 uint32_t* pubSize) {
  if (keySize != MSG_SERVER_KEY_SIZE || !keyRecord) return false;
  KeyRecord rec;
  memcpy(&rec, keyRecord, sizeof rec);
  if (rec.version != 1) return false;
  uint32_t pWords[20], sWords[20], gWords[4], seedWords[8], xWords[20], outWords[40];
  BigNum p(pWords, 20), s(sWords, 20), g(gWords, 4), seed(seedWords, 8), x(xWords, 20), out(outWords, 40);
  BigNumFromBytes(&p, MSG_KEY_NUMBER_SIZE, rec.p);
  BigNumFromBytes(&s, MSG_KEY_NUMBER_SIZE, rec.s);
  BigNumSetUint(&g, rec.generator);
  if (p.count == 0) return false;  // a zero modulus would be fatal further down
  BigNumFromBytes(&seed, secretSize, secret);
  if (seed.count == 0) BigNumSetUint(&seed, 1);  // an all-zero secret still draws an exponent
  BigNumRandom(&x, 512, &seed);
  BigNumModExp(&out, &s, &x, &p);
  ByteForm(out, shared, sharedSize);
  BigNumModExp(&out, &g, &x, &p);
  ByteForm(out, pub, pubSize);
  // The seed and exponent are the secret; the first result the shared value.
  MemWipe(seedWords, sizeof seedWords);
  MemWipe(xWords, sizeof xWords);
  MemWipe(outWords, sizeof outWords);
  return true;
}
