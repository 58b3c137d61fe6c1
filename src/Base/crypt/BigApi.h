#pragma once
// Unsigned multi-precision numbers for the key agreement and the credential
// encryption. Not constant-time: every number here is either public or used
// once.
//
// A number is an array of 32-bit words, least significant first, normalized
// (no zero top word; zero has no words) after every operation. Its byte form
// is the words least significant byte first, 4 x word count bytes.
//
// Unless an operation says otherwise, an output may be the same object as any
// of its inputs.
#include "Base/rtl/BaseTypesApi.h"

struct BigNum {
  uint32_t* words = nullptr;
  uint32_t capacity = 0;  // words the storage holds
  uint32_t count = 0;     // words in use
  uint32_t growStep = 64;
  bool borrowed = false;  // storage belongs to the caller (a stack buffer): never freed

  BigNum() = default;
  explicit BigNum(uint32_t value);
  BigNum(size_t size, const void* bytes);
  // Borrowed storage: the number starts as zero in the caller's buffer and
  // moves to the heap only if it outgrows it.
  BigNum(uint32_t* buffer, uint32_t bufferWords);
  ~BigNum();
  BigNum(const BigNum&) = delete;
  BigNum& operator=(const BigNum&) = delete;
};

// The number whose byte form is `bytes` (least significant first); a trailing
// partial word is zero above the given bytes. Null bytes with a nonzero size
// are fatal.
void BigNumFromBytes(BigNum* number, size_t size, const void* bytes);
// The byte form in place: 4 x word count bytes (null and 0 for zero).
const void* WordArrayGetData(const BigNum* number, size_t* byteSize);

void BigNumSetUint(BigNum* number, uint32_t value);
void BigNumCopy(BigNum* out, const BigNum* number);
// 1, 0 or -1. Unnormalized inputs are fatal.
int BigNumCompare(const BigNum* a, const BigNum* b);
// Shifts by 0 to 31 bits; more is fatal.
void BigNumShiftLeft(BigNum* out, const BigNum* a, uint32_t bits);
void BigNumShiftRight(BigNum* out, const BigNum* a, uint32_t bits);
// The number with bits low .. low + count - 1 set and all others clear.
void BigNumSetBits(BigNum* number, uint32_t low, uint32_t count);
void BigNumMul(BigNum* out, const BigNum* a, const BigNum* b);
void BigNumSquare(BigNum* out, const BigNum* a);
// Either output may be null; both null is allowed, the same object for both is
// fatal. The divisor must be normalized and not zero (fatal).
void BigNumDivMod(const BigNum* dividend, const BigNum* divisor, BigNum* remainder, BigNum* quotient);
void BigNumMod(BigNum* out, const BigNum* a, const BigNum* m);
// base^exponent mod modulus; the modulus must not be zero (fatal).
void BigNumModExp(BigNum* out, const BigNum* base, const BigNum* exponent, const BigNum* modulus);
// A pseudo-random number below 2^bits drawn from the seed, which advances (its
// word count is kept). An empty seed, or out and seed the same object, is fatal.
void BigNumRandom(BigNum* out, uint32_t bits, BigNum* seed);

// Fixed for good: streams of numbers drawn from stored seeds depend on it.
constexpr uint32_t BIGNUM_RANDOM_MIX = 0x9E3779B9;  // 2^32 / golden ratio
