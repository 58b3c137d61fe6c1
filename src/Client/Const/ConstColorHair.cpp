// Hair colours' flags.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"

uint32_t ConstGetHairColorFlag(uint32_t colour) {
  EDASSERT(colour <= 242);
  return kConstHairColorFlags[colour];
}
