// Cloud layers: the alpha textures made from a terrain's heights, their
// slots, the models and their fallback by validation answers (capture back
// end), the scroll by the wind and the draw's fade and transforms.
#include "Engine/Environment/EnvApi.h"

#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrLightInternal.h"
#include "Engine/Graphics/GrMatInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Map/MapWaterApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "support/content/ContentEnv.h"
#include "support/fakes/AllocCounter.h"
#include "support/content/ContentTerrain.h"
#include "support/graphics/GrFixture.h"

#include <string>
#include <vector>

namespace {

constexpr MapRect kCloudArea{0, 0, 6144, 6144};

// Heights by column band: 800, 1200, 1600 and 2000 above the ground plane.
TrnTerrain* BandedTerrain() {
  ContentTrnBlock b;
  b.width = b.height = 64;
  b.heights.resize(64 * 64);
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 64; ++x) b.heights[y * 64 + x] = -800.0f - 400.0f * float(x / 16);
  const ContentBytes bytes = ContentTrnBlockBytes(b);
  const float bounds[4] = {0, 0, 96.0f * 64, 96.0f * 64};
  MsProgress progress;
  TrnTerrain* t = TrnImport(bounds, 0, uint32_t(bytes.size()), bytes.data(), u"\0", &progress);
  if (t) TrnEnableTasks(t, false);
  return t;
}

class EnvCloudsTest : public GrFixture {
 protected:
  void SetUp() override {
    GrFixture::SetUp();
    device = MakeDevice();
    env = EnvCreateDefault(kCloudArea);
    ASSERT_TRUE(env);
  }
  void TearDown() override {
    EnvDestroy(env);
    if (terrain) TrnDestroy(terrain);
    GrLightTestReset();
    GrFixture::TearDown();
  }
  EnvRegion* AddRegion(float altitude, const wchar* texture, float fade = 0.25f) {
    auto* r = new EnvRegion();
    r->s = EnvSettingsDefault();
    r->s.groups = ENV_GROUP_CLOUD;
    r->s.cloudAltitude = altitude;
    r->s.cloudFade = fade;
    r->s.cloudTexture = EnvNameIntern(texture);
    r->index = int32_t(env->regions.Count());
    env->regions.Add(r);
    return r;
  }
  void DefaultLayer(float altitude, float fade = 0.25f) {
    env->defaults.s.cloudAltitude = altitude;
    env->defaults.s.cloudFade = fade;
    env->defaults.s.cloudTexture = EnvNameIntern(u"clouds");
  }
  void Advance(std::initializer_list<EnvKeyWeight> keys, float dt = 0, Vec3 wind = {1, 0, 0}) {
    env->cloudKeys.SetCount(0);
    for (const EnvKeyWeight& k : keys) env->cloudKeys.Add(k);
    EnvCloudsAdvance(env, dt, wind);
  }
  // The banded terrain under a default layer at 1600 and region 0's at 3000,
  // with their alpha textures.
  void TwoLayers() {
    terrain = BandedTerrain();
    ASSERT_TRUE(terrain);
    DefaultLayer(1600);
    AddRegion(3000, u"high clouds");
    EnvCloudsBuildAlpha(env, terrain);
  }
  uint32_t Slots() const {
    uint32_t n = 0;
    for (HGrTexture t : env->clouds.alpha) n += t != nullptr;
    return n;
  }

  HGrDevice device = nullptr;
  EnvState* env = nullptr;
  TrnTerrain* terrain = nullptr;
};

TEST_F(EnvCloudsTest, AlphaTextureCutsWhereTheTerrainRisesThroughTheLayer) {
  terrain = BandedTerrain();
  ASSERT_TRUE(terrain);
  uint32_t w = 0, h = 0;
  Array<uint32_t> pixels(64);
  // Altitude 1600, fade band 0.25: cutting starts above 800 and is whole at 1600.
  EnvCloudAlphaPixels(terrain, 1600, 0.25f, &w, &h, &pixels);
  EXPECT_EQ(w, 64u);  // 65 vertices: rounded up to 128, halved
  EXPECT_EQ(h, 64u);
  struct Case {
    uint32_t col;
    uint32_t alpha;
  };
  const Case cases[] = {{5, 255}, {20, 127}, {40, 0}, {60, 0}};
  for (const Case& c : cases)
    for (uint32_t row : {0u, 33u, 63u}) EXPECT_EQ(pixels[row * w + c.col], c.alpha << 24 | 0xFFFFFFu) << c.col;
}

TEST_F(EnvCloudsTest, EachAltitudeGetsOneOfFiveSlots) {
  terrain = BandedTerrain();
  ASSERT_TRUE(terrain);
  DefaultLayer(1600);
  AddRegion(1600, u"more clouds");                // the same altitude: shared
  AddRegion(2000, u"clouds", 0);                  // no fade band: none
  for (float a : {2400.0f, 2800.0f, 3200.0f, 3600.0f, 4000.0f}) AddRegion(a, u"clouds");
  TakeLog();
  EnvCloudsBuildAlpha(env, terrain);
  EXPECT_EQ(Slots(), 5u);
  EXPECT_EQ(env->clouds.altitudes[0], 1600.0f);
  EXPECT_EQ(env->clouds.altitudes[4], 3600.0f);
  const std::vector<std::string> log = TakeLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("Maps can have a maximum of 5 cloud alpha textures."), std::string::npos);
}

TEST_F(EnvCloudsTest, ModelsFollowTheAlphaTextureAndValidation) {
  TwoLayers();
  ASSERT_FALSE(HasFatalFailure());
  struct Case {
    const char* name;
    uint32_t answer;
    bool model;
    uint32_t stages;
  };
  const Case cases[] = {
      {"accepted: modulated by the alpha texture", GR_DDI_OK, true, 3},
      {"refused in both forms: no layer", GR_DDI_NO_DEVICE, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    capture->ScriptAnswer(GR_CMD_VALIDATE_MATERIAL, c.answer);
    EnvCloudsResetKey(env);
    Advance({{-1, 0.6f}, {0, 0.4f}});
    ASSERT_EQ(env->clouds.models[0] != nullptr, c.model);
    if (!c.model) continue;
    EXPECT_TRUE(env->clouds.alphaUsed[0]);
    EXPECT_EQ(GrModelFromHandle(env->clouds.models[0])->parts[0].material->state->passCounts[0], c.stages + 1);
    EXPECT_EQ(GrModelFromHandle(env->clouds.models[1])->parts[0].material->state->passCounts[0], c.stages + 1);
  }
  // A layer whose altitude has no alpha texture takes the texture alone.
  capture->ScriptAnswer(GR_CMD_VALIDATE_MATERIAL, GR_DDI_OK);
  env->regions[0]->s.cloudAltitude = 3100;
  EnvCloudsResetKey(env);
  Advance({{-1, 0.6f}, {0, 0.4f}});
  EXPECT_FALSE(env->clouds.alphaUsed[1]);
  EXPECT_EQ(GrModelFromHandle(env->clouds.models[1])->parts[0].material->state->passCounts[0], 3u);
}

// A camera going back and forth between regions gets the models built for
// them the first time, without heap calls; changed settings build anew.
TEST_F(EnvCloudsTest, RegionsVisitedAgainReuseTheirModels) {
  TwoLayers();
  ASSERT_FALSE(HasFatalFailure());
  const auto model = [&](uint32_t i) { return GrModelFromHandle(env->clouds.models[i]); };
  Advance({{-1, 1}});
  const auto* outside = model(0);
  Advance({{0, 1}});
  const auto* inside = model(0);
  ASSERT_TRUE(outside && inside);
  EXPECT_NE(outside, inside);
  Advance({{-1, 0.7f}, {0, 0.3f}});  // the key list grown to two
  Advance({{0, 1}});
  AllocCounter counter;
  for (int round = 0; round < 3; ++round) {
    Advance({{-1, 0.7f}, {0, 0.3f}});
    EXPECT_EQ(model(0), outside);
    EXPECT_EQ(model(1), inside);
    Advance({{0, 1}});
    EXPECT_EQ(model(0), inside);
  }
  EXPECT_EQ(counter.Stop().allocs, 0u);
  EXPECT_TRUE(env->clouds.alphaUsed[0]);
  // The region's layer moved to an altitude with no alpha texture.
  env->regions[0]->s.cloudAltitude = 3100;
  EnvCloudsResetKey(env);
  Advance({{0, 1}});
  ASSERT_TRUE(model(0));
  EXPECT_FALSE(env->clouds.alphaUsed[0]);
  EXPECT_EQ(model(0)->parts[0].material->state->passCounts[0], 3u);
}

// The first rebuild makes the model of the defaults and of every region
// with a cloud layer, so a camera entering a region the first time makes
// none; a region that leaves the clouds to the defaults shares theirs.
TEST_F(EnvCloudsTest, RegionsEnteredTheFirstTimeMakeNoModels) {
  TwoLayers();
  ASSERT_FALSE(HasFatalFailure());
  AddRegion(2400, u"low clouds");
  AddRegion(2800, u"unused")->s.groups = ENV_GROUP_FOG;
  const auto model = [&](uint32_t i) { return GrModelFromHandle(env->clouds.models[i]); };
  Advance({{-1, 0.6f}, {0, 0.4f}});  // the key list grown to two
  const auto* outside = model(0);
  AllocCounter counter;
  Advance({{0, 0.7f}, {1, 0.3f}});
  const auto* high = model(0);
  const auto* low = model(1);
  Advance({{1, 1}});
  EXPECT_EQ(model(0), low);
  Advance({{-1, 1}});
  EXPECT_EQ(model(0), outside);
  EXPECT_EQ(counter.Stop().allocs, 0u);
  ASSERT_TRUE(outside && high && low);
  EXPECT_NE(high, low);
  EXPECT_NE(high, outside);
  EXPECT_EQ(env->clouds.kept.Count(), 3u);  // none made for the region without a layer
}

TEST_F(EnvCloudsTest, LayerAtTheCameraAltitudeIsNotDrawn) {
  DefaultLayer(1600);
  AddRegion(3000, u"high clouds");
  Advance({{-1, 0.5f}, {0, 0.5f}});
  Array<HandleRec*> list(4);
  EnvCloudsDraw(env, {100, 200, -1600}, &list);
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list[0], env->clouds.models[1]);
  // |1600 - 3000| x 0.002 caps at 1: opacity 1 x weight 0.5 x 255.
  const CIGrModel* m = GrModelFromHandle(env->clouds.models[1]);
  EXPECT_EQ(m->parts[0].color, 0x7FFFFFFFu);
  EXPECT_EQ(GrModelGetTransform(GrModelFromHandle(env->clouds.models[1]), 0)->m[2][3], -3000.0f);

  // 250 below the lower layer: (250 x 0.002)^2 = 0.25 of its opacity.
  list.SetCount(0);
  EnvCloudsDraw(env, {0, 0, -1350}, &list);
  ASSERT_EQ(list.Count(), 2u);
  EXPECT_EQ(GrModelFromHandle(env->clouds.models[0])->parts[0].color, uint32_t(0.25f * 0.5f * 255) << 24 | 0xFFFFFFu);
}

TEST_F(EnvCloudsTest, LayersScrollAlongTheUncomputedWind) {
  DefaultLayer(1600);
  env->defaults.s.cloudScroll = 0.5f;
  AddRegion(3000, u"high clouds")->s.cloudScroll = 0.25f;
  // No region lies at the focus: the defaults alone, wind never computed.
  EnvUpdate(env, nullptr, 2.0f, {0, 0, 0}, {0, 0, 1});
  EXPECT_EQ(env->windDirection.x, 1.0f);
  EXPECT_FLOAT_EQ(env->clouds.scrollU, 2.0f * 0.01f * 0.5f);
  EXPECT_EQ(env->clouds.scrollV, 0.0f);
  // Two entries: the summed speed weighs each.
  Advance({{-1, 0.5f}, {0, 0.5f}}, 4.0f);
  EXPECT_FLOAT_EQ(env->clouds.scrollU, 0.01f + 4.0f * 0.01f * (0.25f + 0.125f));

  // The texture transform scales by the texture scale and moves with camera and scroll.
  Array<HandleRec*> list(4);
  EnvCloudsDraw(env, {56144, 0, -500}, &list);
  const GrMatrix& t = GrModelFromHandle(env->clouds.models[0])->texTransforms[0];
  const float s = env->defaults.s.cloudScale;
  EXPECT_FLOAT_EQ(t.m[0][0], s);
  EXPECT_NEAR(t.m[0][3], (1 + env->clouds.scrollU) * s, 1e-4);
}

TEST_F(EnvCloudsTest, ChunkRowSetsUpWithTheMapsTerrainAndWater) {
  MapState map;
  map.params.bounds = kCloudArea;
  map.terrain = terrain = BandedTerrain();
  map.water = MapWaterCreate();
  ASSERT_TRUE(map.terrain && map.water);
  const MapChunkTypeInfo& zones = MapChunkTypeGetInfo(MAP_CHUNK_ZONES);
  const MapChunkTypeInfo& row = MapChunkTypeGetInfo(MAP_CHUNK_ENVIRONMENT);
  zones.create(6144, 6144, 0, MapDataForm::Bloated, nullptr, &map);
  ContentEnv block;
  block.clouds[0] = {128, 64, 1600, 0, 0, 0};  // fade band 0.25, the first name
  ContentEnvWater lake;
  lake.textureA = 1;
  block.waters[0] = lake;
  const std::vector<uint8_t> bytes = ContentEnvBlock(block);
  ASSERT_TRUE(row.import(MapDataForm::Bloated, u"m", 0, 0, uint32_t(bytes.size()), bytes.data(), u"clouds\0lake\0",
                         nullptr, &map));
  EXPECT_TRUE(map.environment->clouds.alpha[0]);
  EXPECT_EQ(map.environment->clouds.altitudes[0], 1600.0f);
  EXPECT_EQ(map.water->baseName, u"lake");
  row.destroy(MapDataForm::Bloated, &map);
  zones.destroy(MapDataForm::Bloated, &map);
  MapWaterDestroy(map.water);
}

}  // namespace
