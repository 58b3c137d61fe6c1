// The mannequins' models in the draw collection. Interim: mannequins come
// later; until then there are none to append.
#include "Game/AgentView/AvInternal.h"

void AvMannequinCollect(ModelDrawList*) {}
