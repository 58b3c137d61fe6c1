// Terrain texture files: the runtime form made from a source, its tile and
// colour, reading through the archive with expansion and write-back, the
// substitute, and the texture set's list and atlas.
#include "Archive/DnBloatApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/RiffApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "Engine/Map/TrnTexFileApi.h"
#include "support/LogLines.h"
#include "support/TestAssert.h"
#include "support/content/ContentTerrain.h"
#include "support/content/ContentTrnTex.h"
#include "support/fakes/MemArchive.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Expands a source with TrnTexFileLoad and copies the result into a vector, so that tests can
// index it, store it in mem_ and compare it whole. Two calls with the same source must give the
// same bytes: SourcesAreExpandedAndWrittenBackOnce compares a rewritten file with a second
// expansion.
std::vector<uint8_t> Runtime(const ContentTrnTexSource& s = {}) {
  const ContentBytes src = ContentTrnTexSourceBytes(s);
  Array<uint8_t> out;
  EXPECT_TRUE(TrnTexFileLoad(uint32_t(src.size()), src.data(), &out));
  return std::vector<uint8_t>(out.Data(), out.Data() + out.Count());
}

// Texel colours (5-6-5 units) of a DXT3 block's colour half, four-colour.
void DecodeColours(const uint8_t block[16], uint32_t out[16][3]) {
  // Bytes 0 to 7 of the block are alpha; the two endpoint colours follow, low byte first, and the
  // indices start at byte 12.
  const uint32_t c0 = ByteGetU16(block + 8), c1 = ByteGetU16(block + 10);
  const uint32_t a[3] = {c0 >> 11, (c0 >> 5) & 63, c0 & 31}, b[3] = {c1 >> 11, (c1 >> 5) & 63, c1 & 31};
  for (uint32_t t = 0; t < 16; ++t) {
    // Each index byte is one row of four texels, two bits apiece from the low end: texel 6 reads
    // bits 4 and 5 of byte 13.
    const uint32_t index = (block[12 + t / 4] >> (2 * (t % 4))) & 3;
    for (uint32_t k = 0; k < 3; ++k) {
      // The four-colour palette is used whatever the order of the endpoints, as DXT3 has no
      // three-colour mode. The + 1 rounds the thirds to nearest: endpoints 31 and 0 give 21 and
      // 10.
      const uint32_t p[4] = {a[k], b[k], (2 * a[k] + b[k] + 1) / 3, (a[k] + 2 * b[k] + 1) / 3};
      out[t][k] = p[index];
    }
  }
}
// Two texels share a byte, the even one in the low half: texel 5 is the high half of byte 2. The
// result is 0 to 15.
uint32_t AlphaOf(const uint8_t block[16], uint32_t t) { return (block[t / 2] >> (4 * (t % 2))) & 15; }

// Runs a texture set against an in-memory archive: a test puts files into mem_ by id, hands their
// names to TrnTexSetFiles, then looks at the records, the log and what mem_ holds afterwards.
class TrnTexFileTest : public GrFixture {
 protected:
  // The default archive is set and dropped outside the fixture's context.
  void SetUp() override {
    uint32_t error = 0;
    archive_ = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_TRUE(archive_);
    FileSetDefaultArchive(archive_);
    GrFixture::SetUp();
    // The set is made only once the archive and the graphics fixture are up, and TearDown undoes
    // the three in the reverse order.
    TrnTexInit(&tex_, nullptr);
  }
  void TearDown() override {
    TrnTexDestroy(&tex_);
    GrFixture::TearDown();
    HandleClose(archive_);
  }
  static std::u16string Name(uint32_t id) {
    wchar name[FILE_NAME_CHARS];
    FileIdToName(id, name);
    return std::u16string(name);
  }
  // Double-zero-terminated list of archive names.
  static std::u16string List(std::initializer_list<uint32_t> ids) {
    // Each name keeps its own terminator and one more zero ends the list, so two ids give name, 0,
    // name, 0, 0. Callers hold the string in a local because TrnTexSetFiles gets a bare pointer
    // into it.
    std::u16string out;
    for (const uint32_t id : ids) out += Name(id) + u'\0';
    return out + u'\0';
  }
  TrnTexSet& Set() { return *TrnTexGetSet(&tex_); }

  MemArchive mem_;
  HArchive archive_ = nullptr;
  TrnTex tex_;
};

TEST_F(TrnTexFileTest, ExpansionGivesContainerTrailerBlockAndTrailer) {
  const std::vector<uint8_t> f = Runtime();
  // The layout is n bytes of image container, a RIFF block, then three words: n, 0 and the magic.
  // The size check keeps the reads back from the end inside the buffer.
  ASSERT_GT(f.size(), 12u);
  const uint8_t* end = f.data() + f.size();
  EXPECT_EQ(ByteGetU32(end - 4), TRN_TEX_FILE_MAGIC);
  EXPECT_EQ(ByteGetU32(end - 8), 0u);
  const uint32_t n = ByteGetU32(end - 12);
  // Strictly less, so at least one byte is left for the RIFF block between the container and the
  // trailer.
  ASSERT_LT(n, f.size() - 12);
  // The leading container alone is the 256 x 256 image with its chain.
  ImgLevelTable mem = nullptr;
  PixelFormat format{};
  ImgSize size{};
  uint32_t levels = 0;
  ASSERT_TRUE(GrImageLoad(n, f.data(), &mem, nullptr, &format, &size, &levels));
  EXPECT_EQ(format, PIXEL_DXT3);
  EXPECT_EQ(size.width, 256u);
  // 256 halved down to 1 makes nine levels.
  EXPECT_EQ(levels, 9u);
  GrImageFree(mem);
  // The block's length is stored nowhere in the trailer; it is what remains after the container
  // and the 12 trailer bytes.
  const uint32_t block = uint32_t(f.size()) - 12 - n;
  EXPECT_EQ(RiffGetFileType(block, f.data() + n), 7u);
  HRiff riff = RiffOpen(RIFF_MODE_CALLER_BLOCK, block, f.data() + n);
  ASSERT_TRUE(riff);
  uint32_t length = 0;
  EXPECT_TRUE(RiffFindChunk(riff, 1, &length));
  RiffReleaseChunk(riff, 1);
  EXPECT_TRUE(RiffFindChunk(riff, 2, &length));
  // Chunk 2 is the texture's one 5-6-5 colour, hence two bytes; chunk 1 is the tile.
  EXPECT_EQ(length, 2u);
  RiffReleaseChunk(riff, 2);
  HandleClose(riff);
}

TEST_F(TrnTexFileTest, SourcesThatAreNot256Dxt3Fail) {
  ContentTrnTexSource small, dxt1;
  small.side = 128;
  dxt1.format = PIXEL_DXT1;
  const std::vector<std::pair<const char*, ContentBytes>> cases = {
      {"128 x 128", ContentTrnTexSourceBytes(small)},
      {"DXT1", ContentTrnTexSourceBytes(dxt1)},
      {"not an image", ContentBytes(300, 0x5A)},
  };
  for (const auto& [what, bytes] : cases) {
    Array<uint8_t> out;
    // The array starts with a byte in it, so the count of 0 below shows that a failed load empties
    // its output rather than leaving it untouched.
    out.Add(1);
    EXPECT_FALSE(TrnTexFileLoad(uint32_t(bytes.size()), bytes.data(), &out)) << what;
    EXPECT_EQ(out.Count(), 0u) << what;
    EXPECT_FALSE(MapBloatTerrainTexture(uint32_t(bytes.size()), bytes.data(), &out)) << what;
  }
  // The archive's expander table must point at this very function, or the failures checked above
  // would say nothing about the registered expander.
  EXPECT_EQ(DnBloatGetExpanders()->MapBloatTerrainTexture, &MapBloatTerrainTexture);
}

// Tile blocks against the file's own image: piece 12 is q0 as it is, piece 3
// q0 rotated, at every level and in piece-major order.
TEST_F(TrnTexFileTest, TilePiecesComeFromQuadrantZeroInPieceMajorOrder) {
  const std::vector<uint8_t> f = Runtime();
  const uint32_t n = ByteGetU32(f.data() + f.size() - 12);
  mem_.Add(0x100, 0, f);
  const std::u16string list = List({0x100});
  TrnTexSetFiles(&tex_, list.c_str());
  ImgLevelTable image = nullptr;
  // The reference image is decoded from the same n leading bytes the set reads, so blocks can be
  // compared exactly, with no tolerance.
  ASSERT_TRUE(GrImageLoad(n, f.data(), &image, nullptr, nullptr, nullptr, nullptr));
  const TrnTexFile* rec = Set().list[0];
  ASSERT_TRUE(rec->tile);
  for (uint32_t level = 0; level < 4; ++level) {
    // Tile level 0 is cut from image level 2, which is 64 x 64 texels or 16 blocks a row; a
    // quadrant is half of that. At tile level 3 a piece is one block out of a row of two.
    const uint32_t side = 8 >> level, row = 16 >> level;  // piece side and image row in blocks
    const auto* tile = static_cast<const uint8_t*>(rec->tile[level]);
    const auto* src = static_cast<const uint8_t*>(image[2 + level]);
    for (uint32_t r = 0; r < side; ++r)
      for (uint32_t c = 0; c < side; ++c) {
        // Pieces lie one after another, each side * side blocks of 16 bytes, so at level 0 piece
        // 12 starts at block 768. The source steps by the whole image row because quadrant 0 is
        // only its top left part.
        EXPECT_EQ(std::memcmp(tile + 16 * (12 * side * side + r * side + c), src + 16 * (r * row + c), 16), 0)
            << level << " " << r << " " << c;
        uint8_t rotated[16];
        // A half turn reverses the order of the blocks as well as the texels in each: block (0, 0)
        // of the piece comes from block (7, 7) of the quadrant.
        TrnTexRotateBlock(src + 16 * ((side - 1 - r) * row + side - 1 - c), rotated);
        if (level == 0)  // the rotated copy's lower levels are rebuilt from its level 0
          EXPECT_EQ(std::memcmp(tile + 16 * (3 * side * side + r * side + c), rotated, 16), 0) << r << " " << c;
      }
  }
  // Piece 9 draws q3 over q3 rotated: blended, so it covers both shapes.
  const auto* tile = static_cast<const uint8_t*>(rec->tile[0]);
  const auto* src = static_cast<const uint8_t*>(image[2]);
  uint32_t both = 0;
  for (uint32_t r = 0; r < 8; ++r)
    for (uint32_t c = 0; c < 8; ++c) {
      uint8_t under[16];
      // Quadrant 3 begins at block (8, 8), so its half turn starts from the image's last block,
      // (15, 15).
      TrnTexRotateBlock(src + 16 * ((15 - r) * 16 + 15 - c), under);
      const uint8_t* over = src + 16 * ((8 + r) * 16 + 8 + c);
      const uint8_t* got = tile + 16 * (9 * 64 + r * 8 + c);
      for (uint32_t t = 0; t < 16; ++t) {
        const uint32_t a = std::max(AlphaOf(under, t), AlphaOf(over, t));
        // The blended alpha may fall one 4-bit step short of the larger of the two, which leaves
        // room for rounding.
        EXPECT_GE(AlphaOf(got, t) + 1, a) << r << " " << c << " " << t;
        // Counts texels that only the lower shape covers. If there were none, the alpha check
        // would also pass for a piece that had dropped the lower layer.
        both += AlphaOf(under, t) == 15 && AlphaOf(over, t) == 0;
      }
    }
  EXPECT_GT(both, 0u);  // the shapes differ: the blend shows the lower one
  GrImageFree(image);
}

TEST_F(TrnTexFileTest, BlockRotationIsTheTexelRotation) {
  // The fixed seed makes the same 20 blocks on every run. Random endpoints come in either order,
  // so the rotation must not depend on which is larger.
  std::mt19937 rng(7);
  for (int k = 0; k < 20; ++k) {
    uint8_t block[16], rotated[16];
    for (uint8_t& b : block) b = uint8_t(rng());
    TrnTexRotateBlock(block, rotated);
    uint32_t a[16][3], b[16][3];
    DecodeColours(block, a);
    DecodeColours(rotated, b);
    for (uint32_t t = 0; t < 16; ++t) {
      // Texel t is row t / 4, column t % 4; turning both round gives 15 - t, so texel 1 trades
      // places with texel 14.
      EXPECT_EQ(AlphaOf(rotated, t), AlphaOf(block, 15 - t));
      for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(b[t][c], a[15 - t][c]);
    }
  }
}

TEST_F(TrnTexFileTest, ColourOfTheFirstTexelByTheIntegerFormulas) {
  struct Case {
    uint16_t c0, c1;
    uint8_t index;
    uint16_t colour;
  };
  // The mixed cases go through 8 bits: red 255 and 0 mix to 170 at index 2, and dropping the low
  // three bits leaves 21; 85 leaves 10. Mixing in 5-bit units could round differently.
  const Case cases[] = {
      {0xFFFF, 0x0000, 0, 0xFFFF},                  // white
      {0x0000, 0x0000, 0, 0x0000},                  // black
      {0xF800, 0x001F, 1, 0x001F},                  // c1
      {0xF800, 0x001F, 2, uint16_t(21 << 11 | 10)},  // r8 170, b8 85
      {0xF800, 0x001F, 3, uint16_t(10 << 11 | 21)},  // r8 85, b8 170
  };
  for (const Case& c : cases) {
    uint8_t block[16] = {};
    block[8] = uint8_t(c.c0), block[9] = uint8_t(c.c0 >> 8), block[10] = uint8_t(c.c1), block[11] = uint8_t(c.c1 >> 8);
    // The other three texels of the row get index 3, so for indices 0 to 2 reading the wrong bits
    // gives a different colour.
    block[12] = uint8_t(c.index | 0xFC);  // only the first texel's index counts
    EXPECT_EQ(TrnTexBlockColour(block), c.colour) << c.c0 << " " << int(c.index);
  }
}

TEST_F(TrnTexFileTest, ReadingFillsTheRecordOrSubstitutes) {
  ContentTrnTexSource green;
  // Pure green gives 0x07E0, which can be mistaken neither for the substitute's white nor for the
  // blue that assemble writes.
  green.r = 0, green.g = 255, green.b = 0, green.shapes = false;
  const std::vector<uint8_t> good = Runtime(green);
  // Files put together from a leading image, a tile and a colour chunk.
  const uint32_t n = ByteGetU32(good.data() + good.size() - 12);
  const ContentBytes goodImage(good.begin(), good.begin() + n);
  // The RIFF block opens with 5 bytes, then each chunk has an 8-byte head whose second word is its
  // length. The tile's bytes therefore start at n + 13 and their length is read at n + 9.
  const ContentBytes goodTile(good.begin() + n + 5 + 8, good.begin() + n + 5 + 8 + ByteGetU32(good.data() + n + 5 + 4));
  // Builds a file in the runtime layout from parts chosen by the caller, so that each bad file
  // differs from a good one in a single part.
  const auto assemble = [](const ContentBytes& image, const ContentBytes& tile, bool colour) {
    std::vector<uint8_t> f(image);
    HRiff riff = RiffCreate(7);
    RiffBeginChunk(riff, 1)->Append(tile.data(), uint32_t(tile.size()));
    RiffCommitChunk(riff, 1);
    if (colour) {
      // The length is passed explicitly because the second byte is 0. The colour is 0x001F, so a
      // bad file wrongly accepted would show blue instead of 0xFFFF.
      RiffBeginChunk(riff, 2)->Append(reinterpret_cast<const uint8_t*>("\x1F\x00"), 2);
      RiffCommitChunk(riff, 2);
    }
    Array<uint8_t> out;
    RiffSerialize(riff, &out);
    HandleClose(riff);
    f.insert(f.end(), out.Data(), out.Data() + out.Count());
    const uint32_t trailer[3] = {uint32_t(image.size()), 0, TRN_TEX_FILE_MAGIC};
    for (uint32_t w : trailer)
      for (int b = 0; b < 4; ++b) f.push_back(uint8_t(w >> (8 * b)));
    return f;
  };
  ContentTrnTexSource small;
  small.side = 128;
  const ContentBytes smallSource = ContentTrnTexSourceBytes(small);
  const std::vector<uint8_t> noColour = assemble(goodImage, goodTile, false);
  ContentTrnTexSource tiny;
  tiny.side = 64;
  // A 64 x 64 source container stands where the tile belongs, while the image and the colour chunk
  // stay valid.
  const std::vector<uint8_t> smallTile = assemble(goodImage, ContentTrnTexSourceBytes(tiny), true);
  const std::vector<uint8_t> smallImage = assemble(smallSource, goodTile, true);
  // Good parts must reassemble to the size of the real file; otherwise the failures below could
  // come from the assembling and not from the swapped part.
  ASSERT_EQ(assemble(goodImage, goodTile, true).size(), good.size());
  mem_.Add(0x100, 0, good);
  mem_.Add(0x101, 0, noColour);
  mem_.Add(0x103, 0, smallTile);
  mem_.Add(0x104, 0, smallImage);
  LogLines log;
  // 0x102 is never added to the archive, so position 2 is the missing file.
  const std::u16string list = List({0x100, 0x101, 0x102, 0x103, 0x104});
  TrnTexSetFiles(&tex_, list.c_str());
  // Failed files keep their place in the list, so colours[i] still belongs to name i.
  ASSERT_EQ(tex_.colours.Count(), 5u);
  EXPECT_EQ(tex_.colours[0], 0x07E0);
  for (const uint32_t i : {1u, 2u, 3u, 4u}) {
    EXPECT_EQ(tex_.colours[i], 0xFFFF) << i;
    char line[80];
    std::snprintf(line, sizeof line, "Terrain texture '0x%06x' failed to load.Solid texture substituted.", 0x100 + i);
    EXPECT_TRUE(log.Has(line)) << line;
  }
  // Files that stay in the archive unchanged: no rewrite of runtime files.
  EXPECT_EQ(mem_.Get(0x103, 0), smallTile);
  EXPECT_FALSE(log.Has("'0x000100'"));
  // The substitute's tile is opaque white everywhere.
  const auto* tile = static_cast<const uint8_t*>(Set().list[2]->tile[0]);  // the missing file's
  // The first four bytes are the alphas of eight texels, all 15, and the word at byte 8 is the
  // first endpoint, white.
  EXPECT_EQ(ByteGetU32(tile), 0xFFFFFFFFu);
  EXPECT_EQ(ByteGetU16(tile + 8), 0xFFFFu);
  EXPECT_EQ(Set().list[0]->full, nullptr);  // given to the atlas
  // Neither the failed reads nor the good one may leave a file open or its data locked.
  EXPECT_EQ(mem_.OpenFiles(), 0);
  EXPECT_EQ(mem_.LockedData(), 0);
}

TEST_F(TrnTexFileTest, SourcesAreExpandedAndWrittenBackOnce) {
  const ContentBytes source = ContentTrnTexSourceBytes({});
  // A word before "XTTA" that is not 0 makes a source too.
  ContentBytes tagged = source;
  // The runtime form has 0 in the word before the magic. With 5 there the file ends in the magic
  // and must still be expanded.
  const uint32_t tail[2] = {5, TRN_TEX_FILE_MAGIC};
  for (uint32_t w : tail)
    for (int b = 0; b < 4; ++b) tagged.push_back(uint8_t(w >> (8 * b)));
  mem_.Add(0x100, 0, source);
  mem_.Add(0x101, 0, tagged);
  mem_.Add(0x102, 0, source);
  // Refusing the write must cost only the write-back: the texture is still expanded in memory and
  // used, as its colour shows below.
  mem_.FailWrites(0x102, 0, true);
  LogLines log;
  const std::u16string list = List({0x100, 0x101, 0x102});
  TrnTexSetFiles(&tex_, list.c_str());
  for (const uint32_t id : {0x100u, 0x101u, 0x102u}) {
    const std::string name = id == 0x100 ? "0x000100" : id == 0x101 ? "0x000101" : "0x000102";
    EXPECT_TRUE(log.Has("Bloating terrain texture: '" + name + "'")) << name;
    EXPECT_FALSE(log.Has("Terrain texture '" + name + "' failed")) << name;
  }
  for (uint32_t i = 0; i < 3; ++i) EXPECT_NE(tex_.colours[i], 0xFFFF) << i;
  // The rewritten files are in the runtime form; the refused write left its source.
  EXPECT_EQ(mem_.Get(0x100, 0), Runtime());
  // The tagged file was replaced by its expansion, so the word that held 5 is now 0.
  EXPECT_EQ(ByteGetU32(mem_.Get(0x101, 0).data() + mem_.Get(0x101, 0).size() - 8), 0u);
  EXPECT_EQ(mem_.Get(0x102, 0), source);
  // Without this the first pass's lines would still be there and the checks on the second pass
  // would mean nothing.
  log.Clear();
  TrnTexSetFiles(&tex_, list.c_str());
  EXPECT_FALSE(log.Has("Bloating terrain texture: '0x000100'"));
  // 0x102 is still a source in the archive, so each load expands it again, while 0x100 is now read
  // as it is.
  EXPECT_TRUE(log.Has("Bloating terrain texture: '0x000102'"));
}

TEST_F(TrnTexFileTest, EmptyListGivesSolidWhiteAloneInATwoSlotAtlas) {
  TrnTexSetFiles(&tex_, nullptr);
  ASSERT_EQ(Set().list.Count(), 1u);
  TrnTexFile* solid = Set().list[0];
  EXPECT_EQ(std::u16string(solid->name.Data()), u"SolidWhite");
  EXPECT_EQ(solid->colour, 0xFFFF);
  // The solid texture fills the set's list but was not named, so it adds no colour; naming it
  // further down makes the count 1.
  EXPECT_EQ(tex_.colours.Count(), 0u);
  EXPECT_EQ(Set().atlas.columns, 2u);
  EXPECT_EQ(Set().atlas.rows, 1u);
  // Slot 0 stays empty, so the only texture sits in slot 1 of two, at u = 1/2.
  EXPECT_EQ(solid->atlasU, 0.5f);
  // The lookup ignores case.
  EXPECT_EQ(TrnTexSetFind(&Set(), u"solidwhite"), solid);
  // A later list naming it again reuses the record with a fresh image.
  const std::u16string again = std::u16string(u"SolidWhite") + u'\0' + u'\0';
  TrnTexSetFiles(&tex_, again.c_str());
  EXPECT_EQ(Set().list[0], solid);
  EXPECT_EQ(tex_.colours.Count(), 1u);
}

TEST_F(TrnTexFileTest, MissingPositionsOfTheTerrainsTablesAreFilled) {
  ContentTrnBlock b;
  // The block's table has three entries and the list names one file, so positions 1 and 2 have no
  // name.
  b.byteTable = {0, 1, 2};
  b.flagTable = {0, 0, 0};
  const ContentBytes bytes = ContentTrnBlockBytes(b);
  const float bounds[4] = {0, 0, 3072, 3072};
  LogLines log;
  const std::u16string list = List({0x300});
  MsProgress progress;
  TrnTerrain* t = TrnImport(bounds, 0, uint32_t(bytes.size()), bytes.data(), list.c_str(), &progress);
  ASSERT_TRUE(t);
  const TrnTexSet* set = TrnTexGetSet(&t->tex);
  ASSERT_EQ(set->list.Count(), 3u);
  EXPECT_EQ(std::u16string(set->list[2]->name.Data()), u"SolidWhite");
  // Both unnamed positions share one record. Position 0 has its own, although its file is missing
  // too, because it was named.
  EXPECT_EQ(set->list[1], set->list[2]);
  EXPECT_TRUE(log.Has("Terrain uses 3 textures but names 1; solid textures substituted."));
  EXPECT_EQ(set->atlas.columns * set->atlas.rows, 4u);
  TrnDestroy(t);
}

TEST_F(TrnTexFileTest, AtlasSlotGridsAndOrder) {
  struct Case {
    uint32_t n, columns, rows;
  };
  // The grid holds n + 1 slots, one being the empty slot, in powers of two with the columns
  // doubled first: 4 textures need 5 slots and get 4 x 2, and 63 fill 8 x 8 exactly.
  const Case cases[] = {{0, 1, 1}, {1, 2, 1}, {3, 2, 2}, {4, 4, 2}, {63, 8, 8}};
  for (const Case& c : cases) {
    TrnTexAtlas atlas;
    TrnTexAtlasReset(&atlas, c.n);
    EXPECT_EQ(atlas.columns, c.columns) << c.n;
    EXPECT_EQ(atlas.rows, c.rows) << c.n;
    EXPECT_EQ(atlas.emptyCentreU, 0.5f / float(c.columns)) << c.n;
    TrnTexAtlasRelease(&atlas);
  }
  TrnTexAtlas atlas;
  TrnTexAtlasReset(&atlas, 4);
  std::vector<TrnTexFile> records(5);
  // Textures go row by row from slot 1, so with four columns the fourth one starts the second row
  // at (0, 0.5).
  const float expected[4][2] = {{0.25f, 0}, {0.5f, 0}, {0.75f, 0}, {0, 0.5f}};
  for (uint32_t i = 0; i < 4; ++i) {
    TrnTexFileInitSolid(&records[i]);
    TrnTexAtlasAdd(&atlas, &records[i]);
    EXPECT_EQ(records[i].atlasU, expected[i][0]) << i;
    EXPECT_EQ(records[i].atlasV, expected[i][1]) << i;
    EXPECT_EQ(records[i].full, nullptr);
  }
  // A slot is 0.25 wide, so quadrant 3 begins 0.125 in, plus an inset of 8.5 texels of an atlas 4
  // x 256 = 1024 wide. The extent in v is half a slot, 0.25, less that inset at both ends: 17 of 2
  // x 256 = 512 texels.
  EXPECT_EQ(atlas.quadrant[3][0], 0.125f + 8.5f / 1024.0f);
  EXPECT_EQ(atlas.extentV, 0.25f - 17.0f / 512.0f);
  // Slots 5 to 7 are free; an eighth texture overfills.
  for (uint32_t i = 0; i < 3; ++i) {
    // Adding takes the record's image away, so the same record is made solid again before each
    // add.
    TrnTexFileMakeSolid(&records[4]);
    TrnTexAtlasAdd(&atlas, &records[4]);
  }
  TrnTexFileMakeSolid(&records[4]);
  EXPECT_XQ_ASSERT(TrnTexAtlasAdd(&atlas, &records[4]), "TrnTexBlendHi");
  // 64 textures and the empty slot would need 65 slots, one more than the 8 x 8 grid of the
  // largest case above.
  EXPECT_XQ_ASSERT(TrnTexAtlasReset(&atlas, 64), "TrnTexBlendHi");
  TrnTexAtlasRelease(&atlas);
}

// A far cell of texture B on corners 0 and 3 over texture A: the combined
// DXT1 blocks against decoding the tiles' blocks and blending the texels.
TEST_F(TrnTexFileTest, FarCellMatchesTheDecodedBlend) {
  ContentTrnTexSource red, blue;
  red.r = 230, red.g = 30, red.b = 20;
  blue.r = 10, blue.g = 60, blue.b = 240;
  mem_.Add(0x100, 0, Runtime(red));
  mem_.Add(0x101, 0, Runtime(blue));
  ContentTrnBlock b;
  b.width = b.height = 64;
  b.byteTable = {1, 2};
  b.flagTable = {0, 0};
  b.texIndex.assign(64 * 64, 0);
  // Entries 0 and 65 of the 64-wide grid are points (0, 0) and (1, 1), the two opposite corners of
  // cell (0, 0). They match the 1s in corners below, and bits 0 and 3 make mask 9.
  b.texIndex[0] = b.texIndex[65] = 1;
  const ContentBytes bytes = ContentTrnBlockBytes(b);
  const float bounds[4] = {0, 0, 64 * 96.0f, 64 * 96.0f};
  MsProgress progress;
  const std::u16string list = List({0x100, 0x101});
  TrnTerrain* t = TrnImport(bounds, 0, uint32_t(bytes.size()), bytes.data(), list.c_str(), &progress);
  ASSERT_TRUE(t);
  // Fills cellOrder, whose first entry the blend call below takes, so it has to run first.
  TrnTexCellOrder(&t->tex, t, 0, 0);
  const uint8_t corners[4] = {1, 0, 0, 1};
  // The cell is 8 x 8 DXT1 blocks of 8 bytes, which makes the row pitch passed below 64 bytes.
  uint8_t out[8 * 8 * 8];
  TrnTexBlendLoCell(&t->tex, t, corners, t->tex.cellOrder[0], 1, 0, out, 64);
  const TrnTexSet* set = TrnTexGetSet(&t->tex);
  // Variant 1: the base is piece 2 of A; B's group (mask 9) is piece 9.
  const auto* base = static_cast<const uint8_t*>(set->list[0]->tile[0]) + 16 * 2 * 64;
  const auto* layer = static_cast<const uint8_t*>(set->list[1]->tile[0]) + 16 * 9 * 64;
  uint32_t worst[3] = {}, covered = 0;
  for (uint32_t k = 0; k < 64; ++k) {
    uint32_t want[16][3], over[16][3];
    DecodeColours(base + 16 * k, want);
    DecodeColours(layer + 16 * k, over);
    const uint8_t* got = out + (k / 8) * 64 + (k % 8) * 8;
    const uint32_t c0 = ByteGetU16(got), c1 = ByteGetU16(got + 2);
    const uint32_t e0[3] = {c0 >> 11, (c0 >> 5) & 63, c0 & 31}, e1[3] = {c1 >> 11, (c1 >> 5) & 63, c1 & 31};
    for (uint32_t tx = 0; tx < 16; ++tx) {
      // Times 17 widens the 4-bit alpha to 8 bits exactly: 15 becomes 255 and 0 stays 0.
      const uint32_t a = 17 * AlphaOf(layer + 16 * k, tx);
      covered += a == 255;
      const uint32_t index = (got[4 + tx / 4] >> (2 * (tx % 4))) & 3;
      for (uint32_t ch = 0; ch < 3; ++ch) {
        // Times 258 and a shift by 16 divides by a little over 254, so full cover keeps its value:
        // 255 * 31 * 258 >> 16 is 31.
        const uint32_t ref = ((a * over[tx][ch] + (255 - a) * want[tx][ch]) * 258) >> 16;
        // In DXT1 the order of the endpoints picks the palette: c0 > c1 gives two thirds,
        // otherwise index 2 is the mean and index 3 is black, which is the 0 set here.
        uint32_t v = index == 0 ? e0[ch] : index == 1 ? e1[ch] : 0;
        if (index >= 2 && c0 > c1) v = index == 2 ? (2 * e0[ch] + e1[ch] + 1) / 3 : (e0[ch] + 2 * e1[ch] + 1) / 3;
        if (index == 2 && c0 <= c1) v = (e0[ch] + e1[ch]) / 2;
        // The block encoder levels texels by a key of the three channels,
        // so on a blend edge it may miss by one step of its palette.
        const uint32_t step = ((e0[ch] > e1[ch] ? e0[ch] - e1[ch] : e1[ch] - e0[ch]) + 2) / 3;
        const uint32_t error = ref > v ? ref - v : v - ref;
        worst[ch] = std::max(worst[ch], error > step ? error - step : 0);
      }
    }
  }
  // Of the cell's 1024 texels, more than 128 and fewer than 896 must be fully covered by B, so the
  // colour check really sees both textures.
  EXPECT_GT(covered, 64u * 16 / 8);   // B shows over part of the cell
  EXPECT_LT(covered, 64u * 16 * 7 / 8);  // and A over the rest
  EXPECT_LE(worst[0], 4u);
  // Green has six bits against five for red and blue, so its limit of 8 allows about the same
  // error as their 4.
  EXPECT_LE(worst[1], 8u);
  EXPECT_LE(worst[2], 4u);
  TrnDestroy(t);
}

}  // namespace
