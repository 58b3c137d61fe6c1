// The environment block read into settings, regions, tags and outlines, and
// the names they share.
#include "Engine/Environment/EnvApi.h"

#include "Engine/Graphics/GrLightInternal.h"
#include "support/content/ContentEnv.h"
#include "support/graphics/GrFixture.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// Builds environment blocks in memory, passes them through EnvImport and checks the resulting
// settings, regions, tags, outlines and name counts. Most tests start from TwoEntries, change a
// few fields, and call the fixture's Import, which serialises the block and remembers the state
// for TearDown. Selection works by index: the defaults and each region hold one index per table,
// in the order clouds, tints, fogs, lights, extra names, skies, waters, winds. Interned names are
// shared across environments, so a state left alive in one test would disturb the counts another
// test expects.
constexpr MapRect kImportArea{-3072, -3072, 3072, 3072};
// Four names, double-zero terminated.
constexpr wchar kImportNames[] = u"water\0Cloud\0sky\0SUN\0";

// Owns the states its tests make. A test that destroys one itself must also take it out of `made`,
// or TearDown destroys it a second time.
class EnvImportTest : public GrFixture {
 protected:
  void TearDown() override {
    for (EnvState* e : made) EnvDestroy(e);
    GrLightTestReset();
    GrFixture::TearDown();
  }
  EnvState* Import(const ContentEnv& env, const MapRect& area = kImportArea) {
    std::vector<uint8_t> exact = ContentEnvBlock(env);  // AddressSanitizer sees a read past the block
    EnvState* e = EnvImport(area, uint32_t(exact.size()), exact.data(), kImportNames);
    // A refused block returns null and is not recorded, so tests can call Import for the failing
    // cases too.
    if (e) made.push_back(e);
    return e;
  }
  std::vector<EnvState*> made;
};

// Two entries a table, entry 1 with recognisable values.
ContentEnv TwoEntries() {
  // The tables already hold an entry 0 before the pushes, so each push becomes entry 1, and an
  // index of 2 is the first one out of range.
  ContentEnv e;
  e.clouds.push_back({64, 32, 2000, 16, 128, 1});
  e.tints.push_back({10, 20, 30, {1, 2, 3}});
  e.fogs.push_back({{4, 5, 6}, 100, 900, -50, 70});
  e.lights.push_back({{7, 8, 9}, 128, {10, 11, 12}, 64});
  // Name fields are indices into kImportNames: 0 water, 1 Cloud, 2 sky, 3 SUN. This one therefore
  // reads back as "SUN", and the 1 that ends the cloud entry as "Cloud".
  e.extraNames.push_back(3);
  ContentEnvSky sky;
  // The first two textures share index 2, which lets a test check that equal names intern to one
  // pointer; CONTENT_ENV_NO_NAME must come back as a null pointer.
  sky.a = 128, sky.textures = {2, 2, CONTENT_ENV_NO_NAME}, sky.sunTexture = 3, sky.hazeWidth = 8;
  sky.scroll1 = 0, sky.scroll2 = 65535, sky.sunSize = 4, sky.hazeOffset = 100;
  e.skies.push_back(sky);
  ContentEnvWater w;
  w.kind = 3, w.flags = 0xFF, w.params = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  w.colorA = {1, 2, 3, 4}, w.colorB = {5, 6, 7, 8}, w.textureA = 0;
  e.waters.push_back(w);
  e.winds.push_back({64, 65, 128, 2});
  return e;
}

TEST_F(EnvImportTest, DefaultSelectionConvertsEveryGroupExactly) {
  ContentEnv block = TwoEntries();
  // Selects entry 1 in all eight tables, so every value checked below comes from TwoEntries and
  // not from entry 0.
  block.defaults = {1, 1, 1, 1, 1, 1, 1, 1};
  block.sunAngle = 32;
  const EnvState* env = Import(block);
  ASSERT_TRUE(env);
  const EnvSettings& s = env->defaults.s;
  EXPECT_EQ(s.groups, 0xFFFFFFFFu);
  // Byte fractions are in 256ths: 64 gives 0.25. The cloud scale is offset by 1 instead, so 16
  // gives 0.9375 + 1 = 1.9375.
  EXPECT_EQ(s.cloudOpacity, 64 * 0.00390625f);
  EXPECT_EQ(s.cloudAltitude, 2000.0f);
  EXPECT_EQ(s.cloudScale, 16 * 0.05859375f + 1);
  EXPECT_EQ(std::u16string(s.cloudTexture), u"Cloud");
  EXPECT_EQ(s.tintColor[2], 3);
  EXPECT_EQ(s.fogEnd, 900.0f);
  EXPECT_EQ(s.range2Start, -50.0f);
  EXPECT_EQ(s.sunColor[0], 10);
  EXPECT_EQ(s.sunIntensity, 0.25f);
  // Angles are stored in 256ths of a full turn, so 32 is an eighth of a turn, about 0.785 radians.
  EXPECT_EQ(s.sunAngle, 32 * 0.024543693f);
  EXPECT_EQ(std::u16string(s.extraName), u"SUN");
  EXPECT_EQ(s.skyTexture[0], s.skyTexture[1]);  // one interned name
  EXPECT_EQ(s.skyTexture[2], nullptr);
  // Scroll speeds map an unsigned 16-bit value to -1 up to just below 1: 0 gives -1 and 65535
  // gives about 0.99997.
  EXPECT_EQ(s.scroll1, -1.0f);
  EXPECT_EQ(s.scroll2, 65535 * 3.0517578e-05f - 1);
  EXPECT_EQ(s.hazeOffset, 0.0f);  // the 15-byte form
  EXPECT_EQ(s.waterKind, 3u);
  // The block stores 0xFF, but only the low three bits are kept.
  EXPECT_EQ(s.waterFlags, 7u);
  EXPECT_EQ(s.water[9], 10.0f);
  EXPECT_EQ(s.waterColorB[3], 8);
  EXPECT_EQ(std::u16string(s.waterTextureA), u"water");
  EXPECT_EQ(s.windAzimuth, 64 * 0.024543693f);
  // 64 would be exactly a quarter turn. 65 is the first step above it, about 1.595, and has a full
  // turn taken off, giving about -4.688.
  EXPECT_EQ(s.windElevation, 65 * 0.024543693f - 6.2831855f);  // above pi/2
  EXPECT_LT(s.windElevation, 0.0f);
  EXPECT_EQ(s.windSpeed, 2 * 3.90625f);
  // The current settings already match the defaults after import, before anything has been
  // advanced.
  EXPECT_EQ(env->current.fogEnd, 900.0f);
}

TEST_F(EnvImportTest, LongSkyFormTakesTheHazeOffset) {
  ContentEnv block = TwoEntries();
  // The low half of the version is 16 here, which selects the longer sky record. The same stored
  // 100 that the shorter form ignores now gives 100 / 256 = 0.390625.
  block.version = 0x00010010;
  block.defaults[5] = 1;
  const EnvState* env = Import(block);
  ASSERT_TRUE(env);
  EXPECT_EQ(env->defaults.s.hazeOffset, 100 * 0.00390625f);
  EXPECT_EQ(env->defaults.s.sunSize, 4 * 0.00390625f);
}

TEST_F(EnvImportTest, MalformedBlocksFail) {
  // `change` edits the description before it is serialised, `bytes` edits the serialised block
  // afterwards. A case leaves the one it does not need null.
  struct Case {
    const char* name;
    std::function<void(ContentEnv&)> change;
    std::function<void(ContentBytes&)> bytes;
  };
  const std::vector<Case> cases = {
      {"wrong magic", [](ContentEnv& e) { e.magic = 0x92991031; }, nullptr},
      {"low version half 15", [](ContentEnv& e) { e.version = 0x0001000F; }, nullptr},
      {"no end", [](ContentEnv& e) { e.end = false; }, nullptr},
      {"table index at its count", [](ContentEnv& e) { e.defaults[2] = 2; }, nullptr},
      {"region index at its count",
       [](ContentEnv& e) { e.regions.push_back({{0, 0, 0, 0, 0, 0, 0, 2}, 0, 0, 0, 10}); }, nullptr},
      {"water kind 4",
       [](ContentEnv& e) {
         // Kind 3 imports correctly in the conversion test, so 4 is the nearest refused value. The
         // defaults select entry 1 so that the altered entry is in use.
         e.waters[1].kind = 4;
         e.defaults[6] = 1;
       },
       nullptr},
      {"name beyond the list",
       [](ContentEnv& e) {
         // The list has four names, 0 to 3, so 4 is the first index beyond it.
         e.extraNames[1] = 4;
         e.defaults[4] = 1;
       },
       nullptr},
      {"tag of no region", [](ContentEnv& e) { e.tags.push_back({7, 1, 0}); }, nullptr},
      {"outline of no region", [](ContentEnv& e) { e.outlines.push_back({1, {{0, 0}, {1, 0}, {0, 1}}}); },
       nullptr},
      {"short header", nullptr, [](ContentBytes& b) { b.resize(7); }},
      {"cut in a table", nullptr, [](ContentBytes& b) { b.resize(20); }},
      {"cut in the regions", nullptr, [](ContentBytes& b) { b.resize(b.size() - 10); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContentEnv block = TwoEntries();
    // One valid region, index 0, goes in before the change. The tag for region 7 and the outline
    // for region 1 then fail because of their index, not because there are no regions at all.
    block.regions.push_back({{1, 1, 1, 1, 1, 1, 1, 1}, 0, 0, 10, 20});
    if (c.change) c.change(block);
    ContentBytes bytes = ContentEnvBlock(block);
    if (c.bytes) c.bytes(bytes);
    std::vector<uint8_t> exact(bytes);
    EnvState* env = EnvImport(kImportArea, uint32_t(exact.size()), exact.data(), kImportNames);
    EXPECT_EQ(env, nullptr);
    EnvDestroy(env);
    // Nothing interned by the refused block stays.
    EXPECT_EQ(EnvNameCount(u"water"), 0u);
    // The count ignores case: this asks about the name the block spells "Cloud".
    EXPECT_EQ(EnvNameCount(u"cloud"), 0u);
  }
}

TEST_F(EnvImportTest, RegionsStartFromTheDefaultsAndSetOnlyTheirGroups) {
  ContentEnv block = TwoEntries();
  block.defaults = {1, 0, 1, 0, 0, 0, 0, 0};
  block.sunAngle = 10;
  block.regions.push_back({{}, 100, -200, 3, 5});
  // A nonzero index marks its group as set. Positions 2 and 5 are nonzero, giving fog and sky; the
  // all-zero region above gets no groups.
  block.regions.push_back({{0, 0, 1, 0, 0, 1, 0, 0}, 0, 0, 0, 0});
  const EnvState* env = Import(block);
  ASSERT_TRUE(env);
  ASSERT_EQ(env->regions.Count(), 2u);
  const EnvRegion& zero = *env->regions[0];
  EXPECT_EQ(zero.s.groups, 0u);
  EXPECT_EQ(zero.s.centreX, 100.0f);
  EXPECT_EQ(zero.s.centreY, -200.0f);
  // Radii are kept squared: 3 becomes 9 and 5 becomes 25.
  EXPECT_EQ(zero.s.innerSq, 9.0f);
  EXPECT_EQ(zero.s.outerSq, 25.0f);
  EXPECT_EQ(zero.s.sunAngle, env->defaults.s.sunAngle);
  EXPECT_EQ(zero.s.cloudTexture, nullptr);  // its entry 0, not the default's entry 1
  EXPECT_EQ(zero.index, 0);
  EXPECT_EQ(env->regions[1]->s.groups, uint32_t(ENV_GROUP_FOG | ENV_GROUP_SKY));
  EXPECT_EQ(env->regions[1]->index, 1);
}

TEST_F(EnvImportTest, TagsAttachToRegionsOrTheDefaults) {
  ContentEnv block = TwoEntries();
  block.regions.push_back({});
  // Each tag is number, region, flags. Region 0xFFFF attaches the tag to the defaults and is
  // stored as -1.
  block.tags = {{5, 0xFFFF, 0}, {9, 0, 1}};
  const EnvState* env = Import(block);
  ASSERT_TRUE(env);
  ASSERT_TRUE(env->defaults.tag);
  EXPECT_EQ(env->defaults.tag->number, 5u);
  EXPECT_EQ(env->defaults.tag->region, -1);
  ASSERT_TRUE(env->regions[0]->tag);
  EXPECT_EQ(env->regions[0]->tag->flags, 1u);
}

TEST_F(EnvImportTest, OutlineSetsCentreAndOuterRadiusKeepingTheInner) {
  ContentEnv block = TwoEntries();
  block.regions.push_back({{}, 5000, 5000, 7, 9});
  // The corners span 4 by 2, so the centre moves to (2, 1), and each corner lies 4 + 1 = 5 away,
  // squared. The inner radius stays 7 x 7 = 49 although it now exceeds the outer one.
  block.outlines.push_back({0, {{0, 0}, {4, 0}, {4, 2}, {0, 2}}});
  const EnvState* env = Import(block);
  ASSERT_TRUE(env);
  const EnvRegion& r = *env->regions[0];
  EXPECT_EQ(r.outline.Count(), 4u);
  EXPECT_EQ(r.s.centreX, 2.0f);
  EXPECT_EQ(r.s.centreY, 1.0f);
  EXPECT_EQ(r.s.outerSq, 5.0f);
  EXPECT_EQ(r.s.innerSq, 49.0f);
}

TEST_F(EnvImportTest, EmptyOutlineChunkEqualsNone) {
  ContentEnv without = TwoEntries();
  without.regions.push_back({{1, 1, 1, 1, 1, 1, 1, 1}, 10, 20, 3, 4});
  ContentEnv with = without;
  with.outlineChunk = true;
  const EnvState* a = Import(without);
  const EnvState* b = Import(with);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->regions[0]->s.centreX, b->regions[0]->s.centreX);
  EXPECT_EQ(a->regions[0]->s.outerSq, b->regions[0]->s.outerSq);
  EXPECT_EQ(a->regions[0]->s.fogEnd, b->regions[0]->s.fogEnd);
  EXPECT_TRUE(b->regions[0]->outline.IsEmpty());
}

TEST_F(EnvImportTest, AreaBeyondThePartitionLimitFails) {
  const float cell = 16 * 96;
  // `tooWide` is one cell over the limit. It is tried on each axis with a single cell on the
  // other, so both axes must be checked separately.
  const float fits = 256 * cell, tooWide = (PARTITION_MAX_CELLS + 1) * cell;
  EXPECT_TRUE(Import(TwoEntries(), {0, 0, fits, fits}));
  EXPECT_EQ(Import(TwoEntries(), {0, 0, tooWide, cell}), nullptr);
  EXPECT_EQ(Import(TwoEntries(), {0, 0, cell, tooWide}), nullptr);
  EXPECT_EQ(EnvCreateDefault({0, 0, tooWide, cell}), nullptr);
}

TEST_F(EnvImportTest, MapWithoutTheChunkGetsTheBuiltInDefaults) {
  EnvState* env = EnvCreateDefault(kImportArea);
  ASSERT_TRUE(env);
  made.push_back(env);
  const EnvSettings& s = env->defaults.s;
  EXPECT_EQ(s.fogStart, 5000.0f);
  EXPECT_EQ(s.fogEnd, 15000.0f);
  EXPECT_EQ(s.windSpeed, 0.0f);
  EXPECT_EQ(s.cloudTexture, nullptr);
  EXPECT_EQ(s.waterTextureA, nullptr);
  EXPECT_EQ(s.sunTexture, nullptr);
  EXPECT_EQ(env->current.fogEnd, 15000.0f);
}

TEST_F(EnvImportTest, NamesAreSharedAndCountedBySettingsRecords) {
  ContentEnv block = TwoEntries();
  block.defaults[0] = 1;  // "Cloud"
  block.regions.push_back({{1, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0, 1});
  EnvState* a = Import(block);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->defaults.s.cloudTexture, a->regions[0]->s.cloudTexture);
  // One reference for the defaults and one for the region. The current settings name the texture
  // too but hold no reference of their own, so they add nothing.
  EXPECT_EQ(EnvNameCount(u"CLOUD"), 2u);
  EnvState* b = Import(block);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->defaults.s.cloudTexture, a->defaults.s.cloudTexture);
  EXPECT_EQ(EnvNameCount(u"cloud"), 4u);
  EnvDestroy(a);
  // `a` was first in the list and is already destroyed; leaving it there would make TearDown
  // destroy it again.
  made.erase(made.begin());
  EXPECT_EQ(EnvNameCount(u"cloud"), 2u);
  EnvDestroy(b);
  made.clear();
  EXPECT_EQ(EnvNameCount(u"cloud"), 0u);
  // Freed at 0: a new intern makes a new entry.
  const wchar* again = EnvNameIntern(u"Cloud");
  EXPECT_EQ(EnvNameCount(u"cloud"), 1u);
  EnvNameRelease(again);
}

}  // namespace
