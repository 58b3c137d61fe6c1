// Handle records come from a process-wide pool of 256-record chunks with two
// free lists. Closed records go on the current list while new handles come
// from the other one, so a record is reused only after the other list runs
// dry: a stale handle keeps pointing at a cleared record for a while and is
// caught by the null-object check.
//
// Chunks are kept until process exit, not freed when the live count drops to
// 0: freeing them would turn the closed-handle check into a use of freed
// memory whenever the last handle of the process is the one misused.
#include "Base/rtl/HandleApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/OsLockApi.h"

#include <cstdio>

namespace {

constexpr uint32_t kChunkRecords = 256;
constexpr uint32_t kFreeKey = 0xFFFFFFFF;

struct Chunk {
  HandleRec records[kChunkRecords];
  Chunk* next;
};

struct Pool {
  Chunk* chunks = nullptr;
  Chunk** chunksTail = &chunks;
  uint32_t chunkCount = 0;
  uint32_t live = 0;
  HandleRec* freeList[2] = {};
  int current = 0;

  ~Pool() {
    // Records still live belong to objects other exit code may close: keep them.
    if (live) return;
    for (Chunk* c = chunks; c;) {
      Chunk* next = c->next;
      MemFree(c);
      c = next;
    }
    chunks = nullptr;
    chunksTail = &chunks;
    chunkCount = 0;
    freeList[0] = freeList[1] = nullptr;
  }
};

Pool s_pool;
// Constant-initialised, so static initialisers may create handles.
OsCritSec s_lock = OS_CRITSEC_STATIC_INIT;

void PushFree(HandleRec** list, HandleRec* rec) {
  rec->nextFree = *list;
  *list = rec;
}

HandleRec* PopFree(HandleRec** list) {
  HandleRec* rec = *list;
  *list = rec->nextFree;
  return rec;
}

HandleRec* TakeRecord() {
  OsLockScope guard(&s_lock);
  Pool& p = s_pool;
  HandleRec* rec;
  int other = p.current ^ 1;
  if (p.freeList[other]) {
    rec = PopFree(&p.freeList[other]);
  } else if (p.freeList[p.current]) {
    rec = PopFree(&p.freeList[p.current]);
    p.current = other;
  } else {
    EDASSERTMSG(uint64_t(p.chunkCount) * kChunkRecords == p.live, "handle pool inconsistent");
    auto* chunk = static_cast<Chunk*>(MEMALLOC(sizeof(Chunk), 0));
    chunk->next = nullptr;
    *p.chunksTail = chunk;
    p.chunksTail = &chunk->next;
    ++p.chunkCount;
    // Pushed from the back, so the chunk hands out its records in order.
    for (uint32_t i = kChunkRecords - 1; i >= 1; --i) {
      HandleRec* r = &chunk->records[i];
      r->object = nullptr;
      r->accessKey = kFreeKey;
      PushFree(&p.freeList[other], r);
    }
    rec = &chunk->records[0];
  }
  EDASSERTMSG(p.live != UINT32_MAX, "too many live handles");
  ++p.live;
  return rec;
}

HandleRec* NewHandle(CHandleObject* object, const char* typeName, uint32_t accessKey,
                     HandleCloseHook closeHook, HandleDuplicateHook duplicateHook) {
  object->AddRef();
  HandleRec* rec = TakeRecord();
  rec->object = object;
  rec->typeName = typeName;
  rec->accessKey = accessKey;
  rec->closeHook = closeHook;
  rec->duplicateHook = duplicateHook;
  return rec;
}

}  // namespace

CHandleObject::~CHandleObject() {
  EDASSERTMSG(m_refCount.load(std::memory_order_relaxed) == 0,
              "handle object destroyed while referenced");
}

void CHandleObject::Release() {
  int32_t before = m_refCount.fetch_sub(1, std::memory_order_acq_rel);
  if (before <= 0) {
    m_refCount.fetch_add(1, std::memory_order_relaxed);
    EdAssertFail("handle object released with no reference", XQ_SOURCE_NAME, __LINE__);
  }
  if (before == 1) delete this;
}

HandleRec* HandleCreate(CHandleObject* object, const char* typeName, uint32_t accessKey,
                        HandleCloseHook closeHook, HandleDuplicateHook duplicateHook) {
  EDASSERT(object);
  return NewHandle(object, typeName, accessKey, closeHook, duplicateHook);
}

CHandleObject* HandleGetObject(const HandleRec* handle, uint32_t accessKey) {
  if (!handle) return nullptr;
  EDASSERTMSG(handle->object, "handle used after it was closed");
  if (handle->accessKey && handle->accessKey != accessKey) {
    // Sized for a 64-bit object address.
    char text[96];
    snprintf(text, sizeof text, "accessKey (0x%x) != rec->accessKey (0x%x),  recObject (0x%llx)",
             accessKey, handle->accessKey,
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(handle->object)));
    EdAssertFail(text, XQ_SOURCE_NAME, __LINE__);
  }
  return handle->object;
}

HandleRec* HandleDuplicate(HandleRec* handle) {
  EDASSERT(handle);
  EDASSERTMSG(handle->object, "handle used after it was closed");
  HandleRec* dup = NewHandle(handle->object, handle->typeName, handle->accessKey,
                             handle->closeHook, handle->duplicateHook);
  if (handle->duplicateHook) handle->duplicateHook(handle, dup);
  return dup;
}

void HandleClose(HandleRec* handle) {
  EDASSERT(handle);
  EDASSERTMSG(handle->object, "handle closed twice");
  CHandleObject* object = handle->object;
  handle->object = nullptr;
  handle->accessKey = kFreeKey;
  object->Release();
  if (handle->closeHook) handle->closeHook(handle);

  OsLockScope guard(&s_lock);
  EDASSERTMSG(s_pool.live > 0, "handle pool inconsistent");
  PushFree(&s_pool.freeList[s_pool.current], handle);
  --s_pool.live;
}

void HandleTestGetFreeCounts(uint32_t* next, uint32_t* recent) {
  OsLockScope guard(&s_lock);
  uint32_t counts[2] = {};
  for (int list = 0; list < 2; ++list) {
    for (HandleRec* r = s_pool.freeList[list]; r; r = r->nextFree) ++counts[list];
  }
  *next = counts[s_pool.current ^ 1];
  *recent = counts[s_pool.current];
}

void HandleTestGetPool(uint32_t* chunks, uint32_t* live) {
  OsLockScope guard(&s_lock);
  *chunks = s_pool.chunkCount;
  *live = s_pool.live;
}

uint32_t HandleTestCountTypes(HandleTypeCount* out, uint32_t max) {
  OsLockScope guard(&s_lock);
  uint32_t types = 0;
  for (Chunk* c = s_pool.chunks; c; c = c->next) {
    for (const HandleRec& rec : c->records) {
      if (!rec.object || rec.accessKey == kFreeKey) continue;
      uint32_t i = 0;
      while (i < types && out[i].typeName != rec.typeName) ++i;
      if (i == types) {
        if (types == max) continue;
        out[types++] = {rec.typeName, 0};
      }
      ++out[i].count;
    }
  }
  return types;
}
