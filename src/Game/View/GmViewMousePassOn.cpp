// Interaction with an agent and the drops belong to the view's mouse input,
// which is built beside this; until it lands they do nothing.
#include "Game/View/GmViewInternal.h"

void GmViewInteract(uint32_t, uint32_t, uint32_t) {}
void GmViewOnDropDialog(FrId, const FrNotifyRec*) {}
