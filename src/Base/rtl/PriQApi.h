#pragma once
// Priority queue: a binary heap of item pointers (children of slot i are
// 2i + 1 and 2i + 2). Items embed a PriQLink at an offset set once; the link
// names the owning queue and the item's slot, so an item can be removed or
// re-sorted in place. The order is the instance's: "comes before".
#include "Base/rtl/ArrayApi.h"

constexpr uint32_t PRIQ_OFFSET_UNSET = 0xDDDDDDDD;

struct PriQRaw;
struct PriQLink {
  PriQRaw* owner = nullptr;  // null while the item is in no queue
  uint32_t slot = 0;
};

using PriQBefore = bool (*)(const void* a, const void* b);

struct PriQRaw {
  Array<void*> items{64};
  uint32_t offset = PRIQ_OFFSET_UNSET;
  PriQBefore before = nullptr;
  // When set, an item sinks past a child while this holds for (child, item)
  // instead of `before`: a queue can let an item sink below equal children.
  PriQBefore sinkPast = nullptr;
};

void PriQRawSetOffset(PriQRaw* q, uint32_t offset);
void PriQRawAdd(PriQRaw* q, void* item);
void* PriQRawRemove(PriQRaw* q, uint32_t slot);
void PriQRawUpdate(PriQRaw* q, void* item);
void PriQRawClear(PriQRaw* q);

inline PriQLink* PriQRawLinkOf(const PriQRaw* q, const void* item) {
  return reinterpret_cast<PriQLink*>(reinterpret_cast<uintptr_t>(item) + q->offset);
}

// Millisecond due times compared by the sign of their difference, so the
// order survives the clock's wrap-around.
inline bool PriQTimeBefore(uint32_t a, uint32_t b) { return int32_t(a - b) < 0; }

#define PRIQ_LINK_OFFSET(Type, member) static_cast<uint32_t>(offsetof(Type, member))

// `Before(const T&, const T&)`: whether the first item is served first.
// `SinkPast(child, item)`, when given, decides whether a sinking item swaps
// with its chosen child (by default: `Before(child, item)`).
template <typename T, bool (*Before)(const T&, const T&), bool (*SinkPast)(const T&, const T&) = nullptr>
class PriQ {
 public:
  PriQ() {
    raw_.before = &Thunk;
    if constexpr (SinkPast != nullptr) raw_.sinkPast = &SinkThunk;
  }
  explicit PriQ(uint32_t offset) : PriQ() { SetOffset(offset); }
  ~PriQ() { Clear(); }
  PriQ(const PriQ&) = delete;
  PriQ& operator=(const PriQ&) = delete;

  void SetOffset(uint32_t offset) { PriQRawSetOffset(&raw_, offset); }
  void Add(T* item) { PriQRawAdd(&raw_, item); }
  T* Top() const { return raw_.items.Count() ? static_cast<T*>(raw_.items.Data()[0]) : nullptr; }
  T* RemoveTop() { return static_cast<T*>(PriQRawRemove(&raw_, 0)); }
  T* RemoveAt(uint32_t slot) { return static_cast<T*>(PriQRawRemove(&raw_, slot)); }
  void Remove(T* item) {
    PriQLink* link = PriQRawLinkOf(&raw_, item);
    EDASSERTMSG(link->owner == &raw_, "item is not in this queue");
    PriQRawRemove(&raw_, link->slot);
  }
  // Re-sorts an item after its keys changed.
  void Update(T* item) { PriQRawUpdate(&raw_, item); }
  bool Contains(const T* item) const { return PriQRawLinkOf(&raw_, item)->owner == &raw_; }
  T* At(uint32_t slot) const { return static_cast<T*>(raw_.items[slot]); }
  uint32_t Count() const { return raw_.items.Count(); }
  // Takes every item out of the queue.
  void Clear() { PriQRawClear(&raw_); }
  // Room for n items: adding up to that many takes nothing from the heap.
  void Reserve(uint32_t n) { raw_.items.Reserve(n); }

 private:
  static bool Thunk(const void* a, const void* b) {
    return Before(*static_cast<const T*>(a), *static_cast<const T*>(b));
  }
  static bool SinkThunk(const void* a, const void* b) {
    if constexpr (SinkPast != nullptr) return SinkPast(*static_cast<const T*>(a), *static_cast<const T*>(b));
    return false;
  }
  PriQRaw raw_;
};
