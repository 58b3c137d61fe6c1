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
// 2 to 32, more than 255 columns or rows, work on a partition never
// initialised) is a fatal assertion.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/BlockPoolApi.h"
#include "Base/rtl/ListApi.h"

#include <cstddef>
#include <cstdint>

namespace IPartition {
// One per item and covered cell.
struct Tag {
  void* item;  // the owner's object, not its link
  uint8_t column;
  uint8_t row;
  ListLink itemLink;  // in the item's tag list
  ListLink cellLink;  // in the cell's tag list
};
}  // namespace IPartition

constexpr uint32_t PARTITION_STAMP_NONE = 0xFFFFFFFFu;
constexpr uint32_t PARTITION_MAX_CELLS = 255;  // per axis

// A cell rectangle: first column and row, end column and row (exclusive).
struct PartitionRect {
  uint32_t c0, r0, c1, r1;
  bool IsEmpty() const { return c0 >= c1 || r0 >= r1; }
  bool operator==(const PartitionRect&) const = default;
};

struct PartitionLink {
  List<IPartition::Tag> tags{static_cast<uint32_t>(offsetof(IPartition::Tag, itemLink))};
  uint8_t cells[4] = {};  // c0, r0, c1, r1; all 0 while the item is in no cell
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
  Array<PartitionCell*> query{64};    // the last PartitionQueryRect
  uint32_t stamp = 0;
};

// Cell factors PartitionInit takes: 2, 4, 8, 16, 32.
constexpr bool PartitionFactorValid(uint32_t n) { return n >= 2 && n <= 63 && (n & (n - 1)) == 0; }

// Constructs an empty partition in storage that holds none.
void PartitionConstruct(Partition* p);
// Cells of n x 96 units over the bounds (x0, y0, x1, y1); unlinks every item
// when already initialised. Counts are rounded up, so the cells cover the
// whole area, except that a count whose nearest integer is 255 stays 255.
void PartitionInit(Partition* p, const float bounds[4], uint32_t n);
// The column and row counts PartitionInit would make (either may exceed 255).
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
