// Interaction with an agent belongs to the view's mouse input, which is
// built beside this; until it lands an interaction does nothing.
#include "Game/View/GmViewInternal.h"

void GmViewInteract(uint32_t, uint32_t, uint32_t) {}
