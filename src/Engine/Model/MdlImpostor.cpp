// Impostors of distant models. None is drawn yet: no model gets an entry.
#include "Engine/Model/MdlInternal.h"

uint32_t ImpostorRegister(ModelGeometryDef*, ModelAnimationDef*, const float*, const float*, const float*, uint32_t,
                          uint32_t) {
  return 0;
}

void ImpostorUnregister(uint32_t) {}
