// The sky and a cloud layer through the whole drawing chain at 64 x 64: a
// two-sky dome in the material description form, and one cloud layer cut
// away over a hill. (The chain's back end draws no program-form materials:
// it refuses them at validation, and the sky falls back to its stages; the
// program form is checked against the same references by the interpreters.)
#include "Engine/Environment/EnvApi.h"

#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Graphics/GrLightInternal.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "support/content/ContentTerrain.h"
#include "support/graphics/GrFixture.h"
#include "support/graphics/TestTga.h"
#include "EnvSkyTestReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kGoldenSize = 64;
constexpr uint32_t kSide = 8;
constexpr uint32_t kSkyPrograms = 0x800000 | 0x8000;

// An 8 x 8 texture file in the test's home.
std::u16string WriteTga(const std::string& name, const std::function<uint32_t(uint32_t, uint32_t)>& argb) {
  return TestTgaFile(name, kSide, kSide, argb);
}

class EnvGoldenTest : public GrFixture {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    GrFixture::SetUp();
    device = MakeDevice(false);
    GrDeviceSetOption(device, 2, 10, kGoldenSize);
    GrDeviceSetOption(device, 2, 11, kGoldenSize);
    ASSERT_EQ(GrDeviceCommitOptions(device), 1);
  }
  void TearDown() override {
    EnvDestroy(env);
    GrLightTestReset();
    GrFixture::TearDown();
  }
  // The view along `forward` from the origin, up -z, 90 degrees each way;
  // the program form reads its rows as the renderer's grWorldViewProjT0 to T2.
  void SetRows(const Vec3& forward) {
    const Vec3 up{0, 0, -1};
    GrTransLookAt(GR_STACK_VIEW, {0, 0, 0}, forward, up);
    GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, 1.5707964f, 100000, 1.0f);
  }
  void Frame(const Array<HandleRec*>& list) {
    for (int i = 0; i < 2; ++i) {
      const uint32_t clear = 0xFF000000;
      GrDeviceBeginScene(device);
      GrDeviceClear(device, 7, &clear);
      for (HandleRec* m : list) GrModelSetCamera(m);
      GrDeviceRenderModels(device, list.Count(), list.Data(), 0);
      GrDeviceEndScene(device);
      GrDevicePresent(device);
      AdvanceMs(16);
    }
  }

  // Sky A (the defaults) at 0.6 over sky B (a region) at 0.4, in the
  // material description form, seen along (1, 0.25, -0.6).
  void DrawTwoSkies(const std::u16string& a1, const std::u16string& a2, const std::u16string& b1,
                    const std::u16string& b2) {
    GrDeviceSetOption(device, 2, 19, kSkyPrograms);
    env = EnvCreateDefault({-3072, -3072, 3072, 3072});
    ASSERT_TRUE(env);
    auto* r = new EnvRegion();
    r->s = EnvSettingsDefault();
    r->s.groups = ENV_GROUP_SKY;
    env->regions.Add(r);
    env->defaults.s.skyTexture[0] = EnvNameIntern(a1.c_str());
    env->defaults.s.skyTexture[1] = EnvNameIntern(a2.c_str());
    r->s.skyTexture[0] = EnvNameIntern(b1.c_str());
    r->s.skyTexture[1] = EnvNameIntern(b2.c_str());
    env->current = env->defaults.s;
    env->skyKeys.Add({-1, 0.6f});
    env->skyKeys.Add({0, 0.4f});
    EnvSkyAdvance(env, 0, env->current);
    ASSERT_EQ(env->sky.form, EnvSkyForm::Shaded);
    SetRows({1, 0.25f, -0.6f});
    Array<HandleRec*> list(4);
    EnvSkyDraw(env, &list);
    Frame(list);
  }

  HGrDevice device = nullptr;
  EnvState* env = nullptr;
};

TEST_F(EnvGoldenTest, TwoSkiesBlendInTheDescriptionForm) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  // Sky A: a blue base darkening toward the zenith under white streaks of
  // half cover; sky B: an orange base under a clear overlay with one band.
  auto base = [](uint32_t, uint32_t y) { return 0xFF0000C0u | (0x20 + 0x10 * y) << 16 | (0x40 + 0x10 * y) << 8; };
  DrawTwoSkies(WriteTga("sky-a1", base),
               WriteTga("sky-a2", [](uint32_t x, uint32_t) { return (x % 4 < 2 ? 0x80000000u : 0u) | 0xFFFFFF; }),
               WriteTga("sky-b1", [](uint32_t x, uint32_t) { return 0xFFE08020u + x * 0x000800u; }),
               WriteTga("sky-b2", [](uint32_t, uint32_t y) { return (y == 5 ? 0xC0000000u : 0u) | 0x40FF40; }));
  // Left of the stripe edge only the bases show, 0.6 and 0.4 of them; right
  // of it sky A's half-covering streak lays 0.3 white over 0.7 of that.
  GrChain::ExpectGolden(device, "tests/Engine/Environment/data/SkyTwoEntries.png");
}

TEST_F(EnvGoldenTest, UniformSkiesGiveTheReferenceColour) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  const uint32_t a1 = 0xFF2050C0, a2 = 0x60FFFFFF, b1 = 0xC0E08020, b2 = 0xA040FF40;
  auto solid = [](uint32_t c) { return [c](uint32_t, uint32_t) { return c; }; };
  DrawTwoSkies(WriteTga("flat-a1", solid(a1)), WriteTga("flat-a2", solid(a2)), WriteTga("flat-b1", solid(b1)),
               WriteTga("flat-b2", solid(b2)));
  auto rgba = [](uint32_t c) {
    return SkyRgba{float(c >> 16 & 255) / 255, float(c >> 8 & 255) / 255, float(c & 255) / 255,
                   float(c >> 24) / 255};
  };
  const SkyRgba want = SkyMainTwo(rgba(a1), rgba(a2), rgba(b1), rgba(b2), 0.6f);
  const PngImage got = GrChain::Screen(device);
  ASSERT_EQ(got.width, kGoldenSize);
  for (uint32_t y : {4u, 20u, 36u})
    for (uint32_t x : {8u, 32u, 56u})
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(got.rgb[(y * kGoldenSize + x) * 3 + c], want[c] * 255, 2.0) << x << ", " << y << " channel " << c;
}

TEST_F(EnvGoldenTest, CloudLayerIsCutAwayOverAHill) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  // A hill 2400 high in the middle of a 64 x 64 cell terrain; the layer at
  // 1600 with a fade band of 0.25 thins above 800 and is gone above 1600.
  ContentTrnBlock b;
  b.width = b.height = 64;
  b.heights.resize(64 * 64);
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 64; ++x) {
      const float d = std::hypot(float(x) - 32, float(y) - 32) / 24;
      b.heights[y * 64 + x] = -2400.0f * std::max(0.0f, 1 - d);
    }
  const ContentBytes bytes = ContentTrnBlockBytes(b);
  const float bounds[4] = {0, 0, 96.0f * 64, 96.0f * 64};
  MsProgress progress;
  TrnTerrain* terrain = TrnImport(bounds, 0, uint32_t(bytes.size()), bytes.data(), u"\0", &progress);
  ASSERT_TRUE(terrain);
  TrnEnableTasks(terrain, false);

  const std::u16string clouds = WriteTga("clouds", [](uint32_t x, uint32_t y) {
    return ((x + y) % 2 ? 0xC0000000u : 0xFF000000u) | 0xE0E0F0;
  });
  env = EnvCreateDefault({0, 0, 96.0f * 64, 96.0f * 64});
  ASSERT_TRUE(env);
  env->defaults.s.cloudTexture = EnvNameIntern(clouds.c_str());
  env->defaults.s.cloudAltitude = 1600;
  env->defaults.s.cloudFade = 0.25f;
  env->defaults.s.cloudScale = 1;
  EnvCloudsBuildAlpha(env, terrain);
  TrnDestroy(terrain);
  env->current = env->defaults.s;
  env->cloudKeys.Add({-1, 1});
  EnvCloudsAdvance(env, 0, {1, 0, 0});
  ASSERT_TRUE(env->clouds.alphaUsed[0]);

  // From 6000 up, straight down on the middle of the map. The environment's
  // models are placed around the eye's ground point, as the map's view for
  // them has it: the texture transforms carry the eye's x and y.
  const Vec3 eye{3072, 3072, -6000};
  GrTransLookAt(GR_STACK_VIEW, {0, 0, eye.z}, {0, 0, 0}, {0, 1, 0});
  GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, 1.2f, 100000, 1.0f);
  Array<HandleRec*> list(4);
  EnvCloudsDraw(env, eye, &list);
  ASSERT_EQ(list.Count(), 1u);
  Frame(list);
  GrChain::ExpectGolden(device, "tests/Engine/Environment/data/CloudsOverHill.png");
}

}  // namespace
