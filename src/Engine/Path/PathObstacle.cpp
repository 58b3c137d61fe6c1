// The obstacle grid: read from the path block, asked whether a point lies
// inside a circle.
#include "Engine/Path/PathInternal.h"

#include "Base/rtl/ByteReaderApi.h"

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
