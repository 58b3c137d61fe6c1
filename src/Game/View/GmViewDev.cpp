// Developer keys of the game view. Not built yet: none is registered and
// none is handled, so every key goes on to the action table.
#include "Game/View/GmViewInternal.h"

void GmViewRegisterDevKeys(FrId) {}
uint32_t GmViewDevKey(FrId, uint32_t, uint32_t) { return 0; }
uint32_t GmViewDevKeyRelease(FrId, uint32_t) { return 0; }
