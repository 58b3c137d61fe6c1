#pragma once
// Dynamic array: data, capacity, count and growth step. The buffer code is
// shared by every element type (Array.cpp works on element sizes); the
// template adds types and element lifetimes on top. Elements are moved by
// byte copies, so an element type must not point into itself.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/MemApi.h"

#include <new>
#include <type_traits>

constexpr uint32_t ARRAY_DEFAULT_STEP = 64;
constexpr uint32_t ARRAY_FLAG_ZERO_FILL = 1;  // elements added by growing the count start zeroed

// The new capacity for `n` elements with capacity `c`; may double the step.
uint32_t ArrayCalcGrowth(uint32_t n, uint32_t c, uint32_t* step);
// Resizes `block` in place when it can, else allocates a new block (not
// filled: the caller copies and frees the old one). Size 0 returns null.
void* ArrayRealloc(void* block, size_t bytes);
// Resizes `block` to `bytes` through ArrayRealloc; when the block moves, its
// first `keepBytes` go to the new one and the old one is freed.
void* ArrayResizeKeeping(void* block, size_t bytes, size_t keepBytes);

struct ArrayRaw {
  void* data;
  uint32_t capacity;
  uint32_t count;
  uint32_t step;
  uint32_t flags;
};

void ArrayRawSetCapacity(ArrayRaw* a, size_t elemSize, uint32_t capacity, uint32_t count);
void ArrayRawReserveFor(ArrayRaw* a, size_t elemSize, uint32_t count);  // capacity by the growth rule
void ArrayRawFree(ArrayRaw* a);
void ArrayRawAttach(ArrayRaw* a, size_t elemSize, void* block, uint32_t count);
void ArrayRawDeleteAt(ArrayRaw* a, size_t elemSize, uint32_t index);
void ArrayRawDeleteAtUnordered(ArrayRaw* a, size_t elemSize, uint32_t index);
void ArrayRawMoveRange(ArrayRaw* a, size_t elemSize, uint32_t dst, uint32_t src, uint32_t n);
void ArrayRawOpenGap(ArrayRaw* a, size_t elemSize, uint32_t index);
// elemSize x n, checked for overflow.
size_t ArrayBytes(size_t elemSize, uint32_t n);
// Byte copy of non-overlapping ranges (overlap is a programming error).
void ArrayCopyBytes(void* dst, const void* src, size_t bytes);

// Types that may be moved by byte copies although they have their own copy.
template <typename T>
struct ArrayRelocatable : std::is_trivially_copyable<T> {};

template <typename T>
class Array {
  static_assert(ArrayRelocatable<T>::value, "element type must be movable by byte copies");
  static constexpr bool kTrivial = std::is_trivially_copyable_v<T>;

 public:
  explicit Array(uint32_t step = ARRAY_DEFAULT_STEP, uint32_t flags = 0) : raw_{nullptr, 0, 0, step, flags} {}
  // Fixed array of n elements (capacity = count = n).
  static Array Sized(uint32_t n, uint32_t step = ARRAY_DEFAULT_STEP, uint32_t flags = 0) {
    Array a(step, flags);
    a.GrowToCount(n);
    return a;
  }
  Array(const Array& o) : raw_{nullptr, 0, 0, o.raw_.step, o.raw_.flags} {
    if (o.raw_.count) {
      ArrayRawSetCapacity(&raw_, sizeof(T), o.raw_.count, 0);
      CopyConstruct(Data(), o.Data(), o.raw_.count);
      raw_.count = o.raw_.count;
    }
  }
  Array(Array&& o) noexcept : raw_(o.raw_) { o.raw_ = {nullptr, 0, 0, o.raw_.step, o.raw_.flags}; }
  Array& operator=(const Array& o) {
    if (this == &o) return *this;
    Destroy(0, raw_.count);
    raw_.count = 0;
    raw_.step = o.raw_.step;
    if (raw_.capacity < o.raw_.count) ArrayRawSetCapacity(&raw_, sizeof(T), o.raw_.count, 0);
    CopyConstruct(Data(), o.Data(), o.raw_.count);
    raw_.count = o.raw_.count;
    return *this;
  }
  Array& operator=(Array&& o) noexcept {
    if (this != &o) {
      FreeStorage();
      raw_ = o.raw_;
      o.raw_ = {nullptr, 0, 0, o.raw_.step, o.raw_.flags};
    }
    return *this;
  }
  ~Array() { FreeStorage(); }

  T* Data() { return static_cast<T*>(raw_.data); }
  const T* Data() const { return static_cast<const T*>(raw_.data); }
  uint32_t Count() const { return raw_.count; }
  uint32_t Capacity() const { return raw_.capacity; }
  uint32_t Step() const { return raw_.step; }
  bool IsEmpty() const { return raw_.count == 0; }
  T* begin() { return Data(); }
  T* end() { return Data() + raw_.count; }
  const T* begin() const { return Data(); }
  const T* end() const { return Data() + raw_.count; }

  T& operator[](uint32_t i) {
    EDASSERT(i < raw_.count);
    return Data()[i];
  }
  const T& operator[](uint32_t i) const {
    EDASSERT(i < raw_.count);
    return Data()[i];
  }
  T& Last() {
    EDASSERT(raw_.count);
    return Data()[raw_.count - 1];
  }

  // Appends an element; returns the new count.
  uint32_t Add(const T& value) {
    if (raw_.count == raw_.capacity) {
      T copy(value);  // the value may live in this array's buffer
      ArrayRawReserveFor(&raw_, sizeof(T), raw_.count + 1);
      new (Data() + raw_.count) T(static_cast<T&&>(copy));
    } else {
      new (Data() + raw_.count) T(value);
    }
    return ++raw_.count;
  }
  // Appends a value-initialised element and returns it.
  T* AddNew() {
    if (raw_.count == raw_.capacity) ArrayRawReserveFor(&raw_, sizeof(T), raw_.count + 1);
    return new (Data() + raw_.count++) T();
  }
  void Append(const T* values, uint32_t n) {
    if (!n) return;
    EDASSERT(values);
    uint32_t at = raw_.count;
    if (at + n > raw_.capacity) {
      EDASSERT(values + n <= Data() || values >= Data() + raw_.capacity);
      ArrayRawReserveFor(&raw_, sizeof(T), at + n);
    }
    CopyConstruct(Data() + at, values, n);
    raw_.count = at + n;
  }
  void Insert(uint32_t index, const T& value) {
    EDASSERT(index <= raw_.count);
    T copy(value);
    if (raw_.count == raw_.capacity) ArrayRawReserveFor(&raw_, sizeof(T), raw_.count + 1);
    ArrayRawOpenGap(&raw_, sizeof(T), index);
    new (Data() + index) T(static_cast<T&&>(copy));
  }
  T Pop() {
    EDASSERT(raw_.count);
    T* last = Data() + --raw_.count;
    T value(static_cast<T&&>(*last));
    last->~T();
    return value;
  }

  // Shrinks the count to n (n must not exceed it).
  void SetCount(uint32_t n) {
    EDASSERT(n <= raw_.count);
    Destroy(n, raw_.count);
    raw_.count = n;
  }
  // Resizes the buffer to exactly `capacity` elements; the count becomes n.
  void SetCapacity(uint32_t capacity, uint32_t n) {
    EDASSERT(n <= capacity);
    if (raw_.count > n) SetCount(n);
    uint32_t kept = raw_.count;
    ArrayRawSetCapacity(&raw_, sizeof(T), capacity, kept);
    ConstructNew(kept, n);
    raw_.count = n;
  }
  // Sets the count to n, growing the capacity by the growth rule when needed.
  void GrowToCount(uint32_t n) {
    if (n < raw_.count) return SetCount(n);
    if (n > raw_.capacity) ArrayRawReserveFor(&raw_, sizeof(T), n);
    ConstructNew(raw_.count, n);
    raw_.count = n;
  }
  // Capacity for at least n elements by the growth rule; the count stays.
  void Reserve(uint32_t n) {
    if (n > raw_.capacity) ArrayRawReserveFor(&raw_, sizeof(T), n);
  }

  void DeleteAt(uint32_t i) {
    EDASSERT(i < raw_.count);
    Data()[i].~T();
    ArrayRawDeleteAt(&raw_, sizeof(T), i);
  }
  void DeleteAtUnordered(uint32_t i) {
    EDASSERT(i < raw_.count);
    Data()[i].~T();
    ArrayRawDeleteAtUnordered(&raw_, sizeof(T), i);
  }
  void MoveRange(uint32_t dst, uint32_t src, uint32_t n) {
    static_assert(kTrivial, "MoveRange overwrites elements bytewise");
    ArrayRawMoveRange(&raw_, sizeof(T), dst, src, n);
  }
  void ZeroRange(uint32_t index, uint32_t n) {
    static_assert(kTrivial, "ZeroRange overwrites elements bytewise");
    EDASSERT(index <= raw_.count && n <= raw_.count - index);
    MemZero(Data() + index, size_t(n) * sizeof(T));
  }
  // Takes ownership of a heap block holding `count` elements.
  void Attach(void* block, uint32_t count) {
    FreeStorage();
    ArrayRawAttach(&raw_, sizeof(T), block, count);
  }
  // Gives up the buffer to the caller (who frees it with MemFree).
  T* Detach() {
    T* data = Data();
    raw_.data = nullptr;
    raw_.capacity = raw_.count = 0;
    return data;
  }
  void FreeStorage() {
    Destroy(0, raw_.count);
    ArrayRawFree(&raw_);
  }

  ArrayRaw* Raw() { return &raw_; }

 private:
  static void CopyConstruct(T* dst, const T* src, uint32_t n) {
    if constexpr (kTrivial) {
      ArrayCopyBytes(dst, src, size_t(n) * sizeof(T));
    } else {
      EDASSERT(n == 0 || dst + n <= src || src + n <= dst);
      for (uint32_t i = 0; i < n; ++i) new (dst + i) T(src[i]);
    }
  }
  void Destroy(uint32_t from, uint32_t to) {
    if constexpr (!std::is_trivially_destructible_v<T>) {
      for (uint32_t i = from; i < to; ++i) Data()[i].~T();
    }
  }
  void ConstructNew(uint32_t from, uint32_t to) {
    if (from >= to) return;
    if constexpr (kTrivial) {
      if (raw_.flags & ARRAY_FLAG_ZERO_FILL) MemZero(Data() + from, size_t(to - from) * sizeof(T));
    } else {
      for (uint32_t i = from; i < to; ++i) new (Data() + i) T();
    }
  }

  ArrayRaw raw_;
};

template <typename T>
struct ArrayRelocatable<Array<T>> : std::true_type {};

// Copies n elements between ranges that must not overlap.
template <typename T>
void ArrayCopy(T* dst, const T* src, uint32_t n) {
  if constexpr (std::is_trivially_copyable_v<T>) {
    ArrayCopyBytes(dst, src, size_t(n) * sizeof(T));
  } else {
    EDASSERT(n == 0 || dst + n <= src || src + n <= dst);
    for (uint32_t i = 0; i < n; ++i) dst[i] = src[i];
  }
}

// --- bit array: bit i is bit (i mod 32) of word i / 32; trailing zero words
// are dropped after every change -------------------------------------------

using BitArray = Array<uint32_t>;
constexpr uint32_t BIT_ARRAY_NONE = 0xFFFFFFFF;

void BitArrayAssign(BitArray* bits, const void* bytes, uint32_t byteCount);
void BitArrayOr(BitArray* bits, const BitArray& other);
uint32_t BitArrayFindSet(const BitArray& bits, uint32_t startWord, uint32_t firstMask);
uint32_t BitArrayFindClear(const BitArray& bits, uint32_t startWord, uint32_t firstMask);
void BitArraySetRange(BitArray* bits, uint32_t pos, uint32_t width, uint32_t value);
