// The agent views' impact sounds. Interim: the sound module of the views
// comes later; until then an impact plays nothing.
#include "Game/AgentView/AvInternal.h"

void AvSoundImpact(HModel, uint32_t, const Vec3&, uint32_t) {}
