// The credit rows of each chapter.
#include "Client/Const/ConstDataInternal.h"

#include <algorithm>

const ConstCreditRec* CreditsRowNext(uint32_t chapter, uint32_t* cursor) {
  // The cursor holds the index of the row answered last + 1, so 0 can start.
  uint32_t i = *cursor;
  if (i == 0) {
    const ConstCreditRec* first = std::lower_bound(
        kConstCredits, kConstCredits + CONST_CREDIT_ROWS, chapter,
        [](const ConstCreditRec& row, uint32_t c) { return row.chapter < c; });
    i = uint32_t(first - kConstCredits);
  }
  if (i >= CONST_CREDIT_ROWS || kConstCredits[i].chapter != chapter) return nullptr;
  *cursor = i + 1;
  return &kConstCredits[i];
}
