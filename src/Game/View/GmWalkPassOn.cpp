// The movement input's names until its part lands: nothing moves.
#include "Game/View/GmViewApi.h"

void GmWalkSetPlayer(uint32_t) {}
void GmWalkReset() {}
void GmWalkEnableDoubleTap(uint32_t) {}
void GmWalkTick(float) {}
void GmWalkSetSteer(Vec2) {}
