// The world-attached labels' names until their part lands: no labels.
#include "Game/View/GmViewApi.h"

void AtInitialize() {}
void AtShutdown() {}
void AtAvoidUpdate(float) {}
void AtSetViewWidth(float) {}
