// Interim answers of the game camera's services until the camera is built:
// no requests kept, no view (a zero view vector), no free look.
#include "Game/Camera/GmCamStateApi.h"

void GmCamSetRequest(uint32_t, uint32_t) {}
Vec3 GmCamGetViewVector(uint32_t) { return Vec3{0, 0, 0}; }
uint32_t GmCamIsFreeLook() { return 0; }
void GmCamResetTurnTimer() {}
