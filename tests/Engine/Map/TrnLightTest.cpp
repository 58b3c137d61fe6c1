// The terrain's lighting: vertex intensities and relighting, the shadow
// stage, the light kernels of every texture level and the DXT5 light image.
#include "Engine/Map/TrnLightApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "support/LogLines.h"
#include "support/TestAssert.h"
#include "support/content/ContentTerrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

const float kDefaultLight[3] = {0.76604444f, 0.0f, 0.64278764f};  // 40 degrees

// Each test makes its terrain with Make and then drives single stages through a texture task.
// Terrain, size and row-by-row heights live in the fixture, and the helpers work on whatever Make
// created last.
class TrnLightTest : public testing::Test {
 protected:
  // Assertions must throw instead of ending the process, so that the misuse tests can catch them.
  void SetUp() override { XqInstallThrowingAssertHook(); }
  // Tasks are dropped before the terrain they belong to is destroyed. Tests that loop over levels
  // call this themselves. It leaves t pointing at the destroyed terrain, so such a test has to
  // call Make before it uses t again.
  void TearDown() override {
    if (!t) return;
    TrnDropTasks(t);
    TrnDestroy(t);
  }

  // A terrain of cw x ch chunks with the shape's heights, the last vertex
  // column and row repeating their neighbours as the import makes them.
  TrnTerrain* Make(uint32_t cw, uint32_t ch, ContentTrnShape shape = ContentTrnShape::Flat) {
    const float bounds[4] = {0, 0, cw * TRN_CHUNK_SIZE, ch * TRN_CHUNK_SIZE};
    t = TrnCreate(bounds, 0);
    w = 32 * cw;
    h = 32 * ch;
    rows = ContentTrnShapeHeights(shape, w, h);
    // Only the heights are written. Intensities are left alone, so a test has to fill or relight
    // them itself.
    for (uint32_t y = 0; y <= h; ++y)
      for (uint32_t x = 0; x <= w; ++x)
        *reinterpret_cast<float*>(TrnTiledAt(&t->map.heights, x, y)) =
            rows[size_t(std::min(y, h - 1)) * w + std::min(x, w - 1)];
    return t;
  }
  // TrnIntensityBuild takes its heights tile by tile, so the rows are rearranged into blocks of 32
  // x 32.
  std::vector<float> Tiles() const {
    std::vector<float> out;
    for (uint32_t ty = 0; ty < h / 32; ++ty)
      for (uint32_t tx = 0; tx < w / 32; ++tx)
        for (uint32_t y = 0; y < 32; ++y)
          for (uint32_t x = 0; x < 32; ++x) out.push_back(rows[size_t(ty * 32 + y) * w + tx * 32 + x]);
    return out;
  }
  // TrnIntensityBuild's byte of vertex (x, y).
  static uint8_t BuiltAt(const Array<uint8_t>& built, uint32_t w, uint32_t x, uint32_t y) {
    // On a grid 64 wide, vertex (33, 1) lies in tile 1 at 1024 + 32 + 1 = 1057.
    return built[((y / 32) * (w / 32) + x / 32) * 1024 + (y % 32) * 32 + x % 32];
  }
  uint8_t& Intensity(uint32_t x, uint32_t y) { return *TrnTiledAt(&t->map.intensity, x, y); }

  // A texture task on chunk (x, y), with a record, at `stage`.
  ITerrain::TextureTask* Task(uint32_t x, uint32_t y, uint32_t stage, int32_t level = 0, bool near = false) {
    // The record must exist before a stage runs, since the shadow stage treats a missing one as
    // fatal. It also carries the level and the near flag that the stages look at.
    TrnChunk* c = TrnChunkAcquire(&t->chunks, x, y);
    c->texLevelRequested = level;
    if (near) c->flags |= TRN_CHUNK_NEAR;
    TrnTaskPush(t, TRN_TASK_TEXTURE, x, y);
    ITerrain::TextureTask* task = TrnTaskTextureHead(t);
    // Setting the stage by hand skips the ones before it, so a test has to prepare their results,
    // for example with ClearShadow.
    task->stage = stage;
    task->progress = 0;
    return task;
  }
  // The light steps of the head task's level, with an ample budget.
  void RunLightSteps() {
    // Stops when the next step would be the encoding, so lightWork can be inspected before any
    // light image exists.
    while (TrnTaskTextureHead(t)->progress < TRN_LIGHT_PROGRESS_ENCODE) {
      // The budget is renewed for each step, so none of them has to wait.
      int64_t budget = 1 << 20;
      ASSERT_EQ(TrnTexLightStage(&t->tex, t, &budget), 1);
    }
  }
  // Samples count from the corner of the border, 34 bytes to a row, the leftmost in the top bit.
  // Sample (51, 51) is byte 51 * 34 + 6 = 1740, bit 0x10.
  void SetSample(uint32_t x, uint32_t y) { t->tex.shadowBits[y * 34 + x / 8] |= uint8_t(0x80 >> (x % 8)); }
  void ClearShadow() {
    t->tex.shadowBits.SetCount(0);
    t->tex.shadowBits.GrowToCount(TRN_SHADOW_BITMAP_BYTES);
    // The zeros are written explicitly, so the buffer does not depend on what it held before it
    // was emptied and regrown.
    t->tex.shadowBits.ZeroRange(0, TRN_SHADOW_BITMAP_BYTES);
  }
  // Texel (k, m) of cell (i, j) at level L.
  uint8_t Texel(uint32_t level, uint32_t i, uint32_t j, uint32_t k, uint32_t m) const {
    // A cell is 8 texels wide at level 0 and 1 at level 3, and the image shrinks along with it. At
    // level 1, texel (1, 2) of cell (4, 4) is in row 18, column 17 of an image 128 wide.
    const uint32_t n = 8 >> level, stride = 256 >> level;
    return t->tex.lightWork[(j * n + m) * stride + i * n + k];
  }
  void FillIntensity(uint8_t v) {
    for (uint32_t y = 0; y <= h; ++y)
      for (uint32_t x = 0; x <= w; ++x) Intensity(x, y) = v;
  }

  TrnTerrain* t = nullptr;
  uint32_t w = 0, h = 0;
  std::vector<float> rows;
};

// ---- Intensity -----------------------------------------------------------------------------

TEST_F(TrnLightTest, VertexIntensityFollowsTheGroundsFacing) {
  struct Case {
    const char* name;
    // Neighbouring vertices are 96 units apart, so a step of 96 is 45 degrees and 48 gives s =
    // 0.5.
    float slope;  // z = slope * x
    uint8_t expected;
  } cases[] = {
      {"flat ground at 40 degrees", 0.0f, 251},  // (1 - (1 - sin 40)^4) x 255 = 250.85
      {"a 45 degree slope facing the light", -96.0f, 255},
      {"a 45 degree slope facing away", 96.0f, 0},
      // n = (-s, 0, 1) / |..| with s = 0.5: m = 0.2323, (1 - 0.7677^4) x 255 = 166.45
      {"a gentle slope facing away", 48.0f, 166},
  };
  for (const Case& c : cases) {
    // The heights are the vertex, then its neighbours at y - 1, x - 1, x + 1 and y + 1. Only the
    // two along x differ, because the light has no y part.
    EXPECT_EQ(TrnIntensityVertex(0, 0, -c.slope, c.slope, 0, kDefaultLight), c.expected) << c.name;
  }
  const float up[3] = {0, 0, 1};  // the light straight above: flat ground faces it fully
  EXPECT_EQ(TrnIntensityVertex(5, 5, 5, 5, 5, up), 255);
  // A light with a y part is refused by the build.
  const float sideways[3] = {0, 0.5f, 0.8f};
  Array<uint8_t> out;
  EXPECT_XQ_ASSERT(TrnIntensityBuild(32, 32, sideways, std::vector<float>(1024).data(), &out), "TrnTexIntensity");
}

TEST_F(TrnLightTest, BuildWritesTileOrderAndReplacesMissingNeighboursByTheVertex) {
  Make(2, 1, ContentTrnShape::Hill);
  const std::vector<float> hill = rows;
  // Cliffs of up to a few thousand units, plateaus with exact ties and a
  // light that is low or overhead: the whole build must agree byte for byte
  // with the single-vertex rule, whatever path computes it.
  std::vector<float> cliffs(hill.size());
  uint32_t seed = 12345;
  for (size_t i = 0; i < cliffs.size(); ++i) {
    // A small generator of its own repeats the same cliffs on each run. The unsigned product wraps
    // by design of the type.
    seed = seed * 1103515245u + 12345u;
    // About one height in five is exactly 64, which makes the ties. The others are thirds between
    // 0 and 1333.
    cliffs[i] = (seed >> 16) % 5 == 0 ? 64.0f : float(int32_t(seed >> 8) % 4000) / 3.0f;
  }
  const float low[3] = {0.99f, 0.0f, 0.14106736f}, overhead[3] = {0.0f, 0.0f, 1.0f};
  struct Case {
    const char* name;
    const std::vector<float>* heights;
    const float* light;
  } cases[] = {{"hill", &hill, kDefaultLight}, {"cliffs", &cliffs, kDefaultLight},
               {"cliffs, low light", &cliffs, low}, {"cliffs, overhead", &cliffs, overhead}};
  for (const Case& c : cases) {
    // Both Tiles and the lambda z read from rows, so the case's heights go there first.
    rows = *c.heights;
    Array<uint8_t> built;
    built.Add(7);  // appended after what the array holds
    const std::vector<float> tiles = Tiles();
    TrnIntensityBuild(w, h, c.light, tiles.data(), &built);
    ASSERT_EQ(built.Count(), 1 + w * h) << c.name;
    EXPECT_EQ(built[0], 7) << c.name;
    Array<uint8_t> only;
    // Leaves out the byte that was there before, so BuiltAt can count from zero.
    only.Append(built.Data() + 1, w * h);
    const auto z = [&](int32_t x, int32_t y) { return rows[size_t(y) * w + x]; };
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        const float zc = z(x, y);
        // A neighbour beyond the grid is replaced by the vertex's own height, so the ground counts
        // as level on that side.
        const uint8_t want = TrnIntensityVertex(zc, y ? z(x, y - 1) : zc, x ? z(x - 1, y) : zc,
                                                x + 1 < w ? z(x + 1, y) : zc, y + 1 < h ? z(x, y + 1) : zc, c.light);
        ASSERT_EQ(BuiltAt(only, w, x, y), want) << c.name << " " << x << "," << y;
      }
    }
  }
  // The hill's flank at the grid's corner is not flat: the rule matters there.
  rows = hill;
  const auto z = [&](int32_t x, int32_t y) { return rows[size_t(y) * w + x]; };
  EXPECT_NE(TrnIntensityVertex(z(63, 0), z(63, 0), z(62, 0), z(63, 0), z(63, 1), kDefaultLight),
            TrnIntensityVertex(z(62, 1), z(62, 0), z(61, 1), z(63, 1), z(62, 2), kDefaultLight));
}

TEST_F(TrnLightTest, RelightOfARectangleEqualsTheBuildThereAndReadsNeighboursOutsideIt) {
  Make(2, 2, ContentTrnShape::Noise);
  Array<uint8_t> built;
  const std::vector<float> tiles = Tiles();
  // Built with the terrain's own light, the one the relighting reads, so the two results can be
  // compared.
  TrnIntensityBuild(w, h, t->tex.lightDir, tiles.data(), &built);
  struct Rect {
    // The upper ends are exclusive. The rectangles cross all four chunks, cover one chunk with its
    // far edge, reach the extra column and row, go beyond the terrain on all sides, and are empty
    // with x0 equal to x1.
    int32_t x0, y0, x1, y1;
  } rects[] = {{10, 12, 43, 45}, {0, 0, 33, 33}, {32, 32, 65, 65}, {-5, -5, 200, 200}, {5, 5, 5, 9}};
  for (const Rect& r : rects) {
    // Marks the vertices, so that any write outside the rectangle shows.
    FillIntensity(3);
    TrnIntensityRelight(t, r.x0, r.y0, r.x1, r.y1);
    for (uint32_t y = 0; y <= h; ++y) {
      for (uint32_t x = 0; x <= w; ++x) {
        const bool inside = int32_t(x) >= r.x0 && int32_t(x) < r.x1 && int32_t(y) >= r.y0 && int32_t(y) < r.y1;
        if (!inside) {
          ASSERT_EQ(Intensity(x, y), 3) << x << "," << y;
        } else if (x < w && y < h) {
          // The extra column and row are passed over here, since the build has no bytes for them.
          ASSERT_EQ(Intensity(x, y), BuiltAt(built, w, x, y)) << x << "," << y;
        }
      }
    }
  }
  t->tex.lightDir[1] = 0.1f;
  EXPECT_XQ_ASSERT(TrnIntensityRelight(t, 0, 0, 1, 1), "TrnTexIntensity");
  t->tex.lightDir[1] = 0.0f;
}

// ---- Shadow stage --------------------------------------------------------------------------

TEST_F(TrnLightTest, ShadowStageDecodesTheChunksBitmapWithItsBorderAndChargesOnlyWhenItCan) {
  Make(2, 2);
  std::vector<uint8_t> bitmap(TRN_SHADOW_BITMAP_BYTES, 0);
  // The remainder is taken before the mask, so the bytes vary along the rows but use only the four
  // bits of 0x5A.
  for (size_t i = 0; i < bitmap.size(); ++i) bitmap[i] = uint8_t(i * 37 % 251 & 0x5A);
  // Four blobs (chunk (1, 0) carries the pattern), each with its mask.
  ContentBytes blobs;
  const ContentBytes pattern = ContentTrnShadowRows(bitmap), clear = ContentTrnShadowRows(std::vector<uint8_t>(9248, 0));
  for (int c = 0; c < 4; ++c) {
    const ContentBytes& rows = c == 1 ? pattern : clear;
    // A blob is four length bytes, the lowest first, then the rows and 128 mask bytes. The length
    // counts the rows alone.
    for (int k = 0; k < 4; ++k) blobs.push_back(uint8_t(rows.size() >> (8 * k)));
    blobs.insert(blobs.end(), rows.begin(), rows.end());
    blobs.insert(blobs.end(), 128, uint8_t(c));
  }
  const uint8_t* cursor = blobs.data();
  ASSERT_TRUE(TrnShadowSetRead(&t->map.shadows, &cursor, blobs.data() + blobs.size()));

  ITerrain::TextureTask* task = Task(1, 0, 1);
  // A value that the stage would not set itself: it must survive a refused call and be reset by
  // one that runs.
  task->progress = 77;
  // One unit short of the cost. The stage has to wait with the budget, the stage number and the
  // progress untouched.
  int64_t budget = TRN_SHADOW_STAGE_COST - 1;
  EXPECT_EQ(TrnTexShadowStage(&t->tex, t, &budget), 0);
  EXPECT_EQ(budget, TRN_SHADOW_STAGE_COST - 1);
  EXPECT_EQ(task->stage, 1u);
  EXPECT_EQ(task->progress, 77u);
  budget = TRN_SHADOW_STAGE_COST;
  ASSERT_EQ(TrnTexShadowStage(&t->tex, t, &budget), 1);
  EXPECT_EQ(budget, 0);
  EXPECT_EQ(task->stage, 2u);
  EXPECT_EQ(task->progress, 0u);
  ASSERT_EQ(t->tex.shadowBits.Count(), TRN_SHADOW_BITMAP_BYTES);
  // Cell (i, j) lies at rows 8 (j + 1) to 8 (j + 1) + 7, byte i + 1; the border around it.
  EXPECT_EQ(0, std::memcmp(t->tex.shadowBits.Data(), bitmap.data(), bitmap.size()));
}

TEST_F(TrnLightTest, ABlobThatDoesNotDecodeLeavesTheChunkUnshadedAndIsLogged) {
  Make(1, 1);
  // Three run bytes cannot make 272 rows.
  ContentBytes blob = {3, 0, 0, 0, 9, 9, 9};
  blob.insert(blob.end(), 128, 0);
  const uint8_t* cursor = blob.data();
  // The set accepts the blob because its length and mask are all there. The rows are only decoded
  // in the shadow stage, so that is where the failure appears.
  ASSERT_TRUE(TrnShadowSetRead(&t->map.shadows, &cursor, blob.data() + blob.size()));
  t->tex.shadowBits.GrowToCount(TRN_SHADOW_BITMAP_BYTES);
  // The buffer starts full of shadow, so the zeros expected below must come from the stage and not
  // from the buffer's earlier state.
  std::memset(t->tex.shadowBits.Data(), 0xFF, TRN_SHADOW_BITMAP_BYTES);
  Task(0, 0, 1);
  LogLines log;
  int64_t budget = 1000;
  // The stage still counts as done, so a broken blob does not hold up the task.
  ASSERT_EQ(TrnTexShadowStage(&t->tex, t, &budget), 1);
  EXPECT_TRUE(log.Has("Shadow decompression failure"));
  for (uint32_t i = 0; i < TRN_SHADOW_BITMAP_BYTES; ++i) ASSERT_EQ(t->tex.shadowBits[i], 0) << i;
}

TEST_F(TrnLightTest, ShadowStageWithoutAChunkRecordIsFatal) {
  Make(1, 1);
  // Pushes the task directly instead of through Task, which would have acquired the record.
  TrnTaskPush(t, TRN_TASK_TEXTURE, 0, 0);
  TrnTaskTextureHead(t)->stage = 1;
  int64_t budget = 1000;
  EXPECT_XQ_ASSERT(TrnTexShadowStage(&t->tex, t, &budget), "TrnTexShadow");
}

// ---- Light kernels -------------------------------------------------------------------------

TEST_F(TrnLightTest, MaskedCellsAreFullyShadedAndClearCellsKeepTheirInterpolationAtEveryLevel) {
  for (uint32_t level = 0; level < 4; ++level) {
    SCOPED_TRACE(level);
    if (t) TearDown();
    Make(1, 1);
    FillIntensity(200);
    // Cell (5, 7): corners 100, 220, 30, 161 (i, j), (i + 1, j), (i, j + 1), (i + 1, j + 1).
    Intensity(5, 7) = 100;
    Intensity(6, 7) = 220;
    Intensity(5, 8) = 30;
    Intensity(6, 8) = 161;
    Task(0, 0, 2, int32_t(level));
    ClearShadow();
    SetSample(8 * 4 + 3, 8 * 4 + 3);  // in cell (3, 3), which is masked
    // The mask has four bytes for each row of 32 cells, the leftmost cell in the top bit. The cell
    // holds only one shaded sample, so without this bit it would be dimmed and not black.
    t->map.shadows.entries[0].mask[3 * 4 + 0] = 0x10;  // cell (3, 3): byte 0, bit 7 - 3
    RunLightSteps();
    const uint32_t n = 8 >> level;
    for (uint32_t m = 0; m < n; ++m) {
      for (uint32_t k = 0; k < n; ++k) {
        EXPECT_EQ(Texel(level, 3, 3, k, m), 0);
        // The value at (k / n, m / n) on the cell's two triangles, halves up.
        const double a = double(k) / n, b = double(m) / n;
        // The diagonal from corner (i + 1, j) to (i, j + 1) divides the cell. At level 1, texel
        // (1, 2) lies on the first triangle: 100 + 0.25 * 120 - 0.5 * 70 = 95. Texel (3, 2) lies
        // on the second: 161 - 32.75 + 29.5 = 157.75, which rounds to 158.
        const double v = k + m <= n ? 100 + a * (220 - 100) + b * (30 - 100)
                                    : 161 + (1 - a) * (30 - 161) + (1 - b) * (220 - 161);
        // The small addition keeps an exact half from falling below its limit through rounding in
        // the doubles.
        EXPECT_EQ(Texel(level, 5, 7, k, m), uint8_t(std::floor(v + 0.5 + 1e-9))) << k << "," << m;
        EXPECT_EQ(Texel(level, 9, 9, k, m), 200);
      }
    }
  }
}

TEST_F(TrnLightTest, ShadeKernelsOfEachLevel) {
  struct Sample {
    uint32_t x, y;
  };
  struct Expect {
    // Cell (i, j) counts without the border, and (k, m) is the texel inside that cell. Samples do
    // include the border, which is the reason for the + 1 in their positions.
    uint32_t i, j, k, m;
    uint8_t value;
  };
  struct Case {
    const char* name;
    uint32_t level;
    uint8_t intensity;
    std::vector<Sample> samples;
    // The fraction is dropped after shading. At level 0 with 200, a shaded centre gives 200 * 12 /
    // 16 = 150, a side 175 and a corner 187.5, stored as 187. At level 1 one sample of the centre
    // group takes 4 of 64, again 187, and one of a side group 2 of 64, 193.75 stored as 193. At
    // level 2 eight of a texel's 16 samples give 100.
    std::vector<Expect> texels;
  } cases[] = {
      // Level 0: sample (8 (5 + 1) + 3, 8 (5 + 1) + 3) is texel (3, 3) of cell (5, 5).
      {"level 0: one sample, weights 4 2 1 of 16", 0, 200, {{51, 51}},
       {{5, 5, 3, 3, 150}, {5, 5, 2, 3, 175}, {5, 5, 4, 3, 175}, {5, 5, 3, 2, 175}, {5, 5, 3, 4, 175},
        {5, 5, 2, 2, 187}, {5, 5, 4, 4, 187}, {5, 5, 2, 4, 187}, {5, 5, 4, 2, 187}, {5, 5, 5, 3, 200},
        {5, 5, 3, 5, 200}}},
      {"level 0: the border cell's samples reach the chunk's first texel", 0, 200, {{7, 7}},
       {{0, 0, 0, 0, 187}, {0, 0, 1, 0, 200}}},
      // Level 1: texel (1, 2) of cell (4, 4) is group (4 (4 + 1) + 1, 4 (4 + 1) + 2) = (21, 22), samples (42-43, 44-45).
      {"level 1: a full 2 x 2 group, group weights 4 2 1 of 64", 1, 200, {{42, 44}, {43, 44}, {42, 45}, {43, 45}},
       {{4, 4, 1, 2, 150}, {4, 4, 0, 2, 175}, {4, 4, 2, 2, 175}, {4, 4, 1, 1, 175}, {4, 4, 0, 1, 187},
        {4, 4, 2, 3, 187}, {4, 4, 3, 2, 200}}},
      {"level 1: one sample of a group", 1, 200, {{43, 45}}, {{4, 4, 1, 2, 187}, {4, 4, 0, 2, 193}}},
      // Level 2: texel (1, 0) of cell (2, 3) holds samples x 28-31, y 32-35.
      {"level 2: the texel's own 16 samples", 2, 200,
       {{28, 32}, {29, 32}, {30, 32}, {31, 32}, {28, 33}, {29, 33}, {30, 33}, {31, 33}, {27, 32}, {28, 36}},
       {{2, 3, 1, 0, 100}, {2, 3, 0, 0, 187}, {2, 3, 1, 1, 187}}},
      // Level 3: 32 of cell (1, 1)'s 64 samples (rows 16-19).
      {"level 3: half the samples halve the corner, fraction dropped", 3, 201, {}, {{1, 1, 0, 0, 100}, {2, 1, 0, 0, 201}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (t) TearDown();
    t = nullptr;
    Make(1, 1);
    FillIntensity(c.intensity);
    Task(0, 0, 2, int32_t(c.level));
    ClearShadow();
    for (const Sample& s : c.samples) SetSample(s.x, s.y);
    // Level 3 needs 32 samples, four rows of eight, so they are set here and not listed in the
    // table.
    if (c.level == 3)
      for (uint32_t y = 16; y < 20; ++y)
        for (uint32_t x = 16; x < 24; ++x) SetSample(x, y);
    RunLightSteps();
    for (const Expect& e : c.texels) EXPECT_EQ(Texel(c.level, e.i, e.j, e.k, e.m), e.value) << e.i << " " << e.j << " " << e.k << " " << e.m;
  }
}

// Every texel of a level-0 image against the kernel read sample by sample:
// random samples over the whole bitmap (its border rows and columns too),
// random corners and a few masked cells.
TEST_F(TrnLightTest, Level0TexelsAreTheirNineSamplesWeightedOverTheInterpolation) {
  Make(1, 1);
  std::mt19937 random(448);
  for (uint32_t y = 0; y <= 32; ++y)
    for (uint32_t x = 0; x <= 32; ++x) Intensity(x, y) = uint8_t(random());
  Task(0, 0, 2, 0);
  ClearShadow();
  // Two random bytes combined leave about a quarter of the samples shaded, so the nine samples of
  // a texel come in many mixtures.
  for (uint32_t i = 0; i < TRN_SHADOW_BITMAP_BYTES; ++i) t->tex.shadowBits[i] = uint8_t(random() & random());
  uint8_t* mask = t->map.shadows.entries[0].mask;
  mask[0] = 0x80;       // cell (0, 0)
  mask[31 * 4 + 3] = 1;  // cell (31, 31)
  mask[9 * 4 + 1] = 0x24;  // cells (10, 9) and (13, 9)
  RunLightSteps();
  // The shift binds tighter than the mask, so this yields one bit, 0 or 1.
  const auto sample = [&](uint32_t x, uint32_t y) { return t->tex.shadowBits[y * 34 + x / 8] >> (7 - x % 8) & 1; };
  uint32_t wrong = 0;
  for (uint32_t j = 0; j < 32; ++j) {
    for (uint32_t i = 0; i < 32; ++i) {
      const bool masked = mask[j * 4 + i / 8] >> (7 - i % 8) & 1;
      const int32_t a = Intensity(i, j), b = Intensity(i + 1, j), c = Intensity(i, j + 1), d = Intensity(i + 1, j + 1);
      for (uint32_t m = 0; m < 8; ++m) {
        for (uint32_t k = 0; k < 8; ++k) {
          const int32_t sk = int32_t(k), sm = int32_t(m);
          // Eight times the interpolated value, kept in whole numbers so that no rounding enters
          // before the division below.
          const int32_t scaled = sk + sm <= 8 ? 8 * a + sk * (b - a) + sm * (c - a)
                                              : 8 * d + (8 - sk) * (c - d) + (8 - sm) * (b - d);
          // The + 1 steps over the border cell. The positions run from 8 to 263, so their
          // neighbours, 7 to 264, stay within the 272 samples.
          const uint32_t x = 8 * (i + 1) + k, y = 8 * (j + 1) + m;
          uint32_t e = 0;
          for (uint32_t dy = 0; dy < 3; ++dy)
            for (uint32_t dx = 0; dx < 3; ++dx) e += (1u << ((dx == 1) + (dy == 1))) * sample(x + dx - 1, y + dy - 1);
          // The interpolation is rounded first, halves up, and the shading then drops its
          // fraction. Doing it in another order would differ by one in places.
          const uint8_t want = masked ? 0 : uint8_t(((16 - e) * (uint32_t(scaled + 4) / 8)) >> 4);
          // Counts all wrong texels but describes only the first five, so a broken kernel does not
          // flood the output.
          if (Texel(0, i, j, k, m) != want && ++wrong <= 5)
            ADD_FAILURE() << "cell " << i << "," << j << " texel " << k << "," << m << ": " << int(Texel(0, i, j, k, m))
                          << " instead of " << int(want);
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0u);
}

TEST_F(TrnLightTest, StepsCoverEveryRowCostWhatTheLevelSaysAndWaitForBudget) {
  const int64_t stepCost[4] = {1000, 1000, 210, 125};
  // Level 0 has 256 rows and does them in two steps of 128. The smaller images are done in one.
  const uint32_t steps[4] = {2, 1, 1, 1};
  for (uint32_t level = 0; level < 4; ++level) {
    SCOPED_TRACE(level);
    if (t) TearDown();
    t = nullptr;
    Make(1, 1);
    FillIntensity(90);
    ITerrain::TextureTask* task = Task(0, 0, 2, int32_t(level));
    ClearShadow();
    t->tex.lightWork.GrowToCount(TRN_LIGHT_WORK_BYTES);
    // The fill of 0xAA is 170 and cannot be mistaken for the light, which is 90 everywhere.
    std::memset(t->tex.lightWork.Data(), 0xAA, TRN_LIGHT_WORK_BYTES);
    const uint32_t side = 256 >> level;
    for (uint32_t s = 0; s < steps[level]; ++s) {
      int64_t budget = stepCost[level] - 1;
      EXPECT_EQ(TrnTexLightStage(&t->tex, t, &budget), 0);
      // A step refused for want of budget must not advance the progress.
      EXPECT_EQ(task->progress, s);
      budget = stepCost[level];
      ASSERT_EQ(TrnTexLightStage(&t->tex, t, &budget), 1);
      EXPECT_EQ(budget, 0);
      // Rows of texels done so far: the rest still hold the fill.
      const uint32_t done = side * (s + 1) / steps[level];
      EXPECT_EQ(t->tex.lightWork[(done - 1) * side + side - 1], 90);
      // The first texel of the next row still has the fill, so the step did not run beyond its
      // share.
      if (done < side) EXPECT_EQ(t->tex.lightWork[done * side], 0xAA);
    }
    EXPECT_EQ(task->progress, TRN_LIGHT_PROGRESS_ENCODE);
    // The last light step leaves the task in stage 2, since the encoding is a further step of the
    // same stage.
    EXPECT_EQ(task->stage, 2u);
  }
}

// ---- Encoding ------------------------------------------------------------------------------

TEST_F(TrnLightTest, EncodingMakesDxt5BlocksWithTheShadeColourAndMipsFromTwoByTwoAverages) {
  const int64_t encodeCost[4] = {1000, 601, 151, 38};
  for (uint32_t level = 0; level < 4; ++level) {
    SCOPED_TRACE(level);
    if (t) TearDown();
    t = nullptr;
    Make(1, 1, ContentTrnShape::Noise);
    TrnIntensityRelight(t, 0, 0, 33, 33);
    TrnTexSetShadeColour(&t->tex, 0x7BEF);
    ITerrain::TextureTask* task = Task(0, 0, 2, int32_t(level), level % 2 == 0);
    ClearShadow();
    RunLightSteps();
    const uint32_t side = 256 >> level;
    // Copied before the encoding, so the expected blocks do not depend on what the encoder does to
    // its work buffer.
    std::vector<uint8_t> base(t->tex.lightWork.Data(), t->tex.lightWork.Data() + side * side);
    int64_t budget = encodeCost[level] - 1;
    EXPECT_EQ(TrnTexLightStage(&t->tex, t, &budget), 0);
    // Refused for one missing unit, the encoding must not have begun an image.
    EXPECT_EQ(t->tex.lightImage.Count(), 0u);
    budget = encodeCost[level];
    ASSERT_EQ(TrnTexLightStage(&t->tex, t, &budget), 1);
    EXPECT_EQ(budget, 0);
    EXPECT_EQ(task->stage, level % 2 == 0 ? 5u : 3u);  // near chunks go to the finish
    EXPECT_EQ(task->progress, 0u);
    const uint32_t levels = TrnLightImageLevels(side);
    // The offset of the level after the last one is the size of the whole image.
    ASSERT_EQ(t->tex.lightImage.Count(), TrnLightImageOffset(side, levels));
    EXPECT_EQ(t->tex.lightImageSide, side);
    // Every block: alpha endpoints from the values, both colours the shade colour, indices 0.
    std::vector<uint8_t> values = base;
    uint32_t s = side;
    for (uint32_t l = 0; l < levels; ++l, s >>= 1) {
      const uint8_t* blocks = t->tex.lightImage.Data() + TrnLightImageOffset(side, l);
      // The levels of 2 x 2 and 1 x 1 texels still take one full block each.
      const uint32_t across = s < 4 ? 1 : s / 4;
      for (uint32_t by = 0; by < across; ++by) {
        for (uint32_t bx = 0; bx < across; ++bx) {
          uint8_t lo = 255, hi = 0;
          for (uint32_t y = 0; y < std::min(4u, s); ++y)
            for (uint32_t x = 0; x < std::min(4u, s); ++x) {
              const uint8_t v = values[(4 * by + y) * s + 4 * bx + x];
              lo = std::min(lo, v);
              hi = std::max(hi, v);
            }
          const uint8_t* b = blocks + 16 * (by * across + bx);
          // Levels smaller than a block have their alpha endpoints left out and only the colour
          // half compared.
          if (s >= 4) {
            // Alpha is the darkness, 255 less the light, so the darkest texel gives the first and
            // larger endpoint.
            ASSERT_EQ(b[0], 255 - lo) << l << " " << bx << " " << by;
            ASSERT_EQ(b[1], 255 - hi) << l << " " << bx << " " << by;
          }
          // The 16-bit colour 0x7BEF with its low byte first, twice, followed by four bytes of
          // zero indices.
          const uint8_t colour[8] = {0xEF, 0x7B, 0xEF, 0x7B, 0, 0, 0, 0};
          ASSERT_EQ(0, std::memcmp(b + 8, colour, 8));
        }
      }
      if (s == 1) break;
      std::vector<uint8_t> next(size_t(s / 2) * (s / 2));
      for (uint32_t y = 0; y < s / 2; ++y)
        for (uint32_t x = 0; x < s / 2; ++x)
          next[y * (s / 2) + x] = uint8_t((values[2 * y * s + 2 * x] + values[2 * y * s + 2 * x + 1] +
                                           values[(2 * y + 1) * s + 2 * x] + values[(2 * y + 1) * s + 2 * x + 1]) >> 2);
      // Each level is averaged from the one before, whose fractions were already dropped, so the
      // rounding builds up as it goes down.
      values = next;
    }
    // A light image left over from an earlier chunk is a fault of the task runner.
    task->stage = 2;
    task->progress = TRN_LIGHT_PROGRESS_ENCODE;
    budget = 5000;
    EXPECT_XQ_ASSERT(TrnTexLightStage(&t->tex, t, &budget), "TrnTexLight");
    // Empties the light image, without which another encoding would hit the assertion above.
    TrnTexAbandon(&t->tex);
    EXPECT_EQ(t->tex.lightImage.Count(), 0u);
  }
}

TEST_F(TrnLightTest, FlatGroundRelitAtFortyDegreesGivesAlphaFourEverywhere) {
  Make(2, 1);
  // The rectangle of 65 x 33 covers the extra column and row, which the cells at the far edge use
  // as corners.
  TrnIntensityRelight(t, 0, 0, 65, 33);
  for (uint32_t y = 0; y <= 32; ++y)
    for (uint32_t x = 0; x <= 64; ++x) ASSERT_EQ(Intensity(x, y), 251);
  ITerrain::TextureTask* task = Task(1, 0, 1, 0);
  LogLines log;
  // Runs the task as far as its stage leaves 2, so the shadow, light and encoding steps all take
  // part, each with a new budget of 1000.
  while (task->stage == 1 || task->stage == 2) {
    int64_t budget = 1000;
    ASSERT_EQ(task->stage == 1 ? TrnTexShadowStage(&t->tex, t, &budget) : TrnTexLightStage(&t->tex, t, &budget), 1);
  }
  EXPECT_FALSE(log.Has("Shadow"));  // a chunk without a blob is plainly unshaded
  const Array<uint8_t>& image = t->tex.lightImage;
  // Goes through the blocks of all levels. 255 - 251 = 4 at both endpoints, because averaging
  // equal values changes nothing.
  for (uint32_t b = 0; b < image.Count() / 16; ++b) {
    ASSERT_EQ(image[16 * b], 4) << b;
    ASSERT_EQ(image[16 * b + 1], 4) << b;
  }
}

TEST_F(TrnLightTest, MisuseIsFatal) {
  Make(1, 1);
  ITerrain::TextureTask* task = Task(0, 0, 2, 0);
  ClearShadow();
  // A progress value that is not one of the stage's steps.
  task->progress = 0x20000;
  int64_t budget = 5000;
  EXPECT_XQ_ASSERT(TrnTexLightStage(&t->tex, t, &budget), "TrnTexLight");
  // Put back, so the next assertion can only come from the level.
  task->progress = 0;
  // Levels run from 0 to 3, so 4 is the first one without a kernel.
  t->chunks.slots[0]->texLevelRequested = 4;
  EXPECT_XQ_ASSERT(TrnTexLightStage(&t->tex, t, &budget), "TrnTexLight");
}

TEST(TrnLightTable, PopulationCounts) {
  // Compares all 256 entries with the standard library's own bit count.
  for (uint32_t v = 0; v < 256; ++v) ASSERT_EQ(kTrnPopCount[v], std::popcount(v)) << v;
}

}  // namespace
