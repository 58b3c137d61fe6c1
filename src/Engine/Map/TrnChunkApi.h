#pragma once
// Chunk records of the terrain's active rectangle and the table that holds
// and recycles them; the per-side edge lists of the stitching.
//
// Records, their buffers and boxes are kept on a free list when released, and
// the geosets of released or rebuilt chunks in a pool of the table that any
// chunk's next build takes from, so moving the viewer costs no heap traffic
// once the pools have grown.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Map/TrnChunkBoxApi.h"

#include <cstdint>

// Chunk flags.
constexpr uint32_t TRN_CHUNK_WAIT_NEAR = 0x00000001;
constexpr uint32_t TRN_CHUNK_ON_DECIMATE = 0x00000002;
constexpr uint32_t TRN_CHUNK_ON_TRIANGULATE = 0x00000004;
constexpr uint32_t TRN_CHUNK_ON_UPLOAD = 0x00000008;
constexpr uint32_t TRN_CHUNK_LIVE = 0x00000010;
constexpr uint32_t TRN_CHUNK_PHASE0 = 0x00000020;
constexpr uint32_t TRN_CHUNK_RELIT = 0x00000040;
constexpr uint32_t TRN_CHUNK_TEX_RUNNING = 0x00000080;
constexpr uint32_t TRN_CHUNK_FREE = 0x00000100;
constexpr uint32_t TRN_CHUNK_NEED_ERROR = 0x00000200;
constexpr uint32_t TRN_CHUNK_MODEL_NEAR = 0x00000400;
constexpr uint32_t TRN_CHUNK_FIRST_STITCH = 0x00000800;
constexpr uint32_t TRN_CHUNK_JUST_BUILT = 0x00001000;
constexpr uint32_t TRN_CHUNK_NEAR = 0x00002000;
constexpr uint32_t TRN_CHUNK_NEAREST = 0x00004000;
constexpr uint32_t TRN_CHUNK_GEOSET_NEAR = 0x00008000;
constexpr uint32_t TRN_CHUNK_MATERIAL_NEAR = 0x00010000;
constexpr uint32_t TRN_CHUNK_BUILD_QUEUED = 0x00020000;
constexpr uint32_t TRN_CHUNK_LIGHT_QUEUED = 0x00040000;
constexpr uint32_t TRN_CHUNK_PREDECIMATE_QUEUED = 0x00080000;
constexpr uint32_t TRN_CHUNK_TEXTURE_QUEUED = 0x00100000;

constexpr uint32_t TRN_CHUNK_BUFFER_BYTES = 1023;  // 341 peak vertices (16-bit), then 341 error bytes
constexpr uint32_t TRN_CHUNK_ERROR_AT = 682;
// Indices of the finest triangulation of a chunk's 32 x 32 cells.
constexpr uint32_t TRN_CHUNK_FINEST_INDICES = 2 * 32 * 32 * 3;
// Near geosets are large and only a few chunks are near at once: the pool
// keeps this many, or as many as were made at once for the chunks that can
// be near together when that is more; of far ones it keeps one for each
// record made.
constexpr uint32_t TRN_NEAR_SPARES = 8;

// Block indices of a neighbour chunk, from a node pool shared by all terrains.
struct TrnEdgeNode {
  uint16_t block;
  TrnEdgeNode* next;
};
struct TrnEdgeList {
  uint32_t count = 0;
  TrnEdgeNode* head = nullptr;
};
// A list is a user of the shared pool from Init to Destroy; the pool is
// freed with its last user.
void TrnEdgeListInit(TrnEdgeList* list);
void TrnEdgeListDestroy(TrnEdgeList* list);
void TrnEdgeListPush(TrnEdgeList* list, uint16_t block);
// Moves every entry of `from` into the empty `to`.
void TrnEdgeListMove(TrnEdgeList* from, TrnEdgeList* to);
// True when `now` has fewer entries than `before` or misses one of its entries.
bool TrnEdgeListShrank(const TrnEdgeList* now, const TrnEdgeList* before);
void TrnEdgeListClear(TrnEdgeList* list);
uint32_t TrnEdgeNodeBlocksForTest();  // blocks of 32 nodes the shared pool holds

struct TrnChunkTable;

struct TrnChunk {
  TrnChunkTable* table = nullptr;  // the table that made the record
  uint32_t chunkX = 0, chunkY = 0;
  float worldX = 0, worldY = 0;
  TrnChunk* neighbours[4] = {};  // left, right, top, bottom
  float distance = 0;
  float corners[4] = {};         // heights at (0, 0), (32, 0), (0, 32), (32, 32)
  uint8_t* errors = nullptr;     // buffer + TRN_CHUNK_ERROR_AT
  uint32_t pendingTriangles = 0, pendingVertexRange = 0;  // the count is of indices, three per triangle
  uint16_t* pendingData = nullptr;  // kept with the record, pendingCapacity indices
  uint32_t pendingCapacity = 0;
  uint8_t* buffer = nullptr;     // TRN_CHUNK_BUFFER_BYTES
  float largestZ = 0, smallestZ = 0;
  TrnChunkBox working, previous;
  TrnChunkBox* current = nullptr;
  uint32_t flags = 0;
  int32_t texLevel = -1, texLevelRequested = -1;
  uint32_t triangles = 0;
  TrnEdgeList edges[4];
  uint8_t pendingEdgeMask = 0;
  uint8_t requestMask = 0;
  HandleRec* geoset = nullptr;
  HandleRec* newGeoset = nullptr;
  HandleRec* material = nullptr;
  HandleRec* newMaterial = nullptr;
  HandleRec* model = nullptr;
  HandleRec* texture = nullptr;
  HandleRec* debugModel = nullptr;
  TrnChunk* nextFree = nullptr;
};

struct TrnChunkTable {
  TrnChain pool;
  TrnChunk** slots = nullptr;  // chunksX * chunksY, row by row; null: not in use
  uint32_t chunksX = 0, chunksY = 0;
  TrnChunk* freeList = nullptr;
  uint32_t records = 0;  // records made
  uint32_t nearSpares = TRN_NEAR_SPARES;  // the bound of the near spares
  bool nearMade = false;  // a near geoset has been made
  uint32_t farMade = 0;   // far geosets made
  // Geosets of earlier builds no one else holds, by kind (far, near), for
  // the next build of any chunk; room for them is made with the records.
  Array<HandleRec*> spareGeosets[2];
};

void TrnChunkTableInit(TrnChunkTable* table, uint32_t chunksX, uint32_t chunksY);
void TrnChunkTableDestroy(TrnChunkTable* table);
uint32_t TrnChunkIndex(const TrnChunkTable* table, uint32_t x, uint32_t y);
TrnChunk* TrnChunkAcquire(TrnChunkTable* table, uint32_t x, uint32_t y);
void TrnChunkRelease(TrnChunkTable* table, uint32_t x, uint32_t y);

// Walk over the slots of a chunk rectangle (x1, y1 exclusive), row by row,
// x fastest: for (TrnChunkRectIter it(...); it.More(); it.Next()) it.Slot().
struct TrnChunkRectIter {
  TrnChunkRectIter(TrnChunkTable* table, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);
  bool More() const { return y < y1 && x0 < x1; }
  void Next();
  TrnChunk*& Slot() const;
  TrnChunkTable* table;
  uint32_t x0, y0, x1, y1, x, y;
};

// Record operations used by the level of detail and the update.
void TrnChunkSetPosition(TrnChunk* chunk, uint32_t x, uint32_t y, const float bounds[4]);
void TrnChunkSetCorners(TrnChunk* chunk, const float heights[4]);
// Each keeps its own reference (a duplicate of the caller's handle).
void TrnChunkSetNewGeoset(TrnChunk* chunk, HandleRec* geoset);
// Lets go of the geoset in `slot`: kept in the table's pool when nothing
// else holds it and the pool of its kind has room, else closed.
void TrnChunkParkGeoset(TrnChunk* chunk, HandleRec** slot);
// A spare geoset of the kind from the chunk's table (ownership passes), or null.
HandleRec* TrnChunkTakeGeoset(TrnChunk* chunk, bool near);
// The geoset of a chunk's new build of the kind, holding `vertices`
// (TRN_NEAR_VERTICES of TRN_NEAR_FORMAT or TRN_BLOCK_VERTICES of
// TRN_LOD_FORMAT; ownership passes): a spare from the pool when there is
// one, else a new geoset whose far indices have room for the finest
// triangulation. A far one comes without triangles. A far build that makes
// one makes as many as there are records when fewer were made; the table's
// first near build makes `nearAtOnce` near geosets (at most
// TRN_NEAR_AT_ONCE_MAX); the others are kept in the pool.
HandleRec* TrnChunkBuildGeoset(TrnChunk* chunk, bool near, const void* vertices, uint32_t nearAtOnce);
void TrnChunkSetNewMaterial(TrnChunk* chunk, HandleRec* material);
void TrnChunkSetTexture(TrnChunk* chunk, HandleRec* texture);

// Query scratch: four slots of TRN_SCRATCH_BYTES from the block space, held
// by one query at a time (game thread). Taking a held slot, or reading or
// giving back a free one, is a fatal assertion.
constexpr uint32_t TRN_SCRATCH_SLOTS = 4;
constexpr uint32_t TRN_SCRATCH_BYTES = 16376;
void* TrnScratchAcquire(uint32_t slot);
void* TrnScratchGet(uint32_t slot);
void TrnScratchRelease(uint32_t slot);

// A byte iterator over a tiled byte grid (the texture lighting's maps),
// positioned at (x0, y0) of the cell rectangle (x0, y0, x1, y1).
struct TrnTiled;
template <typename T>
struct TrnMapIterOf;
void TrnByteIterInit(TrnMapIterOf<uint8_t>* it, const TrnTiled* map, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
