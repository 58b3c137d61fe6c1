// The walked-path grid the map window draws: the map rectangle cut into
// square cells of 1,152 units, one word per cell, row after row. A cell
// keeps the first point the own character walked through it, stored as its
// place inside the cell in 63rds; points nearer than a cell's side to one
// already kept around it stay out, so the path shows as a dotted line.
#include "Engine/Map/MapApi.h"
#include "AgentView/AvFootprintInternal.h"

#include <cmath>
#include <vector>

namespace {

constexpr float kAvWalkedCell = 1152.0f;
constexpr uint16_t kAvWalkedSet = 0x8000;
constexpr float kAvWalkedSteps = 63.0f;  // places 0-62 across a cell
// A map larger than this many cells a side gets no grid (a rectangle the
// map file got wrong must not take the memory).
constexpr uint32_t kAvWalkedMaxSide = 4096;

struct AvWalkedState {
  std::vector<uint16_t> cells;
  uint32_t columns = 0, rows = 0;
  float x0 = 0, y0 = 0;
  Vec3 last{INFINITY, INFINITY, INFINITY};  // the own character's position a frame ago
};
AvWalkedState s_avWalked;

uint32_t AvWalkedSide(float extent) {
  if (!(extent >= 0) || !std::isfinite(extent)) return 0;
  const float n = std::floor(extent / kAvWalkedCell) + 1;
  return n > float(kAvWalkedMaxSide) ? 0 : uint32_t(n);
}

uint32_t AvWalkedPlace(float offset) {
  const float p = std::floor(offset / kAvWalkedCell * kAvWalkedSteps);
  return p < 0 ? 0 : (p > 62 ? 62 : uint32_t(p));
}

}  // namespace

void AvWalkedGridMake() {
  AvWalkedState& s = s_avWalked;
  const MapRect r = MapGetRect();
  s.columns = AvWalkedSide(r.x1 - r.x0);
  s.rows = AvWalkedSide(r.y1 - r.y0);
  if (!s.columns || !s.rows) s.columns = s.rows = 0;
  s.x0 = r.x0;
  s.y0 = r.y0;
  s.cells.assign(size_t(s.columns) * s.rows, 0);
  s.last = {INFINITY, INFINITY, INFINITY};
}

void AvWalkedGridFree() {
  AvWalkedState& s = s_avWalked;
  std::vector<uint16_t>().swap(s.cells);
  s.columns = s.rows = 0;
  s.last = {INFINITY, INFINITY, INFINITY};
}

bool AvWalkedGridEnter(float x, float y) {
  AvWalkedState& s = s_avWalked;
  const MapRect r = MapGetRect();
  if (!(x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1)) return false;
  const float cx = std::floor((x - s.x0) / kAvWalkedCell), cy = std::floor((y - s.y0) / kAvWalkedCell);
  if (!(cx >= 0 && cy >= 0 && cx < float(s.columns) && cy < float(s.rows))) return false;
  const int32_t column = int32_t(cx), row = int32_t(cy);
  if (s.cells[size_t(row) * s.columns + size_t(column)]) return false;
  for (int32_t dy = -1; dy <= 1; ++dy) {
    for (int32_t dx = -1; dx <= 1; ++dx) {
      const int32_t c = column + dx, w = row + dy;
      if (c < 0 || w < 0 || c >= int32_t(s.columns) || w >= int32_t(s.rows)) continue;
      const uint16_t word = s.cells[size_t(w) * s.columns + size_t(c)];
      if (!word) continue;
      const float px = s.x0 + (float(c) + float(word & 63) / kAvWalkedSteps) * kAvWalkedCell;
      const float py = s.y0 + (float(w) + float((word >> 6) & 63) / kAvWalkedSteps) * kAvWalkedCell;
      if ((px - x) * (px - x) + (py - y) * (py - y) < kAvWalkedCell * kAvWalkedCell) return false;
    }
  }
  const uint32_t px = AvWalkedPlace(x - (s.x0 + cx * kAvWalkedCell));
  const uint32_t py = AvWalkedPlace(y - (s.y0 + cy * kAvWalkedCell));
  s.cells[size_t(row) * s.columns + size_t(column)] = uint16_t(kAvWalkedSet + (py << 6) + px);
  return true;
}

void AvWalkedGridStep() {
  AvWalkedState& s = s_avWalked;
  // Only the player's own character, while the camera follows it.
  if (s.cells.empty() || AvManagerForeignFocus()) return;
  const AvAgent* v = AvGetCharView(AvManagerFocusAgent());
  if (!v) return;
  const Vec3 p = v->position;
  const bool moved = p.x != s.last.x || p.y != s.last.y;
  const bool first = s.last.x == INFINITY;
  s.last = p;
  if (moved && !first) AvWalkedGridEnter(p.x, p.y);
}

const uint16_t* AvGetWalkedPathGrid(uint32_t* columns, uint32_t* rows) {
  const AvWalkedState& s = s_avWalked;
  *columns = s.columns;
  *rows = s.rows;
  return s.cells.empty() ? nullptr : s.cells.data();
}
