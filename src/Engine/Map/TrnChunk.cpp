/*
 * Keeps a terrain's chunk records in a grid of slots and recycles what they use. TrnChunkAcquire
 * fills an empty slot from the free list or with a new record; TrnChunkRelease cleans the record
 * and returns it to that list with its buffers, so that only TrnChunkTableDestroy frees it.
 * Geosets travel between records and the table's two spare lists: TrnChunkParkGeoset puts them
 * there and TrnChunkBuildGeoset reuses them or makes new ones. The records' edge lists draw their
 * nodes from one pool common to all tables. Separate scratch slots lend out large blocks to one
 * holder at a time.
 */
#include "Engine/Map/TrnChunkApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/SpaceApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Map/TrnTableApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "Engine/Map/TrnMapApi.h"

#include <algorithm>
#include <cstring>
#include <new>

// ---- Edge lists ------------------------------------------------------------------------

namespace {

constexpr uint32_t kEdgeNodesPerBlock = 32;

// Shared by every terrain, game thread only.
struct EdgeNodePool {
  // `blocks` owns the memory, `free` threads through the unused nodes of all blocks, and `users`
  // counts the lists initialised and not yet destroyed.
  Array<TrnEdgeNode*> blocks;
  TrnEdgeNode* free = nullptr;
  uint32_t users = 0;
};
EdgeNodePool& EdgePool() {
  static EdgeNodePool pool;
  return pool;
}

void AddNodeBlock(EdgeNodePool& p) {
  auto* block = static_cast<TrnEdgeNode*>(MemAlloc(sizeof(TrnEdgeNode) * kEdgeNodesPerBlock, 0, __FILE__, __LINE__));
  p.blocks.Add(block);
  // Each node links to its neighbour and the last one to the old free list, so nothing already
  // free is lost.
  for (uint32_t i = 0; i < kEdgeNodesPerBlock; ++i) block[i].next = i + 1 < kEdgeNodesPerBlock ? block + i + 1 : p.free;
  p.free = block;
}

// The node comes back with a stale `next` and no valid block; the caller fills in both, as
// TrnEdgeListPush does.
TrnEdgeNode* TakeNode() {
  EdgeNodePool& p = EdgePool();
  if (!p.free) AddNodeBlock(p);
  TrnEdgeNode* n = p.free;
  p.free = n->next;
  return n;
}

}  // namespace

// Overwrites the list without returning nodes, so it must not hold any. Each call counts one user
// and needs one matching TrnEdgeListDestroy.
void TrnEdgeListInit(TrnEdgeList* list) {
  *list = TrnEdgeList{};
  // A block of nodes for every four lists (a record's sides), made with
  // the records rather than while they stitch.
  EdgeNodePool& p = EdgePool();
  if (++p.users % 4 == 0) AddNodeBlock(p);
}

void TrnEdgeListDestroy(TrnEdgeList* list) {
  TrnEdgeListClear(list);
  EdgeNodePool& p = EdgePool();
  EDASSERTMSG(p.users > 0, "TrnChunk");
  // The last user frees all blocks at once. A list that received nodes through TrnEdgeListMove
  // without being initialised itself must be cleared before that.
  if (--p.users == 0) {
    for (TrnEdgeNode* block : p.blocks) MemFree(block);
    p.blocks = Array<TrnEdgeNode*>();
    p.free = nullptr;
  }
}

// Prepends without looking for duplicates, so a block pushed twice is counted twice.
void TrnEdgeListPush(TrnEdgeList* list, uint16_t block) {
  TrnEdgeNode* n = TakeNode();
  n->block = block;
  n->next = list->head;
  list->head = n;
  ++list->count;
}

// Hands the nodes over without copying. `to` must be empty or its own nodes would be lost; `from`
// ends up empty and usable, and the pool's user count stays as it was.
void TrnEdgeListMove(TrnEdgeList* from, TrnEdgeList* to) {
  EDASSERTMSG(to->count == 0 && !to->head, "TrnChunk");
  *to = *from;
  *from = TrnEdgeList{};
}

// True when any block of `before` is missing now, even if the list has grown: {3, 7} against {3,
// 9, 12} lacks 7. The count test is a shortcut ahead of the nested search.
bool TrnEdgeListShrank(const TrnEdgeList* now, const TrnEdgeList* before) {
  if (now->count < before->count) return true;
  for (const TrnEdgeNode* o = before->head; o; o = o->next) {
    const TrnEdgeNode* n = now->head;
    while (n && n->block != o->block) n = n->next;
    if (!n) return true;
  }
  return false;
}

// Returns the nodes to the pool, but the list remains a counted user and can be filled again.
void TrnEdgeListClear(TrnEdgeList* list) {
  EdgeNodePool& p = EdgePool();
  while (TrnEdgeNode* n = list->head) {
    list->head = n->next;
    n->next = p.free;
    p.free = n;
  }
  list->count = 0;
}

uint32_t TrnEdgeNodeBlocksForTest() { return EdgePool().blocks.Count(); }

// ---- Chunk records ---------------------------------------------------------------------

namespace {

// The models first: their geosets are then the record's alone and kept.
void CloseHandles(TrnChunk* c) {
  for (HandleRec** h : {&c->model, &c->debugModel, &c->material, &c->newMaterial, &c->texture}) HandleReleaseIfSet(h);
  TrnChunkParkGeoset(c, &c->geoset);
  TrnChunkParkGeoset(c, &c->newGeoset);
}

// Brings new and recycled records to the same starting state. Allocated buffers are kept, while
// edge nodes and handles are given up.
void ChunkReset(TrnChunk* c, TrnChunkTable* table) {
  c->chunkX = c->chunkY = 0;
  c->worldX = c->worldY = 0;
  for (TrnChunk*& n : c->neighbours) n = nullptr;
  c->distance = 0;
  for (float& h : c->corners) h = 0;
  c->pendingTriangles = c->pendingVertexRange = 0;
  c->pendingEdgeMask = c->requestMask = 0;
  // Zeroed only when first allocated; a recycled record keeps its old contents, and the flags set
  // below ask for the errors anew.
  if (!c->buffer) c->buffer = static_cast<uint8_t*>(MemAlloc(TRN_CHUNK_BUFFER_BYTES, MEM_FLAG_ZERO, __FILE__, __LINE__));
  c->errors = c->buffer + TRN_CHUNK_ERROR_AT;
  c->largestZ = c->smallestZ = 0;
  EDASSERTMSG(c->working.pool == &table->pool && c->previous.pool == &table->pool, "TrnChunk");
  TrnChunkBoxReset(&c->working);
  TrnChunkBoxReset(&c->previous);
  c->current = &c->working;
  // A plain assignment, which also drops TRN_CHUNK_FREE and the near flags of the record's former
  // use.
  c->flags = TRN_CHUNK_FIRST_STITCH | TRN_CHUNK_NEED_ERROR;
  c->texLevel = c->texLevelRequested = -1;
  c->triangles = 0;
  for (TrnEdgeList& e : c->edges) TrnEdgeListClear(&e);
  CloseHandles(c);
}

TrnChunk* ChunkConstruct(TrnChunkTable* table) {
  auto* c = new (MemAlloc(sizeof(TrnChunk), 0, __FILE__, __LINE__)) TrnChunk();
  c->table = table;
  // Room for the record's share of the pool and for its finest
  // triangulation, made now rather than by a later build.
  ++table->records;
  // TrnChunkParkGeoset adds a spare only while capacity remains, so the room has to be made here,
  // after the record has been counted.
  table->spareGeosets[0].Reserve(table->records);
  table->spareGeosets[1].Reserve(table->nearSpares);
  c->pendingData = static_cast<uint16_t*>(MemAlloc(TRN_CHUNK_FINEST_INDICES * sizeof(uint16_t), 0, __FILE__, __LINE__));
  c->pendingCapacity = TRN_CHUNK_FINEST_INDICES;
  TrnChunkBoxInit(&c->working, &table->pool);
  TrnChunkBoxInit(&c->previous, &table->pool);
  for (TrnEdgeList& e : c->edges) TrnEdgeListInit(&e);
  ChunkReset(c, table);
  return c;
}

// Gives up handles and box leaves but not the edge nodes, which wait for ChunkReset or
// ChunkDestroy.
void ChunkClean(TrnChunk* c) {
  CloseHandles(c);
  c->pendingTriangles = 0;  // the buffer stays with the record
  TrnChunkBoxFreeLeaves(&c->working);
  TrnChunkBoxFreeLeaves(&c->previous);
  c->flags |= TRN_CHUNK_FREE;
}

void ChunkDestroy(TrnChunk* c) {
  // Records from the free list were already cleaned on release, so ChunkClean must tolerate
  // running twice.
  ChunkClean(c);
  EDASSERTMSG(c->buffer, "TrnChunk");
  MemFree(c->buffer);
  MemFree(c->pendingData);
  for (TrnEdgeList& e : c->edges) TrnEdgeListDestroy(&e);
  TrnChunkBoxDestroy(&c->working);
  TrnChunkBoxDestroy(&c->previous);
  // The record was built by placement new in MemAlloc memory, so its destructor and the release of
  // the memory are separate steps.
  c->~TrnChunk();
  MemFree(c);
}

}  // namespace

// ---- Chunk table -----------------------------------------------------------------------

void TrnChunkTableInit(TrnChunkTable* table, uint32_t chunksX, uint32_t chunksY) {
  table->chunksX = chunksX;
  table->chunksY = chunksY;
  table->freeList = nullptr;
  TrnChainInit(&table->pool);
  const size_t n = size_t(chunksX) * chunksY;
  table->slots = n ? static_cast<TrnChunk**>(MemAlloc(n * sizeof(TrnChunk*), MEM_FLAG_ZERO, __FILE__, __LINE__)) : nullptr;
}

// The order matters: destroying records can still park geosets in the spare lists and uses the
// chain pool through their boxes. So records go first, live and free alike, then the spares, and
// the pool last.
void TrnChunkTableDestroy(TrnChunkTable* table) {
  const size_t n = size_t(table->chunksX) * table->chunksY;
  for (size_t i = 0; i < n && table->slots; ++i)
    if (table->slots[i]) ChunkDestroy(table->slots[i]);
  while (TrnChunk* c = table->freeList) {
    table->freeList = c->nextFree;
    ChunkDestroy(c);
  }
  for (Array<HandleRec*>& spares : table->spareGeosets) {
    for (HandleRec* h : spares) HandleClose(h);
    spares.FreeStorage();
  }
  table->records = 0;
  table->nearSpares = TRN_NEAR_SPARES;
  table->nearMade = false;
  table->farMade = 0;
  MemFree(table->slots);
  table->slots = nullptr;
  table->chunksX = table->chunksY = 0;
  TrnChainDestroy(&table->pool);
}

// Row by row: with 5 chunks across, x = 2 and y = 1 give 7.
uint32_t TrnChunkIndex(const TrnChunkTable* table, uint32_t x, uint32_t y) {
  EDASSERTMSG(x < table->chunksX && y < table->chunksY, "TrnChunk");
  return x + y * table->chunksX;
}

// A record already in the slot is returned untouched. A new or recycled one has zero position and
// corners until the caller sets them.
TrnChunk* TrnChunkAcquire(TrnChunkTable* table, uint32_t x, uint32_t y) {
  TrnChunk*& slot = table->slots[TrnChunkIndex(table, x, y)];
  if (slot) return slot;
  if (TrnChunk* c = table->freeList) {
    EDASSERTMSG(c->flags & TRN_CHUNK_FREE, "TrnChunk");
    table->freeList = c->nextFree;
    c->nextFree = nullptr;
    ChunkReset(c, table);
    slot = c;
  } else {
    slot = ChunkConstruct(table);
  }
  return slot;
}

// The record goes to the head of the free list, so the one released last is reused first. Pointers
// to it held elsewhere must be dropped.
void TrnChunkRelease(TrnChunkTable* table, uint32_t x, uint32_t y) {
  TrnChunk*& slot = table->slots[TrnChunkIndex(table, x, y)];
  EDASSERTMSG(slot, "TrnChunk");
  ChunkClean(slot);
  slot->nextFree = table->freeList;
  table->freeList = slot;
  slot = nullptr;
}

// The upper bounds are exclusive: (1, 1) to (3, 2) covers chunks (1, 1) and (2, 1).
TrnChunkRectIter::TrnChunkRectIter(TrnChunkTable* t, uint32_t ax0, uint32_t ay0, uint32_t ax1, uint32_t ay1)
    : table(t), x0(ax0), y0(ay0), x1(ax1), y1(ay1), x(ax0), y(ay0) {
  EDASSERTMSG(t && x1 <= t->chunksX && y1 <= t->chunksY && x0 <= x1 && y0 <= y1, "TrnChunk");
}

void TrnChunkRectIter::Next() {
  EDASSERTMSG(table && More(), "TrnChunk");
  if (++x == x1) x = x0, ++y;
}

// A reference to the slot itself, which may hold null, so callers can test or replace the record.
TrnChunk*& TrnChunkRectIter::Slot() const {
  EDASSERTMSG(table && More(), "TrnChunk");
  return table->slots[x + y * table->chunksX];
}

// World y falls as the chunk's y grows, counted from bounds[3]: with a bound of 6144, row 1 lies
// at 3072.
void TrnChunkSetPosition(TrnChunk* chunk, uint32_t x, uint32_t y, const float bounds[4]) {
  EDASSERTMSG(!(chunk->flags & TRN_CHUNK_FREE), "TrnChunk");
  chunk->chunkX = x;
  chunk->chunkY = y;
  chunk->worldX = bounds[0] + 3072.0f * float(x);
  chunk->worldY = bounds[3] - 3072.0f * float(y);
}

void TrnChunkSetCorners(TrnChunk* chunk, const float heights[4]) { memcpy(chunk->corners, heights, sizeof chunk->corners); }

namespace {

// The slot holds its own duplicate, so the caller keeps ownership of `handle`.
void SetHeld(TrnChunk* chunk, HandleRec** slot, HandleRec* handle, uint32_t nearFlag) {
  EDASSERTMSG(!(chunk->flags & TRN_CHUNK_FREE), "TrnChunk");
  HandleReleaseIfSet(slot);
  *slot = handle ? HandleDuplicate(handle) : nullptr;
  // Copies the chunk's near state into the given flag, recording which kind the handle was set
  // for. A zero nearFlag, as for textures, leaves the flags alone.
  if (nearFlag) chunk->flags = (chunk->flags & TRN_CHUNK_NEAR) ? chunk->flags | nearFlag : chunk->flags & ~nearFlag;
}

}  // namespace

void TrnChunkSetNewGeoset(TrnChunk* chunk, HandleRec* geoset) { SetHeld(chunk, &chunk->newGeoset, geoset, TRN_CHUNK_GEOSET_NEAR); }
void TrnChunkSetNewMaterial(TrnChunk* chunk, HandleRec* material) {
  SetHeld(chunk, &chunk->newMaterial, material, TRN_CHUNK_MATERIAL_NEAR);
}
void TrnChunkSetTexture(TrnChunk* chunk, HandleRec* texture) { SetHeld(chunk, &chunk->texture, texture, 0); }

// Keeps a geoset for reuse if its vertex count matches one of the two kinds, nobody else refers to
// it and its list has room; otherwise it is released.
void TrnChunkParkGeoset(TrnChunk* chunk, HandleRec** slot) {
  HandleRec* h = *slot;
  if (!h) return;
  TrnChunkTable* table = chunk->table;
  EDASSERTMSG(table, "TrnChunk");
  const uint32_t vertices = GrGeosetGetVertexCount(h);
  const int kind = vertices == TRN_NEAR_VERTICES ? 1 : vertices == TRN_BLOCK_VERTICES ? 0 : -1;
  if (kind >= 0 && h->object && h->object->RefCount() == 1) {
    Array<HandleRec*>& spares = table->spareGeosets[kind];
    const uint32_t cap = kind == 1 ? table->nearSpares : table->records;
    // The capacity test keeps Add from ever growing the array here.
    if (spares.Count() < cap && spares.Count() < spares.Capacity()) {
      spares.Add(h);
      *slot = nullptr;
      return;
    }
  }
  HandleReleaseIfSet(slot);
}

// Ownership passes to the caller, or null if there is no spare. The geoset still has its former
// contents, which TrnChunkBuildGeoset overwrites.
HandleRec* TrnChunkTakeGeoset(TrnChunk* chunk, bool near) {
  EDASSERTMSG(chunk->table, "TrnChunk");
  Array<HandleRec*>& spares = chunk->table->spareGeosets[near ? 1 : 0];
  return spares.Count() ? spares.Pop() : nullptr;
}

namespace {

// The two triangles of each near cell, the same for every near geoset.
uint16_t* ChunkNearIndices() {
  auto* idx = static_cast<uint16_t*>(MemAlloc(TRN_NEAR_INDICES * sizeof(uint16_t), 0, __FILE__, __LINE__));
  // Each of the 1024 cells has four vertices of its own, so no index is shared between cells: cell
  // 1 gives 4, 5, 6 and 6, 5, 7.
  for (uint32_t k = 0; k < 1024; ++k) {
    const uint16_t b = uint16_t(4 * k);
    const uint16_t tri[6] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3)};
    std::memcpy(idx + 6 * k, tri, sizeof tri);
  }
  return idx;
}

}  // namespace

HandleRec* TrnChunkBuildGeoset(TrnChunk* chunk, bool near, const void* vertices, uint32_t nearAtOnce) {
  EDASSERTMSG(vertices && chunk->table, "TrnChunk");
  TrnChunkTable* table = chunk->table;
  HandleRec* geoset = TrnChunkTakeGeoset(chunk, near);
  if (near) {
    if (geoset) {
      // Near geosets all have the same indices, so replacing the vertices is enough.
      GrGeosetSetVertices(geoset, TRN_NEAR_VERTICES, vertices);
      return geoset;
    }
    // Every call allocates a fresh index block, because the geoset adopts the one it is given.
    const auto make = [vertices] {
      return GrGeosetCreate(TRN_NEAR_VERTICES, TRN_NEAR_FORMAT, const_cast<void*>(vertices), TRN_NEAR_INDICES,
                            ChunkNearIndices(), GR_GEOSET_ADOPT_INDICES);
    };
    // The chunks that turn near as the viewer moves on find theirs made
    // with the first, not one by one over the frames of a flight.
    if (!table->nearMade) {
      table->nearMade = true;
      // One of the wanted geosets is returned to the caller, the others become spares: 9 wanted,
      // if within the maximum, give 8. The conditional keeps a request for 0 from wrapping.
      const uint32_t others = std::min(nearAtOnce, TRN_NEAR_AT_ONCE_MAX) - (nearAtOnce ? 1 : 0);
      table->nearSpares = std::max(table->nearSpares, others);
      table->spareGeosets[1].Reserve(table->nearSpares);
      // The spares carry this chunk's vertices for now; they are overwritten when taken.
      for (uint32_t i = 0; i < others; ++i) table->spareGeosets[1].Add(make());
    }
    return make();
  }
  if (geoset) {
    GrGeosetSetVertices(geoset, TRN_BLOCK_VERTICES, vertices);
    // Drops the former chunk's triangles: zero indices remain until the new triangulation is
    // written.
    GrGeosetSetIndices(geoset, 0, nullptr, TRN_BLOCK_VERTICES, 0);
    return geoset;
  }
  // An empty index block the size of the finest triangulation: the
  // geoset's triangles are rewritten in place as the chunk's detail changes.
  const auto make = [vertices] {
    auto* indices = static_cast<uint16_t*>(MemAlloc(TRN_CHUNK_FINEST_INDICES * sizeof(uint16_t), 0, __FILE__, __LINE__));
    return GrGeosetCreate(TRN_BLOCK_VERTICES, TRN_LOD_FORMAT, const_cast<void*>(vertices), 0, indices,
                          GR_GEOSET_ADOPT_INDICES);
  };
  // One for each record made: the pool's bound, and the records' chunks turn
  // far in any order as the viewer moves.
  ++table->farMade;
  while (table->farMade < table->records) {
    ++table->farMade;
    table->spareGeosets[0].Add(make());
  }
  return make();
}

// ---- Query scratch ---------------------------------------------------------------------

namespace {
void* g_scratch[TRN_SCRATCH_SLOTS];
}

// A slot has one holder at a time: acquiring it again before TrnScratchRelease asserts, as does
// getting or releasing an empty one.
void* TrnScratchAcquire(uint32_t slot) {
  EDASSERTMSG(slot < TRN_SCRATCH_SLOTS && !g_scratch[slot], "TrnScratch");
  return g_scratch[slot] = SpaceAlloc(TRN_SCRATCH_BYTES, false);
}

void* TrnScratchGet(uint32_t slot) {
  EDASSERTMSG(slot < TRN_SCRATCH_SLOTS && g_scratch[slot], "TrnScratch");
  return g_scratch[slot];
}

void TrnScratchRelease(uint32_t slot) {
  EDASSERTMSG(slot < TRN_SCRATCH_SLOTS && g_scratch[slot], "TrnScratch");
  SpaceFree(g_scratch[slot]);
  g_scratch[slot] = nullptr;
}

// Accepts only maps with one-byte elements. The rectangle is stored before the seek, which places
// the iterator at its first corner.
void TrnByteIterInit(TrnMapTexIter* it, const TrnTiled* map, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  EDASSERTMSG(map && map->elemSize == 1 && x0 <= x1 && y0 <= y1, "TrnChunk");
  it->map = map;
  it->x0 = x0, it->y0 = y0, it->x1 = x1, it->y1 = y1;
  TrnMapIterSeek(it, x0, y0);
}
