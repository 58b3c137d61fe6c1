#pragma once
// The map forge's path blocks: the expanded form of a map's "Path" chunk,
// written byte by byte from the stored layout (never through the reader
// under test), with hand-made planes and a lattice generator. Every count
// and reference is written as given, so a test can make any block,
// malformed ones included. No GoogleTest: tests, benchmarks and fuzz seeds
// use it.
#include "support/content/Content.h"

#include <array>
#include <cstdint>
#include <vector>

constexpr uint32_t CONTENT_PATH_NONE = 0xFFFFFFFFu;
constexpr uint16_t CONTENT_PATH_NO_LINK = 0xFFFF;
// Child references of the locate tree.
constexpr uint32_t ContentPathLeaf(uint32_t i) { return 0x80000000u + i; }
constexpr uint32_t ContentPathPoint(uint32_t i) { return 0x40000000u + i; }
constexpr uint32_t ContentPathLine(uint32_t i) { return i; }

struct ContentPathTrapezoid {
  uint32_t high[2] = {CONTENT_PATH_NONE, CONTENT_PATH_NONE};
  uint32_t low[2] = {CONTENT_PATH_NONE, CONTENT_PATH_NONE};
  uint16_t leftLink = CONTENT_PATH_NO_LINK, rightLink = CONTENT_PATH_NO_LINK;
  float highY = 0, lowY = 0;
  float highLeftX = 0, highRightX = 0, lowLeftX = 0, lowRightX = 0;
};
struct ContentPathLineNode {
  uint32_t upper, lower;  // vertex indices
  uint32_t negative, positive;
};
struct ContentPathPointNode {
  uint32_t vertex;
  uint32_t above, below;
};
struct ContentPathLink {
  uint16_t count = 0, first = 0, otherPlane = 0, id = 0;
  uint8_t flags = 0;
};
using ContentPathXY = std::array<float, 2>;

struct ContentPathPlane {
  std::vector<ContentPathXY> seeds, vertices;
  std::vector<ContentPathTrapezoid> trapezoids;
  uint8_t root = 2;  // 0 first line node, 1 first point node, 2 first leaf
  std::vector<ContentPathLineNode> lines;
  std::vector<ContentPathPointNode> points;
  std::vector<uint32_t> leaves, lists;
  std::vector<ContentPathLink> links;
  // Counts written instead of the vectors' sizes where not -1 (S V T L Q F K M).
  std::array<int64_t, 8> counts{-1, -1, -1, -1, -1, -1, -1, -1};
};

struct ContentPathCircle {
  float x, y, radius;
};
struct ContentPathGrid {
  uint16_t columns = 0, rows = 0;
  std::vector<std::array<uint16_t, 2>> cells;  // count (8-bit), first circle
  std::vector<ContentPathCircle> circles;
};

struct ContentPathBlock {
  uint32_t magic = 0xEEFE704Cu, version = 12, stamp = 0x12345678;
  uint32_t firstId = 7;  // the sub-chunk after the header, skipped by the reader
  std::vector<ContentPathXY> seeds;
  std::vector<ContentPathPlane> planes;
  int64_t planeCount = -1;         // written instead of planes.size() where not -1
  std::vector<uint16_t> props{0};  // chunk 12 entries; the first is not used
  int64_t propCount = -1;          // written instead of props.size() where not -1
  ContentPathGrid grid;
  uint32_t checksum = 0;
  uint8_t outOfSync = 0;
  bool end = true;  // the closing sub-chunk
};

ContentBytes ContentPathBytes(const ContentPathBlock& block);

// ---- Hand-made planes ---------------------------------------------------------------------

// One trapezoid (high edge 20..80 at y 100, low edge 0..100 at y 0) under a
// single leaf.
ContentPathPlane ContentPathOneTrapezoid();
// Two trapezoids sharing the edge y = 100 (x 0..100): the upper one up to
// 200, the lower one down to 0, under a point node at (50, 100).
ContentPathPlane ContentPathStacked();
// A triangle: apex (50, 100), base 0..100 at y 0 (a zero-length high edge),
// under a tree that finds it only inside: point nodes on the high-left and
// low-left corners, line nodes along both sides.
ContentPathPlane ContentPathTriangle();
// The square room -192..192 on both axes, under a tree like the triangle's.
ContentPathPlane ContentPathRoom(float half = 192);
// Plane 0 the room; plane 1 a 100-unit square east of it whose left side is
// joined by link id 1 to the room's right side. Props: plane 1 of prop 3.
ContentPathBlock ContentPathLinked();
// Plane 0 the room, then one plane per prop entry after the first (chunk 12's
// first entry is not used), each a 100-unit square east of the room.
ContentPathBlock ContentPathPropPlanes(const std::vector<uint16_t>& props);
// `columns` x `rows` squares of `cell` units from (0, 0) upward, each
// touching its neighbours above and below, under a balanced tree of point
// nodes (rows) and vertical line nodes (columns). Trapezoid i is column
// i % columns, row i / columns (row 0 at the bottom). Without `touching`
// no trapezoid names a neighbour (every edge is a wall).
ContentPathPlane ContentPathLattice(uint32_t columns, uint32_t rows, float cell, bool touching = true);
// A block of the given planes, props and grid with the other chunks empty.
ContentPathBlock ContentPathBlockOf(std::vector<ContentPathPlane> planes);

// ---- Packed blocks the expansion reads --------------------------------------------------

// The archive's path block: header with a one-byte version, the seed points
// (chunk 7), the stored checksum (chunk 14) and the end, ids without lengths.
struct ContentPathPacked {
  uint32_t magic = 0xEEFE704Cu;
  uint8_t version = 12;
  uint32_t stamp = 0x12345678;
  std::vector<ContentPathXY> seeds;
  int64_t seedCount = -1;  // written instead of seeds.size() where not -1
  bool sync = true;        // chunk 14 and the end
  uint32_t checksum = 0;
};
ContentBytes ContentPathPackedBytes(const ContentPathPacked& block);

// The checksum the expansion computes over an expanded block it wrote: the
// CRC-32 of chunk 8's payload exclusive-or that of chunk 13's; 0 when the
// block does not parse. The stored checksum of a self-consistent map.
uint32_t ContentPathBuiltChecksum(const uint8_t* block, size_t size);
// The out-of-sync byte of an expanded block (chunk 14's last), -1 when absent.
int ContentPathOutOfSync(const uint8_t* block, size_t size);

// A collision block: magic, version, outline and point counts, the outlines.
struct ContentCollPoint {
  int32_t x = 0, y = 0;
  uint8_t flags = 0;
};
struct ContentCollision {
  uint32_t magic = 0xFA9A8550u;
  uint8_t version = 0;
  std::vector<std::vector<ContentCollPoint>> outlines;
  int64_t outlineCount = -1, pointCount = -1;  // written instead of the sizes where not -1
};
ContentBytes ContentCollisionBytes(const ContentCollision& block);

// A location block. Records carry the packed angle byte and value; the
// expanded form writes them as floats (angle x 2 pi / 256, value x 65535 / 65536).
struct ContentLocRecord {
  float x = 0, y = 0;
  uint8_t angle = 0;
  uint16_t value = 0;
};
struct ContentLocations {
  uint32_t magic = 0x090923F8u, version = 0;
  std::vector<std::pair<uint8_t, std::vector<ContentLocRecord>>> subs;  // id and records, in order
  bool end = true;
};
ContentBytes ContentLocationsPacked(const ContentLocations& block);
ContentBytes ContentLocationsBloated(const ContentLocations& block);
