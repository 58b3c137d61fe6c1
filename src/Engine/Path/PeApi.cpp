// The outside path-finding adapter's queries: altitude, a walk to a point and
// a walk along a direction, answered by the library's mesh.
#include "Engine/Path/PeInternal.h"

#include "Base/rtl/AssertApi.h"

namespace {

bool Roundable(double v) { return v >= -kMathIntLimit && v <= kMathIntLimit; }

// The rounded point the library takes; a point beyond the rounding's range
// (or not a number) is treated as off the mesh.
bool PointOf(double x, double y, PePoint* out) {
  if (!Roundable(x) || !Roundable(y)) return false;
  *out = {MathRoundToInt(float(x)), MathRoundToInt(float(y)), 50000};
  return true;
}

PeMeshPosition PositionOf(PeAdapter* adapter, double x, double y) {
  PePoint p;
  if (!PointOf(x, y, &p)) return {0, 0, -1};
  return adapter->mesh->PositionFor(p);
}

void PeApiWrite(PathPosition* points, uint32_t capacity, uint32_t* count, float x, float y) {
  if (*count < capacity) points[(*count)++] = {x, y, 0, nullptr};
}

// The side of a point against the edge: 1 positive, -1 negative, 0 on its line.
int Side(const int32_t e[4], int64_t px, int64_t py) {
  const int64_t v = (px - e[0]) * (int64_t(e[3]) - e[1]) - (int64_t(e[2]) - e[0]) * (py - e[1]);
  return v > 0 ? 1 : v < 0 ? -1 : 0;
}

}  // namespace

bool PeHasMesh(const PeAdapter* adapter) { return adapter && adapter->mesh; }
bool PeHasRoot(const PeAdapter* adapter) { return adapter && adapter->root; }

bool PeQueryAltitude(PeAdapter* adapter, float x, float y, float* altitude) {
  EDASSERTMSG(PeHasMesh(adapter) && altitude, "PeApi: altitude without a mesh");
  const PeMeshPosition p = PositionOf(adapter, x, y);
  if (p.cell == -1) {
    *altitude = 0;
    return false;
  }
  // The library's heights grow upward, the map's z downward.
  *altitude = -adapter->mesh->HeightAt(p);
  return true;
}

void PeWalkToPoint(PeAdapter* adapter, Vec2 from, Vec2 to, uint32_t capacity, uint32_t* count, PathPosition* points) {
  EDASSERTMSG(PeHasMesh(adapter) && count && (points || !capacity), "PeApi: walk without a mesh");
  *count = 0;
  const PeMeshPosition a = PositionOf(adapter, from.x, from.y);
  const PeMeshPosition b = PositionOf(adapter, to.x, to.y);
  if (a.cell == -1 || b.cell == -1) return;
  PePath* path = adapter->mesh->FindPath(adapter->shape, nullptr, a, b);
  if (!path) return;
  const uint32_t n = path->PointCount();
  const PeMeshPosition* p = path->Points();
  for (uint32_t i = 0; i < n && i < capacity; ++i) PeApiWrite(points, capacity, count, float(p[i].x), float(p[i].y));
  path->Destroy(1);
}

void PeNudge(const int32_t e[4], int32_t* x, int32_t* y) {
  const int64_t ex = int64_t(e[2]) - e[0], ey = int64_t(e[3]) - e[1];
  if ((ex < 0 ? -ex : ex) < (ey < 0 ? -ey : ey))
    *x += ey <= 0 ? 1 : -1;
  else
    *y += ex < 0 ? -1 : 1;
}

void PeWalkDirection(PeAdapter* adapter, Vec2 from, Vec2 move, bool stop, uint32_t capacity, uint32_t* count,
                     PathPosition* points) {
  EDASSERTMSG(PeHasMesh(adapter) && count && (points || !capacity), "PeApi: walk without a mesh");
  *count = 0;
  PeMeshPosition position = PositionOf(adapter, from.x, from.y);
  if (position.cell == -1) return;
  double mx = move.x, my = move.y;
  for (int round = 0; round < 2; ++round) {
    PePoint target;
    if (!PointOf(position.x + mx, position.y + my, &target)) return;
    const int32_t tx = target.x, ty = target.y;
    int32_t cell = 0;
    PeCollision* hit = adapter->mesh->FirstCollision(adapter->shape, nullptr, position, tx, ty, &cell);
    if (!hit) {
      PeApiWrite(points, capacity, count, float(tx), float(ty));
      return;
    }
    int32_t e[4];
    hit->BlockingEdge(e);
    hit->Destroy(1);
    // Where the move's line meets the edge's line; the position when they are parallel.
    int32_t hx = position.x, hy = position.y;
    float s, t;
    const double evx = double(e[2]) - e[0], evy = double(e[3]) - e[1];
    if (Line2Intersect({float(e[0]), float(e[1])}, {float(evx), float(evy)}, {float(position.x), float(position.y)},
                       {float(double(tx) - position.x), float(double(ty) - position.y)}, &s, &t)) {
      const double x = e[0] + evx * s, y = e[1] + evy * s;
      // A meeting point beyond the integers (nearly parallel lines) counts as parallel.
      if (Roundable(x) && Roundable(y)) hx = int32_t(x), hy = int32_t(y);
    }
    if (Side(e, hx, hy) > 0) PeNudge(e, &hx, &hy);
    PeApiWrite(points, capacity, count, float(hx), float(hy));
    if (stop) return;
    position = adapter->mesh->PositionFor({hx, hy, 50000});
    // The rest of the move, projected onto the edge.
    const double ex = double(e[2]) - e[0], ey = double(e[3]) - e[1];
    const double lenSq = ex * ex + ey * ey;
    const double g = lenSq > 0 ? (ex * mx + ey * my) / lenSq : 0;
    mx = g * ex, my = g * ey;
    PePoint n;
    if (PointOf(position.x + mx, position.y + my, &n) && Side(e, n.x, n.y) > 0) {
      int32_t nx = n.x, ny = n.y;
      PeNudge(e, &nx, &ny);
      mx += nx - n.x, my += ny - n.y;
    }
  }
}
