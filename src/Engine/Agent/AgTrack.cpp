// Movement tracks and clock pacing of the client world. Until they are
// built the client world steps by the elapsed time and tracks nothing.
#include "Engine/Agent/AgentInternal.h"

int32_t AgTrackPace(AgWorld*, int32_t elapsedMs) { return elapsedMs; }
void AgTrackReconcile(AgWorld*) {}
void AgTrackStart(AgWorld*, uint32_t) {}
void AgTrackEnd(AgWorld*, uint32_t) {}
void AgTrackEndAll(AgWorld*) {}
