// The terrain's update: the active rectangle that follows the viewer, the
// task queues with their generation scheduler, the budget, the chunk tasks
// (build, predecimate, decimate, light, texture), the generation commit and
// the draw collection.
#include "Engine/Map/TrnTerrainApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Map/MapTerrainApi.h"
#include "Engine/Map/MapVisApi.h"
#include "Engine/Map/TrnQueryApi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

using ITerrain::BuildTask;
using ITerrain::DecimateTask;
using ITerrain::LightTask;
using ITerrain::PredecimateTask;
using ITerrain::Task;
using ITerrain::TextureTask;

// Also fixes the size of the visibility grid read by TrnCollectDrawModels: 2 * 12 + 1 = 25 rows
// and columns. Raising it here alone would make that function read bits the grid does not have.
constexpr int32_t kMaxRadius = 12;
constexpr float kHalfChunk = 1536.0f;
constexpr float kJumpSquared = 2359296.0f;  // 1536^2: a move this far is a jump
// Doubles as a marker: TrnRunTasks and TrnRunTasksForChunk compare dynamicFactor with this exact
// value to tell that the viewer jumped.
constexpr uint32_t kJumpFactor = 5000;
constexpr uint32_t kWaitFactor = 10;
constexpr uint32_t kRestFactor = 3;
constexpr uint32_t kFlushBudget = 5000;
// Far above the 1000 that one decimation step can cost at most, so a refilled budget lets
// RunDecimate move on.
constexpr int64_t kUnlimited = 5000000;
// In thousands of budget units per run, so mode 0 gives 3000 * 1000 = 3,000,000. TrnRunTasks takes
// the larger of this and the dynamic factor; of the dynamic factors only a jump's 5000 exceeds an
// entry, the one of mode 0.
constexpr uint32_t kModeFactors[3] = {3000, 5000, 5000000};
// The light task is left out on purpose: a rebuild relights only when bit 2 of its flags asks for
// it.
constexpr uint32_t kQueuedMask = TRN_CHUNK_BUILD_QUEUED | TRN_CHUNK_PREDECIMATE_QUEUED | TRN_CHUNK_TEXTURE_QUEUED;

// Shared by all terrains and read only in MoveRect, so a new value takes effect when the viewer
// next enters another chunk.
uint32_t g_radiusMultiplier = 1;

void TrnUpdateCheckTerrain(const TrnTerrain* terrain) {
  EDASSERTMSG(terrain, "TrnUpdate");
  EDASSERTMSG(terrain->busy == 0, "TrnUpdate");
}

TrnChunk* SlotAt(TrnTerrain* t, uint32_t x, uint32_t y) { return t->chunks.slots[TrnChunkIndex(&t->chunks, x, y)]; }
// A slot can hold a chunk that is not live yet: it is acquired when its build is queued and goes
// live in phase 0 of that build, once it has its position, corners and class.
bool TrnUpdateLive(const TrnChunk* c) { return c && (c->flags & TRN_CHUNK_LIVE); }
Vec3 Viewer(const TrnUpdate& u) { return Vec3{u.viewer[0], u.viewer[1], u.viewer[2]}; }

// ---- Queues and the scheduler -------------------------------------------------------------

// The chunk of a task of kind 0, 1, 3 or 4.
const ITerrain::ChunkTask* ChunkOf(const Task* t, uint32_t kind) {
  EDASSERTMSG(kind < TRN_TASK_KINDS && kind != TRN_TASK_DECIMATE, "TrnTask");
  return static_cast<const ITerrain::ChunkTask*>(t);
}
bool IsFor(const Task* t, uint32_t kind, uint32_t x, uint32_t y) {
  const ITerrain::ChunkTask* c = ChunkOf(t, kind);
  return c->x == x && c->y == y;
}

// The kinds are allocated separately, so a node must go back through the allocator and the type it
// was made with.
void FreeNode(TrnTaskQueues* q, uint32_t kind, Task* t) {
  switch (kind) {
    case TRN_TASK_BUILD: return q->builds.Delete(static_cast<BuildTask*>(t));
    case TRN_TASK_PREDECIMATE: return q->predecimates.Delete(static_cast<PredecimateTask*>(t));
    case TRN_TASK_DECIMATE: return q->decimates.Delete(static_cast<DecimateTask*>(t));
    case TRN_TASK_LIGHT: return q->lights.Delete(static_cast<LightTask*>(t));
    case TRN_TASK_TEXTURE: return q->textures.Delete(static_cast<TextureTask*>(t));
  }
  EDASSERTMSG(false, "TrnTask");
}

// The queue whose head has the smallest key (the lowest number on equal keys).
void Choose(TrnTaskQueues* q) {
  EDASSERTMSG(q->total > 0, "TrnTask");
  // Cleared first so that the first queue with tasks is taken whatever currentKey still holds.
  // With head keys 7, 6, none, 6, none queue 1 wins: 6 beats 7, and the strict comparison keeps it
  // ahead of queue 3.
  q->current = TRN_TASK_NONE;
  for (uint32_t k = 0; k < TRN_TASK_KINDS; ++k)
    if (q->queues[k].count && (q->current == TRN_TASK_NONE || q->queues[k].headKey < q->currentKey)) {
      q->current = k;
      q->currentKey = q->queues[k].headKey;
    }
}

// After queue `kind` lost its head: stay while its head keeps the key, else
// the next queue holding the key, else a new choice.
void TrnUpdateAdvance(TrnTaskQueues* q, uint32_t kind) {
  if (q->total == 0) {
    q->current = TRN_TASK_NONE;
    return;
  }
  // Losing a task from another queue cannot produce a smaller key, so the present choice stands.
  if (kind != q->current) return;
  // The scan starts at `kind`, so the kinds of one generation run in rising order. A lower queue
  // that has meanwhile received a task with the same key is found by Choose at the end.
  for (uint32_t k = kind; k < TRN_TASK_KINDS; ++k)
    if (q->queues[k].count && q->queues[k].headKey == q->currentKey) {
      q->current = k;
      return;
    }
  Choose(q);
}

void Link(TrnTaskQueues* q, uint32_t kind, Task* t) {
  TrnTaskQueue& queue = q->queues[kind];
  t->next = nullptr;
  if (queue.tail)
    queue.tail->next = t;
  else
    queue.head = t, queue.headKey = t->key;
  queue.tail = t;
  ++queue.count;
  // Only the first task needs a choice. Later ones carry the newest generation, which does not
  // fall while tasks wait, so they cannot go before the current queue.
  if (q->total++ == 0) Choose(q);
}

// Frees t, so read its next pointer before the call. The scheduler's choice is not updated here:
// the caller follows with TrnUpdateAdvance or resets `current` itself. prev is null when t is the
// head.
void Unlink(TrnTaskQueues* q, uint32_t kind, Task* prev, Task* t) {
  TrnTaskQueue& queue = q->queues[kind];
  (prev ? prev->next : queue.head) = t->next;
  if (queue.tail == t) queue.tail = prev;
  if (queue.head) queue.headKey = queue.head->key;
  --queue.count;
  --q->total;
  FreeNode(q, kind, t);
}

// Removes every task of queue `kind` for chunk (x, y).
void RemoveChunkTasks(TrnTaskQueues* q, uint32_t kind, uint32_t x, uint32_t y) {
  // Only a change of head can change the queue's key. When the chunk's tasks all sit further back,
  // the scheduler's choice stays valid and is left alone.
  const Task* oldHead = q->queues[kind].head;
  Task* prev = nullptr;
  for (Task* t = q->queues[kind].head; t;) {
    Task* next = t->next;
    if (IsFor(t, kind, x, y))
      Unlink(q, kind, prev, t);
    else
      prev = t;
    t = next;
  }
  if (q->queues[kind].head != oldHead) TrnUpdateAdvance(q, kind);
}

// The node is freed here, so a runner must be done with its task pointer before it pops.
void PopHead(TrnTaskQueues* q, uint32_t kind) {
  EDASSERTMSG(kind < TRN_TASK_KINDS && q->queues[kind].head, "TrnTask");
  Unlink(q, kind, nullptr, q->queues[kind].head);
  TrnUpdateAdvance(q, kind);
}

// ---- Work lists -------------------------------------------------------------------------

void ListForUpload(TrnUpdate* u, TrnChunk* c) {
  // The flag keeps a chunk on the list once, however many of its tasks finish in a generation, so
  // that CommitUploads handles it once.
  if (c->flags & TRN_CHUNK_ON_UPLOAD) return;
  c->flags |= TRN_CHUNK_ON_UPLOAD;
  u->upload.Add(c);
}

void ListForTriangles(TrnUpdate* u, TrnChunk* c) {
  if (c->flags & TRN_CHUNK_ON_TRIANGULATE) return;
  c->flags |= TRN_CHUNK_ON_TRIANGULATE;
  u->triangulation.Add(c);
}

// A released chunk leaves the lists: the upload list closes the gap with its
// last entry, the walked lists keep their order and cursors with a null.
void Unlist(TrnUpdate* u, TrnChunk* c) {
  if (c->flags & TRN_CHUNK_ON_UPLOAD) {
    uint32_t i = 0;
    while (i < u->upload.Count() && u->upload[i] != c) ++i;
    EDASSERTMSG(i < u->upload.Count(), "TrnUpdate");
    u->upload.DeleteAtUnordered(i);
  }
  // Nulls every match rather than the first, because the decimation list can hold a chunk several
  // times. RunDecimate passes over the nulls through TrnUpdateLive.
  const auto forget = [c](Array<TrnChunk*>& list) {
    for (TrnChunk*& e : list)
      if (e == c) e = nullptr;
  };
  if (c->flags & TRN_CHUNK_ON_TRIANGULATE) forget(u->triangulation);
  if (c->flags & TRN_CHUNK_ON_DECIMATE) forget(u->decimation);
  c->flags &= ~(TRN_CHUNK_ON_UPLOAD | TRN_CHUNK_ON_TRIANGULATE | TRN_CHUNK_ON_DECIMATE);
}

// ---- Queueing chunk work ------------------------------------------------------------------

// Queues the kinds of `want` (chunk flags) that the chunk has not queued yet.
void QueueKinds(TrnTerrain* t, TrnChunk* c, uint32_t x, uint32_t y, uint32_t want) {
  // Pairs a chunk flag with the queue it stands for. ReleaseChunk has the same table and must keep
  // the same pairs, or a released chunk leaves tasks behind.
  static constexpr struct {
    uint32_t flag, kind;
  } kKinds[] = {{TRN_CHUNK_BUILD_QUEUED, TRN_TASK_BUILD},
                {TRN_CHUNK_PREDECIMATE_QUEUED, TRN_TASK_PREDECIMATE},
                {TRN_CHUNK_LIGHT_QUEUED, TRN_TASK_LIGHT},
                {TRN_CHUNK_TEXTURE_QUEUED, TRN_TASK_TEXTURE}};
  for (const auto& k : kKinds)
    if ((want & k.flag) && !(c->flags & k.flag)) {
      // At most one waiting task per kind and chunk. The build and texture runners clear the flag
      // when they start, so a chunk changed during such work can be queued again behind the
      // running task.
      c->flags |= k.flag;
      TrnTaskPush(t, k.kind, x, y);
    }
}

// Full rebuild: build, predecimate and texture (and light with flag 2).
void QueueRebuild(TrnTerrain* t, TrnChunk* c, uint32_t x, uint32_t y, uint32_t flags) {
  // Bit 1 makes phase 1 of the build compute the chunk's error and peaks again; without it a
  // rebuild leaves NEED_ERROR as it was.
  if (flags & 1) c->flags |= TRN_CHUNK_NEED_ERROR;
  QueueKinds(t, c, x, y, kQueuedMask | ((flags & 2) ? TRN_CHUNK_LIGHT_QUEUED : 0));
}

// Rectangles are {left, top, right, bottom} in chunks with the right and bottom excluded: {2, 3,
// 5, 6} holds columns 2 to 4 and rows 3 to 5.
bool InRect(const uint32_t r[4], uint32_t x, uint32_t y) { return x >= r[0] && x < r[2] && y >= r[1] && y < r[3]; }
bool Empty(const uint32_t r[4]) { return r[0] >= r[2] || r[1] >= r[3]; }

// Creates and queues the chunks of `rect` outside `skip` (null: none).
void CreateChunks(TrnTerrain* t, const uint32_t rect[4], const uint32_t* skip, uint32_t flags) {
  bool queued = false;
  for (TrnChunkRectIter it(&t->chunks, rect[0], rect[1], rect[2], rect[3]); it.More(); it.Next()) {
    if (skip && InRect(skip, it.x, it.y)) continue;
    TrnChunk* c = TrnChunkAcquire(&t->chunks, it.x, it.y);
    if (c->flags & TRN_CHUNK_BUILD_QUEUED) continue;
    QueueRebuild(t, c, it.x, it.y, flags);
    queued = true;
  }
  // Each record is listed once at most, with a request per side, and for
  // decimation again by each neighbour that stitches after it: the lists
  // grow with the records, not while the viewer moves.
  TrnUpdate& u = t->update;
  const uint32_t records = t->chunks.records;
  for (Array<TrnChunk*>* list : {&u.upload, &u.triangulation}) list->Reserve(records);
  u.decimation.Reserve(5 * records);
  u.edgeRequests.Reserve(4 * records);
  if (queued) TrnTaskPushDecimate(t);
}

// Queues work for the live chunks of `rect` and acquires none. Bit 2 adds relighting; bit 1
// rebuilds near chunks. A far chunk, or one whose build already waits, gets just its texture
// queued.
void Requeue(TrnTerrain* t, const uint32_t rect[4], uint32_t flags) {
  bool rebuilt = false;
  for (TrnChunkRectIter it(&t->chunks, rect[0], rect[1], rect[2], rect[3]); it.More(); it.Next()) {
    TrnChunk* c = it.Slot();
    if (!TrnUpdateLive(c)) continue;
    if (flags & 2) QueueKinds(t, c, it.x, it.y, TRN_CHUNK_LIGHT_QUEUED);
    if ((flags & 1) && (c->flags & TRN_CHUNK_NEAR) && !(c->flags & TRN_CHUNK_BUILD_QUEUED)) {
      QueueKinds(t, c, it.x, it.y, kQueuedMask);
      rebuilt = true;
    } else {
      QueueKinds(t, c, it.x, it.y, TRN_CHUNK_TEXTURE_QUEUED);
    }
  }
  if (rebuilt) TrnTaskPushDecimate(t);
}

void Reclassify(TrnTerrain* t) {
  TrnUpdate& u = t->update;
  u.flags &= ~TRN_UPDATE_RECLASSIFY;
  const Vec3 viewer = Viewer(u);
  bool any = false;
  for (TrnChunkRectIter it(&t->chunks, u.rect[0], u.rect[1], u.rect[2], u.rect[3]); it.More(); it.Next()) {
    TrnChunk* c = it.Slot();
    if (!TrnUpdateLive(c)) continue;
    any = true;
    // Answer 1 asks for new geometry as well as a new texture, answer 2 for the texture alone.
    const int32_t answer = TrnClassifyChunk(c, t->tex.detail, viewer);
    if (answer == 1 && !(c->flags & TRN_CHUNK_BUILD_QUEUED))
      QueueKinds(t, c, it.x, it.y, kQueuedMask);
    else if (answer == 2)
      QueueKinds(t, c, it.x, it.y, TRN_CHUNK_TEXTURE_QUEUED);
    // Queued whatever the answer, because predecimation works from the viewer's position, and that
    // has changed. QueueKinds drops the request if the rebuild above already made it.
    QueueKinds(t, c, it.x, it.y, TRN_CHUNK_PREDECIMATE_QUEUED);
  }
  // One decimation task serves all the chunks above: predecimation only fills the decimation list,
  // and this task walks it.
  if (any) TrnTaskPushDecimate(t);
}

// ---- Releasing chunks ---------------------------------------------------------------------

bool RunDecimate(TrnTerrain* t, int64_t* budget);

// Takes the chunk out of everything that points at it (running tasks, waiting tasks, work lists,
// neighbours) before its record goes back. Anything left would refer to an empty slot or a record
// in use by another chunk. An empty slot is accepted.
void ReleaseChunk(TrnTerrain* t, uint32_t x, uint32_t y) {
  TrnChunk* c = SlotAt(t, x, y);
  if (!c) return;
  TrnTaskQueues* q = &t->tasks;
  // Between its two phases a build sits at the head of its queue with BUILD_QUEUED already
  // cleared, so the loop over kKinds would miss it.
  if (c->flags & TRN_CHUNK_PHASE0) {
    const Task* head = q->queues[TRN_TASK_BUILD].head;
    EDASSERTMSG(head && IsFor(head, TRN_TASK_BUILD, x, y), "TrnUpdate");
    PopHead(q, TRN_TASK_BUILD);
    c->flags &= ~TRN_CHUNK_PHASE0;
  }
  if (c->flags & TRN_CHUNK_TEX_RUNNING) {
    const Task* head = q->queues[TRN_TASK_TEXTURE].head;
    EDASSERTMSG(head && IsFor(head, TRN_TASK_TEXTURE, x, y), "TrnUpdate");
    // The stages of a texture task keep their partial work in the shared texture state, not in the
    // task, so it is given up there before the task is popped.
    TrnTexAbandon(&t->tex);
    PopHead(q, TRN_TASK_TEXTURE);
    c->flags &= ~TRN_CHUNK_TEX_RUNNING;
  }
  static constexpr struct {
    uint32_t flag, kind;
  } kKinds[] = {{TRN_CHUNK_BUILD_QUEUED, TRN_TASK_BUILD},
                {TRN_CHUNK_PREDECIMATE_QUEUED, TRN_TASK_PREDECIMATE},
                {TRN_CHUNK_LIGHT_QUEUED, TRN_TASK_LIGHT},
                {TRN_CHUNK_TEXTURE_QUEUED, TRN_TASK_TEXTURE}};
  for (const auto& k : kKinds)
    if (c->flags & k.flag) {
      RemoveChunkTasks(q, k.kind, x, y);
      c->flags &= ~k.flag;
    }
  Unlist(&t->update, c);
  for (uint32_t side = 0; side < 4; ++side) {
    TrnChunk* n = c->neighbours[side];
    if (!n) continue;
    // side ^ 1 is the opposite side: 0 pairs with 1 and 2 with 3. The neighbour loses both its
    // pointer and its pending bit for the shared edge, so nothing there refers to a chunk that is
    // gone.
    n->neighbours[side ^ 1] = nullptr;
    n->pendingEdgeMask &= uint8_t(~(1u << (side ^ 1)));
    c->neighbours[side] = nullptr;
  }
  TrnChunkRelease(&t->chunks, x, y);
}

// Releases the chunks of `rect` outside `keep` (null: none).
void ReleaseChunks(TrnTerrain* t, const uint32_t rect[4], const uint32_t* keep) {
  TrnTaskQueues* q = &t->tasks;
  // Decimation walks its lists across chunks: it ends before any leaves.
  if (q->current == TRN_TASK_DECIMATE) {
    int64_t budget = kUnlimited;
    // RunDecimate returns when its budget runs out and keeps its cursors, so it is called with a
    // fresh budget until its last stage pops the task and the scheduler moves to another kind.
    while (q->current == TRN_TASK_DECIMATE) {
      RunDecimate(t, &budget);
      budget = kUnlimited;
    }
  }
  // The cached cell order belongs to one chunk, and a negative index means none. It is dropped
  // when that chunk leaves. The sign tests come first because the casts would turn -1 into a huge
  // column.
  int32_t* cached = t->tex.orderChunk;
  if (cached[0] >= 0 && cached[1] >= 0 && InRect(rect, uint32_t(cached[0]), uint32_t(cached[1])) &&
      !(keep && InRect(keep, uint32_t(cached[0]), uint32_t(cached[1]))))
    cached[0] = -1;
  for (TrnChunkRectIter it(&t->chunks, rect[0], rect[1], rect[2], rect[3]); it.More(); it.Next())
    if (!(keep && InRect(keep, it.x, it.y))) ReleaseChunk(t, it.x, it.y);
}

// ---- Active rectangle -------------------------------------------------------------------

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The half-chunk index of a distance, clamped far outside any grid; not a
// number counts as before the grid.
int64_t HalfIndex(float d) {
  // 4000 units from the edge gives 4000 / 1536 = 2.6, so half-chunk 2; one unit before the edge
  // gives -1. The limits keep the cast defined and let TrnUpdateStep store the result in 32 bits.
  const float q = std::floor(d / kHalfChunk);
  if (!(q > -1.0e9f)) return -1000000000;
  return q < 1.0e9f ? int64_t(q) : 1000000000;
}

// Radius 3 around chunk (2, 10) of a 32 by 32 grid gives {-1, 7, 6, 14}, clamped to {0, 7, 6, 14}.
// Chunks in both the old and the new rectangle are neither released nor queued again.
void MoveRect(TrnTerrain* t, int64_t cx, int64_t cy) {
  TrnUpdate& u = t->update;
  const int64_t r = std::min<int64_t>(int64_t(u.viewRadius) * g_radiusMultiplier, kMaxRadius);
  const int64_t w = t->chunks.chunksX, h = t->chunks.chunksY;
  const auto clamp = [](int64_t v, int64_t hi) { return uint32_t(std::clamp<int64_t>(v, 0, hi)); };
  uint32_t next[4] = {clamp(cx - r, w), clamp(cy - r, h), clamp(cx + r + 1, w), clamp(cy + r + 1, h)};
  // All empty rectangles become the same four zeros, so a viewer moving about off the map compares
  // equal below and causes no work.
  if (Empty(next)) std::memset(next, 0, sizeof next);
  if (std::memcmp(next, u.rect, sizeof next) == 0) return;
  uint32_t old[4];
  std::memcpy(old, u.rect, sizeof old);
  // The old chunks leave before the new ones are acquired, so the two sets are not held at once.
  ReleaseChunks(t, old, next);
  std::memcpy(u.rect, next, sizeof next);
  CreateChunks(t, next, old, 0);
}

// ---- Tasks ------------------------------------------------------------------------------

// Position, normal and the chunk texture coordinates of one near vertex.
void NearVertex(const TrnTerrain* t, uint32_t gx, uint32_t gy, uint32_t col, uint32_t row, uint8_t* out) {
  // Three floats of position, three of normal, six zeros, then the place in the chunk from 0 to 1:
  // column 8, row 16 gives 0.25 and 0.5. World y falls as the row grows, since row 0 lies at y1.
  float f[14];
  f[0] = t->x0 + TRN_CELL_SIZE * float(gx);
  f[1] = t->y1 - TRN_CELL_SIZE * float(gy);
  f[2] = *reinterpret_cast<const float*>(TrnTiledAt(&t->map.heights, gx, gy));
  TrnNearVertexNormal(t, int32_t(gx), int32_t(gy), f + 3);
  std::memset(f + 6, 0, 6 * sizeof(float));
  f[12] = float(col) / 32.0f;
  f[13] = float(row) / 32.0f;
  std::memcpy(out, f, sizeof f);
}

}  // namespace

// Fills one buffer that is allocated on first use and shared by all near chunks. Its contents last
// until the next near build, so phase 1 of RunBuild must use them before another build starts;
// that holds because the task stays at the head of its queue between the phases.
void TrnBuildNearVertices(TrnTerrain* t, uint32_t x, uint32_t y) {
  TrnUpdate& u = t->update;
  if (!u.nearVertices)
    u.nearVertices = static_cast<uint8_t*>(MemAlloc(TRN_NEAR_VERTICES * TRN_NEAR_VERTEX_BYTES, 0, __FILE__, __LINE__));
  TrnTexCellOrder(&t->tex, t, x, y);
  // Seeding from the chunk's coordinates makes a rebuild of the same chunk repeat the same random
  // sequence. Chunk (2, 3) gives 3 ^ 131072 = 131075.
  RandomPmSeed(&t->tex.random, y ^ (x << 16));
  uint8_t* v = u.nearVertices;
  // Each cell writes four vertices of its own and shares none with the next cell: 32 * 32 * 4 =
  // 4096 for the chunk.
  for (uint32_t j = 0; j < 32; ++j)
    for (uint32_t i = 0; i < 32; ++i, v += 4 * TRN_NEAR_VERTEX_BYTES) {
      const uint32_t gx = 32 * x + i, gy = 32 * y + j;
      uint8_t corners[4];
      for (uint32_t k = 0; k < 4; ++k) {
        // Bit 0 of k steps one column and bit 1 one row, so k = 3 is the corner at (gx + 1, gy +
        // 1). The last cells read corners that the next chunk starts with.
        const uint32_t cx = gx + (k & 1), cy = gy + (k >> 1);
        NearVertex(t, cx, cy, i + (k & 1), j + (k >> 1), v + k * TRN_NEAR_VERTEX_BYTES);
        corners[k] = *TrnTiledAt(&t->map.texIndex, cx, cy);
      }
      TrnTexCellLayers(&t->tex, t, corners, t->tex.cellOrder[32 * j + i], TrnBitMap2Get(&t->map.bits2, gx, gy), v);
    }
}

namespace {

// Sides are 0 for the column before, 1 for the column after, 2 for the row before and 3 for the
// row after, which is what makes side ^ 1 the opposite. Both ends are set here, so a neighbour
// that is not live yet can be skipped: it makes the link when its own build runs.
void LinkNeighbours(TrnTerrain* t, TrnChunk* c, uint32_t x, uint32_t y) {
  const int32_t dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
  for (uint32_t side = 0; side < 4; ++side) {
    const int64_t nx = int64_t(x) + dx[side], ny = int64_t(y) + dy[side];
    if (nx < 0 || ny < 0 || nx >= t->chunks.chunksX || ny >= t->chunks.chunksY) continue;
    TrnChunk* n = SlotAt(t, uint32_t(nx), uint32_t(ny));
    if (!TrnUpdateLive(n)) continue;
    c->neighbours[side] = n;
    n->neighbours[side ^ 1] = c;
  }
}

bool RunBuild(TrnTerrain* t, int64_t* budget) {
  auto* task = static_cast<BuildTask*>(t->tasks.queues[TRN_TASK_BUILD].head);
  TrnChunk* c = SlotAt(t, task->x, task->y);
  EDASSERTMSG(c, "TrnTask");
  TrnUpdate& u = t->update;
  // Taken before phase 0 can classify the chunk, so phase 0 tests the flag again and this copy
  // serves phase 1.
  const bool near = c->flags & TRN_CHUNK_NEAR;
  if (task->phase == 0) {
    if (!TrnCharge(budget, 6, TrnBuildCost(c->flags, 0))) return false;
    // Done once in a chunk's life. Classification has to come before the choice of vertex builder
    // below, since it settles whether the chunk is near, and LIVE is set last, when the chunk can
    // be used by others.
    if (!(c->flags & TRN_CHUNK_LIVE)) {
      const float bounds[4] = {t->x0, t->y0, t->x1, t->y1};
      TrnChunkSetPosition(c, task->x, task->y, bounds);
      LinkNeighbours(t, c, task->x, task->y);
      const uint32_t gx = 32 * task->x, gy = 32 * task->y;
      float corners[4];
      for (uint32_t k = 0; k < 4; ++k)
        corners[k] = *reinterpret_cast<const float*>(TrnTiledAt(&t->map.heights, gx + 32 * (k & 1), gy + 32 * (k >> 1)));
      TrnChunkSetCorners(c, corners);
      TrnClassifyChunk(c, t->tex.detail, Viewer(u));
      c->flags |= TRN_CHUNK_LIVE;
    }
    if (c->flags & TRN_CHUNK_NEAR)
      TrnBuildNearVertices(t, task->x, task->y);
    else
      TrnMapBuildLodVertices(&u.vertices, t, task->x, task->y);
    // PHASE0 tells ReleaseChunk that the head of the build queue belongs to this chunk. The split
    // lets the budget run out between making the vertices and making the geoset.
    c->flags = (c->flags & ~TRN_CHUNK_BUILD_QUEUED) | TRN_CHUNK_PHASE0;
    task->phase = 1;
    return true;
  }
  EDASSERTMSG(c->flags & TRN_CHUNK_LIVE, "TrnTask");
  const bool metric = c->flags & TRN_CHUNK_NEED_ERROR;
  if (!TrnCharge(budget, 6, TrnBuildCost(c->flags, 1))) return false;
  if (metric) {
    TrnComputeChunkError(t, c, task->x, task->y);
    TrnComputeChunkPeaks(t, c, task->x, task->y);
    c->flags &= ~TRN_CHUNK_NEED_ERROR;
  }
  // A geoset another chunk let go of takes the new vertices when there is one.
  EDASSERTMSG(!near || u.nearVertices, "TrnTask");
  const void* vertices = near ? static_cast<const void*>(u.nearVertices) : u.vertices.vertices;
  HandleRec* geoset = TrnChunkBuildGeoset(c, near, vertices, TrnNearChunksAtOnce(t->tex.detail));
  TrnChunkSetNewGeoset(c, geoset);
  HandleClose(geoset);
  // The geoset is only pending here. Listing the chunk for upload lets CommitUploads show it
  // together with the rest of its generation.
  c->flags = (c->flags & ~TRN_CHUNK_PHASE0) | TRN_CHUNK_JUST_BUILT;
  ListForUpload(&u, c);
  PopHead(&t->tasks, TRN_TASK_BUILD);
  return true;
}

// Appends to the decimation list and processes nothing on it, so a decimation task must be queued
// behind it. The charge is the same 45 units when the chunk has gone.
bool RunPredecimate(TrnTerrain* t, int64_t* budget) {
  const auto* task = static_cast<const PredecimateTask*>(t->tasks.queues[TRN_TASK_PREDECIMATE].head);
  if (!TrnCharge(budget, 2, 0)) return false;
  if (TrnChunk* c = SlotAt(t, task->x, task->y)) {
    c->flags &= ~TRN_CHUNK_PREDECIMATE_QUEUED;
    if (TrnUpdateLive(c)) TrnChunkPredecimate(c, Viewer(t->update), &t->update.decimation);
  }
  PopHead(&t->tasks, TRN_TASK_PREDECIMATE);
  return true;
}

// Decimation, three resumable stages: stitching of the listed chunks, the
// edge requests, the triangles.
bool RunDecimate(TrnTerrain* t, int64_t* budget) {
  // Running out of budget returns false with the cursor on the item not yet paid for, so the next
  // call goes on from there.
  auto* task = static_cast<DecimateTask*>(t->tasks.queues[TRN_TASK_DECIMATE].head);
  TrnUpdate& u = t->update;
  switch (task->stage) {
    case 0:
      // The cursor is a reference into the update record, which is how the position survives a
      // return. Count is read on each turn because stitching is handed the list and can add
      // neighbours to it.
      for (uint32_t& i = u.cursors[0]; i < u.decimation.Count(); ++i) {
        TrnChunk* c = u.decimation[i];
        if (!TrnUpdateLive(c)) continue;
        if (!TrnCharge(budget, 3, uint32_t(c->working.nodeCount))) return false;
        TrnChunkStitch(c, &u.decimation, &u.edgeRequests);
        TrnChunkEdgeRequests(c, &u.edgeRequests);
        ListForTriangles(&u, c);
        ListForUpload(&u, c);
      }
      task->stage = u.edgeRequests.Count() ? 1 : 2;
      return true;
    case 1:
      for (uint32_t& i = u.cursors[1]; i < u.edgeRequests.Count(); ++i) {
        // Copied rather than referenced, because TrnChunkApplyEdge is given the same array and may
        // make it grow.
        const TrnEdgeRequest r = u.edgeRequests[i];
        TrnChunk* c = SlotAt(t, r.x, r.y);
        TrnChunk* n = TrnUpdateLive(c) && r.side < 4 ? c->neighbours[r.side] : nullptr;
        if (!TrnUpdateLive(n)) {
          // Nothing to apply the splits to: the request is spent, so the next box may be made.
          if (TrnUpdateLive(c) && r.side < 4) c->requestMask &= uint8_t(~(1u << r.side));
          continue;
        }
        if (!TrnCharge(budget, 4, 0)) return false;
        TrnChunkApplyEdge(c, n, r.side, &u.edgeRequests);
        ListForTriangles(&u, n);
        ListForUpload(&u, n);
      }
      task->stage = 2;
      return true;
    case 2:
      for (uint32_t& i = u.cursors[2]; i < u.triangulation.Count(); ++i) {
        TrnChunk* c = u.triangulation[i];
        if (!TrnUpdateLive(c)) continue;
        if (!TrnCharge(budget, 5, uint32_t(c->current->nodeCount))) return false;
        TrnChunkEmitTriangles(c);
      }
      // Chunks listed but not live lose their flags with the lists.
      for (Array<TrnChunk*>* list : {&u.decimation, &u.triangulation})
        for (TrnChunk* c : *list)
          if (c) c->flags &= ~(TRN_CHUNK_ON_DECIMATE | TRN_CHUNK_ON_TRIANGULATE);
      u.decimation.SetCount(0);
      u.edgeRequests.SetCount(0);
      u.triangulation.SetCount(0);
      // The cursors must go back to zero with the lists, or the next decimation would skip its
      // first entries.
      std::memset(u.cursors, 0, sizeof u.cursors);
      PopHead(&t->tasks, TRN_TASK_DECIMATE);
      return true;
  }
  EDASSERTMSG(false, "TrnTask");
  return false;
}

bool RunLight(TrnTerrain* t, int64_t* budget) {
  const auto* task = static_cast<const LightTask*>(t->tasks.queues[TRN_TASK_LIGHT].head);
  if (!TrnCharge(budget, 7, 0)) return false;
  if (TrnChunk* c = SlotAt(t, task->x, task->y)) {
    c->flags &= ~TRN_CHUNK_LIGHT_QUEUED;
    if (TrnUpdateLive(c)) {
      // Raised only for the length of the relight call. The region is 33 points wide, from 64 to
      // 97 for chunk 2, because 32 cells have 33 corner columns.
      c->flags |= TRN_CHUNK_RELIT;
      const int32_t x = int32_t(32 * task->x), y = int32_t(32 * task->y);
      TrnIntensityRelight(t, x, y, x + 33, y + 33);
      c->flags &= ~TRN_CHUNK_RELIT;
    }
  }
  PopHead(&t->tasks, TRN_TASK_LIGHT);
  return true;
}

// Runs one stage per call. Stages 1 to 4 move task->stage on themselves and return false when the
// budget is short, so the same stage is called again in the next run.
bool RunTexture(TrnTerrain* t, int64_t* budget) {
  auto* task = static_cast<TextureTask*>(t->tasks.queues[TRN_TASK_TEXTURE].head);
  TrnChunk* c = SlotAt(t, task->x, task->y);
  TrnTex* tex = &t->tex;
  switch (task->stage) {
    case 0:
      // Cleared at the start, not at the end, so that a change arriving while the texture is being
      // made can queue another pass.
      if (c) c->flags &= ~TRN_CHUNK_TEXTURE_QUEUED;
      if (!TrnUpdateLive(c)) {
        PopHead(&t->tasks, TRN_TASK_TEXTURE);
        return true;
      }
      // The level is fixed here for the whole task; stage 5 reads the requested level, so the
      // images and the finished texture agree on the size.
      c->texLevelRequested = c->texLevel;
      c->flags |= TRN_CHUNK_TEX_RUNNING;
      TrnTexCellOrder(tex, t, task->x, task->y);
      task->stage = 1;
      return true;
    case 1: return TrnTexShadowStage(tex, t, budget) != 0;
    case 2: return TrnTexLightStage(tex, t, budget) != 0;
    case 3: return TrnTexBlendLoRows(tex, t, budget) != 0;
    case 4: return TrnTexBlendLoMips(tex, t, budget) != 0;
    case 5: {
      EDASSERTMSG(c, "TrnTask");
      const bool done = (c->flags & TRN_CHUNK_NEAR) ? TrnTexFinishNear(tex, t, budget) : TrnTexFinishFar(tex, t, budget);
      if (!done) return false;
      ListForUpload(&t->update, c);
      c->flags &= ~TRN_CHUNK_TEX_RUNNING;
      PopHead(&t->tasks, TRN_TASK_TEXTURE);
      return true;
    }
  }
  EDASSERTMSG(false, "TrnTask");
  return false;
}

// The generation's new geometry, materials and triangles go on screen at once.
void CommitUploads(TrnTerrain* t) {
  // TrnRunTasks calls this when the running generation changes or no tasks are left. The assertion
  // holds because Unlist takes a released chunk off the list.
  TrnUpdate& u = t->update;
  for (TrnChunk* c : u.upload) {
    EDASSERTMSG(TrnUpdateLive(c) && (c->flags & TRN_CHUNK_ON_UPLOAD), "TrnUpdate");
    TrnChunkCommit(c, t, t->tex.detail);
  }
  u.upload.SetCount(0);
}

}  // namespace

// ---- Records ------------------------------------------------------------------------------

void TrnUpdateInit(TrnUpdate* update) {
  // Destroying and constructing in place puts every member back to its initial value. The near
  // vertex buffer is a raw allocation that only TrnUpdateDestroy frees, so this is for a record
  // that does not hold one.
  update->~TrnUpdate();
  new (update) TrnUpdate();
}

void TrnUpdateDestroy(TrnUpdate* update) {
  MemFree(update->nearVertices);
  update->~TrnUpdate();
  new (update) TrnUpdate();
}

void TrnSetViewDistance(TrnUpdate* update, float distance) {
  // Rounds to whole chunks with a minimum of 3: a distance of 4.5 chunks gives 5. A distance that
  // is not a number fails the comparison and also gives 3, and the upper limit keeps the cast in
  // range. MoveRect applies the real maximum of 12.
  const float radius = std::round(distance / TRN_CHUNK_SIZE);
  update->viewRadius = radius > 3.0f ? int32_t(std::fmin(radius, 1.0e6f)) : 3;
}

void TrnTaskQueuesInit(TrnTaskQueues* q) {
  for (TrnTaskQueue& queue : q->queues) queue = TrnTaskQueue();
  q->currentKey = 0;
  q->current = TRN_TASK_NONE;
  q->total = 0;
}

void TrnTaskQueuesDestroy(TrnTaskQueues* q) {
  // The queues must already be empty, for example through TrnDropTasks; nothing is freed here.
  for (const TrnTaskQueue& queue : q->queues) EDASSERTMSG(queue.count == 0 && !queue.head, "TrnTask");
  TrnTaskQueuesInit(q);
}

// ---- Queue operations ---------------------------------------------------------------------

void TrnTaskPush(TrnTerrain* t, uint32_t kind, uint32_t x, uint32_t y) {
  // Does not touch the chunk's queued flag. A caller that wants no duplicates sets it first, as
  // QueueKinds does.
  TrnTaskQueues* q = &t->tasks;
  ITerrain::ChunkTask* node = nullptr;
  switch (kind) {
    case TRN_TASK_BUILD: {
      BuildTask* b = q->builds.New();
      b->phase = 0;
      node = b;
      break;
    }
    case TRN_TASK_PREDECIMATE: node = q->predecimates.New(); break;
    case TRN_TASK_LIGHT: node = q->lights.New(); break;
    case TRN_TASK_TEXTURE: {
      TextureTask* tx = q->textures.New();
      tx->stage = tx->progress = 0;
      node = tx;
      break;
    }
    default: EDASSERTMSG(false, "TrnTask"); return;
  }
  node->x = x, node->y = y;
  // The key is the generation at the time of the push, so work of earlier generations runs first
  // and new work waits its turn.
  node->key = t->update.generation;
  Link(q, kind, node);
}

// Several of these may wait together. One that finds the lists already emptied goes from stage 0
// to stage 2 and is popped at no cost.
void TrnTaskPushDecimate(TrnTerrain* t) {
  DecimateTask* d = t->tasks.decimates.New();
  d->stage = 0;
  d->key = t->update.generation;
  Link(&t->tasks, TRN_TASK_DECIMATE, d);
}

ITerrain::Task* TrnTaskHead(TrnTerrain* t, uint32_t kind) {
  EDASSERTMSG(kind < TRN_TASK_KINDS, "TrnTask");
  return t->tasks.queues[kind].head;
}

void TrnTaskPop(TrnTerrain* t, uint32_t kind) { PopHead(&t->tasks, kind); }

ITerrain::TextureTask* TrnTaskTextureHead(TrnTerrain* t) {
  Task* head = t->tasks.queues[TRN_TASK_TEXTURE].head;
  EDASSERTMSG(head, "TrnTask");
  return static_cast<TextureTask*>(head);
}

void TrnDropTasks(TrnTerrain* t) {
  TrnTaskQueues* q = &t->tasks;
  for (uint32_t kind = 0; kind < TRN_TASK_KINDS; ++kind) {
    // From stage 1 on the task has partial work in the shared texture state, which must be given
    // up before the node is freed.
    if (kind == TRN_TASK_TEXTURE && q->queues[kind].head &&
        static_cast<const TextureTask*>(q->queues[kind].head)->stage > 0)
      TrnTexAbandon(&t->tex);
    while (Task* head = q->queues[kind].head) {
      if (kind != TRN_TASK_DECIMATE)
        if (TrnChunk* c = SlotAt(t, ChunkOf(head, kind)->x, ChunkOf(head, kind)->y))
          c->flags &= ~(kQueuedMask | TRN_CHUNK_LIGHT_QUEUED | TRN_CHUNK_PHASE0 | TRN_CHUNK_TEX_RUNNING);
      // Unlink alone is enough: every queue is being emptied, and `current` is reset after the
      // loop.
      Unlink(q, kind, nullptr, head);
    }
  }
  q->current = TRN_TASK_NONE;
  TrnUpdate& u = t->update;
  for (Array<TrnChunk*>* list : {&u.upload, &u.triangulation, &u.decimation}) {
    for (TrnChunk* c : *list)
      if (c) c->flags &= ~(TRN_CHUNK_ON_UPLOAD | TRN_CHUNK_ON_TRIANGULATE | TRN_CHUNK_ON_DECIMATE);
    list->SetCount(0);
  }
  u.edgeRequests.SetCount(0);
  std::memset(u.cursors, 0, sizeof u.cursors);
  u.generation = 0;
  // A value that differs from the next task's key, so that the first run afterwards treats it as
  // the start of a generation.
  u.running = ~0u;
}

// ---- Budget -----------------------------------------------------------------------------

int64_t TrnChargeCost(uint32_t kind, uint32_t a) {
  // These are kinds of charge, not task kinds: kind 6, for one, is used by both build phases and
  // by the shadow stage of a texture task.
  switch (kind) {
    case 2: return 45;
    // 100 nodes cost (143300 + 204800) / 1024 = 339, and from 572 nodes on the limit of 1000
    // applies. That is also the smallest budget a run can have, at factor 1, so a large chunk can
    // still be paid for from a full budget.
    case 3: return std::min<int64_t>((1433 * int64_t(a) + 204800) / 1024, 1000);
    case 4: return 5;
    case 5: return std::min<int64_t>(int64_t(a) + 100, 1000);
    case 6: return a;
    case 7: return 1000;
  }
  EDASSERTMSG(false, "TrnTask");
  return 0;
}

// Takes the chunk's flags as they are at the time of the charge. A far chunk that needs its error
// costs 120 and then 970; a near one costs 1000 in each phase.
uint32_t TrnBuildCost(uint32_t flags, uint32_t phase) {
  const bool near = flags & TRN_CHUNK_NEAR;
  if (phase == 0) return near ? 1000 : 120;
  if (flags & TRN_CHUNK_NEED_ERROR) return near ? 1000 : 970;
  return near ? 130 : 100;
}

bool TrnCharge(int64_t* budget, uint32_t kind, uint32_t a) {
  // A refusal leaves the budget as it was. The runners charge before they change anything, so a
  // refused step can simply be tried again later.
  const int64_t cost = TrnChargeCost(kind, a);
  if (*budget < cost) return false;
  *budget -= cost;
  return true;
}

// ---- The runner -------------------------------------------------------------------------

void TrnRunTasks(TrnTerrain* t, uint32_t explicitBudget) {
  TrnUpdate& u = t->update;
  TrnTaskQueues* q = &t->tasks;
  if (u.flags & TRN_UPDATE_SUSPENDED) return;
  // A move within the same chunk queues nothing by itself, so with idle queues the
  // reclassification has to create the work here. With tasks waiting it is put off to the next
  // change of generation.
  if (q->total == 0 && (u.flags & TRN_UPDATE_RECLASSIFY)) Reclassify(t);
  if (q->total == 0) return;
  int64_t budget = 1000 * int64_t(explicitBudget ? explicitBudget : std::max(u.modeFactor, u.dynamicFactor));
  // After a jump the factor drops from 5000 straight to 3; otherwise it falls by one per run, 10,
  // 9, 8, until it reaches 3.
  u.dynamicFactor = u.dynamicFactor == kJumpFactor ? kRestFactor : std::max(u.dynamicFactor - 1, kRestFactor);
  bool ran = true;
  while (budget > 0 && ran) {
    // A new key means the previous generation is complete, so its results are committed in one go
    // before the new work starts. This keeps half-updated neighbours off the screen.
    if (q->currentKey != u.running && q->current != TRN_TASK_NONE) {
      CommitUploads(t);
      u.running = q->currentKey;
      if (u.flags & TRN_UPDATE_RECLASSIFY) Reclassify(t);
    }
    switch (q->current) {
      case TRN_TASK_BUILD: ran = RunBuild(t, &budget); break;
      case TRN_TASK_PREDECIMATE: ran = RunPredecimate(t, &budget); break;
      case TRN_TASK_DECIMATE: ran = RunDecimate(t, &budget); break;
      case TRN_TASK_LIGHT: ran = RunLight(t, &budget); break;
      case TRN_TASK_TEXTURE: ran = RunTexture(t, &budget); break;
      case TRN_TASK_NONE: return;
      default: EDASSERTMSG(false, "TrnTask");
    }
    if (q->total == 0) {
      // The last generation goes on screen now, not with the next one.
      CommitUploads(t);
      // Generations may start again from 0 only because no task is left whose key could be
      // compared with the new ones.
      u.generation = 0;
      u.running = ~0u;
    }
  }
}

void TrnFlushTasks(TrnTerrain* t) {
  // A single run of 5000 * 1000 units, so tasks can remain afterwards.
  if (t->tasks.total) TrnRunTasks(t, kFlushBudget);
}

void TrnRunTasksForChunk(TrnTerrain* t, TrnChunk* chunk, uint32_t budget) {
  TrnUpdate& u = t->update;
  // Suspension is lifted for the length of this call, since TrnRunTasks would otherwise return at
  // once and the loop below would never end. The saved bit is put back at the end.
  const uint32_t suspended = u.flags & TRN_UPDATE_SUSPENDED;
  u.flags &= ~TRN_UPDATE_SUSPENDED;
  if (u.dynamicFactor == kJumpFactor) {
    TrnRunTasks(t, kFlushBudget);
  } else {
    // Stops when nothing is left: a chunk whose stitching nothing queued must not hang the query.
    while ((chunk->flags & TRN_CHUNK_FIRST_STITCH) && t->tasks.total) TrnRunTasks(t, budget);
  }
  u.flags |= suspended;
}

// ---- Rectangles ---------------------------------------------------------------------------

void TrnRefresh(TrnTerrain* t, const uint32_t rect[4], uint32_t flags) {
  // A generation of its own makes this work run after what is already waiting and appear as a
  // whole.
  ++t->update.generation;
  Requeue(t, rect, flags);
}

void TrnRefreshArea(TrnTerrain* t, const uint32_t rect[4], uint32_t flags) {
  TrnUpdate& u = t->update;
  ++u.generation;
  CreateChunks(t, rect, nullptr, flags);
  const uint32_t* a = u.rect;
  // The columns right of the area see new left neighbours.
  if (!Empty(a) && rect[2] >= a[0] && rect[2] < a[2]) {
    // Two columns wide and cut to the active rectangle: area {2, 3, 5, 6} in active {0, 0, 12, 12}
    // gives {5, 3, 7, 6}.
    const uint32_t strip[4] = {rect[2], std::max(rect[1], a[1]), std::min(rect[2] + 2, a[2]), std::min(rect[3], a[3])};
    if (!Empty(strip)) Requeue(t, strip, 1);
  }
}

// ---- The step ---------------------------------------------------------------------------

void TrnUpdateStep(TrnTerrain* t, const float viewer[3], const float*, bool run) {
  TrnUpdateCheckTerrain(t);
  TrnUpdate& u = t->update;
  // Counted in half chunks, with rows running down from y1. A viewer 5000 units right of x0 has h
  // = 3, which is the right half of chunk column 1.
  const int64_t h = HalfIndex(viewer[0] - t->x0), v = HalfIndex(t->y1 - viewer[1]);
  const int64_t cx = FloorDiv(h, 2), cy = FloorDiv(v, 2);
  u.flags &= ~TRN_UPDATE_NEAR_WAITS;
  if (h >= 0 && v >= 0) {
    // The four chunks around the viewer's nearest chunk corner.
    static constexpr int8_t kAround[4][4][2] = {{{-1, -1}, {0, -1}, {-1, 0}, {0, 0}},
                                                {{0, -1}, {1, -1}, {0, 0}, {1, 0}},
                                                {{-1, 0}, {-1, 1}, {0, 1}, {0, 0}},
                                                {{1, 0}, {0, 1}, {1, 1}, {0, 0}}};
    // Bit 0 is the right half of the chunk and bit 1 the lower half. Quarter 1, the upper right,
    // looks at this chunk, the one above, the one to the right and the one between them. The test
    // for negative indices above keeps the remainders at 0 or 1.
    const uint32_t quarter = uint32_t(h % 2 + 2 * (v % 2));
    for (const auto& o : kAround[quarter]) {
      const int64_t x = cx + o[0], y = cy + o[1];
      if (x < 0 || y < 0 || x >= t->chunks.chunksX || y >= t->chunks.chunksY) continue;
      const TrnChunk* c = SlotAt(t, uint32_t(x), uint32_t(y));
      if (c && (c->flags & TRN_CHUNK_WAIT_NEAR)) u.flags |= TRN_UPDATE_NEAR_WAITS;
    }
  }
  const float dx = viewer[0] - u.viewer[0], dy = viewer[1] - u.viewer[1];
  const uint32_t factor = dx * dx + dy * dy > kJumpSquared      ? kJumpFactor
                          : (u.flags & TRN_UPDATE_NEAR_WAITS) ? kWaitFactor
                                                               : kRestFactor;
  // A step that does not run its tasks leaves the latch set, and the next step then keeps the
  // larger factor. A jump seen in a step without a run is therefore not lost.
  if (u.flags & TRN_UPDATE_LATCHED) {
    u.dynamicFactor = std::max(u.dynamicFactor, factor);
    u.flags &= ~TRN_UPDATE_LATCHED;
  } else {
    u.dynamicFactor = factor;
  }
  if (!run) u.flags |= TRN_UPDATE_LATCHED;
  if (h != u.viewerHalf[0] || v != u.viewerHalf[1]) {
    u.viewerHalf[0] = int32_t(h), u.viewerHalf[1] = int32_t(v);
    // Raised before MoveRect, so the chunks it creates are queued under the new generation.
    ++u.generation;
    u.flags |= TRN_UPDATE_RECLASSIFY;
    if (cx != u.viewerChunk[0] || cy != u.viewerChunk[1]) {
      u.viewerChunk[0] = int32_t(cx), u.viewerChunk[1] = int32_t(cy);
      MoveRect(t, cx, cy);
    }
  }
  // Stored only after the distance moved has been measured from the old position, and before the
  // tasks run, since classification and predecimation read it.
  std::memcpy(u.viewer, viewer, sizeof u.viewer);
  if (run) TrnRunTasks(t, 0);
}

void TrnSetUpdateBudget(TrnTerrain* t, uint32_t mode) {
  TrnUpdateCheckTerrain(t);
  EDASSERTMSG(mode <= 2, "TrnUpdate");
  t->update.modeFactor = kModeFactors[mode];
}

void TrnEnableTasks(TrnTerrain* t, bool enable) {
  TrnUpdateCheckTerrain(t);
  // Suspending stops TrnRunTasks only. Tasks go on being queued and wait until it is lifted,
  // except that TrnRunTasksForChunk still runs them.
  if (enable)
    t->update.flags &= ~TRN_UPDATE_SUSPENDED;
  else
    t->update.flags |= TRN_UPDATE_SUSPENDED;
}

void TrnSetRadiusMultiplier(uint32_t value) { g_radiusMultiplier = value ? value : 1; }
uint32_t TrnRadiusMultiplier() { return g_radiusMultiplier; }

// ---- Drawing ------------------------------------------------------------------------------

void TrnCollectDrawModels(TrnTerrain* t, uint32_t view, Array<HandleRec*>* models) {
  TrnUpdateCheckTerrain(t);
  TrnUpdate& u = t->update;
  const uint32_t* r = u.rect;
  EDASSERTMSG(r[0] <= r[2] && r[1] <= r[3] && r[2] <= t->chunks.chunksX && r[3] <= t->chunks.chunksY, "TrnUpdate");
  models->Reserve(models->Count() + 2 * (r[2] - r[0]) * (r[3] - r[1]));
  const uint32_t* bits = MapGetVisibleList(view, 4, nullptr);
  for (TrnChunkRectIter it(&t->chunks, r[0], r[1], r[2], r[3]); it.More(); it.Next()) {
    // Rows of the grid are relative to the viewer's chunk, which sits at bit 12 of row 12.
    const int64_t dx = int64_t(it.x) - u.viewerChunk[0] + kMaxRadius, dy = int64_t(it.y) - u.viewerChunk[1] + kMaxRadius;
    // Chunks outside the 25 by 25 grid have no bit to test. With the viewer in column 40, column
    // 43 gives dx = 43 - 40 + 12 = 15 and so bit 15 of its row.
    if (dx < 0 || dy < 0 || dx > 2 * kMaxRadius || dy > 2 * kMaxRadius) continue;
    if (!((bits[dy] >> dx) & 1)) continue;
    TrnChunk* c = it.Slot();
    if (!TrnUpdateLive(c)) continue;
    TrnChunkDebugModel(c, t);
    if (c->model) models->Add(c->model);
    if (c->debugModel) models->Add(c->debugModel);
  }
}

// ---- The map's forwarders ---------------------------------------------------------------------

void MapTerrainEnableTasks(int32_t enable) {
  MapState* map = MapGetCurrent();
  if (map && map->terrain) TrnEnableTasks(map->terrain, enable != 0);
}

float MapGetTerrainAltitude(float x, float y) {
  const MapState* map = MapGetCurrent();
  float altitude = 0;
  // An altitude of 0 can mean no map, no terrain or no ground at the point; only the last is
  // logged.
  if (!map || !map->terrain) return 0;
  if (TrnQueryAltitude(map->terrain, x, y, 0, &altitude, nullptr)) return altitude;
  // The camera asks every frame and its footprint may lie off the terrain.
  LogMsg(2, "MapGetTerrainAltitude: no ground at (%f,%f)", x, y);
  return 0;
}

void MapSetTerrainBudget(uint32_t mode) {
  MapState* map = MapGetCurrent();
  if (map && map->terrain) TrnSetUpdateBudget(map->terrain, mode);
}
