// The camera the agent view measures from: distance fades and floating texts
// from its position, automatic targeting along its direction.
#include "AgentView/AvInternal.h"

#include <cmath>

namespace {

struct AvSeqCameraState {
  Vec3 position{0, 0, 0};
  Vec3 target{0, 0, 0};
  Vec3 direction{0, 0, 0};
};
AvSeqCameraState s_avCamera;

}  // namespace

void AvSeqSetCamera(const Vec3& position, const Vec3& target) {
  s_avCamera.position = position;
  s_avCamera.target = target;
  const Vec3 d{target.x - position.x, target.y - position.y, target.z - position.z};
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  s_avCamera.direction = length > 0 ? Vec3{d.x / length, d.y / length, d.z / length} : Vec3{0, 0, 0};
}

Vec3 AvSeqCameraPosition() { return s_avCamera.position; }
Vec3 AvSeqCameraDirection() { return s_avCamera.direction; }

float AvSeqCameraDistance(const Vec3& point) {
  const Vec3& c = s_avCamera.position;
  const float dx = point.x - c.x, dy = point.y - c.y, dz = point.z - c.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}
