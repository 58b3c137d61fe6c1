// Pictures of the demo map for a person to look at, each a checked-in
// golden: from CPU data after a frame from a fixed camera, the walkable
// ground of the path maps, the terrain triangles emitted around the camera
// seen from above, the level-0 visibility bits and the groundcover's
// placements; and one frame of the whole map through the drawing chain.
#include "Engine/Map/MapApi.h"

#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Map/MapTerrainApi.h"
#include "Engine/Map/MapVisApi.h"
#include "Engine/Map/TrnChunkApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "Engine/Map/ZnMapApi.h"
#include "Engine/Path/PathApi.h"
#include "support/Png.h"
#include "support/fixtures/DemoMapFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

// Over the valley's west end, looking east along it.
class MapDemoPictureTest : public DemoMapFixture {
 protected:
  void Look() {
    const auto& west = demo.pathSeeds.front();
    eye = {west[0], west[1], MapGetTerrainAltitude(west[0], west[1]) - 600};
    const Vec3 target{west[0] + 3000, west[1], eye.z + 300};
    for (int i = 0; i < 3; ++i) Frame(eye, target, 1.0f / 60);
  }
  // A picture of `side` x `side` pixels of `shade`.
  static PngImage Blank(uint32_t side, uint8_t shade) {
    PngImage image;
    image.width = image.height = side;
    image.rgb.assign(size_t(side) * side * 3, shade);
    return image;
  }
  static void Plot(PngImage* image, int32_t x, int32_t y, uint32_t rgb) {
    if (x < 0 || y < 0 || uint32_t(x) >= image->width || uint32_t(y) >= image->height) return;
    uint8_t* p = &image->rgb[(size_t(y) * image->width + uint32_t(x)) * 3];
    p[0] = uint8_t(rgb >> 16), p[1] = uint8_t(rgb >> 8), p[2] = uint8_t(rgb);
  }
  // The pixel of a world point on a map-wide picture of `side` pixels, north up.
  std::pair<int32_t, int32_t> Pixel(float x, float y, uint32_t side) const {
    const float scale = float(side) / (2 * demo.half);
    return {int32_t(std::floor((x + demo.half) * scale)), int32_t(std::floor((demo.half - y) * scale))};
  }

  Vec3 eye{};
};

// Black is walkable ground of plane 0: the valley and the shores open, the
// lake, the houses and the hills' steep sides closed.
TEST_F(MapDemoPictureTest, WalkableGroundMatchesItsGolden) {
  ASSERT_TRUE(map && map->path);
  const float rect[4] = {-demo.half, -demo.half, demo.half, demo.half};
  uint32_t size[2] = {};
  Array<uint8_t> bytes;
  PathRenderToImage(map->path, rect, size, &bytes);
  ASSERT_EQ(size[0], uint32_t(2 * demo.half / 96));
  ASSERT_EQ(size[1], size[0]);
  ASSERT_EQ(bytes.Count(), size[0] * size[1]);
  PngImage image = Blank(size[0], 0);
  for (uint32_t i = 0; i < bytes.Count(); ++i)
    for (int k = 0; k < 3; ++k) image.rgb[3 * i + k] = bytes[i] ? 255 : 40;
  // The valley's seeds stand on walkable ground.
  for (const auto& seed : demo.pathSeeds) {
    const auto [x, y] = Pixel(seed[0], seed[1], size[0]);
    EXPECT_EQ(bytes[uint32_t(y) * size[0] + uint32_t(x)], 0) << seed[0] << ", " << seed[1];
  }
  EXPECT_EQ(PngCompareGolden("tests/Engine/Map/data/MapDemoWalkable.png", image, 0), 0u);
}

// The triangles each live terrain chunk hands the renderer (its geoset's
// vertices and index list), from above at 3 pixels a cell: chunk sides
// amber, the rest pale blue, the camera red. The chunks around the camera
// draw every cell; the grid coarsens away from it.
TEST_F(MapDemoPictureTest, EmittedTerrainTrianglesMatchTheirGolden) {
  ASSERT_TRUE(map && map->terrain);
  Look();
  const TrnTerrain* t = map->terrain;
  constexpr int32_t kScale = 3;
  const int32_t side = int32_t(t->width) * kScale + 1;
  PngImage image = Blank(uint32_t(side), 16);
  // A world point on the picture, in thirds of a cell: exact on the grid.
  const auto at = [&](float x, float y) {
    return std::pair<int32_t, int32_t>{int32_t(std::lround((x + demo.half) / 96 * kScale)),
                                       int32_t(std::lround((demo.half - y) / 96 * kScale))};
  };
  uint32_t drawn = 0;
  std::vector<float> xyz;
  std::vector<uint16_t> indices;
  for (int32_t k = 0; k < t->chunksX * t->chunksY; ++k) {
    const TrnChunk* c = t->chunks.slots[k];
    if (!c || !c->geoset) continue;
    const uint32_t vertices = GrGeosetGetVertexCount(c->geoset), count = GrGeosetGetIndexCount(c->geoset);
    xyz.assign(3 * size_t(vertices), 0);
    indices.assign(count, 0);
    uint32_t vertexBase = 0, indexBase = 0;
    GrGeosetAppendTo(c->geoset, xyz.data(), 0x001, indices.data(), &vertexBase, &indexBase, nullptr, nullptr);
    for (uint32_t i = 0; i + 2 < count; i += 3) {
      ++drawn;
      for (int j = 0; j < 3; ++j) {
        const uint16_t u = indices[i + j], v = indices[i + (j + 1) % 3];
        ASSERT_LT(std::max(u, v), vertices);
        const auto [ax, ay] = at(xyz[3 * u], xyz[3 * u + 1]);
        const auto [bx, by] = at(xyz[3 * v], xyz[3 * v + 1]);
        const int32_t chunkSide = 32 * kScale;
        const bool onSide = (ax == bx && ax % chunkSide == 0) || (ay == by && ay % chunkSide == 0);
        const int32_t steps = std::max({std::abs(bx - ax), std::abs(by - ay), 1});
        for (int32_t s = 0; s <= steps; ++s)
          Plot(&image, ax + (bx - ax) * s / steps, ay + (by - ay) * s / steps, onSide ? 0xFFBE28 : 0xC8DCFF);
      }
    }
  }
  EXPECT_GT(drawn, 0u);
  const auto [ex, ey] = at(eye.x, eye.y);
  for (int32_t d = -2; d <= 2; ++d) Plot(&image, ex + d, ey, 0xFF0000), Plot(&image, ex, ey + d, 0xFF0000);
  EXPECT_EQ(PngCompareGolden("tests/Engine/Map/data/MapDemoTerrainWire.png", image, 0), 0u);
}

// The level-0 bits of kind 0 over the map's cells, 2 pixels a cell: seen
// light, hidden dark, the camera's cell red.
TEST_F(MapDemoPictureTest, LevelZeroVisibilityMatchesItsGolden) {
  ASSERT_TRUE(map && map->terrain);
  Look();
  const MapVisWindow w = MapVisGetWindow();
  // The map's 192-unit cells, two terrain cells a side each, within the window.
  ASSERT_EQ(w.firstCol % 2, 0);
  ASSERT_EQ(w.firstRow % 2, 0);
  const int32_t c0 = -w.firstCol / 2, r0 = -w.firstRow / 2, cells = int32_t(map->terrain->width) / 2;
  const int32_t c1 = c0 + cells - 1, r1 = r0 + cells - 1;
  ASSERT_TRUE(c0 >= 0 && r0 >= 0 && c1 < MAPVIS_CELLS && r1 < MAPVIS_CELLS) << c0 << ", " << r0;
  const int32_t words = (MAPVIS_CELLS + 31) / 32;
  const uint32_t* bits = MapGetVisibleList(0, 0, nullptr);
  const uint32_t side = uint32_t(c1 - c0 + 1) * 2;
  PngImage image = Blank(side, 0);
  uint32_t seen = 0;
  for (int32_t r = r0; r <= r1; ++r)
    for (int32_t c = c0; c <= c1; ++c) {
      const bool on = bits[r * words + c / 32] >> (c % 32) & 1;
      seen += on;
      const uint8_t shade = uint8_t(std::clamp(-MapVisHeightAt(c, r)[1] / 16.0f, 0.0f, 100.0f));
      const uint32_t rgb = c == w.eyeCol && r == w.eyeRow ? 0xFF0000u
                           : on ? 0x010101u * uint32_t(150 + shade)
                                : 0x010101u * uint32_t(shade / 3);
      for (int32_t k = 0; k < 4; ++k) Plot(&image, 2 * (c - c0) + k % 2, 2 * (r - r0) + k / 2, rgb);
    }
  EXPECT_GT(seen, 0u);
  EXPECT_EQ(PngCompareGolden("tests/Engine/Map/data/MapDemoVisibility.png", image, 0), 0u);
}

// Every groundcover placement of the map on a 256-pixel map, told apart by
// its model (the bushes have no collision radius, like the grass): grass as
// light green dots, the wood's trees as dark green 3-pixel squares over it,
// and the few bushes along the valley as olive 3-pixel squares in a black
// ring on top, so that each one shows.
TEST_F(MapDemoPictureTest, GroundcoverPlacementsMatchTheirGolden) {
  ASSERT_TRUE(map && map->zones);
  Array<ZnPlacement> placements{64};
  ZnCollectPlacements(map->zones, 0, false, &placements);
  ASSERT_GT(placements.Count(), 0u);
  constexpr uint32_t kSide = 256;
  constexpr uint32_t kBushOlive = 0xB4B428;
  PngImage image = Blank(kSide, 24);
  const std::u16string* const models[] = {&demo.grassModel, &demo.woodTreeModel, &demo.bushModel};
  uint32_t counts[3] = {};
  for (uint32_t kind = 0; kind < 3; ++kind)
    for (const ZnPlacement& p : placements) {
      if (*models[kind] != p.name) continue;
      ++counts[kind];
      const auto [x, y] = Pixel(p.position[0], p.position[1], kSide);
      if (kind == 0) {
        Plot(&image, x, y, 0x90E070);
      } else if (kind == 1) {
        for (int32_t k = 0; k < 9; ++k) Plot(&image, x - 1 + k % 3, y - 1 + k / 3, 0x145A1E);
      } else {
        for (int32_t k = 0; k < 25; ++k) {
          const int32_t dx = k % 5 - 2, dy = k / 5 - 2;
          Plot(&image, x + dx, y + dy, std::max(std::abs(dx), std::abs(dy)) == 2 ? 0x000000 : kBushOlive);
        }
      }
    }
  EXPECT_EQ(counts[0] + counts[1] + counts[2], placements.Count()) << "a placement of another model";
  EXPECT_GT(counts[0], 0u);
  EXPECT_GT(counts[1], 0u);
  ASSERT_GT(counts[2], 0u);
  for (const ZnPlacement& p : placements) {
    if (demo.bushModel != p.name) continue;
    const auto [x, y] = Pixel(p.position[0], p.position[1], kSide);
    const uint8_t* rgb = &image.rgb[(size_t(y) * kSide + uint32_t(x)) * 3];
    EXPECT_EQ(uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2], kBushOlive) << x << ", " << y;
  }
  EXPECT_EQ(PngCompareGolden("tests/Engine/Map/data/MapDemoGroundcover.png", image, 0), 0u);
}

// ---- On the drawing chain ----------------------------------------------------------------

constexpr uint32_t kMapDemoChainSize = 128;

class MapDemoChainTest : public DemoMapFixture {
 protected:
  bool OnScreen() const override { return true; }
};

// The lake from its south-west shore, a house and the wood beyond it, under
// the sky and its clouds: terrain, water, sky, clouds, props, groundcover
// and shore as the map draws them, without post-processing.
TEST_F(MapDemoChainTest, AFrameOfTheDemoMatchesItsGolden) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  GrDeviceSetOption(device, 2, 10, kMapDemoChainSize);
  GrDeviceSetOption(device, 2, 11, kMapDemoChainSize);
  ASSERT_EQ(GrDeviceCommitOptions(device), 1);
  // From beyond the lake's south-west shore towards the first house.
  const float x = demo.lakeCentre[0] - 0.5f * demo.lakeRadius, y = demo.lakeCentre[1] - 1.3f * demo.lakeRadius;
  const Vec3 eye{x, y, MapGetTerrainAltitude(x, y) - 500};
  const auto& house = demo.buildings[0];
  const Vec3 target{house[0], house[1], house[2] - 300};
  // Textures and models arrive over a few frames; the time stands still
  // so that the water and the clouds hold their place.
  for (int i = 0; i < 8; ++i) Frame(eye, target, 0);
  GrChain::ExpectGolden(device, "tests/Engine/Map/data/MapDemoFrame.png");
}

}  // namespace
