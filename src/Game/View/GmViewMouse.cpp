// Mouse input, picking and drops of the game view. Not built yet: the view
// takes no mouse input, so the cursor evaluation picks nothing.
#include "Game/View/GmViewInternal.h"

uint32_t GmViewOnMouse(FrId, uint32_t, uintptr_t, uintptr_t) { return 0; }
