// The zone data block: expansion of the packed form and import of the
// expanded one, checked on forged blocks.
#include "Engine/Map/ZnDataApi.h"
#include "support/FuzzSeeds.h"
#include "support/LogLines.h"
#include "support/content/ContentZones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Forges zone blocks from an editable description and checks how they are expanded and imported. A
// description can be written in a packed form, which ZnBloat expands before ZnImport reads it, or
// directly in the expanded form, and both routes must end in the same zone set. Most tests start
// from Sample, change one thing and look at the result and the log. A malformed block is refused
// whole, while a zone that merely cannot be used is dropped and the rest still loads.
constexpr float kBounds[4] = {0, 0, 4 * 3072.0f, 3 * 3072.0f};

ContentZnEntry GrassEntry(std::vector<std::u16string> models, float size = 5) {
  ContentZnEntry e;
  e.size = size;
  e.models = std::move(models);
  return e;
}

std::vector<std::array<float, 2>> Circle(uint32_t n, float cx, float cy, float r) {
  std::vector<std::array<float, 2>> v;
  for (uint32_t i = 0; i < n; ++i) {
    const float a = -6.2831853f * float(i) / float(n);  // clockwise
    v.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return v;
}

// Other tests change this sample by position, so the order of its definitions, entries and zones
// matters to them. Zones refer to definitions by number starting at 1, which makes the first and
// third definitions used and the second unused.
ContentZones Sample() {
  ContentZones z;
  z.defs.push_back({0, u"meadow", {GrassEntry({u"grass_a", u"grass_b"}), GrassEntry({u"rock"}, 90)}});
  z.defs.push_back({0, u"empty", {GrassEntry({})}});
  z.defs.push_back({0, u"wood", {GrassEntry({u"GRASS_A", u"fern"})}});
  // Pairs of name index and size code. The names count through all definitions without merging
  // repeats: grass_a 0, grass_b 1, rock 2, GRASS_A 3, fern 4. So {4, 15} is fern, at 2048 x 1024,
  // and 5 would be the first index out of range.
  z.level0 = {{0, 1}, {4, 15}, {1, 4}};
  ContentZnZone a;
  a.defIndex = 1;
  a.seed = 9;
  // The height is given twice and both must agree: the code is for the packed form, the float for
  // the expanded one. A code becomes code * 50000 / 65536 - 25000, so 0 is -25000 and 32768 is 0.
  a.heightCode = 0;
  a.height = -25000;
  a.vertices = ContentZnRect(500, 700, 2100, 1900);
  ContentZnZone b = a;
  b.defIndex = 3;
  b.heightCode = 65535;
  b.height = 24999.237f;
  b.vertices = Circle(100, 6000, 4000, 1500);
  ContentZnZone skipped = b;
  // One vertex above the limit of 100, which zone b meets exactly. This zone is dropped, so c ends
  // up third in the imported set.
  skipped.vertices = Circle(101, 6000, 4000, 1500);
  ContentZnZone c = a;
  // Number 0 means no definition. Such a zone is kept, with a null definition pointer.
  c.defIndex = 0;
  c.heightCode = 32768;
  c.height = 0;
  c.vertices = {{9000, 100}, {8000, 2000}, {11000, 900}};
  z.zones = {a, b, skipped, c};
  return z;
}

// Owns the set, so it is freed even when a fatal assertion leaves the test early. The pointer may
// be null after a refused import. Copying an Imported would delete the set twice.
struct Imported {
  ZnZoneSet* set = nullptr;
  ~Imported() { ZnZoneSetDelete(set); }
};

ZnZoneSet* ImportBloated(const ContentBytes& bytes, const std::u16string& pool) {
  // The block's length is in bytes, the pool's in UTF-16 units.
  return ZnImport(kBounds, 0, uint32_t(bytes.size()), bytes.data(), pool.data(), uint32_t(pool.size()));
}

// Gives null if either step fails, so a caller cannot tell which one refused. The expanded bytes
// are freed on return, while the pool stays with the caller.
ZnZoneSet* ExpandAndImport(const ContentZones& z, const std::u16string& pool) {
  const ContentBytes packed = ContentZonesStripped(z);
  Array<uint8_t> out;
  if (!ZnBloat(kBounds, 0, uint32_t(packed.size()), packed.data(), &out)) return nullptr;
  return ZnImport(kBounds, 0, out.Count(), out.Data(), pool.data(), uint32_t(pool.size()));
}

TEST(ZnData, ExpandingThenImportingMatchesBuildingAtImport) {
  const ContentZones z = Sample();
  const std::u16string pool = ContentZonesNamePool(z);
  LogLines log;
  Imported viaBloat{ExpandAndImport(z, pool)};
  ASSERT_NE(viaBloat.set, nullptr);
  EXPECT_TRUE(log.Has("Zone vertex count exceeded 100"));
  EXPECT_TRUE(log.Has("Zones: Zone id #0 has zero models"));
  Imported direct{ImportBloated(ContentZonesBloated(z), pool)};
  ASSERT_NE(direct.set, nullptr);

  for (const ZnZoneSet* set : {viaBloat.set, direct.set}) {
    const ZnZonePop& pop = set->pop;
    ASSERT_EQ(pop.zones.Count(), 3u);
    EXPECT_EQ(pop.zones[0]->height, -25000.0f);
    // The height given was 24999.237: the import drops the fraction.
    EXPECT_EQ(pop.zones[1]->height, 24999.0f);
    EXPECT_EQ(pop.zones[1]->vertexCount, 100u);
    EXPECT_EQ(pop.zones[2]->height, 0.0f);
    EXPECT_EQ(pop.zones[2]->vertexCount, 3u);
    EXPECT_EQ(pop.zones[0]->seed, 9u);
    // Definition 2 has no zone and is released; 1 and 3 stay.
    ASSERT_NE(ZnDefGet(&set->defs, 1), nullptr);
    EXPECT_EQ(ZnDefGet(&set->defs, 2), nullptr);
    EXPECT_EQ(pop.zones[1]->definition, ZnDefGet(&set->defs, 3));
    EXPECT_EQ(pop.zones[2]->definition, nullptr);
    // The empty definition took no names: the third's are its own.
    EXPECT_EQ(std::u16string(ZnDefGet(&set->defs, 3)->entries[0].names[1]), u"fern");
    // Level-0 names by index into all names taken; codes from the low half first.
    const ZnLevel0Model* fern = ZnLevel0ModelFind(&set->models, u"FERN");
    ASSERT_NE(fern, nullptr);
    // The id follows the order of the level-0 table and not the name index: fern is the second
    // pair there. The lookup also ignores case.
    EXPECT_EQ(fern->id, 2u);
    EXPECT_EQ(fern->width, 2048u);
    EXPECT_EQ(fern->height, 1024u);
    EXPECT_EQ(ZnLevel0ModelFind(&set->models, u"grass_b")->width, 32u);
  }
  // Same rasters, cell by cell.
  for (uint32_t i = 0; i < 3; ++i) {
    const IZones::Zone* a = viaBloat.set->pop.zones[i];
    const IZones::Zone* b = direct.set->pop.zones[i];
    // The raster's rectangle must agree first, as the loops below use the one of the first zone to
    // read both.
    ASSERT_EQ(std::memcmp(a->raster, b->raster, sizeof(a->raster)), 0) << i;
    for (int32_t r = a->raster[1]; r < a->raster[3]; ++r)
      for (int32_t c = a->raster[0]; c < a->raster[2]; ++c)
        ASSERT_EQ(ZnRasterCell(&viaBloat.set->pop, a, c, r), ZnRasterCell(&direct.set->pop, b, c, r));
    for (uint32_t k = 0; k < a->vertexCount; ++k) {
      EXPECT_EQ(viaBloat.set->pop.vertices[a->firstVertex + k].x, direct.set->pop.vertices[b->firstVertex + k].x);
    }
  }
  EXPECT_EQ(ZnZoneCoverage(&direct.set->pop, direct.set->pop.zones[0], 1, 5, 5), 3u);
}

TEST(ZnData, ExpandedHeightsAreDecodedExactly) {
  ContentZones z = Sample();
  // Keeps the zones with codes 0 and 65535, the two ends of the range.
  z.zones.resize(2);
  const ContentBytes packed = ContentZonesStripped(z);
  Array<uint8_t> out;
  ASSERT_TRUE(ZnBloat(kBounds, 0, uint32_t(packed.size()), packed.data(), &out));
  // Both height codes' floats appear in the expanded zone records.
  // 65535 x 50000 / 65536 - 25000 = 24999.2370605..., rounded once.
  const float want[2] = {-25000.0f, static_cast<float>(24999.2370605)};
  // Looks for the exact bit pattern anywhere in the output. Near 25000 neighbouring floats are
  // about 0.002 apart, so a height that was rounded twice could land on the next one and not be
  // found.
  for (float h : want) {
    uint8_t pattern[4];
    std::memcpy(pattern, &h, 4);
    const auto at = std::search(out.begin(), out.end(), pattern, pattern + 4);
    EXPECT_NE(at, out.end()) << h;
  }
}

// Each row spoils a valid block; the import refuses it whole.
TEST(ZnData, MalformedBlocksAreRefused) {
  // A change edits the description before it is written, so it reaches both forms. A patch edits
  // the bytes of the expanded block and so tests the import alone.
  struct Case {
    const char* what;
    std::function<void(ContentZones*)> change;
    std::function<void(ContentBytes*)> patch = nullptr;
  } cases[] = {
      {"version 9", [](ContentZones* z) { z->version = 9; }},
      {"version 11", [](ContentZones* z) { z->version = 11; }},
      {"magic", [](ContentZones* z) { z->magic = 0x59220321; }},
      {"level-0 index beyond the names", [](ContentZones* z) { z->level0 = {{5, 0}}; }},
      {"noise kind 5", [](ContentZones* z) { z->defs[0].entries[0].noise = 5; }},
      {"an entry of 257 models",
       [](ContentZones* z) { z->defs[1].entries[0].models.assign(257, u"m"); }},
      {"scale variance 0.6", [](ContentZones* z) { z->defs[0].entries[1].scaleVariance = 0.6f; }},
      {"occupied id", [](ContentZones* z) { z->defs[0].id = 2, z->defs[1].id = 2; }},
      {"NaN vertex", [](ContentZones* z) { z->zones[3].vertices[1][0] = NAN; }},
      {"infinite vertex", [](ContentZones* z) { z->zones[0].vertices[0][1] = INFINITY; }},
      {"names running out", [](ContentZones*) {}, nullptr},
      {"definition count", [](ContentZones*) {}, [](ContentBytes* b) { std::memset(&(*b)[13], 0xFF, 4); }},
      {"truncated", [](ContentZones*) {}, [](ContentBytes* b) { b->resize(b->size() - 3); }},
      {"end missing", [](ContentZones*) {}, [](ContentBytes* b) { b->resize(b->size() - 5); }},
  };
  for (const Case& c : cases) {
    ContentZones z = Sample();
    c.change(&z);
    std::u16string pool = ContentZonesNamePool(z);
    // This row spoils the pool and not the block, so neither function can express it and the row
    // is picked out by its name.
    if (std::string(c.what) == "names running out") pool.resize(pool.size() - 3);
    LogLines log;
    ContentBytes packed = ContentZonesStripped(z);
    ContentBytes bloated = ContentZonesBloated(z);
    if (c.patch) c.patch(&bloated);
    EXPECT_EQ(ImportBloated(bloated, pool), nullptr) << c.what;
    // Patches are not applied to the packed bytes, so this route would be given a valid block.
    if (c.patch) continue;
    EXPECT_EQ(ExpandAndImport(z, pool), nullptr) << c.what;
    EXPECT_FALSE(log.Lines().empty()) << c.what;
  }
}

TEST(ZnData, StoredRastersMustLieInTheBytes) {
  // Cells are stored four to a byte. An 8 x 4 rectangle needs 8 bytes, so at offset 4 it ends
  // exactly at the 12 bytes present and at offset 5 it runs one past. An empty rectangle may start
  // at the very end. In the last row the width does not fit a signed 32-bit number, so it has to
  // be refused without trusting a plain subtraction.
  struct Case {
    const char* what;
    uint32_t offset;
    std::array<int32_t, 4> rect;
    bool ok;
  } cases[] = {
      {"fits exactly", 4, {0, 0, 8, 4}, true},
      {"empty", 12, {3, 3, 3, 3}, true},
      {"one byte past", 5, {0, 0, 8, 4}, false},
      {"width not a multiple of 4", 0, {0, 0, 6, 2}, false},
      {"first after end", 0, {4, 0, 0, 2}, false},
      {"offset near 2^32", 0xFFFFFFF0u, {0, 0, 4, 1}, false},
      {"huge rectangle", 0, {-0x7FFFFFF0, 0, 0x7FFFFFF0, 0x7FFFFFF}, false},
  };
  for (const Case& c : cases) {
    ContentZones z;
    ContentZnZone zone;
    zone.vertices = ContentZnRect(10, 10, 300, 300);
    zone.rasterOffset = c.offset;
    zone.rect = c.rect;
    z.zones = {zone};
    z.rasters.assign(12, 0xFF);
    Imported im{ImportBloated(ContentZonesBloated(z), u"")};
    EXPECT_EQ(im.set != nullptr, c.ok) << c.what;
  }
}

TEST(ZnData, ZonesTheImportSkips) {
  ContentZones z = Sample();
  // Two vertices make no area, and the sample has no definition 7. With the zone of 101 vertices
  // also gone, just the triangle is left of the four zones.
  z.zones[0].vertices.resize(2);
  z.zones[1].defIndex = 7;
  const std::u16string pool = ContentZonesNamePool(z);
  LogLines log;
  Imported im{ExpandAndImport(z, pool)};
  ASSERT_NE(im.set, nullptr);
  ASSERT_EQ(im.set->pop.zones.Count(), 1u);
  EXPECT_EQ(im.set->pop.zones[0]->vertexCount, 3u);
  EXPECT_TRUE(log.Has("Zones: a zone of 2 vertices"));
  EXPECT_TRUE(log.Has("names definition 7"));
}

TEST(ZnData, MemoryIsBoundedBeforeAnythingIsBuilt) {
  // A map of 128 blocks a side loads; the partition cannot hold one of 600.
  const float big[4] = {0, 0, 128 * 3072.0f, 128 * 3072.0f};
  const float huge[4] = {0, 0, 600 * 3072.0f, 600 * 3072.0f};
  ContentZones empty;
  const ContentBytes block = ContentZonesBloated(empty);
  ZnZoneSet* ok = ZnImport(big, 0, uint32_t(block.size()), block.data(), nullptr, 0);
  EXPECT_NE(ok, nullptr);
  ZnZoneSetDelete(ok);
  // The same empty block loaded for the smaller map, so it is the map's size alone that is refused
  // here.
  EXPECT_EQ(ZnImport(huge, 0, uint32_t(block.size()), block.data(), nullptr, 0), nullptr);
  // 65 zones each covering the 128-block map need 65 MiB of rasters.
  ContentZones many;
  ContentZnZone cover;
  cover.vertices = ContentZnRect(0, 0, big[2], big[3]);
  // The zones cover the same area, yet each needs a raster of its own, about 1 MiB. The refusal
  // comes from the expansion, before any import.
  many.zones.assign(65, cover);
  const ContentBytes packed = ContentZonesStripped(many);
  Array<uint8_t> out;
  LogLines log;
  EXPECT_FALSE(ZnBloat(big, 0, uint32_t(packed.size()), packed.data(), &out));
  EXPECT_TRUE(log.Has("rasters need more than"));
}

}  // namespace

namespace {

// The fuzz target's seeds: a selector byte (0 packed, 1 expanded) and a
// block. XQ_UPDATE_GOLDEN=1 writes them.
TEST(ZnData, FuzzSeedsAreCurrent) {
  const ContentZones z = Sample();
  const ContentBytes packed = ContentZonesStripped(z);
  Array<uint8_t> expanded;
  ASSERT_TRUE(ZnBloat(kBounds, 0, uint32_t(packed.size()), packed.data(), &expanded));
  std::vector<FuzzSeed> seeds = {
      {"packed-sample", packed},
      {"expanded-sample", ContentBytes(expanded.begin(), expanded.end())},
      {"expanded-built-at-import", ContentZonesBloated(z)},
  };
  // The selector goes in front of the finished block: 0 for the packed seed, 1 for the two
  // expanded ones, of which one comes from ZnBloat and one from the test's own writer. Any change
  // to Sample changes all three seeds, so the stored files then have to be written again.
  seeds[0].second.insert(seeds[0].second.begin(), 0);
  seeds[1].second.insert(seeds[1].second.begin(), 1);
  seeds[2].second.insert(seeds[2].second.begin(), 1);
  ExpectFuzzSeedsCurrent("Zones", seeds);
}

}  // namespace
