// Fireworks on the capture back end: the night look they put on the default
// settings and take off again, the spawn timers and the rocket limit, the
// burst dome and random directions from the 15-bit generator, trails and
// bursts, the particles' fade and colour, the billboards, the moving light,
// and the materials and sound they make.
#include "Engine/Environment/EnvFireworksInternal.h"

#include "Base/rtl/RandomApi.h"
#include "Engine/Graphics/GrGeoInternal.h"
#include "Engine/Graphics/GrLightInternal.h"
#include "Engine/Graphics/GrMatInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "support/content/ContentEnv.h"
#include "support/fakes/SoundSvcRecorder.h"
#include "support/graphics/GrFixture.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

// The area spans 6144 units on each axis around the origin, so the region at (1000, 1000) and the
// probe point at (-2000, -2000) both lie inside it.
constexpr MapRect kFwArea{-3072, -3072, 3072, 3072};
// Names stand back to back, each ended by a zero, and the literal adds its own zero after the
// last. The sky entry in ImportEnv picks them by position 0, 1 and 2.
constexpr wchar kFwEnvNames[] = u"skyA\0skyB\0skyC\0";
const wchar* const kFwTextures[4] = {u"flash.dds", u"sphere.dds", u"trail.dds", u"spare.dds"};
// Timers count down by the step's dt, so this value keeps them above 0 through any run of steps
// made here.
constexpr float kFwNoSpawn = 1e9f;

// The generator the fireworks must draw from: state x 214013 + 2531011,
// bits 16 to 30.
struct FwCrt {
  uint32_t state;
  // Unsigned wrap-around is part of the sequence. From state 0 the sum is 2531011, and shifting
  // that right by 16 gives 38 as the first value; results run from 0 to 32767.
  uint32_t Next() {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFF;
  }
  // Dividing by 32768 keeps the result below 1, at most 32767 / 32768. Random directions divide by
  // 32767 instead, so that they can reach 1 exactly.
  float Uniform() { return float(Next()) / 32768.0f; }
};

CIGrLight* FwLight(HGrLight h) { return static_cast<CIGrLight*>(HandleGetObject(h, HandleKey("grlt"))); }
// The cast is unchecked: pass only handles of dynasets, such as those in fw->dynasets.
CIGrDynaset* FwDynaset(HGrDynaset h) { return static_cast<CIGrDynaset*>(GrGeometryFromHandle(h)); }

// Laid straight over a dynaset's vertex bytes, so order and sizes must match ENV_FW_FORMAT: three
// floats, a 32-bit colour and two floats, 24 bytes in all.
struct FwVertexView {
  float x, y, z;
  uint32_t color;
  float u, v;
};

// Fixture that gives each test a device, a known random sequence and a baseline for the rocket
// count. A test fills env, fw or both; whatever it leaves set is destroyed in TearDown, so a test
// that destroys one itself must null the pointer.
class EnvFireworksTest : public GrFixture {
 protected:
  void SetUp() override {
    GrFixture::SetUp();
    device = MakeDevice();
    // The generator's state is shared by the whole program, so it is read before seeding and put
    // back in TearDown. Otherwise later tests would draw from a sequence that depends on this one.
    savedRandom = RandCrt15State();
    RandCrt15Seed(2024);
    // The count covers every rocket in the program, not those of one EnvFireworks, so tests
    // compare against this baseline.
    rocketsBefore = EnvFireworksRocketCount();
  }
  void TearDown() override {
    if (fw) EnvFireworksDestroy(fw);
    EnvDestroy(env);
    // Must follow both destructions, since rockets may belong to fw or to the fireworks that env
    // runs. A rocket that outlives its owner shows up here.
    EXPECT_EQ(EnvFireworksRocketCount(), rocketsBefore);
    RandCrt15Seed(savedRandom);
    GrLightTestReset();
    GrFixture::TearDown();
  }
  // An environment whose defaults name three sky textures, with a region
  // at (1000, 1000) that sets its own lights.
  void ImportEnv() {
    ContentEnv e;
    ContentEnvSky sky;
    sky.textures = {0, 1, 2};
    e.skies.push_back(sky);
    e.defaults = {0, 0, 0, 0, 0, 1, 0, 0};
    // Ambient red is 10 here against 118 in the night look, which lets the blend checks tell the
    // region's lights from the defaults.
    e.lights.push_back({{10, 20, 30}, 128, {40, 50, 60}, 64});
    e.regions.push_back({{0, 0, 0, 1, 0, 0, 0, 0}, 1000, 1000, 200, 400});
    const std::vector<uint8_t> bytes = ContentEnvBlock(e);
    env = EnvImport(kFwArea, uint32_t(bytes.size()), bytes.data(), kFwEnvNames);
    ASSERT_TRUE(env);
  }
  // Fireworks of their own whose timers spawn nothing.
  void Quiet(uint32_t variant = 0) {
    fw = EnvFireworksCreate(kFwTextures, nullptr, variant);
    // Fresh timers are due at the first update, so they are pushed out right after creation. From
    // then on only direct EnvFireworksSpawn calls or hand-made particles fill the lists.
    for (float& t : fw->timers) t = kFwNoSpawn;
  }
  // The focus stays at the origin, so burst points and the light's direction can be checked
  // without an offset.
  void Step(float dt, const Vec3& view = {0, 1, 0}) { EnvFireworksUpdate(fw, dt, {0, 0, 0}, view); }

  HGrDevice device = nullptr;
  EnvState* env = nullptr;
  EnvFireworks* fw = nullptr;
  SoundSvcRecorder sounds;
  uint32_t savedRandom = 0;
  uint32_t rocketsBefore = 0;
};

// ---- The environment's side -------------------------------------------------------------

TEST_F(EnvFireworksTest, StartPutsTheNightLookOnTheDefaultsOnce) {
  ImportEnv();
  const EnvSettings before = env->defaults.s;
  // These are reference counts of interned names; the differences after the start show who holds
  // each name.
  const uint32_t countA = EnvNameCount(u"skyA"), countB = EnvNameCount(u"skyB");
  EnvStartFireworks(env, kFwTextures, u"night.dds", u"bang.wav", 0);
  ASSERT_TRUE(env->fireworks);
  EXPECT_EQ(sounds.Take(), std::vector<std::string>{"create bang.wav 1 #1"});
  const EnvSettings& s = env->defaults.s;
  EXPECT_EQ((std::vector<int>{s.ambientColor[0], s.ambientColor[1], s.ambientColor[2]}),
            (std::vector<int>{118, 116, 105}));
  EXPECT_EQ((std::vector<int>{s.sunColor[0], s.sunColor[1], s.sunColor[2]}), (std::vector<int>{255, 127, 118}));
  EXPECT_EQ((std::vector<int>{s.fogColor[0], s.fogColor[1], s.fogColor[2]}), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(s.ambientIntensity, 0.2f);
  EXPECT_EQ(s.sunIntensity, 0.896094f);
  EXPECT_EQ(s.sunSize, 0.0f);
  EXPECT_EQ(s.hazeWidth, 1.0f);
  EXPECT_EQ(s.tintBase, 0.6f);
  EXPECT_EQ(s.skyTexture[0], before.skyTexture[0]);
  EXPECT_EQ(s.skyTexture[1], nullptr);
  EXPECT_EQ(s.skyTexture[2], nullptr);
  // The kept copy holds its own references: the cleared names live on there.
  EXPECT_EQ(env->saved.skyTexture[1], before.skyTexture[1]);
  // The kept copy adds one reference and clearing the default drops one, so the count is level.
  // skyA stays in the defaults as well as in the copy, hence one more below.
  EXPECT_EQ(EnvNameCount(u"skyB"), countB);
  EXPECT_EQ(EnvNameCount(u"skyA"), countA + 1);
  EXPECT_EQ(env->skyKey, ENV_KEY_REBUILD);
  EXPECT_EQ(env->sky.cache.count(u"night.dds"), 1u);

  // Running: a second start changes nothing, not even the sky's cache.
  EnvFireworks* running = env->fireworks;
  const size_t cached = env->sky.cache.size();
  // Marker values: a second start that ran its course would put back ENV_KEY_REBUILD and a haze
  // width of 1, so finding 5 and 3 afterwards proves it returned early.
  env->skyKey = 5;
  env->defaults.s.hazeWidth = 3;
  EnvStartFireworks(env, kFwTextures, u"other.dds", u"other.wav", 1);
  EXPECT_EQ(env->fireworks, running);
  EXPECT_EQ(running->variant, 0u);
  EXPECT_EQ(env->sky.cache.size(), cached);
  EXPECT_EQ(env->skyKey, 5);
  EXPECT_EQ(env->defaults.s.hazeWidth, 3.0f);
  EXPECT_TRUE(sounds.Take().empty());
  env->defaults.s.hazeWidth = 1;

  // Regions still override the night look where they apply.
  const EnvBlend inRegion = EnvBlendAt(env, 1000, 1000);
  // The region sets lights but no fog, so one blend mixes both sources: ambient red from the
  // region, black fog from the night look.
  EXPECT_EQ(inRegion.settings.ambientColor[0], 10);
  EXPECT_EQ(inRegion.settings.fogColor[0], 0);
  const EnvBlend outside = EnvBlendAt(env, -2000, -2000);
  EXPECT_EQ(outside.settings.ambientColor[0], 118);
}

TEST_F(EnvFireworksTest, StopPutsTheKeptDefaultsBack) {
  ImportEnv();
  const EnvSettings before = env->defaults.s;
  std::vector<uint32_t> counts;
  for (const char16_t* name : {u"skyA", u"skyB", u"skyC"}) counts.push_back(EnvNameCount(name));
  EnvStartFireworks(env, kFwTextures, u"night.dds", u"bang.wav", 1);
  sounds.Take();
  // Stands in for a key already settled by updates. Stopping has to replace it, or the sky built
  // for the night look would be taken as still current.
  env->skyKey = 7;
  EnvStopFireworks(env);
  EXPECT_EQ(env->fireworks, nullptr);
  EXPECT_EQ(sounds.Take(), std::vector<std::string>{"release #1"});
  const EnvSettings& s = env->defaults.s;
  EXPECT_EQ(s.ambientColor[0], before.ambientColor[0]);
  EXPECT_EQ(s.ambientIntensity, before.ambientIntensity);
  EXPECT_EQ(s.fogColor[2], before.fogColor[2]);
  EXPECT_EQ(s.tintBase, before.tintBase);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.skyTexture[i], before.skyTexture[i]) << i;
  // The copy must give up its references when it is put back; a name still held here would leave
  // the counts compared below one too high.
  EXPECT_EQ(env->saved.skyTexture[0], nullptr);
  std::vector<uint32_t> after;
  for (const char16_t* name : {u"skyA", u"skyB", u"skyC"}) after.push_back(EnvNameCount(name));
  EXPECT_EQ(after, counts);
  EXPECT_EQ(env->skyKey, ENV_KEY_REBUILD);
  // Stopped fireworks stop nothing more; destruction while running stops them too.
  EnvStopFireworks(env);
  EnvStartFireworks(env, kFwTextures, nullptr, nullptr, 0);
  EXPECT_TRUE(sounds.Take().empty()) << "no sound name: no sound";
  EnvDestroy(env);
  // Keeps TearDown from destroying the same environment again.
  env = nullptr;
  // Zero needs both holders to let go: the defaults and the copy kept while the fireworks ran.
  for (const char16_t* name : {u"skyA", u"skyB", u"skyC"}) EXPECT_EQ(EnvNameCount(name), 0u);
}

TEST_F(EnvFireworksTest, EnvironmentUpdatesAndDrawsRunningFireworks) {
  env = EnvCreateDefault(kFwArea);
  ASSERT_TRUE(env);
  Array<HandleRec*> drawn;
  EnvStartFireworks(env, kFwTextures, nullptr, nullptr, 0);
  EnvUpdate(env, nullptr, 0.1f, {0, 0, 0}, {0, 1, 0});
  EXPECT_EQ(env->fireworks->rockets.IsEmpty(), false) << "the first update spawns";
  EnvDraw(env, {0, 0, 0}, &drawn);
  bool found = false;
  for (HandleRec* h : drawn) found |= h == env->fireworks->model;
  EXPECT_TRUE(found);
}

TEST_F(EnvFireworksTest, ListsHaveTheirModesLayersAndTheRendererFlags) {
  Quiet();
  const CIGrModel* model = GrModelFromHandle(fw->model);
  ASSERT_EQ(model->partCount, ENV_FW_LISTS);
  // Indexed by list. List 2 alone differs, with mode 7 and sort order 9 against 4 and 10 for the
  // others.
  const uint32_t modes[4] = {4, 4, 7, 4}, sorts[4] = {10, 10, 9, 10};
  for (uint32_t l = 0; l < ENV_FW_LISTS; ++l) {
    SCOPED_TRACE(l);
    const CIGrMaterial* m = model->parts[l].material;
    ASSERT_TRUE(m);
    EXPECT_EQ(m->state->codes[0], modes[l]);
    EXPECT_EQ(m->state->stageFlags[0], ENV_FW_STAGE_FLAGS);
    EXPECT_EQ(m->creatorFlags, ENV_FW_MATERIAL_FLAGS);
    EXPECT_EQ(m->sortOrder, sorts[l]);
    EXPECT_EQ(FwDynaset(fw->dynasets[l])->format, ENV_FW_FORMAT);
  }
  const CIGrLight* light = FwLight(fw->light);
  EXPECT_EQ(light->type, GR_LIGHT_DIRECTIONAL);
  EXPECT_EQ(light->diffuse[0], 0.0f);
  EXPECT_NEAR(light->position.z, 1.0f, 0.01f);  // stored through the fast normalisation
}

// ---- Spawning -----------------------------------------------------------------------------

TEST_F(EnvFireworksTest, SpawnTimersAndKindsFollowTheirPairs) {
  fw = EnvFireworksCreate(kFwTextures, nullptr, 0);
  // Same seed as SetUp, so this copy runs in step with the real generator. Each kind takes four
  // draws, two for the timer and two for the burst point; one draw more or less in the spawn code
  // shifts all the values after it.
  FwCrt crt{2024};
  struct Want {
    float timer;
    Vec3 burst;
  };
  const float pairs[3][2] = {{5.0f, 1.0f}, {3.0f, 0.25f}, {3.0f, 0.5f}};
  Want want[3];
  for (int i = 0; i < 3; ++i) {
    // Declarators in one declaration are evaluated left to right, so r1 surely takes the earlier
    // draw. As arguments of a single call their order would be open.
    const float r1 = crt.Uniform(), r2 = crt.Uniform();
    // r1 picks a point between the pair's values and r2 scales it down towards 0. For the pair 5
    // and 1, r1 = 0.5 gives 3, and r2 = 0.5 then gives 1.5 seconds.
    want[i].timer = r2 * (pairs[i][0] + r1 * (pairs[i][1] - pairs[i][0]));
    const float a = -std::numbers::pi_v<float> + std::numbers::pi_v<float> * crt.Uniform();
    const float e = 0.19634955f + (1.2566371f - 0.19634955f) * crt.Uniform();
    // The horizontal distance is the full 14036 whatever the elevation; only z depends on e. Up is
    // negative z: at the highest elevation, 2 pi / 5, z is about -13349.
    want[i].burst = {std::cos(a) * 14036.0f, std::sin(a) * 14036.0f, -std::sin(e) * 14036.0f};
  }
  Step(0.1f);
  // The new timer is compared whole: the 0.1 s of the step that spawned is not taken off it.
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(fw->timers[i], want[i].timer) << i;
  // The flash burned at its first update; the two rockets rise.
  ASSERT_EQ(fw->lists[ENV_FW_LIST_FLASH].Count(), 1u);
  const EnvFwParticle& flash = fw->lists[ENV_FW_LIST_FLASH][0];
  EXPECT_FLOAT_EQ(flash.position.x, want[0].burst.x);
  EXPECT_FLOAT_EQ(flash.position.z, want[0].burst.z);
  EXPECT_EQ((std::vector<float>{flash.startSize, flash.endSize, flash.lifetime, flash.fadeIn, flash.hold}),
            (std::vector<float>{250, 5000, 0.6f, 0.1f, 0}));
  std::vector<EnvFwKind> kinds;
  for (EnvFireworksRocket* r : fw->rockets) kinds.push_back(r->kind);
  ASSERT_EQ(kinds, (std::vector<EnvFwKind>{EnvFwKind::Ring, EnvFwKind::Sphere}));
  // Starts at 1 because want[0] belongs to the flash, which leaves no rocket behind.
  int i = 1;
  for (EnvFireworksRocket* r : fw->rockets) {
    EXPECT_FLOAT_EQ(r->burst.y, want[i].burst.y);
    EXPECT_EQ(r->ground.z, 0.0f);
    EXPECT_EQ(r->ground.x, r->burst.x);
    ++i;
  }
  // A timer still above 0 spawns nothing.
  const uint32_t count = EnvFireworksRocketCount();
  // Half the shortest timer leaves all three above 0.
  Step(std::min({want[0].timer, want[1].timer, want[2].timer}) / 2);
  EXPECT_EQ(EnvFireworksRocketCount(), count);
}

TEST_F(EnvFireworksTest, NineteenRocketsRefuseEveryNewOneUntilOneDies) {
  Quiet();
  for (int i = 0; i < 19; ++i) ASSERT_TRUE(EnvFireworksSpawn(fw, EnvFwKind::Sphere));
  EXPECT_EQ(EnvFireworksRocketCount(), rocketsBefore + 19);
  for (EnvFwKind kind : {EnvFwKind::Flash, EnvFwKind::Ring, EnvFwKind::Sphere})
    EXPECT_FALSE(EnvFireworksSpawn(fw, kind));
  EXPECT_EQ(EnvFireworksRocketCount(), rocketsBefore + 19);
  for (float& t : fw->timers) t = 0;  // the update's spawns are refused too
  // Half of the one-second rise: no rocket has burst yet, so the limit still holds when the due
  // timers try to spawn.
  Step(0.5f);
  uint32_t linked = 0;
  for (EnvFireworksRocket* r : fw->rockets) linked += r != nullptr;
  EXPECT_EQ(linked, 19u);
  // 0.5 + 0.6 = 1.1 s passes the end of the rise; the deaths bring the count under the limit, and
  // the spawn below succeeds.
  Step(0.6f);  // they burst and die
  EXPECT_GT(fw->lists[ENV_FW_LIST_SPHERE].Count(), 0u);
  EXPECT_TRUE(EnvFireworksSpawn(fw, EnvFwKind::Flash));
}

// ---- Random values ------------------------------------------------------------------------

TEST_F(EnvFireworksTest, BurstPointsCoverTheDome) {
  const float pi = std::numbers::pi_v<float>;
  float lowA = 10, highA = -10, lowE = 10, highE = -10;
  for (int i = 0; i < 4000; ++i) {
    const Vec3 p = EnvFireworksBurstPoint();
    ASSERT_NEAR(std::sqrt(p.x * p.x + p.y * p.y), 14036.0f, 0.02f);
    const float a = std::atan2(p.y, p.x), e = std::asin(-p.z / 14036.0f);
    // In float, the sine of -pi comes out slightly above 0, so a point at that end can have a tiny
    // positive y and atan2 then reports +pi. Such points count as -pi for the low end and 0 for
    // the high end.
    lowA = std::min(lowA, p.y > 0 ? -pi : a), highA = std::max(highA, p.y > 0 ? 0 : a);
    ASSERT_LE(p.y, 0.01f);
    lowE = std::min(lowE, e), highE = std::max(highE, e);
  }
  EXPECT_NEAR(lowA, -pi, 0.01f);
  EXPECT_NEAR(highA, 0, 0.01f);
  EXPECT_GE(lowE, pi / 16 - 1e-4f);
  EXPECT_NEAR(lowE, pi / 16, 0.01f);
  EXPECT_LE(highE, 2 * pi / 5 + 1e-4f);
  EXPECT_NEAR(highE, 2 * pi / 5, 0.01f);
}

TEST_F(EnvFireworksTest, ShortDirectionsPointStraightDown) {
  // Find states whose next three values make a short and a long vector.
  auto vectorOf = [](uint32_t state) {
    FwCrt crt{state};
    Vec3 v;
    // Maps 0 to -1 and 32767 to 1. Separate statements fix the order of the draws as x, y, z.
    v.x = float(crt.Next()) * 2 / 32767 - 1;
    v.y = float(crt.Next()) * 2 / 32767 - 1;
    v.z = float(crt.Next()) * 2 / 32767 - 1;
    return v;
  };
  uint32_t shortState = 0;
  while (Vec3LengthSq(vectorOf(shortState)) >= 0.010000001f) ++shortState;
  // The search stops at the first state whose vector is shorter than 0.1, roughly one in 1900, so
  // the real generator is now certain to draw a short one.
  RandCrt15Seed(shortState);
  const Vec3 down = EnvFireworksDirection();
  // A short vector is replaced by this fixed one, whose negative z is the side on which the bursts
  // lie.
  EXPECT_EQ((std::vector<float>{down.x, down.y, down.z}), (std::vector<float>{0, 0, -1}));
  const Vec3 want = vectorOf(77);
  RandCrt15Seed(77);
  const Vec3 got = EnvFireworksDirection();
  // Compared exactly: a long enough vector is returned as drawn, without being scaled to length 1.
  EXPECT_EQ((std::vector<float>{got.x, got.y, got.z}), (std::vector<float>{want.x, want.y, want.z}));
  EXPECT_GE(Vec3LengthSq(got), 0.010000001f);
}

// ---- Particles ----------------------------------------------------------------------------

TEST_F(EnvFireworksTest, FadeAndColourOfAParticle) {
  struct Case {
    // Age is in seconds, while fadeIn and hold are fractions of the lifetime. At age 1.4 of 2 the
    // life is 0.7 through; opacity ended at 0.1 + 0.3 = 0.4, so 0.3 of the remaining 0.6 has
    // passed and the fade is 0.5.
    float age, fadeIn, hold;
    float fade;
  };
  // Lifetime 2 s: fade-in 0.1 and hold 0.3 are opaque from 10 % to 40 % of the life.
  const Case cases[] = {
      {0.0f, 0.1f, 0.3f, 0.0f}, {0.1f, 0.1f, 0.3f, 0.5f}, {0.2f, 0.1f, 0.3f, 1.0f}, {0.5f, 0.1f, 0.3f, 1.0f},
      {0.8f, 0.1f, 0.3f, 1.0f}, {1.4f, 0.1f, 0.3f, 0.5f}, {2.0f, 0.1f, 0.3f, 0.0f}, {3.0f, 0.1f, 0.3f, 0.0f},
      {0.0f, 0.0f, 0.4f, 1.0f}, {1.6f, 0.0f, 0.6f, 0.5f}, {2.0f, 0.4f, 0.6f, 0.0f},
  };
  // The edge cases matter for the divisions: a fade-in of 0 is opaque at once, fade-in and hold
  // that add up to 1 leave no fade-out, and an age past the lifetime gives 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.age << " " << c.fadeIn << " " << c.hold);
    EnvFwParticle p{};
    p.age = c.age, p.lifetime = 2, p.fadeIn = c.fadeIn, p.hold = c.hold;
    EXPECT_NEAR(EnvFireworksFade(p), c.fade, 1e-5f);
  }
  struct Colour {
    uint8_t alpha;
    float fade;
    uint32_t word;
  };
  // Alpha: round(fade x 255) x alpha / 255, rounded (truncating would give 47 and 49).
  const Colour colours[] = {
      {48, 0.999f, 0x30332211u}, {200, 0.25f, 0x32332211u}, {255, 1.0f, 0xFF332211u}, {255, 0.0f, 0x00332211u}};
  // The word holds alpha on top, then colour bytes 2, 1 and 0. For alpha 200 and fade 0.25, 63.75
  // rounds to 64, and 64 x 200 / 255 = 50.2 gives 50, or 0x32.
  for (const Colour& c : colours) {
    EnvFwParticle p{};
    p.color[0] = 0x11, p.color[1] = 0x22, p.color[2] = 0x33, p.color[3] = c.alpha;
    EXPECT_EQ(EnvFireworksColor(p, c.fade), c.word) << int(c.alpha) << " " << c.fade;
  }
}

TEST_F(EnvFireworksTest, RocketTrailsThroughItsRiseAndBurstsAtItsEnd) {
  Quiet();
  ASSERT_TRUE(EnvFireworksSpawn(fw, EnvFwKind::Sphere));
  // Copied by value, since the rocket is gone once the loop has run.
  const Vec3 burst = fw->rockets.First()->burst;
  int steps = 0;
  while (!fw->rockets.IsEmpty() && steps < 100) Step(0.03f), ++steps;
  EXPECT_EQ(steps, 34);  // 33 x 0.03 = 0.99 s still rising
  const Array<EnvFwParticle>& trails = fw->lists[ENV_FW_LIST_TRAIL];
  // The oldest trail is about a second old here and each lives 2 s, so none has died and the count
  // equals the steps.
  ASSERT_EQ(trails.Count(), 34u) << "dt 0.03 exceeds 1/40 s: one trail each step";
  // Trails are not moved: the first sits at 3 % of the rise, the last at the top.
  float lowest = 0, highest = -1e9f;
  for (const EnvFwParticle& t : trails) {
    lowest = std::min(lowest, t.position.z), highest = std::max(highest, t.position.z);
    EXPECT_EQ(t.color[3], 48);
    EXPECT_EQ(t.lifetime, 2.0f);
    EXPECT_EQ((std::vector<float>{t.startSize, t.endSize, t.fadeIn, t.hold}),
              (std::vector<float>{100, 2000, 0.1f, 0.4f}));
  }
  EXPECT_FLOAT_EQ(highest, burst.z * 0.03f);
  // The last step reaches 1.02 s, yet its trail sits exactly at the burst point: the rise is
  // capped at its end.
  EXPECT_FLOAT_EQ(lowest, burst.z);

  // The sphere burst: 100 sparks of one colour of the table, the last invisible with the light.
  const Array<EnvFwParticle>& sparks = fw->lists[ENV_FW_LIST_SPHERE];
  ASSERT_EQ(sparks.Count(), 100u);
  const uint8_t(*table)[4] = EnvFireworksColors(0);
  bool inTable = false;
  for (int c = 0; c < 6; ++c) inTable |= std::equal(table[c], table[c] + 4, sparks[0].color);
  EXPECT_TRUE(inTable);
  for (uint32_t i = 0; i < 100; ++i) {
    const EnvFwParticle& s = sparks[i];
    ASSERT_TRUE(std::equal(s.color, s.color + 4, sparks[0].color));
    EXPECT_EQ(s.lifetime, 2.0f);
    if (i < 99) {
      EXPECT_NEAR(std::sqrt(Vec3LengthSq(s.velocity)), 2000.0f, 0.05f);
      EXPECT_EQ((std::vector<float>{s.startSize, s.endSize}), (std::vector<float>{100, 1000}));
      EXPECT_EQ(s.light, 0u);
    } else {
      EXPECT_EQ((std::vector<float>{s.startSize, s.endSize, Vec3LengthSq(s.velocity)}), (std::vector<float>{0, 0, 0}));
      EXPECT_EQ(s.light, 1u);
    }
  }
  EXPECT_EQ(fw->lightInUse, 1u);
}

TEST_F(EnvFireworksTest, RingBurstSparksMoveAcrossTheMainDirection) {
  Quiet(1);
  ASSERT_TRUE(EnvFireworksSpawn(fw, EnvFwKind::Ring));
  for (int i = 0; i < 6; ++i) Step(0.2f);
  ASSERT_TRUE(fw->rockets.IsEmpty());
  const Array<EnvFwParticle>& list = fw->lists[ENV_FW_LIST_FLASH];
  // One flash, 59 sparks and one light particle, in that order, all in the flash list.
  ASSERT_EQ(list.Count(), 61u);
  const EnvFwParticle& flash = list[0];
  // Recovers the random share r from the flash's size, 5000 x (0.8 + 0.7r). An end size of 5750
  // means r = 0.5, and the sparks must then fly at 1200 + 650 = 1850.
  const float r = (flash.endSize / 5000 - 0.8f) / 0.7f;
  EXPECT_EQ(flash.startSize, 250.0f);
  EXPECT_EQ(flash.color[3], 255);
  EXPECT_GE(flash.fadeIn, 0.05f);
  EXPECT_LT(flash.fadeIn, 0.15f);
  EXPECT_GE(flash.hold, 0.0f);
  EXPECT_LT(flash.hold, 0.6f);
  // Every spark's velocity lies in one plane through the burst point, at the speed r gives.
  Vec3 normal{};
  for (uint32_t i = 2; i < 60; ++i) {
    const Vec3 n = Vec3Cross(list[1].velocity, list[i].velocity);
    // Keeps the longest cross product: two sparks flying nearly the same or opposite ways give a
    // short one whose direction is mostly rounding error.
    if (Vec3LengthSq(n) > Vec3LengthSq(normal)) normal = n;
  }
  const float normalLength = std::sqrt(Vec3LengthSq(normal));
  const uint8_t(*table)[4] = EnvFireworksColors(1);
  bool inTable = false;
  for (int c = 0; c < 6; ++c) inTable |= std::equal(table[c], table[c] + 4, list[1].color);
  EXPECT_TRUE(inTable) << "variant 1's colours";
  for (uint32_t i = 1; i < 60; ++i) {
    const EnvFwParticle& s = list[i];
    const float speed = std::sqrt(Vec3LengthSq(s.velocity));
    EXPECT_NEAR(speed, 1200 + 1300 * r, 0.5f) << i;
    // Divided by both lengths, the product is the cosine of the angle to the normal, so the
    // tolerance does not depend on speed.
    EXPECT_NEAR(Vec3Dot(s.velocity, normal) / (speed * normalLength), 0.0f, 1e-3f) << i;
    EXPECT_EQ((std::vector<float>{s.startSize, s.endSize, s.fadeIn, s.hold}),
              (std::vector<float>{100, 500, 0.1f, 0.3f}));
  }
  EXPECT_EQ(list[60].light, 1u);
  EXPECT_EQ(list[60].endSize, 0.0f);
}

TEST_F(EnvFireworksTest, LightFollowsItsParticleAndDarkensWhenItDies) {
  Quiet();
  const uint8_t colour[4] = {40, 80, 160, 255};
  EnvFwParticle p{};
  p.position = {0, 300, -400};
  p.lifetime = 1;
  p.fadeIn = 0.1f;
  p.hold = 0.3f;
  p.light = 1;
  std::copy(colour, colour + 4, p.color);
  fw->lists[ENV_FW_LIST_SPHERE].Add(p);
  // The particle was added by hand, without a burst to claim the light, so the claim is set by
  // hand too.
  fw->lightInUse = 1;
  Step(0.05f);  // half its fade-in: intensity 0.5 x 2
  const CIGrLight* light = FwLight(fw->light);
  // The fade of 0.5 doubled is 1, so the light shows the particle's plain colour.
  EXPECT_NEAR(light->diffuse[0], 40 / 255.0f, 1e-4f);
  EXPECT_NEAR(light->diffuse[2], 160 / 255.0f, 1e-4f);
  // A directional light stores a direction: the particle at (0, 300, -400) is 500 away, and the
  // unit vector from it to the focus is (0, -0.6, 0.8).
  EXPECT_NEAR(light->position.y, -0.6f, 0.01f);
  EXPECT_NEAR(light->position.z, 0.8f, 0.01f);
  // The age becomes 1.01 s, past the lifetime of 1: the particle goes, the light turns black and
  // its claim is released.
  Step(0.96f);
  EXPECT_TRUE(fw->lists[ENV_FW_LIST_SPHERE].IsEmpty());
  EXPECT_EQ(light->diffuse[2], 0.0f);
  EXPECT_EQ(fw->lightInUse, 0u);
}

TEST_F(EnvFireworksTest, BillboardsOnTheViewAxesWithOneBoxForAllLists) {
  Quiet();
  EnvFwParticle p{};
  p.position = {100, 200, 300};
  p.lifetime = 1;
  p.startSize = p.endSize = 10;
  p.color[0] = 1, p.color[1] = 2, p.color[2] = 3, p.color[3] = 255;
  fw->lists[0].Add(p);
  p.position = {-50, 0, 0};
  fw->lists[2].Add(p);
  fw->lists[2].Add(p);
  // A dt of 0 rebuilds the vertices without moving or ageing anything. At age 0 with no fade-in
  // the particles are opaque, hence the alpha of FF below.
  Step(0, {0, 1, 0});  // right (0.5, 0, 0), up (0, 0, -0.5)
  const CIGrDynaset* first = FwDynaset(fw->dynasets[0]);
  ASSERT_EQ(first->vertexCount, 4u);
  ASSERT_EQ(first->indices.Count(), 6u);
  EXPECT_EQ((std::vector<uint16_t>(first->indices.begin(), first->indices.end())),
            (std::vector<uint16_t>{0, 1, 3, 3, 1, 2}));
  const auto* v = reinterpret_cast<const FwVertexView*>(first->vertexBytes.Data());
  // Size 10 puts each corner 5 from the centre in x and z; y stays 200 because the quad faces
  // along the view.
  const float want[4][5] = {{95, 200, 305, 0, 0}, {105, 200, 305, 1, 0}, {105, 200, 295, 1, 1}, {95, 200, 295, 0, 1}};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(v[k].x, want[k][0], 0.05f);
    EXPECT_NEAR(v[k].y, want[k][1], 0.05f);
    EXPECT_NEAR(v[k].z, want[k][2], 0.05f);
    EXPECT_EQ(v[k].u, want[k][3]);
    EXPECT_EQ(v[k].v, want[k][4]);
    EXPECT_EQ(v[k].color, 0xFF030201u);
  }
  const CIGrDynaset* trails = FwDynaset(fw->dynasets[2]);
  // The second quad repeats the pattern 0, 1, 3, 3, 1, 2 with 4 added, so its first index is 4 and
  // its last is 6.
  EXPECT_EQ(trails->indices[6], 4);
  EXPECT_EQ(trails->indices[11], 6);
  // One box around every list's particles, on every dynaset, the empty ones too.
  for (uint32_t l = 0; l < ENV_FW_LISTS; ++l) {
    const GrBound& b = FwDynaset(fw->dynasets[l])->bounds;
    // Lowest x is -50 - 5 from list 2 and highest is 100 + 5 from list 0, so a box made per list
    // would fail here.
    EXPECT_NEAR(b.centre.x - b.extents.x, -55, 0.05f) << l;
    EXPECT_NEAR(b.centre.x + b.extents.x, 105, 0.05f) << l;
    EXPECT_NEAR(b.centre.z + b.extents.z, 305, 0.05f) << l;
  }
  EXPECT_EQ(FwDynaset(fw->dynasets[3])->vertexCount, 0u);
  // A view straight down has no horizontal right: the quads stay finite.
  Step(0, {0, 0, 1});
  const auto* down = reinterpret_cast<const FwVertexView*>(FwDynaset(fw->dynasets[0])->vertexBytes.Data());
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(std::isfinite(down[k].x) && std::isfinite(down[k].y)) << k;
}

TEST_F(EnvFireworksTest, DestroyClosesRocketsAndTheSound) {
  fw = EnvFireworksCreate(kFwTextures, u"boom.wav", 0);
  EnvFireworksSpawn(fw, EnvFwKind::Ring);
  EnvFireworksSpawn(fw, EnvFwKind::Sphere);
  EXPECT_EQ(EnvFireworksRocketCount(), rocketsBefore + 2);
  // Both rockets are still rising at this point, so destruction itself has to close them and take
  // them off the shared count.
  EnvFireworksDestroy(fw);
  fw = nullptr;
  EXPECT_EQ(EnvFireworksRocketCount(), rocketsBefore);
  EXPECT_EQ(sounds.Take(), (std::vector<std::string>{"create boom.wav 1 #1", "release #1"}));
}

}  // namespace
