// Terrain ground queries against plain loops on the same heights:
// - trn/altitude/r1, trn/altitude/r50: footprint altitudes at seeded points of
//   a 1024 x 1024-cell noise terrain, against every cell of the footprint
//   square, each vertex read from the terrain's heights with the public
//   accessor, both triangles through the same lowest-point-on-disc routine
//   (the random reads dominate both, so both read the same storage);
// - trn/ray/noise: rays of 2,000 to 40,000 units, against a test of every
//   triangle of every cell in the segment's bounding rectangle.
#include "Engine/Map/TrnQueryApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "support/BenchCompare.h"
#include "support/content/ContentTerrain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// A terrain edge is 1024 cells of 96 units, 98,304 units; vertex indices run from 0 to kCells
// inclusive, one more than the cells.
constexpr uint32_t kCells = 1024;
constexpr float kSide = kCells * 96.0f;

// The noise terrain and its heights as one flat (w + 1) x (h + 1) array.
struct QueryScene {
  TrnTerrain* t = nullptr;
  std::vector<float> flat;
  QueryScene() {
    const std::vector<float> rows = ContentTrnShapeHeights(ContentTrnShape::Noise, kCells, kCells);
    const float bounds[4] = {0, 0, kSide, kSide};
    t = TrnCreate(bounds, 0);
    flat.resize(size_t(kCells + 1) * (kCells + 1));
    for (uint32_t y = 0; y <= kCells; ++y)
      for (uint32_t x = 0; x <= kCells; ++x) {
        // The generated heights have one value per cell, so the far row and column of vertices
        // repeat the last one: y = 1024 reads row 1023.
        const float z = rows[size_t(std::min(y, kCells - 1)) * kCells + std::min(x, kCells - 1)];
        *reinterpret_cast<float*>(TrnTiledAt(&t->map.heights, x, y)) = z;
        flat[size_t(y) * (kCells + 1) + x] = z;
      }
    // Has to follow the last height write, since it works from the heights stored in the map.
    TrnMapUpdateAllRanges(&t->map);
  }
  float Z(uint32_t x, uint32_t y) const { return flat[size_t(y) * (kCells + 1) + x]; }
  float Tiled(uint32_t x, uint32_t y) const { return *reinterpret_cast<const float*>(TrnTiledAt(&t->map.heights, x, y)); }
};

// Built on the first call. The benchmarks fetch the scene and their inputs before the timed loop,
// so setup stays out of the figures.
QueryScene& Scene() {
  static QueryScene scene;
  return scene;
}

// ---- trn/altitude ----------------------------------------------------------------------------

constexpr int kPoints = 100000;
// Queries per benchmark iteration. The index carries over between iterations, so 100 of them walk
// the whole point set before it wraps.
constexpr int kAltSlice = 1000;

// The 100-unit margin exceeds the largest radius used, 50, so no footprint crosses the terrain's
// edge. Braced initialisers evaluate left to right, which fixes the draw order as x, then y.
const std::vector<Vec2>& Points() {
  static const std::vector<Vec2> points = [] {
    std::vector<Vec2> p;
    std::mt19937 rng(144);
    std::uniform_real_distribution<float> pos(100, kSide - 100);
    for (int i = 0; i < kPoints; ++i) p.push_back({pos(rng), pos(rng)});
    return p;
  }();
  return points;
}

void AltitudeOurs(benchmark::State& state, float r) {
  const QueryScene& s = Scene();
  const std::vector<Vec2>& points = Points();
  size_t at = 0;
  float sum = 0;
  for (auto _ : state)
    for (int i = 0; i < kAltSlice; ++i, at = (at + 1) % points.size()) {
      float z;
      TrnQueryAltitude(s.t, points[at].x, points[at].y, r, &z, nullptr);
      sum += z;
    }
  benchmark::DoNotOptimize(sum);
}

// Visits the cells under the square around the footprint and passes one z through both triangles
// of each, so z carries the running result from call to call.
void AltitudePlain(benchmark::State& state, float r) {
  const QueryScene& s = Scene();
  const std::vector<Vec2>& points = Points();
  size_t at = 0;
  float sum = 0;
  for (auto _ : state)
    for (int i = 0; i < kAltSlice; ++i, at = (at + 1) % points.size()) {
      const float x = points[at].x, y = points[at].y;
      // Half-open cell range: x = 1000 with r = 50 gives floor(9.9) = 9 and ceil(10.9) = 11, so
      // columns 9 and 10.
      const uint32_t i0 = uint32_t(std::max(0.0f, std::floor((x - r) / 96))), i1 = std::min(kCells, uint32_t(std::ceil((x + r) / 96)));
      // Rows count down from the top edge, row 0 lying at y = kSide, so y is mirrored before the
      // division.
      const uint32_t j0 = uint32_t(std::max(0.0f, std::floor((kSide - y - r) / 96))), j1 = std::min(kCells, uint32_t(std::ceil((kSide - y + r) / 96)));
      float z = INFINITY;
      for (uint32_t j = j0; j < j1; ++j)
        for (uint32_t c = i0; c < i1; ++c) {
          // Corners are taken relative to the query point, which puts the disc's centre at the
          // origin.
          const float xa = 96.0f * float(c) - x, ya = kSide - 96.0f * float(j) - y;
          const Vec3 a{xa, ya, s.Tiled(c, j)}, b{xa + 96, ya, s.Tiled(c + 1, j)}, cc{xa, ya - 96, s.Tiled(c, j + 1)};
          const Vec3 d{xa + 96, ya - 96, s.Tiled(c + 1, j + 1)};
          // The cell is split along the b-cc diagonal, and both triangles keep the same winding.
          const Vec3 upper[3] = {a, b, cc}, lower[3] = {b, d, cc};
          TrnQueryAltitudeTriangle(upper, r, 1, &z, nullptr);
          TrnQueryAltitudeTriangle(lower, r, 1, &z, nullptr);
        }
      sum += z;
    }
  benchmark::DoNotOptimize(sum);
}

XQ_BENCH_PAIR("trn/altitude/r1", 1.0, [](benchmark::State& s) { AltitudeOurs(s, 1); },
              [](benchmark::State& s) { AltitudePlain(s, 1); });
XQ_BENCH_PAIR("trn/altitude/r50", 1.0, [](benchmark::State& s) { AltitudeOurs(s, 50); },
              [](benchmark::State& s) { AltitudePlain(s, 50); });

// ---- trn/ray/noise ---------------------------------------------------------------------------

constexpr int kRays = 20000;
constexpr int kRaySlice = 20;

struct Ray {
  Vec3 origin, direction;
  float distance;
};

// Directions are scaled to unit length, so a distance is in world units. The z component is
// positive: z rises along each ray from its negative start. Origins lie over the terrain, but a
// ray may end beyond it.
const std::vector<Ray>& Rays() {
  static const std::vector<Ray> rays = [] {
    std::vector<Ray> r;
    std::mt19937 rng(180);
    std::uniform_real_distribution<float> pos(0, kSide), len(2000, 40000), angle(0, 6.2831853f), dip(0.01f, 0.15f);
    std::uniform_real_distribution<float> height(-2500, -1200);
    while (r.size() < size_t(kRays)) {
      const float a = angle(rng), d = dip(rng);
      const Vec3 dir{std::cos(a), std::sin(a), d};
      const float l = 1.0f / std::sqrt(1 + d * d);
      r.push_back({{pos(rng), pos(rng), height(rng)}, {dir.x * l, dir.y * l, dir.z * l}, len(rng)});
    }
    return r;
  }();
  return rays;
}

void RayOurs(benchmark::State& state) {
  const QueryScene& s = Scene();
  const std::vector<Ray>& rays = Rays();
  size_t at = 0;
  float sum = 0;
  for (auto _ : state)
    for (int i = 0; i < kRaySlice; ++i, at = (at + 1) % rays.size()) {
      // A copy, because the query takes the limit and returns the hit distance through the same
      // variable; the shared rays must stay unchanged.
      float d = rays[at].distance;
      if (TrnQueryRay(s.t, rays[at].origin, rays[at].direction, &d)) sum += d;
    }
  benchmark::DoNotOptimize(sum);
}

// Works on the segment a to b and keeps the nearest hit as a fraction of it, turned back into a
// distance at the end.
void RayBrute(benchmark::State& state) {
  const QueryScene& s = Scene();
  const std::vector<Ray>& rays = Rays();
  size_t at = 0;
  float sum = 0;
  for (auto _ : state)
    for (int i = 0; i < kRaySlice; ++i, at = (at + 1) % rays.size()) {
      const Ray& ray = rays[at];
      const float length = std::min(ray.distance, TRN_RAY_MAX);
      const Vec3 a = ray.origin, b = Vec3Sum(a, Vec3Scaled(ray.direction, length));
      // Clamping comes before the cast because converting a negative float to unsigned is
      // undefined; ray ends outside the terrain land on its border.
      const auto cell = [](float v) { return uint32_t(std::clamp(v / 96.0f, 0.0f, float(kCells))); };
      // The end is exclusive, hence the + 1: x from 1000 to 1300 gives columns 10 to 13. The cap
      // at kCells keeps vertex c + 1 within the array.
      const uint32_t i0 = cell(std::min(a.x, b.x)), i1 = std::min(kCells, cell(std::max(a.x, b.x)) + 1);
      const uint32_t j0 = cell(kSide - std::max(a.y, b.y)), j1 = std::min(kCells, cell(kSide - std::min(a.y, b.y)) + 1);
      const Vec3 dir = Vec3Diff(b, a);
      // Fractions on the segment reach at most 1, so 2 means no hit yet.
      float best = 2;
      for (uint32_t j = j0; j < j1; ++j)
        for (uint32_t c = i0; c < i1; ++c) {
          const float x = 96.0f * float(c), y = kSide - 96.0f * float(j);
          const Vec3 A{x, y, s.Z(c, j)}, B{x + 96, y, s.Z(c + 1, j)}, C{x, y - 96, s.Z(c, j + 1)}, D{x + 96, y - 96, s.Z(c + 1, j + 1)};
          float f;
          if (PlaneIntersectSegment(PlaneFromPoints(A, B, C), a, b, dir, 0, &f) && f < best) {
            const float px = a.x + dir.x * f, py = a.y + dir.y * f;
            // The plane is unbounded, so the hit must also lie on A's side of the B-C diagonal. In
            // a cell with C at (0, 0), point (30, 80) gives -66 <= -16 and passes; (80, 20) gives
            // -16 <= -76 and fails.
            if (px >= A.x && py <= A.y && px - B.x <= py - B.y) best = f;
          }
          if (PlaneIntersectSegment(PlaneFromPoints(B, D, C), a, b, dir, 0, &f) && f < best) {
            const float px = a.x + dir.x * f, py = a.y + dir.y * f;
            // The mirrored test from C: (80, 20) gives 80 >= 20 and passes. Points on the diagonal
            // satisfy both tests, so no gap opens between the triangles.
            if (px <= B.x && py >= D.y && px - C.x >= py - C.y) best = f;
          }
        }
      if (best <= 1) sum += best * length;
    }
  benchmark::DoNotOptimize(sum);
}

XQ_BENCH_PAIR("trn/ray/noise", 5.0, RayOurs, RayBrute);

}  // namespace
