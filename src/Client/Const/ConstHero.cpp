// Heroes.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"

const ConstHeroRec* ConstGetHero(uint32_t hero) {
  EDASSERT(hero <= 37);
  return &kConstHeroes[hero];
}
