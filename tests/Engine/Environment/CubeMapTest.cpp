// Cube map blocks read into samples, and the nearest and global queries.
#include "Engine/Environment/CubeMapApi.h"

#include "Engine/Environment/EnvApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Map/ZnDataApi.h"
#include "support/content/ContentEnv.h"
#include "support/graphics/GrFixture.h"

#include <array>
#include <vector>

namespace {

// Checks how a cube map block becomes a set of samples and how that set is queried by position and
// by kind. Tests build blocks from hand-made samples, import them and compare the handles returned
// with the textures stored in the set. The fixture's one set is released after each test, so a
// test that obtains a set stores it there. A later test drives the same import through the map's
// chunk table, beside the environment and the zones it is linked to.
class CubeMapTest : public GrFixture {
 protected:
  // The set goes before the base fixture is torn down. It is still null in tests that never store
  // one, so the destroy call must accept null.
  void TearDown() override {
    CubeMapDestroy(set);
    GrFixture::TearDown();
  }
  // The vector is exactly as long as the block, so the size passed is the real end of the buffer.
  // The result is not stored in the fixture: the caller must assign it to set to have it
  // destroyed.
  CubeMapSet* Import(const ContentBytes& bytes) {
    std::vector<uint8_t> exact(bytes);
    return CubeMapImport(uint32_t(exact.size()), exact.data(), nullptr);
  }
  static ContentCubeSample Sample(float x, uint32_t flags) {
    const std::array<uint32_t, 6> faces{0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF000000, 0xFFFFFFFF, 0xFF123456};
    return {x, 0, 0, flags, ContentCubeDds(4, faces)};
  }
  CubeMapSet* set = nullptr;
};

TEST_F(CubeMapTest, EmptySetAnswersOneGreyTexture) {
  set = CubeMapCreateEmpty();
  HGrTextureCube a = CubeMapFindAt(set, 0, 0, 0);
  ASSERT_TRUE(a);
  EXPECT_EQ(CubeMapFindAt(set, 100, 5, 7), a);
  EXPECT_EQ(CubeMapGet(set, 1), nullptr);
  EXPECT_EQ(CubeMapGet(nullptr, 1), nullptr);
}

// From x = 0 the samples at -10 and 10 are both 10 away, and the earlier one wins. From x = 11 the
// distances are 21, 1 and 19, so the second wins. Height 1000 adds equally to all three, which
// leaves the tie and its answer unchanged.
TEST_F(CubeMapTest, NearestSampleFirstOfEquals) {
  ContentCube cube;
  cube.samples = {Sample(-10, 0), Sample(10, 0), Sample(30, 0)};
  set = Import(ContentCubeBlock(cube));
  ASSERT_TRUE(set);
  ASSERT_EQ(set->samples.Count(), 3u);
  EXPECT_TRUE(TakeLog().empty());
  EXPECT_EQ(CubeMapFindAt(set, 0, 0, 0), set->samples[0].texture);
  EXPECT_EQ(CubeMapFindAt(set, 11, 0, 0), set->samples[1].texture);
  EXPECT_EQ(CubeMapFindAt(set, 0, 0, 1000), set->samples[0].texture);
  EXPECT_EQ(CubeMapGet(set, 1), nullptr);  // the first is not global
}

TEST_F(CubeMapTest, GlobalCubeIsTheFirstSampleWithItsFlag) {
  ContentCube cube;
  cube.samples = {Sample(0, 1), Sample(5, 1)};
  set = Import(ContentCubeBlock(cube));
  ASSERT_TRUE(set);
  for (uint32_t kind : {0u, 2u}) EXPECT_EQ(CubeMapGet(set, kind), nullptr);
  HGrTextureCube global = CubeMapGet(set, 1);
  ASSERT_TRUE(global);
  HandleClose(global);  // the reference it gave; the sample keeps its own
  EXPECT_EQ(CubeMapFindAt(set, 0, 0, 0), set->samples[0].texture);
}

// Forty bytes of 0x5A cannot be read as a texture, yet the import succeeds: the sample keeps its
// place in the list, its position and a usable texture handle.
TEST_F(CubeMapTest, BadSampleIsWhiteAndLogged) {
  ContentCube cube;
  cube.samples = {Sample(0, 0), {1, 2, 3, 0, ContentBytes(40, 0x5A)}};
  set = Import(ContentCubeBlock(cube));
  ASSERT_TRUE(set);
  ASSERT_EQ(set->samples.Count(), 2u);
  EXPECT_TRUE(set->samples[1].texture);
  EXPECT_EQ(set->samples[1].y, 2.0f);
  bool logged = false;
  for (const std::string& line : TakeLog())
    logged |= line.find("Failed to load cubeMap sample cube texture data.") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(CubeMapTest, MalformedBlocksFail) {
  ContentCube good;
  good.samples = {Sample(0, 0)};
  const ContentBytes whole = ContentCubeBlock(good);
  ContentCube noEnd = good;
  noEnd.end = false;
  ContentCube v1 = good;
  v1.version = 1;
  ContentBytes wrongMagic = whole;
  wrongMagic[0] = 'X';
  // In order: two bytes short, cut to 20 bytes, cut to 7, no end marker, version 1, and a changed
  // first byte. Each import must return null, so there is nothing to destroy.
  const std::vector<ContentBytes> cases = {
      ContentBytes(whole.begin(), whole.end() - 2), ContentBytes(whole.begin(), whole.begin() + 20),
      ContentBytes(whole.begin(), whole.begin() + 7), ContentCubeBlock(noEnd), ContentCubeBlock(v1), wrongMagic};
  for (const ContentBytes& bytes : cases) EXPECT_EQ(Import(bytes), nullptr);
}

// The rectangle is half open: 0 is inside and 10 is outside on both axes, so two rectangles
// sharing an edge never both contain a point on it.
TEST(MapRectContainsPointTest, MinimumEdgesInMaximumOut) {
  struct Case {
    float x, y;
    bool inside;
  };
  const Case cases[] = {{0, 0, true}, {9.99f, 9.99f, true}, {10, 5, false}, {5, 10, false}, {-0.01f, 5, false}};
  for (const Case& c : cases) EXPECT_EQ(MapRectContainsPoint(0, 0, 10, 10, c.x, c.y), c.inside) << c.x << "," << c.y;
}

}  // namespace

namespace {

// The map's chunk table reaches both objects, and the map's forwarders answer from them.
TEST_F(CubeMapTest, ChunkRowsMakeTheMapsObjects) {
  MapState map;
  map.params.bounds = {-3072, -3072, 3072, 3072};
  const MapChunkTypeInfo& env = MapChunkTypeGetInfo(MAP_CHUNK_ENVIRONMENT);
  const MapChunkTypeInfo& cube = MapChunkTypeGetInfo(MAP_CHUNK_CUBEMAP);
  ASSERT_TRUE(env.create && env.import && env.destroy && cube.create && cube.import && cube.destroy);

  // The zones, made earlier in the load order, receive the imported environment.
  const MapChunkTypeInfo& zones = MapChunkTypeGetInfo(MAP_CHUNK_ZONES);
  // The zones must exist before the environment import, which also stores its pointer in them. The
  // bounds run from -3072 to 3072, hence 6144 a side.
  zones.create(6144, 6144, 0, MapDataForm::Bloated, nullptr, &map);
  ASSERT_TRUE(map.zones);
  std::vector<uint8_t> block = ContentEnvBlock(ContentEnv{});
  EXPECT_TRUE(env.import(MapDataForm::Bloated, u"m", 0, 0, uint32_t(block.size()), block.data(), nullptr, nullptr,
                         &map));
  ASSERT_TRUE(map.environment);
  EXPECT_EQ(map.zones->pop.environment, map.environment);
  // Both pointers to the environment must be cleared, or the zones would keep one to a destroyed
  // object.
  env.destroy(MapDataForm::Bloated, &map);
  EXPECT_EQ(map.environment, nullptr);
  EXPECT_EQ(map.zones->pop.environment, nullptr);
  block.pop_back();  // no end
  EXPECT_FALSE(env.import(MapDataForm::Bloated, u"m", 0, 0, uint32_t(block.size()), block.data(), nullptr, nullptr,
                          &map));
  EXPECT_EQ(map.environment, nullptr);
  // Creation without a block also yields an environment, filled with built-in defaults such as a
  // fog end of 15000.
  env.create(6144, 6144, 0, MapDataForm::Bloated, nullptr, &map);
  ASSERT_TRUE(map.environment);
  EXPECT_EQ(map.environment->defaults.s.fogEnd, 15000.0f);
  env.destroy(MapDataForm::Bloated, &map);
  zones.destroy(MapDataForm::Bloated, &map);

  ContentCube forged;
  forged.samples = {Sample(0, 1)};
  std::vector<uint8_t> cubeBlock = ContentCubeBlock(forged);
  ASSERT_TRUE(cube.import(MapDataForm::Bloated, u"m", 0, 0, uint32_t(cubeBlock.size()), cubeBlock.data(), nullptr,
                          nullptr, &map));
  ASSERT_TRUE(map.cubeMaps);
  EXPECT_EQ(map.cubeMaps->samples.Count(), 1u);
  cube.destroy(MapDataForm::Bloated, &map);
  EXPECT_EQ(map.cubeMaps, nullptr);
  EXPECT_EQ(MapGetCubeMapAt(0, 0, 0), nullptr);  // no current map
  EXPECT_EQ(MapGetCubeMap(1), nullptr);
}

}  // namespace
