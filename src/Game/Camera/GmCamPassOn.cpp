// Until the game camera is built: its settings change nothing, and the view
// of a point is the camera's closed form over flat ground at height 0.
#include "Game/Camera/GmCamStateApi.h"

#include <cmath>

void GmCamSetFov(float) {}
void GmCamSetRate(float) {}

void GmCamViewOfPoint(Vec2 point, Vec3* eye, float yaw, Vec3* target) {
  constexpr float kPitch = 0.224f, kDistance = 400.0f, kLift = 80.0f;
  *target = Vec3{point.x, point.y, -kLift};
  const float level = std::cos(kPitch) * kDistance;
  *eye = Vec3{target->x - level * std::cos(yaw), target->y - level * std::sin(yaw),
              target->z - std::sin(kPitch) * kDistance};
}
