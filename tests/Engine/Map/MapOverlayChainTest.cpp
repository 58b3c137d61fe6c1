// A ring overlay on the whole drawing chain: laid on a sloped forge terrain
// and seen from straight above, over the ground it was gathered from.
#include "Engine/Map/MapOverlayInternal.h"

#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Map/TrnQueryApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "support/content/ContentTerrain.h"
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
  // One chunk of forge terrain whose ground falls to the east and to the north.
  MsProgress progress;
  MapState* map = MapDataCreateEmpty(MAP_KIND_CLIENT, 3072, 3072, &progress);
  ASSERT_TRUE(map);
  if (map->terrain) TrnDestroy(map->terrain);
  ContentTrnBlock block;
  block.heights = ContentTrnShapeHeights(ContentTrnShape::Plane, 32, 32);
  for (float& z : block.heights) z *= 2;
  const ContentBytes bytes = ContentTrnBlockBytes(block);
  const MapRect r = map->params.bounds;
  const float bounds[4] = {r.x0, r.y0, r.x1, r.y1};
  map->terrain = TrnImport(bounds, 0, uint32_t(bytes.size()), bytes.data(), u"a.dds\0", &progress);
  ASSERT_TRUE(map->terrain);
  MapSetCurrent(map);

  // Straight down from 600 units above the ground's middle.
  const float mx = (r.x0 + r.x1) / 2, my = (r.y0 + r.y1) / 2;
  const Vec3 eye = {mx, my, -600}, target = {mx, my, 0}, up = {0, 1, 0};
  // The terrain's window around the eye, whose ground the overlay gathers.
  const float e[3] = {eye.x, eye.y, eye.z}, t[3] = {target.x, target.y, target.z};
  TrnUpdateStep(map->terrain, e, t, true);
  GrTransIdentity(GR_STACK_PROJECTION);
  GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, 1, 2000, 1.0f);
  GrTransIdentity(GR_STACK_VIEW);
  GrTransLookAt(GR_STACK_VIEW, eye, target, up);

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
  HandleRec* groundGeoset = nullptr;
  uint32_t key = 0, changed = 0;
  TrnQueryGeoCircle(map->terrain, {mx, my, 600}, &groundGeoset, &key, &changed);
  ASSERT_TRUE(groundGeoset);
  HGrMaterial grey = GrBuildSolidMaterial(0xFF506070, GR_MATERIAL_DISABLE_CULLING, 0);
  const HandleRec* geometry = groundGeoset;
  HGrModel ground = GrModelCreate(1, &geometry, &grey, nullptr, nullptr);
  GrTransLoadTop(GR_STACK_OBJECT, GrTestTranslation(0, 0, 0));
  GrModelSetTransform(ground, 0);

  for (int i = 0; i < 3; ++i) {
    Array<HandleRec*> list;
    list.Add(ground);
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
  HandleClose(ground);
  HandleClose(grey);
  HandleClose(groundGeoset);
  HandleClose(ring);
}

}  // namespace
