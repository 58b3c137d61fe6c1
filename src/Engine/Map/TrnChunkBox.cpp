/*
 * Keeps each chunk's quadtree as one bit per node and turns it into a list of leaves that is read
 * in runs. Splits are recorded first; TrnChunkBoxBuildLeaves then walks the tree, putting the
 * first four leaves in the box and the rest in blocks linked through the chain pool. Those blocks
 * belong to one box at a time: a take-over passes on the chain's head index and blanks the giver's
 * list. Marking a split does not touch the list, so it must be built again before reading.
 */
#include "Engine/Map/TrnChunkBoxApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Map/TrnTableApi.h"

#include <cstring>

void TrnChainInit(TrnChain* pool) {
  pool->blocks.SetCount(0);
  pool->blocks.AddNew();  // block 0: "none"
  pool->freeHead = 0;
}

void TrnChainDestroy(TrnChain* pool) {
  pool->blocks = Array<TrnChainBlock>(TRN_CHAIN_STEP);
  pool->freeHead = 0;
}

TrnChainBlock* TrnChainAt(TrnChain* pool, uint32_t index) {
  EDASSERTMSG(index > 0 && index < pool->blocks.Count(), "TrnChain");
  return pool->blocks.Data() + index;
}

uint32_t TrnChainAlloc(TrnChain* pool, uint32_t n) {
  EDASSERTMSG(n > 0, "TrnChain");
  uint32_t head = 0, prev = 0;  // by index: growing the array moves the blocks
  for (uint32_t left = (n + TRN_CHAIN_VALUES - 1) / TRN_CHAIN_VALUES; left; --left) {
    uint32_t b = pool->freeHead;
    if (b) {
      pool->freeHead = TrnChainAt(pool, b)->next;
    } else {
      EDASSERTMSG(pool->blocks.Count() < TRN_CHAIN_MAX_BLOCKS, "TrnChain");
      b = pool->blocks.Count();
      pool->blocks.AddNew();
    }
    TrnChainAt(pool, b)->next = 0;
    if (prev) TrnChainAt(pool, prev)->next = b;
    else head = b;
    prev = b;
  }
  return head;
}

// Pushes the blocks one by one, so the chain 3, 4, 5 leaves freeHead at 5, linked to 4 and then 3.
// The link is read before it is overwritten, or the rest of the chain would be lost.
void TrnChainFree(TrnChain* pool, uint32_t head) {
  while (head) {
    TrnChainBlock* block = TrnChainAt(pool, head);
    const uint32_t next = block->next;
    block->next = pool->freeHead;
    pool->freeHead = head;
    head = next;
  }
}

namespace {

void GiveBackChain(TrnChunkBox* box) {
  TrnChainFree(box->pool, box->chainHead);
  box->chainHead = box->readCursor = 0;
}

// Drops the list without freeing blocks: call it after GiveBackChain, or once another box holds
// the head.
void ForgetLeaves(TrnChunkBox* box) {
  box->chainHead = box->readCursor = 0;
  box->leafCount = box->leavesRead = 0;
}

void MoveLeaves(TrnChunkBox* box, TrnChunkBox* other) {
  // Moving a box onto itself would free the chain and then keep its head.
  EDASSERTMSG(box != other, "TrnChunkBox");
  EDASSERTMSG(box->pool == other->pool, "TrnChunkBox");
  GiveBackChain(box);
  memcpy(box->first, other->first, sizeof box->first);
  box->chainHead = other->chainHead;
  box->readCursor = other->readCursor;
  box->leafCount = other->leafCount;
  box->leavesRead = other->leavesRead;
  ForgetLeaves(other);
}

}  // namespace

void TrnChunkBoxInit(TrnChunkBox* box, TrnChain* pool) {
  *box = TrnChunkBox{};
  box->pool = pool;
  box->data = static_cast<uint8_t*>(MemAlloc(TRN_BOX_BYTES, 0, __FILE__, __LINE__));
  box->bintreeBits = box->data + TRN_BOX_BINTREE_AT;
  TrnChunkBoxReset(box);
}

void TrnChunkBoxDestroy(TrnChunkBox* box) {
  if (box->pool) GiveBackChain(box);
  MemFree(box->data);
  *box = TrnChunkBox{};
}

void TrnChunkBoxReset(TrnChunkBox* box) {
  GiveBackChain(box);
  ForgetLeaves(box);
  memset(box->data, 0, TRN_BOX_BYTES);
  box->data[0] = 255;
  box->nodeCount = 1;
  box->signature = 0;
}

void TrnChunkBoxFreeLeaves(TrnChunkBox* box) {
  GiveBackChain(box);
  ForgetLeaves(box);
}

void TrnChunkBoxFull(TrnChunkBox* box) {
  memset(box->data, 255, TRN_BOX_BYTES);
  // One root plus three for each of the 341 splittable nodes: 1 + 3 * 341 = 1024. The leaf list is
  // left as it was.
  box->nodeCount = 1024;
  box->signature = -1;
}

bool TrnChunkBoxNodeExists(const TrnChunkBox* box, uint32_t k) {
  if (k == 0) return true;
  EDASSERTMSG(k < TRN_QUAD_NODES, "TrnChunkBox");
  // Node k is bit k - 1 counted from byte 1: node 21 is bit 20, which is bit 4 of byte 3.
  return (box->data[1 + (k - 1) / 8] >> ((k - 1) % 8)) & 1;
}

bool TrnChunkBoxIsSplit(const TrnChunkBox* box, uint32_t a) {
  return a < TRN_QUAD_SPLITTABLE && TrnChunkBoxNodeExists(box, 4 * a + 1);
}

void TrnChunkBoxMarkSplit(TrnChunkBox* box, uint32_t a) {
  EDASSERTMSG(a < TRN_QUAD_SPLITTABLE, "TrnChunkBox");
  EDASSERTMSG(TrnChunkBoxNodeExists(box, a), "TrnChunkBox");
  // Counting a split twice would make the node count and signature lie.
  if (TrnChunkBoxIsSplit(box, a)) return;
  // The four children are bits 4a..4a+3: one nibble, a multiple of four.
  const uint32_t bit = 4 * a;
  box->data[1 + bit / 8] |= uint8_t(0xF << (bit % 8));
  // Mixes in the running node count, so the order of the splits matters as well as their set: from
  // the root, splitting 0 adds 4, then splitting 1 adds 65542. Unsigned arithmetic lets the sum
  // wrap.
  box->signature = int32_t(uint32_t(box->signature) + ((a ^ uint32_t(box->nodeCount + 3)) | (a << 16)));
  box->nodeCount += 3;
}

uint32_t TrnChunkBoxDeepestPresent(const TrnChunkBox* box, uint32_t a) {
  for (; a > 0; a = TrnQuadParent(a))
    if (TrnChunkBoxNodeExists(box, a)) return a;
  return 0;
}

void TrnChunkBoxBuildLeaves(TrnChunkBox* box) {
  GiveBackChain(box);
  ForgetLeaves(box);
  const TrnTable& table = TrnTableGet();
  // Depth-first with an explicit stack: at most three waiting siblings per level.
  uint16_t stack[4 * 6];
  uint32_t top = 0, prev = 0, inBlock = TRN_CHAIN_VALUES;
  stack[top++] = 0;
  while (top) {
    const uint32_t k = stack[--top];
    if (TrnChunkBoxIsSplit(box, k)) {
      const TrnQuadNode& q = table.quad[k];
      // Pushed last to first, so that childOrder[0] is popped next.
      for (uint32_t i = 4; i-- > 0;) stack[top++] = uint16_t(4 * k + 1 + q.childOrder[i]);
      continue;
    }
    if (box->leafCount < 4) {
      box->first[box->leafCount++] = uint16_t(k);
      continue;
    }
    // inBlock starts out full, so the fifth leaf takes the first block and leaf 21 the second.
    if (inBlock == TRN_CHAIN_VALUES) {
      const uint32_t b = TrnChainAlloc(box->pool, 1);
      if (prev) TrnChainAt(box->pool, prev)->next = b;
      else box->chainHead = b;
      prev = b;
      inBlock = 0;
    }
    TrnChainAt(box->pool, prev)->values[inBlock++] = uint16_t(k);
    ++box->leafCount;
  }
  TrnChunkBoxRewind(box);
}

void TrnChunkBoxRewind(TrnChunkBox* box) {
  box->leavesRead = 0;
  box->readCursor = box->chainHead;
}

// With 40 leaves the runs are 4, 16, 16 and 4. A run from the chain points into the pool's array,
// so it must be used before another allocation can move the blocks.
uint32_t TrnChunkBoxReadLeaves(TrnChunkBox* box, const uint16_t** leaves) {
  if (box->leavesRead >= box->leafCount) return 0;
  uint32_t n;
  if (box->leavesRead == 0) {
    n = box->leafCount < 4 ? box->leafCount : 4;
    *leaves = box->first;
  } else {
    const uint32_t left = uint32_t(box->leafCount - box->leavesRead);
    n = left < TRN_CHAIN_VALUES ? left : TRN_CHAIN_VALUES;
    const TrnChainBlock* block = TrnChainAt(box->pool, box->readCursor);
    *leaves = block->values;
    box->readCursor = block->next;
  }
  box->leavesRead = uint16_t(box->leavesRead + n);
  return n;
}

void TrnChunkBoxTakeOver(TrnChunkBox* box, TrnChunkBox* other) {
  MoveLeaves(box, other);
  box->nodeCount = other->nodeCount;
  box->signature = other->signature;
  // The bytes are copied and each box keeps its own data block, so both bintreeBits pointers stay
  // valid.
  memcpy(box->data, other->data, TRN_BOX_BYTES);
}

void TrnChunkBoxTakeBackLeaves(TrnChunkBox* box, TrnChunkBox* other) { MoveLeaves(box, other); }
