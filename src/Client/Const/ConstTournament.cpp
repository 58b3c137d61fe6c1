// Tournament words.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"

// Looks up one of 32 constant words by its index.
uint32_t ConstGetTournamentWord(uint32_t index) {
  EDASSERT(index < 32);
  return kConstTournamentWords[index];
}
