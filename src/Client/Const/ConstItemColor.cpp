// Default dyes.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"

uint32_t ConstGetDefaultDyeId(uint32_t index) { return index < 8 ? kConstDefaultDyes[index] : 0; }
