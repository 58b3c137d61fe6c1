// The sky: its dome and sun geometry, the key-and-weight arrays, the material
// forms chosen by the device's features and validation answers (capture back
// end), the texture cache, the blend weights, the draw constants and the
// second dome.
#include "Engine/Environment/EnvApi.h"

#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrLightInternal.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrMatInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTexInternal.h"
#include "support/TestAssert.h"
#include "support/fakes/AllocCounter.h"
#include "support/graphics/GrFixture.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Checks the sky from its plain geometry and key functions up to the models it hands to the
// renderer. The geometry, key and stage tests need no device; the EnvSkyTest fixture builds an
// environment on a capturing device, where recorded commands and scripted answers stand in for a
// real driver. There, Make creates the environment, Advance sets the blend keys and lets
// EnvSkyAdvance choose materials, and EnvSkyDraw then sets constants and lists the models. Key -1
// means the defaults, and 0 or 1 a region.
constexpr MapRect kSkyArea{-3072, -3072, 3072, 3072};
// Feature bits given to the device. kPrograms alone leads to the description form, kPrograms with
// kProgramForm to the program form, and neither to fixed stages.
constexpr uint32_t kPrograms = 0x800000 | 0x8000, kProgramForm = 0x200;

Array<EnvKeyWeight> Keys(std::initializer_list<EnvKeyWeight> list) {
  Array<EnvKeyWeight> keys(32);
  for (const EnvKeyWeight& k : list) keys.Add(k);
  return keys;
}

TEST(EnvSkyGeometryTest, DomeFollowsTheRingTable) {
  const float r = 1000;
  // The dome has 11 rings of 24 vertices, 264 in all. The 10 bands between them hold 23 quads
  // each, which makes 460 triangles.
  std::vector<EnvSkyVertex> v(264);
  std::vector<uint16_t> idx(460 * 3);
  EnvSkyDomeGeometry(r, v.data(), idx.data());
  // `rho` is the ring's radius as a fraction of the dome's. `grey` is (1 - v) squared times 255,
  // rounded down and at least 1: v = 0.25 gives 143.
  struct Case {
    uint32_t ring, i;
    float z, rho;
    uint32_t grey;
    float v;
  };
  const Case cases[] = {
      {0, 0, 0, 1, 1, 1},             // (1 - 1)^2: the floor of 1
      {3, 7, -125, 1, 3, 0.875f},     // 0.015625 x 255
      {5, 6, -1000, 1, 143, 0.25f},   // 0.5625 x 255 = 143.4
      {7, 22, -1000, 0.25f, 224, 0.0625f},  // 0.8789 x 255
      {10, 11, -1000, 0, 254, 0.001953125f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ring * 100 + c.i);
    const EnvSkyVertex& x = v[c.ring * 24 + c.i];
    // Divided by 23, not 24, so that the last vertex of a ring lands back on the first. The two
    // share a position but have u = 1 and u = 0, which lets the texture wrap without a backward
    // jump.
    const float a = float(c.i) / 23 * 2 * std::numbers::pi_v<float>;
    EXPECT_NEAR(x.x, std::cos(a) * r * c.rho, 1e-3);
    EXPECT_NEAR(x.y, std::sin(a) * r * c.rho, 1e-3);
    EXPECT_EQ(x.z, c.z);
    // The multiplication copies the grey into all three colour bytes: 143 is 0x8F and gives
    // 0xFF8F8F8F.
    EXPECT_EQ(x.color, 0xFF000000u | c.grey * 0x010101u);
    EXPECT_FLOAT_EQ(x.u, 1 - float(c.i) / 23);
    EXPECT_EQ(x.v, c.v);
  }
  // The seam: vertices 0 and 23 of a ring share a position.
  EXPECT_NEAR(v[5 * 24].x, v[5 * 24 + 23].x, 1e-3);
  EXPECT_NEAR(v[5 * 24].y, v[5 * 24 + 23].y, 1e-3);
  // The first quad joins vertices 0 and 1 of ring 0 to 24 and 25 of ring 1. The last one ends at
  // 263, the final vertex, so the indices stay inside the vertex array.
  const std::vector<uint16_t> first(idx.begin(), idx.begin() + 6), last(idx.end() - 6, idx.end());
  EXPECT_EQ(first, (std::vector<uint16_t>{0, 25, 1, 0, 24, 25}));
  EXPECT_EQ(last, (std::vector<uint16_t>{238, 263, 239, 238, 262, 263}));
}

TEST(EnvSkyGeometryTest, SunQuadFacesTheDomeCentre) {
  const Vec3 d{std::cos(0.6f), 0, std::sin(0.6f)};
  const float radius = 33941, size = 0.25f;
  Vec3 c[4];
  ASSERT_TRUE(EnvSkySunQuad(d, radius, size, c));
  // Corners 0 and 2 are diagonal, so their midpoint is the centre of the quad. It lies at -d times
  // the radius, opposite to the direction passed in.
  const Vec3 centre{(c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2, (c[0].z + c[2].z) / 2};
  EXPECT_NEAR(centre.x, -d.x * radius, 0.05);
  EXPECT_NEAR(centre.z, -d.z * radius, 0.05);
  // u = (P.y, -P.x, 0) normalised is (0, 1, 0) here; v = P x u.
  const Vec3 p{-d.x, 0, -d.z};
  const Vec3 u{0, 1, 0}, v{p.y * u.z - p.z * u.y, p.z * u.x - p.x * u.z, p.x * u.y - p.y * u.x};
  // Half the side of the quad: 0.25 x 25000 = 6250.
  const float e = size * 25000;
  EXPECT_NEAR(c[0].x - centre.x, -e * (u.x + v.x), 0.05);
  EXPECT_NEAR(c[0].y - centre.y, -e * (u.y + v.y), 0.05);
  EXPECT_NEAR(c[0].z - centre.z, -e * (u.z + v.z), 0.05);
  EXPECT_NEAR(c[1].y - centre.y, e, 0.05);
  // A size of 0 gives no quad, and the function says so by returning false.
  EXPECT_FALSE(EnvSkySunQuad(d, radius, 0, c));
}

TEST(EnvSkyKeysTest, StrongestTwoAreKeptAndRenormalised) {
  struct Case {
    const char* name;
    // Not const, because EnvKeysKeepStrongest sorts, cuts and rescales the list in place.
    Array<EnvKeyWeight> in;
    std::vector<int32_t> keys;
    std::vector<float> weights;
    int32_t bits;
  };
  Case cases[] = {
      {"one", Keys({{-1, 1}}), {-1}, {1}, -1},
      {"two sorted", Keys({{2, 0.25f}, {4, 0.75f}}), {4, 2}, {0.75f, 0.25f}, 4 * 256 + 2},
      {"three: two kept", Keys({{-1, 0.2f}, {3, 0.5f}, {5, 0.3f}}), {3, 5}, {0.625f, 0.375f}, 3 * 256 + 5},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnvKeysKeepStrongest(&c.in);
    std::vector<int32_t> keys;
    std::vector<float> weights;
    for (const EnvKeyWeight& k : c.in) keys.push_back(k.key), weights.push_back(k.weight);
    EXPECT_EQ(keys, c.keys);
    for (size_t i = 0; i < weights.size(); ++i) EXPECT_FLOAT_EQ(weights[i], c.weights[i]);
    // Two keys pack as first x 256 + second, so 4 and 2 give 1026. A single key is its own value.
    EXPECT_EQ(EnvKeysBits(c.in), c.bits);
  }
  // Region 0 first packs to the same bits as the other key alone; the set tells them apart.
  const Array<EnvKeyWeight> pair = Keys({{0, 0.6f}, {3, 0.4f}}), single = Keys({{3, 1}});
  // The pair packs to 0 x 256 + 3 = 3, the same as key 3 alone, so the bits cannot serve as the
  // identity of a set of materials.
  EXPECT_EQ(EnvKeysBits(pair), EnvKeysBits(single));
  EXPECT_FALSE(EnvKeysSet(pair) == EnvKeysSet(single));
}

TEST(EnvSkyKeysTest, FixedStagesFollowTheSecondTextures) {
  struct Case {
    uint32_t entries;
    // A second texture in either sky gives both skies two stages. That is why {true, false} and
    // {false, true} expect the same four.
    bool second[2];
    std::vector<uint32_t> codes, flags;
  };
  const Case cases[] = {
      {1, {false, false}, {0}, {768}},
      {1, {true, false}, {0, 7}, {768, 2816}},
      {2, {false, false}, {0, 7}, {768, 786}},
      {2, {true, false}, {0, 7, 7, 7}, {768, 2816, 786, 2834}},
      {2, {false, true}, {0, 7, 7, 7}, {768, 2816, 786, 2834}},
  };
  for (const Case& c : cases) {
    uint32_t codes[4], flags[4];
    // The arrays have room for four stages, the largest case; only the first n entries are
    // compared.
    const uint32_t n = EnvSkyFixedStages(c.entries, c.second, codes, flags);
    EXPECT_EQ(std::vector<uint32_t>(codes, codes + n), c.codes);
    EXPECT_EQ(std::vector<uint32_t>(flags, flags + n), c.flags);
  }
}

// Holds one environment at a time. Make overwrites `env`, so a test that calls it again must
// destroy the previous environment first.
class EnvSkyTest : public GrFixture {
 protected:
  void SetUp() override {
    GrFixture::SetUp();
    device = MakeDevice();
  }
  void TearDown() override {
    EnvDestroy(env);
    GrLightTestReset();
    GrFixture::TearDown();
  }
  // An environment whose defaults name sky textures and whose two regions
  // (keys 0 and 1) have sky groups of their own.
  void Make(uint32_t features) {
    GrDeviceSetOption(device, 2, 19, features);
    env = EnvCreateDefault(kSkyArea);
    ASSERT_TRUE(env);
    for (int i = 0; i < 2; ++i) {
      auto* r = new EnvRegion();
      r->s = EnvSettingsDefault();
      r->s.groups = ENV_GROUP_SKY;
      r->index = i;
      env->regions.Add(r);
    }
    Name(&env->defaults.s.skyTexture[0], u"sky-a1");
    Name(&env->defaults.s.skyTexture[1], u"sky-a2");
    Name(&env->regions[0]->s.skyTexture[0], u"sky-b1");
    Name(&env->regions[0]->s.skyTexture[1], u"sky-b2");
    // Region 1 has no second texture, so key 1 alone needs one fixed stage where the defaults need
    // two.
    Name(&env->regions[1]->s.skyTexture[0], u"sky-c1");
  }
  // Interning takes a reference. For a slot in the defaults or a region, EnvDestroy gives it back;
  // for one in env->current the test must release it itself.
  static void Name(const wchar** slot, const wchar* name) { *slot = EnvNameIntern(name); }
  void Advance(std::initializer_list<EnvKeyWeight> keys, float dt = 0.1f) {
    // Replaces the whole list, which can allocate. Tests that count heap calls must refill the
    // existing list instead.
    env->skyKeys = Keys(keys);
    EnvSkyAdvance(env, dt, env->current);
  }
  const CIGrMaterialState* DomeState() const {
    return GrModelFromHandle(env->sky.dome)->parts[0].material->state;
  }
  // Counts all validations recorded so far, so callers compare the value before and after a step.
  uint32_t Validations() {
    uint32_t n = 0;
    for (const GrTypedRecord& r : capture->Records()) n += r.type == GR_CMD_VALIDATE_MATERIAL;
    return n;
  }
  const float* Vector(const char* name) {
    const CIGrDevice* d = GrDeviceFromHandle(device);
    const uint32_t id = GrMatConstGetId(name);
    // An id beyond the device's table means the constant has not been set, which the tests see as
    // null.
    return id < d->vectors.Count() ? d->vectors[id].v : nullptr;
  }

  HGrDevice device = nullptr;
  EnvState* env = nullptr;
};

TEST_F(EnvSkyTest, MaterialFormFollowsFeaturesAndValidation) {
  struct Case {
    const char* name;
    uint32_t features;
    bool refuse;
    std::initializer_list<EnvKeyWeight> keys;
    uint32_t form;
    EnvSkyForm sky;
    std::vector<uint32_t> codes, flags;  // of the fixed-function form
  };
  const Case cases[] = {
      {"no programs, one sky", 0, false, {{1, 1}}, GR_FORM_SIMPLE, EnvSkyForm::Fixed, {0}, {768}},
      {"no programs, two skies", 0, false, {{-1, 0.7f}, {0, 0.3f}}, GR_FORM_SIMPLE, EnvSkyForm::Fixed,
       {0, 7, 7, 7}, {768, 2816, 786, 2834}},
      {"programs", kPrograms | kProgramForm, false, {{-1, 0.7f}, {0, 0.3f}}, GR_FORM_PROGRAMS,
       EnvSkyForm::Programs, {}, {}},
      {"description", kPrograms, false, {{-1, 1}}, GR_FORM_FILE, EnvSkyForm::Shaded, {}, {}},
      {"refused program: the stages", kPrograms | kProgramForm, true, {{-1, 1}}, GR_FORM_SIMPLE,
       EnvSkyForm::Fixed, {0, 7}, {768, 2816}},
      {"refused description: the stages", kPrograms, true, {{1, 0.5f}, {-1, 0.5f}}, GR_FORM_SIMPLE,
       EnvSkyForm::Fixed, {0, 7, 7, 7}, {768, 2816, 786, 2834}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make(c.features);
    // Scripted before Advance, since that is where the materials are built and validated. A
    // refusal must send either shader form back to the fixed stages.
    capture->ScriptAnswer(GR_CMD_VALIDATE_MATERIAL, c.refuse ? GR_DDI_NO_DEVICE : GR_DDI_OK);
    Advance(c.keys);
    EXPECT_EQ(env->sky.form, c.sky);
    const CIGrMaterialState* s = DomeState();
    EXPECT_EQ(s->form, c.form);
    if (c.form == GR_FORM_SIMPLE) {
      std::vector<uint32_t> flags;
      // Only the low 16 bits are compared with the expected flags.
      for (uint32_t f : s->stageFlags) flags.push_back(f & 0xFFFF);
      EXPECT_EQ(std::vector<uint32_t>(s->codes.begin(), s->codes.end()), c.codes);
      EXPECT_EQ(flags, c.flags);
    }
    // The second dome depends on the feature bits alone: it exists even when validation refused
    // the main dome's shader form.
    EXPECT_EQ(env->sky.dome2 != nullptr, (c.features & kPrograms) == kPrograms);
    EnvDestroy(env);
    env = nullptr;
  }
}

TEST_F(EnvSkyTest, BlendWeightsGoToTheConstantsOrTheDomeColour) {
  Make(kPrograms | kProgramForm);
  Advance({{-1, 1}});
  EXPECT_EQ(Vector("skyBlendWeights0"), nullptr);  // one sky: none set
  Advance({{-1, 0.25f}, {0, 0.75f}});
  ASSERT_TRUE(Vector("skyBlendWeights0") && Vector("skyBlendWeights1"));
  // The keys were given weakest first, but the strongest becomes entry 0, so the weights swap
  // places.
  EXPECT_EQ(Vector("skyBlendWeights0")[3], 0.75f);  // entry 0 is the stronger one
  EXPECT_EQ(Vector("skyBlendWeights1")[3], 0.25f);
  EnvDestroy(env);

  Make(0);
  Advance({{-1, 1}});
  EXPECT_EQ(GrModelFromHandle(env->sky.dome)->parts[0].color, 0xFFFFFFFFu);
  Advance({{-1, 0.3f}, {0, 0.7f}});
  // Without programs the weaker sky's share travels in the dome colour: 0.7 x 255 rounds down to
  // 178, and 255 - 178 = 77 fills all four bytes as 0x4D.
  const uint32_t c = 255 - uint32_t(std::floor(0.7f * 255));
  EXPECT_EQ(GrModelFromHandle(env->sky.dome)->parts[0].color, c * 0x01010101u);
}

TEST_F(EnvSkyTest, MaterialsAreRebuiltWhenTheKeptKeysChange) {
  Make(kPrograms | kProgramForm);
  const auto material = [&] { return GrModelFromHandle(env->sky.dome)->parts[0].material; };
  struct Step {
    const char* name;
    std::initializer_list<EnvKeyWeight> keys;
    bool rebuilt;
  };
  // The steps run in order, each judged against the one before. Weights may drift freely, but a
  // change in which keys are kept, or in which is stronger, selects another material. Dropping
  // region 1 leaves 0 and -1, as in the step before it.
  const Step steps[] = {
      {"first", {{-1, 0.6f}, {0, 0.4f}}, true},
      {"same order", {{-1, 0.55f}, {0, 0.45f}}, false},
      {"weights cross", {{-1, 0.4f}, {0, 0.6f}}, true},
      {"three: the weakest dropped", {{1, 0.1f}, {-1, 0.3f}, {0, 0.6f}}, false},
      {"region 0 with a region: same bits as that region alone", {{0, 0.6f}, {1, 0.4f}}, true},
      {"that region alone", {{1, 1}}, true},
  };
  const CIGrMaterial* last = nullptr;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    Advance(s.keys);
    EXPECT_EQ(material() != last, s.rebuilt);
    last = material();
  }
  // Changed settings: every set made anew.
  EnvSkyResetKey(env);
  // The keys below equal those of the last step, so any new validation comes from the reset and
  // not from a change of keys.
  const uint32_t before = Validations();
  Advance({{1, 1}});
  EXPECT_GT(Validations(), before);
}

// The first rebuild makes the materials of every set of keys the regions
// can blend, so a camera crossing regions, the first time or again, makes
// none: nothing validated, no heap calls.
TEST_F(EnvSkyTest, RegionsCrossedReuseTheMaterialsMadeWithTheSky) {
  const std::initializer_list<EnvKeyWeight> visits[] = {
      {{-1, 0.4f}, {0, 0.6f}}, {{0, 1}}, {{0, 0.7f}, {-1, 0.3f}}, {{-1, 1}}, {{0, 0.5f}, {1, 0.5f}},
      {{1, 0.5f}, {0, 0.5f}},  {{1, 1}}, {{1, 0.2f}, {-1, 0.8f}},
  };
  for (const uint32_t features : {0u, kPrograms | kProgramForm}) {
    SCOPED_TRACE(features);
    Make(features);
    const auto material = [&] { return GrModelFromHandle(env->sky.dome)->parts[0].material; };
    // The keys written into the list in place, which then makes no heap calls of its own.
    const auto step = [&](std::initializer_list<EnvKeyWeight> keys) {
      // Setting the count to 0 keeps the storage, which the earlier three-key Advance has already
      // made large enough.
      env->skyKeys.SetCount(0);
      for (const EnvKeyWeight& k : keys) env->skyKeys.Add(k);
      EnvSkyAdvance(env, 0.1f, env->current);
    };
    Advance({{-1, 0.5f}, {0, 0.2f}, {1, 0.3f}});  // the list grown to three
    // Taken after the first Advance, which has made all the sets; from here on no validation may
    // be added.
    const uint32_t before = Validations();
    std::vector<const CIGrMaterial*> first;
    AllocCounter counter;
    for (const auto& keys : visits) {
      step(keys);
      first.push_back(material());
    }
    for (int round = 0; round < 2; ++round)
      for (size_t i = 0; i < std::size(visits); ++i) {
        step(visits[i]);
        // Comparing pointers proves that the very same material returns, not an equal one built
        // again.
        EXPECT_EQ(material(), first[i]) << i;
      }
    EXPECT_EQ(counter.Stop().allocs, 0u);
    EXPECT_EQ(Validations(), before);
    EXPECT_EQ(env->sky.form, features ? EnvSkyForm::Programs : EnvSkyForm::Fixed);
    EnvDestroy(env);
    env = nullptr;
  }
}

// Only regions whose reach overlaps are made as a pair at first: apart,
// their pair is made when it is blended (the regions' reach is the box of
// their outer circle or outline) and then kept.
TEST_F(EnvSkyTest, RegionsApartMakeTheirPairWhenBlended) {
  struct Case {
    const char* name;
    float secondX;       // the second region's centre; both reach 500
    bool outline;        // the second region an outline from -600 to 600 round its centre
    uint32_t validated;  // when the pair is first blended
  };
  // Circles of 500 meet when the centres are less than 1000 apart: 900 does, 1100 does not. An
  // outline from 1050 - 600 = 450 reaches into the first region's 500, although a circle there
  // would start at 550; from 1200 it starts at 600 and stays clear.
  const Case cases[] = {
      {"overlapping circles", 900, false, 0},
      {"circles apart", 1100, false, 1},
      {"outline reaching the first", 1050, true, 0},
      {"outline apart", 1200, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make(kPrograms | kProgramForm);
    for (EnvRegion* r : env->regions) r->s.outerSq = 500 * 500;
    env->regions[1]->s.centreX = c.secondX;
    if (c.outline)
      for (const Vec2& p : {Vec2{-600, -600}, Vec2{600, -600}, Vec2{600, 600}, Vec2{-600, 600}})
        env->regions[1]->outline.Add({c.secondX + p.x, p.y});
    // The first Advance makes the sets for overlapping regions. Only the pair blended next is then
    // measured.
    Advance({{-1, 1}});
    uint32_t before = Validations();
    Advance({{0, 0.6f}, {1, 0.4f}});
    EXPECT_EQ(Validations() - before, c.validated);
    const CIGrMaterial* pair = GrModelFromHandle(env->sky.dome)->parts[0].material;
    // Leaves the pair and comes back to it, to show that a pair made late is kept as well.
    Advance({{-1, 1}});
    before = Validations();
    Advance({{0, 0.6f}, {1, 0.4f}});
    EXPECT_EQ(Validations(), before);
    EXPECT_EQ(GrModelFromHandle(env->sky.dome)->parts[0].material, pair);
    EnvDestroy(env);
    env = nullptr;
  }
}

TEST_F(EnvSkyTest, UnreadableTextureIsBlackWithoutPrograms) {
  Make(0);
  Advance({{-1, 1}});
  // Preloaded: the defaults' and both sky regions' first textures.
  ASSERT_EQ(env->sky.cache.size(), 3u);
  for (const auto& entry : env->sky.cache)
    EXPECT_EQ(GrTexFromHandle(entry.second), GrTexFromHandle(env->sky.black))
        << std::string(entry.first.begin(), entry.first.end());
}

TEST_F(EnvSkyTest, SunFollowsItsSizeAndTexture) {
  Make(0);
  Name(&env->current.sunTexture, u"sun");
  env->current.sunSize = 0.5f;
  Advance({{-1, 1}});
  ASSERT_TRUE(env->sky.sun);
  Array<HandleRec*> list(8);
  EnvSkyDraw(env, &list);
  // The dome comes first and the sun second. There is no second dome in the list because this
  // device has no program features.
  EXPECT_EQ(list.Count(), 2u);
  EXPECT_EQ(list[1], env->sky.sun);

  EnvSettings now = env->current;
  now.sunSize = 0;
  env->skyKeys = Keys({{-1, 1}});
  EnvSkyAdvance(env, 0.1f, now);
  EXPECT_EQ(env->sky.sun, nullptr);
  // The name was put into the current settings, which hold no counted reference, so EnvDestroy
  // would not release it.
  EnvNameRelease(env->current.sunTexture);
  env->current.sunTexture = nullptr;
}

// A sun seen before is put back without heap calls.
TEST_F(EnvSkyTest, SunsSeenBeforeAreReused) {
  Make(0);
  Name(&env->current.sunTexture, u"sun");
  env->current.sunSize = 0.5f;
  Advance({{-1, 1}});
  const auto sun = [&] { return env->sky.sun ? GrModelFromHandle(env->sky.sun) : nullptr; };
  // During the call env->current still has the old size, so the sky sees a change. The new size is
  // stored afterwards to make the next call start from it.
  const auto size = [&](float to) {
    EnvSettings now = env->current;
    now.sunSize = to;
    EnvSkyAdvance(env, 0.1f, now);
    env->current.sunSize = to;
  };
  const auto* half = sun();
  size(0.75f);
  const auto* big = sun();
  ASSERT_TRUE(half && big);
  EXPECT_NE(half, big);
  AllocCounter counter;
  for (int round = 0; round < 3; ++round) {
    size(0.5f);
    EXPECT_EQ(sun(), half);
    size(0.75f);
    EXPECT_EQ(sun(), big);
  }
  EXPECT_EQ(counter.Stop().allocs, 0u);
  EnvNameRelease(env->current.sunTexture);
  env->current.sunTexture = nullptr;
}

TEST_F(EnvSkyTest, DrawSetsTheHazeScrollAndSecondDome) {
  Make(kPrograms | kProgramForm);
  Name(&env->defaults.s.skyTexture[2], u"sky-a3");
  // Copies the name pointers without taking references; the defaults keep the one that EnvDestroy
  // releases.
  env->current = env->defaults.s;
  env->current.scroll1 = 2;
  env->current.hazeOffset = 0.25f;
  env->current.hazeWidth = 0;
  env->current.skyA = 0.5f;
  Advance({{-1, 1}}, 1.0f);
  // A speed of 2 over one second moves the scroll by 2 / 32 = 0.0625. The constant checked below
  // is that value divided by a full turn, about 0.00995.
  EXPECT_FLOAT_EQ(env->sky.scroll1, 2.0f / 32);
  ASSERT_TRUE(env->sky.third);
  Array<HandleRec*> list(8);
  EnvSkyDraw(env, &list);
  ASSERT_EQ(list.Count(), 2u);
  EXPECT_EQ(list[1], env->sky.dome2);
  const float* haze = Vector("skyHazeScale");
  ASSERT_TRUE(haze);
  // A width of 0 must still give a finite scale, 1e8. The second component is the haze offset with
  // its sign turned.
  EXPECT_EQ(std::vector<float>(haze, haze + 4), (std::vector<float>{1e8f, -0.25f, 0, 0}));
  EXPECT_FLOAT_EQ(Vector("skyCloudScroll1")[0], 2.0f / 32 / (2 * std::numbers::pi_v<float>));
  const GrMatrix* m = GrModelGetTransform(GrModelFromHandle(env->sky.dome2), 0);
  EXPECT_FLOAT_EQ(m->m[0][0], 0.75f);  // (min(0.5, 0.95) + 1) x 0.5
  EXPECT_FLOAT_EQ(m->m[2][2], 0.75f);

  // Changed without another Advance: EnvSkyDraw works out the haze and the second dome's scale
  // from the current settings at each draw.
  env->current.hazeWidth = 0.5f;
  env->current.skyA = 1.0f;
  list.SetCount(0);
  EnvSkyDraw(env, &list);
  EXPECT_FLOAT_EQ(Vector("skyHazeScale")[0], 4.0f);
  // skyA is capped at 0.95 before scaling, so 1 gives 1.95 x 0.5 = 0.975 and the second dome stays
  // smaller than the first.
  EXPECT_FLOAT_EQ(GrModelGetTransform(GrModelFromHandle(env->sky.dome2), 0)->m[0][0], 0.975f);
}

TEST_F(EnvSkyTest, ZeroRadiusAndMissingKeysAreFatal) {
  Make(0);
  env->sky.radius = 0;
  env->skyKeys = Keys({{-1, 1}});
  EXPECT_XQ_ASSERT(EnvSkyAdvance(env, 0.1f, env->current), "EnvSky");
  // The radius is restored so that the second assertion can only come from the empty key list.
  env->sky.radius = ENV_DOME_RADIUS;
  env->skyKeys.SetCount(0);
  EXPECT_XQ_ASSERT(EnvSkyAdvance(env, 0.1f, env->current), "EnvSky");
}

}  // namespace
