#pragma once
// Fixed-size block pools. Blocks come from chunks whose block count doubles
// (between max(1, 256 / size) and max(512, 32768 / size)); a free block holds
// the next free block in its first word. Blocks go back to the heap only when
// the pool is destroyed. Chunks are tagged with the pool's type name so the
// heap's reports name the pool by what it holds.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/BaseTypesApi.h"

#include <new>
#include <utility>

struct BlockPool {
  void* freeList = nullptr;
  void* chunks = nullptr;
  uint32_t lastChunkBlocks = 0;
};

// Blocks are spaced by the size rounded up to a pointer's alignment.
constexpr size_t BlockPoolStride(size_t blockSize) {
  return (blockSize + alignof(void*) - 1) & ~(alignof(void*) - 1);
}

void BlockPoolGrow(BlockPool* pool, size_t blockSize, const char* typeName);
void BlockPoolDestroy(BlockPool* pool);
// The bytes of the pool's chunks.
size_t BlockPoolBytes(const BlockPool* pool);

// A block of `blockSize` bytes, not cleared.
inline void* BlockPoolAlloc(BlockPool* pool, size_t blockSize, const char* typeName) {
  if (!pool->freeList) BlockPoolGrow(pool, blockSize, typeName);
  void* block = pool->freeList;
  pool->freeList = *static_cast<void**>(block);
  return block;
}
inline void BlockPoolFree(BlockPool* pool, void* block) {
  if (!block) return;
  *static_cast<void**>(block) = pool->freeList;
  pool->freeList = block;
}

// A pool of T records named by the type it holds.
template <typename T>
class TBlockPool {
  static_assert(alignof(T) <= 16, "pool blocks are 16-byte aligned at most");

 public:
  explicit TBlockPool(const char* typeName) : typeName_(typeName) {}
  ~TBlockPool() { BlockPoolDestroy(&pool_); }
  TBlockPool(const TBlockPool&) = delete;
  TBlockPool& operator=(const TBlockPool&) = delete;

  template <typename... Args>
  T* New(Args&&... args) {
    return new (BlockPoolAlloc(&pool_, sizeof(T), typeName_)) T(std::forward<Args>(args)...);
  }
  void Delete(T* record) {
    if (!record) return;
    record->~T();
    BlockPoolFree(&pool_, record);
  }
  BlockPool* Raw() { return &pool_; }

 private:
  BlockPool pool_;
  const char* typeName_;
};
