// The continent view's frame and its explored layer's rewrite:
//   gmmap/view/frame         one tick, draw and marker pass with 12 x 8
//                            visible detail tiles (those the row names loaded) (the big fixture
//                            continent, row 6) on a null device, against the
//                            renderer called directly with the same models,
//                            colours and camera in the same batches (no
//                            cache, fade or marker bookkeeping);
//   gmmap/view/explored-all  the whole explored layer's alpha rewritten for a
//                            24 x 16-tile continent with a seeded grid,
//                            against a straight loop that works out every
//                            texel's share from the grid and copies every
//                            tile's blocks whole with the same texture copies.
#include "Base/rtl/RandomApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Game/Windows/Map/GmMapViewApi.h"
#include "support/BenchCompare.h"
#include "support/BenchMapScene.h"
#include "support/content/ContentWorldMap.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t kGmvbBigRow = 6;  // 16 x 8 detail tiles
// The explored tiles must come out square: 24 x 512 / 8 / 3 and 16 x 512 / 8 / 2 are both 512
// texels, so a change to one count needs the others changed to match.
constexpr uint32_t kGmvbCols = 24, kGmvbRows = 16, kGmvbMidCols = 3, kGmvbMidRows = 2;  // 512-texel explored tiles

[[noreturn]] void GmvbFail(const char* what) {
  fprintf(stderr, "gmmap/view: %s\n", what);
  abort();
}

// A seeded explored grid of cols x rows detail tiles in the character client.
void GmvbGrid(uint32_t cols, uint32_t rows) {
  // The grid lives in the shared character client, so a scene must have made its context before
  // this runs. The fixed seed gives both sides of a pair the same cells.
  ChCliContext* c = ChCliGetContext();
  if (!c) GmvbFail("no character client");
  c->mapCellWidth = cols * GM_MAP_TILE_CELLS, c->mapCellHeight = rows * GM_MAP_TILE_CELLS;
  // Rounded up to whole 32-bit words, so a last partial word still gets storage.
  const uint32_t words = (c->mapCellWidth * c->mapCellHeight + 31) / 32;
  c->mapCellBits.GrowToCount(words);
  RandomObj rng;
  RandomInit(&rng, 0x6D61, 7);
  // A bit survives only when set in both draws, so about a quarter of the cells are explored,
  // which leaves a mix of full, partial and empty neighbourhoods.
  for (uint32_t i = 0; i < words; ++i) c->mapCellBits[i] = RandomUint(&rng) & RandomUint(&rng);
}

// The base scene is built before the view and torn down after it. The archive and the explored
// grid are filled before the view is initialised.
struct GmvbFrameScene : BenchMapScene {
  GmMapView view;
  GmvbFrameScene() {
    LoadStrings();
    for (ContentUiFile& f : ContentWorldMapFiles(kGmvbBigRow, false, 64)) archive.Add(f.id, 0, std::move(f.bytes));
    GmvbGrid(16, 8);
    GmMapViewInit(&view, kGmvbBigRow, 1);
    // In map pixels. The right edge, 5632, is where column 11 starts and the bottom, 3584, where
    // row 7 starts; with both edges counted in, that makes 12 x 8 tiles.
    const GmMapRectF rect{0, 0, 11 * 512, 7 * 512};
    GmMapViewSetVisibleRect(&view, rect);
    GmMapViewSetClip(&view, rect);
    GmMapViewSetZoomFade(&view, 0.5f);
    GmMapViewSetMapArea(&view, {1000, 1000, 1500, 1400});
    GmMapViewSetPlayerPoint(&view, {1200, 1200});
    GmMapViewSetMarkers(&view, 1, {1300, 1100}, {1250, 1250});
    // Every named tile of the 12 x 8 block loaded (the row leaves some unnamed).
    uint32_t loaded = 0, named = 0;
    for (GmMapTile* t = view.tiles->tiles.First(); t; t = view.tiles->tiles.Next(t)) loaded += t->model != nullptr;
    for (uint32_t y = 0; y < 8; ++y)
      for (uint32_t x = 0; x < 12; ++x) named += ContentWorldMapTileFile(0, kGmvbBigRow, x, y) != 0;
    // A shortfall aborts the run, since a view with tiles still unloaded would be timed on less
    // work. The floor of 48, half the block, catches a fixture that names too few tiles.
    if (loaded != named || named < 48) {
      fprintf(stderr, "gmmap/view: %u tiles loaded, loading %u\n", loaded, view.tiles->loadingEnabled);
      GmvbFail("not 12 x 8 loaded tiles");
    }
  }
  ~GmvbFrameScene() { GmMapViewDestroy(&view); }
  GmvbFrameScene(const GmvbFrameScene&) = delete;
  GmvbFrameScene& operator=(const GmvbFrameScene&) = delete;
};

void GmvbFrameOurs(benchmark::State& state) {
  BenchSetBudget("gmmap/view/frame", 0.3, "ms");
  GmvbFrameScene scene;
  for (auto _ : state) {
    GrDeviceBeginScene(nullptr);
    GmMapViewTick(&scene.view, 0.016f);
    GmMapViewDraw(&scene.view);
    GmMapViewDrawMarker(&scene.view);
    GrDeviceEndScene(nullptr);
  }
}

// One draw through the view, outside the timed loop, fills its model and batch lists; the loop
// then replays copies of them, so both sides submit the same models in the same order.
void GmvbFrameRef(benchmark::State& state) {
  GmvbFrameScene scene;
  GmMapView& v = scene.view;
  GrDeviceBeginScene(nullptr);
  GmMapViewDraw(&v);  // the lists the plain loop replays
  GrDeviceEndScene(nullptr);
  const std::vector<HandleRec*> models = v.drawModels;
  const std::vector<uint32_t> ends = v.batchEnds;
  std::vector<uint32_t> colours;
  // The low bit of an aligned pointer is 0, so the colour is white at alpha 0x80, about the 0.5
  // zoom fade set on the scene's view.
  for (HandleRec* m : models) colours.push_back(0x80FFFFFFu + uint32_t(uintptr_t(m) & 1));
  HandleRec* marker = v.markers[0].model;
  const GmMapRectF& c = v.clipRect;
  // Map y grows downwards and world y upwards, hence the negated centre. A clip of 5632 x 3584
  // gives centre (2816, -1792) and half sizes 2816 and 1792.
  const float cx = (c.left + c.right) / 2, cy = -(c.top + c.bottom) / 2;
  const float hw = (c.right - c.left) / 2, hh = (c.bottom - c.top) / 2;
  for (auto _ : state) {
    GrDeviceBeginScene(nullptr);
    // The three pushes are matched by the three pops at the end of the pass, so the stacks keep
    // their depth however many iterations run.
    GrTransPush(GR_STACK_PROJECTION);
    GrTransPush(GR_STACK_VIEW);
    GrTransIdentity(GR_STACK_VIEW);
    GrTransLookAt(GR_STACK_VIEW, Vec3{cx, cy, -500}, Vec3{cx, cy, 0}, Vec3{0, 1, 0});
    GrTransIdentity(GR_STACK_PROJECTION);
    GrTransOrtho(GR_STACK_PROJECTION, GrRect4{-hw, -hh, hw, hh}, 1000);
    GrTransPush(GR_STACK_OBJECT);
    GrTransIdentity(GR_STACK_OBJECT);
    for (size_t i = 0; i < models.size(); ++i) {
      GrModelSetColor(models[i], colours[i]);
      GrModelSetTransform(models[i], 0);
    }
    GrModelSetCameraMany(uint32_t(models.size()), models.data());
    uint32_t begin = 0;
    // Each entry is the index one past its batch's last model. Ends of 3, 3 and 10 would draw
    // models 0 to 2, skip the empty batch, then draw 3 to 9.
    for (uint32_t end : ends) {
      if (end > begin) GrDeviceRenderModels(nullptr, end - begin, models.data() + begin, 0);
      begin = end;
    }
    // The scene's marker point (1300, 1100) with y negated. This follows the tile draws because it
    // changes the object matrix they were placed with.
    GrTransTranslate(GR_STACK_OBJECT, Vec3{1300, -1100, 0});
    GrTransScaleUniform(GR_STACK_OBJECT, 24);
    GrModelSetTransform(marker, 0);
    GrModelSetColor(marker, 0xFFFFFFFFu);
    GrModelSetCamera(marker);
    GrDeviceRenderModels(nullptr, 1, &marker, 0);
    GrTransPop(GR_STACK_OBJECT, 1);
    GrTransPop(GR_STACK_VIEW, 1);
    GrTransPop(GR_STACK_PROJECTION, 1);
    GrDeviceEndScene(nullptr);
  }
}

XQ_BENCH_PAIR("gmmap/view/frame", 0.5, GmvbFrameOurs, GmvbFrameRef, 3);

// A view of the explored layer only: the 24 x 16-tile continent's explored
// tiles, no detail tile cached.
struct GmvbLayerScene : BenchMapScene {
  GmMapView view;
  GmvbLayerScene() {
    GmvbGrid(kGmvbCols, kGmvbRows);
    view.tileCols = kGmvbCols, view.tileRows = kGmvbRows;
    view.midCols = kGmvbMidCols, view.midRows = kGmvbMidRows;
    view.midTexels = kGmvbCols * 512 / 8 / kGmvbMidCols;
    view.tiles = new GmMapTileCache;
    view.gridSizeLogged = 1;
    // Created row by row, so the tile at column mx, row my is at index mx + 3 * my, which the
    // plain loop relies on.
    for (uint32_t i = 0; i < kGmvbMidCols * kGmvbMidRows; ++i)
      view.midTextures.push_back(GrTextureCreateBlank(PIXEL_DXT3, ImgSize{view.midTexels, view.midTexels}, 1,
                                                      GR_TEX_MODIFIABLE | GR_TEX_ONE_LEVEL | GR_TEX_LEVEL_COUNT));
  }
  ~GmvbLayerScene() {
    delete view.tiles;
    for (HandleRec* t : view.midTextures) HandleClose(t);
  }
  GmvbLayerScene(const GmvbLayerScene&) = delete;
  GmvbLayerScene& operator=(const GmvbLayerScene&) = delete;
};

void GmvbExploredOurs(benchmark::State& state) {
  BenchSetBudget("gmmap/view/explored-all", 15, "ms");
  GmvbLayerScene scene;
  const GmMapRectF all{0, 0, float(kGmvbCols * 512), float(kGmvbRows * 512)};
  for (auto _ : state) GmMapViewRefreshExplored(&scene.view, all);
}

void GmvbExploredRef(benchmark::State& state) {
  GmvbLayerScene scene;
  const GmMapExploredGrid g = GmMapExploredOfCharacter();
  const uint32_t side = scene.view.midTexels, blocksSide = side / 4;
  // DXT3 stores each 4 x 4 texel block in 16 bytes: 128 x 128 blocks for a 512-texel tile.
  std::vector<uint8_t> blocks(size_t(blocksSide) * blocksSide * 16);
  // Coordinates are signed because the neighbour lookups reach -1 and one past the last cell at
  // the continent's edges.
  const auto at = [&g](int32_t x, int32_t y) { return GmMapExploredAt(g, x, y) ? 1.0f : 0.0f; };
  for (auto _ : state) {
    for (uint32_t my = 0; my < kGmvbMidRows; ++my)
      for (uint32_t mx = 0; mx < kGmvbMidCols; ++mx) {
        // Needed for every tile: alphas are OR-ed in below and skipped texels write nothing, so
        // old bits would otherwise remain.
        std::fill(blocks.begin(), blocks.end(), 0);
        for (uint32_t ty = 0; ty < side; ++ty)
          for (uint32_t tx = 0; tx < side; ++tx) {
            // A cell spans four texels. In the second tile across, texel 6 is 518 overall and
            // falls in cell 129.
            const int32_t cx = int32_t((mx * side + tx) / 4), cy = int32_t((my * side + ty) / 4);
            float any = 0;
            for (int32_t dy = -1; dy <= 1; ++dy)
              for (int32_t dx = -1; dx <= 1; ++dx) any += at(cx + dx, cy + dy);
            // With no explored cell in the 3 x 3 neighbourhood all four corners would be 0, and
            // the cleared block already says so.
            if (any == 0) continue;
            // A corner's share is the mean of the four cells meeting there, so neighbouring cells
            // agree on it and the fade has no seams.
            const float tl = (at(cx - 1, cy - 1) + at(cx, cy - 1) + at(cx - 1, cy) + at(cx, cy)) / 4;
            const float tr = (at(cx, cy - 1) + at(cx + 1, cy - 1) + at(cx, cy) + at(cx + 1, cy)) / 4;
            const float bl = (at(cx - 1, cy) + at(cx, cy) + at(cx - 1, cy + 1) + at(cx, cy + 1)) / 4;
            const float br = (at(cx, cy) + at(cx + 1, cy) + at(cx, cy + 1) + at(cx + 1, cy + 1)) / 4;
            const float u = float(tx % 4) / 4, w = float(ty % 4) / 4;
            const float top = tl + (tr - tl) * u, bottom = bl + (br - bl) * u;
            // Scaled to DXT3's four alpha bits. A lone explored cell has 0.25 at each corner, and
            // 3.75 floors to 3; full surroundings give 15.
            const uint32_t alpha = uint32_t(std::floor(15 * (top + (bottom - top) * w)));
            uint8_t* block = blocks.data() + (size_t(ty / 4) * blocksSide + tx / 4) * 16;
            const uint32_t texel = (ty % 4) * 4 + tx % 4;
            // Two texels share a byte, the even one in the low half: texel 5 goes to the high half
            // of byte 2. Bytes 8 to 15, the block's colour, stay zero.
            block[texel / 2] |= uint8_t(alpha << (4 * (texel % 2)));
          }
        void* levels[1] = {blocks.data()};
        HandleRec* piece = GrTextureCreate(levels, PIXEL_DXT3, ImgSize{side, side}, 1, GR_TEX_ONE_LEVEL);
        // The piece carries no real colour, so the copy has to preserve the target's own and
        // change its alpha alone.
        GrTextureCopy(scene.view.midTextures[mx + kGmvbMidCols * my], ImgPoint{0, 0}, piece, GR_BLT_PRESERVE_COLOR);
        HandleClose(piece);
      }
    benchmark::DoNotOptimize(blocks.data());
  }
}

XQ_BENCH_PAIR("gmmap/view/explored-all", 1.0, GmvbExploredOurs, GmvbExploredRef, 3);

}  // namespace
