// Segment and ray tests against the full-resolution ground: chunks along the
// segment are rejected by their bounds, then the cells along it are tested
// triangle by triangle; the first triangle hit ends the search.
#include "Engine/Map/TrnQueryInternal.h"
#include "Engine/Services/PartitionApi.h"

#include <algorithm>

// Finds where a segment first meets the ground, as a fraction of its length from 0 at the start to
// 1 at the end. Plane and box tests form the base; above them one grid walk goes over the
// terrain's chunks and a nested one over the 32 by 32 cells of a chunk that may be hit. An
// optional floor plane is tested first and merged with the ground's result. The ray query turns
// its ray into a segment and scales the fraction back to a distance.
bool PlaneIntersectSegment(const Plane& plane, const Vec3& start, const Vec3& end, const Vec3& direction, float minT,
                           float* t) {
  if (Vec3Dot(direction, plane.normal) > 0) return false;
  // Signed distances of both ends; equal signs mean that the plane is not crossed.
  const float g = Vec3Dot(plane.normal, start) + plane.d, l = Vec3Dot(plane.normal, end) + plane.d;
  if ((g > 0 && l > 0) || (g < 0 && l < 0)) return false;
  // Distances of 6 and -2 give 6 / 8 = 0.75. They can be equal here only when both are zero, a
  // segment lying in the plane, which counts as a hit at its start.
  const float f = g == l ? 0.0f : g / (g - l);
  if (f < minT) return false;
  *t = f;
  return true;
}

// Compares the segment's own bounding box with the given one, axis by axis. A slanted segment may
// pass without touching the box, which costs a cell walk but loses no hit.
bool SegmentBoxOverlap(const Vec3& start, const Vec3& end, const Vec3& boxMin, const Vec3& boxMax) {
  const float s0[3] = {start.x, start.y, start.z}, s1[3] = {end.x, end.y, end.z};
  const float b0[3] = {boxMin.x, boxMin.y, boxMin.z}, b1[3] = {boxMax.x, boxMax.y, boxMax.z};
  for (int a = 0; a < 3; ++a)
    if (std::max(std::min(s0[a], s1[a]), b0[a]) > std::min(std::max(s0[a], s1[a]), b1[a])) return false;
  return true;
}

void TrnChunkBounds(const TrnTerrain* t, uint32_t cx, uint32_t cy, Vec3* boxMin, Vec3* boxMax) {
  EDASSERTMSG(t && cx < uint32_t(t->chunksX) && cy < uint32_t(t->chunksY), "TrnQueryInt");
  // Ranges are stored row by row: chunk (3, 2) of a terrain 8 chunks wide is entry 2 * 8 + 3 = 19.
  // They must enclose the chunk's heights, or TrnQuerySegment skips ground it should test.
  const TrnHeightRange& r = t->map.ranges[cy * uint32_t(t->chunksX) + cx];
  const float x = t->x0 + TRN_CHUNK_SIZE * float(cx), top = t->y1 - TRN_CHUNK_SIZE * float(cy);
  *boxMin = {x, top - TRN_CHUNK_SIZE, r.smallest};
  *boxMax = {x + TRN_CHUNK_SIZE, top, r.largest};
}

const Plane& TrnFloorPlane() {
  static const Plane floor{{0, 0, -1}, 0};
  return floor;
}

namespace {

// Cell (gi, gj): the upper-left triangle (A, B, C), then the lower-right (B, D, C).
bool CellHit(const TrnTerrain* t, uint32_t gi, uint32_t gj, const Vec3& s, const Vec3& e, const Vec3& d,
             const Vec3& n, float minT, float* hit) {
  const float xa = t->x0 + TRN_CELL_SIZE * float(gi), ya = t->y1 - TRN_CELL_SIZE * float(gj);
  const Vec3 A{xa, ya, TrnQz(t, gi, gj)}, B{xa + TRN_CELL_SIZE, ya, TrnQz(t, gi + 1, gj)};
  const Vec3 C{xa, ya - TRN_CELL_SIZE, TrnQz(t, gi, gj + 1)}, D{xa + TRN_CELL_SIZE, ya - TRN_CELL_SIZE, TrnQz(t, gi + 1, gj + 1)};
  float f;
  if (PlaneIntersectSegment(PlaneFromPoints(A, B, C), s, e, n, minT, &f)) {
    // The position uses the full displacement d because f is a fraction of the segment; the unit
    // vector n serves the plane test alone.
    const float x = s.x + d.x * f, y = s.y + d.y * f;
    // Along the diagonal from B to C, x - B.x equals y - B.y, so this keeps the upper-left side. A
    // point on the diagonal passes both tests, and the first triangle takes it.
    if (x >= A.x && y <= A.y && x - B.x <= y - B.y) return *hit = f, true;
  }
  if (PlaneIntersectSegment(PlaneFromPoints(B, D, C), s, e, n, minT, &f)) {
    const float x = s.x + d.x * f, y = s.y + d.y * f;
    if (x <= B.x && y >= D.y && x - C.x >= y - C.y) return *hit = f, true;
  }
  return false;
}

}  // namespace

bool TrnQuerySegment(const TrnTerrain* t, const Vec3& start, const Vec3& end, float minT, float* t_out) {
  EDASSERTMSG(t && t_out, "TrnQueryInt");
  const Vec3 d = Vec3Diff(end, start);
  float k = Vec3LengthSq(d);
  MathFastRsqrt(&k);
  const Vec3 n = Vec3Scaled(d, k);
  bool floorHit = false;
  float floorT = 0;
  if (t->flags & TRN_FLAG_FLOOR) {
    float f;
    if (PlaneIntersectSegment(TrnFloorPlane(), start, end, n, minT, &f)) {
      const float x = start.x + d.x * f, y = start.y + d.y * f;
      // The floor ends with the terrain, so a crossing beside it does not count.
      floorHit = x >= t->x0 && x < t->x1 && y >= t->y0 && y < t->y1;
      floorT = f;
    }
  }
  const float bounds[4] = {t->x0, t->y0, t->x1, t->y1};
  GridWalk chunks;
  GridWalkInit(&chunks, bounds, uint32_t(t->chunksX), uint32_t(t->chunksY));
  if (!GridWalkStart(&chunks, {start.x, start.y}, {end.x, end.y})) return false;
  bool hit = false;
  float hitT = 0;
  do {
    const uint32_t cx = chunks.column, cy = chunks.row;
    Vec3 lo, hi;
    TrnChunkBounds(t, cx, cy, &lo, &hi);
    // In this loop continue still evaluates the condition below, so the walk moves on to the next
    // chunk.
    if (!SegmentBoxOverlap(start, end, lo, hi)) continue;
    const float rect[4] = {lo.x, lo.y, hi.x, hi.y};
    GridWalk cells;
    GridWalkInit(&cells, rect, 32, 32);
    if (!GridWalkStart(&cells, {start.x, start.y}, {end.x, end.y})) continue;
    do {
      if (CellHit(t, 32 * cx + cells.column, 32 * cy + cells.row, start, end, d, n, minT, &hitT)) {
        hit = true;
        break;
      }
    } while (GridWalkStep(&cells));
  } while (!hit && GridWalkStep(&chunks));
  // The floor may lie in front of the ground, hence the smaller fraction. On a miss t_out is left
  // as it was.
  if (hit) {
    *t_out = floorHit ? std::min(hitT, floorT) : hitT;
    return true;
  }
  if (floorHit) *t_out = floorT;
  return floorHit;
}

bool TrnIntersectSegment(const TrnTerrain* t, const Vec3& start, const Vec3& end, float* f) {
  EDASSERTMSG(f, "TrnQueryInt");
  if (TrnQuerySegment(t, start, end, 0.0f, f)) return true;
  *f = 0;
  return false;
}

// On entry distance holds the longest reach, on a hit the distance found, and on a miss it is
// unchanged. It counts in lengths of direction, so a unit vector gives world units: a reach of
// 1000 and f = 0.25 give 250.
bool TrnQueryRay(const TrnTerrain* t, const Vec3& origin, const Vec3& direction, float* distance) {
  EDASSERTMSG(t && distance, "TrnQueryInt");
  const float length = std::min(*distance, TRN_RAY_MAX);
  const Vec3 end = Vec3Sum(origin, Vec3Scaled(direction, length));
  float f;
  if (!TrnQuerySegment(t, origin, end, 0.0f, &f)) return false;
  *distance = length * f;
  return true;
}
