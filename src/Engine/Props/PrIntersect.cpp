// Ray and segment tests against props: a prop's bounding cylinder, the
// drawables it produced this frame, and the collision meshes of the props
// listed for the view.
#include "Base/rtl/AssertApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Engine/Props/PrInternal.h"

#include <cmath>

namespace {

// Measures how far along a ray a prop is hit, in three ways: against an upright cylinder made from
// the model file's radius, top and bottom, against the drawables the prop added to the set's list,
// or against the collision meshes of the built props in the visible list. The first two take one
// prop by index, while the third searches the list and names the prop and part. In all three the
// distance goes in as the reach of the ray and comes back as the hit.
constexpr float kPriShortest = 0.1f;  // shorter rays are taken as no ray

void PriAssertProp(const PrPropSet* set, uint32_t index, const float* distance) {
  EDASSERTMSG(set && distance, "props: a ray test without a set or distance");
  EDASSERTMSG(index < set->props.Count(), "props: a ray test of a prop out of range");
}

}  // namespace

bool PrIntersectBounds(const PrPropSet* set, uint32_t index, const Vec3& origin, const Vec3& direction,
                       float* distance) {
  PriAssertProp(set, index, distance);
  if (*distance < kPriShortest) return false;
  const IProps::Prop* prop = set->props[index];
  // PrBuildModel fills in the file's radius, top and bottom when the first prop using that file
  // gets its model.
  const PrModelFile* file = prop->file;
  const float s = prop->scale;
  // z grows downward: the top is the smaller value.
  const float top = prop->position.z - s * file->top, bottom = prop->position.z - s * file->bottom;
  // The direction is stretched to the whole reach, so t0 and t1 are fractions of it: direction
  // (0.6, 0, 0.8) over 10 gives (6, 0, 8), and t0 = 0.5 lies 4 below the origin.
  const Vec3 v{direction.x * *distance, direction.y * *distance, direction.z * *distance};
  const Circle2 circle{prop->position.x, prop->position.y, file->radius * s};
  float t0 = 0, t1 = 0;
  if (!Circle2IntersectRay(circle, Vec2{origin.x, origin.y}, Vec2{v.x, v.y}, &t0, &t1)) return false;
  const float z0 = origin.z + v.z * t0, z1 = origin.z + v.z * t1;
  // A miss needs both crossings above the top or both below the bottom. With top -100 and bottom
  // 0, heights -150 and 50 hit, while -150 and -120 miss.
  if (!(z0 > top) && !(z1 > top)) return false;
  if (!(z0 < bottom) && !(z1 < bottom)) return false;
  *distance = std::fabs(t0) * std::sqrt(v.x * v.x + v.y * v.y);
  return true;
}

bool PrIntersectDrawn(const PrPropSet* set, uint32_t index, const Vec3& origin, const Vec3& direction,
                      float* distance) {
  PriAssertProp(set, index, distance);
  const IProps::Prop* prop = set->props[index];
  // The drawable range is valid only for the pass that stamped it; with an older stamp it could
  // point at other props' drawables.
  if (!prop->model || prop->drawnStamp != set->mainStamp || !prop->drawableCount) return false;
  // Subtracting instead of adding first and count keeps a huge count from wrapping past the test.
  EDASSERTMSG(prop->firstDrawable <= set->drawables.Count() &&
                  prop->drawableCount <= set->drawables.Count() - prop->firstDrawable,
              "props: a prop's drawables outside the list");
  bool hit = false;
  for (uint32_t i = 0; i < prop->drawableCount; ++i) {
    // No early exit: every drawable is tested, each with the distance the previous one left.
    if (GrModelIntersectRay(set->drawables[prop->firstDrawable + i], origin, direction, 0, distance, 0)) hit = true;
  }
  return hit;
}

bool PrIntersectSegment(const PrPropSet* set, const Vec3& origin, const Vec3& direction, float* distance,
                        uint32_t* prop, uint32_t* part) {
  EDASSERTMSG(set && distance && prop && part, "PrIntersectSegment: no set or output");
  *prop = 0;
  *part = 0;
  // The end point is fixed before the loop because the tests change the distance.
  const Vec3 end{origin.x + direction.x * *distance, origin.y + direction.y * *distance,
                 origin.z + direction.z * *distance};
  bool hit = false;
  for (uint32_t i = 0; i < set->visible.Count(); ++i) {
    const IProps::Prop* p = PrListed(set->visible, i);
    if (!p->model) continue;
    uint32_t found = 0;
    // The distance only shrinks, so the last prop hit is the nearest.
    if (!ModelIntersectSegment(p->model, origin, end, 0, distance, &found)) continue;
    hit = true;
    *prop = p->index;
    *part = found;
  }
  return hit;
}
