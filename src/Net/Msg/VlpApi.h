#pragma once
// Credential encryption: RSA-OAEP (SHA-1, MGF1 with SHA-1, empty label)
// under the public key built into the program.
#include "Base/rtl/BaseTypesApi.h"

constexpr size_t VLP_MODULUS_SIZE = 256;
constexpr size_t VLP_HASH_SIZE = 20;
constexpr size_t VLP_MESSAGE_MAX = VLP_MODULUS_SIZE - 2 * VLP_HASH_SIZE - 2;  // 214

// Modulus least significant byte first; exponent 01 00 01.
extern const uint8_t g_vlpModulus[VLP_MODULUS_SIZE];
extern const uint8_t g_vlpExponent[3];

// Encrypts first + ":" + second, encoded in UTF-8. Always writes the full
// modulus length (256 bytes, big-endian) and returns it. A joined text over
// 214 bytes or a capacity below 256 is fatal.
size_t VlpEncryptCredentials(size_t capacity, uint8_t* out, const wchar* first, const wchar* second);

// The steps.
// EM (k bytes) from the message and a 20-byte seed.
void VlpOaepPad(uint8_t* em, size_t k, const uint8_t* message, size_t messageLen, const uint8_t seed[VLP_HASH_SIZE]);
// data ^= MGF1-SHA1(seed) over dataLen bytes.
void VlpMgf1Xor(uint8_t* data, size_t dataLen, const uint8_t* seed, size_t seedLen);
// SHA-1 in the conventional byte order.
void VlpSha1Swapped(uint8_t digest[VLP_HASH_SIZE], const void* data, size_t size);
// c = em^e mod n, written big-endian over the full 256 bytes.
size_t VlpRsaPublic(size_t capacity, uint8_t* out, const uint8_t em[VLP_MODULUS_SIZE]);
void BytesReverse(uint8_t* bytes, size_t size);
void BytesXor(uint8_t* dest, const uint8_t* src, size_t size);
