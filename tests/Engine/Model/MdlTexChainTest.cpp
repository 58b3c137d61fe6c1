// The shaded model images on screen: each pixel program drawn through the
// back end and the GL executor over flat textures on a lit quad, against what
// the image is meant to compute (t0, t1, t2 the textures, d the lit colour):
//   colour = t0 d + t1 sat(2 t0.a - 1), doubled: 2 t0 d + t1 sat(2 t0.a - 1),
//   three stages: 2 t2 (doubled colour); alpha 1, or sat(2 t0.a) blended over
//   what lies behind.
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrLightApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Image/ImgApi.h"
#include "Engine/Model/MdlTexInternal.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr uint32_t kShadedSize = 16;
constexpr uint32_t kShadedClear = 0xFF102030;
constexpr uint32_t kShadedLight = 0xFF808080;

float Channel(uint32_t argb, int shift) { return float(argb >> shift & 255) / 255; }

class MdlTexChainTest : public GrFixture {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    GrFixture::SetUp();
    device = MakeDevice(false);
    GrDeviceSetOption(device, 2, 10, kShadedSize);
    GrDeviceSetOption(device, 2, 11, kShadedSize);
    ASSERT_EQ(GrDeviceCommitOptions(device), 1);
    GrTransOrtho(GR_STACK_PROJECTION, {0, 0, 1, 1}, 1.0f);
    // One light straight onto the quad, so d is the light's colour.
    light = GrLightCreate(GR_LIGHT_DIRECTIONAL, &kShadedLight, 1.0f);
    GrLightSetDirection(light, {0, 0, 1}, 0);
  }
  void TearDown() override {
    HandleClose(light);
    GrFixture::TearDown();
  }
  static HGrTexture Flat(uint32_t argb) {
    ImgLevelTable mem = ImgMemAlloc(PIXEL_ARGB8888, {4, 4}, 1, nullptr);
    std::fill_n(static_cast<uint32_t*>(mem[0]), 16, argb);
    return GrTextureCreate(mem, PIXEL_ARGB8888, {4, 4}, 1, GR_TEX_TAKE_OVER);
  }
  // The colour in the middle of the screen after drawing a quad with the image.
  uint32_t Draw(const uint8_t* image, uint32_t bytes, uint32_t count, const uint32_t (&colours)[3]) {
    HGrTexture textures[3];
    for (int k = 0; k < 3; ++k) textures[k] = Flat(colours[k]);
    const HGrMaterial material =
        GrMaterialCreateShaded(bytes, image, count, textures, 0, nullptr, GR_MATERIAL_DISABLE_CULLING);
    EXPECT_NE(material, nullptr);
    const HGrModel quad = GrBuildQuadModel(0, 0, 1, 1, 1, 0.5f, material);
    GrModelSetTransform(quad, 0);
    GrModelSetCamera(quad);
    // Twice: the back end shows nothing for the first present after a reset.
    for (int i = 0; i < 2; ++i) {
      GrDeviceBeginScene(device);
      GrDeviceClear(device, 7, &kShadedClear);
      GrDeviceRenderModels(device, 1, &quad, 0);
      GrDeviceEndScene(device);
      GrDevicePresent(device);
      AdvanceMs(16);
    }
    const PngImage got = GrChain::Screen(device);
    const size_t at = (size_t(kShadedSize / 2) * got.width + kShadedSize / 2) * 3;
    HandleClose(quad);
    HandleClose(material);
    for (HGrTexture t : textures) HandleClose(t);
    return uint32_t(got.rgb[at]) << 16 | uint32_t(got.rgb[at + 1]) << 8 | got.rgb[at + 2];
  }

  HGrDevice device = nullptr;
  HGrLight light = nullptr;
};

struct ShadedCase {
  const char* name;
  const uint8_t* image;
  uint32_t bytes, textures;
  bool doubled, blended;
};

TEST_F(MdlTexChainTest, EachImageComputesItsColourAndAlpha) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  const ShadedCase images[] = {
      {"opaque", g_mdlOpaqueImageImage, g_mdlOpaqueImageImageBytes, 2, false, false},
      {"opaque doubled", g_mdlOpaqueDoubledImageImage, g_mdlOpaqueDoubledImageImageBytes, 2, true, false},
      {"blended", g_mdlBlendedImageImage, g_mdlBlendedImageImageBytes, 2, false, true},
      {"blended doubled", g_mdlBlendedDoubledImageImage, g_mdlBlendedDoubledImageImageBytes, 2, true, true},
      {"three stages", g_mdlThreeStageImageImage, g_mdlThreeStageImageImageBytes, 3, true, true},
  };
  // t0's alpha walks through no glow and transparent, glow half on and
  // partly opaque, and full glow.
  const uint32_t firsts[] = {0x00604020, 0x40604020, 0xC0604020, 0xFF604020};
  const uint32_t t1 = 0xFF20C040, t2 = 0xFF80FFC0;
  for (const ShadedCase& m : images)
    for (uint32_t t0 : firsts) {
      SCOPED_TRACE(testing::Message() << m.name << ", t0 " << std::hex << t0);
      const uint32_t got = Draw(m.image, m.bytes, m.textures, {t0, t1, t2});
      const float a0 = Channel(t0, 24), glow = std::clamp(2 * a0 - 1, 0.0f, 1.0f), d = Channel(kShadedLight, 0);
      const float alpha = m.blended ? std::clamp(2 * a0, 0.0f, 1.0f) : 1.0f;
      for (int shift : {16, 8, 0}) {
        float c = (m.doubled ? 2 : 1) * Channel(t0, shift) * d;
        c = std::min(c, 1.0f) + Channel(t1, shift) * glow;
        if (m.textures == 3) c = 2 * std::min(c, 1.0f) * Channel(t2, shift);
        c = std::min(c, 1.0f) * alpha + Channel(kShadedClear, shift) * (1 - alpha);
        EXPECT_LE(std::abs(int(got >> shift & 255) - int(std::lround(c * 255))), 3)
            << "channel at bit " << shift << ": got " << (got >> shift & 255);
      }
    }
}

}  // namespace
