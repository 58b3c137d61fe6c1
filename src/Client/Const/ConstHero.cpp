// Heroes.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"

// Answers hero records for ids 0 to 37.
const ConstHeroRec* ConstGetHero(uint32_t hero) {
  EDASSERT(hero <= 37);
  return &kConstHeroes[hero];
}

// Slots 0-7 map to hero ids 28-35, all within ConstGetHero's range.
uint32_t ConstMercenaryHeroId(uint32_t slot) {
  EDASSERTMSG(slot < 8, "ConstHero.cpp: mercenary slot above 7");
  return 28 + slot;
}
