// The continent view on the capture back end over the small fixture
// continent (detail 4 x 3 tiles, base and explored 2 x 2), its detail tile
// files in an in-memory archive whose streams can arrive late, and the
// explored grid sent as the server sends it: the pictures it builds, which
// tiles a visible rect asks for, the tile cache's timeline (first pass, one
// load a tick, fade, keep, a file still arriving, a bad file), a device
// that refuses the tile material, the explored picture's alpha rewrite, the
// draw passes' alphas and batches, the markers and the border.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrGeoInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Game/Windows/Map/GmMapViewApi.h"
#include "support/LogLines.h"
#include "support/content/ContentWorldMap.h"
#include "support/fakes/MemArchive.h"
#include "support/gameui/GmMapKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace {

using Cell = std::pair<uint32_t, uint32_t>;

class GmMapViewTest : public GmMapArchiveKit {
 protected:
  void TearDown() override {
    if (built_) GmMapViewDestroy(&view_);
    GmMapArchiveKit::TearDown();
  }

  // The archive id behind a detail tile's name.
  static uint32_t TileFile(uint32_t region, uint32_t col, uint32_t row) {
    return ContentWorldMapTileFile(0, region, col, row);
  }
  // The row's world-map pictures from the content builder, detail tiles 8
  // texels square, each a flat colour of its own.
  void PutTiles(uint32_t region) {
    for (ContentUiFile& f : ContentWorldMapFiles(region, false, 8)) archive_.Add(f.id, 0, std::move(f.bytes));
  }
  int Opens(uint32_t col, uint32_t row) { return archive_.Opens(TileFile(kGdWorldSmall, col, row), 0); }

  GmMapView& Build(uint32_t region = kGdWorldSmall, uint32_t clouds = 1) {
    GmMapViewInit(&view_, region, clouds);
    built_ = true;
    return view_;
  }
  std::set<Cell> Cached() {
    std::set<Cell> out;
    for (GmMapTile* t = view_.tiles->tiles.First(); t; t = view_.tiles->tiles.Next(t)) out.insert({t->col, t->row});
    return out;
  }
  GmMapTile* Tile(uint32_t col, uint32_t row) { return GmMapTileFind(view_.tiles, col, row); }
  // One frame's draws inside a scene, as the owner's render message makes them.
  static void DrawScene(GmMapView* v, bool marker = false) {
    GrDeviceBeginScene(nullptr);
    GmMapViewDraw(v);
    if (marker) GmMapViewDrawMarker(v);
    GrDeviceEndScene(nullptr);
  }

  GmMapView view_;
  bool built_ = false;
};

TEST_F(GmMapViewTest, InitBuildsThePictures) {
  PutTiles(kGdWorldSmall);
  // The content builder writes each tile under the file its name stands for.
  const GmMapWorld small = GmMapWorldOf(kGdWorldSmall);
  for (int32_t y = 0; y < small.detailTiles().y; ++y)
    for (int32_t x = 0; x < small.detailTiles().x; ++x) {
      const bool named = ConstWorldMapHasTileText(0, kGdWorldSmall, uint32_t(x), uint32_t(y));
      const wchar* name = named ? ConstWorldMapDetailTileName(kGdWorldSmall, uint32_t(x), uint32_t(y)) : nullptr;
      EXPECT_EQ(TileFile(kGdWorldSmall, uint32_t(x), uint32_t(y)), name ? FileNameToId(name) : 0u) << x << "," << y;
    }
  for (uint32_t clouds : {0u, 1u}) {
    SCOPED_TRACE(clouds);
    GmMapView v;
    GmMapViewInit(&v, kGdWorldSmall, clouds);
    EXPECT_EQ(GrModelFromHandle(v.baseModel)->partCount, 4u);  // 2 x 2 base tiles
    EXPECT_EQ(v.midTextures.size(), 4u);
    EXPECT_EQ(v.midTexels, 4u * 512 / 8 / 2);
    EXPECT_EQ(v.cloudModel != nullptr, clouds == 1);
    EXPECT_EQ(v.cloudModel2 != nullptr, clouds == 1);
    EXPECT_NE(v.paperModel, nullptr);
    EXPECT_NE(v.borderModel, nullptr);
    for (const GmMapMarker& m : v.markers) {
      EXPECT_TRUE(GmMapIsNoPoint(m.point));
      EXPECT_EQ(ModelVisible(m.model), 0u);
    }
    EXPECT_EQ(v.time, 0.0f);  // the one tick ran with no time
    GmMapViewDestroy(&v);
  }
}

TEST_F(GmMapViewTest, RowsWithoutPicturesAreBlackAndLoadNoTile) {
  for (uint32_t region : {7u, 8u}) {
    SCOPED_TRACE(region);
    GmMapView v;
    GmMapViewInit(&v, region, 0);
    const GmMapWorld w = GmMapWorldOf(region);
    EXPECT_EQ(GrModelFromHandle(v.baseModel)->partCount, uint32_t(w.baseTiles().x * w.baseTiles().y));
    GmMapViewSetVisibleRect(&v, {0, 0, 1024, 1024});
    for (uint32_t i = 0; i < 5; ++i) GmMapViewTick(&v, 0.1f);
    for (GmMapTile* t = v.tiles->tiles.First(); t; t = v.tiles->tiles.Next(t)) {
      EXPECT_EQ(t->file, nullptr);
      EXPECT_EQ(t->model, nullptr);
    }
    EXPECT_EQ(archive_.OpenFiles(), 0);
    GmMapViewDestroy(&v);
  }
}

TEST_F(GmMapViewTest, VisibleRectAsksForItsBlockInsideTheContinent) {
  PutTiles(kGdWorldSmall);
  struct Row {
    const char* what;
    GmMapRectF rect;
    uint32_t cols, rows;
    int32_t firstCol, firstRow;
    std::set<Cell> asked;
  };
  const Row rows[] = {
      {"one tile's worth at the origin", {0, 0, 512, 512}, 2, 2, 0, 0, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
      {"a part of a tile", {600, 100, 700, 300}, 2, 2, 1, 0, {{1, 0}, {2, 0}, {1, 1}, {2, 1}}},
      {"past the right and bottom edge", {1700, 1200, 2300, 1500}, 3, 2, 3, 2, {{3, 2}}},
      {"above and left of the continent", {-600, -600, -100, -100}, 2, 2, -2, -2, {}},
      {"the whole continent and more", {-10, -10, 2100, 1600}, 6, 5, -1, -1,
       {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {0, 2}, {1, 2}, {2, 2}, {3, 2}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Build();
    GmMapViewSetVisibleRect(&view_, r.rect);
    EXPECT_EQ(view_.visibleCols, r.cols);
    EXPECT_EQ(view_.visibleRows, r.rows);
    EXPECT_EQ(view_.firstCol, r.firstCol);
    EXPECT_EQ(view_.firstRow, r.firstRow);
    EXPECT_EQ(Cached(), r.asked);
    GmMapViewDestroy(&view_);
    built_ = false;
  }
}

TEST_F(GmMapViewTest, TileCacheTimeline) {
  PutTiles(kGdWorldSmall);
  GmMapView& v = Build();
  // The first pass: every asked tile loads at once and shows without fade.
  GmMapViewSetVisibleRect(&v, {0, 0, 400, 400});
  for (const Cell& c : std::set<Cell>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
    GmMapTile* t = Tile(c.first, c.second);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t->model, nullptr);
    EXPECT_EQ(t->fadeLeft, 0.0f);
    EXPECT_EQ(t->file, nullptr);  // closed once loaded
  }
  // Later tiles wait for the ticks: one load a tick, then a 0.25 s fade.
  GmMapViewSetVisibleRect(&v, {1024, 0, 1424, 400});
  ASSERT_EQ(v.tiles->pendingList.size(), 4u);
  GmMapViewTick(&v, 0);
  EXPECT_EQ(v.tiles->pendingList.size(), 3u);
  ASSERT_EQ(v.tiles->fadingList.size(), 1u);
  GmMapTile* fading = v.tiles->fadingList[0];
  EXPECT_NE(fading->model, nullptr);
  EXPECT_FLOAT_EQ(GmMapTileAlpha(*fading, 1), 0.0f);
  GmMapViewTick(&v, 0.125f);
  EXPECT_FLOAT_EQ(GmMapTileAlpha(*fading, 0.8f), 0.4f);
  GmMapViewTick(&v, 0.125f);
  EXPECT_FLOAT_EQ(GmMapTileAlpha(*fading, 0.8f), 0.8f);
  EXPECT_EQ(fading->fading, 0u);
  GmMapViewTick(&v, 0);
  GmMapViewTick(&v, 0);
  EXPECT_TRUE(v.tiles->pendingList.empty());

  // Scrolled away: kept 10 s after the last use, then gone; back within that, not opened again.
  const int opened = Opens(0, 0);
  EXPECT_EQ(opened, 1);
  GmMapViewTick(&v, 9.99f - 0.25f);  // (0, 0) last used at 0.25
  EXPECT_NE(Tile(0, 0), nullptr);
  GmMapViewSetVisibleRect(&v, {0, 0, 400, 400});
  EXPECT_EQ(Opens(0, 0), 1);
  GmMapViewSetVisibleRect(&v, {1024, 0, 1424, 400});
  GmMapViewTick(&v, 9.99f);
  EXPECT_NE(Tile(0, 0), nullptr);
  GmMapViewTick(&v, 0.02f);
  EXPECT_EQ(Tile(0, 0), nullptr);
  GmMapViewSetVisibleRect(&v, {0, 0, 400, 400});
  EXPECT_EQ(Opens(0, 0), 2);
}

// A first-pass file still arriving does not hold the game thread: it loads
// on a later tick, once ready, and shows without fade.
TEST_F(GmMapViewTest, FirstPassFileStillArrivingLoadsLaterWithoutFade) {
  PutTiles(kGdWorldSmall);
  archive_.SetReady(TileFile(kGdWorldSmall, 0, 0), 0, false);
  GmMapView& v = Build();
  GmMapViewSetVisibleRect(&v, {0, 0, 400, 400});
  GmMapTile* t = Tile(0, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->model, nullptr);
  EXPECT_EQ(t->fadeLeft, 0.0f);
  EXPECT_EQ(t->pending, 1u);
  GmMapViewTick(&v, 0.1f);
  EXPECT_EQ(t->model, nullptr);
  EXPECT_EQ(archive_.WaitingReaders(TileFile(kGdWorldSmall, 0, 0), 0), 0);
  archive_.SetReady(TileFile(kGdWorldSmall, 0, 0), 0, true);
  GmMapViewTick(&v, 0.1f);
  EXPECT_NE(t->model, nullptr);
  EXPECT_TRUE(v.tiles->fadingList.empty());
  EXPECT_FLOAT_EQ(GmMapTileAlpha(*t, 1), 1.0f);
}

TEST_F(GmMapViewTest, AFileThatDoesNotDecodeIsClosedAndDrawsNothing) {
  PutTiles(kGdWorldSmall);
  archive_.Add(TileFile(kGdWorldSmall, 1, 0), 0, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
  LogLines log;
  GmMapView& v = Build();
  GmMapViewSetVisibleRect(&v, {0, 0, 400, 400});
  GmMapTile* t = Tile(1, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->model, nullptr);
  EXPECT_EQ(t->file, nullptr);
  EXPECT_EQ(t->pending, 0u);
  EXPECT_TRUE(log.Has("does not decode"));
  GmMapViewSetZoomFade(&v, 1);
  DrawScene(&v);
  for (HandleRec* m : v.drawModels) EXPECT_NE(m, nullptr);
}

TEST_F(GmMapViewTest, RefusedTileMaterialTurnsDetailTilesOffForGood) {
  PutTiles(kGdWorldSmall);
  capture->ScriptAnswer(32, 1);
  GmMapView& v = Build();
  GmMapViewSetVisibleRect(&v, {0, 0, 400, 400});
  EXPECT_EQ(v.tiles->loadingEnabled, 0u);
  for (GmMapTile* t = v.tiles->tiles.First(); t; t = v.tiles->tiles.Next(t)) EXPECT_EQ(t->model, nullptr);
  const std::set<Cell> before = Cached();
  GmMapViewSetVisibleRect(&v, {1024, 600, 1424, 1000});
  for (uint32_t i = 0; i < 4; ++i) GmMapViewTick(&v, 0.1f);
  for (uint32_t col = 2; col < 4; ++col)
    for (uint32_t row = 1; row < 3; ++row) EXPECT_EQ(Opens(col, row), 0) << col << "," << row;
  for (const Cell& c : Cached()) EXPECT_TRUE(before.count(c));
}

TEST_F(GmMapViewTest, CacheBucketsDoubleAtFourUpToTheLimit) {
  GmMapTileCache c;
  c.tiles.Resize(8);
  EXPECT_EQ(c.tiles.BucketCount(), 8u);
  uint32_t made = 0;
  for (uint32_t row = 0; row < 64; ++row)
    for (uint32_t col = 0; col < 128; ++col) {
      auto* t = new GmMapTile;
      t->col = col, t->row = row;
      c.tiles.Add(t, 0);  // one bucket: it doubles on every add past four
      ++made;
    }
  EXPECT_EQ(c.tiles.BucketCount(), 1024u);
  EXPECT_EQ(c.tiles.Count(), made);
}

// The explored picture's blocks equal, byte for byte, floor(15 x the
// bilinear share) of each cell's neighbourhood.
TEST_F(GmMapViewTest, ExploredBlocksFromTheGrid) {
  Explored(64, 48, {{10, 10}, {11, 10}, {10, 11}, {40, 30}});
  const GmMapExploredGrid g = GmMapExploredOfCharacter();
  std::vector<uint8_t> blocks;
  const GmMapTexelRect r{36, 36, 16, 16};  // cells 9..12 of tile (0, 0)
  GmMapExploredBlocks(g, 128, 0, 0, r, &blocks);
  ASSERT_EQ(blocks.size(), 16u * 16);
  for (uint32_t by = 0; by < 4; ++by)
    for (uint32_t bx = 0; bx < 4; ++bx) {
      const uint32_t mask = GmMapExploredNeighbours(g, int32_t(9 + bx), int32_t(9 + by));
      const GmMapExploredCorners c = GmMapExploredCornerShares(mask);
      const uint8_t* block = blocks.data() + (by * 4 + bx) * 16;
      for (uint32_t texel = 0; texel < 16; ++texel) {
        const float u = float(texel % 4) / 4, w = float(texel / 4) / 4;
        const float top = c.topLeft + (c.topRight - c.topLeft) * u;
        const float bottom = c.bottomLeft + (c.bottomRight - c.bottomLeft) * u;
        const uint32_t want = mask ? uint32_t(std::floor(15 * (top + (bottom - top) * w))) : 0;
        EXPECT_EQ(uint32_t(block[texel / 2] >> (4 * (texel % 2)) & 15), want) << bx << "," << by << " " << texel;
      }
      for (uint32_t k = 8; k < 16; ++k) EXPECT_EQ(block[k], 0);  // colour left alone (copied with flag 4)
    }
  // The unexplored cell (11, 11) among explored ones shows partly.
  const uint8_t* hole = blocks.data() + (2 * 4 + 2) * 16;
  EXPECT_NE(hole[0] & 15, 0);
}

TEST_F(GmMapViewTest, ExploredTexelRectsArePowersOfTwoInsideTheTile) {
  struct Row {
    const char* what;
    uint32_t mx, my;
    int32_t left, top, right, bottom;
    bool meets;
    GmMapTexelRect want;
  };
  const Row rows[] = {
      {"small, aligned", 0, 0, 8, 8, 12, 12, true, {8, 8, 4, 4}},
      {"start aligned down, 6 wide raised to 8", 0, 0, 10, 2, 16, 7, true, {8, 0, 8, 8}},
      {"raised past the tile: moved back inside", 0, 0, 120, 120, 127, 127, true, {120, 120, 8, 8}},
      {"cut at the tile's edge, 28 raised to 32", 0, 0, 100, 0, 133, 4, true, {96, 0, 32, 4}},
      {"37 wide raised to 64, moved back", 0, 0, 88, 0, 125, 4, true, {64, 0, 64, 4}},
      {"the whole tile", 1, 1, 0, 0, 1000, 1000, true, {0, 0, 128, 128}},
      {"second tile's part", 1, 0, 130, 10, 140, 20, true, {0, 8, 16, 16}},
      {"misses the tile", 1, 0, 0, 0, 128, 128, false, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    GmMapTexelRect got;
    ASSERT_EQ(GmMapExploredTileRect(128, r.mx, r.my, r.left, r.top, r.right, r.bottom, &got), r.meets);
    if (!r.meets) continue;
    EXPECT_EQ(got.x, r.want.x);
    EXPECT_EQ(got.y, r.want.y);
    EXPECT_EQ(got.w, r.want.w);
    EXPECT_EQ(got.h, r.want.h);
    EXPECT_LE(got.x + got.w, 128u);
    EXPECT_LE(got.y + got.h, 128u);
  }
}

// The server's grid may not fit the continent: cells beyond either count as
// unexplored, nothing is written outside a texture, and the view says so once;
// an empty grid (nothing explored yet, as on make run's demo account) is no
// fault to tell of.
TEST_F(GmMapViewTest, ExploredGridOfAnotherSizeWritesInsideAndLogsOnce) {
  PutTiles(kGdWorldSmall);
  struct Row {
    const char* what;
    uint32_t width, height;
    size_t logged;
  };
  const Row rows[] = {
      {"the continent's size", 64, 48, 0},
      {"smaller", 32, 16, 1},
      {"larger", 128, 64, 1},
      {"empty", 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.width) {
      std::vector<Cell> cells;
      for (const Cell& c : std::vector<Cell>{{0, 0}, {r.width - 1, r.height - 1}, {63, 47}, {64, 20}})
        if (c.first < r.width && c.second < r.height) cells.push_back(c);
      Explored(r.width, r.height, cells);
    } else {
      Send(139, {{1, "0"}, {2, "0"}, {3, "0"}});
    }
    LogLines log;
    GmMapView v;
    GmMapViewInit(&v, kGdWorldSmall, 0);
    const size_t atInit = log.Count("on a continent of");
    EXPECT_EQ(atInit > 0, r.logged > 0);
    GmMapViewSetVisibleRect(&v, {0, 0, 2048, 1536});
    GmMapViewRefreshExplored(&v, {-500, -500, 3000, 3000});
    GmMapViewRefreshExplored(&v, {1900, 1400, 2048, 1536});
    EXPECT_EQ(log.Count("on a continent of"), atInit) << "told once a view";
    const GmMapExploredGrid g = GmMapViewExploredGrid(&v);
    // A cell just past the continent never counts.
    EXPECT_FALSE(GmMapExploredAt(g, 64, 20));
    GmMapViewDestroy(&v);
  }
}

TEST_F(GmMapViewTest, DrawPassAlphas) {
  PutTiles(kGdWorldSmall);
  GmMapView& v = Build();
  GmMapViewSetClip(&v, {0, 0, 1024, 768});
  GmMapViewSetVisibleRect(&v, {0, 0, 1024, 768});
  const auto alpha = [](HandleRec* m) { return ModelAlpha(m); };
  const auto byte = [](float f) { return uint32_t(std::clamp(f, 0.0f, 1.0f) * 255.0f); };
  for (float t : {0.0f, 0.5f, 0.8f, 1.0f})
    for (float a : {1.0f, 0.5f}) {
      SCOPED_TRACE(testing::Message() << "zoomFade " << t << " opacity " << a);
      GmMapViewSetZoomFade(&v, t);
      GmMapViewSetOpacity(&v, a);
      DrawScene(&v);
      const std::vector<HandleRec*>& m = v.drawModels;
      const auto has = [&m](HandleRec* x) { return std::find(m.begin(), m.end(), x) != m.end(); };
      EXPECT_EQ(has(v.midModel), t < 1) << "the explored pass only below 1";
      if (t < 1) EXPECT_EQ(alpha(v.midModel), byte((1 - t) * a));
      EXPECT_EQ(alpha(v.baseModel), byte(a));
      if (t > 0) {
        GmMapTile* tile = Tile(0, 0);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(alpha(tile->model), byte(std::pow(t, 0.25f) * a));
        // Below 1 the explored pass comes last and sets the marker's alpha.
        EXPECT_EQ(v.markerAlpha, t < 1 ? byte((1 - t) * a) : byte(std::pow(t, 0.25f) * a));
      } else {
        EXPECT_EQ(v.markerAlpha, byte(a));
        EXPECT_EQ(v.drawMarker, 1u);
      }
      EXPECT_EQ(alpha(v.paperModel), byte(a * t));
      EXPECT_EQ(alpha(v.cloudModel2), byte(a * t));
      EXPECT_EQ(alpha(v.cloudModel), byte(std::clamp(1 - (t - 0.75f) * 5, 0.0f, 1.0f) * a));
      EXPECT_EQ(alpha(v.borderModel), byte(a));
      // The base comes first in the explored pass of exactly 1.
      if (t == 0) EXPECT_EQ(m.front(), v.baseModel);
    }
  // More visible tiles make no more batches.
  GmMapViewSetZoomFade(&v, 0.5f);
  DrawScene(&v);
  const size_t batches = v.batchEnds.size();
  GmMapViewSetVisibleRect(&v, {0, 0, 256, 256});
  DrawScene(&v);
  EXPECT_EQ(v.batchEnds.size(), batches);
}

TEST_F(GmMapViewTest, MarkerAngleRule) {
  const GmMapRectI area{0, 0, 100, 100};  // centre (50, 50)
  struct Row {
    const char* what;
    Vec2 mark, player;
    Vec2 along;  // the direction the angle must point along (map pixels)
  };
  const Row rows[] = {
      {"ahead of the player, seen from the centre", {90, 50}, {60, 50}, {40, 0}},
      {"behind the player as seen from the centre: from the player", {70, 50}, {80, 50}, {-10, 0}},
      {"north of the centre", {50, 10}, {50, 60}, {0, -40}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_NEAR(GmMapMarkerAngle(r.mark, r.player, area), std::atan2(-r.along.y, r.along.x), 1e-5f);
  }
}

TEST_F(GmMapViewTest, MarkersShowSpinAndFadeNearThePlayer) {
  GmMapView& v = Build(kGdWorldSmall, 0);
  GmMapViewSetMapArea(&v, {0, 0, 100, 100});
  GmMapViewSetPlayerPoint(&v, {50, 50});
  GmMapViewSetMarkers(&v, 7, {60, 50}, {20, 20});
  EXPECT_EQ(ModelVisible(v.markers[0].model), 1u);
  EXPECT_EQ(ModelVisible(v.markers[1].model), 1u);
  // Marker 1 turns back by pi/8 a second and wraps into 0..2 pi.
  GmMapViewTick(&v, 1);
  EXPECT_NEAR(v.markers[1].angle, 2 * 3.14159265f - 0.3926991f, 1e-4f);
  for (uint32_t i = 0; i < 20; ++i) GmMapViewTick(&v, 1);
  EXPECT_GE(v.markers[1].angle, 0.0f);
  EXPECT_LT(v.markers[1].angle, 2 * 3.14159265f);
  // At zoomFade 1 a marker 10 map pixels from the player is drawn at 10/36 of its alpha.
  GmMapViewSetZoomFade(&v, 1);
  GmMapViewSetClip(&v, {0, 0, 200, 200});
  DrawScene(&v, true);
  EXPECT_EQ(v.drawMarker, 0u);
  EXPECT_EQ(ModelAlpha(v.markers[0].model), uint32_t(255.0f * 10 / 36));
  // Below 1 the explored pass draws marker 1 at its own alpha.
  GmMapViewSetZoomFade(&v, 0.5f);
  DrawScene(&v, true);
  EXPECT_EQ(v.drawMarker, 1u);
  EXPECT_EQ(ModelAlpha(v.markers[1].model), v.markerAlpha);
  GmMapViewClearMarkers(&v);
  EXPECT_EQ(v.markedAgent, -1);
  EXPECT_EQ(ModelVisible(v.markers[0].model), 0u);
}

// The dots' centres as the dynaset holds them, in map pixels.
std::vector<Vec2> PathDots(HandleRec* dynaset) {
  auto* d = static_cast<CIGrDynaset*>(GrGeometryFromHandle(dynaset));
  std::vector<Vec2> out;
  for (uint32_t q = 0; q + 3 < d->vertexCount; q += 4) {
    float first[3], third[3];
    std::memcpy(first, d->vertexBytes.Data() + size_t(q) * d->vertexSize, sizeof first);
    std::memcpy(third, d->vertexBytes.Data() + size_t(q + 2) * d->vertexSize, sizeof third);
    EXPECT_FLOAT_EQ(third[0] - first[0], 8.0f);  // 8 x 8 map pixels
    out.push_back({(first[0] + third[0]) / 2, -(first[1] + third[1]) / 2});
  }
  return out;
}

// A cell value v puts its dot at ((v & 63) / 63, ((v >> 6) & 63) / 63) of
// its 1,152-unit cell from the map's world origin; the dots are rebuilt
// only when the player's path cell changes.
TEST_F(GmMapViewTest, PathDotsFollowThePlayersPathCell) {
  GmMapView& v = Build(kGdWorldSmall, 0);
  const GmMapRectI area{100, 100, 400, 300};  // its bottom is world y 0
  GmMapViewSetMapArea(&v, area);
  GmMapViewSetPathEnabled(&v, 1);
  GmMapViewSetClip(&v, {0, 0, 512, 512});
  AvRecorder& rec = AvRecorder::Get();
  rec.pathColumns = 3, rec.pathRows = 2;
  rec.pathGrid = {0, uint16_t(63 | 0 << 6), 0, 0, 0, uint16_t(0 | 63 << 6)};
  GmMapViewSetPlayerPoint(&v, {110, 290});  // world (960, 960): cell (0, 0)
  DrawScene(&v);
  const float cell = 1152.0f / 96;  // map pixels
  const std::vector<Vec2> want = {{100 + 2 * cell, 300}, {100 + 2 * cell, 300 - 2 * cell}};
  std::vector<Vec2> got = PathDots(v.pathDynaset);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, 1e-3f) << i;
    EXPECT_NEAR(got[i].y, want[i].y, 1e-3f) << i;
  }
  // The grid changes while the player stays in its cell: nothing rewritten.
  rec.pathGrid[0] = 1;
  GmMapViewSetPlayerPoint(&v, {111, 289});
  DrawScene(&v);
  EXPECT_EQ(PathDots(v.pathDynaset).size(), 2u);
  // Into the next cell: rebuilt from the grid as it is now.
  GmMapViewSetPlayerPoint(&v, {100 + 1.5f * cell, 290});
  DrawScene(&v);
  EXPECT_EQ(PathDots(v.pathDynaset).size(), 3u);
  rec.pathGrid.clear();
}

// A finite but huge map point (an agent's position or a quest marker from
// the server, mapped) becomes no out-of-range integer: the path cell, the
// explored refresh and the visible tiles stay in range and bounded. Run
// where the sanitizers end the process on such a cast.
using GmMapViewDeathTest = GmMapViewTest;
TEST_F(GmMapViewDeathTest, HugePointsStayInRange) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto run = [this] {
    GmMapView& v = Build(kGdWorldSmall, 0);
    GmMapViewSetMapArea(&v, GmMapRectI{100, 100, 400, 300});
    GmMapViewSetPathEnabled(&v, 1);
    AvRecorder& rec = AvRecorder::Get();
    rec.pathColumns = 3, rec.pathRows = 2;
    rec.pathGrid = {0, 1, 0, 0, 0, 1};
    bool ok = true;
    for (const float huge : {3e38f, -3e38f, 3e9f}) {
      GmMapViewSetPlayerPoint(&v, {huge, -huge});
      GmMapViewSetMarkers(&v, 7, {huge, huge}, GmMapNoPoint());
      DrawScene(&v, true);
      GmMapViewRefreshExplored(&v, GmMapRectF{huge - 5000, -huge - 5000, huge + 5000, -huge + 5000});
      GmMapViewSetVisibleRect(&v, GmMapRectF{-huge, -huge, huge, huge});
      ok = ok && v.visibleCols <= v.tileCols + 2 && v.visibleRows <= v.tileRows + 2;
      GmMapViewSetVisibleRect(&v, GmMapRectF{huge, huge, huge + 600, huge + 600});
      DrawScene(&v, true);
    }
    return ok;
  };
  EXPECT_EXIT(std::_Exit(run() ? 0 : 1), testing::ExitedWithCode(0), "");
}

// The border's band is 85 map pixels where the row's content meets the
// view's content, 16 elsewhere, inside the content moved in by 4 x
// (max(baseCols, baseRows) - 1).
TEST_F(GmMapViewTest, BorderBandAndInnerRect) {
  GmMapView& v = Build(kGdWorldSmall, 0);
  const auto band = [](HandleRec* model) {
    // Vertex 8 is the inner top-left corner moved in along x by the band.
    const std::vector<FrKitVertex> vs = ModelVertices(model);
    return std::pair<float, float>{vs[8].x - vs[0].x, vs[0].x};
  };
  const GmMapRectI content = GmMapWorldOf(kGdWorldSmall).contentRect();
  const float in = 4.0f * (2 - 1);
  auto [wide, left] = band(v.borderModel);
  EXPECT_FLOAT_EQ(wide, 85);
  EXPECT_FLOAT_EQ(left, float(content.left) + in);
  // A content far from the row's: the narrow band.
  GmMapViewSetContent(&v, {5000, -6000, 6000, -5000});
  auto [narrow, left2] = band(v.borderModel);
  EXPECT_FLOAT_EQ(narrow, 16);
  EXPECT_FLOAT_EQ(left2, 5000 + in);
}

}  // namespace
