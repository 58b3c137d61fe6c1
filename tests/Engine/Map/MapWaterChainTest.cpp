// The water's reflection pass on the whole drawing chain: what it renders
// lands in the water's target, read back through a quad that shows the
// target on screen.
#include "Engine/Map/MapWaterApi.h"

#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kWaterChainSize = 64;

class MapWaterChainTest : public GrFixture {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    GrFixture::SetUp();
    device = MakeDevice(false);
    GrDeviceSetOption(device, 2, 10, kWaterChainSize);
    GrDeviceSetOption(device, 2, 11, kWaterChainSize);
    ASSERT_EQ(GrDeviceCommitOptions(device), 1);
    GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, 1, 100, 1.0f);
  }
  HGrDevice device = nullptr;
};

TEST_F(MapWaterChainTest, ReflectionPassDrawsWhatLiesAboveTheSurfaceIntoTheTarget) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  // Up is -z. The eye 10 above the surface looks down on a green quad 5 above
  // it, which the pass keeps (the eye stands on the kept side of the plane),
  // and a red one 5 below it, side by side: the target shows green on one
  // half and the clear's black on the other.
  GrTransLookAt(GR_STACK_VIEW, {0, 0, -10}, {0, 0, 0}, {0, 1, 0});
  MapWater* water = MapWaterImport(0, nullptr, nullptr);
  ASSERT_TRUE(water);
  water->level = 0;
  water->target = GrTextureCreateTarget({kWaterChainSize, kWaterChainSize}, 0);
  HGrMaterial green = GrBuildSolidMaterial(0xFF30C050, GR_MATERIAL_DISABLE_CULLING, 0);
  HGrMaterial red = GrBuildSolidMaterial(0xFFC03050, GR_MATERIAL_DISABLE_CULLING, 0);
  const HGrModel scene[2] = {GrBuildQuadModel(-20, -20, 0, 20, 1, -5, green),
                             GrBuildQuadModel(0, -20, 20, 20, 1, 5, red)};
  const uint32_t code = 0;
  HGrMaterial show =
      GrMaterialCreate(1, &water->target, &code, nullptr, nullptr, nullptr, GR_MATERIAL_DISABLE_CULLING, 0);
  // Fills the view at depth 10 (the surface).
  HGrModel screen = GrBuildQuadModel(-6, -6, 6, 6, 1, 0, show);
  GrTransLoadTop(GR_STACK_OBJECT, GrTestTranslation(0, 0, 0));
  for (HGrModel m : {scene[0], scene[1], screen}) GrModelSetTransform(m, 0);
  for (int i = 0; i < 2; ++i) {
    for (HGrModel m : scene) GrModelSetCamera(m);
    MapWaterDrawReflection(water, 2, scene);
    const uint32_t clear = 0xFF203040;
    GrDeviceBeginScene(device);
    GrDeviceClear(device, 7, &clear);
    GrModelSetCamera(screen);
    GrDeviceRenderModels(device, 1, &screen, 0);
    GrDeviceEndScene(device);
    GrDevicePresent(device);
    AdvanceMs(16);
  }
  const PngImage picture = GrChain::Screen(device);
  ASSERT_EQ(picture.width, kWaterChainSize);
  auto at = [&](uint32_t x) {
    const uint8_t* p = &picture.rgb[(kWaterChainSize / 2 * kWaterChainSize + x) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  };
  EXPECT_EQ(at(kWaterChainSize / 4), 0x31BF4Fu);
  EXPECT_EQ(at(kWaterChainSize * 3 / 4), 0u);
  HandleClose(screen);
  HandleClose(show);
  for (HGrModel m : scene) HandleClose(m);
  HandleClose(green);
  HandleClose(red);
  MapWaterDestroy(water);
}

}  // namespace
