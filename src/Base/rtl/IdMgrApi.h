#pragma once
// Id manager: objects indexed by small integer ids. Freed ids are reused last
// in, first out. By default the first id handed out is 0; owners that use 0
// as "none" construct with IDMGR_FLAG_RESERVE_ZERO, which keeps slot 0 empty
// for good, so ids start at 1 and Get(0) is null.
#include "Base/rtl/ArrayApi.h"

#include <mutex>

constexpr uint32_t IDMGR_FLAG_RESERVE_ZERO = 1;
constexpr uint32_t IDMGR_FLAG_LOCKED = 2;  // every operation takes the manager's lock

struct IdMgrRaw {
  Array<void*> slots;
  Array<uint32_t> freed;
  uint32_t flags = 0;
  std::mutex lock;
};

void IdMgrRawInit(IdMgrRaw* m, uint32_t flags);
uint32_t IdMgrRawNew(IdMgrRaw* m, void* object);
void* IdMgrRawGet(IdMgrRaw* m, uint32_t id);
void* IdMgrRawFind(IdMgrRaw* m, uint32_t id);
void* IdMgrRawFree(IdMgrRaw* m, uint32_t id);
uint32_t IdMgrRawSlotCount(IdMgrRaw* m);
uint32_t IdMgrRawSlotCapacity(IdMgrRaw* m);
void IdMgrRawReserve(IdMgrRaw* m, uint32_t count);

template <typename T>
class IdMgr {
 public:
  explicit IdMgr(uint32_t flags = 0) { IdMgrRawInit(&raw_, flags); }
  IdMgr(const IdMgr&) = delete;
  IdMgr& operator=(const IdMgr&) = delete;

  // Stores a non-null object and returns its id.
  uint32_t New(T* object) { return IdMgrRawNew(&raw_, object); }
  // The id must be below the slot count and, unless it is 0, in use.
  T* Get(uint32_t id) { return static_cast<T*>(IdMgrRawGet(&raw_, id)); }
  // For ids from outside: null when the id is out of range or not in use.
  T* Find(uint32_t id) { return static_cast<T*>(IdMgrRawFind(&raw_, id)); }
  // The id must be in use; returns the object it held.
  T* Free(uint32_t id) { return static_cast<T*>(IdMgrRawFree(&raw_, id)); }
  uint32_t SlotCount() { return IdMgrRawSlotCount(&raw_); }
  // The ids the table has room for before it grows.
  uint32_t SlotCapacity() { return IdMgrRawSlotCapacity(&raw_); }
  // Room for `count` ids in use at once (reserved id 0 included), so that
  // handing them out and freeing them costs no heap call.
  void Reserve(uint32_t count) { IdMgrRawReserve(&raw_, count); }

 private:
  IdMgrRaw raw_;
};
