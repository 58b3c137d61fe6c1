#pragma once
// Hashes (SHA-1, SHA-256) behind one dispatcher, RC4, and RC4 key objects
// reached through HCryptKey handles.
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/HandleApi.h"

// Hash algorithms; any other number is fatal.
constexpr uint32_t CPT_HASH_SHA1 = 0;
constexpr uint32_t CPT_HASH_SHA256 = 1;
constexpr size_t SHA1_DIGEST_SIZE = 20;
constexpr size_t SHA256_DIGEST_SIZE = 32;

// Key types; RC4 is the only one, any other is fatal.
constexpr uint32_t CPT_KEY_RC4 = 2;
constexpr size_t CPT_FOLDED_KEY_SIZE = 20;

// Hashes the concatenation of `count` buffers. The SHA-1 digest is the five
// chaining words least significant byte first: each 4-byte group of it is the
// conventional digest's group reversed. Peers check digests in this order.
void CptHash(uint32_t algorithm, uint8_t* digest, size_t count, const size_t* sizes, const void* const* buffers);
void CptHashBuffer(uint32_t algorithm, uint8_t* digest, const void* buffer, size_t size);

struct Sha1Ctx {
  uint32_t state[5];
  uint32_t countLow;   // message length in bits, low half
  uint32_t countHigh;  // and high half
  uint8_t buffer[64];
};
void Sha1Init(Sha1Ctx* ctx);
void Sha1Update(Sha1Ctx* ctx, const void* data, size_t size);
// Writes the 20-byte word-reversed digest and leaves the context spent.
void Sha1Final(Sha1Ctx* ctx, uint8_t digest[20]);
void Sha1Transform(uint32_t state[5], const uint8_t block[64]);
// Reverses each 4-byte group: between our digest order and the conventional one.
void Sha1SwapWords(uint8_t digest[20]);
void Sha1Buffers(uint8_t digest[20], size_t count, const size_t* sizes, const void* const* buffers);

struct Sha256Ctx {
  uint32_t state[8];
  uint64_t bitCount;
  uint32_t fill;  // bytes waiting in the buffer
  uint8_t buffer[64];
};
void Sha256Init(Sha256Ctx* ctx);
void Sha256Update(Sha256Ctx* ctx, const void* data, size_t size);
void Sha256Transform(uint32_t state[8], const uint8_t block[64]);
// Writes the conventional 32-byte digest.
void Sha256Final(Sha256Ctx* ctx, uint8_t digest[32]);
void Sha256Buffers(uint8_t digest[32], size_t count, const size_t* sizes, const void* const* buffers);

// True when the CPU's SHA instructions carry the block functions.
bool ShaUsesCpuExtensions();
// Test seam: false forces the portable block functions; true restores the
// CPU check.
void ShaTestAllowCpuExtensions(bool allow);

// RC4 state. Consecutive calls continue one keystream.
struct Rc4State {
  uint32_t i;
  uint32_t j;
  uint8_t perm[256];
};
// The standard key schedule; the key index wraps at the key size. A zero
// size or null key is fatal.
void Rc4Init(Rc4State* rc4, size_t keySize, const void* key);
// out[k] = in[k] ^ keystream. `out` may be `in`.
void Rc4Process(Rc4State* rc4, uint8_t* out, size_t length, const void* in);

// Folds a key of any nonzero length into 20 bytes: the key repeated or folded
// by XOR onto 20 bytes, then a fixed premix (see the source). Text files and
// servers depend on the exact bytes.
void KeyFold20(size_t keySize, const void* key, uint8_t out[20]);

// Key objects, held by typed handles with the access key 'cryp'.
using HCryptKey = HandleRec*;

// A new RC4 key object over the key bytes. Zero size or null bytes is fatal.
HCryptKey CptCreateKey(uint32_t keyType, size_t keySize, const void* key);
// Writes in ^ keystream into out (length bytes); the key's keystream advances.
void CptCrypt(HCryptKey key, uint8_t* out, size_t length, const void* in);
// KeyFold20 for a key type.
void CptFoldKey(uint32_t keyType, size_t keySize, const void* key, uint8_t out[20]);
// Closes the handle; the key object goes with its last handle.
inline void CptCloseKey(HCryptKey key) { HandleClose(key); }
