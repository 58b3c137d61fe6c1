// Guild emblems.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"

void ConstGetGuildEmblem(uint32_t emblem, uint32_t* word, uint32_t* second) {
  EDASSERT(emblem < 15);
  *word = kConstGuildEmblems[emblem];
  *second = 0;
}

uint32_t ConstGetGuildEmblemCount() { return ConstGetIconCount() - 2; }
