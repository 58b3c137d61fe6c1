#pragma once
// Ring queue: elements leave in the order in which they came. The buffer code
// works on element sizes (Fifo.cpp); the template adds the type.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/BaseTypesApi.h"

#include <type_traits>

struct FifoRaw {
  uint8_t* data;
  uint32_t capacity;
  uint32_t read;   // index of the oldest element
  uint32_t count;
  uint32_t step;   // 0 until the queue first grows past 64 elements
};

// The new capacity for `r` elements with capacity `c`; may store a step of 64.
uint32_t FifoCalcGrowth(uint32_t r, uint32_t c, uint32_t* step);
// Keeps at most `keep` elements (dropping the oldest) and resizes to `capacity`.
void FifoRawSetCapacity(FifoRaw* f, size_t elemSize, uint32_t capacity, uint32_t keep);
void FifoRawGrowFor(FifoRaw* f, size_t elemSize, uint32_t count);
void FifoRawFree(FifoRaw* f);

template <typename T>
class Fifo {
  static_assert(std::is_trivially_copyable_v<T>, "ring elements are moved by byte copies");

 public:
  explicit Fifo(uint32_t step = 0) : raw_{nullptr, 0, 0, 0, step} {}
  ~Fifo() { FifoRawFree(&raw_); }
  Fifo(const Fifo&) = delete;
  Fifo& operator=(const Fifo&) = delete;

  void Push(const T& value) {
    T copy = value;
    if (raw_.count == raw_.capacity) FifoRawGrowFor(&raw_, sizeof(T), raw_.count + 1);
    uint32_t at = raw_.read + raw_.count;
    if (at >= raw_.capacity) at -= raw_.capacity;
    Slots()[at] = copy;
    ++raw_.count;
  }
  T Pop() {
    EDASSERTMSG(raw_.count, "pop from an empty ring queue");
    T value = Slots()[raw_.read];
    if (++raw_.read == raw_.capacity) raw_.read = 0;
    if (--raw_.count == 0) raw_.read = 0;
    return value;
  }
  // The oldest element, or null when the queue is empty.
  T* Peek() { return raw_.count ? Slots() + raw_.read : nullptr; }
  // Element i from the oldest (0) on.
  T& At(uint32_t i) {
    EDASSERT(i < raw_.count);
    uint32_t at = raw_.read + i;
    if (at >= raw_.capacity) at -= raw_.capacity;
    return Slots()[at];
  }
  uint32_t Count() const { return raw_.count; }
  uint32_t Capacity() const { return raw_.capacity; }
  uint32_t Step() const { return raw_.step; }
  void SetCapacity(uint32_t capacity, uint32_t keep) { FifoRawSetCapacity(&raw_, sizeof(T), capacity, keep); }
  void Clear() { raw_.count = raw_.read = 0; }

  FifoRaw* Raw() { return &raw_; }

 private:
  T* Slots() { return reinterpret_cast<T*>(raw_.data); }
  FifoRaw raw_;
};
