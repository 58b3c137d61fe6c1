// The terrain's built-in shaded materials on the whole drawing chain: a near
// quad of three layers and a far quad of one colour texture, each under a
// light texture shaded on its right half, with the lit and shade colours
// the map sets each frame; every pixel against the shading formulas, and the
// pictures against their goldens.
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Image/ImgApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "Engine/Map/TrnTexInternal.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace {

constexpr uint32_t kTrnChainSize = 64;
constexpr uint32_t kTrnChainClear = 0xFF000000;
// b, g, r as the map's light gives them; P = min(1, ambient + diffuse) and
// Q = ambient with the light straight down.
constexpr uint8_t kTrnDiffuse[3] = {0x40, 0x90, 0xE0}, kTrnAmbient[3] = {0x50, 0x38, 0x20};

float TrnChannel(uint32_t argb, int shift) { return float(argb >> shift & 255) / 255; }

// Texture k's texel (x, y): 0 to 2 the near layers (1 and 2 blending in by
// their alphas across and down), 3 the light texture (shaded on the right
// half), 4 the far colour texture.
uint32_t TrnTexel(int k, uint32_t x, uint32_t y) {
  const uint32_t n = kTrnChainSize - 1;
  switch (k) {
    case 0: return 0xFF000000u | (x * 3) << 16 | 0x60u << 8 | (255 - y * 2);
    case 1: return (x * 255 / n) << 24 | 0x20u << 16 | (y * 4) << 8 | 0xC0u;
    case 2: return (y * 160 / n) << 24 | 0xF0u << 16 | 0xE0u << 8 | (x * 2);
    case 3: return (x < kTrnChainSize / 2 ? 0u : 255u) << 24 | 0x808080u;
    default: return 0xFF000000u | (255 - x * 2) << 16 | (y * 3) << 8 | 0x40u;
  }
}

class TrnTexChainTest : public GrFixture {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    GrFixture::SetUp();
    device = MakeDevice(false);
    GrDeviceSetOption(device, 2, 10, kTrnChainSize);
    GrDeviceSetOption(device, 2, 11, kTrnChainSize);
    ASSERT_EQ(GrDeviceCommitOptions(device), 1);
    GrTransOrtho(GR_STACK_PROJECTION, {0, 0, 1, 1}, 1.0f);
    for (int k = 0; k < 5; ++k) textures[k] = Texture(k);
  }
  void TearDown() override {
    for (HGrTexture t : textures) HandleReleaseIfSet(&t);
    GrFixture::TearDown();
  }
  static HGrTexture Texture(int k) {
    ImgLevelTable mem = ImgMemAlloc(PIXEL_ARGB8888, {kTrnChainSize, kTrnChainSize}, 1, nullptr);
    auto* p = static_cast<uint32_t*>(mem[0]);
    for (uint32_t y = 0; y < kTrnChainSize; ++y)
      for (uint32_t x = 0; x < kTrnChainSize; ++x) p[y * kTrnChainSize + x] = TrnTexel(k, x, y);
    return GrTextureCreate(mem, PIXEL_ARGB8888, {kTrnChainSize, kTrnChainSize}, 1, GR_TEX_TAKE_OVER);
  }
  // A quad over the screen in the chunk's vertex format (near: four
  // coordinate sets, far: one), half a pixel over so that each pixel reads
  // its own texel, drawn with the shaded material of that form and variant.
  PngImage Draw(bool near, uint32_t variant) {
    struct Vertex {
      float x, y, z, nx, ny, nz, uv[4][2];
    };
    const float h = 0.5f / kTrnChainSize;
    Vertex v[4] = {};
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
      v[i].x = corners[i][0] - h;
      v[i].y = corners[i][1] + h;
      v[i].z = 0.5f;
      v[i].nz = -1;
      for (auto& uv : v[i].uv) uv[0] = corners[i][0], uv[1] = 1 - corners[i][1];
    }
    uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    const uint32_t format = near ? TRN_NEAR_FORMAT : TRN_LOD_FORMAT;
    // The far format carries one set: pack the vertices to its size.
    uint8_t packed[sizeof v];
    const uint32_t size = GrFvfVertexSize(format);
    for (int i = 0; i < 4; ++i) std::memcpy(packed + i * size, &v[i], size);
    const HGrGeoset geoset = GrGeosetCreate(4, format, packed, 6, indices, 0);
    const HGrTexture nearSet[4] = {textures[0], textures[1], textures[2], textures[3]};
    const HGrTexture farSet[2] = {textures[4], textures[3]};
    const TrnShadedImage image = TrnTexShadedImage(near, variant, TRN_SHADED_PLAIN);
    const HGrMaterial material =
        GrMaterialCreateShaded(image.bytes, image.data, near ? 4 : 2, near ? nearSet : farSet, 0, nullptr, 0);
    EXPECT_NE(material, nullptr);
    const HGrModel quad = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    GrModelSetTransform(quad, 0);
    GrModelSetCamera(quad);
    const float down[3] = {0, 0, 1};
    // Twice: the back end shows nothing for the first present after a reset.
    for (int i = 0; i < 2; ++i) {
      GrDeviceBeginScene(device);
      TrnTexSetLightConstants(kTrnDiffuse, 1.0f, kTrnAmbient, 1.0f, down);
      GrDeviceClear(device, 7, &kTrnChainClear);
      GrDeviceRenderModels(device, 1, &quad, 0);
      GrDeviceEndScene(device);
      GrDevicePresent(device);
      AdvanceMs(16);
    }
    for (HandleRec* handle : {quad, material, geoset}) HandleClose(handle);
    return GrChain::Screen(device);
  }

  HGrDevice device = nullptr;
  HGrTexture textures[5] = {};
};

// What the shaded form computes at a pixel: near L = lerp(lerp(t0, t1, t1.a),
// t2, t2.a), far C; variant 0 base x sat((1 - a) P + Q), variant 1
// 2 base ((1 - a) P + Q) clamped only at the end.
uint32_t TrnShadedExpected(bool near, uint32_t variant, uint32_t x, uint32_t y) {
  const uint32_t t0 = TrnTexel(0, x, y), t1 = TrnTexel(1, x, y), t2 = TrnTexel(2, x, y);
  const float a = TrnChannel(TrnTexel(3, x, y), 24), a1 = TrnChannel(t1, 24), a2 = TrnChannel(t2, 24);
  uint32_t out = 0;
  for (int shift : {16, 8, 0}) {
    const int c = shift == 16 ? 2 : shift == 8 ? 1 : 0;   // the light's bytes are b, g, r
    const float q = kTrnAmbient[c] / 255.0f, p = std::min(1.0f, q + kTrnDiffuse[c] / 255.0f);
    float base = TrnChannel(TrnTexel(4, x, y), shift);
    if (near) {
      base = TrnChannel(t0, shift) + (TrnChannel(t1, shift) - TrnChannel(t0, shift)) * a1;
      base += (TrnChannel(t2, shift) - base) * a2;
    }
    const float sum = (1 - a) * p + q;
    const float v = variant == 0 ? base * std::clamp(sum, 0.0f, 1.0f) : std::clamp(2 * base * sum, 0.0f, 1.0f);
    out |= uint32_t(std::lround(v * 255)) << shift;
  }
  return out;
}

TEST_F(TrnTexChainTest, ShadedFormsComputeTheirFormulasWithTheMapsLightColours) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  for (const bool near : {true, false})
    for (uint32_t variant : {0u, 1u}) {
      SCOPED_TRACE(std::string(near ? "near" : "far") + " variant " + std::to_string(variant));
      GrChain::ExpectPixels(Draw(near, variant), kTrnChainSize, kTrnChainSize,
                            [&](uint32_t x, uint32_t y) { return TrnShadedExpected(near, variant, x, y); });
    }
}

TEST_F(TrnTexChainTest, Pictures) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  Draw(true, 0);
  GrChain::ExpectGolden(device, "tests/Engine/Map/data/TrnTexShadedNear.png");
  Draw(false, 0);
  GrChain::ExpectGolden(device, "tests/Engine/Map/data/TrnTexShadedFar.png");
}

}  // namespace
