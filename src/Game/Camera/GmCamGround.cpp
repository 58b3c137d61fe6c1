// The camera against the terrain: the pitch that keeps the camera line above
// the ground profile, and the sphere swept down onto the terrain triangles
// that keeps the eye clear of the ground.
#include "Base/rtl/LogApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapQueryApi.h"
#include "Engine/Map/MapTerrainApi.h"
#include "Engine/Map/TrnMapApi.h"
#include "Game/Camera/GmCamStateApi.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kGmCamGroundCell = 96;
constexpr float kGmCamGroundRadius = 50;
constexpr float kGmCamGroundReach = 10000;
// With radius 50 a point's cells span at most 3 x 3: 4 x 4 corner heights.
constexpr int32_t kGmCamGroundMaxSide = 4;

// The terrain profile comes from the map's data: a bad one keeps the slope
// and is reported once per map, not every frame.
float GmCamProfileMend(GmCamState* s, float c, const char* what) {
  const MapState* map = MapGetCurrent();
  if (!s->profileLogged || s->profileLoggedMap != map) {
    s->profileLogged = true;
    s->profileLoggedMap = map;
    LogMsg(2, "GmCamTerrainSlope: %s; the camera line keeps its slope", what);
  }
  return c;
}

}  // namespace

float GmCamTerrainPitch(GmCamState* s, Vec2 dir, float a, float D, const Vec3& P) {
  if ((dir.x == 0 && dir.y == 0) || (s->flags & GM_CAM_NO_TERRAIN)) return a;
  const float c = -std::tan(a);
  if (D == 0) return a;
  s->terrainHits.SetCount(0);
  MapIntersectTerrainLine({P.x, P.y}, {P.x - D * dir.x, P.y - D * dir.y}, &s->terrainHits);
  const float lowered = GmCamTerrainSlope(s, c, D, P);
  return lowered != c ? -std::atan2(lowered, 1.0f) : a;
}

float GmCamTerrainSlope(GmCamState* s, float c, float D, const Vec3& P) {
  if (D == 0) return c;
  const Array<Vec3>& hits = s->terrainHits;
  const uint32_t n = hits.Count();
  if (n < 2) return GmCamProfileMend(s, c, "terrain profile of fewer than two points");
  // Each point as (r, h): horizontal distance from the pivot and height
  // relative to it, raised by a margin growing to 40 units at the eye.
  auto r = [&](uint32_t i) { return std::hypot(hits[i].x - P.x, hits[i].y - P.y); };
  auto h = [&](uint32_t i, float ri) { return hits[i].z - 40 * ri / D - P.z; };
  const float D2 = D * D;
  uint32_t stop = n;
  for (uint32_t i = 1; i < n; ++i) {
    const float ri = r(i), hi = h(i, ri);
    const float y = std::min(c * ri, hi);
    if (y * y + ri * ri >= D2) {
      stop = i;
      break;
    }
    if (ri >= 25 && hi / ri <= c) c = hi / ri;
  }
  if (stop == n) return c;

  const float r0 = r(stop - 1), h0 = h(stop - 1, r0);
  uint32_t k = stop;
  while (k < n && r(k) == r0) ++k;
  if (k == n) return c;
  const float r1 = r(k), h1 = h(k, r1);
  if (r1 < r0) return GmCamProfileMend(s, c, "terrain profile out of order");

  if (h1 < c * r1) {
    // The chord through the terrain segment at distance D from the pivot.
    const float m = (h1 - h0) / (r1 - r0);
    const float b = h1 - m * r1;
    const float x = m == c ? r1 : b / (c - m);
    if (x * x + (c * x) * (c * x) < D2) {
      const float disc = (2 * m * b) * (2 * m * b) - 4 * (m * m + 1) * (b * b - D2);
      if (disc < 0) return c;
      const float rr = (std::sqrt(disc) - 2 * m * b) / (2 * (m * m + 1));
      if (rr > 0) c = (b + m * rr) / rr;
    }
  }
  return c;
}

float GmCamSweepTriangle(const Vec3& start, float r, float reach, const Vec3& a, const Vec3& b, const Vec3& c) {
  constexpr float kNone = INFINITY;
  Vec3 n = Vec3Cross(Vec3Diff(b, a), Vec3Diff(c, a));
  const float lengthSq = Vec3LengthSq(n);
  if (lengthSq == 0) return kNone;
  Vec3ScaleBy(n, 1 / std::sqrt(lengthSq));
  // The sphere moves along +z: it must start in front of the plane and move towards it.
  const float approach = -n.z;
  const float front = Vec3Dot(Vec3Diff(start, a), n);
  if (approach <= 0 || front < r) return kNone;
  const float t = (front - r) / approach;
  if (t > reach) return kNone;
  const Vec3 contact{start.x - r * n.x, start.y - r * n.y, start.z + t - r * n.z};
  // Barycentric test of the contact point.
  const Vec3 v0 = Vec3Diff(b, a), v1 = Vec3Diff(c, a), v2 = Vec3Diff(contact, a);
  const float d00 = Vec3Dot(v0, v0), d01 = Vec3Dot(v0, v1), d11 = Vec3Dot(v1, v1);
  const float d20 = Vec3Dot(v2, v0), d21 = Vec3Dot(v2, v1);
  const float denom = d00 * d11 - d01 * d01;
  const float v = (d11 * d20 - d01 * d21) / denom, w = (d00 * d21 - d01 * d20) / denom;
  if (v >= 0 && w >= 0 && v + w <= 1) return t;

  // Outside: the edge point nearest the contact meets the moving sphere.
  const Vec3* ends[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};
  Vec3 nearest{};
  float nearestSq = INFINITY;
  for (const auto& e : ends) {
    const Vec3 edge = Vec3Diff(*e[1], *e[0]);
    const float s = std::clamp(Vec3Dot(Vec3Diff(contact, *e[0]), edge) / Vec3LengthSq(edge), 0.0f, 1.0f);
    const Vec3 q = Vec3Sum(*e[0], Vec3Scaled(edge, s));
    const float dSq = Vec3LengthSq(Vec3Diff(q, contact));
    if (dSq < nearestSq) {
      nearestSq = dSq;
      nearest = q;
    }
  }
  // The ray from the edge point along -z against the sphere at its start.
  const Vec3 rel = Vec3Diff(nearest, start);
  const float along = rel.z;
  const float sideSq = rel.x * rel.x + rel.y * rel.y;
  if (sideSq > r * r) return kNone;
  const float te = along - std::sqrt(r * r - sideSq);
  if (te < 0 || te > reach) return kNone;
  return te;
}

Vec3 GmCamSphereLift(const Vec3& q) {
  const MapRect rect = MapGetRect();
  if (!(rect.x0 <= q.x && q.x < rect.x1 && rect.y0 <= q.y && q.y < rect.y1)) return q;
  constexpr float R = kGmCamGroundRadius;
  int32_t c0 = int32_t(std::floor(std::max(q.x - rect.x0 - R, 0.0f) / kGmCamGroundCell));
  int32_t c1 = int32_t(std::ceil(std::max(q.x - rect.x0 + R, 0.0f) / kGmCamGroundCell));
  int32_t r0 = int32_t(std::floor(std::max(rect.y1 - q.y - R, 0.0f) / kGmCamGroundCell));
  int32_t r1 = int32_t(std::ceil(std::max(rect.y1 - q.y + R, 0.0f) / kGmCamGroundCell));
  uint32_t grid[4];
  MapGetTerrainGridRect(grid);
  c0 = std::max(c0, int32_t(grid[0]));
  r0 = std::max(r0, int32_t(grid[1]));
  c1 = std::min(c1, int32_t(grid[2]) - 1);
  r1 = std::min(r1, int32_t(grid[3]) - 1);
  if (c0 >= c1 || r0 >= r1 || c1 - c0 >= kGmCamGroundMaxSide || r1 - r0 >= kGmCamGroundMaxSide) return q;

  // The corner heights, row by row, run by run.
  const int32_t w = c1 - c0 + 1, hgt = r1 - r0 + 1;
  float heights[kGmCamGroundMaxSide * kGmCamGroundMaxSide];
  TrnMapIter it;
  if (!MapTerrainIterInit(&it, c0, r0, c1 + 1, r1 + 1)) return q;
  for (int32_t got = 0; got < w * hgt; TrnMapIterNext(&it))
    for (const float* p = it.cur; p <= it.last && got < w * hgt; ++p) heights[got++] = *p;

  const Vec3 start{q.x, q.y, q.z - kGmCamGroundReach};
  float best = INFINITY;
  for (int32_t j = r0; j < r1; ++j) {
    for (int32_t i = c0; i < c1; ++i) {
      const float* row = heights + (j - r0) * w + (i - c0);
      const Vec3 A{rect.x0 + kGmCamGroundCell * float(i), rect.y1 - kGmCamGroundCell * float(j), row[0]};
      const Vec3 B{A.x + kGmCamGroundCell, A.y, row[1]};
      const Vec3 C{A.x, A.y - kGmCamGroundCell, row[w]};
      const Vec3 E{A.x + kGmCamGroundCell, A.y - kGmCamGroundCell, row[w + 1]};
      best = std::min(best, GmCamSweepTriangle(start, R, kGmCamGroundReach, A, B, C));
      best = std::min(best, GmCamSweepTriangle(start, R, kGmCamGroundReach, C, B, E));
    }
  }
  if (!(best <= kGmCamGroundReach)) return q;
  return {q.x, q.y, q.z - kGmCamGroundReach + best};
}
