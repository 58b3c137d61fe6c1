#pragma once
// Collision outlines: 2-D polylines on the ground whose points may mark the
// edge to the next point as a link edge of the path map. A map keeps no
// outlines once loaded; only the expansion parses them, for the path build.
// The block comes from map data: every count is checked against the bytes
// left, and a block that does not add up is refused whole.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Props/PrApi.h"

#include <cstdint>

constexpr uint32_t COLL_MAGIC = 0xFA9A8550u;
constexpr uint32_t COLL_LINK_FIRST = 0x8000;  // the first link number given out

struct CollPoint {
  float x, y;
  uint32_t flags;  // bit 0: link edge to the next point, one-way mark 0x08; bit 1: mark 0x10
};
struct CollOutline {
  uint32_t index;  // file order
  uint32_t count;
  uint32_t first;  // into the shared point array
  uint32_t one;
};
struct CollSet {
  Array<CollOutline*> outlines{64};
  Array<CollPoint> points{21};
};

CollSet* CollCreateEmpty();
// With `parse` 0 an empty set whatever the data; with 1 the block read, or
// null when it is malformed.
CollSet* CollLoad(uint32_t size, const void* data, uint32_t parse);
void CollDestroy(CollSet* set);
// Appends the outlines' vertices (ground plane) and the end points of their
// link edges, in pairs. Link numbers and an open link run across outlines; a
// link still open after the last outline loses its start point, with a
// level-2 line, so the points stay paired. Null set: nothing.
void CollToPathSegments(const CollSet* set, Array<PrOutlineVertex>* vertices, Array<Vec2>* edgePoints);
