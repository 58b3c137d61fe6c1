// Expansion of packed terrain blocks from the map forge: what each packed
// field becomes, what fails the expansion, the round trip through the
// import, and the terrain row's step inside a map's expansion.
#include "Base/rtl/CrcApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Map/TrnLightApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "support/LogLines.h"
#include "support/TestAssert.h"
#include "support/content/ContentMap.h"
#include "support/content/ContentTerrain.h"
#include "support/fakes/MapRecordingRows.h"
#include "support/fixtures/MapContextTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Forges small packed terrain blocks, expands them with TrnBloat and checks the resulting bytes,
// both by cutting them into sub-chunks with Parse and by feeding them to TrnImport. The fixture
// shares one progress, one output array and one set of bounds: Expand stores the bounds that
// Import later reads, so Import has to follow an Expand. Tests that expand in a loop empty the
// output first and destroy the previous terrain before importing again. The last test goes through
// MapDataBloat instead, to see the terrain reach the map context.
struct SubChunk {
  uint32_t id;
  std::vector<uint8_t> payload;
};

// The expanded block's sub-chunks in order; false when it is not well formed.
bool Parse(const Array<uint8_t>& out, std::vector<SubChunk>* chunks) {
  chunks->clear();
  const uint8_t* p = out.Data();
  size_t left = out.Count();
  // The block opens with the little-endian magic 0x87821134 and the version 17; sub-chunks of one
  // id byte, a four-byte length and the payload follow.
  if (left < 8 || std::memcmp(p, "\x34\x11\x82\x87\x11\0\0\0", 8) != 0) return false;
  p += 8;
  left -= 8;
  while (left >= 5) {
    uint32_t length = 0;
    std::memcpy(&length, p + 1, 4);
    // left is at least 5 here, so the subtraction cannot wrap, whereas 5 + length could where
    // size_t has 32 bits.
    if (left - 5 < length) return false;
    chunks->push_back({p[0], std::vector<uint8_t>(p + 5, p + 5 + length)});
    p += 5 + length;
    left -= 5 + length;
  }
  // One to four stray bytes also end the loop, being too few for an id and a length, and make the
  // block malformed.
  return left == 0;
}

// Copies the bytes out, because the header holds floats at offsets such as 18 and 22, which are
// not aligned for a direct read.
float F32At(const std::vector<uint8_t>& b, size_t at) {
  float v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

class TrnBloatTest : public testing::Test {
 protected:
  void SetUp() override { XqInstallThrowingAssertHook(); }
  void TearDown() override {
    if (terrain) TrnDestroy(terrain);
  }

  bool Expand(const ContentBytes& packed, uint32_t cx, uint32_t cy) {
    // A chunk is 32 cells of 96 units, 3072 units a side. For 2 x 1 chunks the box runs from x
    // -3072 to 3072 and from y 0 to 3072.
    const float bounds[4] = {-3072.0f, 0.0f, -3072.0f + 3072.0f * cx, 3072.0f * cy};
    std::memcpy(this->bounds, bounds, sizeof bounds);
    return TrnBloat(bounds, uint32_t(packed.size()), packed.data(), &progress, &output);
  }
  // Takes the bounds from the same chunk counts as the forged bytes, so the two agree; a test that
  // wants a mismatch calls the other overload.
  bool Expand(const ContentTrnPacked& p) {
    std::string error;
    const ContentBytes bytes = ContentTrnPackedBytes(p, &error);
    EXPECT_FALSE(bytes.empty()) << error;
    return Expand(bytes, p.chunksX, p.chunksY);
  }
  // Overwrites the terrain pointer, so a caller that imports twice destroys the earlier terrain
  // first; TearDown destroys the last one.
  TrnTerrain* Import() {
    const wchar names[2] = {0, 0};
    MsProgress local;
    terrain = TrnImport(bounds, 0, output.Count(), output.Data(), names, &local);
    return terrain;
  }

  float bounds[4] = {};
  MsProgress progress;
  Array<uint8_t> output;
  TrnTerrain* terrain = nullptr;
};

// ---- Failures and edges --------------------------------------------------------------------

TEST_F(TrnBloatTest, PackedBlocksThatFailLeaveTheOutputAsItWasAndSayWhere) {
  using Parts = std::vector<std::pair<uint32_t, ContentBytes>>;
  // A row spoils the block either through the forge's fields or by editing the finished parts, and
  // names the step the log must show. Parts 0 to 6 are the header, heights, texture indices, byte
  // list, flag list, 2-bit map and end.
  struct Case {
    const char* name;
    void (*packed)(ContentTrnPacked*);  // before the parts are made
    void (*parts)(Parts*);              // after
    const char* logged;
  } cases[] = {
      {"wrong magic", [](ContentTrnPacked* p) { p->magic = 0x87821135; }, nullptr, "step 0"},
      {"version 16", [](ContentTrnPacked* p) { p->version = 16; }, nullptr, "step 0"},
      {"cell size 95", [](ContentTrnPacked* p) { p->cellSize = 95; }, nullptr, "step 1"},
      {"layout 1", [](ContentTrnPacked* p) { p->layout = 1; }, nullptr, "step 1"},
      {"256 x 65 chunks, above the import's limit", nullptr,
       [](Parts* parts) {
         (*parts)[0].second[3] = 255;  // columns / 32 - 1
         (*parts)[0].second[2] = 64;   // rows / 32 - 1
       },
       "step 1"},
      {"a truncated height stream", nullptr,
       [](Parts* parts) {
         (*parts)[1].second.resize((*parts)[1].second.size() / 2);
         // The later parts go too, or their bytes would stand where the missing half of the stream
         // was and could be read as heights.
         parts->resize(2);
       },
       "step 2"},
      {"texture indices cut short", nullptr,
       [](Parts* parts) {
         // One chunk has 32 * 32 = 1024 cells, so 1000 bytes with nothing behind them run out
         // before the last cell.
         parts->resize(3);
         (*parts)[2].second.resize(1000);
       },
       "step 3"},
      {"an empty byte list", nullptr, [](Parts* parts) { (*parts)[3].second = {0}; }, "step 4"},
      {"a flag list of zero-bit values", nullptr, [](Parts* parts) { (*parts)[4].second = {2, 0x00, 0x00}; },
       "step 5"},
      {"a flag list shorter than its values", nullptr,
       [](Parts* parts) {
         (*parts)[4].second = {5, 0x7F};  // 5 values of 3 bits need 4 bytes
         parts->resize(5);
       },
       "step 5"},
      {"2-bit map cut short", nullptr,
       [](Parts* parts) {
         (*parts)[5].second.resize(255);
         // 1024 cells of 2 bits fill 256 bytes, so the map is a single byte short.
         parts->resize(6);
       },
       "step 6"},
      {"shadow blobs cut short", nullptr,
       [](Parts* parts) {
         // Goes in before the end part. The blob starts with a four-byte 9 but a single byte
         // follows it, and dropping the end part below leaves nothing more to read.
         parts->insert(parts->begin() + 6, {7, ContentBytes{9, 0, 0, 0, 1}});
         parts->resize(7);
       },
       "step 8"},
      {"shine parameters cut short", nullptr,
       [](Parts* parts) {
         // The expanded shine sub-chunk has 17 bytes; here the data stops after 16, again with the
         // end part dropped.
         parts->insert(parts->begin() + 6, {3, ContentBytes(16, 0)});
         parts->resize(7);
       },
       "step 9"},
      {"no end", nullptr, [](Parts* parts) { parts->pop_back(); }, "step 10"},
  };
  // A fresh block is forged for each row, so one row's damage does not carry over to the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContentTrnPacked p;
    if (c.packed) c.packed(&p);
    Parts parts;
    std::string error;
    ASSERT_TRUE(ContentTrnPackedParts(p, &parts, &error)) << error;
    if (c.parts) c.parts(&parts);
    output.SetCount(0);
    // A marker byte: an expansion that wrote its finished steps straight into the output, or
    // cleared it, would show up in the checks below.
    output.Add(42);
    LogLines log;
    EXPECT_FALSE(Expand(ContentTrnPackedJoin(p, parts), 1, 1));
    ASSERT_EQ(output.Count(), 1u);
    EXPECT_EQ(output[0], 42);
    EXPECT_TRUE(log.Has(c.logged)) << testing::PrintToString(log.Lines());
    // A failure in the middle of a step must still take its progress range off again, leaving the
    // one base range for the next expansion.
    EXPECT_EQ(progress.ranges.Count(), 1u);
  }
}

TEST_F(TrnBloatTest, BoundsThatDoNotMatchTheGridFailWithALogLine) {
  ContentTrnPacked p;
  p.chunksX = 2;
  const ContentBytes bytes = ContentTrnPackedBytes(p);
  LogLines log;
  EXPECT_FALSE(Expand(bytes, 1, 1));  // 3072 x 3072 units for 64 x 32 cells
  EXPECT_TRUE(log.Has("bounds")) << testing::PrintToString(log.Lines());
  // The same bytes pass once the box is 6144 units wide, 64 cells of 96, which shows that the
  // bounds alone caused the failure. This call also leaves matching bounds in the fixture for the
  // two asserts below.
  EXPECT_TRUE(Expand(bytes, 2, 1));
  EXPECT_XQ_ASSERT(TrnBloat(bounds, 4, nullptr, &progress, &output), "TrnDataBloat");
  EXPECT_XQ_ASSERT(TrnBloat(bounds, uint32_t(bytes.size()), bytes.data(), &progress, nullptr), "TrnDataBloat");
}

TEST_F(TrnBloatTest, HeaderFieldsExpandToTheImportsHeader) {
  // Rows differ in view distance and elevation; imports tells whether TrnImport accepts the
  // result. Expansion itself succeeds in all four rows, so an elevation that is too large is
  // refused by the import and not by TrnBloat.
  struct Case {
    const char* name;
    uint32_t view;
    uint8_t elevation;
    bool imports;
  } cases[] = {
      {"view distance 0 stays 0", 0, 80, true},
      {"view distance of 5 chunks", 5, 127, true},
      {"elevation 254 is a right angle", 9, 254, true},
      {"elevation 255 is beyond what the import takes", 9, 255, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContentTrnPacked p;
    p.viewChunks = c.view;
    p.elevation = c.elevation;
    p.ambient = 64;
    p.diffuse = 255;
    p.shade = 0xBEEF;
    output.SetCount(0);
    ASSERT_TRUE(Expand(p));
    std::vector<SubChunk> chunks;
    ASSERT_TRUE(Parse(output, &chunks));
    ASSERT_EQ(chunks[0].id, 0u);
    const std::vector<uint8_t>& h = chunks[0].payload;
    // The payload ends with the float at offset 22. The grid's two sizes are read at 0 and 4, the
    // view distance at 8, the elevation at 12, the shade at 16 and the ambient light at 18.
    ASSERT_EQ(h.size(), 26u);
    EXPECT_EQ(h[0] | h[1] << 8, 32);
    EXPECT_EQ(h[4] | h[5] << 8, 32);
    // The view distance is packed in chunks and expanded to units: 5 becomes 5 * 3072 = 15360.
    EXPECT_EQ(F32At(h, 8), 3072.0f * c.view);
    // One elevation step is pi / 508, so 127 gives pi / 4 and 254 gives pi / 2; 255 lies just
    // above a right angle.
    EXPECT_NEAR(F32At(h, 12), c.elevation * 3.14159265 / 508, 1e-6);
    EXPECT_EQ(h[16] | h[17] << 8, 0xBEEF);
    // Light levels map 0 to 255 onto 0 to 2, so 64 becomes about 0.502 and 255 becomes 2.
    EXPECT_NEAR(F32At(h, 18), 64 * 2.0 / 255, 1e-6);
    EXPECT_NEAR(F32At(h, 22), 2.0, 1e-6);
    if (terrain) TrnDestroy(terrain);
    terrain = nullptr;
    EXPECT_EQ(Import() != nullptr, c.imports);
    // Checked exactly, since the import has to accept this value and a result rounded upwards
    // could pass its limit.
    if (c.elevation == 254) EXPECT_EQ(F32At(h, 12), 1.5707964f);
  }
}

TEST_F(TrnBloatTest, ListsExpandToOneByteAValue) {
  ContentTrnPacked p;
  // The 7 is the largest value that fits the 3 bits chosen below; a wrong width or bit order would
  // change the list.
  p.byteTable = {0, 7, 3, 5, 1};
  p.flagTable = {2, 2, 0, 6, 4};
  p.listBits = 3;
  EXPECT_EQ(ContentTrnPackedList(p.byteTable, 3).size(), 4u);  // 8 + 3 + 15 bits
  ASSERT_TRUE(Expand(p));
  std::vector<SubChunk> chunks;
  ASSERT_TRUE(Parse(output, &chunks));
  ASSERT_EQ(chunks[3].id, 4u);
  // A count byte comes first, then the values in their packed order, each widened to a byte.
  EXPECT_EQ(chunks[3].payload, (std::vector<uint8_t>{5, 0, 7, 3, 5, 1}));
  ASSERT_EQ(chunks[4].id, 5u);
  EXPECT_EQ(chunks[4].payload, (std::vector<uint8_t>{5, 2, 2, 0, 6, 4}));
  ASSERT_NE(Import(), nullptr);
}

TEST_F(TrnBloatTest, WithoutShadowsAnEmptyShadowTableIsWrittenAndTheShineStillFollows) {
  ContentTrnPacked p;
  p.chunksX = 2;
  p.shine = true;
  p.shineValues[0] = 0x3F800000;  // 1.0
  p.shineValues[3] = 0x40000000;  // 2.0
  ASSERT_TRUE(Expand(p));
  std::vector<SubChunk> chunks;
  ASSERT_TRUE(Parse(output, &chunks));
  std::vector<uint32_t> ids;
  for (const SubChunk& c : chunks) ids.push_back(c.id);
  // Id 3 occurs twice, first for the 2-bit map and then for the shine parameters, so a reader has
  // to go by position as well as by id. The shine must stay behind the shadow table, id 7.
  EXPECT_EQ(ids, (std::vector<uint32_t>{0, 1, 2, 4, 5, 3, 9, 7, 3, 255}));
  EXPECT_EQ(chunks[7].payload, std::vector<uint8_t>(2 * 132, 0));  // per chunk: length 0, all-zero mask
  EXPECT_EQ(chunks[8].payload.size(), 17u);
  ASSERT_NE(Import(), nullptr);
  EXPECT_EQ(terrain->tex.shineNScale, 1.0f);
  EXPECT_EQ(terrain->tex.shineStrength, 2.0f);
}

// ---- Round trip ----------------------------------------------------------------------------

TEST_F(TrnBloatTest, ForgedTerrainsComeBackThroughTheImport) {
  struct Case {
    const char* name;
    ContentTrnShape shape;
    uint32_t cx, cy;
  } cases[] = {
      {"plane", ContentTrnShape::Plane, 1, 1},
      {"hill", ContentTrnShape::Hill, 2, 2},
      {"valley", ContentTrnShape::Valley, 2, 1},
      {"3 x 2 chunks", ContentTrnShape::Noise, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContentTrnPacked p;
    p.chunksX = c.cx;
    p.chunksY = c.cy;
    p.elevation = 71;
    p.ambient = 70;
    p.diffuse = 90;
    const uint32_t w = 32 * c.cx, h = 32 * c.cy;
    // Sizes in cells: 3 x 2 chunks make a grid of 96 x 64, and the per-cell arrays below are
    // filled for exactly that many cells.
    p.heights = ContentTrnShapeHeights(c.shape, w, h);
    p.texIndex.resize(size_t(w) * h);
    for (size_t i = 0; i < p.texIndex.size(); ++i) p.texIndex[i] = uint8_t(i % 3);
    p.byteTable = {4, 5, 6};
    p.flagTable = {1, 0, 3};
    p.bits2.assign(size_t(w) * h, 2);
    std::vector<uint8_t> bitmap(TRN_SHADOW_BITMAP_BYTES, 0);
    for (size_t i = 0; i < bitmap.size(); i += 7) bitmap[i] = 0x3C;
    // Chunk 1 alone gets the patterned bitmap and the others stay blank, while mask byte 5 numbers
    // the chunks from 1. A shadow stored under the wrong chunk is therefore noticed.
    for (uint32_t k = 0; k < c.cx * c.cy; ++k) {
      ContentTrnShadow s;
      s.rows = ContentTrnShadowRows(k == 1 ? bitmap : std::vector<uint8_t>(TRN_SHADOW_BITMAP_BYTES, 0));
      s.mask[5] = uint8_t(k + 1);
      p.shadows.push_back(s);
    }
    output.SetCount(0);
    std::vector<float> reported;
    static std::vector<float>* s_reported;
    // The progress callback is a lambda without captures, so it reaches this row's vector through
    // a static pointer. It has to be set again for each row, as the vector lives for one pass of
    // the loop.
    s_reported = &reported;
    progress = MsProgress([](uint32_t, uint32_t, float f) { s_reported->push_back(f); }, 0);
    ASSERT_TRUE(Expand(p));
    // Eleven steps, each reported where its weight ends.
    ASSERT_EQ(reported.size(), 11u);
    for (size_t i = 1; i < reported.size(); ++i) EXPECT_GT(reported[i], reported[i - 1]);
    EXPECT_NEAR(reported.back(), 0.04 + 8 * 0.10 + 0.04 + 0.04, 1e-5);
    // Kept as a separate copy, because the output is emptied and filled again for the comparison.
    Array<uint8_t> first = output;
    output.SetCount(0);
    ASSERT_TRUE(Expand(p));
    ASSERT_EQ(output.Count(), first.Count());
    EXPECT_EQ(0, std::memcmp(output.Data(), first.Data(), first.Count()));  // the same bytes every run

    if (terrain) TrnDestroy(terrain);
    terrain = nullptr;
    ASSERT_NE(Import(), nullptr);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        ASSERT_EQ(*reinterpret_cast<const float*>(TrnTiledAt(&terrain->map.heights, x, y)), p.heights[y * w + x])
            << x << "," << y;
    // TrnIntensityBuild takes the heights tile by tile, so the row-major forge heights are
    // regrouped: tiles run row by row, and so do the 32 x 32 cells inside one.
    std::vector<float> tiles;
    for (uint32_t ty = 0; ty < h / 32; ++ty)
      for (uint32_t tx = 0; tx < w / 32; ++tx)
        for (uint32_t y = 0; y < 32; ++y)
          for (uint32_t x = 0; x < 32; ++x) tiles.push_back(p.heights[(ty * 32 + y) * w + tx * 32 + x]);
    Array<uint8_t> built;
    // The light lies in the x-z plane at the imported elevation. Packed elevation 71 is 71 * pi /
    // 508, about 25 degrees.
    const float light[3] = {std::cos(terrain->tex.elevation), 0, std::sin(terrain->tex.elevation)};
    TrnIntensityBuild(w, h, light, tiles.data(), &built);
    // The intensities built here must equal the expanded ones to the byte. In a grid 64 cells
    // wide, cell (33, 1) is in tile 1, at 1024 + 32 + 1 = 1057.
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        ASSERT_EQ(*TrnTiledAt(&terrain->map.intensity, x, y),
                  built[((y / 32) * (w / 32) + x / 32) * 1024 + (y % 32) * 32 + x % 32]);
    EXPECT_EQ(terrain->map.byteTable.Count(), 3u);
    EXPECT_EQ(TrnBitMap2Get(&terrain->map.bits2, 5, 7), 2u);
    uint8_t decoded[TRN_SHADOW_BITMAP_BYTES];
    // The patterned bitmap belongs to chunk 1, which the one-chunk plane does not have.
    if (c.cx * c.cy > 1) {
      ASSERT_TRUE(TrnShadowSetDecode(&terrain->map.shadows, 1 % c.cx, 1 / c.cx, decoded));
      EXPECT_EQ(0, std::memcmp(decoded, bitmap.data(), bitmap.size()));
    }
    EXPECT_EQ(terrain->map.shadows.entries[c.cx * c.cy - 1].mask[5], c.cx * c.cy);
  }
}

// The expanded bytes are pinned: every build (optimised or not, either
// compiler) and every later change must write the same block.
TEST_F(TrnBloatTest, TheExpansionWritesTheSameBytesOnEveryBuild) {
  ContentTrnPacked p;
  p.chunksX = 2;
  p.chunksY = 2;
  p.elevation = 97;
  p.heights = ContentTrnShapeHeights(ContentTrnShape::Noise, 64, 64);
  ASSERT_TRUE(Expand(p));
  // The 4096 cells take 25600 bytes, at four for the height, one each for texture index and
  // intensity and a quarter for the 2-bit map. Headers, lists and the shadow table make up the
  // other 611.
  EXPECT_EQ(output.Count(), 26211u);
  // The checksum also catches a change that keeps the size, such as one intensity rounded
  // differently.
  EXPECT_EQ(Crc32(0, output.Data(), output.Count()), 0xFAE74006u);
}

// ---- Inside a map's expansion -------------------------------------------------------------

class TrnBloatMapTest : public MapContextTest {};

TEST_F(TrnBloatMapTest, AClientMapsPackedTerrainExpandsAndIsImportedIntoTheContext) {
  XqInstallThrowingAssertHook();
  MapRecordingRows rows({MAP_CHUNK_HEADER, MAP_CHUNK_PARAMS, MAP_CHUNK_TERRAIN});
  uint32_t seenWidth = 0;
  // Takes the place of the path step and notes the width of the terrain it finds in the context,
  // or 0 when there is none.
  rows.steps[MAP_CHUNK_PATH] = [&](const MapRowCall&, MapBloatContext* context, MsProgress*, Array<uint8_t>*) {
    seenWidth = context->terrain ? context->terrain->width : 0;
    return true;
  };
  const std::u16string name = u"maps/Brackenfold.map";
  ContentMapFile file;
  file.form = MapDataForm::Stripped;
  ContentMapParams params;
  params.x0 = 0;
  params.y0 = 0;
  // 6144 x 3072 units match the 2 x 1 chunks forged below. The parameters go into the file ahead
  // of the terrain, whose expansion needs these bounds.
  params.x1 = 6144;
  params.y1 = 3072;
  ContentMapChunk chunk;
  chunk.form = MapDataForm::Stripped;
  chunk.type = MAP_CHUNK_PARAMS;
  chunk.data = ContentMapParamsPayload(params, name);
  file.chunks.push_back(chunk);
  ContentTrnPacked p;
  p.chunksX = 2;
  p.heights = ContentTrnShapeHeights(ContentTrnShape::Hill, 64, 32);
  chunk.type = MAP_CHUNK_TERRAIN;
  chunk.data = ContentTrnPackedBytes(p);
  file.chunks.push_back(chunk);
  chunk.type = MAP_CHUNK_PATH;  // a later type, which sees the context
  chunk.data = {1};
  file.chunks.push_back(chunk);
  const ContentBytes bytes = ContentMapFileBytes(file);

  Array<uint8_t> outputs[2];
  LogLines log;
  // Two runs with their own progress and output must give the same bytes. seenWidth is cleared in
  // between, so the second run has to import the terrain again.
  for (Array<uint8_t>& out : outputs) {
    MsProgress progress;
    seenWidth = 0;
    ASSERT_TRUE(MapDataBloat(name.c_str(), uint32_t(bytes.size()), bytes.data(), MAP_KIND_CLIENT,
                             MapDataForm::Bloated, &progress, &out));
    ASSERT_NE(rows.Find("bloat", MAP_CHUNK_PATH), nullptr);
    EXPECT_EQ(seenWidth, 64u) << testing::PrintToString(log.Lines());  // the terrain was in the context for the later steps
  }
  ASSERT_EQ(outputs[0].Count(), outputs[1].Count());
  EXPECT_EQ(0, std::memcmp(outputs[0].Data(), outputs[1].Data(), outputs[0].Count()));
  EXPECT_GT(outputs[0].Count(), 64u * 32 * 5);  // heights and intensities were written

  // Bounds the grid does not fill fail the map's expansion.
  params.x1 = 3072;
  // Chunk 0 is the parameters. Halving the width leaves room for 32 columns while the packed
  // terrain still has 64.
  file.chunks[0].data = ContentMapParamsPayload(params, name);
  const ContentBytes bad = ContentMapFileBytes(file);
  MsProgress progress;
  Array<uint8_t> out;
  // Cleared so that the line looked for below can come from this call alone.
  log.Clear();
  EXPECT_FALSE(MapDataBloat(name.c_str(), uint32_t(bad.size()), bad.data(), MAP_KIND_CLIENT, MapDataForm::Bloated,
                            &progress, &out));
  EXPECT_TRUE(log.Has("bounds"));

  // Only client maps have a terrain to expand.
  file.container = 1;
  // The narrowed bounds are still in the file, yet the call must end in the assert about server
  // maps and not merely return false.
  const ContentBytes server = ContentMapFileBytes(file);
  EXPECT_XQ_ASSERT(MapDataBloat(name.c_str(), uint32_t(server.size()), server.data(), MAP_KIND_SERVER,
                                MapDataForm::Bloated, &progress, &out),
                   "Clients cannot bloat server maps");
}

}  // namespace
