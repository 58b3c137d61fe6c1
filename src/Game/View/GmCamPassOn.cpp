// The game camera's names until its part lands: no controller, so no view.
#include "Game/View/GmViewApi.h"

void GmCamFrame(Vec3*, Vec3*, float, float*) {}
void GmCamReset() {}
void GmCamSetFollowed(uint32_t) {}
void GmCamSetRequest(uint32_t, uint32_t) {}
void GmCamSetInvertY(uint32_t) {}
void GmCamSetRotationVelocity(float, float) {}
