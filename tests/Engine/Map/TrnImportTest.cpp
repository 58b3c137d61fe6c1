// The terrain block's import: forged blocks refused for each broken rule
// (logged, nothing left), analytic terrains read back, the progress steps,
// and the terrain reached through the current map.
#include "Engine/Map/MapFileApi.h"
#include "Engine/Map/MapTerrainApi.h"
#include "Engine/Map/TrnCodecApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "Engine/Map/ZnDataApi.h"
#include "support/LogLines.h"
#include "support/TestAssert.h"
#include "support/content/ContentTerrain.h"
#include "support/fixtures/MapContextTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// The order is x0, y0, x1, y1. The import does not compare these bounds with the block's size, so
// one set serves blocks of different sizes.
constexpr float kBounds[4] = {-1000, -2000, 5000, 7000};
// The names lie end to end, each with its own zero. The zero that the literal adds makes an empty
// name, which ends the list.
constexpr char16_t kThreeNames[] = u"a.dds\0b.dds\0c.dds\0";

TrnTerrain* Import(const ContentBytes& bytes, uint32_t flags = 0, const char16_t* names = kThreeNames,
                   MsProgress* progress = nullptr) {
  std::vector<uint8_t> exact(bytes);  // the sanitizer sees a read past the block
  // Stands in when the caller passes no progress, because a null one is a fatal assertion in the
  // import.
  MsProgress local;
  return TrnImport(kBounds, flags, uint32_t(exact.size()), exact.data(), names, progress ? progress : &local);
}

// Tiles are addressed as bytes, so the pointer is turned back into a float here. x may equal the
// width and y the height, which reach the extra column and row.
float HeightAt(const TrnTerrain* t, uint32_t x, uint32_t y) {
  return *reinterpret_cast<const float*>(TrnTiledAt(&t->map.heights, x, y));
}

ContentTrnBlock Shaped(ContentTrnShape shape, uint32_t w, uint32_t h) {
  ContentTrnBlock b;
  b.width = w;
  b.height = h;
  b.heights = ContentTrnShapeHeights(shape, w, h);
  // The seed depends on the size only, so two blocks of one size share their indices, bits,
  // intensities and shadows whatever their shape.
  std::mt19937 rng(w * 7 + h);
  b.byteTable = {5, 6, 7, 8};
  // Two of the entries have the top bit set. It must be gone when the flags are read back: 0x81
  // becomes 0x01 and 0xFF becomes 0x7F.
  b.flagTable = {0x81, 0x02, 0x7F, 0xFF};
  b.texIndex.resize(size_t(w) * h);
  b.bits2.resize(size_t(w) * h);
  b.intensity.resize(size_t(w) * h);
  for (size_t i = 0; i < b.texIndex.size(); ++i) {
    // Indices stay below 4, the number of entries in both tables, since an index beyond them gets
    // the block refused.
    b.texIndex[i] = uint8_t(rng() % 4);
    b.bits2[i] = uint8_t(rng() % 4);
    b.intensity[i] = uint8_t(rng());
  }
  // One shadow for each chunk of 32 x 32 cells, row by row. The tests find them again at cy * (w /
  // 32) + cx.
  for (uint32_t c = 0; c < (w / 32) * (h / 32); ++c) {
    // 272 rows of 34 bytes hold 272 x 272 samples: 256 for the chunk's 32 cells of 8, and a border
    // of 8 on each side.
    std::vector<uint8_t> bitmap(272 * 34);
    // About four bytes in five are zero, so the rows have both runs and scattered values to
    // encode.
    for (auto& v : bitmap) v = (rng() % 5 == 0) ? uint8_t(rng()) : 0;
    ContentTrnShadow s;
    s.rows = ContentTrnShadowRows(bitmap);
    for (auto& m : s.mask) m = uint8_t(rng());
    b.shadows.push_back(s);
  }
  return b;
}

using Parts = std::vector<std::pair<uint32_t, ContentBytes>>;

TEST(TrnImportTest, BrokenBlocksAreRefusedLoggedAndLeaveNothing) {
  // A case breaks the block in one of two places: `block` changes the values before they are laid
  // out, `parts` changes the finished sub-chunks. Either may be empty, which is why both are
  // tested before the call.
  struct Case {
    const char* name;
    std::function<void(ContentTrnBlock*)> block;
    std::function<void(Parts*)> parts;
    uint32_t flags = 0;
  };
  const auto cut = [](size_t i) { return [i](Parts* p) { p->erase(p->begin() + long(i)); }; };
  const auto shorten = [](size_t i) { return [i](Parts* p) { (*p)[i].second.pop_back(); }; };
  const auto swap = [](size_t i) { return [i](Parts* p) { std::swap((*p)[i], (*p)[i + 1]); }; };
  // Several values sit close to their limit. 48 is a multiple of 16 but not of 32, and 1.5708 is
  // just above a right angle. 0x80000000 x 64 is 2^37 cells, which wraps to 0 in 32 bits, so a
  // product taken in 32 bits would let it through.
  std::vector<Case> cases = {
      {"magic", [](ContentTrnBlock* b) { b->magic ^= 1; }, {}},
      {"version", [](ContentTrnBlock* b) { b->version = 16; }, {}},
      {"width not a multiple of 32", [](ContentTrnBlock* b) { b->width = 48; }, {}},
      {"height not a multiple of 32", [](ContentTrnBlock* b) { b->height = 40; }, {}},
      {"too many cells", [](ContentTrnBlock* b) { b->width = 8192, b->height = 4096; }, {}},
      {"cells overflowing 32 bits", [](ContentTrnBlock* b) { b->width = 0x80000000u, b->height = 64; }, {}},
      {"negative view distance", [](ContentTrnBlock* b) { b->viewDistance = -1; }, {}},
      {"view distance NaN", [](ContentTrnBlock* b) { b->viewDistance = std::nanf(""); }, {}},
      {"elevation above a right angle", [](ContentTrnBlock* b) { b->elevation = 1.5708f; }, {}},
      {"negative elevation", [](ContentTrnBlock* b) { b->elevation = -0.01f; }, {}},
      {"elevation NaN", [](ContentTrnBlock* b) { b->elevation = std::nanf(""); }, {}},
      {"index beyond the tables", [](ContentTrnBlock* b) { b->texIndex.assign(32 * 32, 0), b->texIndex[77] = 1; }, {}},
      {"tables of different counts", [](ContentTrnBlock* b) { b->flagTable = {1, 2}; }, {}},
      {"shadow blob past its payload",
       [](ContentTrnBlock* b) {
         // The sub-chunk is then cut to 4 length bytes, 10 bytes of rows and 100 of the 128 mask
         // bytes, so the stored length fits and only the mask runs out. The next case sets the top
         // byte of the length instead, which makes it at least 0xFF000000.
         ContentTrnShadow s;
         s.rows.assign(10, 0);
         b->shadows = {s};
       },
       [](Parts* p) { p->at(7).second.resize(4 + 10 + 100); }},
      {"shadow length beyond everything", {}, [](Parts* p) { p->at(7).second[3] = 0xFF; }},
  };
  // A missing, short or reordered sub-chunk at every step.
  for (size_t i = 0; i < 9; ++i) cases.push_back({"missing part", {}, cut(i)});
  // Part 8 is left out of this list and is shortened by the shine case below, where the block has
  // a shine.
  for (size_t i : {0, 1, 2, 3, 4, 5, 6, 7}) cases.push_back({"short part", {}, shorten(i)});
  // Nine parts have eight neighbouring pairs, and each pair is exchanged once.
  for (size_t i = 0; i < 8; ++i) cases.push_back({"reordered parts", {}, swap(i)});
  cases.push_back({"short shine", [](ContentTrnBlock* b) { b->shine = true; }, shorten(8)});

  for (const Case& c : cases) {
    ContentTrnBlock b;
    if (c.block) c.block(&b);
    Parts parts = ContentTrnBlockParts(b);
    if (c.parts) c.parts(&parts);
    // Opened anew for each case and before the import, so a message from an earlier case cannot
    // satisfy the check.
    LogLines log;
    EXPECT_EQ(Import(ContentTrnJoin(b, parts), c.flags), nullptr) << c.name;
    EXPECT_TRUE(log.Has("Terrain: Failed to import data.")) << c.name;
  }
  // Cut anywhere: refused, never read outside.
  const ContentBytes whole = ContentTrnBlockBytes(Shaped(ContentTrnShape::Hill, 32, 64));
  // n stays below the full size, so the block is never whole. Import is given the shortened length
  // and an allocation of just that size.
  for (size_t n = 0; n < whole.size(); n += 97) {
    EXPECT_EQ(Import(ContentBytes(whole.begin(), whole.begin() + long(n))), nullptr) << n;
  }
}

TEST(TrnImportTest, TooManyTextureNamesAreRefused) {
  std::u16string names;
  // The terminator is appended as a string of one zero character, because a zero inside a plain
  // literal would end the text there.
  for (int i = 0; i < 64; ++i) names += u"t.dds" + std::u16string(1, u'\0');
  // The empty name that closes the list.
  names += u'\0';
  // The same default block is accepted further down with one name fewer, so the refusal comes from
  // the names alone.
  const ContentBytes bytes = ContentTrnBlockBytes(ContentTrnBlock{});
  LogLines log;
  EXPECT_EQ(Import(bytes, 0, names.c_str()), nullptr);
  EXPECT_TRUE(log.Has("Terrain: Failed to import data."));
  // With the first name taken as the shine texture, 63 remain.
  TrnTerrain* t = Import(bytes, TRN_FLAG_SHINE, names.c_str());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::u16string(t->tex.shineFile.Data()), u"t.dds");
  TrnDestroy(t);
}

TEST(TrnImportTest, HeaderValuesAtTheirLimits) {
  ContentTrnBlock b;
  // The float nearest to a right angle lies slightly above it and must still be accepted. The
  // 1.5708 of the refused cases is the next step up in this test's terms.
  b.elevation = 1.5707964f;
  // Ambient and diffuse at or below zero are not refused but raised to 0.01.
  b.ambient = -3;
  b.diffuse = 0.0f;
  b.viewDistance = 2000;
  b.shade = 0xF81F;
  TrnTerrain* t = Import(ContentTrnBlockBytes(b));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->tex.elevation, 1.5707964f);
  EXPECT_EQ(t->tex.ambient, 0.01f);
  EXPECT_EQ(t->tex.diffuse, 0.01f);
  // 2000 units are less than one chunk of 3072, yet the radius comes out as 3, its lower bound.
  EXPECT_EQ(t->update.viewRadius, 3);
  // The 16-bit colour is repeated in both halves of the word.
  EXPECT_EQ(t->tex.shadeColour, 0xF81FF81Fu);
  EXPECT_EQ(t->x0, kBounds[0]);  // taken as given
  EXPECT_EQ(t->x1, kBounds[2]);
  EXPECT_EQ(t->tex.shineNScale, 1.0f);  // no shine sub-chunk: defaults kept
  TrnDestroy(t);
  // 7.4 chunks of view distance give a radius of 7, above the lower bound, so here the distance
  // itself decides.
  b.viewDistance = 3072 * 7.4f;
  t = Import(ContentTrnBlockBytes(b));
  EXPECT_EQ(t->update.viewRadius, 7);
  TrnDestroy(t);
}

TEST(TrnImportTest, ShineValuesGoInTheirOrder) {
  ContentTrnBlock b;
  b.shine = true;
  const float v[4] = {1.5f, 2.5f, 3.5f, 4.5f};  // at offsets 1, 5, 9, 13
  // The floats are copied bit for bit into the block's fields, without a conversion of their
  // values.
  for (int i = 0; i < 4; ++i) std::memcpy(&b.shineValues[i], &v[i], 4);
  TrnTerrain* t = Import(ContentTrnBlockBytes(b));
  ASSERT_NE(t, nullptr);
  // Four different values make any exchange visible. In stored order they are the N scale, the
  // height, the scale and the strength.
  EXPECT_EQ(t->tex.shineStrength, 4.5f);
  EXPECT_EQ(t->tex.shineScale, 3.5f);
  EXPECT_EQ(t->tex.shineNScale, 1.5f);
  EXPECT_EQ(t->tex.shineHeight, 2.5f);
  // Three names make 3 x 6 + 1 = 19 files.
  EXPECT_EQ(t->tex.files.Count(), 3 * 6u + 1);
  TrnDestroy(t);
}

TEST(TrnImportTest, AnalyticTerrainsReadBack) {
  struct Case {
    ContentTrnShape shape;
    uint32_t w, h;
  };
  // Sizes with unequal sides expose an exchange of width and height, which the square ones would
  // hide.
  for (const Case& c : {Case{ContentTrnShape::Plane, 64, 96}, Case{ContentTrnShape::Hill, 96, 64},
                        Case{ContentTrnShape::Valley, 64, 64}, Case{ContentTrnShape::Terraces, 32, 32},
                        Case{ContentTrnShape::Noise, 96, 128}}) {
    const ContentTrnBlock b = Shaped(c.shape, c.w, c.h);
    TrnTerrain* t = Import(ContentTrnBlockBytes(b), TRN_FLAG_VARIANT);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->tex.variant, 1u);
    // Both loops include the far edge, so the extra vertex row and column are compared too.
    for (uint32_t y = 0; y <= c.h; ++y)
      for (uint32_t x = 0; x <= c.w; ++x) {
        // The extra vertices repeat the last real ones: with a width of 64, x = 64 is compared
        // with column 63.
        const size_t i = size_t(std::min(y, c.h - 1)) * c.w + std::min(x, c.w - 1);
        ASSERT_EQ(HeightAt(t, x, y), b.heights[i]) << x << "," << y;
        ASSERT_EQ(*TrnTiledAt(&t->map.texIndex, x, y), b.texIndex[i]);
        ASSERT_EQ(*TrnTiledAt(&t->map.intensity, x, y), b.intensity[i]);
        // The two-bit map and the vertex flags are compared only at the block's own vertices, not
        // at the extra ones.
        if (x < c.w && y < c.h) {
          ASSERT_EQ(TrnBitMap2Get(&t->map.bits2, x, y), b.bits2[i]);
          // The flags are found through the texture index, and the table's top bit is dropped on
          // the way.
          ASSERT_EQ(TrnMapGetVertexFlags(t, int32_t(x), int32_t(y)), b.flagTable[b.texIndex[i]] & 0x7Fu);
        }
      }
    // Chunk ranges against a brute-force pass over 33 x 33 vertices.
    for (uint32_t cy = 0; cy < c.h / 32; ++cy)
      for (uint32_t cx = 0; cx < c.w / 32; ++cx) {
        float lo = 1e30f, hi = -1e30f;
        // A chunk's range takes in 33 vertices each way, so the first column and row of the next
        // chunk count for both chunks.
        for (uint32_t y = 0; y <= 32; ++y)
          for (uint32_t x = 0; x <= 32; ++x) {
            lo = std::min(lo, HeightAt(t, cx * 32 + x, cy * 32 + y));
            hi = std::max(hi, HeightAt(t, cx * 32 + x, cy * 32 + y));
          }
        const TrnHeightRange r = t->map.ranges[cy * (c.w / 32) + cx];
        EXPECT_EQ(r.smallest, lo);
        EXPECT_EQ(r.largest, hi);
      }
    uint32_t w = 0, h = 0;
    Array<float> copy;
    TrnMapCopyHeights(t, &w, &h, &copy);
    // The copy is row by row without the extra column and row, so it has the size and order of the
    // forged heights.
    ASSERT_EQ(copy.Count(), c.w * c.h);
    for (size_t i = 0; i < b.heights.size(); ++i) ASSERT_EQ(copy[uint32_t(i)], b.heights[i]);
    // Shadows: each chunk decodes to what was forged; written and read again the same.
    std::vector<uint8_t> bitmap(TRN_SHADOW_BITMAP_BYTES);
    for (uint32_t cy = 0; cy < c.h / 32; ++cy)
      for (uint32_t cx = 0; cx < c.w / 32; ++cx) {
        ASSERT_TRUE(TrnShadowSetDecode(&t->map.shadows, cx, cy, bitmap.data()));
        // The decoded bitmap is encoded again for the comparison, since the block keeps only the
        // encoded rows.
        EXPECT_EQ(ContentTrnShadowRows(bitmap), b.shadows[cy * (c.w / 32) + cx].rows);
      }
    Array<uint8_t> written;
    TrnShadowSetWrite(&t->map.shadows, &written);
    TrnShadowSet again;
    // The set needs its size before the read, because the written data is just one blob after
    // another and does not say how many chunks there are.
    TrnShadowSetInit(&again, c.w / 32, c.h / 32);
    const uint8_t* cursor = written.Data();
    ASSERT_TRUE(TrnShadowSetRead(&again, &cursor, written.Data() + written.Count()));
    // The cursor must stop exactly at the end, so neither missing nor surplus bytes go unnoticed.
    EXPECT_EQ(cursor, written.Data() + written.Count());
    Array<uint8_t> rewritten;
    TrnShadowSetWrite(&again, &rewritten);
    ASSERT_EQ(rewritten.Count(), written.Count());
    EXPECT_EQ(std::memcmp(rewritten.Data(), written.Data(), written.Count()), 0);
    TrnDestroy(t);
  }
}

// Heights from a file may be NaN or infinite: a chunk's range passes over
// NaN wherever it stands (first in a row, in the column beyond, in the row
// below) and keeps the infinities; a chunk of nothing but NaN has an empty
// range. The import and a later recomputation agree.
TEST(TrnImportTest, HeightRangesPassOverNaN) {
  constexpr uint32_t kW = 96, kH = 64;
  ContentTrnBlock b = Shaped(ContentTrnShape::Noise, kW, kH);
  const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
  // Writes into the forged list, row by row, before the import. The import then makes the extra
  // column and row from these values.
  const auto set = [&b](uint32_t x, uint32_t y, float v) { b.heights[size_t(y) * kW + x] = v; };
  for (uint32_t y = 0; y < kH; y += 32)
    for (uint32_t x = 0; x < kW; x += 32) set(x, y, nan);  // lane 0's first value of every chunk
  set(32, 5, nan);   // beyond chunk (0, 0)'s row 5
  set(40, 32, nan);  // in the row below chunk (1, 0)
  set(95, 10, nan);  // the last column, repeated in the extra one
  set(7, 63, nan);   // the last row, repeated in the extra one
  set(3, 4, inf);
  set(70, 9, -inf);
  // Chunk (2, 1) is the last in both directions. Its 33rd column and row repeat its own edge, so
  // all of its 33 x 33 vertices are NaN.
  for (uint32_t y = 32; y < 64; ++y)
    for (uint32_t x = 64; x < 96; ++x) set(x, y, nan);  // chunk (2, 1) with its edges
  TrnTerrain* t = Import(ContentTrnBlockBytes(b));
  ASSERT_NE(t, nullptr);
  std::vector<TrnHeightRange> want;
  for (uint32_t cy = 0; cy < kH / 32; ++cy)
    for (uint32_t cx = 0; cx < kW / 32; ++cx) {
      // An empty range starts the wrong way round, so the first number replaces both ends, and a
      // chunk without a number stays as it is here.
      TrnHeightRange r{inf, -inf};
      for (uint32_t y = 0; y <= 32; ++y)
        for (uint32_t x = 0; x <= 32; ++x) {
          const float v = HeightAt(t, cx * 32 + x, cy * 32 + y);
          if (std::isnan(v)) continue;
          r.smallest = std::min(r.smallest, v);
          r.largest = std::max(r.largest, v);
        }
      want.push_back(r);
    }
  // These four checks are on the expected values: they make sure that the infinities and the NaN
  // chunk really reached the terrain before the ranges are compared.
  ASSERT_EQ(want[0].largest, inf);
  ASSERT_EQ(want[2].smallest, -inf);
  ASSERT_EQ(want[5].smallest, inf);  // nothing but NaN
  ASSERT_EQ(want[5].largest, -inf);
  // The first pass checks the ranges left by the import, the second those recomputed at the end of
  // the first.
  for (int pass = 0; pass < 2; ++pass) {
    for (uint32_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(t->map.ranges[i].smallest, want[i].smallest) << "chunk " << i << " pass " << pass;
      EXPECT_EQ(t->map.ranges[i].largest, want[i].largest) << "chunk " << i << " pass " << pass;
    }
    TrnMapUpdateAllRanges(&t->map);
  }
  TrnDestroy(t);
}

TEST(TrnImportTest, ProgressAdvancesByTheStepWeights) {
  // A static local can be used by the callback without a capture. It outlives the test, so it is
  // emptied before use.
  static std::vector<float> s_seen;
  s_seen.clear();
  MsProgress progress([](uint32_t, uint32_t, float f) { s_seen.push_back(f); });
  const std::vector<float>& seen = s_seen;
  TrnTerrain* t = Import(ContentTrnBlockBytes(ContentTrnBlock{}), 0, kThreeNames, &progress);
  ASSERT_NE(t, nullptr);
  // The weights add up to 1.04. After ten steps the sum is 0.92, and the last 0.12 is held at 1.
  const float weights[] = {0.04f, 0.10f, 0.10f, 0.10f, 0.10f, 0.10f, 0.10f, 0.12f, 0.12f, 0.04f, 0.12f};
  float expected = 0;
  std::vector<float> want;
  for (float w : weights) {
    expected = std::min(expected + w, 1.0f);
    // A step that leaves the value unchanged is not expected to be reported, so repeats are left
    // out.
    if (want.empty() || want.back() != expected) want.push_back(expected);
  }
  ASSERT_EQ(seen.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(seen[i], want[i], 1e-5f) << i;
  TrnDestroy(t);
}

TEST(TrnImportTest, MisuseIsFatal) {
  MsProgress progress;
  // Each of the three calls has exactly one null pointer, so each assertion belongs to a single
  // argument.
  EXPECT_XQ_ASSERT(TrnImport(kBounds, 0, 10, nullptr, kThreeNames, &progress), "TrnDataImport");
  const uint8_t byte = 0;
  EXPECT_XQ_ASSERT(TrnImport(kBounds, 0, 1, &byte, nullptr, &progress), "TrnDataImport");
  EXPECT_XQ_ASSERT(TrnImport(kBounds, 0, 1, &byte, kThreeNames, nullptr), "TrnDataImport");
}

class TrnMapForwardTest : public MapContextTest {};

TEST_F(TrnMapForwardTest, ForwardersReachTheCurrentMapsTerrain) {
  TrnMapIter it;
  TrnMapTexIter tex;
  // Starts at 7 so that the zero expected below has to be written by the call.
  uint32_t count = 7;
  // No map has been made current yet, so the iterators refuse and the flag table is null.
  EXPECT_FALSE(MapTerrainIterInit(&it, 0, 0, 1, 1));
  EXPECT_FALSE(MapTerrainTexIterInit(&tex, 0, 0, 1, 1));
  EXPECT_EQ(MapTerrainGetFlagTable(&count), nullptr);
  EXPECT_EQ(count, 0u);

  MsProgress progress;
  MapState* map = MapDataCreateEmpty(MAP_KIND_CLIENT, 6144, 3072, &progress);
  ASSERT_NE(map, nullptr);
  ASSERT_NE(map->terrain, nullptr);
  // The empty map comes with a terrain of its own, which must go before the pointer is replaced or
  // it would leak.
  TrnDestroy(map->terrain);
  const ContentTrnBlock b = Shaped(ContentTrnShape::Plane, 64, 32);
  map->terrain = Import(ContentTrnBlockBytes(b));
  ASSERT_NE(map->terrain, nullptr);
  MapSetCurrent(map);
  // The range goes up to 65 x 33 vertices, so the extra column and row of the 64 x 32 block can be
  // iterated as well.
  ASSERT_TRUE(MapTerrainIterInit(&it, 0, 0, 65, 33));
  EXPECT_EQ(*it.cur, b.heights[0]);
  ASSERT_TRUE(MapTerrainTexIterInit(&tex, 3, 0, 4, 1));
  EXPECT_EQ(*tex.cur, b.texIndex[3]);
  const uint32_t* flags = MapTerrainGetFlagTable(&count);
  ASSERT_EQ(count, 4u);
  // The table is handed out with the top bit already removed: 0x81 reads as 0x01 and 0xFF as 0x7F.
  EXPECT_EQ(flags[0], 0x01u);
  EXPECT_EQ(flags[3], 0x7Fu);
}

}  // namespace

namespace {

TEST(TrnImportTest, TheTerrainRowImportsCreatesAndDestroys) {
  const MapChunkTypeInfo& row = MapChunkTypeGetInfo(MAP_CHUNK_TERRAIN);
  ASSERT_TRUE(row.create && row.import && row.destroy);
  MapState map;
  // 6144 x 3072 units are two chunks by one, the size of the 64 x 32 block imported below.
  map.params.bounds = {0, 0, 6144, 3072};
  map.params.flags = TRN_FLAG_FLOOR;
  MsProgress progress;
  // The zones come first in the load list and receive the terrain.
  const MapChunkTypeInfo& zones = MapChunkTypeGetInfo(MAP_CHUNK_ZONES);
  zones.create(6144, 3072, MAP_KIND_CLIENT, MapDataForm::Bloated, &progress, &map);
  ASSERT_NE(map.zones, nullptr);
  const std::vector<uint8_t> block = ContentTrnBlockBytes(Shaped(ContentTrnShape::Basin, 64, 32));
  ASSERT_TRUE(row.import(MapDataForm::Bloated, u"m", MAP_KIND_CLIENT, 0, uint32_t(block.size()), block.data(),
                         nullptr, &progress, &map));
  ASSERT_NE(map.terrain, nullptr);
  EXPECT_EQ(map.terrain->flags, TRN_FLAG_FLOOR);
  EXPECT_EQ(map.terrain->width, 64u);
  // The zones keep a pointer to the terrain, so whatever creates or destroys the terrain has to
  // keep it up to date.
  EXPECT_EQ(map.zones->pop.terrain, map.terrain);
  row.destroy(MapDataForm::Bloated, &map);
  EXPECT_EQ(map.terrain, nullptr);
  // Left set, this pointer would refer to freed memory.
  EXPECT_EQ(map.zones->pop.terrain, nullptr);

  std::vector<uint8_t> bad(block);
  // Flips a bit of the first byte, which spoils the magic. A refused import must leave the map
  // without a terrain.
  bad[0] ^= 1;
  LogLines log;
  EXPECT_FALSE(row.import(MapDataForm::Bloated, u"m", MAP_KIND_CLIENT, 0, uint32_t(bad.size()), bad.data(), nullptr,
                          &progress, &map));
  EXPECT_EQ(map.terrain, nullptr);

  row.create(6144, 3072, MAP_KIND_CLIENT, MapDataForm::Bloated, &progress, &map);
  ASSERT_NE(map.terrain, nullptr);
  // The size follows from the bounds: 6144 / 3072 chunks of 32 cells are 64.
  EXPECT_EQ(map.terrain->width, 64u);
  EXPECT_EQ(map.terrain->height, 32u);
  // An index the tables do not hold is a fatal assertion at lookup.
  *TrnTiledAt(&map.terrain->map.texIndex, 3, 4) = 1;
  EXPECT_XQ_ASSERT(TrnMapGetVertexFlags(map.terrain, 3, 4), "TrnMap");
  EXPECT_EQ(map.zones->pop.terrain, map.terrain);
  // The terrain goes before the zones, because its destruction also clears the pointer that the
  // zones hold.
  row.destroy(MapDataForm::Bloated, &map);
  zones.destroy(MapDataForm::Bloated, &map);
  EXPECT_EQ(map.zones, nullptr);

  // Without zones only the server's list, which has none, makes a terrain.
  row.create(6144, 3072, MAP_KIND_SERVER, MapDataForm::Bloated, &progress, &map);
  ASSERT_NE(map.terrain, nullptr);
  row.destroy(MapDataForm::Bloated, &map);
  EXPECT_XQ_ASSERT(row.create(6144, 3072, MAP_KIND_CLIENT, MapDataForm::Bloated, &progress, &map), "zones");
  // Should the assertion have fired with the terrain already in the map, it is freed here.
  if (map.terrain) row.destroy(MapDataForm::Bloated, &map);
}

}  // namespace
