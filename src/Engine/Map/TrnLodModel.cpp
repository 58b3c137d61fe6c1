// The chunk's drawing records: the generation commit of its new geoset,
// material and triangles, and the developer's debug model.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Map/TrnLodApi.h"
#include "Engine/Map/TrnTerrainApi.h"

namespace {

// Set once, when the chunk's model is created; later commits swap that model's parts, so the layer
// stays.
constexpr uint32_t kChunkLayer = 5;

// Moves the handle over rather than sharing it: the old one is released, and the nulled source
// tells the commit's later tests that nothing is pending.
void Replace(HandleRec** slot, HandleRec** incoming) {
  HandleReleaseIfSet(slot);
  *slot = *incoming;
  *incoming = nullptr;
}
// The same for the chunk's geoset, the old one kept for a later build when
// the chunk alone holds it.
void ReplaceGeoset(TrnChunk* c, HandleRec** incoming) {
  TrnChunkParkGeoset(c, &c->geoset);
  c->geoset = *incoming;
  *incoming = nullptr;
}

}  // namespace

void TrnChunkTexTransform(TrnChunk* c, const TrnTerrain* t, uint32_t texDetail) {
  // Only the one texture over the whole terrain is placed by a transform.
  EDASSERTMSG(texDetail == 1, "TrnChunkLod");
  EDASSERTMSG(c->model && t->chunksX > 0 && t->chunksY > 0, "TrnChunkLod");
  const float w = float(t->chunksX), h = float(t->chunksY);
  // The push and pop leave the caller's texture matrix as it was.
  GrTransPush(GR_STACK_TEXCOORD);
  GrTransIdentity(GR_STACK_TEXCOORD);
  // The shift back is 1/64 of the chunk's share, half of one of its 32 cells. With 4 chunks
  // across, chunk 2 gets 2/4 - 1/256 = 0.49609375 and a scale of 0.25.
  GrTransTranslate(GR_STACK_TEXCOORD,
                   {float(c->chunkX) / w - 1.0f / (64.0f * w), float(c->chunkY) / h - 1.0f / (64.0f * h), 0.0f});
  GrTransScale(GR_STACK_TEXCOORD, {1.0f / w, 1.0f / h, 0.0f});
  GrModelSetTexTransform(c->model, 0);
  GrTransPop(GR_STACK_TEXCOORD, 1);
}

// Tries a new geoset alone, then a new material alone, each only if its kind matches the model's.
// Whatever is taken is nulled, so the paired step below runs only for a chunk without a model or
// for a change of kind.
void TrnChunkCommit(TrnChunk* c, const TrnTerrain* t, uint32_t texDetail) {
  const bool modelNear = c->flags & TRN_CHUNK_MODEL_NEAR;
  if (c->newGeoset) {
    // TrnChunkDebugModel keeps a model it finds, so dropping it here is what gets the ribbons
    // rebuilt from the present heights.
    HandleReleaseIfSet(&c->debugModel);
    if (c->model && modelNear == bool(c->flags & TRN_CHUNK_GEOSET_NEAR)) {
      // The model lets go of the old geoset first; until then the chunk is not its only holder and
      // it could not be kept for a later build.
      GrModelSetPartGeoset(c->model, 0, c->newGeoset);
      ReplaceGeoset(c, &c->newGeoset);
    }
  }
  if (c->newMaterial && c->model && modelNear == bool(c->flags & TRN_CHUNK_MATERIAL_NEAR)) {
    GrModelSetPartMaterial(c->model, 0, c->newMaterial);
    Replace(&c->material, &c->newMaterial);
  }
  // A change of kind waits until the geoset and the material agree.
  const bool geosetNear = c->flags & TRN_CHUNK_GEOSET_NEAR;
  // For example, a far model with a new near geoset and no new material passes through all three
  // tests untouched: the old pair stays on screen and the geoset stays pending for a later commit.
  if (c->newGeoset && c->newMaterial && geosetNear == bool(c->flags & TRN_CHUNK_MATERIAL_NEAR)) {
    if (c->model) {
      // The chunk's model takes the new pair: a new model at each change of
      // kind would cost heap calls all through streaming. Its transform and
      // layer are the chunk's already; a texture transform is set below.
      GrModelSetPartGeoset(c->model, 0, c->newGeoset);
      GrModelSetPartMaterial(c->model, 0, c->newMaterial);
    }
    ReplaceGeoset(c, &c->newGeoset);
    Replace(&c->material, &c->newMaterial);
    // The chunk's slots already hold the new pair here, so the model is built from them.
    if (!c->model) {
      const HandleRec* geometry = c->geoset;
      c->model = GrModelCreate(1, &geometry, &c->material, nullptr, nullptr);
      EDASSERTMSG(c->model, "TrnChunkLod");
      GrTransIdentity(GR_STACK_OBJECT);
      GrModelSetTransform(c->model, 0);
      GrModelSetLayer(c->model, kChunkLayer);
    }
    c->flags = geosetNear ? c->flags | TRN_CHUNK_MODEL_NEAR : c->flags & ~TRN_CHUNK_MODEL_NEAR;
  }
  // Near geometry has its own triangles; without a geoset there is nothing to rewrite.
  if (c->pendingTriangles && !(c->flags & (TRN_CHUNK_NEAR | TRN_CHUNK_MODEL_NEAR)) && c->geoset) {
    // Must follow the swaps above, so that the triangles go into the geoset now on screen.
    GrGeosetUpdateVertices(c->geoset, c->pendingTriangles, c->pendingData, c->pendingVertexRange, 0);
    // The pending count is of vertex numbers, three a triangle: 96 make 32 triangles.
    c->triangles = c->pendingTriangles / 3;
  }
  // Cleared even when nothing was uploaded, since TrnChunkEmitTriangles needs a chunk without
  // pending triangles.
  c->pendingTriangles = c->pendingVertexRange = 0;
  c->flags &= ~(TRN_CHUNK_WAIT_NEAR | TRN_CHUNK_ON_UPLOAD);
  if (texDetail == 1 && c->model) TrnChunkTexTransform(c, t, texDetail);
}

// ---- Debug model -----------------------------------------------------------------------

namespace {

// Smaller z is higher, so the rise is subtracted.
constexpr float kRibbonRise = 50.0f;
constexpr float kRibbonHalfWidth = 12.0f;
constexpr uint32_t kGreen = 0x6000FF00;   // bytes 0, 255, 0, 96
constexpr uint32_t kMiddle = 0x600F0FFF;  // bytes 255, 15, 15, 96
constexpr uint32_t kDebugMaterialFlags = 192;

float TrnLodModelHeight(const TrnTerrain* t, uint32_t x, uint32_t y) {
  return *reinterpret_cast<const float*>(TrnTiledAt(&t->map.heights, x, y));
}

}  // namespace

uint32_t TrnDebugRibbons(const TrnTerrain* t, uint32_t cx, uint32_t cy, uint32_t lines, Vec3* out) {
  uint32_t v = 0;
  for (uint32_t line = 0; line < 4; ++line) {
    if (!((lines >> line) & 1)) continue;
    // Lines: top row, left column, row 16, column 16.
    const bool row = line == 0 || line == 2;
    const uint32_t at = line < 2 ? 0 : 16;
    // The offset runs across the line: along y for a row, along x for a column.
    const float sx = row ? 0.0f : -kRibbonHalfWidth, sy = row ? kRibbonHalfWidth : 0.0f;
    for (uint32_t i = 0; i < 32; ++i, v += 6) {
      const uint32_t ax = 32 * cx + (row ? i : at), ay = 32 * cy + (row ? at : i);
      // In the last chunk this end reaches the map's edge column or row (32 * cx + 32 equals the
      // map's width), which the tiled heights also store.
      const uint32_t bx = ax + (row ? 1 : 0), by = ay + (row ? 0 : 1);
      // World y falls as the row number grows, hence the subtraction from y1.
      const Vec3 a{t->x0 + TRN_CELL_SIZE * float(ax), t->y1 - TRN_CELL_SIZE * float(ay), TrnLodModelHeight(t, ax, ay)};
      const Vec3 b{t->x0 + TRN_CELL_SIZE * float(bx), t->y1 - TRN_CELL_SIZE * float(by), TrnLodModelHeight(t, bx, by)};
      if (!out) continue;
      out[v + 0] = {a.x + sx, a.y + sy, a.z - kRibbonRise};
      out[v + 1] = {a.x - sx, a.y - sy, a.z - kRibbonRise};
      out[v + 2] = {b.x - sx, b.y - sy, b.z - kRibbonRise};
      out[v + 3] = {b.x + sx, b.y + sy, b.z - kRibbonRise};
      out[v + 4] = a;
      out[v + 5] = b;
    }
  }
  return v;
}

namespace {

HGrGeoset RibbonGeoset(const TrnTerrain* t, uint32_t cx, uint32_t cy, uint32_t lines) {
  const uint32_t count = TrnDebugRibbons(t, cx, cy, lines, nullptr);
  auto* vertices = static_cast<Vec3*>(MemAlloc(count * sizeof(Vec3), 0, __FILE__, __LINE__));
  TrnDebugRibbons(t, cx, cy, lines, vertices);
  // Four triangles a piece: 384 vertices are 64 pieces and 768 indices. The highest vertex number,
  // 383, fits 16 bits.
  const uint32_t indexCount = count / 6 * 12;
  auto* indices = static_cast<uint16_t*>(MemAlloc(indexCount * sizeof(uint16_t), 0, __FILE__, __LINE__));
  // Two quads that share the ground edge 4-5, one up to side 1-2 and one up to side 0-3, so a
  // piece is a V standing on the terrain.
  static const uint8_t kPiece[12] = {4, 2, 1, 4, 5, 2, 4, 3, 5, 4, 0, 3};
  for (uint32_t p = 0; p < count / 6; ++p)
    for (uint32_t i = 0; i < 12; ++i) indices[12 * p + i] = uint16_t(6 * p + kPiece[i]);
  // The geoset adopts both arrays, so they are not freed here.
  return GrGeosetCreate(count, 1, vertices, indexCount, indices, GR_GEOSET_ADOPT_INDICES | GR_GEOSET_ADOPT_VERTICES);
}

}  // namespace

void TrnChunkDebugModel(TrnChunk* c, const TrnTerrain* t) {
  if (!t->debug) {
    HandleReleaseIfSet(&c->debugModel);
    return;
  }
  if (c->debugModel) return;
  const uint32_t w = uint32_t(t->chunksX), h = uint32_t(t->chunksY), x = c->chunkX, y = c->chunkY;
  // With 8 rows of chunks these are rows 1 and 6, less the chunks in the first and last columns.
  // Chunk (1, 1) also passes the column test and so fills all three parts.
  const bool middleRow = (y == 1 || y + 2 == h) && x > 0 && x + 1 < w;
  const bool middleColumn = (x == 1 || x + 2 == w) && y > 0 && y + 1 < h;
  HandleRec* geosets[3];
  HGrMaterial materials[3];
  uint32_t parts = 0;
  geosets[parts] = RibbonGeoset(t, x, y, 1 | 2);
  materials[parts++] = GrBuildSolidMaterial(kGreen, kDebugMaterialFlags, 0);
  if (middleRow) {
    geosets[parts] = RibbonGeoset(t, x, y, 4);
    materials[parts++] = GrBuildSolidMaterial(kMiddle, kDebugMaterialFlags, 0);
  }
  if (middleColumn) {
    geosets[parts] = RibbonGeoset(t, x, y, 8);
    materials[parts++] = GrBuildSolidMaterial(kMiddle, kDebugMaterialFlags, 0);
  }
  c->debugModel = GrModelCreate(parts, geosets, materials, nullptr, nullptr);
  EDASSERTMSG(c->debugModel, "TrnChunkLod");
  GrTransIdentity(GR_STACK_OBJECT);
  GrModelSetTransform(c->debugModel, 0);
  for (uint32_t i = 0; i < parts; ++i) {
    // The model holds its own references; these are the creating ones, given up once it exists.
    HandleClose(geosets[i]);
    HandleClose(materials[i]);
  }
}
