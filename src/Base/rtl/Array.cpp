// Buffer management shared by every dynamic array, and the bit array.
#include "Base/rtl/ArrayApi.h"

// With g = 64, an empty array or a jump to at least max(2c, g) gets exactly n. Below g the
// capacity doubles, or becomes n if that is larger: c = 40, n = 41 gives 80. Otherwise one step is
// added (c = 200, n = 201 gives 264), or n is rounded up to a multiple of g (n = 300 gives 320).
uint32_t ArrayCalcGrowth(uint32_t n, uint32_t c, uint32_t* step) {
  // 64-bit arithmetic: 2c and c + g must not wrap for large arrays.
  uint64_t g = *step;
  uint64_t twice = uint64_t(c) * 2;
  uint64_t result;
  if (c == 0 || n >= (twice > g ? twice : g)) {
    result = n;
  } else if (n < g) {
    result = n <= twice ? twice : n;
  } else if (n >= c + g) {
    result = (uint64_t(n) + g - 1) / g * g;
  } else {
    // From 16 steps on, the stored step doubles too: c = 1024, n = 1025 sets it to 128 and returns
    // 1152.
    if (n >= 16 * g) {
      g *= 2;
      EDASSERT(g <= 0xFFFFFFFFu);
      *step = uint32_t(g);
    }
    result = c + g;
  }
  EDASSERTMSG(result <= 0xFFFFFFFFu, "array capacity overflow");
  return uint32_t(result);
}

// Null for size 0 leaves `block` allocated; ArrayResizeKeeping then frees it, since null differs
// from the old pointer.
void* ArrayRealloc(void* block, size_t bytes) {
  if (bytes == 0) return nullptr;
  if (block) {
    if (void* same = MEMREALLOC(block, bytes, MEM_FLAG_INPLACE)) return same;
  }
  return MEMALLOC(bytes, 0);
}

void* ArrayResizeKeeping(void* block, size_t bytes, size_t keepBytes) {
  void* moved = ArrayRealloc(block, bytes);
  if (moved != block) {
    if (moved) ArrayCopyBytes(moved, block, keepBytes);
    MemFree(block);
  }
  return moved;
}

void ArrayCopyBytes(void* dst, const void* src, size_t bytes) {
  if (!bytes) return;
  auto d = reinterpret_cast<uintptr_t>(dst), s = reinterpret_cast<uintptr_t>(src);
  EDASSERTMSG(d + bytes <= s || s + bytes <= d, "array copy between overlapping ranges");
  MemCopy(dst, src, bytes);
}

size_t ArrayBytes(size_t elemSize, uint32_t n) {
  size_t bytes = elemSize * n;
  EDASSERTMSG(n == 0 || bytes / n == elemSize, "array size overflow");
  return bytes;
}

void ArrayRawSetCapacity(ArrayRaw* a, size_t elemSize, uint32_t capacity, uint32_t count) {
  EDASSERT(count <= capacity);
  // Lowered before the resize, so the bytes kept never exceed the new block; a higher `count`
  // takes effect only afterwards, and its new elements stay unfilled.
  if (a->count > count) a->count = count;
  if (capacity != a->capacity) {
    a->data = ArrayResizeKeeping(a->data, ArrayBytes(elemSize, capacity), ArrayBytes(elemSize, a->count));
    a->capacity = capacity;
  }
  a->count = count;
}

void ArrayRawReserveFor(ArrayRaw* a, size_t elemSize, uint32_t count) {
  if (count <= a->capacity) return;
  ArrayRawSetCapacity(a, elemSize, ArrayCalcGrowth(count, a->capacity, &a->step), a->count);
}

void ArrayRawFree(ArrayRaw* a) {
  MemFree(a->data);
  a->data = nullptr;
  a->capacity = 0;
  a->count = 0;
}

void ArrayRawAttach(ArrayRaw* a, size_t elemSize, void* block, uint32_t count) {
  MemFree(a->data);
  // Rounds down to whole elements: 100 bytes of 16-byte elements make a capacity of 6.
  size_t capacity = block ? MemSize(block) / elemSize : 0;
  if (capacity > 0xFFFFFFFFu) capacity = 0xFFFFFFFFu;
  EDASSERT(count <= capacity);
  a->data = block;
  a->capacity = uint32_t(capacity);
  a->count = count;
}

static uint8_t* At(ArrayRaw* a, size_t elemSize, uint32_t i) {
  return static_cast<uint8_t*>(a->data) + elemSize * i;
}

void ArrayRawDeleteAt(ArrayRaw* a, size_t elemSize, uint32_t index) {
  EDASSERT(index < a->count);
  MemMove(At(a, elemSize, index), At(a, elemSize, index + 1), elemSize * (a->count - index - 1));
  --a->count;
}

void ArrayRawDeleteAtUnordered(ArrayRaw* a, size_t elemSize, uint32_t index) {
  EDASSERT(index < a->count);
  uint32_t last = --a->count;
  // The last element fills the hole, so order is lost; nothing is copied when the hole is the last
  // element itself.
  if (index != last) MemCopy(At(a, elemSize, index), At(a, elemSize, last), elemSize);
}

void ArrayRawMoveRange(ArrayRaw* a, size_t elemSize, uint32_t dst, uint32_t src, uint32_t n) {
  EDASSERT(dst <= a->count && n <= a->count - dst);
  EDASSERT(src <= a->count && n <= a->count - src);
  MemMove(At(a, elemSize, dst), At(a, elemSize, src), elemSize * n);
}

// The slot at `index` still holds old bytes afterwards; Array::Insert constructs over it without
// destroying them, as that element now lives one slot up.
void ArrayRawOpenGap(ArrayRaw* a, size_t elemSize, uint32_t index) {
  EDASSERT(index <= a->count && a->count < a->capacity);
  MemMove(At(a, elemSize, index + 1), At(a, elemSize, index), elemSize * (a->count - index));
  ++a->count;
}

// --- bit array ----------------------------------------------------------------

static void DropTrailingZeroWords(BitArray* bits) {
  uint32_t n = bits->Count();
  const uint32_t* w = bits->Data();
  while (n && w[n - 1] == 0) --n;
  bits->SetCount(n);
}

// Grows to n words; new words are zero whatever the array's own flags.
static void GrowZeroed(BitArray* bits, uint32_t n) {
  uint32_t old = bits->Count();
  if (n <= old) return;
  bits->GrowToCount(n);
  MemZero(bits->Data() + old, size_t(n - old) * 4);
}

void BitArrayAssign(BitArray* bits, const void* bytes, uint32_t byteCount) {
  uint32_t words = uint32_t((uint64_t(byteCount) + 3) / 4);
  // Emptied first so that GrowZeroed clears every word: 5 bytes take 2 words, and the 3 bytes not
  // copied must read as zero.
  bits->SetCount(0);
  GrowZeroed(bits, words);
  MemCopy(bits->Data(), bytes, byteCount);
  DropTrailingZeroWords(bits);
}

void BitArrayOr(BitArray* bits, const BitArray& other) {
  EDASSERT(bits != &other);
  GrowZeroed(bits, other.Count());
  uint32_t* w = bits->Data();
  for (uint32_t i = 0; i < other.Count(); ++i) w[i] |= other.Data()[i];
  DropTrailingZeroWords(bits);
}

// `invert` turns the search into one for clear bits. `firstMask` limits only the start word: a
// search from bit 40 passes word 1 and mask 0xFFFFFF00.
static uint32_t FindBit(const BitArray& bits, uint32_t startWord, uint32_t firstMask, uint32_t invert) {
  const uint32_t* w = bits.Data();
  uint32_t n = bits.Count();
  uint32_t mask = firstMask;
  for (uint32_t i = startWord; i < n; ++i, mask = 0xFFFFFFFF) {
    uint32_t hits = (w[i] ^ invert) & mask;
    if (hits) return i * 32 + uint32_t(__builtin_ctz(hits));
  }
  if (invert && startWord <= 0x7FFFFFF) {
    // Every bit past the stored words is clear.
    if (startWord >= n && firstMask) return startWord * 32 + uint32_t(__builtin_ctz(firstMask));
    // A start past the data gets here only with an empty mask, so the next word answers. Otherwise
    // no stored word matched and bit n * 32 does: 64 for two full words.
    uint32_t word = startWord >= n ? startWord + 1 : n;
    if (word <= 0x7FFFFFF) return word * 32;
  }
  return BIT_ARRAY_NONE;
}

uint32_t BitArrayFindSet(const BitArray& bits, uint32_t startWord, uint32_t firstMask) {
  return FindBit(bits, startWord, firstMask, 0);
}

uint32_t BitArrayFindClear(const BitArray& bits, uint32_t startWord, uint32_t firstMask) {
  return FindBit(bits, startWord, firstMask, 0xFFFFFFFF);
}

void BitArraySetRange(BitArray* bits, uint32_t pos, uint32_t width, uint32_t value) {
  EDASSERT(width >= 1 && width <= 32);
  EDASSERT(width == 32 || (value >> width) == 0);
  EDASSERT(uint64_t(pos) + width <= 0x100000000ull);
  uint32_t word = pos / 32, shift = pos % 32;
  // For a range ending at bit 0xFFFFFFFF the sum wraps to 0, and subtracting 1 wraps it back.
  uint32_t lastWord = (pos + width - 1) / 32;
  GrowZeroed(bits, lastWord + 1);
  uint32_t* w = bits->Data();
  // At most two words are touched, joined here as 64 bits: pos 30, width 4, value 11 contributes
  // 0xC0000000 to word 0 and 2 to word 1.
  uint64_t mask = ((uint64_t(1) << width) - 1) << shift;
  uint64_t pair = w[word] | (lastWord != word ? uint64_t(w[lastWord]) << 32 : 0);
  pair = (pair & ~mask) | (uint64_t(value) << shift);
  w[word] = uint32_t(pair);
  if (lastWord != word) w[lastWord] = uint32_t(pair >> 32);
  // Only a write to the final word can leave zero words at the end.
  if (lastWord + 1 == bits->Count()) DropTrailingZeroWords(bits);
}
