// Agent shadows on the whole drawing chain, seen from above: a blob under a
// caster on flat ground, and a textured shadow on the slope with the
// silhouette its scratch target held; the same frames through the recording
// executor for the state of every draw.
#include "Engine/Environment/EnvApi.h"
#include "Engine/Map/MapOverlayInternal.h"
#include "Engine/Map/MapQueryApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "AgentView/AvShadowInternal.h"
#include "Host/Gfx/HostGfxRecordApi.h"
#include "support/agentview/AvTestView.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentEnv.h"
#include "support/content/ContentFigure.h"
#include "support/content/ContentMap.h"
#include "support/fixtures/ModelFixture.h"
#include "support/fixtures/SlopeMap.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace {

constexpr uint32_t kAvShGoldenSize = 128;

class AvShadowGoldenTest : public ModelFixture {
 protected:
  // The chain over the recording executor instead of the GL one.
  virtual bool Recording() const { return false; }
  bool OnScreen() const override { return true; }
  std::unique_ptr<GrChain> MakeChain() override {
    if (!Recording()) return ModelFixture::MakeChain();
    auto recorder = std::make_unique<HostGfxRecorder>();
    recorder_ = recorder.get();
    return std::make_unique<GrChain>(std::move(recorder));
  }
  void SetUp() override {
    ModelFixture::SetUp();
    MakeSquareDevice(kAvShGoldenSize);
    GrDeviceSetCurrent(device_);
    mem.Add(AV_SHADOW_BLOB_TEXTURE, 0, ContentShadowBlobDds());
    AvKitPutModels(&mem);
  }
  void TearDown() override {
    HandleCloseSafe(shadow_);
    HandleCloseSafe(caster_);
    HandleCloseSafe(blobShadow_);
    HandleCloseSafe(blobCaster_);
    AvShadowShutdown();
    AvShadowSetMode(AV_SHADOW_START_MODE);
    MapSetCurrent(nullptr);
    ModelFixture::TearDown();
  }

  // A caster 4.5 times the test character's size at the middle, seen from
  // `eyeHeight` above, its shadow made in `mode` and updated once; then frames
  // of the ground, the shadow and the caster (compared with `golden` unless
  // empty), and `darkened_` counts the pixels the shadow made darker than a
  // frame without overlays. With `blobBeside`, a second caster of the same
  // size stands 150 units beside it, made after it (in mode 2 it then finds
  // no texture: a blob).
  void Scene(float steepness, uint32_t mode, const std::string& golden, bool blobBeside = false,
             float eyeHeight = 600, uint32_t file = AV_KIT_CHARACTER_FILE, float scale = 4.5f) {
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
    const Vec2 middle = SlopeMapLookDown(map, eyeHeight);
    const Vec3 at{middle.x, middle.y, MapGetAltitude(PathPosition{middle.x, middle.y, 0, nullptr}, 1)};
    caster_ = AvKitModel(file, at);
    ASSERT_TRUE(caster_);
    ModelSetScale(caster_, scale);
    shadow_ = AvShadowCreate(caster_, at, false);
    const Vec3 beside{at.x, at.y + 150, MapGetAltitude(PathPosition{at.x, at.y + 150, 0, nullptr}, 1)};
    if (blobBeside) {
      blobCaster_ = AvKitModel(AV_KIT_CHARACTER_FILE, beside);
      ASSERT_TRUE(blobCaster_);
      ModelSetScale(blobCaster_, 4.5f);
      blobShadow_ = AvShadowCreate(blobCaster_, beside, false);
    }
    SlopeGround ground(map, middle.x, middle.y, 600);
    ASSERT_TRUE(ground.model);
    auto frame = [&](bool overlays) {
      AvShadowUpdate(shadow_, caster_, at, 0, Vec2{0.8f, 0.6f}, 0.016f, 1, 200);
      if (blobShadow_) AvShadowUpdate(blobShadow_, blobCaster_, beside, 0, Vec2{0.8f, 0.6f}, 0.016f, 1, 200);
      GrDeviceBeginScene(device_);
      ModelDrawList list(8);
      list.Add(ground.model);
      if (overlays) MapOverlayListDraw(map->overlays, map, 0.016f, &list);
      ModelUpdateForDraw(caster_, &list, 0, 0);
      if (blobCaster_) ModelUpdateForDraw(blobCaster_, &list, 0, 0);
      GrModelSetCameraMany(list.Count(), list.Data());
      const uint32_t clear = 0xFF102030;
      GrDeviceClear(device_, 7, &clear);
      GrDeviceRenderModels(device_, list.Count(), list.Data(), 0);
      GrDeviceEndScene(device_);
      GrDevicePresent(device_);
    };
    frame(true);
    frame(true);
    if (golden.empty()) return;
    const PngImage shaded = GrChain::Screen(device_);
    GrChain::ExpectGolden(device_, golden);
    frame(false);
    const PngImage bare = GrChain::Screen(device_);
    ASSERT_EQ(shaded.rgb.size(), bare.rgb.size());
    darkened_ = 0;
    for (size_t i = 0; i + 2 < bare.rgb.size(); i += 3) {
      bool darker = true;
      for (size_t c = 0; c < 3; ++c) darker = darker && shaded.rgb[i + c] + 24 <= bare.rgb[i + c];
      darkened_ += darker;
    }
  }

  uint32_t darkened_ = 0;
  HShadow shadow_ = nullptr, blobShadow_ = nullptr;
  HModel caster_ = nullptr, blobCaster_ = nullptr;
  HostGfxRecorder* recorder_ = nullptr;  // with Recording
};

TEST_F(AvShadowGoldenTest, ABlobOnFlatGround) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  Scene(0, 1, "tests/AgentView/data/ShadowBlobFlat.png");
  EXPECT_LT(AvShadowOf(shadow_)->cls, 0);
  EXPECT_GT(darkened_, 20u);
}

TEST_F(AvShadowGoldenTest, ATexturedShadowOnTheSlopeAndItsSilhouette) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  Scene(2, 2, "tests/AgentView/data/ShadowTexturedSlope.png", false, 150);
  ASSERT_GE(AvShadowOf(shadow_)->cls, 0);
  EXPECT_GT(darkened_, 20u);
  // The scratch target as the screen quad copies it, over the whole frame.
  HGrModel quad = AvShadowState().quad;
  const uint32_t clear = 0xFF102030;
  GrDeviceBeginScene(device_);
  GrDeviceClear(device_, 7, &clear);
  GrDeviceRenderModels(device_, 1, &quad, 0);
  GrDeviceEndScene(device_);
  GrDevicePresent(device_);
  GrChain::ExpectGolden(device_, "tests/AgentView/data/ShadowSilhouette.png");
}

// The demo content's four-legged wolf and horned imp, each in the palette it
// is drawn with, cast textured shadows that lie on the ground beside them.
TEST_F(AvShadowGoldenTest, TheDemoWolfAndImpCastTexturedShadows) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  constexpr uint32_t kPalette = 0x3F7A0;
  mem.Add(kPalette, 0, ContentFigurePalette({{0xFF7A808Au, 0xFFC8CCD0u, 0xFF50545Au, 0xFF101010u}}));
  struct Row {
    ContentFigureKind kind;
    uint32_t file;
    const char* golden;
  };
  const Row kRows[] = {{ContentFigureKind::kWolf, 0x3F7A1, "tests/AgentView/data/ShadowDemoWolf.png"},
                       {ContentFigureKind::kImp, 0x3F7A2, "tests/AgentView/data/ShadowDemoImp.png"}};
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.golden);
    AvKitPutModel(&mem, ContentFigureModel(r.kind, ContentMapArchiveName(kPalette)), r.file);
    Scene(0, 2, r.golden, false, 300, r.file, 2.5f);
    ASSERT_GE(AvShadowOf(shadow_)->cls, 0);
    EXPECT_GT(darkened_, 20u);
    HandleCloseSafe(shadow_);
    HandleCloseSafe(caster_);
    shadow_ = nullptr;
    caster_ = nullptr;
    AvShadowShutdown();
    MapSetCurrent(nullptr);
  }
}

class AvShadowStencilTest : public AvShadowGoldenTest {
 protected:
  bool Recording() const override { return true; }
};

// The stencil is a material's choice, and none of the shadow's draws (the
// blob and textured overlays, the silhouette pass, the screen quad) may
// leave it on to cut holes into what the frame draws next.
TEST_F(AvShadowStencilTest, NoDrawOfAFrameWithBlobAndTexturedShadowsTestsTheStencil) {
  Scene(2, 2, "", true);
  ASSERT_GE(AvShadowOf(shadow_)->cls, 0);
  ASSERT_LT(AvShadowOf(blobShadow_)->cls, 0);
  GrChain::Screen(device_);  // sends the waiting records through the back end
  const std::vector<HostGfxSnapshot>& draws = recorder_->Draws();
  ASSERT_FALSE(draws.empty());
  std::set<uint32_t> targets;
  for (size_t i = 0; i < draws.size(); ++i) {
    EXPECT_EQ(draws[i].state.renderStates[HOST_GFX_RS_STENCILENABLE], 0u) << "draw " << i << " of " << draws.size();
    targets.insert(draws[i].state.renderTarget);
  }
  // The silhouette pass ran through the same executor: the back buffer, the
  // scratch target and the shadow's texture were drawn into.
  EXPECT_GE(targets.size(), 3u);
}

}  // namespace
