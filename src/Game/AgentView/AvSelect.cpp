// The selection's ground rings and its memory of target and hover. Interim:
// the selection comes later; until then no ring is made (views show none)
// and there is no choice to forget, remember or restore.
#include "Game/AgentView/AvInternal.h"

HMapOverlay AvSelectCreateRing(uint32_t, uint32_t, float) { return nullptr; }
void AvSelectForget(AvAgent*) {}
void AvSelectHideRemember() {}
void AvSelectShowRestore() {}
