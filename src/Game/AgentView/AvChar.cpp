// The character view's calls that the view manager makes. Interim: the
// character data, its action queue and its focus handling come with the
// character view; until then there is nothing to advance, nothing queued and
// nothing to tell a view about its focus.
#include "Game/AgentView/AvInternal.h"

void AvCharDataAdvanceAll(float) {}
bool AvCharQueueStalled() { return false; }
void AvCharFlushCongestion() {}
void AvCharUpdateBarBob(float) {}
void AvCharFocusChanged(AvAgent*, bool) {}
