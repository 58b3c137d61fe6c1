/*
 * Maps small integer ids to object pointers: the id is the index into the slot array, and a null
 * slot is free or reserved. Freed ids wait on a stack that is drained before the array grows. Init
 * runs first, without the lock, since it sets the flags each later call's guard reads.
 */
#include "Base/rtl/IdMgrApi.h"

namespace {
// Takes the manager's lock when it has one.
class Guard {
 public:
  explicit Guard(IdMgrRaw* m) : m_(m->flags & IDMGR_FLAG_LOCKED ? m : nullptr) {
    if (m_) m_->lock.lock();
  }
  ~Guard() {
    if (m_) m_->lock.unlock();
  }

 private:
  IdMgrRaw* m_;
};
}  // namespace

void IdMgrRawInit(IdMgrRaw* m, uint32_t flags) {
  m->flags = flags;
  if (flags & IDMGR_FLAG_RESERVE_ZERO) m->slots.Add(nullptr);
}

uint32_t IdMgrRawNew(IdMgrRaw* m, void* object) {
  EDASSERT(object);
  Guard guard(m);
  if (m->freed.Count()) {
    uint32_t id = m->freed.Pop();
    m->slots[id] = object;
    return id;
  }
  // Add yields the new count: the first object gets id 0, or 1 if Init filled slot 0.
  const uint32_t id = m->slots.Add(object) - 1;
  // Room to free every slot, made as the slots grow: freeing an id then
  // never costs a heap call.
  m->freed.Reserve(m->slots.Capacity());
  return id;
}

void* IdMgrRawGet(IdMgrRaw* m, uint32_t id) {
  Guard guard(m);
  EDASSERTMSG(id < m->slots.Count(), "id out of range");
  void* object = m->slots[id];
  EDASSERTMSG(id == 0 || object, "id not in use");
  return object;
}

void* IdMgrRawFind(IdMgrRaw* m, uint32_t id) {
  Guard guard(m);
  return id < m->slots.Count() ? m->slots[id] : nullptr;
}

void* IdMgrRawFree(IdMgrRaw* m, uint32_t id) {
  Guard guard(m);
  EDASSERTMSG(id < m->slots.Count(), "id out of range");
  void* object = m->slots[id];
  EDASSERTMSG(object, "id not in use");
  // The null makes a second free of this id trip the assertion above, before the id could be
  // stacked twice.
  m->slots[id] = nullptr;
  m->freed.Add(id);
  return object;
}

void IdMgrRawReserve(IdMgrRaw* m, uint32_t count) {
  Guard guard(m);
  m->slots.Reserve(count);
  m->freed.Reserve(m->slots.Capacity());
}

uint32_t IdMgrRawSlotCount(IdMgrRaw* m) {
  Guard guard(m);
  return m->slots.Count();
}

uint32_t IdMgrRawSlotCapacity(IdMgrRaw* m) {
  Guard guard(m);
  return m->slots.Capacity();
}
