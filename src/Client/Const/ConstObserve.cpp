// Observer words and category texts.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"

// Read-only lookups into two constant tables: a word index must be below 10, while a category
// outside 1 to 24 and 100 to 102 gets CONST_TEXT_NONE.
uint32_t ConstGetObserveWord(uint32_t index) {
  EDASSERT(index < 10);
  return kConstObserveWords[index];
}

uint32_t ConstGetObserveCategoryText(uint32_t category) {
  if (category >= 1 && category <= 24) return kConstObserveCategories[category - 1];
  if (category >= 100 && category <= 102) return kConstObserveCategories100[category - 100];
  return CONST_TEXT_NONE;
}
