#pragma once
// CRC-32 (the checksum of the data archive and of downloaded files) and the
// block hash of the in-process hash tables.
#include "Base/rtl/BaseTypesApi.h"

#include <array>

// The standard CRC-32 (reflected polynomial 0xEDB88320) of `data`, continued
// from `crc` (0 to start): Crc32(Crc32(0, a), b) == Crc32(0, a followed by b).
// Null data with a non-zero length is a programming error.
uint32_t Crc32(uint32_t crc, const void* data, size_t length);
// The CRC-32 of a block A followed by a block B of `lengthB` bytes, from
// crcA = Crc32(0, A) and crcB = Crc32(0, B), without the bytes: lets parts
// be checked apart, each while it is fresh in its reader's cache.
uint32_t Crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t lengthB);

// Block hash: h = seed; for each byte b: h += T[h >> 24] ^ T[b] ^ (h >> 6).
// Passing the previous result as the seed continues the hash over a further
// block. Values are for use inside the running process only.
constexpr uint32_t HASH_CALC_SEED = 0x325D1EAE;
uint32_t HashCalc(const void* data, size_t length, uint32_t seed = HASH_CALC_SEED);

inline void HashCalc(uint32_t* hash, const void* data, size_t length) {
  *hash = HashCalc(data, length);
}

// The block hash's byte table, and what its first step mixes into the seed
// besides the first byte's entry: T[seed >> 24] ^ (seed >> 6).
extern const std::array<uint32_t, 256> g_hashCalcTable;
constexpr uint32_t HASH_CALC_SEED_MIX = 0x378711C2;

// The block hash's first two steps from the seed folded per first byte b:
// after it, h = lead; the second step adds mix ^ T[second byte].
struct HashDwordLead {
  uint32_t lead;  // HASH_CALC_SEED + (HASH_CALC_SEED_MIX ^ T[b])
  uint32_t mix;   // T[lead >> 24] ^ (lead >> 6)
};
extern const std::array<HashDwordLead, 256> g_hashDwordLead;

// HashCalc of a value's four bytes, lowest byte first (whatever the host
// order), unrolled and in line for the tables keyed by one word, whose every
// look-up hashes its key. The first byte's steps come from one table entry,
// which takes a dependent load off the chain.
inline uint32_t HashDword(uint32_t value) {
  const std::array<uint32_t, 256>& t = g_hashCalcTable;
  const HashDwordLead& first = g_hashDwordLead[value & 0xFF];
  uint32_t h = first.lead + (first.mix ^ t[value >> 8 & 0xFF]);
  h += t[h >> 24] ^ t[value >> 16 & 0xFF] ^ (h >> 6);
  h += t[h >> 24] ^ t[value >> 24] ^ (h >> 6);
  return h;
}

// Test seams: the three CRC-32 kernels behind Crc32. The carry-less multiply
// kernel may be called only when Crc32HasClmul() is true, the wide one (four
// lanes per instruction) only when Crc32HasVclmul() is.
uint32_t Crc32Table(uint32_t crc, const void* data, size_t length);
uint32_t Crc32Clmul(uint32_t crc, const void* data, size_t length);
uint32_t Crc32Vclmul(uint32_t crc, const void* data, size_t length);
bool Crc32HasClmul();
bool Crc32HasVclmul();
