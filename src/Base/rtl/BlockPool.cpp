#include "Base/rtl/BlockPoolApi.h"
#include "Base/rtl/MemApi.h"

namespace {
// A chunk is this header followed by its blocks; the header keeps the blocks
// 16-byte aligned.
struct ChunkHeader {
  ChunkHeader* next;
  uint64_t pad;
};
}  // namespace

void BlockPoolGrow(BlockPool* pool, size_t blockSize, const char* typeName) {
  EDASSERTMSG(blockSize >= sizeof(void*), "pool blocks must hold a pointer");
  size_t stride = BlockPoolStride(blockSize);
  size_t lo = 256 / stride > 1 ? 256 / stride : 1;
  size_t hi = 32768 / stride > 512 ? 32768 / stride : 512;
  size_t n = size_t(pool->lastChunkBlocks) * 2;
  if (n < lo) n = lo;
  else if (n > hi) n = hi;
  EDASSERTMSG(stride <= (MEM_MAX_REQUEST - sizeof(ChunkHeader)) / n, "pool chunk too large");

  auto* chunk = static_cast<ChunkHeader*>(MemAlloc(stride * n + sizeof(ChunkHeader), 0, typeName, 0));
  chunk->next = static_cast<ChunkHeader*>(pool->chunks);
  pool->chunks = chunk;
  pool->lastChunkBlocks = uint32_t(n);

  // Each block points to the one below it; the first to the former head, and
  // the last becomes the head, so blocks are handed out from the top down.
  auto* blocks = reinterpret_cast<uint8_t*>(chunk + 1);
  void* below = pool->freeList;
  for (size_t i = 0; i < n; ++i) {
    void* block = blocks + i * stride;
    *static_cast<void**>(block) = below;
    below = block;
  }
  pool->freeList = below;
}

size_t BlockPoolBytes(const BlockPool* pool) {
  size_t bytes = 0;
  for (auto* chunk = static_cast<const ChunkHeader*>(pool->chunks); chunk; chunk = chunk->next) bytes += MemSize(chunk);
  return bytes;
}

void BlockPoolDestroy(BlockPool* pool) {
  for (auto* chunk = static_cast<ChunkHeader*>(pool->chunks); chunk;) {
    ChunkHeader* next = chunk->next;
    MemFree(chunk);
    chunk = next;
  }
  pool->freeList = nullptr;
  pool->chunks = nullptr;
  pool->lastChunkBlocks = 0;
}
