// The default key bindings.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"

const uint32_t* ConstGetDefaultKeyMap() { return kConstDefaultKeyMap; }
