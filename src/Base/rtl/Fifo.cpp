// Ring queue buffer: growth keeps the elements in order even when they wrap
// around the end of the old buffer.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/FifoApi.h"

// Sizes, resizes and frees the untyped ring buffer. A grow request passes through the growth rule,
// which may store a step of 64, and then the resize, which first drops the oldest elements beyond
// the keep limit. Growing moves only a wrapped tail; shrinking copies the elements to the start of
// a new block.
uint32_t FifoCalcGrowth(uint32_t r, uint32_t c, uint32_t* step) {
  uint64_t g = *step, twice = uint64_t(c) * 2, result;
  if (c == 0 || r >= (twice > g ? twice : g)) {
    result = r;
  } else if (g == 0 && r < 64) {
    result = twice;
  } else {
    if (g == 0) *step = uint32_t(g = 64);
    result = c + g;
    // With c 100, step 16 and r 150, one step gives only 116, so r is rounded up to 160.
    if (result < r) result = (uint64_t(r) + g - 1) / g * g;
  }
  EDASSERTMSG(result <= 0xFFFFFFFFu, "ring queue capacity overflow");
  return uint32_t(result);
}

void FifoRawSetCapacity(FifoRaw* f, size_t elemSize, uint32_t capacity, uint32_t keep) {
  if (f->count > keep) {
    // Drop the oldest.
    uint32_t drop = f->count - keep;
    // The sum is 64-bit so that it cannot wrap before the modulo.
    f->read = uint32_t((uint64_t(f->read) + drop) % f->capacity);
    f->count = keep;
  }
  EDASSERTMSG(f->count <= capacity, "ring queue capacity below its count");
  if (f->count == 0) f->read = 0;
  uint32_t old = f->capacity;
  if (capacity == old) return;
  uint8_t* data = f->data;
  if (capacity > old) {
    auto* block = static_cast<uint8_t*>(
        ArrayResizeKeeping(data, ArrayBytes(elemSize, capacity), ArrayBytes(elemSize, old)));
    if (f->read + f->count > old) {
      // The elements wrap: move the part from the read position to the old
      // end up to the new end.
      uint32_t tail = old - f->read;
      // Source and target can overlap: growing 8 to 10 with read 3 moves slots 3-7 to 5-9.
      MemMove(block + ArrayBytes(elemSize, capacity - tail), block + ArrayBytes(elemSize, f->read),
              ArrayBytes(elemSize, tail));
      f->read = capacity - tail;
    }
    f->data = block;
  } else {
    auto* block = capacity ? static_cast<uint8_t*>(MEMALLOC(ArrayBytes(elemSize, capacity), 0)) : nullptr;
    // Elements up to the old end; the rest wrapped to slot 0.
    uint32_t first = f->count < old - f->read ? f->count : old - f->read;
    MemCopy(block, data + ArrayBytes(elemSize, f->read), ArrayBytes(elemSize, first));
    MemCopy(block + ArrayBytes(elemSize, first), data, ArrayBytes(elemSize, f->count - first));
    MemFree(data);
    f->data = block;
    f->read = 0;
  }
  f->capacity = capacity;
}

void FifoRawGrowFor(FifoRaw* f, size_t elemSize, uint32_t count) {
  if (count <= f->capacity) return;
  FifoRawSetCapacity(f, elemSize, FifoCalcGrowth(count, f->capacity, &f->step), f->count);
}

void FifoRawFree(FifoRaw* f) {
  MemFree(f->data);
  f->data = nullptr;
  // The step survives, so a reused queue grows as before.
  f->capacity = f->read = f->count = 0;
}
