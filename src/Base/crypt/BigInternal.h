#pragma once
// Word-level helpers shared by the big-number sources.
#include "Base/crypt/BigApi.h"

// Makes room for `words` words. With `keep`, the current words survive;
// otherwise the contents are undefined. The count is not changed.
void BigNumReserve(BigNum* number, uint32_t words, bool keep);
// Drops zero top words.
void BigNumNormalize(BigNum* number);

// Scratch words: on the stack when small, otherwise on the heap; wiped when
// the scratch goes.
class BigScratch {
 public:
  explicit BigScratch(size_t words);
  ~BigScratch();
  BigScratch(const BigScratch&) = delete;
  BigScratch& operator=(const BigScratch&) = delete;
  uint32_t* Data() { return m_data; }

 private:
  static constexpr size_t kStackWords = 512;  // two 8,192-bit numbers
  uint32_t* m_data;
  size_t m_words;
  uint32_t m_stack[kStackWords];
};

// Odd moduli of at least this many 64-bit limbs, a multiple of 4, go row by
// row with two carry chains where the processor has BMI2 and ADX; smaller
// ones take the unrolled column scan.
constexpr size_t BIG_ROWS_FROM_LIMBS = 20;
bool BigModExpUsesRows(size_t limbs);
// For the tests that hold the two paths against each other: with false,
// every modulus takes the column scan.
void BigModExpAllowRows(bool allow);
