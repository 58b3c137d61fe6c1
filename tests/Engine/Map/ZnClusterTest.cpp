// Groundcover clusters: atlas packing and building with its placeholders,
// the combined model of a block, the material forms by device features and
// validation (capture back end), the distance fade, the light transform and
// the wind constant.
#include "Engine/Graphics/GrGeoInternal.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrMatInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTexInternal.h"
#include "Engine/Map/ZnDrawApi.h"
#include "Engine/Model/MdlServicesApi.h"
#include "gfxprograms/GfxPrograms.h"
#include "support/LogLines.h"
#include "support/fixtures/ZnSceneFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// Checks groundcover clusters from atlas packing up to the sent wind constant. The packing tests
// call ZnAtlasPack and ZnAtlasSizeClamp on plain lists of sizes and need no device. The fixture
// tests build a map with BuildLevel0, let Show run the update that gives clusters their models,
// and then read the map, the models and the device's vectors back. Device features, chunk lights
// and geometry flags therefore have to be in place before the step that reads them. The fixture
// holds one set at a time, so pointers into its map end with the next BuildLevel0.
constexpr uint32_t kZncPrograms = 0x8000 | 0x800000, kZncProgramForm = 0x200;
constexpr float kZncBounds[4] = {0, 0, 6144, 6144};
// Size codes of the level-0 table: 64 x 64, 32 x 16, 1024 x 512.
constexpr uint8_t kZncCode64 = 6, kZncCode32x16 = 3, kZncCode1024 = 13;

// Sizes and places are flat lists of pairs: texture i has its width or x at 2 * i and its height
// or y at 2 * i + 1.
struct ZncPacked {
  bool fits;
  uint32_t atlas[2];
  std::vector<uint32_t> places;
};

ZncPacked ZncPack(const std::vector<uint32_t>& sizes) {
  ZncPacked p{};
  // The filler 99 shows up a slot that was never written: it is no multiple of any slot width from
  // 8 to 512, so the grid check in ZncExpectDisjoint fails on it.
  p.places.assign(sizes.size(), 99);
  p.fits = ZnAtlasPack(uint32_t(sizes.size() / 2), sizes.data(), p.places.data(), p.atlas);
  return p;
}

std::vector<uint32_t> ZncRepeat(uint32_t n, uint32_t w, uint32_t h) {
  std::vector<uint32_t> s;
  for (uint32_t i = 0; i < n; ++i) s.insert(s.end(), {w, h});
  return s;
}

// Every slot inside the atlas, on its own size's grid, and no two overlapping.
void ZncExpectDisjoint(const std::vector<uint32_t>& sizes, const ZncPacked& p) {
  const size_t n = sizes.size() / 2;
  for (size_t i = 0; i < n; ++i) {
    uint32_t w = sizes[2 * i], h = sizes[2 * i + 1];
    // The caller's size may lie outside the slot range, in which case the packer gives an 8 x 8
    // slot. Clamping the same way here compares the place with the slot really used, so 1024 x 512
    // is checked as 8 x 8.
    ZnAtlasSizeClamp(&w, &h);
    const uint32_t x = p.places[2 * i], y = p.places[2 * i + 1];
    EXPECT_LE(x + w, p.atlas[0]) << i;
    EXPECT_LE(y + h, p.atlas[1]) << i;
    EXPECT_EQ(x % w, 0u) << i;
    EXPECT_EQ(y % h, 0u) << i;
    for (size_t j = 0; j < i; ++j) {
      uint32_t w2 = sizes[2 * j], h2 = sizes[2 * j + 1];
      ZnAtlasSizeClamp(&w2, &h2);
      const uint32_t x2 = p.places[2 * j], y2 = p.places[2 * j + 1];
      // The rectangles are half open, so slots that only touch pass. For x = 0, w = 64 and x2 = 64
      // the test x2 < x + w is 64 < 64, which is false.
      EXPECT_FALSE(x < x2 + w2 && x2 < x + w && y < y2 + h2 && y2 < y + h) << i << " and " << j;
    }
  }
}

TEST(ZnAtlasPackTest, PackingExamples) {
  struct Case {
    const char* name;
    std::vector<uint32_t> sizes;
    uint32_t atlas[2];
    std::vector<uint32_t> places;  // empty: checked for overlaps only
  };
  // Sixteen squares of 512 make a 4 x 4 grid of exactly 2048 x 2048, so this is a full atlas
  // without one texel to spare. The next test adds a single texture to the same set.
  const std::vector<uint32_t> sixteen = ZncRepeat(16, 512, 512);
  const Case cases[] = {
      {"two 64 x 64: the higher index first", {64, 64, 64, 64}, {128, 64}, {64, 0, 0, 0}},
      {"one 32 x 16: its own size", {32, 16}, {32, 16}, {0, 0}},
      {"one 8 x 8: never below class 1", {8, 8}, {16, 8}, {0, 0}},
      {"1024 x 512 takes an 8 x 8 slot", {64, 64, 1024, 512}, {128, 64}, {64, 0, 0, 0}},
      {"mixed classes", {8, 8, 16, 8, 128, 64, 32, 32, 16, 16}, {128, 128}, {}},
      {"sixteen 512 x 512 fill 2048 x 2048", sixteen, {2048, 2048}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ZncPacked p = ZncPack(c.sizes);
    EXPECT_TRUE(p.fits);
    EXPECT_EQ(p.atlas[0], c.atlas[0]);
    EXPECT_EQ(p.atlas[1], c.atlas[1]);
    if (!c.places.empty()) EXPECT_EQ(p.places, c.places);
    ZncExpectDisjoint(c.sizes, p);
  }
}

TEST(ZnAtlasPackTest, MoreThanOneFullAtlasPutsEveryTextureInTheCorner) {
  // Both sets overrun the full atlas: one by a seventeenth large texture, the other by the
  // smallest slot there is. The second shows that no size is small enough to slip in.
  std::vector<uint32_t> seventeen = ZncRepeat(17, 512, 512);
  std::vector<uint32_t> plusSmall = ZncRepeat(16, 512, 512);
  plusSmall.insert(plusSmall.end(), {8, 8});
  for (const std::vector<uint32_t>* sizes : {&seventeen, &plusSmall}) {
    LogLines log;
    const ZncPacked p = ZncPack(*sizes);
    EXPECT_FALSE(p.fits);
    EXPECT_TRUE(log.Has("Maximum groundcover texture budget exceeded"));
    EXPECT_EQ(p.atlas[0], 2048u);
    EXPECT_EQ(p.atlas[1], 2048u);
    // On failure the places are overwritten with zeros and the atlas keeps its full size, so the
    // result is still defined. The slots then overlap, which is why ZncExpectDisjoint is not
    // called here.
    EXPECT_EQ(p.places, std::vector<uint32_t>(sizes->size(), 0u));
  }
}

TEST(ZnAtlasPackTest, RandomSetsWithinTheBudgetNeverOverlap) {
  // The fixed seed gives the same sets on each run, so a failing round can be repeated.
  std::mt19937 rng(169);
  uint32_t packed = 0;
  for (int round = 0; round < 200; ++round) {
    std::vector<uint32_t> sizes;
    const uint32_t n = 1 + rng() % 24;
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t code = rng() % 16;
      // A size code grows the width first and then the height. Code 3 gives 8 << 2 by 8 << 1,
      // which is 32 x 16, and code 6 gives 64 x 64. Codes 13 to 15 go beyond 512 and so also
      // exercise the 8 x 8 fallback.
      sizes.insert(sizes.end(), {8u << ((code + 1) / 2), 8u << (code / 2)});
    }
    const ZncPacked p = ZncPack(sizes);
    // A random set may be over the budget. Its places are all zero then and would count as
    // overlaps, so the round is left out.
    if (!p.fits) continue;
    ++packed;
    ZncExpectDisjoint(sizes, p);
    if (HasFailure()) return;
  }
  // Guards against a test that passes by skipping: more than half of the 200 rounds must have been
  // packed and checked.
  EXPECT_GT(packed, 100u);
}

TEST(ZnAtlasPackTest, SizeClampKeepsOnlyTheSlotRange) {
  struct Case {
    uint32_t w, h, outW, outH;
  };
  // A size survives if both sides are powers of two from 8 to 512 and the width equals the height
  // or is twice it. Otherwise both sides become 8, even if just one is at fault: 16 x 32 is taller
  // than wide, 64 x 16 is four to one, and 24 is no power of two.
  const Case cases[] = {{512, 512, 512, 512}, {64, 32, 64, 32}, {8, 8, 8, 8},     {1024, 512, 8, 8},
                        {16, 32, 8, 8},       {64, 16, 8, 8},   {4, 4, 8, 8},     {24, 16, 8, 8},
                        {0, 0, 8, 8}};
  for (const Case& c : cases) {
    uint32_t w = c.w, h = c.h;
    ZnAtlasSizeClamp(&w, &h);
    EXPECT_EQ(w, c.outW) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.outH) << c.w << "x" << c.h;
  }
}

TEST(ZnProgramsTest, CheckedInFileIsWhatTheToolWrites) { EXPECT_EQ(GfxProgramStale("zones", "."), ""); }

// A valid cluster model: one geoset, a culling-off stage material over texture 0.
ContentModel ZncPlant(const char16_t* texture) {
  ContentModel m = ContentModelTriangle();
  m.stageMaterials[0].flags = 0x01;
  m.stageMaterials[0].stages[0].operation = 4;
  m.stageMaterials[0].stages[0].flags = 0;
  m.textureNames = {texture};
  return m;
}

// Holds the unpack budget at 0 while a test runs. The budget is set through a free function and
// not on an object of the fixture, so TearDown puts it back to 1 before the base class cleans up.
class ZnClusterTest : public ZnSceneFixture {
 protected:
  void SetUp() override {
    ZnSceneFixture::SetUp();
    GrTextureSetUnpackBudget(0);
  }
  void TearDown() override {
    GrTextureSetUnpackBudget(1);
    ZnSceneFixture::TearDown();
  }

  // One level-0 entry of the names (each with its size code) over a zone of
  // the rectangle; names not in `codes` stay out of the level-0 table.
  void BuildLevel0(const std::vector<std::u16string>& names, const std::vector<std::pair<uint32_t, uint8_t>>& codes,
                   const float zone[4], uint32_t mapFlags = 0) {
    MakeCurrentTerrain(kZncBounds);
    ContentZones z;
    ContentZnDef def;
    def.entries.push_back(ZnTestEntry(5, 4, 1, names));
    z.defs.push_back(def);
    z.level0 = codes;
    z.zones.push_back(ZnTestZone(1, 3, 0, zone[0], zone[1], zone[2], zone[3]));
    // Tests that loop over cases call this repeatedly. The former set goes first, and with it the
    // map, its clusters and any pointer a test still holds into them.
    if (set) ZnDestroy(set);
    const ContentBytes bytes = ContentZonesBloated(z);
    const std::u16string pool = ContentZonesNamePool(z);
    set = ZnImport(kZncBounds, mapFlags, uint32_t(bytes.size()), bytes.data(), pool.data(), uint32_t(pool.size()));
    // A fatal failure here returns from this helper and not from the calling test.
    ASSERT_NE(set, nullptr);
    ZnSetTerrain(set, terrain);
  }
  // Needs a set from BuildLevel0. The tests look for cluster models after this update, as it is
  // the step that builds them.
  void Show(float x, float y) { ZnUpdate(set, {x, y, -300}, {x, y + 100, -100}); }

  ZnCluster* ClusterAt(int32_t x, int32_t y) {
    // Takes the level-0 cell where a block of 4 x 4 cells starts. The pointer leads into the map's
    // own array and ends with the set.
    return &set->map.clusters[ZnLevelClusterIndex(&set->map.levels[0], x, y)];
  }
  // The block's instances in build order.
  std::vector<ZnInstance> BlockInstances(int32_t x0, int32_t y0, bool drawableOnly) {
    // Walks the 16 cells row by row. The order matters: the block model test pairs instance i of
    // this list with vertices 4 * i onwards of the combined geometry. Cluster index 0 marks an
    // instance whose model has no level-0 entry.
    std::vector<ZnInstance> out;
    for (int32_t y = y0; y < y0 + 4; ++y)
      for (int32_t x = x0; x < x0 + 4; ++x)
        for (const ZnInstance& r : Cell(0, x, y))
          if (!drawableOnly || r.cluster != 0) out.push_back(r);
    return out;
  }
  // The cluster of a zone of one block, built.
  ZnCluster* OneBuiltCluster() {
    // With cells of 96 the zone spans cells 16 to 19 on both axes, which is exactly one block of 4
    // x 4. The result is null if nothing was built, so callers test it first.
    const float zone[4] = {1536, 1536, 1920, 1920};
    BuildLevel0({u"card"}, {{0, kZncCode64}}, zone);
    Show(1700, 1700);
    ZnCluster* c = nullptr;
    for (ZnCluster& k : set->map.clusters)
      if (k.model) c = &k;
    return c;
  }
  static const CIGrMaterialState* StateOf(HandleRec* material) {
    // The state's address is what matters to some tests: two materials with the same pointer share
    // one state.
    return GrMaterialFromHandle(material)->state;
  }
  uint32_t Validations() const {
    uint32_t n = 0;
    // Adds 1 for each matching record. The count runs over what the capture holds, so a test
    // clears the capture before the part it wants to measure.
    for (const GrTypedRecord& r : capture->Records()) n += r.type == GR_CMD_VALIDATE_MATERIAL;
    return n;
  }
  const float* Vector(const char* name) const {
    const CIGrDevice* d = GrDeviceFromHandle(device_);
    const uint32_t id = GrMatConstGetId(name);
    // An id can exist before the device has a vector for it, so one beyond the array gives null
    // instead of a read past the end. Callers check for null before they index.
    return id < d->vectors.Count() ? d->vectors[id].v : nullptr;
  }
};

TEST_F(ZnClusterTest, AtlasGivesPlaceholdersAndMendsOversizedTextures) {
  const std::u16string plant = PutModel(ZncPlant(u"grass.dds"), 0x8C0), huge = PutModel(ZncPlant(u"huge.dds"), 0x8C1);
  const float zone[4] = {0, 0, 96, 96};
  LogLines log;
  BuildLevel0({plant, u"missing-plant", huge}, {{0, kZncCode64}, {1, kZncCode32x16}, {2, kZncCode1024}}, zone);
  const ZnMap& m = set->map;
  // Record 0 is the empty one that index 0 refers to, so the three names of the entry take records
  // 1 to 3 in their order.
  ASSERT_EQ(m.geometry.Count(), 4u);
  EXPECT_EQ(m.geometry[0].geoset, nullptr);
  // Placeholder quad and flags 0 for the model without geometry.
  const ZnClusterGeometry& missing = m.geometry[2];
  ASSERT_NE(missing.geoset, nullptr);
  EXPECT_EQ(GrGeosetGetVertexCount(missing.geoset), 4u);
  EXPECT_EQ(GrGeosetGetIndexCount(missing.geoset), 6u);
  EXPECT_EQ(missing.flags, 0u);
  EXPECT_NE(m.geometry[1].flags & MODEL_CLUSTER_TEXTURED, 0u);
  // One line names the oversized model; its slot is 8 x 8.
  const std::vector<std::string> lines = log.Lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("beyond the atlas slots") != std::string::npos; }),
            1);
  // Textures: the plant's (64 x 64), the huge one's (8 x 8), the white placeholder (32 x 16).
  EXPECT_EQ(m.atlasSize[0], 128u);
  EXPECT_EQ(m.atlasSize[1], 64u);
  const float aw = 128, ah = 64;
  struct Slot {
    uint32_t record, w, h;
  };
  // The third slot is 8 x 8 although its size code says 1024 x 512, because that size does not
  // survive the clamp.
  const Slot slots[] = {{1, 64, 64}, {2, 32, 16}, {3, 8, 8}};
  std::vector<uint32_t> sizes, places;
  for (const Slot& s : slots) {
    const ZnClusterGeometry& g = m.geometry[s.record];
    // Scales are slot size over atlas size. The plant has u[0] = 64 / 128 = 0.5 and v[1] = 64 / 64
    // = 1, the placeholder 32 / 128 = 0.25 and 16 / 64 = 0.25. The zero cross terms below mean
    // that a texture is not turned in its slot.
    EXPECT_FLOAT_EQ(g.u[0] * aw, float(s.w)) << s.record;
    EXPECT_FLOAT_EQ(g.v[1] * ah, float(s.h)) << s.record;
    EXPECT_EQ(g.u[1], 0.0f);
    EXPECT_EQ(g.v[0], 0.0f);
    sizes.insert(sizes.end(), {s.w, s.h});
    // The third elements are the slot's offset as a fraction of the atlas. Both atlas sides are
    // powers of two, so multiplying back gives whole texels and the cast loses nothing.
    places.insert(places.end(), {uint32_t(g.u[2] * aw), uint32_t(g.v[2] * ah)});
  }
  ZncExpectDisjoint(sizes, ZncPacked{true, {128, 64}, places});

  // The atlas: white DXT3 blocks in the placeholder's and the mended slot,
  // nothing outside the three slots.
  auto* data = static_cast<CIGrTexture2dData*>(GrTexFromHandle(m.atlas)->data);
  ASSERT_NE(data->pixels, nullptr);
  EXPECT_EQ(data->GetFormat(), PIXEL_DXT3);
  const auto* texels = static_cast<const uint8_t*>(data->pixels[0]);
  const uint8_t white[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
  for (uint32_t by = 0; by < 64 / 4; ++by)
    for (uint32_t bx = 0; bx < 128 / 4; ++bx) {
      // A DXT3 block covers 4 x 4 texels in 16 bytes, so a row of the 128-wide atlas has 32
      // blocks. Block (1, 2) starts at byte 16 * (2 * 32 + 1) = 1040.
      const uint8_t* block = texels + 16 * (by * 32 + bx);
      // Stays -1 outside all slots. Slot 0 holds the plant's own texture, and its blocks are not
      // compared with anything below.
      int inside = -1;
      for (int s = 0; s < 3; ++s)
        if (bx * 4 >= places[2 * s] && bx * 4 < places[2 * s] + sizes[2 * s] && by * 4 >= places[2 * s + 1] &&
            by * 4 < places[2 * s + 1] + sizes[2 * s + 1])
          inside = s;
      if (inside == 1 || inside == 2) {
        EXPECT_EQ(std::memcmp(block, white, 16), 0) << bx << "," << by;
      } else if (inside < 0) {
        EXPECT_EQ(std::count(block, block + 16, 0), 16) << bx << "," << by;
      }
    }
}

TEST_F(ZnClusterTest, BlockModelPlacesEachInstanceByItsFrame) {
  // Without program features the clusters get the plain material, which is why their flags are
  // expected to be 0 further down.
  SetFeatures(0);
  // Instances of "stray" (not in the level-0 table) have index 0 and stay out.
  const float zone[4] = {1536, 1536, 2304, 2304};
  BuildLevel0({u"card", u"stray"}, {{0, kZncCode64}}, zone);
  Show(2000, 2000);
  uint32_t built = 0, strays = 0;
  // The window is a half-open rectangle in level-0 cells, walked in steps of one block, which is 4
  // cells or 384 units.
  const int32_t* w = set->map.levels[0].window;
  for (int32_t y = w[1]; y < w[3]; y += 4)
    for (int32_t x = w[0]; x < w[2]; x += 4) {
      SCOPED_TRACE(testing::Message() << "block " << x << "," << y);
      ZnCluster* c = ClusterAt(x, y);
      const std::vector<ZnInstance> all = BlockInstances(x, y, false), drawn = BlockInstances(x, y, true);
      strays += uint32_t(all.size() - drawn.size());
      // A block whose instances are all strays counts as empty and must have no model at all.
      if (drawn.empty()) {
        EXPECT_EQ(c->model, nullptr);
        continue;
      }
      ++built;
      ASSERT_NE(c->model, nullptr);
      const CIGrModel* model = GrModelFromHandle(c->model);
      EXPECT_EQ(model->layer, ZN_CLUSTER_LAYER);
      EXPECT_EQ(model->parts[0].color, 0xFFFFFFFFu);
      EXPECT_EQ(c->alpha, 255);
      EXPECT_EQ(c->flags, 0);
      // The centre is the block's first cell times 96 plus half of 384. A block at cell 16 has 16
      // * 96 + 192 = 1728.
      EXPECT_EQ(c->centre[0], float(x) * 96 + 192);
      EXPECT_EQ(c->centre[1], float(y) * 96 + 192);
      float sum = 0;
      for (const ZnInstance& r : drawn) sum += r.position.z;
      // The mean is taken over the drawn instances; strays must not pull it.
      EXPECT_FLOAT_EQ(c->height, sum / float(drawn.size()));
      // The placeholder card's corner (-4, 0, 0) lands at P - 4 (-R.x, -F.x, -U.x).
      const CIGrGeosetData* g = model->parts[0].geoset->data;
      // The card has no model file behind it, so each instance adds the four vertices of the
      // placeholder quad.
      ASSERT_EQ(g->vertexCount, 4 * drawn.size());
      const uint32_t stride = g->vertexSize;
      for (size_t i = 0; i < drawn.size(); ++i) {
        const ZnInstance& r = drawn[i];
        // The instance is read as a forward and an up axis, and the cross product supplies the
        // third, the R of the formula above. Swapping the operands would flip its sign and mirror
        // the expected corners.
        const Vec3 s = Vec3Cross(r.forward, r.up);
        float p[3];
        // Vertices are raw bytes with a stride that depends on the format. The position is the
        // first three floats, copied out so that no alignment is assumed.
        std::memcpy(p, g->vertices.Data() + 4 * i * stride, sizeof(p));
        EXPECT_NEAR(p[0], r.position.x + 4 * s.x, 1e-3) << i;
        EXPECT_NEAR(p[1], r.position.y + 4 * r.forward.x, 1e-3) << i;
        EXPECT_NEAR(p[2], r.position.z + 4 * r.up.x, 1e-3) << i;
        // Corner (4, 0, -8): the third rows' columns give -8 x (-z terms).
        std::memcpy(p, g->vertices.Data() + (4 * i + 2) * stride, sizeof(p));
        EXPECT_NEAR(p[0], r.position.x - 4 * s.x + 8 * s.z, 1e-3) << i;
        EXPECT_NEAR(p[1], r.position.y - 4 * r.forward.x + 8 * r.forward.z, 1e-3) << i;
        EXPECT_NEAR(p[2], r.position.z - 4 * r.up.x + 8 * r.up.z, 1e-3) << i;
      }
      if (HasFailure()) return;
    }
  // Blocks without instances pass the loop trivially. These two counts prove that it met real
  // models and real strays.
  EXPECT_GT(built, 0u);
  EXPECT_GT(strays, 0u);
  // The scratch list was used and is kept for the next block.
  EXPECT_GT(ZnClusterScratch().Capacity(), 0u);
  ZnDestroy(set);
  // BuildLevel0 destroys any set that is not null, so the pointer must not outlive the call above.
  set = nullptr;
  EXPECT_EQ(ZnClusterScratch().Capacity(), 0u);
}

TEST_F(ZnClusterTest, PlaceGivesCentreMeanHeightAndLightTileOrigin) {
  BuildLevel0({u"card"}, {{0, kZncCode64}}, kZncBounds);
  // For the block at cell 36 the centre is 36 * 96 + 192 = 3648 and the height is the sum over the
  // count, -300 / 3 = -100. The light origin is the negated lower corner of the chunk. A chunk is
  // 32 cells or 3072 units, so cell 36 lies in the second one and gives -3072, while cell 28 is
  // still in the first and gives 0.
  struct Case {
    int32_t x, y;
    float sum;
    uint32_t count;
    float centre[2], height, origin[2];
  };
  // Bounds of 64 x 64 level-0 cells: first column 0, end row 64.
  const Case cases[] = {
      {36, 36, -300, 3, {3648, 3648}, -100, {-3072, -3072}},
      {4, 56, -50, 1, {576, 5568}, -50, {0, -3072}},
      {4, 28, -10, 4, {576, 2880}, -2.5f, {0, 0}},
      {60, 0, 0, 2, {5952, 192}, 0, {-3072, 0}},
  };
  for (const Case& c : cases) {
    ZnCluster cluster{};
    const int32_t block[4] = {c.x, c.y, c.x + 4, c.y + 4};
    ZnClusterPlace(&set->map, block, c.sum, c.count, &cluster);
    EXPECT_EQ(cluster.centre[0], c.centre[0]) << c.x << "," << c.y;
    EXPECT_EQ(cluster.centre[1], c.centre[1]) << c.x << "," << c.y;
    EXPECT_EQ(cluster.height, c.height) << c.x << "," << c.y;
    EXPECT_EQ(cluster.lightOrigin[0], c.origin[0]) << c.x << "," << c.y;
    EXPECT_EQ(cluster.lightOrigin[1], c.origin[1]) << c.x << "," << c.y;
  }
}

TEST_F(ZnClusterTest, MaterialFollowsFeaturesLightAndValidation) {
  struct Case {
    const char* name;
    uint32_t features;
    bool light, variant, bright, refuse;
    GrStateForm form;
    uint8_t flags;
    bool vertexProgram;
    uint32_t validations;
  };
  // The light decides first: without it the plain form is used and nothing is validated, even if
  // the device offers the program form. With it, the program form is tried once and falls back to
  // plain when the device refuses.
  const Case cases[] = {
      {"description", kZncPrograms, true, false, false, false, GR_FORM_FILE, ZN_CLUSTER_LIT, false, 0},
      {"description, swaying", kZncPrograms, true, true, false, false, GR_FORM_FILE,
       ZN_CLUSTER_LIT | ZN_CLUSTER_VARIANT, false, 0},
      {"description without light: plain", kZncPrograms, false, true, false, false, GR_FORM_SIMPLE, 0, false, 0},
      {"no program features: plain", 0x8000, true, true, false, false, GR_FORM_SIMPLE, 0, false, 0},
      {"programs", kZncPrograms | kZncProgramForm, true, false, false, false, GR_FORM_PROGRAMS, ZN_CLUSTER_LIT,
       false, 1},
      {"programs, swaying", kZncPrograms | kZncProgramForm, true, true, true, false, GR_FORM_PROGRAMS,
       ZN_CLUSTER_LIT | ZN_CLUSTER_VARIANT, true, 1},
      {"programs refused: plain", kZncPrograms | kZncProgramForm, true, true, false, true, GR_FORM_SIMPLE, 0, false,
       1},
      {"program form without light: plain", kZncPrograms | kZncProgramForm, false, false, false, false,
       GR_FORM_SIMPLE, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The verdict on the program form is kept in the map. A fresh map for each case stops one
    // refusal from deciding the cases after it.
    BuildLevel0({u"card"}, {{0, kZncCode64}}, kZncBounds, c.bright ? ZN_MAP_FLAG_BRIGHT : 0);
    SetFeatures(c.features);
    capture->ScriptAnswer(GR_CMD_VALIDATE_MATERIAL, c.refuse ? GR_DDI_NO_DEVICE : GR_DDI_OK);
    // Clearing after the map is built leaves just this case's commands for Validations to count.
    capture->Clear();
    HandleRec* light = c.light ? ZnBlankDxt3(32, 32) : nullptr;
    ZnCluster cluster{};
    // Starting from all bits set shows that the call writes the flags itself, also where the
    // expected value is 0.
    cluster.flags = 0xFF;
    HandleRec* first = ZnClusterMaterial(&set->map, set->map.atlas, light, &cluster, c.variant);
    ASSERT_NE(first, nullptr);
    const CIGrMaterialState* s = StateOf(first);
    EXPECT_EQ(s->form, c.form);
    EXPECT_EQ(cluster.flags, c.flags);
    if (c.form == GR_FORM_PROGRAMS) {
      // The list has one entry in either case. A material that does not sway keeps it null instead
      // of leaving it out.
      ASSERT_EQ(s->secondPrograms.Count(), 1u);
      EXPECT_EQ(s->secondPrograms[0] != nullptr, c.vertexProgram);
    }
    if (c.form == GR_FORM_SIMPLE) {
      EXPECT_EQ(std::vector<uint32_t>(s->codes.begin(), s->codes.end()), std::vector<uint32_t>{7});
    }
    // A second material of the map is never validated again; a refusal
    // closes the program form for the map.
    ZnCluster again{};
    HandleRec* second = ZnClusterMaterial(&set->map, set->map.atlas, light, &again, c.variant);
    EXPECT_EQ(StateOf(second)->form, c.form);
    EXPECT_EQ(Validations(), c.validations);
    // The state is 1 while the program form is untried, 2 once the device has accepted it and 0
    // after a refusal. Cases that use a description or the plain form without trying leave it at
    // 1.
    EXPECT_EQ(set->map.programState, c.refuse ? 0u : c.validations ? 2u : 1u);
    if (c.validations && !c.refuse) {
      ASSERT_NE(Vector("znConst1"), nullptr);
      EXPECT_EQ(Vector("znConst1")[0], 6.2831855f);
      EXPECT_EQ(Vector("znConst2")[3], 0.041666642f);
      EXPECT_EQ(Vector("znConst3")[0], 0.15915494f);
    }
    HandleClose(first);
    HandleClose(second);
    // The light is null in the cases without one, unlike the two materials.
    HandleCloseSafe(light);
  }
}

TEST_F(ZnClusterTest, DescriptionsDifferByVariantAndMapFlag) {
  SetFeatures(kZncPrograms);
  HandleRec* light = ZnBlankDxt3(32, 32);
  std::vector<const CIGrMaterialState*> states;
  // The materials stay open until the comparison is done. If they were closed earlier, a freed
  // state's address could be used again and two different descriptions would look equal.
  std::vector<HandleRec*> materials;
  for (uint32_t bright = 0; bright < 2; ++bright) {
    BuildLevel0({u"card"}, {{0, kZncCode64}}, kZncBounds, bright ? ZN_MAP_FLAG_BRIGHT : 0);
    for (bool variant : {false, true}) {
      ZnCluster cluster{};
      materials.push_back(ZnClusterMaterial(&set->map, set->map.atlas, light, &cluster, variant));
      states.push_back(StateOf(materials.back()));
      // Equal descriptions share one state.
      ZnCluster same{};
      HandleRec* twin = ZnClusterMaterial(&set->map, set->map.atlas, light, &same, variant);
      EXPECT_EQ(StateOf(twin), states.back());
      HandleClose(twin);
    }
  }
  // Two map flags times two variants give four states, and all six pairs must differ.
  for (size_t i = 0; i < states.size(); ++i)
    for (size_t j = 0; j < i; ++j) EXPECT_NE(states[i], states[j]) << i << " " << j;
  for (HandleRec* m : materials) HandleClose(m);
  HandleClose(light);
  // The swaying ones send their vertex program's constants.
  ASSERT_NE(Vector("znConst1"), nullptr);
  EXPECT_EQ(Vector("znConst1")[0], 6.2831855f);
  // They resolve against what the clusters give them without complaint.
  for (const std::string& l : TakeLog()) EXPECT_EQ(l.find("Material"), std::string::npos) << l;
}

TEST_F(ZnClusterTest, LitClustersUseTheChunkLightAndSwayWithTheVariant) {
  SetFeatures(kZncPrograms);
  // The zone covers cells 30 to 33 on both axes and the chunk border is at cell 32, so its
  // instances fall into four chunks. That is why all four chunk lights are supplied.
  const float zone[4] = {2880, 2880, 3264, 3264};  // one block across the four chunks' corner
  BuildLevel0({u"card"}, {{0, kZncCode64}}, zone);
  for (uint32_t cy = 0; cy < 2; ++cy)
    for (uint32_t cx = 0; cx < 2; ++cx) PutChunkLight(cx, cy);
  // Has to be set before Show, since a cluster takes its swaying variant from the geometry's flags
  // while it is built. Record 1 is the card.
  set->map.geometry[1].flags |= MODEL_CLUSTER_GEOMETRY_FLAG;
  Show(3000, 3000);
  uint32_t lit = 0;
  for (ZnCluster& c : set->map.clusters) {
    if (!c.model) continue;
    ++lit;
    EXPECT_EQ(c.flags, ZN_CLUSTER_LIT | ZN_CLUSTER_VARIANT);
    // Flags 288: sets 1 (zeros) and 2 (the instance's place) exist.
    EXPECT_GE(GrFvfTexSetCount(GrModelFromHandle(c.model)->parts[0].geoset->data->format), 3u);
  }
  EXPECT_GT(lit, 0u);
}

TEST_F(ZnClusterTest, FadeByDistanceSetsOnlyChangedAlphas) {
  ZnCluster* c = OneBuiltCluster();
  ASSERT_NE(c, nullptr);
  struct Case {
    float distance;
    uint8_t alpha;
  };
  // The alpha is full up to 1440 and falls in a straight line to 0 at 2208, rounded to the nearest
  // byte. At 1824 it is 255 * 384 / 768 = 127.5, so 128; at 2200 it is 255 * 8 / 768 = 2.66, so 3.
  // The last row steps back to 100 to show that a faded cluster returns.
  const Case cases[] = {{0, 255}, {1440, 255}, {1824, 128}, {2200, 3}, {2208, 0}, {2300, 0}, {100, 255}};
  for (const Case& k : cases) {
    set->map.eye = {c->centre[0] + k.distance, c->centre[1], 0};
    ZnClusterFade(&set->map, c);
    EXPECT_EQ(c->alpha, k.alpha) << k.distance;
    EXPECT_EQ(GrModelFromHandle(c->model)->parts[0].color, uint32_t(k.alpha) << 24 | 0xFFFFFFu) << k.distance;
  }
  // An unchanged byte leaves the part colour alone.
  GrModelSetPartColor(c->model, 0, 0x12345678u);
  ZnClusterFade(&set->map, c);
  EXPECT_EQ(GrModelFromHandle(c->model)->parts[0].color, 0x12345678u);
}

TEST_F(ZnClusterTest, LightTransformMapsTheChunkOntoItsTexture) {
  ZnCluster* c = OneBuiltCluster();
  ASSERT_NE(c, nullptr);
  // The origin is the negated corner of the chunk, so adding it to a world position gives the
  // offset within the chunk.
  c->lightOrigin[0] = -3072;
  c->lightOrigin[1] = -6144;
  // Copied by value, because the call may work on this stack. The bytes must be the same
  // afterwards, so whatever it pushes it has to pop.
  const GrMatrix before = *GrTransGetTop(GR_STACK_TEXCOORD);
  ZnClusterLightTransform(c);
  const CIGrModel* m = GrModelFromHandle(c->model);
  ASSERT_GE(m->texTransforms.Count(), 1u);
  const GrMatrix& t = m->texTransforms[0];
  struct Case {
    Vec3 world;
    float u, v;
  };
  // The chunk from (3072, 6144) to (6144, 9216): its top-left corner is (0, 0).
  const Case cases[] = {{{3072, 9216, 0}, 0, 0}, {{6144, 6144, 0}, 1, 1}, {{4608, 7680, -50}, 0.5f, 0.5f}};
  // With a chunk of 3072 units, u = (x - 3072) / 3072 and v = (9216 - y) / 3072: v runs against y.
  // The point (4608, 7680) gives 0.5 and 0.5, and its height of -50 has no effect.
  for (const Case& k : cases) {
    const Vec3 p = GrMatrixTransformPoint(t, k.world);
    EXPECT_NEAR(p.x, k.u, 1e-5) << k.world.x;
    EXPECT_NEAR(p.y, k.v, 1e-5) << k.world.x;
  }
  const GrMatrix& after = *GrTransGetTop(GR_STACK_TEXCOORD);
  EXPECT_EQ(std::memcmp(before.m, after.m, sizeof(before.m)), 0);
}

TEST_F(ZnClusterTest, WindPhaseWrapsAndIsSentWithTheSwayConstants) {
  BuildLevel0({u"card"}, {{0, kZncCode64}}, kZncBounds);
  struct Case {
    float seconds, rate, phase;
  };
  // The phase adds up from row to row, so the order counts: 0.5 * 2 = 1, then 1 + 2 = 3, then 3 +
  // 4 = 7, which passes one full turn and wraps to about 0.717. The last row passes no time, so
  // its higher rate changes nothing.
  const Case cases[] = {{0.5f, 2, 1}, {1, 2, 3}, {2, 2, 7 - 6.2831854820251465f}, {0, 5, 7 - 6.2831854820251465f}};
  for (const Case& c : cases) {
    ZnWindUpdate(&set->map, c.seconds, c.rate);
    EXPECT_NEAR(set->map.windPhase, c.phase, 1e-5) << c.seconds;
    const float* afs = Vector("znAfs");
    ASSERT_NE(afs, nullptr);
    EXPECT_EQ(afs[0], 16.0f);
    EXPECT_EQ(afs[1], 0.2f);
    EXPECT_EQ(afs[2], 0.0f);
    EXPECT_EQ(afs[3], set->map.windPhase);
  }
}

}  // namespace
