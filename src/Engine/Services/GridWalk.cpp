// The grid walk (the cells a ray crosses, in order) and the polygon routines
// of the partition module.
#include "Base/rtl/AssertApi.h"
#include "Engine/Services/PartitionApi.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

uint32_t ClampedCell(double value, uint32_t count) {
  if (!(value > 0)) return 0;
  return value >= count ? count : static_cast<uint32_t>(value);
}

// The ray's distance to the edge (start, vector) when it crosses it within the limit.
bool Crossing(Vec2 point, Vec2 direction, Vec2 start, Vec2 vector, float limit, float* distance) {
  float s, t;
  if (!Line2Intersect(point, direction, start, vector, &s, &t)) return false;
  if (!(t >= 0.0f && t <= 1.0f && s >= 0.0f && s <= limit)) return false;
  *distance = s;
  return true;
}

// Starts the traversal in the current cell from the point where the ray
// entered the grid: the distances to the cell's edges along the ray.
void Prepare(GridWalk* w, Vec2 p, float length) {
  const float x0 = float(w->column) * w->cellWidth + w->minX;
  const float x1 = float(w->column + 1) * w->cellWidth + w->minX;
  const float y1 = w->maxY - float(w->row) * w->cellHeight;
  const float y0 = y1 - w->cellHeight;
  const Vec2 d = w->direction;
  constexpr float kNever = std::numeric_limits<float>::infinity();
  w->nextY = w->nextX = kNever;
  w->stepY = w->stepX = 0;
  if (d.y > 0) {
    w->nextY = (y1 - p.y) / d.y;
    w->stepY = w->cellHeight / d.y;
  } else if (d.y < 0) {
    w->nextY = (y0 - p.y) / d.y;
    w->stepY = -w->cellHeight / d.y;
  }
  if (d.x > 0) {
    w->nextX = (x1 - p.x) / d.x;
    w->stepX = w->cellWidth / d.x;
  } else if (d.x < 0) {
    w->nextX = (x0 - p.x) / d.x;
    w->stepX = -w->cellWidth / d.x;
  }
  w->rowStep = d.y > 0 ? uint32_t(-1) : 1u;
  w->columnStep = d.x > 0 ? 1u : uint32_t(-1);
  w->entry = p;
  w->length = length;
  w->travelled = 0;
}

// Enters the first cell after a start: from outside the bounds through the
// nearest bound edge the ray crosses.
bool Enter(GridWalk* w, Vec2 p, float length) {
  const bool inside = p.x >= w->minX && p.x < w->maxX && p.y >= w->minY && p.y < w->maxY;
  if (!inside) {
    if (w->direction.x == 0.0f && w->direction.y == 0.0f) return false;
    const float width = w->maxX - w->minX, height = w->maxY - w->minY;
    const Vec2 starts[4] = {{w->minX, w->maxY}, {w->maxX, w->minY}, {w->maxX, w->maxY}, {w->minX, w->minY}};
    const Vec2 vectors[4] = {{width, 0}, {-width, 0}, {0, -height}, {0, height}};  // top, bottom, right, left
    float nearest = length;
    bool hit = false;
    for (int i = 0; i < 4; ++i) {
      float s;
      if (Crossing(p, w->direction, starts[i], vectors[i], nearest, &s)) {
        nearest = s;
        hit = true;
      }
    }
    if (!hit) return false;
    p.x += w->direction.x * nearest;
    p.y += w->direction.y * nearest;
    length -= nearest;
  }
  p.x = std::clamp(p.x, w->minX, w->maxX);
  p.y = std::clamp(p.y, w->minY, w->maxY);
  w->column = std::min(ClampedCell((double(p.x) - w->minX) / w->cellWidth, w->columns), w->columns - 1);
  w->row = std::min(ClampedCell((double(w->maxY) - p.y) / w->cellHeight, w->rows), w->rows - 1);
  if (w->restricted && !GridWalkInRestriction(w)) return false;
  Prepare(w, p, length);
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
  walk->restriction = {0, 0, columns, rows};  // the step tests every walk against it
}

bool GridWalkStart(GridWalk* walk, Vec2 from, Vec2 to) {
  Vec2 d = {to.x - from.x, to.y - from.y};
  if (d.x == 0.0f && d.y == 0.0f) {
    walk->direction = {0, 0};
    return Enter(walk, from, 0);
  }
  const float length = std::sqrt(d.x * d.x + d.y * d.y);
  walk->direction = {d.x / length, d.y / length};
  return Enter(walk, from, length);
}

bool GridWalkStartInRect(GridWalk* walk, Vec2 point, Vec2 direction, const float rect[4]) {
  walk->direction = direction;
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
  // An empty range keeps its end at its start: the step's test subtracts them.
  walk->restriction.c1 = std::max(walk->restriction.c1, walk->restriction.c0);
  walk->restriction.r1 = std::max(walk->restriction.r1, walk->restriction.r0);
  return Enter(walk, point, std::numeric_limits<float>::infinity());
}

void GridWalkCellRect(const GridWalk* walk, float out[4]) {
  out[0] = float(walk->column) * walk->cellWidth + walk->minX;
  out[3] = walk->maxY - float(walk->row) * walk->cellHeight;
  out[1] = out[3] - walk->cellHeight;
  out[2] = float(walk->column + 1) * walk->cellWidth + walk->minX;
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
