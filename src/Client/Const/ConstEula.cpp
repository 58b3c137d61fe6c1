// The agreement's text pages.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"

// Answers a page's record after checking that the record's own index equals the page.
const ConstEulaRec* ConstGetEula(uint32_t page) {
  EDASSERT(page < 7);
  const ConstEulaRec* rec = &kConstEulas[page];
  EDASSERT(rec->index == page);
  return rec;
}
