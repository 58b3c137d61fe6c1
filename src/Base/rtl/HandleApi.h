#pragma once
// Typed handles. A module hands its objects to other modules only as handle
// records; it turns a handle back into its object with HandleGetObject and its
// own four-character access key, so a handle of another type, or one already
// closed, stops the program at once instead of corrupting memory.
#include "Base/rtl/BaseTypesApi.h"

#include <atomic>

// Base of every object held by handles: a reference count that only changes
// by atomic additions; the release that takes it from 1 to 0 deletes the object.
class CHandleObject {
 public:
  CHandleObject() = default;
  CHandleObject(const CHandleObject&) = delete;
  CHandleObject& operator=(const CHandleObject&) = delete;
  virtual ~CHandleObject();  // the count must be 0

  void AddRef() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
  void Release();
  int32_t RefCount() const { return m_refCount.load(std::memory_order_relaxed); }

 private:
  std::atomic<int32_t> m_refCount{0};
};

struct HandleRec;
using HandleCloseHook = void (*)(HandleRec* rec);
using HandleDuplicateHook = void (*)(HandleRec* rec, HandleRec* duplicate);

// The value of every handle type. A free record has a null object, key
// 0xFFFFFFFF and links to the next free record in place of its type name.
struct HandleRec {
  CHandleObject* object;
  union {
    const char* typeName;
    HandleRec* nextFree;
  };
  uint32_t accessKey;  // 0: the handle accepts any key
  HandleCloseHook closeHook;
  HandleDuplicateHook duplicateHook;
};

// Every handle type is a HandleRec* (using HFile = HandleRec*): the access key,
// checked at every lookup, is what tells the types apart.

// Packs up to four characters into an access key, the first in the most
// significant byte: HandleKey("file") == 0x66696C65, HandleKey("cmd") == 0x00636D64.
template <size_t N>
constexpr uint32_t HandleKey(const char (&text)[N]) {
  static_assert(N >= 2 && N <= 5, "an access key has one to four characters");
  uint32_t key = 0;
  for (size_t i = 0; i + 1 < N; ++i) key = (key << 8) | uint8_t(text[i]);
  return key;
}

// Takes one reference on the object and returns a new handle to it.
HandleRec* HandleCreate(CHandleObject* object, const char* typeName, uint32_t accessKey,
                        HandleCloseHook closeHook = nullptr,
                        HandleDuplicateHook duplicateHook = nullptr);

// The handle's object; null for a null handle. A closed handle, or a key that
// differs from the record's non-zero key, is a fatal assertion.
CHandleObject* HandleGetObject(const HandleRec* handle, uint32_t accessKey);

// A second handle to the same object (one more reference); then calls the
// duplicate hook, if any, with the old record and the new handle.
HandleRec* HandleDuplicate(HandleRec* handle);

// Frees the record and drops its reference; the object is deleted with its
// last reference. A null or closed handle is a fatal assertion.
void HandleClose(HandleRec* handle);

inline void HandleCloseSafe(HandleRec* handle) {
  if (handle) HandleClose(handle);
}

// Closes the handle a slot holds, if it holds one, and clears the slot.
inline void HandleReleaseIfSet(HandleRec** slot) {
  if (*slot) {
    HandleClose(*slot);
    *slot = nullptr;
  }
}

// Test seam: the record pool's chunk count and live handle count.
void HandleTestGetPool(uint32_t* chunks, uint32_t* live);
// Test seam: how many live handles each type name has (the names as given
// to HandleCreate, the same pointer for a type), at most `max` types, in
// no particular order; the number of types written.
struct HandleTypeCount {
  const char* typeName;
  uint32_t count;
};
uint32_t HandleTestCountTypes(HandleTypeCount* out, uint32_t max);
// Test seam: the records that new handles come from next, and those closed
// since the lists last swapped.
void HandleTestGetFreeCounts(uint32_t* next, uint32_t* recent);
