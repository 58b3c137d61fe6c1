// Grid conversions of the terrain and the full-shade test.
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Map/MapTerrainApi.h"
#include "Engine/Map/TrnQueryInternal.h"

#include <algorithm>
#include <cmath>

// Converts world positions and rectangles to the terrain's vertex grid, whose rows count down from
// the top edge y1 while world y grows upwards. Ranges are half-open: the end index is one past the
// last vertex. The shade test picks the chunk under a point, takes a duplicated handle to its
// texture and samples the alpha there. The map functions that need a terrain take it from the
// current map and report nothing when there is none.
void TrnGetUnitSize(float size[2], uint32_t kind) {
  EDASSERTMSG(size && kind < 2, "TrnQueryBasic");
  size[0] = size[1] = kind == 0 ? TRN_CHUNK_SIZE : TRN_CELL_SIZE;
}

void TrnGetCellRect(uint32_t rect[4], const TrnTerrain* t) {
  EDASSERTMSG(rect && t, "TrnQueryBasic");
  rect[0] = rect[1] = 0;
  // A row of width cells has width + 1 vertices, so this is the exclusive end.
  rect[2] = t->width + 1;
  rect[3] = t->height + 1;
}

bool TrnGetNearestVertex(const TrnTerrain* t, float x, float y, int32_t vertex[2]) {
  EDASSERTMSG(t && vertex, "TrnQueryBasic");
  const float dx = x - t->x0, dy = t->y1 - y;
  const float half = TRN_CELL_SIZE / 2;
  // Half a cell of margin still rounds to a border vertex. The negated form also turns away NaN
  // coordinates.
  if (!(dx >= -half && dy >= -half && dx < TRN_CELL_SIZE * float(t->width) + half &&
        dy < TRN_CELL_SIZE * float(t->height) + half))
    return false;
  vertex[0] = MathRoundToInt(dx / TRN_CELL_SIZE);
  vertex[1] = MathRoundToInt(dy / TRN_CELL_SIZE);
  return true;
}

bool TrnQueryRect(const TrnTerrain* t, const float rect[4], uint32_t align, uint32_t cells[4], int32_t centre[2],
                  int32_t size[2]) {
  EDASSERTMSG(t && cells, "TrnQueryBasic");
  const float left = rect[0], bottom = rect[1], right = rect[2], top = rect[3];
  EDASSERTMSG(right >= left && top >= bottom, "TrnQueryBasic");
  EDASSERTMSG(align && (align & (align - 1)) == 0, "TrnQueryBasic");
  const auto nearest = [](float v) { return MathRoundToInt(v / TRN_CELL_SIZE); };
  const float hx = (right - left) / 2, hy = (top - bottom) / 2;
  // The centre snaps to a whole multiple of the cell size and the half extents stay as given, so
  // the rectangle shifts by whole cells as it moves.
  const float cx = TRN_CELL_SIZE * float(nearest(left + hx)), cy = TRN_CELL_SIZE * float(nearest(bottom + hy));
  if (size) {
    // Taken before clipping, so the size stays the same at the terrain's edge. A centre at cell 10
    // with a half extent of 2 cells gives 12 - 8 + 1 = 5 vertices.
    size[0] = nearest(cx + hx) - nearest(cx - hx) + 1;
    size[1] = nearest(cy + hy) - nearest(cy - hy) + 1;
  }
  const float l = std::max(cx - hx, t->x0), r = std::min(cx + hx, t->x1);
  const float b = std::max(cy - hy, t->y0), tp = std::min(cy + hy, t->y1);
  int32_t i0 = nearest(l - t->x0), i1 = nearest(r - t->x0) + 1;
  int32_t j0 = nearest(t->y1 - tp), j1 = nearest(t->y1 - b) + 1;
  if (align > 1) {
    const int32_t a = int32_t(align);
    // Rounds towards minus infinity, which plain division would not do below zero. With a = 4, 5
    // becomes 4 and -5 becomes -8; hence -down(-5) rounds 5 up to 8.
    const auto down = [a](int32_t v) { return v >= 0 ? v / a * a : -((-v + a - 1) / a * a); };
    i0 = down(i0), j0 = down(j0);
    i1 = std::min(-down(-i1), int32_t(t->width));
    j1 = std::min(-down(-j1), int32_t(t->height));
  }
  if (centre) {
    centre[0] = nearest(cx - t->x0);
    centre[1] = nearest(t->y1 - cy);
  }
  const bool ok = i0 < i1 && j0 < j1;
  // A rectangle beside the terrain clips to a negative range: kept empty.
  const auto clampTo = [](int32_t v, uint32_t hi) { return uint32_t(std::clamp(v, 0, int32_t(hi))); };
  cells[0] = clampTo(i0, t->width + 1), cells[1] = clampTo(j0, t->height + 1);
  cells[2] = clampTo(i1, t->width + 1), cells[3] = clampTo(j1, t->height + 1);
  return ok;
}

HandleRec* TrnTexGetChunkTexture(const TrnTerrain* t, uint32_t x, uint32_t y, int32_t* level) {
  EDASSERTMSG(t && !t->busy, "TrnTexLight");
  EDASSERTMSG(x <= t->width && y <= t->height, "TrnTexLight");
  // The last vertex column and row belong to no further chunk, so they fall back to the last one.
  const uint32_t cx = std::min(x / 32, uint32_t(t->chunksX) - 1), cy = std::min(y / 32, uint32_t(t->chunksY) - 1);
  const TrnChunk* c = t->chunks.slots[TrnChunkIndex(&t->chunks, cx, cy)];
  if (level) *level = c ? c->texLevelRequested : 0;
  if (!c || !c->texture) return nullptr;
  // The caller owns this duplicate and must close it, as TrnQueryFullShade does.
  return HandleDuplicate(c->texture);
}

bool TrnQueryFullShade(TrnTerrain* t, float x, float y) {
  EDASSERTMSG(t, "TrnQueryBasic");
  if (!(x >= t->x0 && x < t->x1 && y >= t->y0 && y < t->y1)) return false;
  const float u = (x - t->x0) / TRN_CHUNK_SIZE, v = (t->y1 - y) / TRN_CHUNK_SIZE;
  // The minimum guards against a quotient that float rounding lifts to the chunk count.
  const uint32_t cu = std::min(uint32_t(u), uint32_t(t->chunksX) - 1);
  const uint32_t cv = std::min(uint32_t(v), uint32_t(t->chunksY) - 1);
  int32_t level = 0;
  HandleRec* texture = TrnTexGetChunkTexture(t, 32 * cu, 32 * cv, &level);
  if (!texture) return false;
  // A chunk's texture has 64 texels a side at level 2 - L where it is large enough.
  const uint32_t mip = level > 1 ? 0u : uint32_t(2 - std::max(level, 0));
  const uint32_t alpha = GrTextureSampleAlpha(texture, u - float(cu), v - float(cv), mip);
  HandleClose(texture);
  return alpha == 255;
}

// ---- The map's forwarders -------------------------------------------------------------------

void MapGetTerrainGridRect(uint32_t rect[4]) {
  EDASSERTMSG(rect, "MapGetTerrainGridRect");
  const MapState* map = MapGetCurrent();
  if (!map || !map->terrain) {
    rect[0] = rect[1] = rect[2] = rect[3] = 0;
    return;
  }
  TrnGetCellRect(rect, map->terrain);
}

bool MapTerrainQueryRect(const float rect[4], uint32_t align, uint32_t cells[4], int32_t centre[2], int32_t size[2]) {
  EDASSERTMSG(cells, "MapTerrainQueryRect");
  const MapState* map = MapGetCurrent();
  // The output arrays stay untouched here, unlike a rectangle that clips to nothing.
  if (!map || !map->terrain) return false;
  return TrnQueryRect(map->terrain, rect, align, cells, centre, size);
}

void MapTerrainUnitSize(float size[2], uint32_t kind) { TrnGetUnitSize(size, kind); }
