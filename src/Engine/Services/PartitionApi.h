#pragma once
// A uniform square grid over a world rectangle for finding objects by place.
// An item is linked into every cell its bounding rectangle touches through
// pooled tags; a query lists the non-empty cells of a cell rectangle, then
// collects each item once. Columns run along x from the minimum x, rows run
// downward from the maximum y (row 0 is the top row). Game thread only.
//
// Items embed a PartitionLink at the owner's link offset (set after
// construction, before the first item is linked). An item must be removed
// before it is freed. Misuse (a cell factor that is not a power of two from
// 2 to 32, more than PARTITION_MAX_CELLS columns or rows, work on a partition
// never initialised) is a fatal assertion. Owners whose bounds come from map
// data check PartitionCounts first.
//
// The same module holds the grid walk (the cells of a regular grid that a ray
// crosses, in order) and three polygon routines.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/BlockPoolApi.h"
#include "Base/rtl/ListApi.h"
#include "Base/rtl/RtlMathApi.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace IPartition {
// One per item and covered cell.
struct Tag {
  void* item;  // the owner's object, not its link
  uint16_t column;
  uint16_t row;
  ListLink itemLink;  // in the item's tag list
  ListLink cellLink;  // in the cell's tag list
};
}  // namespace IPartition

constexpr uint32_t PARTITION_STAMP_NONE = 0xFFFFFFFFu;
// Per axis: a map of 128 blocks a side (393,216 units) at the smallest cell
// factor an owner of map bounds uses (8). Cells live only in memory, so the
// limit is free to follow the largest map.
constexpr uint32_t PARTITION_MAX_CELLS = 512;

// A cell rectangle: first column and row, end column and row (exclusive).
struct PartitionRect {
  uint32_t c0, r0, c1, r1;
  bool IsEmpty() const { return c0 >= c1 || r0 >= r1; }
  bool operator==(const PartitionRect&) const = default;
};

struct PartitionLink {
  List<IPartition::Tag> tags{static_cast<uint32_t>(offsetof(IPartition::Tag, itemLink))};
  uint16_t cells[4] = {};  // c0, r0, c1, r1; all 0 while the item is in no cell
  uint32_t stamp = PARTITION_STAMP_NONE;   // of the last collection that returned the item
  uint32_t stamp2 = PARTITION_STAMP_NONE;  // reset with the first; the owner's to use
};
using PartitionItem = PartitionLink;

struct PartitionCell {
  List<IPartition::Tag> tags{static_cast<uint32_t>(offsetof(IPartition::Tag, cellLink))};
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct Partition {
  Partition() = default;
  ~Partition();
  Partition(const Partition&) = delete;
  Partition& operator=(const Partition&) = delete;

  uint32_t initialised = 0;
  uint32_t columns = 0, rows = 0;
  float inverse = 0;  // 1 / cell edge
  PartitionRect grid{};
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  PartitionCell* cells = nullptr;  // columns x rows, row-major, row 0 first
  uint32_t cellCount = 0;
  TBlockPool<IPartition::Tag> tagPool{"IPartition::Tag"};
  uint32_t linkOffset = 0xFFFFFFFFu;  // of the PartitionLink in every item
  // Tags in use: no query, collection or walk finds more cells or items, so
  // their lists get room for that many as items are linked.
  uint32_t linked = 0;
  Array<PartitionCell*> query{64};    // the last PartitionQueryRect
  uint32_t stamp = 0;
  // The visibility walk: the owner's radius in cells, the level of the map's
  // visibility grid whose cells are this partition's (log2 n - 1), a mark
  // byte per cell (bit 0 main view, bit 1 reflection), the cells the last walk
  // marked, and those of them that hold items.
  uint32_t visRadius = 0;
  uint32_t visLevel = 0;
  Array<uint8_t> marks{64};
  Array<uint32_t> marked{64};
  Array<PartitionCell*> visible{64};
};

// Cell factors PartitionInit takes: 2, 4, 8, 16, 32.
constexpr bool PartitionFactorValid(uint32_t n) { return n >= 2 && n <= 63 && (n & (n - 1)) == 0; }

// Constructs an empty partition in storage that holds none.
void PartitionConstruct(Partition* p);
// Cells of n x 96 units over the bounds (x0, y0, x1, y1); unlinks every item
// when already initialised. Counts are rounded up, so the cells cover the
// whole area, except that a count whose nearest integer is the limit stays
// at the limit.
void PartitionInit(Partition* p, const float bounds[4], uint32_t n);
// The column and row counts PartitionInit would make (either may exceed the limit).
void PartitionCounts(const float bounds[4], uint32_t n, uint32_t* columns, uint32_t* rows);
// Unlinks every tag and resets the link of every item that had one.
void PartitionClear(Partition* p);
// Frees cells, tags and the query list; owners clear first.
void PartitionDestroy(Partition* p);
PartitionRect PartitionCellRange(const Partition* p, const float rect[4]);
void PartitionQueryRect(Partition* p, const PartitionRect& cells);
// Appends the distinct items of the queried cells to `out`.
void PartitionCollect(Partition* p, Array<void*>* out);
// Makes the item's tags cover exactly the cells of the world rectangle.
void PartitionUpdateRect(Partition* p, void* item, const float rect[4]);
void PartitionUpdateRadius(Partition* p, void* item, float x, float y, float halfSize);
inline void PartitionQueryRadius(Partition* p, void* item, float x, float y, float halfSize) {
  PartitionUpdateRadius(p, item, x, y, halfSize);
}
void PartitionRemove(Partition* p, void* item);
void PartitionLinkCells(Partition* p, void* item, const PartitionRect& cells);
void PartitionUnlinkCells(Partition* p, void* item, const PartitionRect& cells);

inline PartitionLink* PartitionLinkOf(const Partition* p, void* item) {
  return reinterpret_cast<PartitionLink*>(static_cast<char*>(item) + p->linkOffset);
}

// ---- Visibility walk -------------------------------------------------------------

// Marks the cells within the partition's radius in cells around the point's
// cell (clipped to the grid) that the visibility bit grids show: bit 0 from
// the main view's grid, bit 1 from the reflection's (either may be null). The
// grids are the map's, at the partition's visibility level, centred on the
// point's block (25 blocks, the point's block at 12); cells outside them are
// not marked. Lists the marked cells that hold items in `visible` and
// answers their count.
uint32_t PartitionMarkVisibleCells(Partition* p, float x, float y, const uint32_t* mainBits,
                                   const uint32_t* reflectionBits);
// The mark of a cell by the last walk.
inline uint8_t PartitionCellMark(const Partition* p, const PartitionCell* cell) {
  return p->marks[static_cast<uint32_t>(cell - p->cells)];
}
// Takes one new stamp and appends each item of the marked cells once to list
// 0 (cells with bit 0, through the items' first stamps) and once to list 1
// (bit 1, through their second stamps).
void PartitionStampVisible(Partition* p, const Array<PartitionCell*>& marked, Array<void*>* list0,
                           Array<void*>* list1);

// ---- Grid walk --------------------------------------------------------------------

// The cells of a regular grid that a ray crosses, in order. Columns run along
// x from the minimum x, rows downward from the maximum y. A ray through a
// corner moves vertically first; a walk of zero length visits the cell of its
// start. The caller owns the record; one walk at a time per record.
struct GridWalk {
  uint32_t restricted = 0;
  PartitionRect restriction{};
  uint32_t columns = 0, rows = 0;
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  Vec2 direction{};
  uint32_t column = 0, row = 0;  // the current cell, after each successful start or step
  float cellWidth = 0, cellHeight = 0;
  // The traversal, counted along the ray from the point where it entered the
  // grid: the distance to the next horizontal and vertical cell edge, the
  // distance between such edges, the length the ray may run, and how far it
  // has run (to the edge through which it entered the current cell).
  Vec2 entry{};
  float nextY = 0, nextX = 0, stepY = 0, stepX = 0;
  float length = 0, travelled = 0;
  uint32_t rowStep = 0, columnStep = 0;  // +1 or -1 (as unsigned)
};
void GridWalkInit(GridWalk* walk, const float bounds[4], uint32_t columns, uint32_t rows);
// From one point to another; false when no first cell exists.
bool GridWalkStart(GridWalk* walk, Vec2 from, Vec2 to);
// Along the direction without limit, restricted to the cells of the world
// rectangle clipped to the bounds.
bool GridWalkStartInRect(GridWalk* walk, Vec2 point, Vec2 direction, const float rect[4]);
inline bool GridWalkInRestriction(const GridWalk* w) {
  const PartitionRect& r = w->restriction;
  return w->column >= r.c0 && w->column < r.c1 && w->row >= r.r0 && w->row < r.r1;
}
// The next cell; false when the ray leaves the grid, the restriction or its
// length. The cell is left through its top or bottom edge when that edge
// comes first along the ray (a corner counts as such), else through its right
// or left edge. Inline: walks over long rays are a hot loop of their callers.
// Only the coordinate that moved is tested: the cell before the step lay in
// the restriction (a start or step that answered true leaves it there).
inline bool GridWalkStep(GridWalk* w) {
  // The axis is chosen by selects, not branches: which edge comes first
  // along a ray follows no pattern a predictor can learn.
  const bool vertical = w->nextY <= w->nextX;
  const float s = vertical ? w->nextY : w->nextX;
  if (!(s <= w->length)) return false;  // also a ray that cannot move
  w->nextY = vertical ? s + w->stepY : w->nextY;
  w->nextX = vertical ? w->nextX : s + w->stepX;
  w->row += vertical ? w->rowStep : 0u;
  w->column += vertical ? 0u : w->columnStep;
  w->travelled = s;
  // An unrestricted walk carries the whole grid as its restriction, so one
  // test serves both; a column or row that went below 0 wraps and fails.
  const PartitionRect& r = w->restriction;
  const uint32_t moved = vertical ? w->row - r.r0 : w->column - r.c0;
  if (moved < (vertical ? r.r1 - r.r0 : r.c1 - r.c0)) return true;
  // Out of the restriction: a caller that steps again is answered false
  // (the next edges compare false with everything), not walked on outside.
  w->nextX = w->nextY = std::numeric_limits<float>::quiet_NaN();
  return false;
}

// Where the ray entered the current cell, and how far it may still run from there.
inline Vec2 GridWalkPoint(const GridWalk* w) {
  return {w->entry.x + w->direction.x * w->travelled, w->entry.y + w->direction.y * w->travelled};
}
inline float GridWalkRemaining(const GridWalk* w) { return w->length - w->travelled; }
// The current cell as x0, y0, x1, y1.
void GridWalkCellRect(const GridWalk* walk, float out[4]);

// ---- Polygon routines ---------------------------------------------------------------

// The winding number of the point about the edges (points[i], points[i + 1])
// for i below the edge count; points on an edge count for nothing.
int PolygonWinding(Vec2 point, const Vec2* points, uint32_t edges);
// Whether the outline (closed here) holds the point; an empty outline is a
// fatal assertion.
bool PolygonContainsPoint(Vec2 point, const Array<Vec2>& points);
// The mean of the points and the largest squared distance of a point from it
// (both 0 for no points).
void PointsAverage(const Array<Vec2>& points, Vec2* centre, float* largestDistSq);
