// Agent shadows on the whole drawing chain, seen from above: a blob under a
// caster on flat ground, and a textured shadow on the slope with the
// silhouette its scratch target held.
#include "Engine/Environment/EnvApi.h"
#include "Engine/Map/MapOverlayInternal.h"
#include "Engine/Map/MapQueryApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Game/AgentView/AvShadowInternal.h"
#include "support/agentview/AvTestView.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentEnv.h"
#include "support/fixtures/ModelFixture.h"
#include "support/fixtures/SlopeMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kAvShGoldenSize = 128;
constexpr uint32_t kAvShBlobEdge = 32;

// The blob texture: a dark disc whose alpha falls off toward its rim.
ContentBytes AvShGoldenBlob() {
  ContentBytes bytes = ContentSolidDds(kAvShBlobEdge, 0);
  const size_t header = bytes.size() - size_t(kAvShBlobEdge) * kAvShBlobEdge * 4;
  for (uint32_t y = 0; y < kAvShBlobEdge; ++y)
    for (uint32_t x = 0; x < kAvShBlobEdge; ++x) {
      const float dx = float(x) - 15.5f, dy = float(y) - 15.5f;
      const float d = std::sqrt(dx * dx + dy * dy) / 16;
      const uint32_t alpha = d < 1 ? uint32_t(255 * (1 - d * d)) : 0;
      const uint32_t texel = alpha << 24;
      std::memcpy(bytes.data() + header + (size_t(y) * kAvShBlobEdge + x) * 4, &texel, 4);
    }
  return bytes;
}

class AvShadowGoldenTest : public ModelFixture {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    ModelFixture::SetUp();
    MakeSquareDevice(kAvShGoldenSize);
    GrDeviceSetCurrent(device_);
    mem.Add(AV_SHADOW_BLOB_TEXTURE, 0, AvShGoldenBlob());
    AvKitPutModels(&mem);
  }
  void TearDown() override {
    HandleCloseSafe(shadow_);
    HandleCloseSafe(caster_);
    AvShadowShutdown();
    AvShadowSetMode(AV_SHADOW_START_MODE);
    MapSetCurrent(nullptr);
    ModelFixture::TearDown();
  }

  // A caster 4.5 times the test character's size at the middle, its
  // shadow made in `mode` and updated once; then frames of the ground, the
  // shadow and the caster.
  void Scene(float steepness, uint32_t mode, const std::string& golden) {
    MapState* map = SlopeMapMakeCurrent(steepness);
    ASSERT_TRUE(map);
    // A light of 50 degrees; no sunlight and a white shadow colour word give grey 64.
    ASSERT_TRUE(map->environment);
    map->environment->defaults.s.sunAngle = 50 * 0.017453292f;
    EnvSettings& light = map->environment->current;
    for (int i = 0; i < 3; ++i) {
      light.ambientColor[i] = 255;
      light.sunColor[i] = 0;
    }
    light.ambientIntensity = 0;
    GrDeviceSetOption(device_, 2, 19, AV_SHADOW_TARGET_BIT);
    AvShadowSetMode(mode);
    AvShadowInit();
    const Vec2 middle = SlopeMapLookDown(map);
    const Vec3 at{middle.x, middle.y, MapGetAltitude(PathPosition{middle.x, middle.y, 0, nullptr}, 1)};
    caster_ = AvKitModel(AV_KIT_CHARACTER_FILE, at);
    ASSERT_TRUE(caster_);
    ModelSetScale(caster_, 4.5f);
    shadow_ = AvShadowCreate(caster_, at, false);
    SlopeGround ground(map, middle.x, middle.y, 600);
    ASSERT_TRUE(ground.model);
    for (int frame = 0; frame < 2; ++frame) {
      AvShadowUpdate(shadow_, caster_, at, 0, Vec2{0.8f, 0.6f}, 0.016f, 1, 200);
      GrDeviceBeginScene(device_);
      ModelDrawList list(8);
      list.Add(ground.model);
      MapOverlayListDraw(map->overlays, map, 0.016f, &list);
      ModelUpdateForDraw(caster_, &list, 0, 0);
      GrModelSetCameraMany(list.Count(), list.Data());
      const uint32_t clear = 0xFF102030;
      GrDeviceClear(device_, 7, &clear);
      GrDeviceRenderModels(device_, list.Count(), list.Data(), 0);
      GrDeviceEndScene(device_);
      GrDevicePresent(device_);
    }
    GrChain::ExpectGolden(device_, golden);
  }

  HShadow shadow_ = nullptr;
  HModel caster_ = nullptr;
};

TEST_F(AvShadowGoldenTest, ABlobOnFlatGround) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  Scene(0, 1, "tests/Game/AgentView/data/ShadowBlobFlat.png");
  EXPECT_LT(AvShadowOf(shadow_)->cls, 0);
}

TEST_F(AvShadowGoldenTest, ATexturedShadowOnTheSlopeAndItsSilhouette) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  Scene(2, 2, "tests/Game/AgentView/data/ShadowTexturedSlope.png");
  ASSERT_GE(AvShadowOf(shadow_)->cls, 0);
  // The scratch target as the screen quad copies it, over the whole frame.
  HGrModel quad = AvShadowState().quad;
  const uint32_t clear = 0xFF102030;
  GrDeviceBeginScene(device_);
  GrDeviceClear(device_, 7, &clear);
  GrDeviceRenderModels(device_, 1, &quad, 0);
  GrDeviceEndScene(device_);
  GrDevicePresent(device_);
  GrChain::ExpectGolden(device_, "tests/Game/AgentView/data/ShadowSilhouette.png");
}

}  // namespace
