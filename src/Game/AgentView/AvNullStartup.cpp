// The null agent view's start and stop, until the view's own land.
#include "Game/AgentView/AvApi.h"

void AvStartup() {}
void AvShutdown() {}
