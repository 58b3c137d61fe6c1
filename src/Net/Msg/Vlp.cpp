// RSA-OAEP credential encryption (RFC 8017 EME-OAEP, SHA-1, empty label).
#include "Base/crypt/BigApi.h"
#include "Base/crypt/CptApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/StrApi.h"
#include "Net/Msg/RandPoolApi.h"
#include "Net/Msg/VlpApi.h"

#include <cstring>
#include <vector>

// Turns two strings into one encrypted credential block. VlpEncryptCredentials joins and encodes
// them, draws a random seed, has VlpOaepPad build the padded block and passes that to
// VlpRsaPublic. Buffers holding the plain text, the seed or the padded block are overwritten as
// soon as the next step no longer needs them, through volatile stores that the optimiser must
// keep.
static void Wipe(void* data, size_t size) {
  volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
  while (size--) *p++ = 0;
}

// j is one past the upper byte of the pair. The test on i + 1 ends the loop at the middle byte of
// an odd size and also covers sizes 0 and 1.
void BytesReverse(uint8_t* bytes, size_t size) {
  for (size_t i = 0, j = size; i + 1 < j; ++i, --j) {
    const uint8_t t = bytes[i];
    bytes[i] = bytes[j - 1];
    bytes[j - 1] = t;
  }
}

void BytesXor(uint8_t* dest, const uint8_t* src, size_t size) {
  for (size_t i = 0; i < size; ++i) dest[i] ^= src[i];
}

void VlpSha1Swapped(uint8_t digest[VLP_HASH_SIZE], const void* data, size_t size) {
  CptHashBuffer(CPT_HASH_SHA1, digest, data, size);
  Sha1SwapWords(digest);
}

void VlpMgf1Xor(uint8_t* data, size_t dataLen, const uint8_t* seed, size_t seedLen) {
  // The hash takes seed and counter as two pieces: no joined copy of the
  // seed (a secret) to allocate and wipe, and no size sum to overflow.
  uint8_t counterBytes[4];
  const size_t sizes[2] = {seedLen, sizeof(counterBytes)};
  const void* const pieces[2] = {seed, counterBytes};
  uint8_t block[VLP_HASH_SIZE];
  // Each round hashes the seed with the next big-endian counter and uses up to 20 bytes of it. For
  // 235 bytes that is twelve rounds, the last one supplying 15.
  for (uint32_t counter = 0; dataLen; ++counter) {
    for (int i = 0; i < 4; ++i) counterBytes[i] = static_cast<uint8_t>(counter >> (24 - 8 * i));
    CptHash(CPT_HASH_SHA1, block, 2, sizes, pieces);
    Sha1SwapWords(block);
    const size_t n = dataLen < VLP_HASH_SIZE ? dataLen : VLP_HASH_SIZE;
    BytesXor(data, block, n);
    data += n;
    dataLen -= n;
  }
  Wipe(block, sizeof(block));
}

// Layout of em: a zero byte, the masked 20-byte seed, then the masked data block, which is the
// label hash, zeros, 0x01 and the message. em must not overlap message or seed, since it is
// written before they are read.
void VlpOaepPad(uint8_t* em, size_t k, const uint8_t* message, size_t messageLen, const uint8_t seed[VLP_HASH_SIZE]) {
  EDASSERTMSG(k >= 2 * VLP_HASH_SIZE + 2 && messageLen <= k - 2 * VLP_HASH_SIZE - 2, "VlpOaepPad: message too long for the key");
  uint8_t* maskedSeed = em + 1;
  uint8_t* db = em + 1 + VLP_HASH_SIZE;
  const size_t dbLen = k - VLP_HASH_SIZE - 1;
  em[0] = 0;
  std::memset(db, 0, dbLen);
  static const uint8_t kEmptyLabel[1] = {0};
  VlpSha1Swapped(db, kEmptyLabel, 0);  // the hash of the empty label
  // The 0x01 marks where the zeros stop and the message starts. With k 256 and a 5-byte message,
  // dbLen is 235, the mark is at db[229] and the message fills 230 to 234. A 214-byte message puts
  // the mark at db[20], right behind the hash.
  db[dbLen - messageLen - 1] = 0x01;
  if (messageLen) std::memcpy(db + dbLen - messageLen, message, messageLen);
  std::memcpy(maskedSeed, seed, VLP_HASH_SIZE);
  VlpMgf1Xor(db, dbLen, seed, VLP_HASH_SIZE);
  // Must come second: the seed's mask is made from the data block after masking, which is the form
  // the receiver has when it starts to undo this.
  VlpMgf1Xor(maskedSeed, VLP_HASH_SIZE, db, dbLen);
}

size_t VlpRsaPublic(size_t capacity, uint8_t* out, const uint8_t em[VLP_MODULUS_SIZE]) {
  // The receiver expects the full modulus length: a result whose top word is
  // zero still fills 256 bytes, left-padded with zeros.
  EDASSERTMSG(capacity >= VLP_MODULUS_SIZE, "VlpEncryptCredentials: output buffer too small");
  uint8_t little[VLP_MODULUS_SIZE];
  std::memcpy(little, em, VLP_MODULUS_SIZE);
  BytesReverse(little, VLP_MODULUS_SIZE);
  BigNum m(VLP_MODULUS_SIZE, little);
  BigNum e(sizeof(g_vlpExponent), g_vlpExponent);
  BigNum n(VLP_MODULUS_SIZE, g_vlpModulus);
  BigNum c;
  BigNumModExp(&c, &m, &e, &n);
  size_t bytes = 0;
  const void* data = WordArrayGetData(&c, &bytes);
  EDASSERT(bytes <= VLP_MODULUS_SIZE);
  // The result is copied in lowest byte first, so a short one leaves its zeros at the end, and the
  // reversal moves them to the front.
  std::memset(out, 0, VLP_MODULUS_SIZE);
  if (bytes) std::memcpy(out, data, bytes);
  BytesReverse(out, VLP_MODULUS_SIZE);
  Wipe(little, sizeof(little));
  return VLP_MODULUS_SIZE;
}

size_t VlpEncryptCredentials(size_t capacity, uint8_t* out, const wchar* first, const wchar* second) {
  // Null counts as an empty string, so two nulls encrypt a lone colon.
  if (!first) first = u"";
  if (!second) second = u"";
  const size_t firstLen = StrLenW(first);
  const size_t secondLen = StrLenW(second);
  std::vector<wchar> joined(firstLen + secondLen + 2);
  std::memcpy(joined.data(), first, firstLen * sizeof(wchar));
  joined[firstLen] = u':';
  std::memcpy(joined.data() + firstLen + 1, second, secondLen * sizeof(wchar));
  joined[firstLen + 1 + secondLen] = 0;
  const size_t utf8Size = StrUtf8Size(joined.data()) - 1;
  EDASSERTMSG(utf8Size <= VLP_MESSAGE_MAX, "VlpEncryptCredentials: message too long for the key");
  uint8_t message[VLP_MESSAGE_MAX + 1];
  const size_t messageLen = StrUtf16ToUtf8(reinterpret_cast<char*>(message), joined.data(), sizeof(message));
  Wipe(joined.data(), joined.size() * sizeof(wchar));
  // RandPoolFill reads the buffer into the pool before overwriting it, so the seed needs defined
  // bytes first.
  uint8_t seed[VLP_HASH_SIZE] = {};
  RandPoolFill(sizeof(seed), seed);
  uint8_t em[VLP_MODULUS_SIZE];
  VlpOaepPad(em, VLP_MODULUS_SIZE, message, messageLen, seed);
  Wipe(message, sizeof(message));
  Wipe(seed, sizeof(seed));
  const size_t written = VlpRsaPublic(capacity, out, em);
  Wipe(em, sizeof(em));
  return written;
}
