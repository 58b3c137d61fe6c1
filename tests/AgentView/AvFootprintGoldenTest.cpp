// A character's track of footprints across a slope on the whole drawing
// chain, in the plain and the shaded mode, seen from above.
#include "Engine/Map/MapQueryApi.h"
#include "AgentView/AvFootprintInternal.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentEnv.h"
#include "support/fixtures/ModelFixture.h"
#include "support/fixtures/SlopeMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kAvFpGoldenSize = 128;
constexpr uint32_t kAvFpGoldenEdge = 64;  // the print texture: 4 columns of 16 texels, 2 rows of 32

// The print texture: in each cell a sole (an ellipse) with a toe on the
// cell's right at its front (small v); the top row pale, the bottom row blue.
ContentBytes AvFpGoldenTexture() {
  ContentBytes bytes = ContentSolidDds(kAvFpGoldenEdge, 0);
  const size_t header = bytes.size() - size_t(kAvFpGoldenEdge) * kAvFpGoldenEdge * 4;
  for (uint32_t y = 0; y < kAvFpGoldenEdge; ++y)
    for (uint32_t x = 0; x < kAvFpGoldenEdge; ++x) {
      const float cx = float(x % 16) - 7.5f, cy = float(y % 32) - 15.5f;
      const bool sole = (cx * cx) / 25 + (cy * cy) / 144 < 1;
      const bool toe = (cx - 4) * (cx - 4) + (cy + 13) * (cy + 13) < 5;
      const uint32_t colour = y < 32 ? 0xFFE8D8B0 : 0xFF60A0FF;
      const uint32_t texel = sole || toe ? colour : 0;
      std::memcpy(bytes.data() + header + (size_t(y) * kAvFpGoldenEdge + x) * 4, &texel, 4);
    }
  return bytes;
}

class AvFootprintGoldenTest : public ModelFixture {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    ModelFixture::SetUp();
    MakeSquareDevice(kAvFpGoldenSize);
    GrDeviceSetCurrent(device_);
    mem.Add(AV_FP_PLAIN_TEXTURE, 0, AvFpGoldenTexture());
    mem.Add(AV_FP_SHADED_TEXTURE, 0, AvFpGoldenTexture());
  }
  void TearDown() override {
    AvFootprintShutdown();
    MapSetCurrent(nullptr);
    ModelFixture::TearDown();
  }

  // Eight steps west to east across the slope, feet alternating, then two frames of the ground and the prints.
  void Track(bool shaded, const std::string& golden) {
    MapState* map = SlopeMapMakeCurrent();
    ASSERT_TRUE(map);
    GrDeviceSetOption(device_, 2, 19, shaded ? AV_FP_SHADED_NEEDS : 0);
    AvFootprintInit();
    ASSERT_EQ(AvFootprintShaded(), shaded);
    const Vec2 middle = SlopeMapLookDown(map);
    const Vec2 facing = Vec2Normalize(Vec2{1, 0.2f});
    for (int step = 0; step < 8; ++step) {
      const float along = -240 + 65.0f * float(step), aside = (step & 1) ? -14.0f : 14.0f;
      const float x = middle.x + along * facing.x - aside * facing.y;
      const float y = middle.y + along * facing.y + aside * facing.x;
      const Vec3 foot{x, y, MapGetAltitude(PathPosition{x, y, 0, nullptr}, 1)};
      AvFootprintPlace(x, y, 0, foot, facing, 4, uint32_t(step & 1));
    }
    SlopeGround ground(map, middle.x, middle.y, 600);
    ASSERT_TRUE(ground.model);
    for (int frame = 0; frame < 2; ++frame) {
      ModelDrawList list(8);
      list.Add(ground.model);
      GrModelSetCameraMany(list.Count(), list.Data());
      AvFootprintCollect(Vec3{middle.x, middle.y, -600}, &list);
      ASSERT_EQ(list.Count(), 2u);
      const uint32_t clear = 0xFF102030;
      GrDeviceBeginScene(device_);
      GrDeviceClear(device_, 7, &clear);
      GrDeviceRenderModels(device_, list.Count(), list.Data(), 0);
      GrDeviceEndScene(device_);
      GrDevicePresent(device_);
    }
    GrChain::ExpectGolden(device_, golden);
  }
};

TEST_F(AvFootprintGoldenTest, ATrackAcrossTheSlopeInPlainMode) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  Track(false, "tests/AgentView/data/FootprintTrackPlain.png");
}

TEST_F(AvFootprintGoldenTest, ATrackAcrossTheSlopeInShadedMode) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  Track(true, "tests/AgentView/data/FootprintTrackShaded.png");
}

}  // namespace
