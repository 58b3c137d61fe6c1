// The camera's view until the camera object lands: no frame has placed it,
// so the view is zeros.
#include "Base/rtl/AssertApi.h"
#include "Game/Camera/GmCamStateApi.h"

void GmCamGetView(Vec3* eye, Vec3* target, float* fov) {
  EDASSERTMSG(eye && target && fov, "GmCamGetView: an output missing");
  if (!eye || !target || !fov) return;
  *eye = Vec3{0, 0, 0};
  *target = Vec3{0, 0, 0};
  *fov = 0;
}
