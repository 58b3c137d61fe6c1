// The frontier on screen: three locations of group 0 against two of group 1
// with the continent's parameters, both groups' strips drawn with their
// textured materials through the renderer, the back end and the GL
// executor, compared with a golden picture.
#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Game/Windows/Map/GmMapFrontierApi.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kGmMapFrontierGoldenSize = 128;

class GmMapFrontierGoldenTest : public GrFixture {
 protected:
  bool OnScreen() const override { return true; }
};

TEST_F(GmMapFrontierGoldenTest, ThreeAgainstTwo) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  HGrDevice device = MakeDevice(false);
  GrDeviceSetOption(device, 2, 10, kGmMapFrontierGoldenSize);
  GrDeviceSetOption(device, 2, 11, kGmMapFrontierGoldenSize);
  ASSERT_EQ(GrDeviceCommitOptions(device), 1);
  GrDeviceSetCurrent(device);

  GmMapFrontier f;
  GmMapFrontierInit(&f);
  GmMapFrontierSetParams(&f, 20, 500, 1000, 0);
  GmMapFrontierSetCellSize(&f, 25);
  GmMapFrontierSetAlphaRange(&f, 0.17f, 0.18f);
  // Group 0 to the west, group 1 to the east, close enough for the line to show.
  GmMapFrontierSetSource(&f, 1, 0, {-140, 60});
  GmMapFrontierSetSource(&f, 2, 0, {-110, -70});
  GmMapFrontierSetSource(&f, 3, 0, {-60, 140});
  GmMapFrontierSetSource(&f, 4, 1, {40, 40});
  GmMapFrontierSetSource(&f, 5, 1, {60, -90});
  const uint32_t colours[2] = {0xFFE0A040, 0xFF40A0E0};
  for (uint32_t group : {0u, 1u}) {
    HGrTexture texture = GrBuildSolidTexture(colours[group]);
    HGrMaterial material = GmMapFrontierMaterial(texture);
    GmMapFrontierSetGroupMaterial(&f, group, material, 2);
    HandleClose(material);
    HandleClose(texture);
  }
  HGrModel models[2] = {GmMapFrontierGroupModel(&f, 0), GmMapFrontierGroupModel(&f, 1)};
  ASSERT_NE(models[0], nullptr);
  ASSERT_NE(models[1], nullptr);

  GrTransIdentity(GR_STACK_OBJECT);
  // The map's plane half way into the depth range, x to the right and y up
  // on the picture; each model placed where it was built.
  GrTransIdentity(GR_STACK_VIEW);
  GrTransLookAt(GR_STACK_VIEW, {0, 0, -500}, {0, 0, 0}, {0, 1, 0});
  GrTransIdentity(GR_STACK_PROJECTION);
  GrTransOrtho(GR_STACK_PROJECTION, {-300, -300, 300, 300}, 1000);
  for (HGrModel m : models) {
    GrModelSetTransform(m, 0);
    GrModelSetCamera(m);
  }
  DrawFramesTwice(device, 2, models, 0xFF203028);
  GrChain::ExpectGolden(device, "tests/GameUi/data/GmMapFrontier.png");
  for (HGrModel m : models) HandleClose(m);
  GmMapFrontierDestroy(&f);
}

}  // namespace
