#pragma once
// Chunk boxes: the quadtree of blocks a chunk is drawn with, with the bintree
// bits of each block, and the chain pool that holds their leaf lists past the
// first four leaves.
//
// Chain blocks live only in memory; their indices are 32-bit so that a full
// view of rough terrain (hundreds of chunks with two boxes each) stays far
// from the pool's limit.
#include "Base/rtl/ArrayApi.h"

#include <cstdint>

constexpr uint32_t TRN_CHAIN_VALUES = 16;
constexpr uint32_t TRN_CHAIN_STEP = 65536;
constexpr uint32_t TRN_CHAIN_MAX_BLOCKS = 0x80000000u;
constexpr uint32_t TRN_BOX_BYTES = 684;
constexpr uint32_t TRN_BOX_BINTREE_AT = 172;

struct TrnChainBlock {
  uint32_t next;  // 0: none
  uint16_t values[TRN_CHAIN_VALUES];
};

// Block 0 is reserved so that index 0 means none; free blocks are linked
// through their next index.
struct TrnChain {
  Array<TrnChainBlock> blocks{TRN_CHAIN_STEP};
  uint32_t freeHead = 0;
};

void TrnChainInit(TrnChain* pool);
void TrnChainDestroy(TrnChain* pool);
// Takes ceil(n / 16) linked blocks (n > 0); answers the head.
uint32_t TrnChainAlloc(TrnChain* pool, uint32_t n);
// Gives back every block of the chain starting at `head` (0: nothing).
void TrnChainFree(TrnChain* pool, uint32_t head);
TrnChainBlock* TrnChainAt(TrnChain* pool, uint32_t index);

struct TrnChunkBox {
  int32_t nodeCount = 1;  // 1 + 3 per split
  TrnChain* pool = nullptr;
  uint16_t first[4] = {};
  uint32_t chainHead = 0;
  uint32_t readCursor = 0;
  uint16_t leafCount = 0;
  uint16_t leavesRead = 0;
  uint8_t* data = nullptr;  // TRN_BOX_BYTES
  int32_t signature = 0;
  uint8_t* bintreeBits = nullptr;  // data + TRN_BOX_BINTREE_AT
};

// Makes the box's data block and sets the root box over `pool`.
void TrnChunkBoxInit(TrnChunkBox* box, TrnChain* pool);
// Gives back the chain and frees the data block.
void TrnChunkBoxDestroy(TrnChunkBox* box);
// Back to the root box: one node, signature 0, empty leaf list.
void TrnChunkBoxReset(TrnChunkBox* box);
// Gives the leaf list back to the chain pool; the box's nodes stay.
void TrnChunkBoxFreeLeaves(TrnChunkBox* box);
// Every node split, every bintree bit set.
void TrnChunkBoxFull(TrnChunkBox* box);
// Splits node a (0-340; a > 0 must exist). Splitting a split node changes nothing.
void TrnChunkBoxMarkSplit(TrnChunkBox* box, uint32_t a);
bool TrnChunkBoxNodeExists(const TrnChunkBox* box, uint32_t k);
bool TrnChunkBoxIsSplit(const TrnChunkBox* box, uint32_t a);
// The first of a, its parent, grandparent... that exists; 0 when none does.
uint32_t TrnChunkBoxDeepestPresent(const TrnChunkBox* box, uint32_t a);
// Rebuilds the leaf list in visiting order (consecutive leaves share a side)
// and rewinds the reading.
void TrnChunkBoxBuildLeaves(TrnChunkBox* box);
// The next run of leaves: the inline ones first, then one chain block at a
// time. Answers the run's length, 0 at the end.
uint32_t TrnChunkBoxReadLeaves(TrnChunkBox* box, const uint16_t** leaves);
void TrnChunkBoxRewind(TrnChunkBox* box);
// This box gives back its chain and takes the other's node count, leaf list,
// box data and signature; the other is left with an empty leaf list.
void TrnChunkBoxTakeOver(TrnChunkBox* box, TrnChunkBox* other);
// As TakeOver, the leaf list only.
void TrnChunkBoxTakeBackLeaves(TrnChunkBox* box, TrnChunkBox* other);
