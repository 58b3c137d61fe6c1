#pragma once
// Level of detail of the terrain's chunks: the distance classification, the
// per-block error metric and the peak-vertex table the altitude queries
// descend.
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Map/TrnChunkApi.h"
#include "Engine/Map/TrnTableApi.h"

struct TrnTerrain;

// The module-wide level-of-detail scale (1 at start); scales below 0.1 act
// as 0.1. A terrain, when given, must not be busy.
void TrnSetLodScale(TrnTerrain* terrain, float scale);
float TrnLodScaleRecip();  // 1 / max(scale, 0.1)

// Sets the chunk's texture level and its near flags from the viewer's
// distance to its square. Answers 0 (nothing to do), 1 (full rebuild) or 2
// (new textures). texDetail is the texture detail setting, 0-4.
int32_t TrnClassifyChunk(TrnChunk* chunk, uint32_t texDetail, const Vec3& viewer);
// How many chunks can hold near geosets at once at the texture detail and
// the present scale: the square of chunks near the viewer's own and, while
// the viewer crosses into the next row, that row too. At most
// TRN_NEAR_AT_ONCE_MAX; 0 when no chunk is ever near.
constexpr uint32_t TRN_NEAR_AT_ONCE_MAX = 16;
uint32_t TrnNearChunksAtOnce(uint32_t texDetail);
// How many of `records` chunks can be at texture level `level` (0-3) at
// once at the texture detail and the present scale: those within the
// level's outer distance of the viewer (every chunk at level 3).
uint32_t TrnTexLevelChunksAtOnce(uint32_t texDetail, int32_t level, uint32_t records);

// One error byte per splittable block of chunk (x, y), into chunk->errors:
// how far the block's heights stray from its two triangles.
void TrnComputeChunkError(const TrnTerrain* terrain, TrnChunk* chunk, uint32_t x, uint32_t y);
// Per splittable block its highest vertex (the first of smallest z), and the
// chunk's largest and smallest z.
void TrnComputeChunkPeaks(const TrnTerrain* terrain, TrnChunk* chunk, uint32_t x, uint32_t y);
inline uint16_t* TrnChunkPeaks(TrnChunk* chunk) { return reinterpret_cast<uint16_t*>(chunk->buffer); }

// Makes the chunk's new box from the viewer's distance to its corners and
// its error bytes. A changed box moves the chunk's queries to the previous
// box and lists the chunk, and the live neighbours on its changed sides, for
// decimation (flag TRN_CHUNK_ON_DECIMATE keeps a chunk listed once).
void TrnChunkPredecimate(TrnChunk* chunk, const Vec3& viewer, Array<TrnChunk*>* decimation);

// An edge request: chunk (x, y) is to apply the splits it recorded on `side`
// (TRN_SIDE_*) to the neighbour there (decimation stage 1).
struct TrnEdgeRequest {
  uint32_t x, y, side;
};

// Decimation stage 0 of a listed chunk (flag TRN_CHUNK_ON_DECIMATE):
// triangulates the working box's leaf blocks, refining each block's sides
// where the blocks across are finer and forcing the splits that keep every
// block side shared vertex for vertex, then makes the working box current.
// Splits that reach a chunk side are recorded on the chunk's edge list for
// that side and, once per side, requested on `requests` for stage 1. Live
// neighbours that lost recorded splits are listed for decimation. The task
// calls TrnChunkEdgeRequests after it.
void TrnChunkStitch(TrnChunk* chunk, Array<TrnChunk*>* decimation, Array<TrnEdgeRequest>* requests);
// Requests again the splits that live neighbours recorded for this chunk,
// which its new stitching wiped (once per neighbour side).
void TrnChunkEdgeRequests(TrnChunk* chunk, Array<TrnEdgeRequest>* requests);
// Decimation stage 1 for request (chunk, side): applies the splits the chunk
// recorded on `side` to `neighbour`, the live chunk across it. Splits they
// force on the neighbour's other sides are recorded and requested in turn
// (the caller walks `requests` until it ends).
void TrnChunkApplyEdge(TrnChunk* chunk, TrnChunk* neighbour, uint32_t side, Array<TrnEdgeRequest>* requests);

// Level-of-detail vertices of one chunk, stored by block vertex number.
struct TrnLodVertex {
  float x, y, z;
  float nx, ny, nz;  // not normalised
  float u, v;
};
static_assert(sizeof(TrnLodVertex) == 32);
struct TrnLodVertexBuffer {
  TrnLodVertex vertices[TRN_BLOCK_VERTICES];
  int64_t lastX = -1, lastY = -1;  // the chunk built last: rebuilding it is skipped
};
void TrnMapBuildLodVertices(TrnLodVertexBuffer* buffer, const TrnTerrain* terrain, uint32_t cx, uint32_t cy);

// Decimation stage 2: the triangles of the current box's leaf blocks, from
// their bintree bits, as pending triangle data (three block vertex numbers
// each, wound as the table's triangles). The chunk must be on the
// triangulation list and hold no pending triangles; a near chunk only
// records 4096 pending triangles (its near geometry has its own).
void TrnChunkEmitTriangles(TrnChunk* chunk);

// The generation commit: puts the chunk's new geoset, material and pending
// triangles on screen (a new one-part model when the near kind changes).
// texDetail is the texture detail setting; detail 1 places the terrain's one
// texture over the chunk with the model's texture transform.
void TrnChunkCommit(TrnChunk* chunk, const TrnTerrain* terrain, uint32_t texDetail);
// Places the terrain's one texture (texture detail 1, fatal otherwise) over
// the chunk with its model's texture transform 0.
void TrnChunkTexTransform(TrnChunk* chunk, const TrnTerrain* terrain, uint32_t texDetail);
// Keeps the chunk's debug model in step with the terrain's debug flag: ribbons
// along the chunk's top row and left column (and its middle row or column on
// the second ring of chunks from the border).
void TrnChunkDebugModel(TrnChunk* chunk, const TrnTerrain* terrain);
// The debug model's ribbon vertices of chunk (cx, cy) into `out` (null: count
// only), six per cell of each line whose bit is set in `lines`: 1 the top
// row, 2 the left column, 4 row 16, 8 column 16 of the chunk's vertices.
// Answers the vertex count.
uint32_t TrnDebugRibbons(const TrnTerrain* terrain, uint32_t cx, uint32_t cy, uint32_t lines, Vec3* out);
