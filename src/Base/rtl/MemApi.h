#pragma once
// The heap (every allocation names its caller's file and line) and byte blocks.
#include "Base/rtl/BaseTypes.h"

// Flags of MemAlloc / MemRealloc.
constexpr uint32_t MEM_FLAG_INPLACE = 1;  // MemRealloc only: resize where the block lies or return null
constexpr uint32_t MEM_FLAG_ZERO = 2;     // MemAlloc, and MemRealloc of a null block: zero-fill

// Requests above this many bytes are programming errors.
constexpr size_t MEM_MAX_REQUEST = 0x7FFFFFFE;

void* MemAlloc(size_t size, uint32_t flags, const char* file, unsigned line);
void* MemRealloc(void* block, size_t size, uint32_t flags, const char* file, unsigned line);
void MemFree(void* block);
size_t MemSize(const void* block);
void* MemDup(const void* data, size_t size, uint32_t flags, const char* file, unsigned line);
void MemDelete(void* block);
[[noreturn]] void MemOutOfMemory(const char* file, unsigned line);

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
