#pragma once
// Static tables of the terrain's level of detail, shared by every chunk and
// built once: the block vertex numbering (the order in which the bintree of a
// 32-cell block creates its 33 x 33 vertices), the bintree of a block (its
// triangles, sizes, border flags and base neighbours) and the quadtree of a
// chunk (sizes, offsets, bintree bit offsets, sides and visiting orders).
//
// Coordinates are in cells from the block's top-left corner, y growing down.
#include <cstdint>

constexpr uint32_t TRN_BLOCK_VERTICES = 1089;     // 33 x 33
constexpr uint32_t TRN_BINTREE_NODES = 4094;      // levels 0-10 of a 32-cell block
constexpr uint32_t TRN_BINTREE_LEAF_FIRST = 2046; // one-cell triangles
constexpr uint32_t TRN_QUAD_NODES = 1365;         // sizes 32 down to 1
constexpr uint32_t TRN_QUAD_SPLITTABLE = 341;     // nodes 0-340 have children
constexpr uint32_t TRN_QUAD_LEAF_FIRST = 341;

// Chunk sides, as bits of an edge mask and as indices of the side arrays.
enum TrnSide : uint32_t { TRN_SIDE_LEFT = 0, TRN_SIDE_RIGHT = 1, TRN_SIDE_TOP = 2, TRN_SIDE_BOTTOM = 3 };
constexpr uint8_t TRN_EDGE_LEFT = 1, TRN_EDGE_RIGHT = 2, TRN_EDGE_TOP = 4, TRN_EDGE_BOTTOM = 8;

struct TrnBinNode {
  uint16_t apex, left, right;  // block vertex numbers; the hypotenuse runs left - right
  uint16_t base;               // the triangle across the hypotenuse (in the adjacent block when on the border)
  uint8_t size;                // cells
  uint8_t level;
  uint8_t onBorder;            // 1 when an edge lies on the block's border
  uint8_t baseAcrossBorder;    // 1 when the base neighbour is in the adjacent block
};

struct TrnQuadNode {
  uint8_t size;
  uint8_t x, y;          // offset in cells
  uint8_t edgeMask;      // TRN_EDGE_* sides of the chunk it touches
  uint8_t order;         // visiting order of its children (0 root, 1-4), splittable nodes only
  uint8_t sideOnBorder;  // bit i: side i lies on the chunk's border
  uint16_t bitOffset;    // first of its bintree bits in the box data
  uint16_t across[4];    // per side the node of the same size across it (mirrored in the neighbour chunk)
  uint16_t roots[2];     // the two bintree nodes of the root block that tile its square; the first holds its left side
  uint8_t childOrder[4]; // splittable nodes: child quadrant slots (0 TL, 1 TR, 2 BL, 3 BR) in visiting order
};

struct TrnTable {
  uint8_t vx[TRN_BLOCK_VERTICES], vy[TRN_BLOCK_VERTICES];  // coordinates of each vertex number
  uint16_t grid[TRN_BLOCK_VERTICES];                       // vertex number at 33 * y + x
  TrnBinNode bin[TRN_BINTREE_NODES];
  TrnQuadNode quad[TRN_QUAD_NODES];
};

// The tables, built on first use (start-up calls it once, from the game thread).
const TrnTable& TrnTableGet();

inline uint32_t TrnBinLevelFirst(uint32_t level) { return (2u << level) - 2; }
inline uint32_t TrnQuadParent(uint32_t k) { return (k - 1) / 4; }
