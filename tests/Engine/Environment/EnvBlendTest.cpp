// Regions weighed and blended at a point, fades between tagged settings, and
// the light set as the renderer's own light records show it.
#include "Engine/Environment/EnvApi.h"

#include "Engine/Graphics/GrLightInternal.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapParamsApi.h"
#include "support/content/ContentEnv.h"
#include "support/fakes/AllocCounter.h"
#include "support/fakes/MapRows.h"
#include "support/graphics/GrFixture.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr MapRect kArea{-3072, -3072, 3072, 3072};
constexpr wchar kNames[] = u"cloudA\0cloudB\0sun\0water\0";

class EnvBlendTest : public GrFixture {
 protected:
  void TearDown() override {
    EnvDestroy(env);
    GrLightTestReset();
    GrFixture::TearDown();
  }
  void Import(const ContentEnv& block) {
    std::vector<uint8_t> exact = ContentEnvBlock(block);
    env = EnvImport(kArea, uint32_t(exact.size()), exact.data(), kNames);
    ASSERT_TRUE(env);
  }
  static ContentEnv Base() {
    ContentEnv e;
    e.fogs[0] = {{0, 0, 0}, 1000, 2000, 0, 0};
    e.fogs.push_back({{200, 100, 40}, 3000, 6000, 0, 0});
    e.fogs.push_back({{100, 50, 20}, 5000, 10000, 0, 0});
    e.clouds.push_back({0, 0, 111, 0, 0, 0});
    e.clouds.push_back({0, 0, 222, 0, 0, 1});
    return e;
  }
  static ContentEnvSelection Fog(uint16_t entry) { return {0, 0, entry, 0, 0, 0, 0, 0}; }
  static ContentEnvSelection Cloud(uint16_t entry) { return {entry, 0, 0, 0, 0, 0, 0, 0}; }
  float KeyWeight(const Array<EnvKeyWeight>& keys, int32_t key) const {
    for (const EnvKeyWeight& k : keys)
      if (k.key == key) return k.weight;
    return -100;
  }
  EnvState* env = nullptr;
};

TEST_F(EnvBlendTest, NoRegionGivesTheDefaults) {
  Import(Base());
  const EnvBlend b = EnvBlendAt(env, 0, 0);
  EXPECT_EQ(b.settings.fogEnd, 2000.0f);
  EXPECT_EQ(b.cloud, &env->defaults);
  EXPECT_EQ(b.sky, &env->defaults);
  EXPECT_EQ(b.water, &env->defaults);
  ASSERT_EQ(env->cloudKeys.Count(), 1u);
  EXPECT_EQ(KeyWeight(env->cloudKeys, -1), 1.0f);
  EXPECT_EQ(KeyWeight(env->skyKeys, -1), 1.0f);
}

TEST_F(EnvBlendTest, WeightsMixRegionsWithTheDefaults) {
  struct Case {
    const char* name;
    std::vector<ContentEnvRegion> regions;
    float x, y;
    float fogEnd;
    uint8_t fogBlue;
  };
  // Circle of inner 0 and outer 100: at d^2 = 7500, weight (10000 - 7500) / 10000 = 0.25.
  const float d = std::sqrt(7500.0f);
  const std::vector<Case> cases = {
      {"quarter weight", {{Fog(1), 0, 0, 0, 100}}, d, 0, 0.25f * 6000 + 0.75f * 2000, 50},
      {"two full regions: their mean", {{Fog(1), 0, 0, 50, 100}, {Fog(2), 0, 0, 50, 100}}, 0, 0, 8000, 150},
      {"outside", {{Fog(1), 0, 0, 0, 100}}, 101, 0, 2000, 0},
      {"on the outer edge: weight 0", {{Fog(1), 0, 0, 0, 100}}, 100, 0, 2000, 0},
      {"equal radii on the circle: weight 0", {{Fog(1), 0, 0, 100, 100}}, 0, 100, 2000, 0},
      {"equal radii inside: weight 1", {{Fog(1), 0, 0, 100, 100}}, 0, 50, 6000, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContentEnv block = Base();
    block.regions = c.regions;
    EnvDestroy(env);
    Import(block);
    const EnvBlend b = EnvBlendAt(env, c.x, c.y);
    EXPECT_FLOAT_EQ(b.settings.fogEnd, c.fogEnd);
    EXPECT_EQ(b.settings.fogColor[0], c.fogBlue);
    EXPECT_FLOAT_EQ(KeyWeight(env->cloudKeys, -1), 1.0f);
  }
}

// Values every record blended gives the same come out exactly, whatever the
// weights (a sum of weighted equal values drifts by a rounding step, which
// rebuilt the sun as the camera crossed a fade band); the others still mix.
TEST_F(EnvBlendTest, ValuesAllRecordsShareAreBlendedExactly) {
  ContentEnv block = Base();
  block.fogs.push_back({{0, 0, 0}, 1000, 9000, 0, 0});  // the defaults' start, another end
  block.skies.resize(2);
  block.skies[0].sunSize = block.skies[1].sunSize = 30;
  block.skies[1].hazeWidth = 90;
  block.regions = {{{0, 0, 3, 0, 0, 1, 0, 0}, 0, 0, 0, 100}, {{0, 0, 3, 0, 0, 1, 0, 0}, 60, 0, 0, 100}};
  Import(block);
  const float sunSize = env->defaults.s.sunSize;
  ASSERT_GT(sunSize, 0);
  for (const float x : {-90.0f, -71.0f, -53.0f, -37.0f, -11.0f, 7.0f, 23.0f, 31.0f, 47.0f, 83.0f, 131.0f}) {
    SCOPED_TRACE(x);
    const EnvBlend b = EnvBlendAt(env, x, 0);
    EXPECT_EQ(b.settings.fogStart, 1000.0f);
    EXPECT_EQ(b.settings.sunSize, sunSize);
    // The regions' 9000, mixed with the defaults' 2000 where they weigh less than 1.
    EXPECT_GT(b.settings.fogEnd, 2000.0f);
    EXPECT_LE(b.settings.fogEnd, 9000.0f);
  }
}

// The blend's key lists have room for every region and the defaults once the
// regions are read: the camera coming under more regions costs no heap call.
TEST_F(EnvBlendTest, MoreRegionsOverTheCameraMakeNoHeapCalls) {
  ContentEnv block = Base();
  for (int i = 0; i < 6; ++i) block.regions.push_back({Cloud(1), 0, 0, 50, 100});
  Import(block);
  EnvBlendAt(env, -10000, 0);  // under none
  AllocCounter counter;
  EnvBlendAt(env, 0, 0);  // under all six
  const MemTestCounts counts = counter.Stop();
  EXPECT_EQ(counts.allocs + counts.reallocs, 0u);
  EXPECT_EQ(env->cloudKeys.Count(), 6u);
  EXPECT_EQ(env->skyKeys.Count(), 1u);  // the regions leave the sky to the defaults
}

TEST_F(EnvBlendTest, EdgeRegionStillBecomesTheStrongestCloud) {
  ContentEnv block = Base();
  block.regions = {{Cloud(1), 0, 0, 0, 100}};
  Import(block);
  const EnvBlend b = EnvBlendAt(env, 100, 0);
  EXPECT_EQ(b.cloud, env->regions[0]);
  EXPECT_EQ(b.settings.cloudAltitude, 111.0f);
  EXPECT_EQ(KeyWeight(env->cloudKeys, 0), 0.0f);
  EXPECT_EQ(KeyWeight(env->cloudKeys, -1), 1.0f);
}

TEST_F(EnvBlendTest, FirstOfEqualWeightsProvidesTheCloudLayer) {
  ContentEnv block = Base();
  block.regions = {{Cloud(1), 0, 0, 100, 100}, {Cloud(2), 0, 0, 100, 100}};
  Import(block);
  const EnvBlend b = EnvBlendAt(env, 0, 0);
  EXPECT_EQ(b.cloud, env->regions[0]);
  EXPECT_EQ(b.settings.cloudAltitude, 111.0f);
  EXPECT_EQ(KeyWeight(env->cloudKeys, 0), 0.5f);
  EXPECT_EQ(KeyWeight(env->cloudKeys, 1), 0.5f);
}

TEST_F(EnvBlendTest, StoredTaggedRegionIsLeftOut) {
  ContentEnv block = Base();
  block.regions = {{Fog(1), 0, 0, 100, 100}};
  block.tags = {{3, 0, 1}};
  Import(block);
  EXPECT_EQ(EnvBlendAt(env, 0, 0).settings.fogEnd, 2000.0f);
}

TEST_F(EnvBlendTest, OutlineWeights) {
  EnvRegion r;
  for (Vec2 p : {Vec2{0, 0}, Vec2{100, 0}, Vec2{100, 100}, Vec2{0, 100}}) r.outline.Add(p);
  float w = -1;
  EXPECT_TRUE(EnvRegionWeight(1, 1, r, &w));
  EXPECT_EQ(w, 1.0f);  // no fade band
  r.s.innerSq = 400;   // a fade band of 20
  EXPECT_TRUE(EnvRegionWeight(10, 50, r, &w));
  EXPECT_FLOAT_EQ(w, 100.0f / 400);  // nearest edge 10 away
  EXPECT_TRUE(EnvRegionWeight(50, 50, r, &w));
  EXPECT_EQ(w, 1.0f);
  EXPECT_FALSE(EnvRegionWeight(150, 50, r, &w));
}

// ---- Fades -----------------------------------------------------------------------------

class EnvFadeTest : public EnvBlendTest {
 protected:
  void SetUp() override {
    EnvBlendTest::SetUp();
    ContentEnv block = Base();
    block.regions = {{Fog(1), 10, 20, 3, 4}, {{2, 0, 2, 0, 0, 0, 0, 0}, 0, 0, 5, 6}};
    block.tags = {{1, 0, 0}, {2, 1, 1}, {7, 0xFFFF, 0}};
    Import(block);
  }
};

TEST_F(EnvFadeTest, SourceCopiedIntoTheTargetKeepingItsPlace) {
  EnvFade(env, 1, 2);
  const EnvRegion& t = *env->regions[0];
  EXPECT_EQ(t.s.fogEnd, 10000.0f);
  EXPECT_EQ(t.s.cloudAltitude, 222.0f);
  EXPECT_EQ(std::u16string(t.s.cloudTexture), u"cloudB");
  EXPECT_EQ(t.s.centreX, 10.0f);
  EXPECT_EQ(t.s.innerSq, 9.0f);
  EXPECT_EQ(t.s.groups, uint32_t(ENV_GROUP_FOG));
  EXPECT_EQ(t.index, 0);
  EXPECT_EQ(t.tag->number, 1u);
  EXPECT_EQ(EnvNameCount(u"cloudB"), 2u);
  EXPECT_EQ(env->cloudSetKey, ENV_KEY_REBUILD);
  EXPECT_EQ(env->skyKey, ENV_KEY_REBUILD);
}

TEST_F(EnvFadeTest, UnknownTargetCopiesIntoTheDefaults) {
  EnvFade(env, 99, 2);
  EXPECT_EQ(env->defaults.s.fogEnd, 10000.0f);
  EXPECT_EQ(env->defaults.s.groups, 0xFFFFFFFFu);
}

TEST_F(EnvFadeTest, SameTagOnlyForcesTheRebuild) {
  EnvFade(env, 2, 2);
  EXPECT_EQ(env->regions[1]->s.fogEnd, 10000.0f);
  EXPECT_EQ(env->defaults.s.fogEnd, 2000.0f);
  EXPECT_EQ(env->cloudSetKey, ENV_KEY_REBUILD);
}

TEST_F(EnvFadeTest, UnknownOrDefaultSourceLogsAndChangesNothing) {
  for (uint32_t source : {99u, 7u}) {
    TakeLog();
    env->cloudSetKey = 0;
    EnvFade(env, 1, source);
    EXPECT_EQ(env->regions[0]->s.fogEnd, 6000.0f);
    EXPECT_EQ(env->cloudSetKey, 0);
    const std::vector<std::string> log = TakeLog();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("EnvFade() could not find tagged environment " + std::to_string(source)),
              std::string::npos);
  }
}

TEST_F(EnvFadeTest, MapEnvFadeAppliesAtOnceWhateverTheDuration) {
  MapSetCurrent(nullptr);
  MapEnvFade(1, 2, 5.0f);  // no map: nothing
  auto* map = new MapState();
  map->environment = env;
  map->light = MapLightCreate();  // the map's destruction expects its light set
  MapSetCurrent(map);
  MapEnvFade(1, 2, 30.0f);
  EXPECT_EQ(env->regions[0]->s.fogEnd, 10000.0f);
  // The map holds only its environment and light set: the other types'
  // destroy operations, which expect their objects, stand down.
  std::vector<std::unique_ptr<ScopedMapChunkRow>> others;
  for (uint32_t type = 0; type < MAP_CHUNK_TYPE_COUNT; ++type) {
    if (type == MAP_CHUNK_ENVIRONMENT || type == MAP_CHUNK_LIGHT) continue;
    MapChunkTypeInfo row = MapChunkTypeGetInfo(type);
    row.destroy = nullptr;
    others.push_back(std::make_unique<ScopedMapChunkRow>(type, row));
  }
  MapSetCurrent(nullptr);  // destroys the map and its environment
  env = nullptr;
}

// ---- Lights ----------------------------------------------------------------------------

CIGrLight* Light(HGrLight h) { return static_cast<CIGrLight*>(HandleGetObject(h, HandleKey("grlt"))); }

TEST_F(EnvBlendTest, LightSetFollowsTheLightsRecord) {
  EnvLight set;
  EnvLightsRecord l{{255, 0, 0}, 0.5f, {0, 0, 255}, 0.8f, 0.5f};
  EnvLightCreate(&set, l, kArea);
  EXPECT_EQ(set.sunDirection.x, std::cos(0.5f));
  EXPECT_EQ(set.sunDirection.z, std::sin(0.5f));
  EXPECT_FLOAT_EQ(Light(set.sun)->diffuse[2], 0.8f);  // red byte 255 x 0.8 / 255
  EXPECT_FLOAT_EQ(Light(set.fill)->diffuse[0], 0.8f * 0.35f);
  EXPECT_FLOAT_EQ(Light(set.sun2)->ambient[0], 0.5f);
  CIGrLightZone* def = GrLightZoneGetDefault();
  ASSERT_TRUE(def);
  EXPECT_EQ(def->area[2], kArea.x1);
  EXPECT_EQ(def->factor, 32u);

  // Only the sun intensity changes: the diffuse colours follow, the ambient and direction stay.
  EnvLightsRecord n = l;
  n.sunIntensity = 0.4f;
  Light(set.sun)->ambient[0] = 0.125f;  // would be overwritten by an ambient update
  const Vec3 view{1, 0, 0};
  EnvLightUpdate(&set, l, n, view);
  EXPECT_FLOAT_EQ(Light(set.sun)->diffuse[2], 0.4f);
  EXPECT_FLOAT_EQ(Light(set.fill)->diffuse[1], 0.4f * 0.35f);
  EXPECT_EQ(Light(set.sun)->ambient[0], 0.125f);
  // The fill light: -V = (-1, 0, 0) turned 60 degrees about (0, -1, 0).
  const Vec3 fill = Light(set.fill)->position;
  EXPECT_NEAR(fill.x, -0.5f, 5e-3f);
  EXPECT_NEAR(fill.y, 0.0f, 1e-3f);
  EXPECT_NEAR(std::fabs(fill.z), 0.8660254f, 5e-3f);  // the axis is normalised by the fast estimate
  EnvLightDestroy(&set);
  EXPECT_EQ(set.sun, nullptr);
}

TEST(Vec3RotateAxisAngleTest, KnownRotations) {
  struct Case {
    Vec3 v, axis;
    float angle;
    Vec3 want;
  };
  const float half = 1.5707964f;
  const Case cases[] = {
      {{1, 0, 0}, {0, 0, 1}, half, {0, 1, 0}},
      {{0, 1, 0}, {1, 0, 0}, half, {0, 0, 1}},
      {{1, 2, 3}, {0, 1, 0}, 0, {1, 2, 3}},
      {{0, 0, 5}, {0, 0, 1}, 1.0f, {0, 0, 5}},  // along the axis
      {{1, 0, 0}, {0, 0, 1}, 3.1415927f, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    const Vec3 r = Vec3RotateAxisAngle(c.v, c.axis, c.angle);
    EXPECT_NEAR(r.x, c.want.x, 1e-5f);
    EXPECT_NEAR(r.y, c.want.y, 1e-5f);
    EXPECT_NEAR(r.z, c.want.z, 1e-5f);
  }
}

}  // namespace
