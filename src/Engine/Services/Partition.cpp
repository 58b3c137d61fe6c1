// The spatial partition: a grid of tag lists over a world rectangle.
#include "Engine/Services/PartitionApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/RtlMathApi.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

using IPartition::Tag;

void LinkReset(PartitionLink* link) {
  link->cells[0] = link->cells[1] = link->cells[2] = link->cells[3] = 0;
  link->stamp = PARTITION_STAMP_NONE;
  link->stamp2 = PARTITION_STAMP_NONE;
}

void AssertInitialised(const Partition* p) {
  EDASSERTMSG(p->initialised, "Partition: not initialised");
}

// The count along one axis. The nearest integer must fit; rounding up then
// covers the last partial cell, except where that would make 256.
uint32_t AxisCount(float span, float inverse, uint32_t* nearest) {
  float cells = span * inverse;
  if (!(cells > 0.0f)) {
    *nearest = 0;
    return 0;
  }
  if (cells > 4096.0f) cells = 4096.0f;  // far beyond the limit either way
  *nearest = static_cast<uint32_t>(std::lround(cells));
  uint32_t up = MathCeilToUint(cells);
  return std::min(up, std::max<uint32_t>(*nearest, PARTITION_MAX_CELLS));
}

void Counts(const float bounds[4], uint32_t n, uint32_t* columns, uint32_t* rows, uint32_t* nearestCols,
            uint32_t* nearestRows) {
  float inverse = 1.0f / (static_cast<float>(n) * 96.0f);
  *columns = AxisCount(bounds[2] - bounds[0], inverse, nearestCols);
  *rows = AxisCount(bounds[3] - bounds[1], inverse, nearestRows);
}

// Unlinks a tag from both lists and gives it back.
void FreeTag(Partition* p, PartitionLink* link, PartitionCell* cell, Tag* tag) {
  link->tags.Unlink(tag);
  cell->tags.Unlink(tag);
  p->tagPool.Delete(tag);
}

PartitionCell* CellAt(Partition* p, uint32_t column, uint32_t row) { return &p->cells[row * p->columns + column]; }

bool Inside(const Tag* tag, const PartitionRect& r) {
  return tag->column >= r.c0 && tag->column < r.c1 && tag->row >= r.r0 && tag->row < r.r1;
}

PartitionRect StoredRect(const PartitionLink* link) {
  return {link->cells[0], link->cells[1], link->cells[2], link->cells[3]};
}

// The clipped rectangle's cells, unclamped; false when nothing is left.
bool RangeOf(const Partition* p, const float rect[4], PartitionRect* out) {
  float x0 = std::max(rect[0], p->minX), y0 = std::max(rect[1], p->minY);
  float x1 = std::min(rect[2], p->maxX), y1 = std::min(rect[3], p->maxY);
  if (!(x0 < x1) || !(y0 < y1)) {
    *out = {};
    return false;
  }
  float fx0 = x0 - p->minX, fy1 = p->maxY - y1, fx1 = x1 - p->minX, fy0 = p->maxY - y0;
  out->c0 = MathFloorToUint(fx0 * p->inverse);
  out->r0 = MathFloorToUint(fy1 * p->inverse);
  out->c1 = MathCeilToUint(fx1 * p->inverse);
  out->r1 = MathCeilToUint(fy0 * p->inverse);
  return true;
}

}  // namespace

Partition::~Partition() { PartitionDestroy(this); }

void PartitionConstruct(Partition* p) { new (p) Partition(); }

void PartitionCounts(const float bounds[4], uint32_t n, uint32_t* columns, uint32_t* rows) {
  uint32_t nc, nr;
  Counts(bounds, n, columns, rows, &nc, &nr);
  if (nc > PARTITION_MAX_CELLS) *columns = nc;
  if (nr > PARTITION_MAX_CELLS) *rows = nr;
}

void PartitionInit(Partition* p, const float bounds[4], uint32_t n) {
  EDASSERTMSG(PartitionFactorValid(n), "PartitionInit: cell factor not a power of two in 2..63");
  if (p->initialised) {
    PartitionClear(p);
  } else {
    p->initialised = 1;
  }
  p->minX = bounds[0];
  p->minY = bounds[1];
  p->maxX = bounds[2];
  p->maxY = bounds[3];
  float d = static_cast<float>(n) * 96.0f;
  p->inverse = 1.0f / d;
  uint32_t columns, rows, nearestCols, nearestRows;
  Counts(bounds, n, &columns, &rows, &nearestCols, &nearestRows);
  EDASSERTMSG(nearestCols <= PARTITION_MAX_CELLS && nearestRows <= PARTITION_MAX_CELLS,
              "PartitionInit: more than 255 cells on an axis");
  p->query.SetCount(0);
  if (columns * rows != p->cellCount) {
    delete[] p->cells;
    p->cells = nullptr;
    p->cellCount = columns * rows;
    if (p->cellCount) p->cells = new PartitionCell[p->cellCount];
  }
  p->columns = columns;
  p->rows = rows;
  p->grid = {0, 0, columns, rows};
  float y1 = p->maxY;
  for (uint32_t r = 0; r < rows; ++r, y1 -= d) {
    float x0 = p->minX;
    for (uint32_t c = 0; c < columns; ++c, x0 += d) {
      PartitionCell* cell = CellAt(p, c, r);
      cell->x0 = x0;
      cell->x1 = x0 + d;
      cell->y1 = y1;
      cell->y0 = y1 - d;
    }
  }
}

void PartitionClear(Partition* p) {
  if (!p->initialised) return;
  for (uint32_t i = 0; i < p->cellCount; ++i) {
    PartitionCell* cell = &p->cells[i];
    while (Tag* tag = cell->tags.First()) {
      PartitionLink* link = PartitionLinkOf(p, tag->item);
      LinkReset(link);
      FreeTag(p, link, cell, tag);
    }
  }
  p->query.SetCount(0);
}

void PartitionDestroy(Partition* p) {
  p->query.FreeStorage();
  // Cells go before the pool their tags came from; owners cleared already,
  // so this only detaches list heads.
  delete[] p->cells;
  p->cells = nullptr;
  p->cellCount = 0;
  p->columns = p->rows = 0;
  p->grid = {};
  BlockPoolDestroy(p->tagPool.Raw());
}

PartitionRect PartitionCellRange(const Partition* p, const float rect[4]) {
  PartitionRect r;
  RangeOf(p, rect, &r);
  return r;
}

void PartitionQueryRect(Partition* p, const PartitionRect& cells) {
  AssertInitialised(p);
  p->query.SetCount(0);
  uint32_t c1 = std::min(cells.c1, p->columns), r1 = std::min(cells.r1, p->rows);
  for (uint32_t r = cells.r0; r < r1; ++r) {
    for (uint32_t c = cells.c0; c < c1; ++c) {
      PartitionCell* cell = CellAt(p, c, r);
      if (!cell->tags.IsEmpty()) p->query.Add(cell);
    }
  }
}

void PartitionCollect(Partition* p, Array<void*>* out) {
  // The reset value never serves as a stamp, so a reset item is always new.
  if (++p->stamp == PARTITION_STAMP_NONE) p->stamp = 0;
  for (PartitionCell* cell : p->query) {
    for (Tag* tag : cell->tags) {
      PartitionLink* link = PartitionLinkOf(p, tag->item);
      if (link->stamp != p->stamp) {
        link->stamp = p->stamp;
        out->Add(tag->item);
      }
    }
  }
}

void PartitionLinkCells(Partition* p, void* item, const PartitionRect& cells) {
  EDASSERTMSG(p->linkOffset != 0xFFFFFFFFu, "Partition: link offset not set");
  PartitionLink* link = PartitionLinkOf(p, item);
  for (uint32_t r = cells.r0; r < cells.r1; ++r) {
    for (uint32_t c = cells.c0; c < cells.c1; ++c) {
      Tag* tag = p->tagPool.New();
      tag->item = item;
      tag->column = static_cast<uint8_t>(c);
      tag->row = static_cast<uint8_t>(r);
      ListLinkInit(&tag->itemLink);
      ListLinkInit(&tag->cellLink);
      link->tags.AddTail(tag);
      CellAt(p, c, r)->tags.AddTail(tag);
    }
  }
}

void PartitionUnlinkCells(Partition* p, void* item, const PartitionRect& cells) {
  PartitionLink* link = PartitionLinkOf(p, item);
  for (Tag* tag : link->tags) {
    if (Inside(tag, cells)) FreeTag(p, link, CellAt(p, tag->column, tag->row), tag);
  }
  if (link->tags.IsEmpty()) LinkReset(link);
}

void PartitionRemove(Partition* p, void* item) {
  AssertInitialised(p);
  PartitionLink* link = PartitionLinkOf(p, item);
  LinkReset(link);
  for (Tag* tag : link->tags) FreeTag(p, link, CellAt(p, tag->column, tag->row), tag);
}

void PartitionUpdateRect(Partition* p, void* item, const float rect[4]) {
  AssertInitialised(p);
  PartitionRect n;
  if (!RangeOf(p, rect, &n)) {
    PartitionRemove(p, item);
    return;
  }
  n.c1 = std::min(n.c1, p->columns);
  n.r1 = std::min(n.r1, p->rows);
  if (n.IsEmpty()) n = {};
  PartitionLink* link = PartitionLinkOf(p, item);
  PartitionRect o = StoredRect(link);
  if (n == o) return;
  PartitionRect i{std::max(o.c0, n.c0), std::max(o.r0, n.r0), std::min(o.c1, n.c1), std::min(o.r1, n.r1)};
  if (i.IsEmpty() || i == o) {
    if (!o.IsEmpty()) PartitionRemove(p, item);
    if (!n.IsEmpty()) PartitionLinkCells(p, item, n);
  } else {
    // The tags in the overlap keep their places; only the strips change.
    // Every tag lies in O, so one walk drops those outside the overlap.
    for (Tag* tag : link->tags) {
      if (!Inside(tag, i)) FreeTag(p, link, CellAt(p, tag->column, tag->row), tag);
    }
    PartitionLinkCells(p, item, {n.c0, n.r0, i.c0, n.r1});
    PartitionLinkCells(p, item, {i.c1, n.r0, n.c1, n.r1});
    PartitionLinkCells(p, item, {i.c0, n.r0, i.c1, i.r0});
    PartitionLinkCells(p, item, {i.c0, i.r1, i.c1, n.r1});
  }
  link->cells[0] = static_cast<uint8_t>(n.c0);
  link->cells[1] = static_cast<uint8_t>(n.r0);
  link->cells[2] = static_cast<uint8_t>(n.c1);
  link->cells[3] = static_cast<uint8_t>(n.r1);
}

void PartitionUpdateRadius(Partition* p, void* item, float x, float y, float halfSize) {
  float rect[4] = {x - halfSize, y - halfSize, x + halfSize, y + halfSize};
  PartitionUpdateRect(p, item, rect);
}
