// The terrain texture set's materials and texture task stage 5: the material
// chosen by the device's features and validation answers (capture back end),
// the shine, the textures stage 5 makes and its budget, the setters and the
// shine and light constants.
#include "Engine/Environment/CubeMapApi.h"
#include "Base/rtl/PropApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrMatInternal.h"
#include "Engine/Graphics/GrTexInternal.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/TrnLightApi.h"
#include "Engine/Map/TrnQueryApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "Engine/Map/TrnTexFileApi.h"
#include "support/TestAssert.h"
#include "support/content/ContentTerrain.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kProgram = 0x200, kPixel = 0x8000, kVertexA = 0x400000, kVertexB = 0x800000;
constexpr uint32_t kAll = kProgram | kPixel | kVertexA | kVertexB;

class TrnTexMaterialTest : public GrFixture {
 protected:
  void SetUp() override {
    GrFixture::SetUp();
    device = MakeDevice();
    ContentTrnBlock b;
    b.width = b.height = 64;
    b.byteTable = {1, 2};
    b.flagTable = {0, 0};
    const ContentBytes bytes = ContentTrnBlockBytes(b);
    const float bounds[4] = {0, 0, 96.0f * 64, 96.0f * 64};
    MsProgress progress;
    t = TrnImport(bounds, 0, uint32_t(bytes.size()), bytes.data(), u"\0", &progress);
    ASSERT_TRUE(t);
    TrnEnableTasks(t, false);
    chunk = TrnChunkAcquire(&t->chunks, 1, 1);
    t->chunks.slots[TrnChunkIndex(&t->chunks, 1, 1)] = chunk;
    TrnTexSetDetail(&t->tex, 2);
  }
  void TearDown() override {
    if (t) {
      TrnChunkRelease(&t->chunks, 1, 1);
      TrnDestroy(t);
    }
    TrnTexSetDetail(&scratch, 2);
    PropSetSlot(PROP_SLOT_MAP, nullptr);
    if (map.cubeMaps) CubeMapDestroy(map.cubeMaps);
    GrFixture::TearDown();
  }
  void Features(uint32_t f) { GrDeviceSetOption(device, 2, 19, f); }
  void WithCubes() {
    map.cubeMaps = CubeMapCreateEmpty();
    PropSetSlot(PROP_SLOT_MAP, &map);
  }

  // Stage 5 of chunk (1, 1) with its work images made as stages 2 to 4 leave them.
  int32_t Finish(bool near, int32_t level, int64_t* budget, uint8_t lightFill = 0) {
    chunk->flags = near ? chunk->flags | TRN_CHUNK_NEAR : chunk->flags & ~TRN_CHUNK_NEAR;
    chunk->texLevelRequested = level;
    TrnTaskPush(t, TRN_TASK_TEXTURE, 1, 1);
    TrnTaskTextureHead(t)->stage = 5;
    const uint32_t side = 256u >> (level & 3);
    t->tex.lightImage.SetCount(0);
    t->tex.lightImage.GrowToCount(TrnLightImageOffset(side, TrnLightImageLevels(side)));
    std::memset(t->tex.lightImage.Data(), lightFill, t->tex.lightImage.Count());
    t->tex.lightImageSide = side;
    TrnTexSet* set = TrnTexGetSet(&t->tex);
    if (!near && !set->colourImage) {
      const uint32_t colour = 1024u >> (level & 3);
      set->colourImage = GrImageAlloc(PIXEL_DXT1, {colour, colour}, 0, nullptr);
    }
    const int32_t done = near ? TrnTexFinishNear(&t->tex, t, budget) : TrnTexFinishFar(&t->tex, t, budget);
    TrnTaskPop(t, TRN_TASK_TEXTURE);
    return done;
  }
  HGrMaterial Made(bool near) {
    int64_t budget = 100000;
    EXPECT_EQ(Finish(near, 0, &budget), 1);
    return chunk->newMaterial;
  }
  static const CIGrMaterialState* State(HGrMaterial m) { return GrMaterialFromHandle(m)->state; }
  // The stage flags of every texture stage (pass ends left out), without the renderer's own bits.
  static std::vector<uint32_t> StageFlags(HGrMaterial m) {
    const CIGrMaterialState* s = State(m);
    std::vector<uint32_t> out;
    if (s->form == GR_FORM_SIMPLE) {
      for (uint32_t f : s->stageFlags) out.push_back(f & 0xFFFF);
      return out;
    }
    for (const GrPassRecord& r : s->records)
      if (r.alphaOp != 24) out.push_back(uint32_t(r.stageFlags) & 0xFFFF);
    return out;
  }
  uint32_t Validations() {
    uint32_t n = 0;
    for (const GrTypedRecord& r : capture->Records()) n += r.type == GR_CMD_VALIDATE_MATERIAL;
    return n;
  }

  HGrDevice device = nullptr;
  TrnTerrain* t = nullptr;
  TrnChunk* chunk = nullptr;
  TrnTex scratch;
  MapState map;
};

// ---- Material choice -------------------------------------------------------------------------

TEST_F(TrnTexMaterialTest, MaterialFormFollowsFeaturesAndValidation) {
  constexpr uint32_t g = 384, plain = 384 | 0x62;
  struct Case {
    const char* what;
    bool near;
    uint32_t features;
    bool refuse;
    GrStateForm form;
    std::vector<uint32_t> flags;  // empty: not looked at
    uint32_t validations;
  };
  const Case cases[] = {
      {"near program", true, kProgram | kPixel | kVertexA, false, GR_FORM_PROGRAMS, {g, g, g, 384}, 1},
      {"near program and multi-texture refused: layers only", true, kProgram | kPixel | kVertexA, true, GR_FORM_SIMPLE,
       {plain, plain, plain}, 2},
      {"near without pixel programs: multi-texture", true, kProgram, false, GR_FORM_STAGES, {g, g, g, 0}, 1},
      {"near without programmable materials: shaded", true, kPixel | kVertexA, false, GR_FORM_FILE, {}, 0},
      {"far program", false, kProgram | kPixel | kVertexA, false, GR_FORM_PROGRAMS, {g, 384}, 1},
      {"far program refused: colour alone", false, kProgram | kPixel | kVertexA, true, GR_FORM_SIMPLE, {plain}, 1},
      {"far without pixel programs: colour alone", false, kProgram, false, GR_FORM_SIMPLE, {plain}, 0},
      {"far without programmable materials: shaded", false, 0, false, GR_FORM_FILE, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (uint32_t& p : t->tex.probes) p = TRN_PROBE_UNTRIED;
    Features(c.features);
    capture->Clear();
    capture->ScriptAnswer(GR_CMD_VALIDATE_MATERIAL, c.refuse ? GR_DDI_NO_DEVICE : GR_DDI_OK);
    HGrMaterial m = Made(c.near);
    ASSERT_TRUE(m);
    EXPECT_EQ(State(m)->form, c.form);
    if (!c.flags.empty()) EXPECT_EQ(StageFlags(m), c.flags);
    EXPECT_EQ(Validations(), c.validations);
  }
}

// One refusal closes the program kind for the texture set's life: later
// chunks use the next form without asking again.
TEST_F(TrnTexMaterialTest, RefusedProgramIsNeverTriedAgain) {
  Features(kProgram | kPixel | kVertexA);
  capture->Clear();
  capture->ScriptAnswer(GR_CMD_VALIDATE_MATERIAL, GR_DDI_NO_DEVICE);
  Made(true);
  EXPECT_EQ(t->tex.probes[TRN_PROBE_NEAR], 0u);
  EXPECT_EQ(t->tex.probes[TRN_PROBE_MULTI], 0u);
  capture->Clear();
  capture->ScriptAnswer(GR_CMD_VALIDATE_MATERIAL, GR_DDI_OK);
  for (int k = 0; k < 2; ++k) EXPECT_EQ(State(Made(true))->form, GR_FORM_SIMPLE);
  EXPECT_EQ(Validations(), 0u);
  // An accepted kind is validated once too; the probes belong to the texture set.
  Made(false);
  Made(false);
  EXPECT_EQ(Validations(), 1u);
  EXPECT_EQ(t->tex.probes[TRN_PROBE_FAR], TRN_PROBE_USABLE);
  EXPECT_EQ(scratch.probes[TRN_PROBE_NEAR], TRN_PROBE_UNTRIED);
}

TEST_F(TrnTexMaterialTest, HighDetailUsesTheHighSamplerFlags) {
  TrnTexSetDetail(&t->tex, 3);
  Features(kProgram | kPixel | kVertexA);
  EXPECT_EQ(StageFlags(Made(true)), (std::vector<uint32_t>{8576, 8576, 8576, 384}));
  EXPECT_EQ(StageFlags(Made(false)), (std::vector<uint32_t>{8576, 384}));
}

TEST_F(TrnTexMaterialTest, OverlayModeShowsTheOverlayTexture) {
  Features(kAll);
  HGrTexture overlay = GrBuildSolidTexture(0xFF00FF00);
  // Mode 1 needs the overlay texture.
  TrnSetOverlayMode(t, 1);
  EXPECT_XQ_ASSERT(Made(true), "TrnTex");
  TrnTaskPop(t, TRN_TASK_TEXTURE);
  // The set keeps its own handle.
  TrnSetOverlayTexture(t, overlay);
  ASSERT_TRUE(t->tex.overlay);
  EXPECT_NE(t->tex.overlay, overlay);
  HandleClose(overlay);
  const HGrMaterial near = Made(true);
  EXPECT_EQ(State(near)->form, GR_FORM_SIMPLE);
  EXPECT_EQ(StageFlags(near), (std::vector<uint32_t>{384, 384, 384, 2432}));
  EXPECT_EQ(GrMaterialFromHandle(near)->texList->textures[3], GrTexFromHandle(t->tex.overlay));
  EXPECT_EQ(StageFlags(Made(false)), (std::vector<uint32_t>{384, 2432}));
  // A replaced overlay is released, the new one held.
  HGrTexture second = GrBuildSolidTexture(0xFF00FF00);
  TrnTexSetOverlay(&t->tex, second);
  EXPECT_EQ(GrTexFromHandle(t->tex.overlay), GrTexFromHandle(second));
  HandleClose(second);
}

TEST_F(TrnTexMaterialTest, MisuseIsFatal) {
  int64_t budget = 100000;
  EXPECT_XQ_ASSERT(Finish(true, 1, &budget), "TrnTex");
  TrnTaskPop(t, TRN_TASK_TEXTURE);
  EXPECT_XQ_ASSERT(TrnTexSetMode(&t->tex, 2), "TrnTex");
  t->tex.mode = 2;
  EXPECT_XQ_ASSERT(Made(true), "TrnTex");
  TrnTaskPop(t, TRN_TASK_TEXTURE);
  t->tex.mode = 0;
}

// ---- Shine -----------------------------------------------------------------------------------

TEST_F(TrnTexMaterialTest, ShineByHeightStrengthDetailAndFeatures) {
  WithCubes();
  struct Case {
    const char* what;
    float strength, altitude;  // of the chunk's lowest point; the shine height is 500
    uint32_t detail, features;
    GrStateForm form;
    uint32_t passes;
  };
  const Case cases[] = {
      {"exactly at the height: bump shine", 1, 500, 3, kAll, GR_FORM_PROGRAMS, 2},
      {"slightly higher: plain", 1, 500.01f, 3, kAll, GR_FORM_PROGRAMS, 1},
      {"strength 0: plain", 0, 0, 3, kAll, GR_FORM_PROGRAMS, 1},
      {"detail 2: plain shine", 1, 100, 2, kAll, GR_FORM_PROGRAMS, 2},
      {"no vertex programs: plain", 1, 100, 3, kProgram | kPixel | kVertexA, GR_FORM_PROGRAMS, 1},
      {"not programmable: shaded bump", 1, 100, 3, kPixel | kVertexB, GR_FORM_FILE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TrnTexSetDetail(&t->tex, c.detail);
    Features(c.features);
    t->tex.shineStrength = c.strength;
    t->tex.shineHeight = 500;
    chunk->largestZ = -c.altitude;
    const CIGrMaterialState* s = State(Made(true));
    EXPECT_EQ(s->form, c.form);
    if (c.passes) EXPECT_EQ(s->passCounts.Count(), c.passes);
  }
  // The bump shine pass: the program over the cube texture, added.
  Features(kAll);
  TrnTexSetDetail(&t->tex, 3);
  chunk->largestZ = -100;
  const CIGrMaterial* m = GrMaterialFromHandle(Made(true));
  EXPECT_EQ(m->texList->textures.Count(), 8u);
  EXPECT_EQ(m->texList->textures[7], GrTexFromHandle(CubeMapFindAt(map.cubeMaps, 0, 0, 0)));
  // Pass 1 reads the three layers and the light at the near vertex's four coordinate sets.
  std::vector<int32_t> sets;
  for (const GrPassRecord& r : m->state->records)
    if (r.alphaOp != 24 && sets.size() < 4) sets.push_back(r.coordSet);
  EXPECT_EQ(sets, (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST_F(TrnTexMaterialTest, MissingShineTextureIsASolidMadeOnce) {
  WithCubes();
  Features(kAll);
  TrnTexSetDetail(&t->tex, 3);
  t->tex.shineStrength = 1;
  t->tex.shineHeight = 500;
  chunk->largestZ = -100;
  struct Case {
    bool near;
    uint32_t texel;  // A8R8G8B8 of the solid
  };
  for (const Case c : {Case{true, 0xFF0000FF}, Case{false, 0xFF8080FF}}) {
    HandleReleaseIfSet(&t->tex.shineTexture);
    Made(c.near);
    ASSERT_TRUE(t->tex.shineTexture);
    HandleRec* first = t->tex.shineTexture;
    Made(c.near);
    EXPECT_EQ(t->tex.shineTexture, first);
    CIGrTextureData* d = GrTexGetData(GrTexFromHandle(first));
    EXPECT_EQ(d->size.width, 4u);
    EXPECT_EQ(d->size.height, 4u);
  }
}

// Without a cube texture there is nothing to reflect: the plain material.
TEST_F(TrnTexMaterialTest, ShineWithoutACurrentMapIsPlain) {
  Features(kAll);
  t->tex.shineStrength = 1;
  t->tex.shineHeight = 500;
  chunk->largestZ = -100;
  EXPECT_EQ(State(Made(true))->passCounts.Count(), 1u);
}

// ---- Stage 5 ---------------------------------------------------------------------------------

TEST_F(TrnTexMaterialTest, StageFiveTexturesAndBudget) {
  struct Tex {
    PixelFormat format;
    uint32_t side, levels;
  };
  const auto info = [](HandleRec* h) {
    CIGrTextureData* d = GrTexGetData(GrTexFromHandle(h));
    return Tex{d->format, d->size.width, d->levels};
  };
  // Near: cost 500, a DXT5 256 x 256 light texture of 9 levels.
  int64_t budget = 499;
  EXPECT_EQ(Finish(true, 0, &budget), 0);
  EXPECT_EQ(budget, 499);
  EXPECT_EQ(chunk->texture, nullptr);
  EXPECT_EQ(t->tex.lightImageSide, 256u);  // nothing changed
  budget = 600;
  ASSERT_EQ(Finish(true, 0, &budget), 1);
  EXPECT_EQ(budget, 100);
  ASSERT_TRUE(chunk->texture && chunk->newMaterial);
  const Tex light = info(chunk->texture);
  EXPECT_EQ(light.format, PIXEL_DXT5);
  EXPECT_EQ(light.side, 256u);
  EXPECT_EQ(light.levels, 9u);
  EXPECT_EQ(t->tex.lightImageSide, 0u);

  // Far: cost (1300, 900, 90, 50) checked against at most 1000; the colour
  // texture 1024 >> level of DXT1 and the light texture a quarter of it.
  struct Case {
    int32_t level;
    int64_t shortBudget, budget, left;
  };
  const Case cases[] = {{0, 999, 1000, -300}, {1, 899, 900, 0}, {2, 89, 100, 10}, {3, 49, 50, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    budget = c.shortBudget;
    EXPECT_EQ(Finish(false, c.level, &budget), 0);
    EXPECT_EQ(budget, c.shortBudget);
    EXPECT_TRUE(TrnTexGetSet(&t->tex)->colourImage);
    budget = c.budget;
    ASSERT_EQ(Finish(false, c.level, &budget), 1);
    EXPECT_EQ(budget, c.left);
    EXPECT_EQ(TrnTexGetSet(&t->tex)->colourImage, nullptr);
    const Tex l = info(chunk->texture);
    EXPECT_EQ(l.format, PIXEL_DXT5);
    EXPECT_EQ(l.side, 256u >> c.level);
    const CIGrMaterial* m = GrMaterialFromHandle(chunk->newMaterial);
    const CIGrTextureData* colour = GrTexGetData(m->texList->textures[0]);
    EXPECT_EQ(colour->format, PIXEL_DXT1);
    EXPECT_EQ(colour->size.width, 1024u >> c.level);
    EXPECT_EQ(colour->levels, GrImageLevelCount({1024u >> c.level, 1024u >> c.level}));
  }
}

// The whole texture task of a near chunk: a cell under the shadow mask is
// in full shade in the light texture stage 5 hands the chunk, a lit one not.
TEST_F(TrnTexMaterialTest, FinishedLightTextureAnswersTheShadeQuery) {
  for (uint32_t y = 0; y <= 64; ++y)
    for (uint32_t x = 0; x <= 64; ++x) *TrnTiledAt(&t->map.intensity, x, y) = 200;
  t->map.shadows.entries[1 * t->map.shadows.chunksX + 1].mask[3 * 4 + 0] = 0x10;  // cell (3, 3)
  chunk->flags |= TRN_CHUNK_NEAR;
  chunk->texLevelRequested = 0;
  TrnTaskPush(t, TRN_TASK_TEXTURE, 1, 1);
  ITerrain::TextureTask* task = TrnTaskTextureHead(t);
  task->stage = 1;
  for (int step = 0; step < 10 && task->stage != 5; ++step) {
    int64_t budget = 100000;
    ASSERT_EQ(task->stage == 1 ? TrnTexShadowStage(&t->tex, t, &budget) : TrnTexLightStage(&t->tex, t, &budget), 1);
  }
  ASSERT_EQ(task->stage, 5u);
  int64_t budget = 500;
  ASSERT_EQ(TrnTexFinishNear(&t->tex, t, &budget), 1);
  TrnTaskPop(t, TRN_TASK_TEXTURE);
  const auto at = [&](float i, float j) { return TrnQueryFullShade(t, 96.0f * (32 + i), 96.0f * (64 - 32 - j)); };
  EXPECT_TRUE(at(3.5f, 3.5f));
  EXPECT_FALSE(at(10.5f, 10.5f));
  EXPECT_FALSE(at(4.5f, 3.5f));
}

// ---- Builds let go of -------------------------------------------------------------------------

const void* KeptObject(HandleRec* h) { return h ? h->object : nullptr; }
// The light texture's level 0 as the renderer holds it.
std::vector<uint8_t> KeptTexels(HandleRec* h) {
  const auto* d = static_cast<const CIGrTexture2dData*>(GrTexGetData(GrTexFromHandle(h)));
  const auto* p = static_cast<const uint8_t*>(d->pixels[0]);
  return {p, p + ImgCalcFormatLevelBytes(d->format, d->size, 0)};
}

// The chunk's next build lets its last one go; the one after that, of the
// same sizes and made from the same, rewrites that one's textures with its
// images and keeps its material: nothing new is made. Of other sizes, or
// while something still draws it, a build is left alone.
TEST_F(TrnTexMaterialTest, ABuildLetGoOfIsRewrittenByTheNextOfItsSizes) {
  struct Case {
    const char* name;
    bool near;
    int32_t level, nextLevel;
    bool held;  // something besides the kept build holds the first material
    bool reused;
  } cases[] = {
      {"near", true, 0, 0, false, true},
      {"far, level 1", false, 1, 1, false, true},
      {"far, level 3", false, 3, 3, false, true},
      {"far, another level", false, 1, 2, false, false},
      {"still drawn", false, 2, 2, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrnTexKeptRelease(TrnTexGetSet(&t->tex));  // no spares of the cases before
    int64_t budget = 100000;
    ASSERT_EQ(Finish(c.near, c.level, &budget), 1);
    const void* light = KeptObject(chunk->texture);
    const void* material = KeptObject(chunk->newMaterial);
    HandleRec* held = c.held ? HandleDuplicate(chunk->newMaterial) : nullptr;
    // A build of a third size (near: the one size) lets the first go.
    ASSERT_EQ(Finish(c.near, c.near ? 0 : (c.level + 2) % 4, &budget), 1);
    const TrnTexSet* set = TrnTexGetSet(&t->tex);
    const uint32_t made = set->buildsMade;
    ASSERT_EQ(Finish(c.near, c.nextLevel, &budget, 0x5A), 1);
    EXPECT_EQ(KeptObject(chunk->texture) == light, c.reused);
    EXPECT_EQ(KeptObject(chunk->newMaterial) == material, c.reused);
    EXPECT_EQ(set->buildsMade, made + (c.reused ? 0 : 1));
    // Rewritten or new, the light texture holds this build's image.
    EXPECT_EQ(KeptTexels(chunk->texture), std::vector<uint8_t>(KeptTexels(chunk->texture).size(), 0x5A));
    if (held) HandleClose(held);
  }
}

// A spare made from other inputs (here the sampler flags of another detail)
// keeps its textures and gets a material made from the current ones.
TEST_F(TrnTexMaterialTest, ASpareMadeFromOtherInputsGetsANewMaterial) {
  int64_t budget = 100000;
  ASSERT_EQ(Finish(false, 2, &budget), 1);
  const void* light = KeptObject(chunk->texture);
  const void* material = KeptObject(chunk->newMaterial);
  ASSERT_EQ(Finish(false, 3, &budget), 1);
  TrnTexSetDetail(&t->tex, 3);
  const uint32_t made = TrnTexGetSet(&t->tex)->buildsMade;
  ASSERT_EQ(Finish(false, 2, &budget), 1);
  EXPECT_EQ(KeptObject(chunk->texture), light);
  EXPECT_NE(KeptObject(chunk->newMaterial), material);
  EXPECT_EQ(TrnTexGetSet(&t->tex)->buildsMade, made);
  EXPECT_EQ(StageFlags(chunk->newMaterial), StageFlags(Made(false)));  // as a new build's
}

// Spares are bounded by the pixel memory of each size: of the large far
// level-0 builds, two are kept.
TEST_F(TrnTexMaterialTest, SparesOfASizeAreBounded) {
  std::vector<HandleRec*> held;
  int64_t budget = 100000;
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(Finish(false, 0, &budget), 1);
    held.push_back(HandleDuplicate(chunk->newMaterial));
  }
  for (HandleRec* h : held) HandleClose(h);
  const TrnTexSet* set = TrnTexGetSet(&t->tex);
  uint32_t spares = 0;
  EXPECT_EQ(TrnTexKeptCount(set, &spares), 4u);
  EXPECT_EQ(spares, 3u);  // the last is the chunk's
  ASSERT_EQ(Finish(false, 3, &budget), 1);
  EXPECT_EQ(TrnTexKeptCount(set, &spares), 4u);  // one of the three closed, one made
  EXPECT_EQ(spares, 3u);                         // two of level 0, and the chunk's last
}

// The first build of a size makes spares for every chunk that can draw a
// build of its size at once (here the terrain's four), kept whatever their
// pixel memory: the other chunks' builds make nothing, the fifth at once does.
TEST_F(TrnTexMaterialTest, TheFirstBuildOfASizeMakesSparesForTheChunksThatCanDrawIt) {
  const uint32_t others[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  for (const auto& o : others) TrnChunkAcquire(&t->chunks, o[0], o[1]);
  ASSERT_EQ(t->chunks.records, 4u);
  const struct {
    const char* name;
    bool near;
    int32_t level;
  } cases[] = {{"near", true, 0}, {"far, level 0", false, 0}, {"far, level 1", false, 1}, {"far, level 3", false, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrnTexSet* set = TrnTexGetSet(&t->tex);
    TrnTexKeptRelease(set);
    const uint32_t before = set->buildsMade;
    int64_t budget = 1000000;
    std::vector<HandleRec*> drawn;  // as if each build went to another chunk
    uint32_t spares = 0;
    for (uint32_t i = 0; i < 4; ++i) {
      ASSERT_EQ(Finish(c.near, c.level, &budget), 1);
      drawn.push_back(HandleDuplicate(chunk->newMaterial));
      EXPECT_EQ(set->buildsMade, before + 4) << i;
      EXPECT_EQ(TrnTexKeptCount(set, &spares), 4u) << i;
      EXPECT_EQ(spares, 3 - i) << i;
    }
    ASSERT_EQ(Finish(c.near, c.level, &budget), 1);
    EXPECT_EQ(set->buildsMade, before + 5);
    for (HandleRec* h : drawn) HandleClose(h);
  }
  TrnTexKeptRelease(TrnTexGetSet(&t->tex));
  for (const auto& o : others) TrnChunkRelease(&t->chunks, o[0], o[1]);
}

// ---- Setters and constants -------------------------------------------------------------------

TEST_F(TrnTexMaterialTest, InitDefaultsAndModeChangesOnlyWhenDifferent) {
  const TrnTex& x = t->tex;
  EXPECT_EQ(x.mode, 0u);
  ASSERT_TRUE(x.black);
  EXPECT_EQ(GrTexGetData(GrTexFromHandle(x.black))->size.width, 4u);
  for (uint32_t p : x.probes) EXPECT_EQ(p, TRN_PROBE_UNTRIED);
  EXPECT_EQ(x.shineNScale, 1.0f);
  // A change queues texture work for the live chunks; the same value none.
  TrnEnableTasks(t, true);
  const float viewer[3] = {1000, 96.0f * 64 - 1000, -2000};
  TrnUpdateStep(t, viewer, viewer, true);
  ASSERT_EQ(t->tasks.total, 0u);
  TrnEnableTasks(t, false);
  TrnTexSetVariant(&t->tex, 0);
  EXPECT_EQ(t->tasks.queues[TRN_TASK_TEXTURE].count, 0u);
  TrnTexSetVariant(&t->tex, 1);
  EXPECT_EQ(x.variant, 1u);
  EXPECT_GT(t->tasks.queues[TRN_TASK_TEXTURE].count, 0u);
}

TEST_F(TrnTexMaterialTest, ShineAndLightConstants) {
  const auto read = [&](const char* name) {
    const CIGrDevice* d = GrDeviceFromHandle(device);
    const uint32_t id = GrMatConstGetId(name);
    EXPECT_LT(id, d->vectors.Count()) << name;
    const GrVec4& v = d->vectors[id];
    return std::vector<float>(v.v, v.v + 4);
  };
  using V = std::vector<float>;
  TrnTexSetShine(&t->tex, nullptr, 0.75f, 0.0f, 2.5f, 400.0f);
  EXPECT_EQ(read("trnShinyScale"), (V{0, 0, 0, 0}));
  TrnTexSetShine(&t->tex, nullptr, 0.75f, 8.0f, 2.5f, 400.0f);
  EXPECT_EQ(read("trnShinyScale"), (V{0.125f, 0.125f, 0.125f, 0.125f}));
  EXPECT_EQ(read("trnShinyStrength"), (V{0.75f, 0.75f, 0.75f, 0.75f}));
  EXPECT_EQ(read("trnShinyHeight"), (V{-1.0f / 800.0f, 0, 0, 0}));
  EXPECT_EQ(read("trnNScale"), (V{2.5f, 0, 0, 0}));
  EXPECT_EQ(read("trnConst0"), (V{1, 0, 0, 0}));
  EXPECT_EQ(read("trnShinyStep"), (V{-0.472f, 17.857141f, -2, 3}));
  // A height of 0 gives the steepest finite step rather than a division by zero.
  TrnTexSetShine(&t->tex, nullptr, 0.75f, 8.0f, 2.5f, 0.0f);
  EXPECT_TRUE(std::isfinite(read("trnShinyHeight")[0]));
  // The named texture is loaded and held; none releases it.
  TrnTexSetShine(&t->tex, u"terrain/shine.dds", 0.75f, 8.0f, 2.5f, 400.0f);
  EXPECT_TRUE(t->tex.shineTexture);
  TrnTexSetShine(&t->tex, nullptr, 0.75f, 8.0f, 2.5f, 400.0f);
  EXPECT_EQ(t->tex.shineTexture, nullptr);
  // Colours are b, g, r; ambient x scale / 255 and min(1, ambient + diffuse x scale x z / 255).
  const uint8_t diffuse[3] = {255, 102, 51}, ambient[3] = {0, 51, 255};
  const float dir[3] = {0.6f, 0, 0.8f};
  TrnTexSetLightConstants(diffuse, 0.5f, ambient, 0.4f, dir);
  const V a = read("lightAmbient"), lit = read("lightDiffusePlusAmbient");
  const V wantA = {0.4f, 0.08f, 0.0f, 1}, wantLit = {0.4f + 51 * 0.5f * 0.8f / 255, 0.08f + 102 * 0.5f * 0.8f / 255,
                                                     0.0f + 0.4f, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(a[i], wantA[i], 1e-6f) << i;
    EXPECT_NEAR(lit[i], wantLit[i], 1e-6f) << i;
  }
  const uint8_t bright[3] = {255, 255, 255};
  TrnTexSetLightConstants(bright, 2.0f, bright, 0.5f, dir);
  EXPECT_EQ(read("lightDiffusePlusAmbient"), (V{1, 1, 1, 1}));
}

}  // namespace
