// Bounds (a sphere and a box around one centre), the view test against the
// camera's planes and occluders, and the small ray, cone and box queries.
#include "Base/rtl/AssertApi.h"
#include "Engine/Graphics/GrTransApi.h"

#include <cmath>
#include <cstring>
#include <limits>

#define GRBOUND_ASSERT(expr) EDASSERTMSG(expr, "GrBound")

namespace {

float FastSqrt(float x) {
  if (x == 0.0f) return 0.0f;  // the table form needs a non-zero input
  MathFastSqrt(&x);
  return x;
}

// The fast root may fall short of the true length; a margin of 1 absorbs it.
bool RadiusTooSmall(const GrBound& b) {
  float r = b.radius + 1.0f;
  return r < b.extents.x && r < b.extents.y && r < b.extents.z;
}

void SetBox(GrBound* bound, const Vec3& min, const Vec3& max) {
  bound->centre = {(min.x + max.x) / 2, (min.y + max.y) / 2, (min.z + max.z) / 2};
  bound->extents = {(max.x - min.x) / 2, (max.y - min.y) / 2, (max.z - min.z) / 2};
}

float Dist(const Plane& p, const Vec3& c) { return Vec3Dot(p.normal, c) + p.d; }

// std::fmin's answer (a number over a NaN) without its library call: the
// view test takes the least half size of every bound drawn.
inline float MinNumber(float a, float b) { return b < a || a != a ? b : a; }

// Whether the box corner farthest inside the plane lies outside it.
inline bool BoxOutside(const GrBound& bound, const Plane& plane) {
  const Vec3& c = bound.centre;
  const Vec3& n = plane.normal;
  Vec3 corner = {c.x + (n.x > 0 ? -bound.extents.x : bound.extents.x),
                 c.y + (n.y > 0 ? -bound.extents.y : bound.extents.y),
                 c.z + (n.z > 0 ? -bound.extents.z : bound.extents.z)};
  return Dist(plane, corner) > 0;
}

// The perpendicular part of c - origin and the distance along the ray (0 when behind).
Vec3 Perpendicular(const Vec4& sphere, const Vec3& origin, const Vec3& dir, float* along) {
  Vec3 d = Vec3Diff({sphere.x, sphere.y, sphere.z}, origin);
  float e = Vec3Dot(d, dir);
  if (e > 0.0f) {
    *along = e;
    return Vec3Diff(d, Vec3Scaled(dir, e));
  }
  *along = 0.0f;
  return d;
}

}  // namespace

void GrBoundClear(GrBound* bound) { *bound = GrBound{}; }

void GrBoundFromBox(GrBound* bound, const Vec3& min, const Vec3& max) {
  SetBox(bound, min, max);
  bound->radius = FastSqrt(Vec3LengthSq(bound->extents));
  GRBOUND_ASSERT(!RadiusTooSmall(*bound));
}

void GrBoundFromPoints(GrBound* bound, uint32_t count, const void* first, uint32_t stride) {
  if (count == 0) return GrBoundClear(bound);
  GRBOUND_ASSERT(first);
  auto at = [&](uint32_t i) {
    Vec3 p;
    std::memcpy(&p, static_cast<const uint8_t*>(first) + (size_t)i * stride, sizeof p);
    return p;
  };
  Vec3 min = at(0), max = min;
  for (uint32_t i = 1; i < count; ++i) {
    Vec3 p = at(i);
    min = {std::fmin(min.x, p.x), std::fmin(min.y, p.y), std::fmin(min.z, p.z)};
    max = {std::fmax(max.x, p.x), std::fmax(max.y, p.y), std::fmax(max.z, p.z)};
  }
  SetBox(bound, min, max);
  float far = 0.0f;
  for (uint32_t i = 0; i < count; ++i) far = std::fmax(far, Vec3LengthSq(Vec3Diff(at(i), bound->centre)));
  bound->radius = FastSqrt(far);
  GRBOUND_ASSERT(!RadiusTooSmall(*bound));
}

void GrBoundFromSpheres(GrBound* bound, uint32_t count, const Vec4* spheres) {
  GRBOUND_ASSERT(count != 0 && spheres);
  Vec3 min = {spheres[0].x - spheres[0].w, spheres[0].y - spheres[0].w, spheres[0].z - spheres[0].w};
  Vec3 max = {spheres[0].x + spheres[0].w, spheres[0].y + spheres[0].w, spheres[0].z + spheres[0].w};
  for (uint32_t i = 1; i < count; ++i) {
    const Vec4& s = spheres[i];
    min = {std::fmin(min.x, s.x - s.w), std::fmin(min.y, s.y - s.w), std::fmin(min.z, s.z - s.w)};
    max = {std::fmax(max.x, s.x + s.w), std::fmax(max.y, s.y + s.w), std::fmax(max.z, s.z + s.w)};
  }
  SetBox(bound, min, max);
  bound->radius = FastSqrt(Vec3LengthSq(bound->extents));
  if (RadiusTooSmall(*bound)) GrBoundClear(bound);
}

int GrBoundViewTest(const GrBound& bound, const Plane planes[5], float a, uint32_t occluderPlanes,
                    const Plane* occluders, float* sortDepth) {
  const Vec3& c = bound.centre;
  float r = bound.radius;
  float l = MinNumber(bound.extents.x, MinNumber(bound.extents.y, bound.extents.z));
  GRBOUND_ASSERT(!(l > r));

  // Sphere tests; a plane the sphere straddles by more than l also tests the
  // box. Every test only hides, so they are made as they come.
  float far = Dist(planes[4], c);
  if (far > r || -a - r > far) return 0;
  if (far > l && BoxOutside(bound, planes[4])) return 0;
  for (int side = 0; side < 2; ++side) {
    float v = Dist(planes[side], c);
    if (v > r) return 0;
    if (v < -r) {
      // Wholly inside this side: only then can the opposite side reject it.
      float opposite = Dist(planes[side + 2], c);
      if (opposite > r) return 0;
      if (opposite > l && BoxOutside(bound, planes[side + 2])) return 0;
    } else if (v > l && BoxOutside(bound, planes[side])) {
      return 0;
    }
  }

  GRBOUND_ASSERT(occluders || occluderPlanes < 5);
  for (uint32_t g = 0; g + 5 <= occluderPlanes; g += 5) {
    int inside = 0;
    while (inside < 5 && Dist(occluders[g + inside], c) <= -r) ++inside;
    if (inside == 5) return 0;
  }

  if (sortDepth) *sortDepth = (far + a - r) * 0.9990234375f / a + 0.0009765625f;
  return 1;
}

float GrBoundRayDistance(const Vec4& sphere, const Vec3& origin, const Vec3& dir) {
  float e;
  Vec3 perp = Perpendicular(sphere, origin, dir, &e);
  float p2 = Vec3LengthSq(perp), r2 = sphere.w * sphere.w;
  if (p2 > r2) return std::numeric_limits<float>::infinity();
  return std::fmax(e - FastSqrt(r2 - p2), 0.0f);
}

int GrBoundConeTest(const Vec4& sphere, const Vec3& origin, const Vec3& dir, float widening) {
  float e;
  Vec3 perp = Perpendicular(sphere, origin, dir, &e);
  return e * widening + sphere.w >= FastSqrt(Vec3LengthSq(perp));
}

int GrBoundBoxOverlap(const GrBound& b, const Vec3& min, const Vec3& max) {
  const Vec3& c = b.centre;
  const Vec3& e = b.extents;
  return c.x - e.x < max.x && min.x < c.x + e.x && c.y - e.y < max.y && min.y < c.y + e.y &&
         c.z - e.z < max.z && min.z < c.z + e.z;
}
