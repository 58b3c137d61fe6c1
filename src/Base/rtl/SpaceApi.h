#pragma once
// Process-wide store of reusable memory blocks for modules that keep needing
// large temporary buffers. A freed block of up to 64 KB is kept for the next
// request (the largest free block is handed out first); larger blocks go back
// to the heap at once. Any thread may use the store.
#include "Base/rtl/BaseTypesApi.h"

constexpr size_t SPACE_REUSE_LIMIT = 65536;

// A block of at least `size` bytes (not 0). With `zero`, the first `size`
// bytes are zeroed; otherwise the contents are undefined.
void* SpaceAlloc(size_t size, bool zero);
// Gives a block back. An address the store did not hand out, or one already
// given back, is a fatal assertion.
void SpaceFree(void* data);

// Test seams: the number of blocks the store knows and how many of them are
// free; and a reset that returns every free block to the heap (every block
// must be free).
size_t SpaceTestBlockCount();
size_t SpaceTestFreeCount();
void SpaceTestReset();
