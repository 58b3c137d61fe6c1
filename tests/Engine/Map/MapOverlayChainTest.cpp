// A ring overlay on the whole drawing chain: laid on a sloped forge terrain
// and seen from straight above, over the ground it was gathered from.
#include "Engine/Map/MapOverlayInternal.h"

#include "Engine/Graphics/GrTexApi.h"
#include "support/fixtures/SlopeMap.h"
#include "support/graphics/GrFixture.h"
#include "support/graphics/TestTga.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr uint32_t kMovcSize = 64;

class MapOverlayChainTest : public GrFixture {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    GrFixture::SetUp();
    device = MakeDevice(false);
    GrDeviceSetOption(device, 2, 10, kMovcSize);
    GrDeviceSetOption(device, 2, 11, kMovcSize);
    ASSERT_EQ(GrDeviceCommitOptions(device), 1);
    GrDeviceSetCurrent(device);
  }
  void TearDown() override {
    MapSetCurrent(nullptr);
    GrFixture::TearDown();
  }
  HGrDevice device = nullptr;
};

TEST_F(MapOverlayChainTest, ARingOnASlopeSeenFromAbove) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  MapState* map = SlopeMapMakeCurrent();
  ASSERT_TRUE(map);
  const Vec2 middle = SlopeMapLookDown(map);
  const float mx = middle.x, my = middle.y;

  // A warm ring in a clear texture with a notch in its top rows, which a
  // circle lays to the south (its texture's v grows northward).
  const std::u16string ringFile = TestTgaFile("overlay-ring", 32, 32, [](uint32_t x, uint32_t y) {
    const float dx = float(x) - 15.5f, dy = float(y) - 15.5f, d = std::sqrt(dx * dx + dy * dy);
    const bool notch = y < 8 && std::fabs(dx) < 2;
    return d > 10 && d < 15 && !notch ? 0xFFF0B030u : 0x00000000u;
  });
  HGrTexture ring = GrTextureLoad(ringFile.c_str(), 0);
  ASSERT_TRUE(ring);
  const HandleRec* layer = ring;
  HMapOverlay h = MapOverlayCreate(1, &layer, 180, nullptr);
  MapOverlaySet(h, {mx + 40, my + 20, 0, nullptr}, {0, 1});

  // The ground under a wider circle, in grey.
  SlopeGround ground(map, mx, my, 600);
  ASSERT_TRUE(ground.model);

  for (int i = 0; i < 3; ++i) {
    Array<HandleRec*> list;
    list.Add(ground.model);
    MapOverlayListDraw(map->overlays, map, 0.016f, &list);
    ASSERT_EQ(list.Count(), 2u);
    GrModelSetCameraMany(list.Count(), list.Data());
    const uint32_t clear = 0xFF102030;
    GrDeviceBeginScene(device);
    GrDeviceClear(device, 7, &clear);
    GrDeviceRenderModels(device, list.Count(), list.Data(), 0);
    GrDeviceEndScene(device);
    GrDevicePresent(device);
    AdvanceMs(16);
  }
  // The ring's colour where the texture is opaque, the ground through the clear texels.
  const PngImage picture = GrChain::Screen(device);
  ASSERT_EQ(picture.width, kMovcSize);
  uint32_t ringPixels = 0, groundPixels = 0;
  for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3) {
    const uint8_t* p = &picture.rgb[i];
    ringPixels += std::abs(p[0] - 0xF0) <= 2 && std::abs(p[1] - 0xB0) <= 2 && std::abs(p[2] - 0x30) <= 2;
    groundPixels += std::abs(p[0] - 0x50) <= 2 && std::abs(p[1] - 0x60) <= 2 && std::abs(p[2] - 0x70) <= 2;
  }
  EXPECT_GT(ringPixels, kMovcSize * kMovcSize / 16);
  EXPECT_GT(groundPixels, kMovcSize * kMovcSize / 2);
  GrChain::ExpectGolden(device, "tests/Engine/Map/data/MapOverlayRing.png");

  HandleClose(h);
  HandleClose(ring);
}

}  // namespace
