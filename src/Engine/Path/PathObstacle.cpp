// The obstacle grid: built from the groundcover's solid placements, written
// into and read from the path block, asked whether a point lies inside a
// circle and how far a moving circle gets.
#include "Engine/Path/PathInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/ListApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Services/PartitionApi.h"

#include <algorithm>

#include <cmath>
#include <cstring>

bool PathObstacleRead(PathObstacleGrid* grid, const uint8_t* cursor, const uint8_t* end) {
  if (!cursor) return false;
  ByteReader r(cursor, end);
  uint32_t columns = 0, rows = 0, circles = 0;
  if (!r.U16(&columns) || !r.U16(&rows) || !r.U16(&circles)) return false;
  const uint64_t cellCount = uint64_t(columns) * rows;
  // Both tables must be there before either is allocated.
  if (cellCount * 3 + uint64_t(circles) * 12 > r.Left()) return false;
  const uint8_t* cells = r.Take(size_t(cellCount) * 3);
  const uint8_t* disks = r.Take(size_t(circles) * 12);
  grid->columns = columns;
  grid->rows = rows;
  grid->circles.SetCapacity(circles, circles);
  for (uint32_t i = 0; i < circles; ++i) {
    const uint8_t* p = disks + 12 * i;
    float v[3];
    for (uint32_t k = 0; k < 3; ++k) {
      uint32_t bits = ByteGetU32(p + 4 * k);
      memcpy(&v[k], &bits, 4);
    }
    grid->circles[i] = {v[0], v[1], v[2]};
  }
  grid->cells.SetCapacity(uint32_t(cellCount), uint32_t(cellCount));
  for (uint32_t i = 0; i < cellCount; ++i) {
    const uint32_t count = cells[3 * i], first = ByteGetU16(cells + 3 * i + 1);
    // A cell naming circles the grid does not have makes the block malformed.
    if (first + count > circles) return false;
    grid->cells[i] = {count, count ? grid->circles.Data() + first : nullptr};
  }
  return true;
}

bool PathObstacleContains(const PathObstacleGrid* grid, const float rect[4], float x, float y) {
  if (!(rect[0] < x && x < rect[2] && rect[1] < y && y < rect[3])) return false;
  const float fc = std::floor((x - rect[0]) / PATH_OBSTACLE_CELL);
  const float fr = std::floor((rect[3] - y) / PATH_OBSTACLE_CELL);
  if (!(fc >= 0 && fr >= 0 && fc < float(grid->columns) && fr < float(grid->rows))) return false;
  const PathObstacleCell& cell = grid->cells[uint32_t(fr) * grid->columns + uint32_t(fc)];
  for (uint32_t i = 0; i < cell.count; ++i) {
    const PathObstacleCircle& c = cell.first[i];
    const float dx = c.x - x, dy = c.y - y;
    if (c.radius * c.radius > dx * dx + dy * dy) return true;
  }
  return false;
}

// ---- Building ---------------------------------------------------------------------------

namespace IPath::IBuild {
// One circle filed in one cell while the grid is built.
struct Obstacle {
  float x, y, radius;
  ListLink link;
};
}  // namespace IPath::IBuild

namespace {

constexpr float kFileMargin = 100.0f;    // lets a sweep find circles centred in a neighbouring cell
constexpr uint32_t kCellLimit = 255;     // circles of one cell in the stored form
constexpr uint32_t kEntryLimit = 65535;  // entries of the whole grid in the stored form

using BuildObstacle = IPath::IBuild::Obstacle;

struct PathObstacleBuilder {
  uint32_t columns = 0, rows = 0;
  float rect[4] = {};
  List<BuildObstacle>* cells = nullptr;
  uint32_t* counts = nullptr;
  uint32_t entries = 0;
  uint32_t dropped = 0;
  TBlockPool<BuildObstacle> pool{"IPath::IBuild::Obstacle"};

  ~PathObstacleBuilder() {
    for (uint32_t i = 0; i < columns * rows && cells; ++i)
      while (BuildObstacle* o = cells[i].First()) {
        cells[i].Unlink(o);
        pool.Delete(o);
      }
    delete[] cells;
    delete[] counts;
  }

  void Add(float x, float y, float r) {
    EDASSERTMSG(r >= 0, "PathObstacle: negative radius");
    const float e = r + kFileMargin;
    const float left = std::fmax(x - e, rect[0]), right = std::fmin(x + e, rect[2]);
    const float bottom = std::fmax(y - e, rect[1]), top = std::fmin(y + e, rect[3]);
    // A square wholly outside the map files nothing.
    if (!(left < right && bottom < top)) return;
    const uint32_t c0 = uint32_t(std::floor((left - rect[0]) / PATH_OBSTACLE_CELL));
    const uint32_t c1 = std::min(columns, uint32_t(std::ceil((right - rect[0]) / PATH_OBSTACLE_CELL)));
    const uint32_t r0 = uint32_t(std::floor((rect[3] - top) / PATH_OBSTACLE_CELL));
    const uint32_t r1 = std::min(rows, uint32_t(std::ceil((rect[3] - bottom) / PATH_OBSTACLE_CELL)));
    // A circle the stored form cannot hold whole is dropped whole, so the
    // grid and its checksum cover exactly what is kept.
    bool fits = entries + (c1 - c0) * (r1 - r0) <= kEntryLimit;
    for (uint32_t row = r0; row < r1 && fits; ++row)
      for (uint32_t col = c0; col < c1 && fits; ++col) fits = counts[row * columns + col] < kCellLimit;
    if (!fits) {
      ++dropped;
      return;
    }
    for (uint32_t row = r0; row < r1; ++row)
      for (uint32_t col = c0; col < c1; ++col) {
        BuildObstacle* o = pool.New();
        o->x = x, o->y = y, o->radius = r;
        const uint32_t cell = row * columns + col;
        cells[cell].AddTail(o);
        ++counts[cell];
        ++entries;
      }
  }
};

}  // namespace

bool PathObstacleBuild(const float rect[4], uint32_t count, const PathObstaclePlacement* placements,
                       PathObstacleGrid* grid) {
  EDASSERTMSG(grid && (count == 0 || placements), "PathObstacle: build arguments");
  grid->columns = grid->rows = 0;
  grid->cells.FreeStorage();
  grid->circles.FreeStorage();
  const double width = double(rect[2]) - rect[0], height = double(rect[3]) - rect[1];
  const double columns = std::ceil(width / PATH_OBSTACLE_CELL), rows = std::ceil(height / PATH_OBSTACLE_CELL);
  // The stored form counts columns and rows in 16 bits.
  if (!(columns >= 0 && rows >= 0 && columns <= 65535 && rows <= 65535)) return false;
  PathObstacleBuilder b;
  b.columns = uint32_t(columns);
  b.rows = uint32_t(rows);
  for (uint32_t i = 0; i < 4; ++i) b.rect[i] = rect[i];
  const uint32_t cellCount = b.columns * b.rows;
  b.cells = new List<BuildObstacle>[cellCount ? cellCount : 1];
  b.counts = new uint32_t[cellCount ? cellCount : 1]();
  for (uint32_t i = 0; i < cellCount; ++i) b.cells[i].SetOffset(LIST_LINK_OFFSET(BuildObstacle, link));
  if (cellCount)
    for (uint32_t i = 0; i < count; ++i)
      if (placements[i].radius != 0) b.Add(placements[i].x, placements[i].y, placements[i].radius);
  if (b.dropped)
    LogMsgW(2, u"PathObstacle: %u circles dropped: a cell holds at most %u, the grid at most %u entries", b.dropped,
            kCellLimit, kEntryLimit);
  // Packing: the circles cell after cell, row-major from the top row.
  grid->columns = b.columns;
  grid->rows = b.rows;
  grid->circles.SetCapacity(b.entries, b.entries);
  grid->cells.SetCapacity(cellCount, cellCount);
  uint32_t at = 0;
  for (uint32_t i = 0; i < cellCount; ++i) {
    grid->cells[i] = {b.counts[i], b.counts[i] ? grid->circles.Data() + at : nullptr};
    while (BuildObstacle* o = b.cells[i].First()) {
      grid->circles[at++] = {o->x, o->y, o->radius};
      b.cells[i].Unlink(o);
      b.pool.Delete(o);
    }
  }
  return true;
}

void PathObstacleWrite(const PathObstacleGrid* grid, Array<uint8_t>* out) {
  auto u8 = [&](uint32_t v) { out->Add(uint8_t(v)); };
  auto u16 = [&](uint32_t v) { u8(v), u8(v >> 8); };
  auto f32 = [&](float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    u16(v), u16(v >> 16);
  };
  u16(grid->columns), u16(grid->rows), u16(grid->circles.Count());
  for (const PathObstacleCell& c : grid->cells) {
    u8(c.count);
    u16(c.count ? uint32_t(c.first - grid->circles.Data()) : 0);
  }
  for (const PathObstacleCircle& c : grid->circles) f32(c.x), f32(c.y), f32(c.radius);
}

// ---- Sweep ------------------------------------------------------------------------------

float PathObstacleSweep(const PathObstacleGrid* grid, const float rect[4], Vec2 p, Vec2 d, float radius,
                        const float query[4], Vec2* hitCentre, float* hitRadius) {
  EDASSERTMSG(hitCentre && hitRadius, "PathApi: sweep outputs");
  float result = INFINITY;
  *hitCentre = {INFINITY, INFINITY};
  *hitRadius = 0;
  if ((d.x == 0 && d.y == 0) || !grid->columns || !grid->rows) return result;
  // The cells are 1024 units wide whatever the map's size: the walk's grid
  // reaches past the map's maximum x and minimum y when the size is not a multiple.
  const float bounds[4] = {rect[0], rect[3] - float(grid->rows) * PATH_OBSTACLE_CELL,
                           rect[0] + float(grid->columns) * PATH_OBSTACLE_CELL, rect[3]};
  GridWalk walk;
  GridWalkInit(&walk, bounds, grid->columns, grid->rows);
  if (!GridWalkStartInRect(&walk, p, d, query)) return result;
  const double a = double(d.x) * d.x + double(d.y) * d.y;
  // The walk counts from where the ray entered the grid, in fractions of d.
  const float entry = float(((double(walk.entry.x) - p.x) * d.x + (double(walk.entry.y) - p.y) * d.y) / a);
  do {
    const PathObstacleCell& cell = grid->cells[walk.row * grid->columns + walk.column];
    for (uint32_t i = 0; i < cell.count; ++i) {
      const PathObstacleCircle& c = cell.first[i];
      const double ox = double(p.x) - c.x, oy = double(p.y) - c.y;
      const double t = ox * d.x + oy * d.y;
      if (t >= 0) continue;  // not ahead
      const double u = double(radius) + c.radius;
      const double oo = ox * ox + oy * oy;
      if (oo < u * u) {
        *hitCentre = {c.x, c.y};
        *hitRadius = c.radius;
        return 0;
      }
      const double f = oo - u * u;
      const double disc = t * t - a * f;
      if (!(disc > 0)) continue;
      const double s = (-t - std::sqrt(disc)) / a;
      if (s >= 0 && s < result) {
        result = float(s);
        *hitCentre = {c.x, c.y};
        *hitRadius = c.radius;
      }
    }
    // A circle filed in this cell may be touched only further on, while one
    // filed in a later cell is touched sooner: the walk stops only at a cell
    // the ray enters after the best touch so far.
  } while (GridWalkStep(&walk) && entry + walk.travelled < result);
  return result;
}

float PathLineWalk(PathMapSet* set, const float rect[4], Vec2 p, Vec2 d, float radius, const float query[4],
                   Vec2* hitCentre, float* hitRadius) {
  return PathObstacleSweep(&set->data->obstacles, rect, p, d, radius, query, hitCentre, hitRadius);
}
