// Which cells of a ground grid the current camera sees: the frustum's
// footprint on the ground, bounded by its silhouette lines, row by row.
#include "Base/rtl/AssertApi.h"
#include "Engine/Graphics/GrInternal.h"

#include <cmath>

#define GRCULL_ASSERT(expr) EDASSERTMSG(expr, "GrCullCells")

namespace {

// A frustum edge: the planes meeting there, its end points, and for each of
// the two faces its other points.
struct Edge {
  int planeA, planeB;
  int p, q;
  int otherA[2], otherB[2];
};
constexpr Edge kEdges[8] = {
    {0, 1, 0, 1, {4, 4}, {2, 2}}, {1, 2, 0, 2, {1, 1}, {3, 3}}, {2, 3, 0, 3, {2, 2}, {4, 4}},
    {3, 0, 0, 4, {3, 3}, {1, 1}}, {0, 4, 1, 4, {0, 0}, {3, 2}}, {1, 4, 2, 1, {0, 0}, {4, 4}},
    {2, 4, 3, 2, {0, 0}, {1, 4}}, {3, 4, 4, 3, {0, 0}, {2, 1}},
};
constexpr int kMaxLines = 5;

struct Line {
  float a, b, c;  // inside the footprint: a x + b y + c <= 0
};

float DistSq2(const Vec3& u, const Vec3& v) {
  float dx = u.x - v.x, dy = u.y - v.y;
  return dx * dx + dy * dy;
}

int Sign(float v) { return (v > 0) - (v < 0); }

// A vertical face projects onto a segment; only its outermost edge bounds the footprint.
bool InnerEdgeOfVerticalFace(const Plane& plane, const int other[2], const Vec3* points, const Vec3& p,
                             const Vec3& q) {
  if (plane.normal.z != 0.0f) return false;
  float span = DistSq2(p, q);
  for (int k = 0; k < 2; ++k) {
    const Vec3& o = points[other[k]];
    if (DistSq2(o, p) > span || DistSq2(o, q) > span) return true;
  }
  return false;
}

int FootprintLines(const Plane planes[5], const Vec3 points[5], Line lines[kMaxLines]) {
  int count = 0;
  for (const Edge& e : kEdges) {
    const Vec3& p = points[e.p];
    const Vec3& q = points[e.q];
    if (p.x == q.x && p.y == q.y) continue;
    const Plane& pa = planes[e.planeA];
    const Plane& pb = planes[e.planeB];
    // A silhouette seen from above: one face looks up, the other down.
    if (Sign(pa.normal.z) * Sign(pb.normal.z) > 0) continue;
    if (InnerEdgeOfVerticalFace(pa, e.otherA, points, p, q) || InnerEdgeOfVerticalFace(pb, e.otherB, points, p, q)) {
      continue;
    }
    Vec2 n = Vec2Normalize({p.y - q.y, q.x - p.x});
    Line line = {n.x, n.y, -(n.x * p.x + n.y * p.y)};
    if (line.a == 0.0f) continue;
    // Point the normal outward, the way the two faces' normals lean.
    float dx = q.x - p.x, dy = q.y - p.y;
    float outward = dy * (pa.normal.x + pb.normal.x) - (pa.normal.y + pb.normal.y) * dx;
    if (Sign(outward) != Sign(dy * line.a - line.b * dx)) line = {-line.a, -line.b, -line.c};
    bool seen = false;
    for (int i = 0; i < count; ++i) {
      seen |= lines[i].a == line.a && lines[i].b == line.b && lines[i].c == line.c;
    }
    if (seen) continue;
    GRCULL_ASSERT(count < kMaxLines);
    lines[count++] = line;
  }
  return count;
}

}  // namespace

int* GrCullCellsFrom(const Plane planes[5], const Vec3 points[5], const float cellSize[2], const int rows[2],
                     int (*rowRanges)[2], int bounds[4]) {
  GRCULL_ASSERT(cellSize[0] > 0.0f && cellSize[1] > 0.0f);
  GRCULL_ASSERT(rowRanges || (rows[0] == rows[1] && bounds));
  float minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
  for (int i = 1; i < 5; ++i) {
    minX = std::fmin(minX, points[i].x);
    maxX = std::fmax(maxX, points[i].x);
    minY = std::fmin(minY, points[i].y);
    maxY = std::fmax(maxY, points[i].y);
  }
  const float width = cellSize[0], depth = cellSize[1];
  const float invWidth = 1.0f / width, invDepth = 1.0f / depth;
  const int firstRow = MathFloorToInt(minY * invDepth), lastRow = MathCeilToInt(maxY * invDepth);
  if (bounds) {
    bounds[0] = MathFloorToInt(minX * invWidth);
    bounds[1] = firstRow;
    bounds[2] = MathCeilToInt(maxX * invWidth);
    bounds[3] = lastRow;
  }

  Line lines[kMaxLines];
  int lineCount = FootprintLines(planes, points, lines);
  if (!rowRanges) return bounds;

  // Rows outside the footprint (the last row itself included) get {0, 0}.
  for (int g = rows[0]; g < rows[1]; ++g) {
    int* range = rowRanges[g - rows[0]];
    range[0] = range[1] = 0;
    if (g < firstRow || g >= lastRow) continue;
    float y0 = (float)g * depth, y1 = y0 + depth;
    float lo = minX, hi = maxX;
    for (int i = 0; i < lineCount; ++i) {
      // Where the line lies loosest within the band.
      const Line& l = lines[i];
      float y = l.b > 0 ? y0 : y1;
      float x = (-l.b * y - l.c) / l.a;
      if (l.a >= 0) {
        hi = std::fmin(hi, x);
      } else {
        lo = std::fmax(lo, x);
      }
    }
    GRCULL_ASSERT(hi + 0.1f >= lo);
    range[0] = MathFloorToInt(lo * invWidth);
    range[1] = MathCeilToInt(hi * invWidth);
  }
  return bounds;
}

int* GrCullCells(const float cellSize[2], const int rows[2], int (*rowRanges)[2], int bounds[4]) {
  const CIGrCamera* camera = GrTransGetCamera();
  return GrCullCellsFrom(camera->planes, camera->points, cellSize, rows, rowRanges, bounds);
}
