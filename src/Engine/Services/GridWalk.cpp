// The grid walk (the cells a ray crosses, in order) and the polygon routines
// of the partition module.
#include "Base/rtl/AssertApi.h"
#include "Engine/Services/PartitionApi.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

enum Edge { kTop, kBottom, kLeft, kRight };

uint32_t ClampedCell(double value, uint32_t count) {
  if (!(value > 0)) return 0;
  return value >= count ? count : static_cast<uint32_t>(value);
}

bool InRestriction(const GridWalk* w) {
  const PartitionRect& r = w->restriction;
  return w->column >= r.c0 && w->column < r.c1 && w->row >= r.r0 && w->row < r.r1;
}

void BuildEdges(GridWalk* w) {
  const float x0 = float(w->column) * w->cellWidth + w->minX;
  const float y1 = w->maxY - float(w->row) * w->cellHeight;
  const float y0 = y1 - w->cellHeight;
  const float x1 = float(w->column + 1) * w->cellWidth + w->minX;
  w->edgeStart[kTop] = {x0, y1};
  w->edgeVector[kTop] = {w->cellWidth, 0};
  w->edgeStart[kBottom] = {x1, y0};
  w->edgeVector[kBottom] = {-w->cellWidth, 0};
  w->edgeStart[kLeft] = {x0, y0};
  w->edgeVector[kLeft] = {0, w->cellHeight};
  w->edgeStart[kRight] = {x1, y1};
  w->edgeVector[kRight] = {0, -w->cellHeight};
}

// The ray's distance to the edge when it crosses it within its length.
bool Crossing(const GridWalk* w, Vec2 start, Vec2 vector, float limit, float* distance) {
  float s, t;
  if (!Line2Intersect(w->point, w->direction, start, vector, &s, &t)) return false;
  if (!(t >= 0.0f && t <= 1.0f && s >= 0.0f && s <= limit)) return false;
  *distance = s;
  return true;
}

void Advance(GridWalk* w, float distance) {
  w->point.x += w->direction.x * distance;
  w->point.y += w->direction.y * distance;
  w->remaining -= distance;
}

bool Leave(GridWalk* w, Edge edge) {
  float s;
  if (!Crossing(w, w->edgeStart[edge], w->edgeVector[edge], w->remaining, &s)) return false;
  Advance(w, s);
  return true;
}

void MoveEdges(GridWalk* w, float dx, float dy) {
  for (Vec2& start : w->edgeStart) {
    start.x += dx;
    start.y += dy;
  }
}

// Enters the first cell after a start: from outside the bounds through the
// nearest bound edge the ray crosses.
bool Enter(GridWalk* w) {
  const bool inside =
      w->point.x >= w->minX && w->point.x < w->maxX && w->point.y >= w->minY && w->point.y < w->maxY;
  if (!inside) {
    if (w->direction.x == 0.0f && w->direction.y == 0.0f) return false;
    const float width = w->maxX - w->minX, height = w->maxY - w->minY;
    const Vec2 starts[4] = {{w->minX, w->maxY}, {w->maxX, w->minY}, {w->maxX, w->maxY}, {w->minX, w->minY}};
    const Vec2 vectors[4] = {{width, 0}, {-width, 0}, {0, -height}, {0, height}};  // top, bottom, right, left
    float nearest = w->remaining;
    bool hit = false;
    for (int i = 0; i < 4; ++i) {
      float s;
      if (Crossing(w, starts[i], vectors[i], nearest, &s)) {
        nearest = s;
        hit = true;
      }
    }
    if (!hit) return false;
    Advance(w, nearest);
  }
  w->point.x = std::clamp(w->point.x, w->minX, w->maxX);
  w->point.y = std::clamp(w->point.y, w->minY, w->maxY);
  w->column = std::min(ClampedCell((double(w->point.x) - w->minX) / w->cellWidth, w->columns), w->columns - 1);
  w->row = std::min(ClampedCell((double(w->maxY) - w->point.y) / w->cellHeight, w->rows), w->rows - 1);
  if (w->restricted && !InRestriction(w)) return false;
  BuildEdges(w);
  return true;
}

}  // namespace

void GridWalkInit(GridWalk* walk, const float bounds[4], uint32_t columns, uint32_t rows) {
  EDASSERTMSG(columns && rows, "GridWalkInit: a grid without cells");
  walk->restricted = 0;
  walk->columns = columns;
  walk->rows = rows;
  walk->minX = bounds[0];
  walk->minY = bounds[1];
  walk->maxX = bounds[2];
  walk->maxY = bounds[3];
  walk->cellWidth = (walk->maxX - walk->minX) / float(columns);
  walk->cellHeight = (walk->maxY - walk->minY) / float(rows);
}

bool GridWalkStart(GridWalk* walk, Vec2 from, Vec2 to) {
  walk->point = from;
  Vec2 d = {to.x - from.x, to.y - from.y};
  if (d.x == 0.0f && d.y == 0.0f) {
    walk->direction = {0, 0};
    walk->remaining = 0;
  } else {
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    walk->direction = {d.x / length, d.y / length};
    walk->remaining = length;
  }
  return Enter(walk);
}

bool GridWalkStartInRect(GridWalk* walk, Vec2 point, Vec2 direction, const float rect[4]) {
  walk->point = point;
  walk->direction = direction;
  walk->remaining = std::numeric_limits<float>::infinity();
  walk->restricted = 1;
  // The rectangle's cells, clipped to the grid; a rectangle outside it leaves
  // an empty restriction.
  auto cellsFrom = [](double offset, double size, uint32_t count, bool up) -> uint32_t {
    double v = offset / size;
    v = up ? std::ceil(v) : std::floor(v);
    if (!(v > 0)) return 0;
    return v >= count ? count : static_cast<uint32_t>(v);
  };
  const double x0 = std::max(rect[0], walk->minX), x1 = std::min(rect[2], walk->maxX);
  const double y0 = std::max(rect[1], walk->minY), y1 = std::min(rect[3], walk->maxY);
  walk->restriction.c0 = cellsFrom(x0 - walk->minX, walk->cellWidth, walk->columns, false);
  walk->restriction.r0 = cellsFrom(walk->maxY - y1, walk->cellHeight, walk->rows, false);
  walk->restriction.c1 = cellsFrom(x1 - walk->minX, walk->cellWidth, walk->columns, true);
  walk->restriction.r1 = cellsFrom(walk->maxY - y0, walk->cellHeight, walk->rows, true);
  return Enter(walk);
}

bool GridWalkStep(GridWalk* walk) {
  const Vec2 d = walk->direction;
  if (d.y > 0 && Leave(walk, kTop)) {
    walk->row -= 1;
    MoveEdges(walk, 0, walk->cellHeight);
  } else if (d.y < 0 && Leave(walk, kBottom)) {
    walk->row += 1;
    MoveEdges(walk, 0, -walk->cellHeight);
  } else if (d.x > 0 && Leave(walk, kRight)) {
    walk->column += 1;
    MoveEdges(walk, walk->cellWidth, 0);
  } else if (d.x < 0 && Leave(walk, kLeft)) {
    walk->column -= 1;
    MoveEdges(walk, -walk->cellWidth, 0);
  } else {
    return false;
  }
  // A column or row that went below 0 wrapped and fails as too large.
  if (walk->restricted) return InRestriction(walk);
  return walk->column < walk->columns && walk->row < walk->rows;
}

void GridWalkCellRect(const GridWalk* walk, float out[4]) {
  out[0] = walk->edgeStart[kLeft].x;
  out[1] = walk->edgeStart[kLeft].y;
  out[2] = walk->edgeStart[kRight].x;
  out[3] = walk->edgeStart[kRight].y;
}

// ---- Polygons ----------------------------------------------------------------------

int PolygonWinding(Vec2 point, const Vec2* points, uint32_t edges) {
  int winding = 0;
  for (uint32_t i = 0; i < edges; ++i) {
    const Vec2 a = points[i], b = points[i + 1];
    // In doubles and truncated toward zero before the sign is read: large
    // coordinates cannot overflow, and a product below 1 is on the edge.
    const double cross = (double(point.y) - a.y) * (double(b.x) - a.x) - (double(b.y) - a.y) * (double(point.x) - a.x);
    const double whole = std::trunc(cross);
    if (a.y > point.y && b.y <= point.y && whole < 0) --winding;
    if (a.y <= point.y && b.y > point.y && whole > 0) ++winding;
  }
  return winding;
}

bool PolygonContainsPoint(Vec2 point, const Array<Vec2>& points) {
  EDASSERTMSG(!points.IsEmpty(), "PolygonContainsPoint: no points");
  Array<Vec2> closed(points.Count() + 1);
  closed.Append(points.Data(), points.Count());
  closed.Add(points[0]);
  return PolygonWinding(point, closed.Data(), points.Count()) != 0;
}

void PointsAverage(const Array<Vec2>& points, Vec2* centre, float* largestDistSq) {
  *centre = {0, 0};
  *largestDistSq = 0;
  if (points.IsEmpty()) return;
  double sx = 0, sy = 0;
  for (const Vec2& p : points) {
    sx += p.x;
    sy += p.y;
  }
  *centre = {float(sx / points.Count()), float(sy / points.Count())};
  for (const Vec2& p : points) {
    const float dx = p.x - centre->x, dy = p.y - centre->y;
    *largestDistSq = std::max(*largestDistSq, dx * dx + dy * dy);
  }
}
