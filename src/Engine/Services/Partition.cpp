// The spatial partition: a grid of tag lists over a world rectangle.
#include "Engine/Services/PartitionApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/RtlMathApi.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

namespace {

using IPartition::Tag;

// The zero rectangle has to go with an empty tag list: PartitionUpdateRect returns early when the
// stored cells equal the new ones, so a stale rectangle would leave a removed item unlinked.
void LinkReset(PartitionLink* link) {
  link->cells[0] = link->cells[1] = link->cells[2] = link->cells[3] = 0;
  link->stamp = PARTITION_STAMP_NONE;
  link->stamp2 = PARTITION_STAMP_NONE;
}

void AssertInitialised(const Partition* p) {
  EDASSERTMSG(p->initialised, "Partition: not initialised");
}

// The count along one axis. The nearest integer must fit; rounding up then
// covers the last partial cell, except where that would pass the limit.
uint32_t AxisCount(float span, float inverse, uint32_t* nearest) {
  float cells = span * inverse;
  // Negated so that a NaN span also gives no cells, like an empty or inverted one.
  if (!(cells > 0.0f)) {
    *nearest = 0;
    return 0;
  }
  if (cells > 65536.0f) cells = 65536.0f;  // far beyond the limit either way
  *nearest = static_cast<uint32_t>(std::lround(cells));
  uint32_t up = MathCeilToUint(cells);
  // 10.3 cells become 11. 512.3 has the nearest integer 512 and stays at 512, while 600.2 gives
  // 600, which PartitionInit then refuses through the nearest count.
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
  --p->linked;
}

// Unchecked: column and row must already lie within the grid.
PartitionCell* CellAt(Partition* p, uint32_t column, uint32_t row) { return &p->cells[row * p->columns + column]; }

bool Inside(const Tag* tag, const PartitionRect& r) {
  return tag->column >= r.c0 && tag->column < r.c1 && tag->row >= r.r0 && tag->row < r.r1;
}

PartitionRect StoredRect(const PartitionLink* link) {
  return {link->cells[0], link->cells[1], link->cells[2], link->cells[3]};
}

// The clipped rectangle's cells, unclamped; false when nothing is left.
bool RangeOf(const Partition* p, const float rect[4], PartitionRect* out) {
  // With the rectangle's value as first argument, std::max and std::min pass a NaN through, and
  // the negated tests below then answer false.
  float x0 = std::max(rect[0], p->minX), y0 = std::max(rect[1], p->minY);
  float x1 = std::min(rect[2], p->maxX), y1 = std::min(rect[3], p->maxY);
  if (!(x0 < x1) || !(y0 < y1)) {
    *out = {};
    return false;
  }
  // Rows count down from the maximum y, so the upper edge y1 gives the first row and y0 the end
  // row. With maxY 960 and cells of 192, y from 700 to 800 gives floor(0.83) = 0 and ceil(1.35) =
  // 2, rows 0 and 1.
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
    // Must run while the old cells still stand, since the tags to unlink are found through them.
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
              "PartitionInit: more cells on an axis than the limit");
  p->query.SetCount(0);
  // Only the total matters: going from 4 x 8 to 8 x 4 keeps the array, because its cells hold no
  // tags by now and their edges are rewritten below.
  if (columns * rows != p->cellCount) {
    delete[] p->cells;
    p->cells = nullptr;
    p->cellCount = columns * rows;
    if (p->cellCount) p->cells = new PartitionCell[p->cellCount];
  }
  p->columns = columns;
  p->rows = rows;
  p->grid = {0, 0, columns, rows};
  // A factor of 8 has 3 trailing zero bits and gives level 2; the valid factors 2 to 32 give
  // levels 0 to 4.
  p->visLevel = static_cast<uint32_t>(std::countr_zero(n)) - 1;
  p->marks.SetCount(0);
  p->marks.GrowToCount(columns * rows);
  if (!p->marks.IsEmpty()) std::memset(p->marks.Data(), 0, p->marks.Count());
  p->marked.SetCount(0);
  p->visible.SetCount(0);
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

// Writes into the link of every item still tagged, so those items must still be alive. An item in
// several cells is reset once for each of its tags, which changes nothing after the first.
void PartitionClear(Partition* p) {
  if (!p->initialised) return;
  p->visible.SetCount(0);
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
  p->marks.FreeStorage();
  p->marked.FreeStorage();
  p->visible.FreeStorage();
  // Cells go before the pool their tags came from; owners cleared already,
  // so this only detaches list heads.
  delete[] p->cells;
  p->cells = nullptr;
  // A zero count makes a later PartitionInit with a non-empty grid allocate cells instead of
  // keeping the null array.
  p->cellCount = 0;
  p->columns = p->rows = 0;
  p->grid = {};
  BlockPoolDestroy(p->tagPool.Raw());
  p->linked = 0;
}

PartitionRect PartitionCellRange(const Partition* p, const float rect[4]) {
  PartitionRect r;
  // The answer can be ignored because RangeOf zeroes the rectangle when nothing is left. The end
  // column and row are not clamped here; PartitionQueryRect does that itself.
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
      // Only the cell is recorded. PartitionCollect reads its tags later, so items linked or
      // removed in between are seen as they are then.
      if (!cell->tags.IsEmpty()) p->query.Add(cell);
    }
  }
}

// Every collection and every stamping of visible items takes a fresh value,
// so one never sees the other's marks. The reset value never serves as a
// stamp, so a reset item is always new.
static uint32_t NextStamp(Partition* p) {
  if (++p->stamp == PARTITION_STAMP_NONE) p->stamp = 0;
  return p->stamp;
}

void PartitionCollect(Partition* p, Array<void*>* out) {
  NextStamp(p);
  out->Reserve(out->Count() + p->linked);
  for (PartitionCell* cell : p->query) {
    for (Tag* tag : cell->tags) {
      PartitionLink* link = PartitionLinkOf(p, tag->item);
      // An item over 2 x 2 cells has four tags; the first one met stamps the link and the other
      // three are passed over.
      if (link->stamp != p->stamp) {
        link->stamp = p->stamp;
        out->Add(tag->item);
      }
    }
  }
}

// Adds tags without looking for existing ones and leaves the link's stored rectangle alone, so the
// caller passes cells inside the grid that the item does not hold yet and records the result. An
// empty rectangle adds nothing.
void PartitionLinkCells(Partition* p, void* item, const PartitionRect& cells) {
  EDASSERTMSG(p->linkOffset != 0xFFFFFFFFu, "Partition: link offset not set");
  PartitionLink* link = PartitionLinkOf(p, item);
  for (uint32_t r = cells.r0; r < cells.r1; ++r) {
    for (uint32_t c = cells.c0; c < cells.c1; ++c) {
      Tag* tag = p->tagPool.New();
      tag->item = item;
      tag->column = static_cast<uint16_t>(c);
      tag->row = static_cast<uint16_t>(r);
      ListLinkInit(&tag->itemLink);
      ListLinkInit(&tag->cellLink);
      link->tags.AddTail(tag);
      CellAt(p, c, r)->tags.AddTail(tag);
      ++p->linked;
    }
  }
  p->query.Reserve(p->linked);
  p->visible.Reserve(p->linked);
}

void PartitionUnlinkCells(Partition* p, void* item, const PartitionRect& cells) {
  PartitionLink* link = PartitionLinkOf(p, item);
  // The body may free the tag the loop stands on, so the list's iterator must have fetched the
  // next one beforehand. The walks in PartitionRemove and PartitionUpdateRect need the same.
  for (Tag* tag : link->tags) {
    if (Inside(tag, cells)) FreeTag(p, link, CellAt(p, tag->column, tag->row), tag);
  }
  if (link->tags.IsEmpty()) LinkReset(link);
}

// Harmless on an item in no cell: the link is reset and there is no tag to free. The reset also
// clears both stamps, so an item linked again counts as new.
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
  // A grid held at the limit can be slightly smaller than its bounds: at 512.3 cells RangeOf may
  // answer an end of 513, which has no cell.
  n.c1 = std::min(n.c1, p->columns);
  n.r1 = std::min(n.r1, p->rows);
  // Brings every empty result to the all-zero form that an unlinked item stores, so the comparison
  // below recognises it.
  if (n.IsEmpty()) n = {};
  PartitionLink* link = PartitionLinkOf(p, item);
  PartitionRect o = StoredRect(link);
  // An item that moved within the same cells ends here without touching a tag.
  if (n == o) return;
  PartitionRect i{std::max(o.c0, n.c0), std::max(o.r0, n.r0), std::min(o.c1, n.c1), std::min(o.r1, n.r1)};
  // Relinks from scratch when old and new share no cell, or when the new rectangle contains the
  // whole old one. Shrinking and sliding take the other branch.
  if (i.IsEmpty() || i == o) {
    if (!o.IsEmpty()) PartitionRemove(p, item);
    if (!n.IsEmpty()) PartitionLinkCells(p, item, n);
  } else {
    // The tags in the overlap keep their places; only the strips change.
    // Every tag lies in O, so one walk drops those outside the overlap.
    for (Tag* tag : link->tags) {
      if (!Inside(tag, i)) FreeTag(p, link, CellAt(p, tag->column, tag->row), tag);
    }
    // The side strips run the full height of the new rectangle and the other two only the
    // overlap's width, so no corner is linked twice. From {2,2,5,5} to {3,1,6,4} the overlap
    // {3,2,5,4} keeps 4 tags; the right strip adds 3 and the one above adds 2, making the new 9.
    // The other two strips are empty.
    PartitionLinkCells(p, item, {n.c0, n.r0, i.c0, n.r1});
    PartitionLinkCells(p, item, {i.c1, n.r0, n.c1, n.r1});
    PartitionLinkCells(p, item, {i.c0, n.r0, i.c1, i.r0});
    PartitionLinkCells(p, item, {i.c0, i.r1, i.c1, n.r1});
  }
  // Stored last because PartitionRemove zeroes these fields. The 16-bit casts lose nothing, as no
  // axis exceeds 512 cells.
  link->cells[0] = static_cast<uint16_t>(n.c0);
  link->cells[1] = static_cast<uint16_t>(n.r0);
  link->cells[2] = static_cast<uint16_t>(n.c1);
  link->cells[3] = static_cast<uint16_t>(n.r1);
}

void PartitionUpdateRadius(Partition* p, void* item, float x, float y, float halfSize) {
  // A half size of 0 makes an empty rectangle, which unlinks the item instead of placing it in one
  // cell.
  float rect[4] = {x - halfSize, y - halfSize, x + halfSize, y + halfSize};
  PartitionUpdateRect(p, item, rect);
}

// ---- Visibility walk -----------------------------------------------------------------

namespace {

constexpr double kBlockUnits = 3072.0;  // 32 terrain cells
constexpr int64_t kWindowBlocks = 25;
constexpr int64_t kWindowCentre = 12;

// Floors instead of truncating, so a point just outside the grid at -0.4 cells falls in cell -1,
// not 0.
int64_t FloorToInt(double v) { return static_cast<int64_t>(std::floor(v)); }

}  // namespace

uint32_t PartitionMarkVisibleCells(Partition* p, float x, float y, const uint32_t* mainBits,
                                   const uint32_t* reflectionBits) {
  AssertInitialised(p);
  // Only the cells the last walk marked are cleared.
  for (uint32_t index : p->marked) p->marks[index] = 0;
  p->marked.SetCount(0);
  p->visible.SetCount(0);
  // Non-finite coordinates must stop here, since converting them to integers below would be
  // undefined.
  if (!p->columns || !p->rows || !std::isfinite(x) || !std::isfinite(y)) return 0;

  const double inverse = p->inverse;
  const int64_t column = FloorToInt((double(x) - p->minX) * inverse);
  const int64_t row = FloorToInt((double(p->maxY) - y) * inverse);
  const int64_t radius = p->visRadius;
  const int64_t c0 = std::max<int64_t>(column - radius, 0);
  const int64_t r0 = std::max<int64_t>(row - radius, 0);
  const int64_t c1 = std::min<int64_t>(column + radius + 1, p->columns);
  const int64_t r1 = std::min<int64_t>(row + radius + 1, p->rows);

  // The visibility grid of the level: its cells are this partition's, in a
  // window of 25 blocks with the point's block at 12.
  const int64_t blockX = FloorToInt((double(x) - p->minX) / kBlockUnits);
  const int64_t blockY = FloorToInt((double(p->maxY) - y) / kBlockUnits);
  // A block holds 2^shift cells a side. At factor 8 the level is 2 and the shift 2: 4 cells a
  // block, a window of 100 cells and 4 words per row.
  const int64_t shift = 4 - int64_t(p->visLevel);
  const int64_t size = kWindowBlocks << shift;  // cells a side
  const int64_t wordsPerRow = (size + 31) / 32;
  const int64_t mask = (int64_t(1) << shift) - 1;
  for (int64_t r = r0; r < r1; ++r) {
    // Keeps the cell's place within its block and moves the block into the window. With shift 2
    // and the point in block 10, row 45 is cell 1 of block 11, which becomes window block 13 and
    // local row 53.
    const int64_t localRow = (r & mask) + (((r >> shift) - blockY + kWindowCentre) << shift);
    if (localRow < 0 || localRow >= size) continue;
    for (int64_t c = c0; c < c1; ++c) {
      const int64_t localColumn = (c & mask) + (((c >> shift) - blockX + kWindowCentre) << shift);
      if (localColumn < 0 || localColumn >= size) continue;
      // Each window row starts on a new word, with the lowest bit first: local column 53 is bit 21
      // of the row's word 1.
      const int64_t word = localRow * wordsPerRow + localColumn / 32;
      const uint32_t bit = 1u << (localColumn & 31);
      uint8_t mark = 0;
      if (mainBits && (mainBits[word] & bit)) mark |= 1;
      if (reflectionBits && (reflectionBits[word] & bit)) mark |= 2;
      if (!mark) continue;
      const uint32_t index = static_cast<uint32_t>(r * p->columns + c);
      p->marks[index] = mark;
      // Recorded even for a cell without items, because the next walk clears only the marks listed
      // here.
      p->marked.Add(index);
      if (!p->cells[index].tags.IsEmpty()) p->visible.Add(&p->cells[index]);
    }
  }
  return p->visible.Count();
}

void PartitionStampVisible(Partition* p, const Array<PartitionCell*>& marked, Array<void*>* list0,
                           Array<void*>* list1) {
  // One stamp serves both lists because each compares its own field of the link. An item seen in
  // both views therefore lands in both lists, once in each.
  const uint32_t stamp = NextStamp(p);
  for (PartitionCell* cell : marked) {
    // Marks come from the latest walk and are found by the cell's position in the array, so the
    // cells must belong to this partition and be stamped before another walk replaces the marks.
    const uint8_t mark = PartitionCellMark(p, cell);
    for (Tag* tag : cell->tags) {
      PartitionLink* link = PartitionLinkOf(p, tag->item);
      if ((mark & 1) && link->stamp != stamp) {
        link->stamp = stamp;
        list0->Add(tag->item);
      }
      if ((mark & 2) && link->stamp2 != stamp) {
        link->stamp2 = stamp;
        list1->Add(tag->item);
      }
    }
  }
}
