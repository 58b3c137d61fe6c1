// The shaded model images on screen: each pixel program drawn through the
// back end and the GL executor over gradient textures on a lit quad, every
// pixel against what the image is meant to compute (t0, t1, t2 the textures,
// d the lit colour): colour = t0 d + t1 sat(2 t0.a - 1), doubled 2 t0 d +
// t1 sat(2 t0.a - 1), three stages 2 t2 (doubled colour); alpha 1, or
// sat(2 t0.a) times the model colour's alpha, blended over what lies behind.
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

constexpr uint32_t kShadedSize = 32;
constexpr uint32_t kShadedClear = 0xFF102030;
constexpr uint32_t kShadedLight = 0xFF80C0A0;   // d, a different value per channel
constexpr uint32_t kShadedModel = 0xC0FFFFFF;   // c0, the model colour: alpha 0.75

float Channel(uint32_t argb, int shift) { return float(argb >> shift & 255) / 255; }

// Texel (x, y) of texture k: colour gradients across, and t0's alpha ramping
// from 0 to 1 down the quad, crossing one half at its middle.
uint32_t ShadedTexel(int k, uint32_t x, uint32_t y) {
  const uint32_t a = k == 0 ? y * 255 / (kShadedSize - 1) : 255;
  const uint32_t r = (k * 80 + x * 7) & 255, g = (255 - y * 6 + k * 30) & 255, b = (x * 4 + y * 3 + k * 50) & 255;
  return a << 24 | r << 16 | g << 8 | b;
}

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
  static HGrTexture Gradient(int k) {
    ImgLevelTable mem = ImgMemAlloc(PIXEL_ARGB8888, {kShadedSize, kShadedSize}, 1, nullptr);
    auto* p = static_cast<uint32_t*>(mem[0]);
    for (uint32_t y = 0; y < kShadedSize; ++y)
      for (uint32_t x = 0; x < kShadedSize; ++x) p[y * kShadedSize + x] = ShadedTexel(k, x, y);
    return GrTextureCreate(mem, PIXEL_ARGB8888, {kShadedSize, kShadedSize}, 1, GR_TEX_TAKE_OVER);
  }
  // The screen after drawing the quad with the material; half a pixel over,
  // so that each pixel reads its own texel.
  PngImage Draw(HGrMaterial material) {
    const float h = 0.5f / kShadedSize;
    const HGrModel quad = GrBuildQuadModel(-h, h, 1 - h, 1 + h, 1, 0.5f, material);
    GrModelSetColor(quad, kShadedModel);
    GrModelSetTransform(quad, 0);
    GrModelSetCamera(quad);
    DrawFramesTwice(device, 1, &quad, kShadedClear);
    HandleClose(quad);
    return GrChain::Screen(device);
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

// What an image computes at one pixel, blended over the clear colour.
uint32_t ShadedExpected(const ShadedCase& m, uint32_t x, uint32_t y) {
  const uint32_t t0 = ShadedTexel(0, x, y), t1 = ShadedTexel(1, x, y), t2 = ShadedTexel(2, x, y);
  const float a0 = Channel(t0, 24), glow = std::clamp(2 * a0 - 1, 0.0f, 1.0f);
  const float alpha = m.blended ? std::clamp(2 * a0, 0.0f, 1.0f) * Channel(kShadedModel, 24) : 1.0f;
  uint32_t out = 0;
  for (int shift : {16, 8, 0}) {
    float c = std::min((m.doubled ? 2 : 1) * Channel(t0, shift) * Channel(kShadedLight, shift), 1.0f);
    c = std::min(c + Channel(t1, shift) * glow, 1.0f);
    if (m.textures == 3) c = std::min(2 * c * Channel(t2, shift), 1.0f);
    c = c * alpha + Channel(kShadedClear, shift) * (1 - alpha);
    out |= uint32_t(std::lround(c * 255)) << shift;
  }
  return out;
}

TEST_F(MdlTexChainTest, EachImageComputesItsColourAndAlpha) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  const ShadedCase images[] = {
      {"opaque", g_mdlOpaqueImageImage, g_mdlOpaqueImageImageBytes, 2, false, false},
      {"opaque doubled", g_mdlOpaqueDoubledImageImage, g_mdlOpaqueDoubledImageImageBytes, 2, true, false},
      {"blended", g_mdlBlendedImageImage, g_mdlBlendedImageImageBytes, 2, false, true},
      {"blended doubled", g_mdlBlendedDoubledImageImage, g_mdlBlendedDoubledImageImageBytes, 2, true, true},
      {"three stages", g_mdlThreeStageImageImage, g_mdlThreeStageImageImageBytes, 3, true, true},
  };
  HGrTexture textures[3];
  for (int k = 0; k < 3; ++k) textures[k] = Gradient(k);
  for (const ShadedCase& m : images) {
    SCOPED_TRACE(m.name);
    const HGrMaterial material =
        GrMaterialCreateShaded(m.bytes, m.image, m.textures, textures, 0, nullptr, GR_MATERIAL_DISABLE_CULLING);
    ASSERT_NE(material, nullptr);
    GrChain::ExpectPixels(Draw(material), kShadedSize, kShadedSize,
                          [&](uint32_t x, uint32_t y) { return ShadedExpected(m, x, y); });
    HandleClose(material);
  }
  for (HGrTexture t : textures) HandleClose(t);
}

}  // namespace
