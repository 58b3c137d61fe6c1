// Skin colours' flags.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"

// Answers a skin colour's flag word for colours 0 to 160.
uint32_t ConstGetSkinColorFlag(uint32_t colour) {
  EDASSERT(colour <= 160);
  return kConstSkinColorFlags[colour];
}
