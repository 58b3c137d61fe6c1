// Titles.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"

// Looks up a title's constant record by index, 0 to 47.
const ConstTitleRec* ConstGetTitle(uint32_t title) {
  EDASSERT(title <= 47);
  return &kConstTitles[title];
}
