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
