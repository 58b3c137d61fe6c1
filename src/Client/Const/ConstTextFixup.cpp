// The text fix-up rules are the text system's one table; this is its lookup
// under the name the constant tables use.
#include "Client/Const/ConstApi.h"
#include "Engine/Text/TextApi.h"

const TextFixupRow* ConstTextFixupFind(uint32_t hash, uint32_t language, uint32_t position) {
  return TextFixupLookup(hash, language, position);
}
