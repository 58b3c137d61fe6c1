// The environment each frame on the capture back end: the device fog and
// fade range only when they change, the range factor, the wind clock and
// vector, the water record and texture names, the screen tint, the queries,
// the map's forwarders and what destruction switches off.
#include "Engine/Environment/EnvApi.h"

#include "Base/rtl/PropApi.h"
#include "Engine/Environment/PostProcInternal.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrLightInternal.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapWaterApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "support/TestAssert.h"
#include "support/content/ContentEnv.h"
#include "support/graphics/GrFixture.h"

#include <bit>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Drives an environment through its per-frame update on a capturing device and checks the result
// by the device's recorded commands and by state read back through the engine's queries. A test
// usually writes the environment's default settings directly and calls Update, which carries them
// into the current settings and on to fog, wind, water and post-processing. Fog changes wait in
// the device until they are sent, so FogRecords sends them before it reads. The range factor, wind
// clock and map slot are not tied to one environment, so tear-down puts them back for the next
// test.
constexpr MapRect kUpdateArea{-3072, -3072, 3072, 3072};
constexpr Vec3 kFocus{0, 0, 0};
constexpr Vec3 kDown{0, 0, 1};

// Records carry floats as bit patterns in 64-bit fields, so a match is exact. Comparisons with
// 32-bit query words cast the result back.
uint64_t FloatBits(float f) { return std::bit_cast<uint32_t>(f); }

class EnvUpdateTest : public GrFixture {
 protected:
  void SetUp() override {
    GrFixture::SetUp();
    device = MakeDevice();
    env = EnvCreateDefault(kUpdateArea);
    ASSERT_TRUE(env);
  }
  // The environment goes first, since it may have been imported with the water, and both go before
  // the device. Tests that destroy the environment themselves set env to null, so this call then
  // receives null.
  void TearDown() override {
    EnvDestroy(env);
    if (water) MapWaterDestroy(water);
    EnvSetRangeFactor(1.0f);
    EnvSetWindClock(0);
    PropSetSlot(PROP_SLOT_MAP, nullptr);
    GrLightTestReset();
    GrFixture::TearDown();
  }
  // The fog and fade records made since the last call (sent on first).
  std::vector<GrTypedRecord> FogRecords() {
    GrDeviceSendChanges(device);
    const std::vector<GrTypedRecord> all = capture->Records();
    std::vector<GrTypedRecord> out;
    for (size_t i = seen; i < all.size(); ++i)
      if (all[i].type == GR_CMD_SET_FOG || all[i].type == GR_CMD_SET_FADE_RANGE) out.push_back(all[i]);
    // Moves past every record, not just the matching ones, so each record is looked at once.
    seen = all.size();
    return out;
  }
  // Water is null except in the test that creates one. The result is EnvUpdate's own, which the
  // water test compares with the reflection state.
  bool Update(float dt = 0.1f) { return EnvUpdate(env, water, dt, kFocus, kDown); }

  HGrDevice device = nullptr;
  EnvState* env = nullptr;
  MapWater* water = nullptr;
  // Index of the first capture record not yet examined. Clearing the capture in a test that uses
  // FogRecords would leave it pointing past the end.
  size_t seen = 0;
};

TEST_F(EnvUpdateTest, RangeFactorScalesTheFogEndAndTheDrawRange) {
  struct Case {
    float factor;
    float stored;
    float drawRange;
  };
  // A factor of 0.05 is raised to the minimum 0.1. At 1.55 the fog ends at 23250 but the draw
  // range is 30750, so the two do not scale alike above 1. The row for 1.0 must not come first:
  // the factor is already 1 after set-up, so no fog record would be sent.
  const Case cases[] = {
      {0.05f, 0.1f, 15000 * 0.1f},
      {1.55f, 1.55f, 15000 * 2.05f},
      {1.0f, 1.0f, 15000.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    // Drops the records of set-up and of the previous row, so the count below covers this update
    // alone.
    FogRecords();
    EnvSetRangeFactor(c.factor);
    EXPECT_EQ(EnvGetRangeFactor(), c.stored);
    Update();
    const std::vector<GrTypedRecord> fog = FogRecords();
    // One record only: the factor moves the fog end and leaves the fade range as it was.
    ASSERT_EQ(fog.size(), 1u);
    EXPECT_EQ(fog[0].type, GR_CMD_SET_FOG);
    EXPECT_EQ(fog[0].fields[2], FloatBits(15000 * c.stored));
    EXPECT_FLOAT_EQ(EnvGetDrawRange(env), c.drawRange);
  }
}

TEST_F(EnvUpdateTest, FogAndFadeRangeAreSentOnlyWhenTheyChange) {
  // Set-up sent the defaults: fog colour (blue 128, green 128, red 96), 5000 to 15000; fade +1000.
  std::vector<GrTypedRecord> fog = FogRecords();
  ASSERT_EQ(fog.size(), 2u);
  // The colour word holds alpha in the top byte, then red 0x60 (96), green 0x80 and blue 0x80 (128
  // each).
  EXPECT_EQ(fog[0], (GrTypedRecord{GR_CMD_SET_FOG, {0xFF608080u, FloatBits(5000), FloatBits(15000), 0}, {}}));
  EXPECT_EQ(fog[1], (GrTypedRecord{GR_CMD_SET_FADE_RANGE, {FloatBits(1000), FloatBits(1000), 0}, {}}));
  struct Case {
    const char* name;
    void (*change)(EnvState*);
    std::vector<uint32_t> types;
  };
  // The rows build on each other, because nothing is undone between them. The last row therefore
  // shows that a factor of 2, still in force, causes no further record once it has been sent.
  const Case cases[] = {
      {"nothing", [](EnvState*) {}, {}},
      {"fog end", [](EnvState* e) { e->defaults.s.fogEnd = 9000; }, {GR_CMD_SET_FOG}},
      {"fog colour", [](EnvState* e) { e->defaults.s.fogColor[1] = 7; }, {GR_CMD_SET_FOG}},
      {"second range", [](EnvState* e) { e->defaults.s.range2End = -3000; }, {GR_CMD_SET_FADE_RANGE}},
      {"range factor", [](EnvState*) { EnvSetRangeFactor(2.0f); }, {GR_CMD_SET_FOG}},
      {"both again unchanged", [](EnvState*) {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change(env);
    Update();
    std::vector<uint32_t> types;
    for (const GrTypedRecord& r : FogRecords()) types.push_back(r.type);
    EXPECT_EQ(types, c.types);
  }
}

TEST_F(EnvUpdateTest, WindIsSetOnlyWhileItGustsOrChanges) {
  // A wind no setting here produces: while it can still be read back, the update has not written
  // the wind.
  const float sentinel[3] = {9, 9, 9};
  ModelSetWind(sentinel);
  EnvSetWindClock(5);
  Update(0.25f);
  EXPECT_EQ(ModelGetWind()[0], 9.0f);
  // The clock stands still as well, because an update that does not compute the wind adds no time.
  EXPECT_EQ(EnvWindClock(), 5.0f);

  env->defaults.s.windSpeed = 10;  // a changed group: computed once
  Update(0.25f);
  // Only this update's 0.25 was added to 5; the earlier idle one left no trace. Quarter steps are
  // exact in binary, so plain equality holds.
  EXPECT_EQ(EnvWindClock(), 5.25f);
  EXPECT_NEAR(ModelGetWind()[0], 10.0f, 0.05f);  // azimuth 0, elevation 0, no gust: along x
  Update(0.25f);
  EXPECT_EQ(EnvWindClock(), 5.25f);

  env->defaults.s.windGust = 0.5f;  // gusting: every update
  Update(0.25f);
  Update(0.25f);
  // Two gusting updates of 0.25 take 5.25 to 5.75, although no setting changed before the second
  // one.
  EXPECT_EQ(EnvWindClock(), 5.75f);
}

TEST_F(EnvUpdateTest, GustingWindFollowsTheClock) {
  EnvSettings s = EnvSettingsDefault();
  s.windAzimuth = 0.5f, s.windElevation = -0.25f, s.windGust = 0.4f, s.windSpeed = 20;
  for (float clock : {0.3f, 1.7f, 12.5f}) {
    SCOPED_TRACE(clock);
    // The expected wind is worked out separately in double precision. Two sines of the clock with
    // different rates form a horizontal gust direction, which the next line scales to length one.
    const double s1 = std::sin(clock * 2.223), s2 = std::sin(clock * 3.223 + 0.1243123);
    const double g1 = s1 / std::hypot(s1, s2), g2 = s2 / std::hypot(s1, s2);
    const double d[3] = {std::cos(-0.25) * std::cos(0.5), std::cos(-0.25) * std::sin(0.5), std::sin(-0.25)};
    // The wind moves 0.4 of the way from its steady direction to the gust. The gust has no
    // vertical part, so z only shrinks, from about -0.247 to -0.148.
    double v[3] = {d[0] + (g1 - d[0]) * 0.4, d[1] + (g2 - d[1]) * 0.4, d[2] - d[2] * 0.4};
    // A mix of two unit vectors is shorter than one, so it is normalised again before the speed of
    // 20 is applied.
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    Vec3 direction;
    const Vec3 got = EnvWindVector(s, clock, &direction);
    // The direction handed out is the steady one: its z is sin(-0.25), without the gust's 0.4
    // reduction.
    EXPECT_NEAR(direction.z, d[2], 1e-6);
    // The approximate reciprocal square roots stay within a few tenths of a per cent.
    EXPECT_NEAR(got.x, v[0] / len * 20, 0.1);
    EXPECT_NEAR(got.y, v[1] / len * 20, 0.1);
    EXPECT_NEAR(got.z, v[2] / len * 20, 0.1);
  }
}

TEST_F(EnvUpdateTest, WaterRecordCarriesTheBlendedWaterValues) {
  EnvSettings s = EnvSettingsDefault();
  // Distinct values show where each entry lands: entry 0 becomes the level 0.5, and entries 1 to 9
  // become params 0 to 8, hence i + 1.5 below.
  for (int i = 0; i < 10; ++i) s.water[i] = float(i) + 0.5f;
  const uint8_t a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
  for (int i = 0; i < 4; ++i) s.waterColorA[i] = a[i], s.waterColorB[i] = b[i];
  struct Case {
    Vec3 wind;
    float x, y;
  };
  // Only the horizontal part of the wind is normalised: (3, 4) has length 5 and gives 0.6 and 0.8,
  // and the 12 plays no part. A purely vertical wind must give zeros, not a division by zero.
  const Case cases[] = {{{3, 4, 12}, 0.6f, 0.8f}, {{1, 0, 0}, 1, 0}, {{0, 0, 1}, 0, 0}};
  for (const Case& c : cases) {
    MapWaterRecord r;
    EnvWaterRecord(s, c.wind, &r);
    EXPECT_EQ(r.level, 0.5f);
    EXPECT_EQ(r.range, 33941.0f);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(r.params[i], float(i) + 1.5f);
    EXPECT_NEAR(r.windX, c.x, 0.005f);  // an approximate reciprocal square root
    EXPECT_NEAR(r.windY, c.y, 0.005f);
    EXPECT_EQ(std::vector<uint8_t>(r.colorA, r.colorA + 4), std::vector<uint8_t>(a, a + 4));
    EXPECT_EQ(std::vector<uint8_t>(r.colorB, r.colorB + 4), std::vector<uint8_t>(b, b + 4));
  }
}

TEST_F(EnvUpdateTest, SunLightColourIsTheIntensityTimesEachByteRounded) {
  EnvSettings s = EnvSettingsDefault();
  s.sunColor[0] = 255, s.sunColor[1] = 100, s.sunColor[2] = 3;
  s.sunIntensity = 255.0f / 256;  // the largest a data byte gives
  uint8_t out[3];
  EnvSunLightColor(s, out);
  EXPECT_EQ(out[0], 254);  // 254.004
  EXPECT_EQ(out[1], 100);  // 99.6
  EXPECT_EQ(out[2], 3);    // 2.99
  // An intensity above 1 could push a channel past a byte (255 x 1.01 is 257.55), and the call is
  // expected to assert.
  s.sunIntensity = 1.01f;
  EXPECT_XQ_ASSERT(EnvSunLightColor(s, out), "EnvApi");
}

TEST_F(EnvUpdateTest, WaterTextureNamesFollowTheBlendByPointer) {
  // The default environment is replaced by an imported one, so it is destroyed before its pointer
  // is overwritten.
  EnvDestroy(env);
  water = MapWaterCreate();
  ContentEnv block;
  ContentEnvWater lake;
  // The two indices pick names from the list given to EnvImport: 0 is "lake", 1 is "ripple".
  lake.textureA = 0;
  lake.textureB = 1;
  block.waters.push_back(lake);
  // The block holds a single water and a 1 selects it, so selection entries count from one.
  block.defaults[6] = 1;
  const std::vector<uint8_t> bytes = ContentEnvBlock(block);
  env = EnvImport(kUpdateArea, uint32_t(bytes.size()), bytes.data(), u"lake\0ripple\0", nullptr, water);
  ASSERT_TRUE(env);
  EXPECT_EQ(water->baseName, u"lake");
  EXPECT_EQ(water->bumpName, u"ripple");

  const bool reflect = Update();
  // The test does not fix whether reflection is on, only that the update's result and the query
  // agree.
  EXPECT_EQ(EnvReflectionEnabled(env), reflect ? 1u : 0u);
  EXPECT_EQ(water->baseName, u"lake");

  // A name to none: the water hears an empty name and takes its built-in texture.
  water->baseName = u"untouched";
  // Planted text shows which names the update writes: a name is passed on only when its pointer in
  // the settings has changed.
  water->bumpName = u"untouched";
  EnvNameRelease(env->defaults.s.waterTextureA);
  env->defaults.s.waterTextureA = nullptr;
  Update();
  EXPECT_EQ(water->baseName, u"");
  EXPECT_EQ(water->bumpName, u"untouched");  // B kept its pointer
}

TEST_F(EnvUpdateTest, ScreenTintReachesPostProcessing) {
  // Colours are stored blue, green, red, so the 30 in the last entry is the red that arrives in
  // colorBase.x.
  env->defaults.s.tintColor[0] = 10, env->defaults.s.tintColor[1] = 20, env->defaults.s.tintColor[2] = 30;
  env->defaults.s.tintAmount = 0.25f;
  env->defaults.s.tintSaturation = 0.75f;
  env->defaults.s.tintBase = 0.5f;
  Update();
  const PostProcState& p = PostProcGetState();
  EXPECT_EQ(p.bloomBase, 0.5f);
  EXPECT_EQ(p.gradeBase.x, 0.25f);
  EXPECT_EQ(p.gradeBase.y, 0.75f);
  EXPECT_NEAR(p.colorBase.x, 30 / 255.0f, 1e-3);  // red
  EnvDestroy(env);
  env = nullptr;
  // Destruction has to take the environment's tint out of post-processing. The value left behind
  // is not fixed here.
  EXPECT_NE(PostProcGetState().gradeBase.x, 0.25f);
}

TEST_F(EnvUpdateTest, QueriesReadTheCurrentOrTheDefaultSettings) {
  env->defaults.s.windSpeed = 400;
  env->defaults.s.ambientColor[0] = 1, env->defaults.s.ambientColor[1] = 2, env->defaults.s.ambientColor[2] = 3;
  env->defaults.s.waterKind = 3;
  env->defaults.s.waterFlags = 5;
  env->defaults.s.water[0] = -40;
  uint32_t before[5], after[5], fixed[5];
  // Taken before the update, so it still shows the built-in ambient colour: the query reads the
  // current settings, which the writes above have not reached.
  EnvGetShadowInfo(env, before);
  Update();
  EnvGetShadowInfo(env, after);
  EnvGetShadowInfoAlt(env, fixed);
  EXPECT_EQ(before[0], 0x00C8C8FFu);  // the built-in ambient: blue 255, green 200, red 200
  EXPECT_EQ(after[0], 0x00030201u);
  EXPECT_EQ(after[1], uint32_t(FloatBits(0.7f)));
  EXPECT_EQ(after[2], 0x00FFFF80u);
  EXPECT_EQ(after[3], uint32_t(FloatBits(0.8f)));
  EXPECT_EQ(after[4], uint32_t(FloatBits(0.7853982f)));
  // No region overrides anything here, so after the update the current and the default settings
  // give the same five words.
  EXPECT_EQ(std::vector<uint32_t>(fixed, fixed + 5), std::vector<uint32_t>(after, after + 5));
  EXPECT_FLOAT_EQ(EnvGetScaledRange(env), 0.5f);
  EXPECT_EQ(EnvGetWaterKind(env), 3u);
  EXPECT_EQ(EnvReflectionFlags(env), 5u);
  EXPECT_EQ(EnvGetWaterLevel(env), -40.0f);
  uint8_t fog[3];
  EnvGetFogColor(env, fog);
  EXPECT_EQ(fog[2], 96);
  const Vec3 sun = EnvGetSunDirection(env);
  // The sun's angle is a quarter of pi by default, so x and z are both about 0.7071.
  EXPECT_NEAR(sun.x, std::cos(0.7853982f), 1e-6);
  EXPECT_NEAR(sun.z, std::sin(0.7853982f), 1e-6);
}

TEST_F(EnvUpdateTest, SelectLightMakesAZoneCurrent) {
  EnvSelectLight(env, 1);
  const CIGrLightZone* a = GrLightZoneGetCurrent();
  EnvSelectLight(env, 2);
  const CIGrLightZone* b = GrLightZoneGetCurrent();
  // Back to the default zone before the flags are read: zones 1 and 2 keep their flags when they
  // are no longer current.
  EnvSelectLight(env, 0);
  EXPECT_EQ(GrLightZoneGetCurrent(), GrLightZoneGetDefault());
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, GrLightZoneGetDefault());
  EXPECT_EQ(a->flags & GR_LIGHT_ZONE_EXCLUSIVE, 0u);
  EXPECT_NE(b->flags & GR_LIGHT_ZONE_EXCLUSIVE, 0u);
  EXPECT_XQ_ASSERT(EnvSelectLight(env, 3), "EnvLight");
}

TEST_F(EnvUpdateTest, MapForwardersReachTheCurrentEnvironment) {
  // Filled with ones so that the zeros written without a map can be told from an untouched array.
  uint32_t info[5] = {1, 1, 1, 1, 1};
  MapGetEnvShadowInfo(0, info);
  EXPECT_EQ(info[1], 0u);  // no map: zeros
  EXPECT_EQ(MapGetWaterType(), 0u);
  MapState map;
  map.environment = env;
  PropSetSlot(PROP_SLOT_MAP, &map);
  // Written straight into the current settings with no update after it, so current and default
  // differ: selector 0 below reads the angle 0.25, selector 1 the default 0.7853982.
  env->current.waterKind = 2;
  env->current.sunAngle = 0.25f;
  MapGetEnvShadowInfo(0, info);
  EXPECT_EQ(info[4], uint32_t(FloatBits(0.25f)));
  MapGetEnvShadowInfo(1, info);
  EXPECT_EQ(info[4], uint32_t(FloatBits(0.7853982f)));
  EXPECT_EQ(MapEnvGetWaterKind(), 2u);
  EXPECT_EQ(MapGetWaterType(), 2u);
  MapEnvGetLight(2);
  EXPECT_NE(GrLightZoneGetCurrent()->flags & GR_LIGHT_ZONE_EXCLUSIVE, 0u);
  MapEnvSelectLight(0);
  EXPECT_EQ(GrLightZoneGetCurrent(), GrLightZoneGetDefault());
  EXPECT_XQ_ASSERT(MapGetEnvShadowInfo(2, info), "MapGetEnvShadowInfo");
  // The map is a local object, so the slot must be emptied before it goes out of scope.
  PropSetSlot(PROP_SLOT_MAP, nullptr);
}

TEST_F(EnvUpdateTest, DestroySwitchesTheFogOff) {
  // Drops the set-up records, so the two below come from destruction.
  FogRecords();
  EnvDestroy(env);
  env = nullptr;
  const std::vector<GrTypedRecord> fog = FogRecords();
  ASSERT_EQ(fog.size(), 2u);
  EXPECT_EQ(fog[0], (GrTypedRecord{GR_CMD_SET_FOG, {0, 0, 0, 0}, {}}));
  EXPECT_EQ(fog[1], (GrTypedRecord{GR_CMD_SET_FADE_RANGE, {0, 0, 0}, {}}));
}

TEST_F(EnvUpdateTest, SkyTakesTheTwoStrongestSkyRegionsAtTheFocus) {
  EnvDestroy(env);
  ContentEnv block;
  block.skies.push_back(ContentEnvSky{});
  ContentEnvSelection sky{};
  // Picks the block's only sky, counting from one.
  sky[5] = 1;
  // Circles of radius 100 without an inner part, their centres 50, 80 and 90
  // from the focus: weights 0.75, 0.36 and 0.19.
  block.regions = {{sky, 50, 0, 0, 100}, {sky, 0, 80, 0, 100}, {sky, 90, 0, 0, 100}};
  const std::vector<uint8_t> bytes = ContentEnvBlock(block);
  env = EnvImport(kUpdateArea, uint32_t(bytes.size()), bytes.data(), nullptr);
  ASSERT_TRUE(env);
  Update();
  ASSERT_EQ(env->skyKeys.Count(), 2u);
  EXPECT_EQ(env->skyKeys[0].key, 0);
  EXPECT_EQ(env->skyKeys[1].key, 1);
  // A weight is 1 - (distance / radius)^2: 50 of 100 gives 0.75 and 80 gives 0.36. The third
  // region, at 0.19, is dropped, and the other two are divided by their sum 1.11, giving about
  // 0.676 and 0.324.
  EXPECT_NEAR(env->skyKeys[0].weight, 0.75 / 1.11, 1e-5);
  EXPECT_NEAR(env->skyKeys[1].weight, 0.36 / 1.11, 1e-5);
  // The two keys packed into one number, the stronger times 256 plus the weaker. All three regions
  // select the same sky, so the keys tell regions apart, not skies.
  EXPECT_EQ(env->skyKey, 0 * 256 + 1);
}

// The fireworks module's entry points, counted.
struct FireworksCalls {
  int advance = 0, draw = 0, stop = 0;
};
// The replacement hooks capture nothing, so they count through this global; the test sets it to
// zero first.
FireworksCalls g_fireworks;

TEST_F(EnvUpdateTest, RunningFireworksAdvanceDrawAndStopThroughTheirHooks) {
  EnvFireworksHooks& hooks = EnvFireworksHookTable();
  // Puts the saved hook table back on every way out, including an ASSERT that returns early. The
  // copy is taken before the hooks are replaced.
  struct Restore {
    EnvFireworksHooks saved;
    ~Restore() { EnvFireworksHookTable() = saved; }
  } restore{hooks};
  g_fireworks = {};
  hooks.advance = [](EnvState*, float, const Vec3&, const Vec3&) { ++g_fireworks.advance; };
  hooks.draw = [](EnvState*, Array<HandleRec*>* list) {
    ++g_fireworks.draw;
    // A null entry marks the place of the fireworks in the draw list.
    list->Add(nullptr);
  };
  hooks.stop = [](EnvState* e) {
    ++g_fireworks.stop;
    // The stop hook itself clears the environment's pointer.
    e->fireworks = nullptr;
  };
  Update();
  Array<HandleRec*> list(8);
  EnvDraw(env, kFocus, &list);
  EXPECT_EQ(g_fireworks.advance + g_fireworks.draw, 0);  // none running

  static int show;
  // The address only has to be non-null to count as a running show. The hooks here never read
  // through it, and the static int needs no freeing.
  env->fireworks = reinterpret_cast<EnvFireworks*>(&show);
  Update();
  // Empties the list so that it holds the second draw alone.
  list.SetCount(0);
  EnvDraw(env, kFocus, &list);
  EXPECT_EQ(g_fireworks.advance, 1);
  EXPECT_EQ(g_fireworks.draw, 1);
  // Clouds (none here), the sky dome, then the fireworks.
  ASSERT_EQ(list.Count(), 2u);
  EXPECT_EQ(list[0], env->sky.dome);
  EXPECT_EQ(list[1], nullptr);
  EnvDestroy(env);
  env = nullptr;
  EXPECT_EQ(g_fireworks.stop, 1);
}

}  // namespace
