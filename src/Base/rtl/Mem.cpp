// Byte-block operations. The C library's versions are already word-wise and
// vectorised; these add the system's result conventions.
#include "Base/rtl/MemApi.h"

#include <cstring>

int MemCmp(const void* a, const void* b, size_t count) {
  int r = count ? memcmp(a, b, count) : 0;
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

size_t MemCopy(void* dest, const void* src, size_t count) {
  if (count) memcpy(dest, src, count);
  return count;
}

void MemMove(void* dest, const void* src, size_t count) {
  if (count) memmove(dest, src, count);
}

void MemFill(void* dest, uint8_t value, size_t count) {
  if (count) memset(dest, value, count);
}

void MemZero(void* dest, size_t count) {
  if (count) memset(dest, 0, count);
}

void MemWipe(void* dest, size_t count) {
  if (!count) return;
  memset(dest, 0, count);
  // The barrier claims to read the block through dest, so the stores above
  // cannot be proven dead, while the memset keeps its full speed.
  __asm__ __volatile__("" : : "r"(dest) : "memory");
}
