// The chunk's drawing records: the generation commit of geosets, materials
// and triangles, the texture transform, and the debug model.
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrGeoInternal.h"
#include "Engine/Graphics/GrMatInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Map/TrnLodApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "support/TestAssert.h"
#include "support/fakes/AllocCounter.h"
#include "support/graphics/GrFixture.h"
#include "support/graphics/GrTexStackMark.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

class TrnLodModelTest : public GrFixture {
 protected:
  TrnTerrain* terrain = nullptr;
  TrnChunk* chunk = nullptr;

  void SetUp() override {
    GrFixture::SetUp();
    XqInstallThrowingAssertHook();
    // 5 x 4 chunks, heights rising to the right.
    const float bounds[4] = {1000, 2000, 1000 + 5 * TRN_CHUNK_SIZE, 2000 + 4 * TRN_CHUNK_SIZE};
    terrain = TrnCreate(bounds, 0);
    for (uint32_t y = 0; y <= 128; ++y)
      for (uint32_t x = 0; x <= 160; ++x) *reinterpret_cast<float*>(TrnTiledAt(&terrain->map.heights, x, y)) = float(x);
    chunk = Chunk(2, 1);
  }
  void TearDown() override {
    TrnDestroy(terrain);
    GrFixture::TearDown();
  }
  TrnChunk* Chunk(uint32_t x, uint32_t y) {
    TrnChunk* c = TrnChunkAcquire(&terrain->chunks, x, y);
    const float bounds[4] = {terrain->x0, terrain->y0, terrain->x1, terrain->y1};
    TrnChunkSetPosition(c, x, y, bounds);
    c->flags |= TRN_CHUNK_LIVE;
    return c;
  }
  // Hands a new geoset and material to the chunk, of the near kind when the
  // chunk is near; answers them (the chunk holds its own references).
  std::pair<HGrGeoset, HGrMaterial> Offer(TrnChunk* c, uint32_t argb) {
    void* vertices = MemAlloc(1089 * 12, MEM_FLAG_ZERO, __FILE__, __LINE__);
    HGrGeoset g = GrGeosetCreate(1089, 1, vertices, 0, nullptr, GR_GEOSET_ADOPT_VERTICES);
    HGrMaterial m = GrBuildSolidMaterial(argb, 0, 0);
    TrnChunkSetNewGeoset(c, g);
    TrnChunkSetNewMaterial(c, m);
    HandleClose(g);
    HandleClose(m);
    return {c->newGeoset, c->newMaterial};
  }
  void Pending(TrnChunk* c, std::initializer_list<uint16_t> indices) {
    c->pendingData = static_cast<uint16_t*>(MemRealloc(c->pendingData, indices.size() * 2, 0, __FILE__, __LINE__));
    c->pendingCapacity = uint32_t(indices.size());
    std::copy(indices.begin(), indices.end(), c->pendingData);
    c->pendingTriangles = uint32_t(indices.size());
    c->pendingVertexRange = 1 + *std::max_element(indices.begin(), indices.end());
  }
  // A geoset from the chunk's build of the kind, every coordinate `value`.
  static HGrGeoset Build(TrnChunk* c, bool near, float value, uint32_t nearAtOnce = 1) {
    std::vector<float> vertices(TRN_NEAR_VERTICES * TRN_NEAR_VERTEX_BYTES / sizeof(float), value);
    return TrnChunkBuildGeoset(c, near, vertices.data(), nearAtOnce);
  }
  // The chunk's new geoset becomes `g` (the caller's handle closed).
  static void Give(TrnChunk* c, HGrGeoset g) {
    TrnChunkSetNewGeoset(c, g);
    HandleClose(g);
  }
  static float FirstCoordinate(HGrGeoset g) {
    float x = 0;
    std::memcpy(&x, GrGeosetFromHandle(g)->data->vertices.Data(), sizeof x);
    return x;
  }
  static const GrModelPart& Part(HGrModel model, uint32_t i) { return GrModelFromHandle(model)->parts[i]; }
};

TEST_F(TrnLodModelTest, CommitReplacesPartsOfTheSameKindAndRebuildsOnAKindChange) {
  // First commit: no model yet, a far geoset and material make one.
  auto [g1, m1] = Offer(chunk, 0xFF00FF00);
  Pending(chunk, {0, 5, 7, 7, 5, 9});
  chunk->flags |= TRN_CHUNK_WAIT_NEAR | TRN_CHUNK_ON_UPLOAD;
  TrnChunkCommit(chunk, terrain, 0);
  ASSERT_TRUE(chunk->model);
  const CIGrModel* model = GrModelFromHandle(chunk->model);
  EXPECT_EQ(model->partCount, 1u);
  EXPECT_EQ(model->layer, 5u);
  EXPECT_EQ(Part(chunk->model, 0).geoset, GrGeosetFromHandle(g1));
  EXPECT_EQ(Part(chunk->model, 0).material, GrMaterialFromHandle(m1));
  EXPECT_EQ(chunk->geoset, g1);
  EXPECT_EQ(chunk->newGeoset, nullptr);
  EXPECT_EQ(chunk->flags & (TRN_CHUNK_MODEL_NEAR | TRN_CHUNK_WAIT_NEAR | TRN_CHUNK_ON_UPLOAD), 0u);
  EXPECT_EQ(GrGeosetGetIndexCount(g1), 6u);
  EXPECT_EQ(GrGeosetGetVerticesInUse(g1), 10u);
  EXPECT_EQ(chunk->triangles, 2u);
  EXPECT_EQ(chunk->pendingTriangles, 0u);

  // Same kind: part 0 takes the new geoset and material, the model stays.
  HGrModel first = chunk->model;
  terrain->debug = 1;
  TrnChunkDebugModel(chunk, terrain);
  ASSERT_TRUE(chunk->debugModel);
  auto [g2, m2] = Offer(chunk, 0xFF0000FF);
  Pending(chunk, {3, 4, 5, 6, 7, 8});
  TrnChunkCommit(chunk, terrain, 0);
  EXPECT_EQ(chunk->model, first);
  EXPECT_EQ(chunk->debugModel, nullptr);  // a new geoset drops the debug model
  EXPECT_EQ(Part(first, 0).geoset, GrGeosetFromHandle(g2));
  EXPECT_EQ(Part(first, 0).material, GrMaterialFromHandle(m2));
  EXPECT_EQ(chunk->geoset, g2);
  EXPECT_EQ(chunk->material, m2);

  // The chunk turns near: a near geoset alone waits for its material.
  chunk->flags |= TRN_CHUNK_NEAR;
  HGrGeoset g3 = Offer(chunk, 0xFFFFFFFF).first;
  HandleReleaseIfSet(&chunk->newMaterial);
  Pending(chunk, {1, 2, 3});
  TrnChunkCommit(chunk, terrain, 0);
  EXPECT_EQ(chunk->model, first);
  EXPECT_EQ(chunk->newGeoset, g3);
  EXPECT_EQ(chunk->geoset, g2);
  EXPECT_EQ(chunk->pendingTriangles, 0u);  // near geometry keeps its own triangles
  EXPECT_EQ(GrGeosetGetIndexCount(g2), 6u);
  // With its material it makes a near model of its own.
  HGrMaterial nearMaterial = GrBuildSolidMaterial(0xFFFF00FF, 0, 0);
  TrnChunkSetNewMaterial(chunk, nearMaterial);
  HandleClose(nearMaterial);
  TrnChunkCommit(chunk, terrain, 0);
  ASSERT_TRUE(chunk->model);
  EXPECT_NE(chunk->flags & TRN_CHUNK_MODEL_NEAR, 0u);
  EXPECT_EQ(chunk->geoset, g3);
  EXPECT_EQ(Part(chunk->model, 0).geoset, GrGeosetFromHandle(g3));
  EXPECT_EQ(GrModelFromHandle(chunk->model)->layer, 5u);
  // Far again: a far geoset and material agree, so the far model comes back.
  chunk->flags &= ~TRN_CHUNK_NEAR;
  HGrGeoset g4 = Offer(chunk, 0xFF00FF00).first;
  TrnChunkCommit(chunk, terrain, 0);
  EXPECT_EQ(chunk->flags & TRN_CHUNK_MODEL_NEAR, 0u);
  EXPECT_EQ(chunk->geoset, g4);
}

// A geoset no one else holds, once replaced or released, goes to the
// table's pool and the next build of its kind, by any chunk, takes it with
// the new vertices; one still held elsewhere is closed, and the pool is
// bounded: eight near ones, one far one for each record made.
TEST_F(TrnLodModelTest, GeosetsLetGoAreTakenByAnyChunksNextBuild) {
  const Array<HandleRec*>* spares = terrain->chunks.spareGeosets;
  const uint32_t records = terrain->chunks.records;
  // Builds of the chunk (the pool empty): the model moves on to the second.
  Offer(chunk, 0xFF00FF00);
  Give(chunk, Build(chunk, false, 1));
  const CIGrGeoset* g1 = GrGeosetFromHandle(chunk->newGeoset);
  TrnChunkCommit(chunk, terrain, 0);
  Give(chunk, Build(chunk, false, 2));
  EXPECT_NE(GrGeosetFromHandle(chunk->newGeoset), g1);
  TrnChunkCommit(chunk, terrain, 0);
  ASSERT_EQ(spares[0].Count(), 1u);
  EXPECT_EQ(GrGeosetFromHandle(spares[0][0]), g1);

  // Another chunk's build takes g1: its vertices, no triangles, and room
  // for the finest triangulation.
  TrnChunk* other = Chunk(4, 3);
  HGrGeoset taken = Build(other, false, 3);
  EXPECT_EQ(GrGeosetFromHandle(taken), g1);
  EXPECT_EQ(spares[0].Count(), 0u);
  EXPECT_EQ(FirstCoordinate(taken), 3.0f);
  EXPECT_EQ(GrGeosetGetIndexCount(taken), 0u);
  EXPECT_EQ(GrGeosetGetVerticesInUse(taken), TRN_BLOCK_VERTICES);
  EXPECT_GE(GrGeosetFromHandle(taken)->data->indices.Capacity(), TRN_CHUNK_FINEST_INDICES);
  EXPECT_EQ(TrnChunkTakeGeoset(other, true), nullptr);  // kinds are kept apart
  Give(other, taken);

  // Released: a geoset held elsewhere is closed, one the chunk alone holds is kept.
  HGrGeoset held = HandleDuplicate(chunk->geoset);
  TrnChunkRelease(&terrain->chunks, 2, 1);
  EXPECT_EQ(spares[0].Count(), 0u);
  EXPECT_EQ(GrGeosetGetVertexCount(held), TRN_BLOCK_VERTICES);
  HandleClose(held);
  TrnChunkRelease(&terrain->chunks, 4, 3);
  ASSERT_EQ(spares[0].Count(), 1u);
  EXPECT_EQ(GrGeosetFromHandle(spares[0][0]), g1);

  // Far ones: as many as records were made, the one over them closed.
  TrnChunk* parker = Chunk(0, 3);
  ASSERT_GT(terrain->chunks.records, records);
  std::vector<HGrGeoset> far;
  for (uint32_t i = 0; i <= terrain->chunks.records; ++i) far.push_back(Build(parker, false, float(i)));
  for (HGrGeoset& g : far) TrnChunkParkGeoset(parker, &g);
  EXPECT_EQ(spares[0].Count(), terrain->chunks.records);

  // Near ones: eight kept, the ninth closed, one taken makes room again.
  TrnChunk* near = Chunk(1, 3);
  std::vector<HGrGeoset> nine;
  for (uint32_t i = 0; i < 9; ++i) nine.push_back(Build(near, true, float(i)));
  for (uint32_t i = 0; i < 9; ++i) {
    TrnChunkParkGeoset(near, &nine[i]);
    EXPECT_EQ(nine[i], nullptr) << i;
    EXPECT_EQ(spares[1].Count(), std::min(i + 1, TRN_NEAR_SPARES)) << i;
  }
  HGrGeoset again = Build(Chunk(3, 0), true, 7);
  EXPECT_EQ(spares[1].Count(), TRN_NEAR_SPARES - 1);
  EXPECT_EQ(GrGeosetGetIndexCount(again), TRN_NEAR_INDICES);
  EXPECT_EQ(FirstCoordinate(again), 7.0f);
  TrnChunkParkGeoset(near, &again);
  EXPECT_EQ(spares[1].Count(), TRN_NEAR_SPARES);
}

// A first build makes the geosets of the chunks that can need one of its
// kind with it: near, every chunk that can be near together; far, every
// record. The chunks turning near or far as the viewer moves on cost no
// heap call, and the geosets all come back to the pool.
TEST_F(TrnLodModelTest, AFirstBuildMakesTheGeosetsOfTheChunksThatCanNeedOne) {
  std::vector<TrnChunk*> chunks;
  for (uint32_t i = 0; i < 14; ++i) chunks.push_back(Chunk(i % 5, i / 5));
  const uint32_t records = terrain->chunks.records;
  ASSERT_EQ(records, 14u);  // with the fixture's chunk
  const struct {
    bool near;
    uint32_t made;  // with the first build
    uint32_t kept;  // the bound of the pool
  } cases[] = {{true, 12, 11}, {false, records, records}};
  for (const auto& c : cases) {
    const Array<HandleRec*>& spares = terrain->chunks.spareGeosets[c.near];
    std::vector<HGrGeoset> built{Build(chunks[0], c.near, 5, 12)};
    EXPECT_EQ(spares.Count(), c.made - 1) << c.near;
    AllocCounter counter;
    std::vector<float> vertices(TRN_NEAR_VERTICES * TRN_NEAR_VERTEX_BYTES / sizeof(float), 6);
    for (uint32_t i = 1; i < c.made; ++i) built.push_back(TrnChunkBuildGeoset(chunks[i], c.near, vertices.data(), 12));
    EXPECT_EQ(counter.Stop().allocs, 0u) << c.near;
    EXPECT_EQ(FirstCoordinate(built.back()), 6.0f);
    built.push_back(Build(chunks[13], c.near, 7, 12));  // one more is made
    EXPECT_EQ(spares.Count(), 0u) << c.near;
    for (HGrGeoset& g : built) TrnChunkParkGeoset(chunks[0], &g);
    EXPECT_EQ(spares.Count(), c.kept) << c.near;
  }
}

TEST(TrnNearChunksAtOnce, TheSquareNearTheViewerAndTheNextRowBounded) {
  const struct {
    uint32_t detail;
    float scale;
    uint32_t chunks;
  } cases[] = {{0, 1, 0}, {1, 4, 0}, {2, 1, 12}, {4, 0.1f, 12}, {3, 0.5f, 12}, {2, 2, TRN_NEAR_AT_ONCE_MAX}};
  for (const auto& c : cases) {
    TrnSetLodScale(nullptr, c.scale);
    EXPECT_EQ(TrnNearChunksAtOnce(c.detail), c.chunks) << c.detail << " " << c.scale;
  }
  TrnSetLodScale(nullptr, 1);
}

// A level's chunks lie within its outer distance of the viewer, scaled;
// the last level takes every chunk, and none exceed the chunks there are.
TEST(TrnTexLevelChunksAtOnce, TheSquareWithinTheLevelsReachBoundedByTheChunks) {
  const struct {
    uint32_t detail;
    float scale;
    int32_t level;
    uint32_t records, chunks;
  } cases[] = {
      {2, 1, 0, 100, 12}, {0, 1, 0, 100, 12}, {2, 1, 1, 100, 30}, {2, 1, 2, 100, 56}, {2, 1, 3, 100, 100},
      {2, 2, 1, 100, 90}, {2, 1, 2, 20, 20},  {0, 0.1f, 2, 100, 12}, {4, 1, 3, 7, 7},
  };
  for (const auto& c : cases) {
    TrnSetLodScale(nullptr, c.scale);
    EXPECT_EQ(TrnTexLevelChunksAtOnce(c.detail, c.level, c.records), c.chunks)
        << c.detail << " " << c.scale << " " << c.level << " " << c.records;
  }
  TrnSetLodScale(nullptr, 1);
}

TEST_F(TrnLodModelTest, TextureDetailOnePlacesTheOneTextureOverTheChunk) {
  Offer(chunk, 0xFF00FF00);
  {
    const GrTexStackMark stack;
    TrnChunkCommit(chunk, terrain, 1);
    EXPECT_TRUE(stack.Kept()) << "the shared texture stack as it was";
  }
  const CIGrModel* model = GrModelFromHandle(chunk->model);
  ASSERT_GE(model->texTransforms.Count(), 1u);
  const GrMatrix& m = model->texTransforms[0];
  // Chunk (2, 1) of 5 x 4.
  EXPECT_FLOAT_EQ(m.m[0][0], 1.0f / 5);
  EXPECT_FLOAT_EQ(m.m[1][1], 1.0f / 4);
  EXPECT_FLOAT_EQ(m.m[0][3], 2.0f / 5 - 1.0f / (64 * 5));
  EXPECT_FLOAT_EQ(m.m[1][3], 1.0f / 4 - 1.0f / (64 * 4));
  for (uint32_t detail : {0u, 2u, 4u}) EXPECT_XQ_ASSERT(TrnChunkTexTransform(chunk, terrain, detail), "TrnChunkLod");
}

TEST_F(TrnLodModelTest, DebugModelRibbonsFollowTheChunkPosition) {
  // Ribbons: six vertices per cell, the walls 24 apart at the top and 50 above the ground.
  Vec3 v[6 * 32 * 4];
  ASSERT_EQ(TrnDebugRibbons(terrain, 2, 1, 1, v), 6u * 32);
  const float ax = terrain->x0 + 64 * 96, ay = terrain->y1 - 32 * 96;
  EXPECT_EQ(v[4].x, ax);
  EXPECT_EQ(v[4].y, ay);
  EXPECT_EQ(v[4].z, 64.0f);  // the ground at column 64
  EXPECT_EQ(v[5].x, ax + 96);
  EXPECT_EQ(v[5].z, 65.0f);
  EXPECT_EQ(v[0].y - v[1].y, 24.0f);  // along a row the first side is +y
  EXPECT_EQ(v[0].z, 64.0f - 50);
  EXPECT_EQ(v[3].x, ax + 96);
  EXPECT_EQ(v[3].y, ay + 12);
  EXPECT_EQ(v[2].y, ay - 12);
  ASSERT_EQ(TrnDebugRibbons(terrain, 2, 1, 8, v), 6u * 32);
  EXPECT_EQ(v[4].x, ax + 16 * 96);  // column 16 of the chunk
  EXPECT_EQ(v[1].x - v[0].x, 24.0f);  // along a column the first side is -x
  EXPECT_EQ(v[5].y, ay - 96);

  // The model: which parts by position, their colours and materials.
  struct Case {
    uint32_t x, y, parts;
  };
  const Case cases[] = {{2, 1, 2}, {1, 1, 3}, {0, 1, 1}, {1, 2, 3}, {3, 2, 3}, {2, 2, 2}, {4, 3, 1}, {2, 0, 1}};
  terrain->debug = 1;
  for (const Case& c : cases) {
    TrnChunk* ch = Chunk(c.x, c.y);
    TrnChunkDebugModel(ch, terrain);
    ASSERT_TRUE(ch->debugModel) << c.x << "," << c.y;
    const CIGrModel* model = GrModelFromHandle(ch->debugModel);
    ASSERT_EQ(model->partCount, c.parts) << c.x << "," << c.y;
    const CIGrGeosetData* first = model->parts[0].geoset->data;
    EXPECT_EQ(first->format, 1u);
    EXPECT_EQ(first->vertexCount, 6u * 64);
    EXPECT_EQ(first->indices.Count(), 12u * 64);
    for (uint32_t i = 0; i < c.parts; ++i) EXPECT_EQ(model->parts[i].material->creatorFlags, 192u);
    if (c.parts > 1) EXPECT_EQ(model->parts[1].geoset->data->vertexCount, 6u * 32);
    HGrModel before = ch->debugModel;
    TrnChunkDebugModel(ch, terrain);
    EXPECT_EQ(ch->debugModel, before);  // kept while the flag stays on
  }
  // The first piece's triangles: two walls from the ground line up to the ribbon's edges.
  const CIGrGeosetData* d = GrModelFromHandle(chunk->debugModel)->parts[0].geoset->data;
  const uint16_t want[12] = {4, 2, 1, 4, 5, 2, 4, 3, 5, 4, 0, 3};
  for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(d->indices[12 + i], want[i] + 6) << i;
  terrain->debug = 0;
  TrnChunkDebugModel(chunk, terrain);
  EXPECT_EQ(chunk->debugModel, nullptr);
}

}  // namespace
