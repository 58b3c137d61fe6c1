#pragma once
// The heap (every allocation names its caller's file and line) and byte blocks.
#include "Base/rtl/BaseTypesApi.h"

#include <atomic>
#include <cstdlib>

// Flags of MemAlloc / MemRealloc.
constexpr uint32_t MEM_FLAG_INPLACE = 1;  // MemRealloc only: resize where the block lies or return null
constexpr uint32_t MEM_FLAG_ZERO = 2;     // MemAlloc, and MemRealloc of a null block: zero-fill

// Requests above this many bytes are programming errors.
constexpr size_t MEM_MAX_REQUEST = 0x7FFFFFFE;

void* MemRealloc(void* block, size_t size, uint32_t flags, const char* file, unsigned line);
size_t MemSize(const void* block);
void* MemDup(const void* data, size_t size, uint32_t flags, const char* file, unsigned line);
[[noreturn]] void MemOutOfMemory(const char* file, unsigned line);

// Everything MemAlloc does beyond a plain successful malloc: flags, the size
// limit, size 0, injected failures and the out-of-memory report.
void* MemAllocSlow(size_t size, uint32_t flags, const char* file, unsigned line);

// Set while a test seam (injected failures, the call counter) is armed; the
// inline paths then step aside to the out-of-line ones.
extern std::atomic<bool> g_memTestArmed;

// The common case (no flags, a size from 1 to the limit, no test seam armed)
// is one inline test in front of malloc, so the wrapper costs what malloc does.
inline void* MemAlloc(size_t size, uint32_t flags, const char* file, unsigned line) {
  if (__builtin_expect(flags == 0 && size - 1 < MEM_MAX_REQUEST &&
                           !g_memTestArmed.load(std::memory_order_relaxed), 1)) {
    if (void* block = malloc(size)) return block;
    MemOutOfMemory(file, line);
  }
  return MemAllocSlow(size, flags, file, line);
}
// The allocation operator's name for the same operation.
inline void* MemAllocAt(size_t size, uint32_t flags, const char* file, unsigned line) {
  return MemAlloc(size, flags, file, line);
}

// The out-of-line free, taken while a test seam is armed.
void MemFreeSlow(void* block);

// Null does nothing. MemDelete is the release routine handed to code that
// frees memory it got from this heap.
inline void MemFree(void* block) {
  if (__builtin_expect(g_memTestArmed.load(std::memory_order_relaxed), 0)) return MemFreeSlow(block);
  free(block);
}
inline void MemDelete(void* block) { MemFree(block); }

struct MemStatus {
  uint32_t totalPhysMb;
  uint32_t availPhysMb;
  uint32_t totalPageFileMb;
  uint32_t availPageFileMb;
  uint32_t totalVirtualMb;
  uint32_t availVirtualMb;
  uint32_t memoryLoadPercent;
};
void MemSystemStatus(MemStatus* status);

// Test seams: fail the next `count` allocations as if the heap were exhausted,
// and re-arm the once-only out-of-memory guard.
void MemTestFailNextAllocs(int count);
void MemTestResetOutOfMemoryGuard();

// Test seam: counts the calls of MemAlloc, MemRealloc and MemFree (of a block,
// not of null) between start and stop, made on the starting thread or, with
// allThreads, on any thread. A MemRealloc of null counts as an allocation.
struct MemTestCounts {
  uint64_t allocs;
  uint64_t reallocs;
  uint64_t frees;
};
void MemTestCountStart(bool allThreads);
MemTestCounts MemTestCountStop();

// Test seam: `watch` is shown every block MemFree is given (not null), with
// its usable size, just before the C runtime gets it back, on the freeing
// thread, one call at a time; null stops it, after any call in progress has
// returned. What a freed block still holds is visible there.
using MemFreeWatchFn = void (*)(const void* block, size_t size, void* user);
void MemTestWatchFrees(MemFreeWatchFn watch, void* user);

// Allocation with the caller's file and line.
#if defined(__FILE_NAME__)
#define XQ_SOURCE_NAME __FILE_NAME__
#else
#define XQ_SOURCE_NAME __FILE__
#endif
#define MEMALLOC(size, flags) MemAlloc((size), (flags), XQ_SOURCE_NAME, __LINE__)
#define MEMREALLOC(block, size, flags) MemRealloc((block), (size), (flags), XQ_SOURCE_NAME, __LINE__)
#define MEMDUP(data, size, flags) MemDup((data), (size), (flags), XQ_SOURCE_NAME, __LINE__)
#define MEMNEW(T) static_cast<T*>(MemAlloc(sizeof(T), MEM_FLAG_ZERO, XQ_SOURCE_NAME, __LINE__))

// Byte blocks.
int MemCmp(const void* a, const void* b, size_t count);           // -1, 0, 1 as unsigned bytes
size_t MemCopy(void* dest, const void* src, size_t count);        // no overlap; returns count
void MemMove(void* dest, const void* src, size_t count);          // overlap allowed
void MemFill(void* dest, uint8_t value, size_t count);
void MemZero(void* dest, size_t count);
// Zeroes a block that held a secret. Unlike MemZero, the stores stay even
// when the block is freed or goes out of scope right after: the optimiser
// may drop a plain memset there as dead.
void MemWipe(void* dest, size_t count);
