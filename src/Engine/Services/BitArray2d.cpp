// The chained two-dimensional bit array and the local cell rectangle.
#include "Engine/Services/BitArray2dApi.h"

#include "Base/rtl/AssertApi.h"

namespace {

// Stores a matrix of words as a chain of row blocks, and converts cell rectangles to a grid
// centred on an origin block. Rows grow by appending blocks, columns by widening each block, and
// only added words are zeroed. Both setters take the highest index needed, not a count, and must
// have run before BitArray2dGetBlock asks for that block.
void GrowTo(Array<uint32_t>* words, uint32_t count) {
  const uint32_t old = words->Count();
  if (count <= old) return;
  words->GrowToCount(count);
  for (uint32_t i = old; i < count; ++i) (*words)[i] = 0;
}

// (v AND (2^s - 1)) + (((v >> s) - origin + 12) << s), on the unsigned cell value.
int64_t Local(int32_t value, int32_t origin, uint32_t shift) {
  // With shift 2 and origin 5, cell 13 is cell 1 of block 3, so the result is 1 + (3 - 5 + 12) * 4
  // = 41.
  const uint32_t v = static_cast<uint32_t>(value);
  const int64_t low = v & ((1u << shift) - 1);
  return low + ((int64_t(v >> shift) - origin + 12) * (int64_t(1) << shift));
}

BitArray2dRect Convert(const BitArray2dRect& r, int32_t originX, int32_t originY, uint32_t detail,
                       bool raise) {
  EDASSERTMSG(detail <= 4, "BitArray2dCellRectLocal: detail above 4");
  const uint32_t shift = 4 - detail;
  int64_t x0 = Local(r.x0, originX, shift), y0 = Local(r.y0, originY, shift);
  if (raise) {
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
  }
  // The ends move by the same amount as the starts, raise included: a local span of -3 to 5
  // becomes 0 to 8.
  return {int32_t(x0), int32_t(y0), int32_t(r.x1 + x0 - r.x0), int32_t(r.y1 + y0 - r.y0)};
}

}  // namespace

// Each block is unlinked before its delete, so the nested destructor finds no successor and a long
// chain does not recurse.
BitArray2dBlock::~BitArray2dBlock() {
  BitArray2dBlock* block = next;
  next = nullptr;
  while (block) {
    BitArray2dBlock* after = block->next;
    block->next = nullptr;
    delete block;
    block = after;
  }
}

uint32_t* BitArray2dGetBlock(BitArray2dBlock* first, uint32_t n) {
  BitArray2dBlock* block = first;
  for (uint32_t i = 0; i < n && block; ++i) block = block->next;
  EDASSERTMSG(block, "BitArray2d: the chain holds fewer blocks");
  return block->words.Data();
}

void BitArray2dSetRows(BitArray2dBlock* first, uint32_t n) {
  const uint32_t width = first->words.Count();
  BitArray2dBlock* block = first;
  for (uint32_t i = 0; i < n; ++i) {
    if (!block->next) {
      block->next = new BitArray2dBlock;
      GrowTo(&block->next->words, width);
    }
    block = block->next;
  }
}

void BitArray2dSetColumns(BitArray2dBlock* first, uint32_t n) {
  for (BitArray2dBlock* block = first; block; block = block->next) GrowTo(&block->words, n + 1);
}

BitArray2dRect BitArray2dCellRectLocal(const BitArray2dRect& cells, int32_t originX, int32_t originY,
                                       uint32_t detail) {
  return Convert(cells, originX, originY, detail, true);
}

BitArray2dRect ShrCellRectLocal(const BitArray2dRect& cells, int32_t originX, int32_t originY,
                                uint32_t detail) {
  return Convert(cells, originX, originY, detail, false);
}
