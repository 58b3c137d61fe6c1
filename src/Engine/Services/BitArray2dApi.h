#pragma once
// A small growable matrix of 32-bit words kept as a chain of row blocks: the
// world-state client's table of 2-bit values indexed by two small ids (the
// first id picks the block, id >> 4, and the 2-bit field in a word; the second
// the word). Beside it, the conversion of a cell rectangle into the
// camera-centred grid of 25 blocks that the map's visibility grids use.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"

// The owner embeds the first block; the blocks after it belong to the chain
// and go with the first.
struct BitArray2dBlock {
  BitArray2dBlock() = default;
  ~BitArray2dBlock();
  BitArray2dBlock(const BitArray2dBlock&) = delete;
  BitArray2dBlock& operator=(const BitArray2dBlock&) = delete;

  Array<uint32_t> words{64};
  BitArray2dBlock* next = nullptr;
};

// The words of block n (0 is the first); a chain too short is a fatal assertion.
uint32_t* BitArray2dGetBlock(BitArray2dBlock* first, uint32_t n);
// At least n + 1 blocks; new blocks hold as many zero words as the first.
void BitArray2dSetRows(BitArray2dBlock* first, uint32_t n);
// At least n + 1 words in every block, the new ones 0.
void BitArray2dSetColumns(BitArray2dBlock* first, uint32_t n);

// A rectangle of cells (first x and y, end x and y).
struct BitArray2dRect {
  int32_t x0, y0, x1, y1;
  bool operator==(const BitArray2dRect&) const = default;
};
// The cell rectangle (cells of 2^(4 - detail) to a block) in the grid of 25
// blocks whose block 12 is the origin block: the first values are raised to
// 0 when they fall before the grid, the size is kept.
BitArray2dRect BitArray2dCellRectLocal(const BitArray2dRect& cells, int32_t originX, int32_t originY,
                                       uint32_t detail);
// The same conversion without the raise to 0 (the shores' form).
BitArray2dRect ShrCellRectLocal(const BitArray2dRect& cells, int32_t originX, int32_t originY,
                                uint32_t detail);
