// Worlds and the icon tables. An icon index beyond its table answers entry 0.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"

const ConstWorldRec* ConstGetWorld(uint32_t world) {
  EDASSERT(world <= 8);
  return &kConstWorlds[world];
}

const uint32_t* ConstGetIconFileId(uint32_t icon) { return &kConstIcons[icon < 174 ? icon : 0]; }
uint32_t ConstGetIconCount() { return 174; }
const uint32_t* ConstGetIconPair(uint32_t icon) { return kConstIconPairs[icon < 9 ? icon : 0]; }
uint32_t ConstGetIconPairCount() { return 9; }
const uint32_t* ConstGetIcon32(uint32_t icon) { return &kConstIcons32[icon < 32 ? icon : 0]; }
uint32_t ConstGetIcon32Count() { return 32; }
