// Guild emblems.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"

#include <iterator>

void ConstGetGuildEmblem(uint32_t emblem, uint32_t* word, uint32_t* second) {
  EDASSERT(emblem < std::size(kConstGuildEmblems));
  *word = kConstGuildEmblems[emblem];
  *second = 0;
}

// The count bounds the lookup above, so it is the table's own.
uint32_t ConstGetGuildEmblemCount() { return uint32_t(std::size(kConstGuildEmblems)); }
