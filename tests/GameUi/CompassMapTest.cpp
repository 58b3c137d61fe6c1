// The compass map layer: the needed window and its strips, block copies
// against an oracle of where every block comes from, the tile cache, the
// sources (mission image, world-map tiles, pattern), conversion, the texture
// transform and content that does not fit.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Image/ImgApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapFileApi.h"
#include "support/content/ContentCompassMap.h"
#include "support/content/ContentPartTexture.h"
#include "support/fakes/MemArchive.h"
#include "support/gameui/CompassMapForge.h"
#include "support/gameui/CompassKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>

namespace {

constexpr uint32_t kPatternFile = 9153, kMissionFile = 0x31000, kTileFirst = 0x32000;
constexpr uint32_t kPatternSource = 1, kMissionSource = 2, kTileSource = 16;
constexpr int32_t kMapCols = 1002, kMapRows = 700;  // the last block column is half map
constexpr float kMapLeft = -20000, kMapTop = 5000;
constexpr float kMapRight = kMapLeft + kMapCols * 96, kMapBottom = kMapTop + kMapRows * 96;
constexpr int32_t kTileCols = 3, kTileRows = 2;  // the world-map row's grid of tiles
constexpr uint32_t kCmBlocks = CompassMap::kWindow / 4;

int32_t CmMod(int32_t a, int32_t b) { return ((a % b) + b) % b; }
uint32_t CmTileFile(uint32_t col, uint32_t row) { return CompassMapForge::TileFile(col, row); }
ConstMissionRec& s_cmMission = CompassMapForge::mission;

class CompassMapTest : public CompassKit {
 protected:
  void SetUp() override {
    archiveHandle_ = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_TRUE(archiveHandle_);
    FileSetDefaultArchive(archiveHandle_);
    CompassKit::SetUp();
    MsProgress progress;
    MapState* map = MapDataCreateEmpty(MAP_KIND_CLIENT, 3072, 3072, &progress);
    ASSERT_TRUE(map);
    map->params.bounds = MapRect{kMapLeft, kMapTop, kMapRight, kMapBottom};
    MapSetCurrent(map);
    CompassMapForge::Use(kTileFirst, kTileCols, kTileRows);
    Rect(0, 300, 200, 1300);
    archive_.Add(kPatternFile, 0, ContentMapBlocksDds(kPatternSource, 8, 8));
    for (int32_t row = 0; row < kTileRows; ++row)
      for (int32_t col = 0; col < kTileCols; ++col) Tile(col, row);
  }
  void TearDown() override {
    map_.reset();
    CompassMapForge::Release();
    MapSetCurrent(nullptr);
    CompassKit::TearDown();
    if (archiveHandle_) HandleClose(archiveHandle_);
  }
  // The world-map rectangle of instance type 0 (words 18-21) or the others.
  static void Rect(uint32_t instanceType, uint32_t left, uint32_t top, uint32_t right) {
    const uint32_t first = instanceType == 0 ? MISSION_W_RECT1 : MISSION_W_RECT2;
    s_cmMission.words[first] = left, s_cmMission.words[first + 1] = top, s_cmMission.words[first + 2] = right;
    s_cmMission.words[first + 3] = top + 1000;
  }
  void Tile(int32_t col, int32_t row) {
    archive_.Add(CmTileFile(col, row), 0, ContentMapBlocksDds(kTileSource + col + 8 * row, 512, 512));
  }
  CompassMap& Map() {
    if (!map_) map_ = std::make_unique<CompassMap>(CompassRectFor(200, 220));
    return *map_;
  }
  // The centre at (col, row) of the map's cells.
  void At(float col, float row) { Map().Update(Vec2{kMapLeft + col * 96, kMapBottom - row * 96}, Vec2{0, 1}); }

  // Where the block at map block (bx, by) comes from, as the sources stand.
  uint64_t Expected(int32_t bx, int32_t by) const {
    const uint64_t pattern = ContentMapBlock(kPatternSource, CmMod(bx, 2), CmMod(by, 2));
    if (bx < 0 || by < 0 || bx >= (kMapCols + 3) / 4 || by >= (kMapRows + 3) / 4) return pattern;
    if (s_cmMission.words[MISSION_W_WORLD_IMAGE]) {
      if (!archive_.Has(s_cmMission.words[MISSION_W_WORLD_IMAGE], 0)) return pattern;
      return ContentMapBlock(kMissionSource, CmMod(bx, missionSize_[0] / 4), CmMod(by, missionSize_[1] / 4));
    }
    if (s_cmMission.words[MISSION_W_ZONE_CLASS] > 6) return pattern;
    const uint32_t first = MsCliGetInstanceType() == 0 ? MISSION_W_RECT1 : MISSION_W_RECT2;
    if (s_cmMission.words[first + 2] <= s_cmMission.words[first]) return pattern;
    const int32_t col = bx * 4 + int32_t(s_cmMission.words[first] & ~3u);
    const int32_t row = by * 4 + int32_t(s_cmMission.words[first + 1] & ~3u);
    const int32_t tc = col / 512, tr = row / 512;
    if (tc >= kTileCols || tr >= kTileRows || !archive_.Has(CmTileFile(tc, tr), 0)) return pattern;
    return ContentMapBlock(kTileSource + tc + 8 * tr, (col % 512) / 4, (row % 512) / 4);
  }
  // Every block of the loaded window against the oracle at its wrapped place.
  ::testing::AssertionResult WindowHolds() {
    const CompassMap::CellRect r = Map().Loaded();
    const uint8_t* window = Map().Window();
    if (!window) return ::testing::AssertionFailure() << "no window";
    int off = 0;
    std::string first;
    for (int32_t by = r.top / 4; by < r.bottom / 4; ++by)
      for (int32_t bx = r.left / 4; bx < r.right / 4; ++bx) {
        uint64_t got;
        std::memcpy(&got, window + (size_t(CmMod(by, kCmBlocks)) * kCmBlocks + size_t(CmMod(bx, kCmBlocks))) * 8, 8);
        if (got != Expected(bx, by) && off++ == 0)
          first = "block (" + std::to_string(bx) + ", " + std::to_string(by) + ")";
      }
    if (off) return ::testing::AssertionFailure() << off << " blocks off, first " << first;
    return ::testing::AssertionSuccess();
  }

 public:  // for the cases' set-ups
  void MissionImage(uint32_t w, uint32_t h) {
    s_cmMission.words[MISSION_W_WORLD_IMAGE] = kMissionFile;
    archive_.Add(kMissionFile, 0, ContentMapBlocksDds(kMissionSource, w, h));
    missionSize_[0] = int32_t(w), missionSize_[1] = int32_t(h);
  }

  MemArchive archive_;
  HArchive archiveHandle_ = nullptr;
  std::unique_ptr<CompassMap> map_;
  int32_t missionSize_[2] = {0, 0};
};

TEST_F(CompassMapTest, TheNeededWindowFallsOn32CellEdgesAndStandingStillCopiesNothing) {
  // Centres as cells from the map's left (and, the same, up from its bottom
  // edge): the window is 96 or 128 cells, never above the texture's side.
  const struct {
    float cell;
    int32_t first, end;
  } cases[] = {
      {46.875f + 32, 32, 128},           // the disc's left edge on cell 32
      {46.875f + 31.99f, 32, 128},       // just short of it: the ceiling keeps cell 32 first
      {46.875f + 31, 0, 128},            // a cell further: the window reaches back to 0
      {46.875f + 32.01f, 32, 128},
      {129 - 46.875f, 32, 160},          // the right edge on cell 129
      {-100, -160, -32},                 // beyond the map
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell);
    map_.reset();
    At(c.cell, c.cell);
    const CompassMap::CellRect got = Map().Loaded();
    EXPECT_EQ(got.left, c.first);
    EXPECT_EQ(got.right, c.end);
    EXPECT_EQ(got.top, c.first);
    EXPECT_EQ(got.bottom, c.end);
    EXPECT_LE(got.right - got.left, int32_t(CompassMap::kWindow));
    EXPECT_TRUE(WindowHolds());
    const uint64_t copied = Map().BlocksCopied();
    const uint32_t textures = Map().TexturesMade(), reloads = Map().Reloads();
    At(c.cell + 0.2f, c.cell - 0.2f);  // a step inside the same window
    At(c.cell, c.cell);
    EXPECT_EQ(Map().BlocksCopied(), copied);
    EXPECT_EQ(Map().TexturesMade(), textures);
    EXPECT_EQ(Map().Reloads(), reloads);
  }
}

TEST_F(CompassMapTest, AMoveFillsOnlyTheStripsThatComeIntoRange) {
  At(46.875f + 32, 46.875f + 32);  // cells 32-128 both ways
  ASSERT_EQ(Map().BlocksCopied(), 24u * 24u);
  const struct {
    const char* name;
    float east, south;
    uint64_t blocks;
  } moves[] = {
      {"east by 32: one strip of 32 columns", 32, 0, 8 * 24},
      {"west back: the strip on the left", -32, 0, 8 * 24},
      {"south-east: an L of two strips", 32, 32, 8 * 24 + 8 * 16},
      {"north by 32", 0, -32, 8 * 24},
      {"a jump beyond the window refills it all", 416, 256, 24 * 24},
  };
  float col = 46.875f + 32, row = 46.875f + 32;
  for (const auto& m : moves) {
    SCOPED_TRACE(m.name);
    const uint64_t before = Map().BlocksCopied();
    const uint32_t textures = Map().TexturesMade(), reloads = Map().Reloads();
    col += m.east, row += m.south;
    At(col, row);
    EXPECT_EQ(Map().BlocksCopied() - before, m.blocks);
    EXPECT_EQ(Map().TexturesMade(), textures + 1);
    EXPECT_EQ(Map().Reloads(), reloads + 1);
    EXPECT_TRUE(WindowHolds());
  }
}

TEST_F(CompassMapTest, CentresAcrossTheWholeMapAndBeyondKeepEveryBlockInPlace) {
  archive_.Remove(CmTileFile(2, 1), 0);  // a tile without a file shows the pattern
  // A snake over the map and a margin around it, in steps that cross tile
  // borders, the map's edges and the window's wrap at every phase.
  bool east = true;
  for (float row = -60; row < kMapRows + 60; row += 37) {
    for (float i = -60; i < kMapCols + 60; i += 41) {
      const float col = east ? i : kMapCols - i;
      At(col, row);
      ASSERT_TRUE(WindowHolds()) << col << ", " << row;
    }
    east = !east;
  }
}

TEST_F(CompassMapTest, TheTileCacheHoldsFourAndReplacesTheSmallestStamp) {
  // World cell (512, 512) is the corner of the four first tiles: mission
  // cells (212, 312).
  At(212, 312);
  auto held = [&] {
    std::string s;
    for (uint32_t i = 0; i < CompassMap::kTileSlots; ++i) {
      const CompassMap::TileSlot& t = Map().Tile(i);
      s += "(" + std::to_string(t.col) + "," + std::to_string(t.row) + ")@" + std::to_string(t.stamp) + " ";
    }
    return s;
  };
  EXPECT_EQ(held(), "(0,0)@1 (1,0)@1 (0,1)@1 (1,1)@1 ");
  // At world column 1024 tiles (2, 0) and (2, 1) come in; of the equal
  // stamps the first slots go, and a tile in the cache keeps its stamp.
  At(724, 312);
  EXPECT_EQ(held(), "(2,0)@2 (2,1)@2 (0,1)@1 (1,1)@1 ");
  EXPECT_TRUE(WindowHolds());
  EXPECT_EQ(archive_.Opens(CmTileFile(1, 0), 0), 1);
  // Back west: the evicted tiles are read again, each taking the smallest
  // stamp left, so the two that stayed go as well.
  At(212, 312);
  EXPECT_EQ(held(), "(0,1)@3 (1,1)@3 (0,0)@3 (1,0)@3 ");
  EXPECT_EQ(archive_.Opens(CmTileFile(1, 0), 0), 2);
  EXPECT_EQ(archive_.Opens(CmTileFile(1, 1), 0), 2);
  EXPECT_TRUE(WindowHolds());
}

TEST_F(CompassMapTest, EachSourceFillsTheMapAndThePatternTheRest) {
  const struct {
    const char* name;
    void (*setUp)(CompassMapTest* t);
  } cases[] = {
      {"tiles of the world-map rectangle", [](CompassMapTest*) {}},
      {"the mission image wins over tiles and wraps", [](CompassMapTest* t) { t->MissionImage(24, 40); }},
      {"a mission image that does not load: the pattern",
       [](CompassMapTest*) { s_cmMission.words[MISSION_W_WORLD_IMAGE] = kMissionFile + 1; }},
      {"a zero-width world-map rectangle: the pattern", [](CompassMapTest*) { Rect(0, 300, 200, 300); }},
      {"an unaligned rectangle takes the block that holds its corner",
       [](CompassMapTest*) { Rect(0, 302, 201, 1300); }},
      {"an explorable instance reads the second rectangle",
       [](CompassMapTest*) {
         OnMap(kGmViewKitMap, 1);
         Rect(1, 40, 100, 1000);
         Rect(0, 300, 200, 300);
       }},
      {"a world-map row above 6 has no tiles", [](CompassMapTest*) { s_cmMission.words[MISSION_W_ZONE_CLASS] = 7; }},
      {"a missing tile file: the pattern", [](CompassMapTest* t) { t->archive_.Remove(CmTileFile(0, 0), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    map_.reset();
    s_cmMission = {};
    Rect(0, 300, 200, 1300);
    OnMap(kGmViewKitMap, 0);
    for (int32_t row = 0; row < kTileRows; ++row)
      for (int32_t col = 0; col < kTileCols; ++col) Tile(col, row);
    c.setUp(this);
    // Near the map's top-left corner, so the window holds map and outside.
    At(20, 30);
    EXPECT_TRUE(WindowHolds());
    At(300, 250);
    EXPECT_TRUE(WindowHolds());
  }
}

TEST_F(CompassMapTest, APatternThatIsMissingOrNotAPowerOfTwoIsOneBlockOfOnes) {
  const struct {
    const char* name;
    bool present;
    uint32_t w, h;
  } cases[] = {{"missing", false, 0, 0}, {"12 x 8", true, 12, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    map_.reset();
    archive_.Remove(kPatternFile, 0);
    if (c.present) archive_.Add(kPatternFile, 0, ContentMapBlocksDds(kPatternSource, c.w, c.h));
    At(-500, -500);  // wholly outside the map
    EXPECT_EQ(Map().Pattern().width, 4u);
    const uint8_t* w = Map().Window();
    ASSERT_TRUE(w);
    size_t ones = 0;
    for (size_t i = 0; i < size_t(kCmBlocks) * kCmBlocks * 8; ++i) ones += w[i] == 0xFF;
    EXPECT_EQ(ones, size_t(kCmBlocks) * kCmBlocks * 8);
  }
}

TEST_F(CompassMapTest, AnRgbTileIsConvertedOnEveryLoadWithOneLogLine) {
  const auto texel = [](uint32_t x, uint32_t y, uint32_t) {
    return 0xFF000000u | (x / 4 * 37 % 256) << 16 | (y / 4 * 59 % 256) << 8 | ((x ^ y) & 0xF0);
  };
  archive_.Add(CmTileFile(0, 0), 0, ContentPartTexture(PIXEL_RGB888, 512, 512, 1, texel));
  At(100, 100);  // tile (0, 0) only
  EXPECT_EQ(log.Count("Converting world minimap texture to DXT1."), 1u);
  // Its blocks are the DXT1 coder's blocks of the same texels.
  const CompassMap::CellRect r = Map().Loaded();
  int off = 0;
  for (int32_t by = r.top / 4; by < r.bottom / 4; ++by)
    for (int32_t bx = r.left / 4; bx < r.right / 4; ++bx) {
      uint32_t texels[16], words[4] = {0, 0, 0, 0}, count = 0;
      for (uint32_t i = 0; i < 16; ++i) texels[i] = texel((bx * 4 + 300) + i % 4, (by * 4 + 200) + i / 4, 0);
      ImgDxtEncodeBlock(words, &count, texels, IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS);
      const uint8_t* w = Map().Window() + (size_t(CmMod(by, kCmBlocks)) * kCmBlocks + size_t(CmMod(bx, kCmBlocks))) * 8;
      off += std::memcmp(w, words, 8) != 0;
    }
  EXPECT_EQ(off, 0);
  // Away past four other tiles and back: loaded again, logged again.
  At(724, 312);
  At(212, 612);
  At(100, 100);
  EXPECT_EQ(log.Count("Converting world minimap texture to DXT1."), 2u);
}

TEST_F(CompassMapTest, ATileOfTheWrongSizeOrOffTheGridShowsThePatternWithOneLine) {
  archive_.Add(CmTileFile(0, 0), 0, ContentMapBlocksDds(kTileSource, 256, 256));
  auto blockAt = [&](int32_t bx, int32_t by) {
    uint64_t b;
    std::memcpy(&b, Map().Window() + (size_t(CmMod(by, kCmBlocks)) * kCmBlocks + size_t(CmMod(bx, kCmBlocks))) * 8, 8);
    return b;
  };
  const uint64_t pattern = ContentMapBlock(kPatternSource, 1, 1);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Rect(0, 300, 200, 2000);
    At(100, 100);  // in tile (0, 0)
    EXPECT_EQ(blockAt(25, 25), pattern);
    // Shifted so that map column 236 is world column 1536, where the row's
    // grid of three tiles ends.
    Rect(0, 1300, 200, 2000);
    At(236, 100);
    EXPECT_EQ(blockAt(61, 25), pattern);
    EXPECT_EQ(blockAt(50, 25), ContentMapBlock(kTileSource + 2, (1500 - 1024) / 4, 300 / 4));
    // Four other tiles push tile (0, 0) out, so the next round reads it again.
    Rect(0, 300, 200, 2000);
    At(724, 312);
  }
  EXPECT_EQ(archive_.Opens(CmTileFile(0, 0), 0), 2);
  EXPECT_EQ(log.Count("is 256 x 256, not 512 x 512"), 1u);
  EXPECT_EQ(log.Count("lies outside world-map row"), 1u);
}

TEST_F(CompassMapTest, EveryPointsTexelLiesUnderItsMarker) {
  const float span = 96.0f * CompassMap::kWindow;
  const Vec2 centre{kMapLeft + 700 * 96 + 13, kMapBottom - 300 * 96 - 7};
  const float h = std::sqrt(0.5f);
  for (Vec2 dir : {Vec2{0, 1}, Vec2{1, 0}, Vec2{h, -h}}) {
    SCOPED_TRACE(::testing::Message() << dir.x << ", " << dir.y);
    Map().Update(centre, dir);
    const GrMatrix& m = GrModelFromHandle(Map().Disc())->texTransforms[0];
    // Points at the centre, towards the rim and on it, where the markers'
    // turn puts them on the disc (whose own coordinates are 1 at the rim).
    for (Vec2 off : {Vec2{0, 0}, Vec2{4500, 0}, Vec2{0, 4500}, Vec2{-1200, 2500}, Vec2{3000, -3000}}) {
      SCOPED_TRACE(::testing::Message() << off.x << ", " << off.y);
      const Vec2 p{centre.x + off.x, centre.y + off.y};
      const Vec2 s = CompassTurn(CompassOffset(p, centre), dir);
      const float u = (s.x - 0.5f) / kCompassDisc, v = (s.y - 0.5f) / kCompassDisc;
      EXPECT_NEAR(m.m[0][0] * u + m.m[0][1] * v + m.m[0][3], (p.x - kMapLeft) / span, 1e-5f);
      EXPECT_NEAR(m.m[1][0] * u + m.m[1][1] * v + m.m[1][3], (kMapBottom - p.y) / span, 1e-5f);
    }
  }
}

}  // namespace
